// Stage gestures: a press that the pointer router hands to the authored
// route becomes the one `StageGesture` of the editor, examined in a fixed
// order of steps; moves and the release act on it, and a release that
// changed the document becomes one labelled undo step. What each kind does
// is the tools' own behaviour (`GestureBehaviour`); the steps whose owners
// are other subsystems are hooks that those subsystems install.
import { completeMergeEdit, LIVE_VIEW_READ_ONLY, restoreGestureDocument } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setGesture, setStatus, showNotice } from '../document/editorView';
import { sameJsonText } from '../document/documentValues';
import type { Point, Project } from '../document/records';
import type { DrawingJobQueue } from './drawingJobQueue';
import { createGestureHolder, type Behaviour, type Gesture } from './gestureRecord';
import type { PointerCapture, StagePointerEvent } from './stagePointerEvents';
import { DRAWING_TOOL_IDS, type ToolId } from './toolTable';
import type { ToolState } from './toolState';

export type StageGestureKind =
  | 'draw'
  | 'erase'
  | 'pen'
  | 'pan'
  | 'guide'
  | 'lasso'
  | 'marquee'
  | 'move'
  | 'resize'
  | 'region-move'
  | 'node'
  | 'edge'
  | 'node-marquee'
  | 'gradient'
  | 'bitmap'
  | 'brush-width'
  | 'multi-select'
  | 'multi-transform'
  | 'multi-frame';

/** The kinds that leave the document alone until their release; cancelling them restores nothing. */
export const KINDS_KEEPING_DOCUMENT: ReadonlySet<StageGestureKind> = new Set<StageGestureKind>([
  'multi-frame',
  'multi-select',
  'draw',
  'erase',
  'multi-transform',
  'node-marquee',
  'region-move',
]);

export const LAYER_NOT_DRAWABLE = 'Choose a visible, unlocked layer to draw.';
export const PENCIL_WIDTH_REFUSED = 'Choose a positive Pencil width up to 200.';

/** The one gesture record of the editor. */
export type StageGesture = Gesture<Project, ToolId, StageGestureKind>;

/** What a tool does with its gesture; a tool state machine's pointing/dragging states. */
export type GestureBehaviour = Behaviour<StageGesture>;

/** A press as the steps see it. */
export interface StagePress {
  event: StagePointerEvent;
  tool: ToolId;
  /** The document point under the pointer (snapped by the snap step for the shape tools). */
  point: Point;
  temporarySelection: boolean;
  penEraser: boolean;
  eyedropper: boolean;
  drawing: boolean;
  store: EditorStore;
}

/** A step of another subsystem: answers true when it took the press (it may have started a gesture through `begin`). */
export type PressHook = (press: StagePress, begin: BeginGesture) => boolean;
export type BeginGesture = (kind: StageGestureKind, behaviour: GestureBehaviour, data?: Record<string, unknown>, before?: Project) => StageGesture;

/** The press steps that belong to other subsystems, in the order they are examined. */
export interface StageGestureHooks {
  liveTweenDrag?: PressHook;
  /** Whether the live stage is ready and the press hits foreground live artwork: answers the refusal, if any. */
  liveArtworkRefusal?: (press: StagePress) => string | undefined;
  /** Tool-option checks of drawing presses besides the Pencil width (simplify values). */
  toolOptionRefusal?: (press: StagePress) => string | undefined;
  penShortcuts?: PressHook;
  brushContactOpacity?: (press: StagePress) => void;
  polygonSelection?: PressHook;
  multiFrame?: PressHook;
  guides?: PressHook;
  snapPoint?: (point: Point, press: StagePress) => Point;
  eyedropper?: PressHook;
  penEraser?: PressHook;
  handles?: PressHook;
  /** Presses on the transform box of the selection and on selected artwork. */
  transformHandles?: PressHook;
  selection?: PressHook;
  /** The tools that draw: Eraser, Lasso, Pen, Text and the shape, Pencil and Brush tools. */
  draw?: Partial<Record<ToolId, PressHook>>;
  /** Hover previews on every move (Pen hover, transform-handle hover). */
  hover?: (event: StagePointerEvent, point: Point) => void;
  /** Cancel's extra clearing: previews, snap indicators, polygon corners, subselection restore. */
  clearTransient?: () => void;
  /** Finishes an unfinished Pen path (before the Eraser draws). */
  finishPenPath?: () => void;
  /** A press that goes on while the editor is busy: a drag of a paint region whose earlier move is still being applied. */
  busyPress?: (press: StagePress) => boolean;
  /** A press step keeps the pointer without a stage gesture (the Text tool's creation drag). */
  holdsPointer?: (pointerId: number) => boolean;
}

