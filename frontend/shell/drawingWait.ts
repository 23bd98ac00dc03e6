// How the editor waits for its queued drawing work. The drawn shapes show on
// the stage from their release, so the wait for the geometry worker is not
// shown unless it is expected to last: the mode's drawing work is 'pending',
// holding the editor's work, from the first queued job, and turns 'shown',
// which the controls read for their disabled state, only when the user reaches for
// anything but the next drawing, or, on a merge layer too large to merge at
// once, when the wait since the last drawing's release has lasted
// `DRAWING_SETTLE_MS`. A shortcut pressed meanwhile is not lost: it runs, in
// the order pressed, once the drawings before it are in.
import { keyAtFrame } from '../document/project';
import type { Project } from '../document/records';
import type { EditorModeState } from './editorModeState';

/** How long queued drawing work on a large merge layer runs before the controls show the editor waiting for it. */
export const DRAWING_SETTLE_MS = 600;
/** A merge layer's key of up to this many pieces merges a drawn shape at once: the wait for it is not shown unasked. */
export const SMALL_MERGE_KEY_PIECES = 250;

/** The editor mode's queued drawing: pending (everything but the next drawing waits) or shown (the controls are held and greyed). */
export type DrawingWaitMode = Pick<EditorModeState, 'drawingPending' | 'drawingShown' | 'setDrawing'>;

export interface DrawingWaitTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const windowTimers: DrawingWaitTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface DrawingWait {
  /** The drawing job queue started or finished its work; `lasting`: its layer is a large merge layer. */
  setQueued(queued: boolean, lasting?: boolean): void;
  /** Another drawing was queued behind the work: the settle time starts again from its release. */
  drawn(lasting?: boolean): void;
  /** The user reached for something other than the next drawing: the controls show the wait now. */
  reached(): void;
  /** Runs a command once the queued drawing work is done (at once when none is queued). */
  defer(command: () => void): void;
}

/** Whether merging a drawing into the layer's key at the frame is expected to keep the editor waiting. */
export function drawingLasts(document: Project, layerId: string, frame: number): boolean {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  return layer?.drawingMode === 'merge' && keyAtFrame(layer, frame).shapes.length > SMALL_MERGE_KEY_PIECES;
}

export function createDrawingWait(mode: DrawingWaitMode, timers: DrawingWaitTimers = windowTimers, settleMs = DRAWING_SETTLE_MS): DrawingWait {
  let timer: unknown = null;
  const deferred: (() => void)[] = [];
  /** Runs the deferred commands in order; one that queues drawing again leaves the rest for the end of that work. */
  const drain = () => {
    while (deferred.length > 0 && !mode.drawingPending.peek()) deferred.shift()!();
  };
  const stopTimer = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
  };
  const show = () => {
    stopTimer();
    mode.setDrawing('shown');
  };
  const settle = (lasting: boolean) => {
    stopTimer();
    if (lasting && mode.drawingPending.peek() && !mode.drawingShown.peek()) timer = timers.set(show, settleMs);
  };
  return {
    setQueued(queued, lasting = false) {
      if (!queued) mode.setDrawing('none');
      else if (!mode.drawingPending.peek()) mode.setDrawing('pending');
      settle(queued && lasting);
      if (!queued) drain();
    },
    drawn(lasting = false) {
      if (mode.drawingPending.peek() && !mode.drawingShown.peek()) settle(lasting);
    },
    reached() {
      if (mode.drawingPending.peek() && !mode.drawingShown.peek()) show();
    },
    defer(command) {
      deferred.push(command);
      drain();
    },
  };
}
