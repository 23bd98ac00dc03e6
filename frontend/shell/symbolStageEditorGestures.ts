// The motion controls' stage editors over the symbol timeline preview: what
// a press can reach of the path and node-hint editors, their drawing in
// symbol units, and the pointer gestures that drag a path handle or capture
// a freehand path. Built once per dialog; it reads the dialog's state through
// its input whenever a press, a move or a drawing needs it.
import type { Signal } from '@preact/signals';
import type { Point } from '../document/records';
import { FreehandCapture } from '../motion/motionControls';
import { symbolPathEndpoints, symbolStageOverlay } from '../symbols/symbolMotionControls';
import { draggedSymbolPath, symbolStagePress, type SymbolPathDrag, type SymbolStageTarget } from '../symbols/symbolStageEditing';
import type { SymbolTimelineDraft } from '../symbols/symbolTimelineDraft';
import type { SymbolStageToggles } from './SymbolMotionPanel';
import { drawStageNodeHints, type StageNodeHints } from './stageNodeHints';
import { drawStageCapture, drawStagePath, type StagePathEditing } from './stagePath';

/** A pointer gesture of a stage motion editor over the preview. */
export type StageGesture = { kind: 'drag'; drag: SymbolPathDrag; pointerId: number } | { kind: 'capture'; run: FreehandCapture; pointerId: number };

export interface SymbolStageEditorInput {
  editors: { path: Signal<StagePathEditing | null>; hints: Signal<StageNodeHints | null> };
  draft: SymbolTimelineDraft;
  /** Playback runs or prepares. */
  blocked(): boolean;
  toggles(): SymbolStageToggles;
  stageScale(): number;
  previewScale(): number;
  /** The group around the preview, named after the path editor while it is drawn there. */
  group: () => Element | null;
  capturePointer: (pointerId: number) => void;
  pointAt: (event: PointerEvent) => Point;
  redraw: () => void;
}

export interface SymbolStageEditorGestures {
  /** What a press over the preview can reach of the stage motion editors now. */
  target(): SymbolStageTarget;
  draw(context: CanvasRenderingContext2D): void;
  /** Ends a stage editor's gesture; a handle drag gives back the path held when it began. Answers whether one ran. */
  end(restore: boolean): boolean;
  /** Each answers whether a stage editor took the event. */
  down(event: PointerEvent, point: Point): boolean;
  move(event: PointerEvent): boolean;
  up(event: PointerEvent): boolean;
}

export function symbolStageEditorGestures(gesture: { current: StageGesture | null }, input: SymbolStageEditorInput): SymbolStageEditorGestures {
  const { editors, draft: editor } = input;
  const target = (): SymbolStageTarget => {
    const path = editors.path.peek();
    const hints = editors.hints.peek();
    const endpoints = symbolPathEndpoints(editor);
    const overlay = symbolStageOverlay({ playing: input.blocked(), ...input.toggles(), path: path?.path, start: endpoints.start, end: endpoints.end });
    return {
      overlay,
      stageScale: input.stageScale(),
      ...(hints ? { hints } : {}),
      ...(path ? { path: { path: path.path, start: path.start, end: path.end, capturing: path.capturing } } : {}),
    };
  };

  const reportPath = (error: unknown) => editors.path.peek()?.report(error instanceof Error ? error.message : String(error));

  const end = (restore: boolean) => {
    const running = gesture.current;
    gesture.current = null;
    if (running?.kind === 'drag' && restore) editors.path.peek()?.change(running.drag.held);
    if (running) input.redraw();
    return running !== null;
  };

  return {
    target,
    end,
    draw(context) {
      const now = target();
      // The preview carries the path editor's name while it is drawn there; the node-hint editor is named by its form.
      const group = input.group();
      if (now.overlay === 'path') group?.setAttribute('aria-label', 'Symbol stage motion path');
      else group?.removeAttribute('aria-label');
      if (!now.overlay) return;
      const pixel = 1 / now.stageScale;
      context.save();
      const previewScale = input.previewScale();
      context.setTransform(previewScale, 0, 0, previewScale, 20, 20);
      if (now.overlay === 'path') {
        const value = editors.path.peek();
        if (value) drawStagePath(context, value, pixel, true);
        const running = gesture.current;
        if (running?.kind === 'capture') drawStageCapture(context, running.run.points, pixel);
      } else {
        const hints = editors.hints.peek();
        if (hints) drawStageNodeHints(context, hints, pixel);
      }
      context.restore();
    },
    down(event, point) {
      if (event.button !== 0 || input.blocked()) return false;
      const now = target();
      if (!now.overlay) return false;
      const press = symbolStagePress(now, point);
      if (press.owner === 'tools') return false;
      event.preventDefault();
      if (press.owner === 'hints') {
        const hints = editors.hints.peek();
        if (hints && press.anchor !== undefined) hints.pick(hints.side, press.anchor);
        return true;
      }
      input.capturePointer(event.pointerId);
      if (press.owner === 'capture') {
        const run = new FreehandCapture();
        gesture.current = { kind: 'capture', run, pointerId: event.pointerId };
        try {
          run.add(point);
        } catch (error) {
          end(false);
          reportPath(error);
        }
        return true;
      }
      gesture.current = { kind: 'drag', drag: { handle: press.handle, from: point, held: now.path!.path }, pointerId: event.pointerId };
      return true;
    },
    move(event) {
      const running = gesture.current;
      if (!running || running.pointerId !== event.pointerId) return false;
      const point = input.pointAt(event);
      if (running.kind === 'capture') {
        try {
          running.run.add(point);
          input.redraw();
        } catch (error) {
          end(false);
          reportPath(error);
        }
        return true;
      }
      const next = draggedSymbolPath(running.drag, point);
      if (next === null) end(true);
      else editors.path.peek()?.change(next);
      return true;
    },
    up(event) {
      const running = gesture.current;
      if (!running || running.pointerId !== event.pointerId) return false;
      end(false);
      const value = editors.path.peek();
      if (running.kind === 'capture' && value) {
        try {
          value.change(running.run.finish(value.path, value.start));
          value.report('');
          value.setCapturing(false);
        } catch (error) {
          reportPath(error);
        }
      }
      return true;
    },
  };
}