export interface StageGestureHost {
  store(): EditorStore;
  tools: ToolState;
  queue: DrawingJobQueue;
  capture: PointerCapture;
  focusStage(): void;
  documentPoint(event: StagePointerEvent): Point;
  canvasPoint(event: StagePointerEvent): Point;
  pan(): Point;
  setPan(pan: Point): void;
  /** A Zoom-tool click at the canvas point. */
  zoomClick(point: Point, alt: boolean): void;
  /** Busy apart from queued drawing; the timeline plays; the movie test is open. */
  busy(): boolean;
  playing(): boolean;
  testMovie(): boolean;
  /** A pen press marked as eraser (button 5, buttons bit 32, or the desktop pen hook). */
  isPenEraser(event: StagePointerEvent): boolean;
  hooks: StageGestureHooks;
  /** The stage needs a repaint (a pan, a provisional shape). */
  changed(): void;
  /** Lets go of the spare geometry worker (a cancelled stroke with no Brush or Pencil job queued). */
  releaseSpareWorker?(): void;
}

export interface StageGestures {
  readonly gesture: StageGesture | null;
  stagePointerDown(event: StagePointerEvent, temporarySelection: boolean): void;
  stagePointerMove(event: StagePointerEvent, fromFrameScheduler?: boolean): void;
  stagePointerUp(event: StagePointerEvent): void;
  cancelStageGesture(): void;
  /**
   * A queued drawing job changed the document from `from` to `to`: a gesture
   * pressed on `from` that has not changed it goes on from `to`, so that its
   * release records only its own change.
   */
  followDrawingJob(from: Project, to: Project): void;
  /** Shift and Alt as the last move saw them, for hover previews. */
  readonly modifiers: { alt: boolean; shift: boolean };
}

const LEFT = 0;
const BARREL = 2;

function onMergeLayer(store: EditorStore): boolean {
  const state = store.state;
  return state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value)?.drawingMode === 'merge';
}

function layerDrawable(store: EditorStore): boolean {
  const state = store.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  return layer !== undefined && layer.visible && !layer.locked;
}

