// The node pair editor drawn over the stage while "Edit node hints on stage"
// is ticked: the first artwork at each endpoint pose with its contour's
// outline (the source "#52baff", the target "#ffb347") and its interior
// anchors as numbered buttons, filled "#ffb347" when picked. The stage keeps
// its box and scale here so the editor can map the sides onto it.
import { signal, type Signal } from '@preact/signals';
import type { NodePairPreview, PreviewSide, StageHintView } from '../motion/motionControls';
import { stageHintRadius } from '../motion/motionControls';
import type { ShellState } from './shellState';

export type HintSide = 'source' | 'target';

/** The editor's state shown over the stage. */
export interface StageNodeHints {
  /** The chosen contour's two sides in document coordinates; none while the editor shows a refusal. */
  preview?: NodePairPreview;
  /** The side a press on the stage picks anchors of. */
  side: HintSide;
  picked: { source?: number; target?: number };
  pick(side: HintSide, index: number): void;
  /** Escape over the stage: the picks are reset. */
  reset(): void;
}

interface HintSignals {
  hints: Signal<StageNodeHints | null>;
  view: Signal<StageHintView | null>;
}

declare module './shellState' {
  interface WindowStage {
    nodeHints?: HintSignals;
  }
}

function signalsOf(shell: ShellState): HintSignals {
  return (shell.window.stage.nodeHints ??= { hints: signal<StageNodeHints | null>(null), view: signal<StageHintView | null>(null) });
}

/** The node hints edited over the window's stage; null while stage hint mode is off. */
export function stageNodeHints(shell: ShellState): Signal<StageNodeHints | null> {
  return signalsOf(shell).hints;
}

/** The stage's box (CSS pixels) and scale, as last drawn. */
export function stageHintView(shell: ShellState): Signal<StageHintView | null> {
  return signalsOf(shell).view;
}

export const SOURCE_COLOR = '#52baff';
export const TARGET_COLOR = '#ffb347';
const PICKED_FILL = '#ffb347';
const ANCHOR_FILL = '#ffffff';
const ANCHOR_TEXT = '#202833';

function drawSide(context: CanvasRenderingContext2D, side: PreviewSide, color: string, picked: number | undefined, pixelSize: number): void {
  context.strokeStyle = color;
  context.lineWidth = pixelSize * 1.5;
  context.stroke(new Path2D(side.outline));
  const radius = stageHintRadius(1 / pixelSize);
  context.font = `${9 * pixelSize}px sans-serif`;
  context.textAlign = 'center';
  context.textBaseline = 'middle';
  for (const anchor of side.anchors) {
    if (!anchor.interior) continue;
    context.beginPath();
    context.arc(anchor.x, anchor.y, radius, 0, 2 * Math.PI);
    context.fillStyle = picked === anchor.index ? PICKED_FILL : ANCHOR_FILL;
    context.fill();
    context.strokeStyle = ANCHOR_TEXT;
    context.lineWidth = pixelSize;
    context.stroke();
    context.fillStyle = ANCHOR_TEXT;
    context.fillText(String(anchor.index), anchor.x, anchor.y);
  }
}

/** Draws both sides in document coordinates; the chosen side is drawn last, so its buttons lie on top. */
export function drawStageNodeHints(context: CanvasRenderingContext2D, hints: StageNodeHints, pixelSize: number): void {
  const preview = hints.preview;
  if (!preview) return;
  const sides: [HintSide, PreviewSide, string][] = [
    ['source', preview.source, SOURCE_COLOR],
    ['target', preview.target, TARGET_COLOR],
  ];
  if (hints.side === 'source') sides.reverse();
  context.save();
  for (const [name, side, color] of sides) drawSide(context, side, color, hints.picked[name], pixelSize);
  context.restore();
}
