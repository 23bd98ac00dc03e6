// The Pen on the stage: the Pen's gesture (penCore) over the document's
// active layer, its presses installed as press steps before capture and as
// the Pen's drawing press, its drag run as a "pen" stage gesture, and the
// unfinished path painted as a stage overlay.
import { signal, type Signal } from '@preact/signals';
import type { Point, Shape } from '../document/records';
import type { StageOverlay } from '../stage/editingStage';
import { createPenCore, type PenKey, type PenPointer } from './penCore';
import { documentPenScope, type PenOptions, type PenToolHost } from './penDocumentScope';
import type { PenAnchorAction } from './penGeometry';
import { penPathOverlay } from './penPathOverlay';
import type { PressHook, StagePress } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { ToolId } from './toolTable';

export {
  PEN_CONTINUATION_CHANGED,
  PEN_CONTINUATION_KEPT,
  PEN_CONTINUING_STATUS,
  PEN_DRAWING_STATUS,
  PEN_EMPTY_CANCELLED,
  PEN_HANDLE_REMOVED,
  PEN_LAST_REMOVED,
} from './penCore';
export type { PenOptions, PenToolHost } from './penDocumentScope';

export const SMOOTH_ON_FINISH_TOOLTIP = 'Rebuild curve handles while keeping anchor positions. Turn off to preserve manual handles.';

export function createPenOptions(): PenOptions {
  return { smoothOnFinish: signal(false) };
}

export interface PenTool {
  /** The unfinished path, null when none is being drawn. */
  readonly path: Signal<Shape | null>;
  /** The pointer's last document point over the stage, for the next segment's preview. */
  readonly hover: Signal<Point | null>;
  /** The anchor action the pointer is over, for the cursor. */
  readonly hoverAction: Signal<PenAnchorAction['kind'] | null>;
  /** Press steps: Ctrl/Cmd-click finishing and anchor actions (before capture), and drawing. */
  shortcuts: PressHook;
  press: PressHook;
  hoverMove(event: StagePointerEvent, point: Point, tool: ToolId): void;
  finishPenPath(closed?: boolean): void;
  continuePenPath(shape: Shape, index: number): boolean;
  /** The Pen's keys: answers true when it consumed the key. */
  keyDown(event: PenKey): boolean;
  /** Drops a continuation whose editing context changed. */
  checkContinuation(): void;
  overlay(order?: number): StageOverlay;
}

const pointerOf = (point: Point, event: Pick<StagePointerEvent, 'shiftKey' | 'altKey' | 'ctrlKey' | 'metaKey'>): PenPointer => ({
  point,
  shift: event.shiftKey,
  alt: event.altKey,
  command: event.ctrlKey || event.metaKey,
});

/** The Pen over the document: the shared gesture on the active layer, its drag run as a "pen" stage gesture. */
export function createPenTool(host: PenToolHost): PenTool {
  const core = createPenCore(documentPenScope(host));
  return {
    path: core.path,
    hover: core.hover,
    hoverAction: core.hoverAction,
    shortcuts: (press) => press.tool === 'pen' && !press.temporarySelection && core.shortcut(pointerOf(press.point, press.event)),
    press(press, begin) {
      const drag = core.press(pointerOf(press.point, press.event));
      if (drag) begin('pen', { move: (_gesture, point, event) => drag.move(pointerOf(point, event)) }, {}, undefined);
      return true;
    },
    hoverMove(event, point, tool) {
      if (tool !== 'pen') {
        if (core.hover.value) core.hover.value = null;
        if (core.hoverAction.value) core.hoverAction.value = null;
        return;
      }
      core.hoverMove(pointerOf(point, event));
      if (core.path.value) host.changed();
    },
    finishPenPath: (closed = false) => core.finish(closed),
    continuePenPath: (shape, index) => core.continuePath(shape, index),
    keyDown: (event) => core.key(event),
    checkContinuation: () => core.checkContinuation(),
    overlay: (order = 820) => penPathOverlay(core.path, core.hover, order),
  };
}

/** The Pen cursor over an anchor action: a crosshair with a plus, minus or caret, hotspot (8, 8). */
export function penActionCursor(kind: PenAnchorAction['kind'] | null): string | null {
  if (kind === null || kind === 'blocked') return null;
  const mark =
    kind === 'add'
      ? '<path d="M11 13h4M13 11v4"/>'
      : kind === 'remove'
        ? '<path d="M11 13h4"/>'
        : '<path d="M10.5 14.5l2.5-3 2.5 3"/>';
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="17" height="17" fill="none" stroke="black" stroke-width="1"><path d="M8 1v14M1 8h14"/>${mark}</svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}") 8 8, crosshair`;
}

/** Installs the Pen's press steps on a tools instance. */
export function installPenTool(
  hooks: { draw?: Partial<Record<ToolId, PressHook>>; penShortcuts?: PressHook; finishPenPath?: () => void },
  pen: PenTool,
): void {
  hooks.draw ??= {};
  hooks.draw.pen = pen.press;
  const other = hooks.penShortcuts;
  hooks.penShortcuts = (press: StagePress, begin) => pen.shortcuts(press, begin) || (other?.(press, begin) ?? false);
  hooks.finishPenPath = () => pen.finishPenPath(false);
}