export function createStageGestures(host: StageGestureHost): StageGestures {
  let temporaryPointer: number | null = null;
  const modifiers = { alt: false, shift: false };
  const hooks = host.hooks;

  const holder = createGestureHolder<StageGesture>({
    capture: () => host.capture,
    busy: (active) => setGesture(host.store(), active),
    changed: () => host.changed(),
    // A gesture that changed the document becomes one step under its label; on a merge
    // layer an unclaimed change is completed as "Edit merge drawing".
    settle(active, label) {
      const store = host.store();
      if (sameJsonText(active.before, store.state.document.value)) return;
      const step = label || (onMergeLayer(store) ? 'Edit merge drawing' : `Draw ${active.tool}`);
      if (active.behaviour.commit) active.behaviour.commit(active, step);
      else completeMergeEdit(store, active.before, step);
    },
    restore(active) {
      const store = host.store();
      const keeps = KINDS_KEEPING_DOCUMENT.has(active.kind) || (active.kind === 'pen' && !active.behaviour.continuation);
      if (!keeps && !active.behaviour.preview && store.state.document.value !== active.before) restoreGestureDocument(store, active.before);
    },
    failed(error) {
      const store = host.store();
      cancel();
      showNotice(store, error);
    },
  });

  const begin =
    (press: StagePress): BeginGesture =>
    (kind, behaviour, data = {}, before) =>
      holder.begin({
        kind,
        tool: press.tool,
        pointerId: press.event.pointerId,
        before: before ?? press.store.state.document.value,
        start: press.point,
        basePan: host.pan(),
        data,
        behaviour,
      });

  function press(event: StagePointerEvent, temporarySelection: boolean): void {
    const store = host.store();
    const state = store.state;
    const tool = temporarySelection ? 'select' : host.tools.tool.value;
    const penEraser = host.isPenEraser(event);
    const eyedropper = tool === 'eyedropper' || (event.pointerType === 'pen' && event.button === BARREL);
    const drawing = !temporarySelection && !eyedropper && (penEraser || DRAWING_TOOL_IDS.has(tool));
    const current: StagePress = { event, tool, point: host.documentPoint(event), temporarySelection, penEraser, eyedropper, drawing, store };
    const startGesture = begin(current);
    // 1. A live tween drag takes the press first.
    if (hooks.liveTweenDrag?.(current, startGesture)) return;
    // 2. Sampled live artwork is read-only.
    if (tool !== 'hand' && tool !== 'zoom') {
      if (state.liveMotionView.value) {
        showNotice(store, LIVE_VIEW_READ_ONLY);
        return;
      }
      const refusal = hooks.liveArtworkRefusal?.(current);
      if (refusal) {
        showNotice(store, refusal);
        return;
      }
    }
    // 3. Only the left button, pen erasers and eyedropper presses; nothing while another gesture or work runs.
    if (event.button !== LEFT && !penEraser && !eyedropper) return;
    if (holder.gesture) return;
    if (host.busy() && !(drawing && host.queue.size > 0) && !hooks.busyPress?.(current)) return;
    if (host.playing() || host.testMovie()) return;
    // 4. Tool options of drawing presses.
    if (drawing) {
      const width = host.tools.pencilWidth.value;
      if (tool === 'path' && !(Number.isFinite(width) && width > 0 && width <= 200)) {
        showNotice(store, PENCIL_WIDTH_REFUSED);
        return;
      }
      const refusal = hooks.toolOptionRefusal?.(current);
      if (refusal) {
        showNotice(store, refusal);
        return;
      }
    }
    // 5. Pen shortcuts on an existing path; 6. Brush contact opacity.
    if (hooks.penShortcuts?.(current, startGesture)) return;
    hooks.brushContactOpacity?.(current);
    // 7. The stage takes the focus and the pointer.
    host.focusStage();
    if (!host.capture.capture(event.pointerId)) return;
    if (temporarySelection) temporaryPointer = event.pointerId;
    const releaseUnclaimed = () => {
      if (!holder.gesture && !hooks.holdsPointer?.(event.pointerId)) host.capture.release(event.pointerId);
    };
    // 8–10. Polygon selection corners, multi-frame editing, guides.
    for (const hook of [hooks.polygonSelection, hooks.multiFrame, hooks.guides]) {
      if (hook?.(current, startGesture)) return releaseUnclaimed();
    }
    // 11. Shape tools snap the press point unless Alt is held.
    if (hooks.snapPoint && !event.altKey && ['line', 'rectangle', 'rounded', 'ellipse', 'star'].includes(tool)) {
      current.point = hooks.snapPoint(current.point, current);
    }
    // 12. Eyedropper; the pen's eraser end.
    if (eyedropper) {
      hooks.eyedropper?.(current, startGesture);
      return releaseUnclaimed();
    }
    if (penEraser) {
      if (layerDrawable(store)) hooks.penEraser?.(current, startGesture);
      return releaseUnclaimed();
    }
    // 13. Zoom and Hand.
    if (tool === 'zoom') {
      host.zoomClick(host.canvasPoint(event), event.altKey);
      return releaseUnclaimed();
    }
    if (tool === 'hand') {
      const canvas = host.canvasPoint(event);
      const pan = host.pan();
      startGesture('pan', { move: panMove }).basePan = { x: pan.x - canvas.x, y: pan.y - canvas.y };
      return;
    }
    // 14–15. Handles, paint tools, Subselection, free transform, Selection.
    for (const hook of [hooks.handles, hooks.transformHandles, hooks.selection]) {
      if (hook?.(current, startGesture)) return releaseUnclaimed();
    }
    if (tool === 'select' || tool === 'subselect' || tool === 'gradient') return releaseUnclaimed();
    // 16. Every remaining tool draws, on a visible unlocked layer.
    if (!layerDrawable(store)) {
      setStatus(store, LAYER_NOT_DRAWABLE);
      return releaseUnclaimed();
    }
    if (tool === 'eraser') hooks.finishPenPath?.();
    hooks.draw?.[tool]?.(current, startGesture);
    releaseUnclaimed();
  }

  function panMove(active: StageGesture, _point: Point, event: StagePointerEvent): void {
    const canvas = host.canvasPoint(event);
    if (!Number.isFinite(canvas.x) || !Number.isFinite(canvas.y)) return;
    host.setPan({ x: active.basePan.x + canvas.x, y: active.basePan.y + canvas.y });
  }

  function move(event: StagePointerEvent): void {
    modifiers.alt = event.altKey;
    modifiers.shift = event.shiftKey;
    const point = host.documentPoint(event);
    hooks.hover?.(event, point);
    holder.move(event, point);
  }

  function release(event: StagePointerEvent): void {
    if (temporaryPointer === event.pointerId) temporaryPointer = null;
    holder.release(event, host.documentPoint(event));
  }

  function cancel(): void {
    const active = holder.gesture;
    temporaryPointer = null;
    hooks.clearTransient?.();
    if (!active) return;
    try {
      holder.cancel();
    } finally {
      if ((active.tool === 'brush' || active.tool === 'path') && active.kind === 'draw' && !host.queue.holds('brush', 'pencil')) host.releaseSpareWorker?.();
    }
  }

  return {
    get gesture() {
      return holder.gesture;
    },
    get modifiers() {
      return modifiers;
    },
    stagePointerDown: press,
    stagePointerMove: (event) => move(event),
    stagePointerUp: release,
    cancelStageGesture: cancel,
    followDrawingJob(from, to) {
      const gesture = holder.gesture;
      if (gesture && gesture.before === from) gesture.before = to;
    },
  };
}
