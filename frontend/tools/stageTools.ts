// The tools of one editor window put together: tool choice, the drawing job
// queue, stage gestures, pan and touch navigation, wheel zoom and the Space
// hand, attached to the mounted editing stage's canvas. The window's shell
// supplies what it knows (current document, preferences, work flags) and
// other subsystems install their press steps and job handlers as hooks.
import { batch, effect } from '@preact/signals';
import { pendingMerge } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setGroupScope, setSelection, setStatus } from '../document/editorView';
import type { PathPoint, Point } from '../document/records';
import { prewarmGeometryWorker, type PrewarmedGeometryWorker } from '../geometry/geometryClient';
import { viewMatrixOf, type StageView } from '../stage/editingStage';
import type { Size } from '../stage/stageView';
import { createDrawingJobQueue, type DrawingJobHandler, type DrawingJobKind, type DrawingJobQueue } from './drawingJobQueue';
import { createPanNavigation, type PanNavigation } from './panNavigation';
import { appendPathPoint, POINT_CAPACITY_MESSAGE, stagePointSample, type PenReadingLike, type PointerSampleEvent } from './pointerInput';
import { createStageGestures, type BeginGesture, type StageGestureHooks, type StageGestures, type StagePress } from './stageGestures';
import { canvasToDocument, clientToCanvas, zoomToolFactor, type ZoomRange } from './stageNavigation';
import { createStagePointerRouter, type StagePointerRouter, type StageRoute } from './stagePointerRouter';
import { elementCapture, type PointerCapture, type StagePointerEvent } from './stagePointerEvents';
import { fitStage, wheelZoomStage, zoomStageTo, type StageZoomHost } from './stageZoom';
import { createTouchNavigation, type TouchNavigation } from './touchNavigation';
import { DRAWING_TOOL_IDS, type ToolId } from './toolTable';
import { isPenEraser as desktopPenEraser, penReadingOf, type PenHookEvent } from './desktopPenHook';
import type { ToolState } from './toolState';

export interface StagePreferences {
  wheelZoom: boolean;
  pinchZoom: boolean;
  singleTouch: 'pan' | 'tool' | 'ignore';
  minCanvasZoom: number;
  maxCanvasZoom: number;
}

/** What the window tells the tools. */
export interface StageToolsHost {
  store(): EditorStore;
  tools: ToolState;
  view: StageView;
  preferences(): StagePreferences;
  zoomRange(): ZoomRange;
  /** The editor is busy (an operation, a gesture, queued drawing, a dialog, playback…). */
  busy(): boolean;
  playing(): boolean;
  testMovie(): boolean;
  dialogOpen(): boolean;
  textEditing(): boolean;
  /** A live editing session (curve editor, sampled editing) holds the stage. */
  liveEditing(): boolean;
  penPathOpen(): boolean;
  /** The queue's busy flag. */
  setQueued(queued: boolean): void;
  /** A job was queued behind others. */
  jobQueued?(): void;
  /** No playback, no movie test (the queue's context checks the layer itself). */
  drawingEnvironmentHolds(store: EditorStore): boolean;
}

/** What other subsystems install: job handlers, press steps, routes and the desktop pen hook. */
export interface StageToolHooks extends StageGestureHooks {
  jobs: Partial<Record<DrawingJobKind, DrawingJobHandler>>;
  /** Before a tool change: abort a lasso paint-region computation, close live-motion dialogs, clear a polygon lasso. */
  beforeToolChange?: (from: ToolId, to: ToolId) => void;
  /** Pending merge-edit completions that still match the selection, queued as "paint-drop" jobs on a drawing-tool change. */
  pendingMergeDrops?: () => unknown[];
  /** Starts the "move" of the current selection from a Selection-tool press (a Shift press names the shape it may toggle). */
  beginSelectionMove?: (press: StagePress, begin: BeginGesture, shiftToggle?: string) => boolean;
  /** Whether the document point lies on the pivot of the shown transform box. */
  pivotAt?: (point: Point) => boolean;
  /** Whether the tool took the latest double-click on the stage for itself (a group entered, a connected selection). */
  doubleClickTaken?: () => boolean;
  /** Arrow keys on the focused stage; answers whether the key was taken. */
  arrowKey?: (event: KeyboardEvent) => boolean;
  /** Clears the selected paint region. */
  clearPaintRegion?: () => void;
  /** Clears the Subselection's picked part and selected anchors. */
  clearSubselection?: () => void;
  /** Keys of the stage that a tool takes while no gesture runs (polygon corners, Delete, leaving a group); true when taken. */
  keyDown?: (event: KeyboardEvent) => boolean;
  liveCurve?: StageRoute;
  sampled?: StageRoute;
  textDrag?: StageRoute;
  /** The desktop pen hook's reading of an event (the event itself when it has none). */
  readPen?: (event: PointerSampleEvent) => PenReadingLike & { eraser?: boolean };
}

export interface AttachedStage {
  canvas: HTMLCanvasElement;
  /** The canvas's CSS size as last laid out, when the stage keeps it (reading it forces no layout). */
  size?(): Size;
  requestRepaint(): void;
}

export interface StageTools {
  readonly hooks: StageToolHooks;
  readonly queue: DrawingJobQueue;
  readonly gestures: StageGestures;
  readonly pan: PanNavigation;
  readonly touch: TouchNavigation;
  readonly router: StagePointerRouter;
  /** The spare geometry worker of Brush and Pencil strokes. */
  readonly spareWorker: PrewarmedGeometryWorker;
  chooseTool(id: ToolId): boolean;
  zoomStageTo(zoom: number, anchor?: Point, target?: Point): boolean;
  fitStage(): boolean;
  /** The canvas size in canvas pixels (800 × 550 until a stage is attached). */
  canvasSize(): Size;
  /** Stage pointer position in document coordinates. */
  documentPoint(event: { clientX: number; clientY: number }): Point;
  /**
   * Runs queued drawing jobs and merge normalisations of the current
   * document, then `deferred` if the document and its history are still
   * the same. Answers whether it deferred (false: nothing was queued).
   */
  finishPendingMerges(deferred: () => void): boolean;
  /** The stroke sample of a stage event, in document coordinates, through the desktop pen hook. */
  stagePointSample(event: StagePointerEvent, previous?: PathPoint): PathPoint;
  /** `appendPathPoint`; at capacity it cancels the gesture and says so in the status line. */
  appendGestureSample(points: PathPoint[], point: PathPoint, exact?: boolean, minimumDistance?: number): boolean;
  attach(stage: AttachedStage): () => void;
}

const INITIAL_CANVAS: Size = { width: 800, height: 550 };
const PEN_ERASER_BUTTON = 5;
const PEN_ERASER_BUTTONS = 32;

export function createStageTools(host: StageToolsHost): StageTools {
  const hooks: StageToolHooks = { jobs: {}, readPen: (event) => penReadingOf(event as unknown as PenHookEvent) as PenReadingLike };
  let attached: AttachedStage | null = null;
  let capture: PointerCapture = { capture: () => false, release: () => {} };
  const spareWorker = prewarmGeometryWorker();
  const view = host.view;

  const canvasSize = (): Size => {
    if (!attached) return INITIAL_CANVAS;
    return attached.size?.() ?? { width: attached.canvas.clientWidth, height: attached.canvas.clientHeight };
  };
  const canvasPoint = (event: { clientX: number; clientY: number }): Point => {
    if (!attached) return { x: event.clientX, y: event.clientY };
    const box = attached.canvas.getBoundingClientRect();
    return clientToCanvas({ x: event.clientX, y: event.clientY }, box, canvasSize());
  };
  const documentPoint = (event: { clientX: number; clientY: number }): Point => {
    const project = host.store().state.document.value;
    const { matrix } = viewMatrixOf(view, canvasSize(), project);
    return canvasToDocument(canvasPoint(event), matrix);
  };
  const changed = () => attached?.requestRepaint();
  const setPan = (pan: Point) => {
    view.pan.value = pan;
  };
  const strokeDrawn = () => {
    const gesture = gestures.gesture;
    return gesture !== null && gesture.kind === 'draw' && (gesture.tool === 'brush' || gesture.tool === 'path');
  };
  const isPenEraser = (event: StagePointerEvent) =>
    (event.pointerType === 'pen' && (event.button === PEN_ERASER_BUTTON || (event.buttons & PEN_ERASER_BUTTONS) !== 0)) ||
    (event.isTrusted === true && desktopPenEraser(event as unknown as PenHookEvent));

  const queue = createDrawingJobQueue({
    store: host.store,
    handler: (kind) => hooks.jobs[kind],
    environmentHolds: (store, layerId) => {
      const layer = store.state.document.value.layers.find((candidate) => candidate.id === layerId);
      return host.drawingEnvironmentHolds(store) && layer !== undefined && layer.visible && !layer.locked;
    },
    setQueued: host.setQueued,
    jobQueued: host.jobQueued,
    cancelDrawingGesture: () => {
      const kind = gestures.gesture?.kind;
      if (kind === 'draw' || kind === 'erase' || kind === 'pen') gestures.cancelStageGesture();
    },
    releaseSpareWorker: () => {
      if (!strokeDrawn()) spareWorker.cancel();
    },
    jobCommitted: (from, to) => gestures.followDrawingJob(from, to),
  });

  const pan = createPanNavigation({ pan: () => view.pan.value, setPan, canvasPoint, capture: { capture: (id) => capture.capture(id), release: (id) => capture.release(id) }, focusStage: () => attached?.canvas.focus({ preventScroll: true }) });

  const zoomHost: StageZoomHost = {
    view,
    canvasSize,
    extent: () => {
      const project = host.store().state.document.value;
      return { width: project.width, height: project.height };
    },
    range: host.zoomRange,
    refused: () => gestures.gesture !== null || host.busy(),
    cancelPreviews: () => {
      const kind = gestures.gesture?.kind;
      if (gestures.gesture?.behaviour.preview || kind === 'resize') gestures.cancelStageGesture();
    },
    endPan: () => pan.end(),
    clearHover: () => hooks.clearTransient?.(),
  };

  const gestures = createStageGestures({
    store: host.store,
    tools: host.tools,
    queue,
    capture: { capture: (id) => capture.capture(id), release: (id) => capture.release(id) },
    focusStage: () => attached?.canvas.focus({ preventScroll: true }),
    documentPoint,
    canvasPoint,
    pan: () => view.pan.value,
    setPan,
    zoomClick: (point, alt) => void zoomStageTo(zoomHost, view.zoom.value * zoomToolFactor(alt), point),
    busy: host.busy,
    playing: host.playing,
    testMovie: host.testMovie,
    isPenEraser,
    hooks,
    changed,
    releaseSpareWorker: () => spareWorker.cancel(),
  });

  const touch = createTouchNavigation({
    preferences: host.preferences,
    blocked: () => gestures.gesture !== null || pan.active || host.busy() || host.dialogOpen() || host.textEditing() || host.liveEditing(),
    canvasPoint,
    capture: { capture: (id) => capture.capture(id), release: (id) => capture.release(id) },
    zoom: () => view.zoom.value,
    pan: () => view.pan.value,
    setPan,
    zoomTo: (zoom, anchor, target) => void zoomStageTo(zoomHost, zoom, anchor, target),
    cancelToolGesture: () => gestures.cancelStageGesture(),
  });

  const router = createStagePointerRouter({
    tools: host.tools,
    gestures,
    pan,
    touch,
    penPathOpen: host.penPathOpen,
    queued: () => queue.size > 0,
    toolMayAct: () => gestures.gesture === null && !host.dialogOpen() && !host.textEditing() && !host.liveEditing(),
    isPenEraser,
    get liveCurve() {
      return hooks.liveCurve;
    },
    get sampled() {
      return hooks.sampled;
    },
    get textDrag() {
      return hooks.textDrag;
    },
    clearHover: () => hooks.clearTransient?.(),
  });

  function chooseTool(id: ToolId): boolean {
    const from = host.tools.tool.value;
    if (queue.size > 0 && !DRAWING_TOOL_IDS.has(id)) return false;
    hooks.beforeToolChange?.(from, id);
    gestures.cancelStageGesture();
    hooks.finishPenPath?.();
    if (id !== from && DRAWING_TOOL_IDS.has(id)) {
      for (const drop of hooks.pendingMergeDrops?.() ?? []) queue.queueDrawingJob({ kind: 'paint-drop', drop });
      if (host.store().state.selection.value.length > 0) setSelection(host.store(), []);
      hooks.clearPaintRegion?.();
    }
    batch(() => {
      host.tools.tool.value = id;
      hooks.clearSubselection?.();
    });
    return true;
  }

  function finishPendingMerges(deferred: () => void): boolean {
    const store = host.store();
    const merging = store.state.busy.value === 'merge';
    if (queue.size === 0 && !merging) return false;
    setSelection(store, []);
    const history = store.state.history.value;
    void (async () => {
      await queue.idle();
      await pendingMerge(store);
      if (host.store() === store && store.state.history.value === history) deferred();
    })();
    return true;
  }

  function attach(stage: AttachedStage): () => void {
    attached = stage;
    const canvas = stage.canvas;
    capture = elementCapture(canvas);
    // Touch and pen drags reach the tools instead of scrolling the page.
    canvas.style.touchAction = 'none';
    const stopCursor = effect(() => {
      const tool = host.tools.tool.value;
      canvas.style.cursor = host.tools.temporaryHand.value || tool === 'hand' ? 'grab' : tool === 'zoom' ? 'zoom-in' : DRAWING_TOOL_IDS.has(tool) ? 'crosshair' : 'default';
    });
    let barrelPress = false;
    const page = canvas.ownerDocument;
    const unfocused = (event: KeyboardEvent) => event.target === page.body || event.target === page.documentElement;
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === ' ') host.tools.temporaryHand.value = false;
    };
    const asStage = (event: PointerEvent) => event as unknown as StagePointerEvent;
    const listeners: [EventTarget, string, (event: never) => void, AddEventListenerOptions?][] = [
      [canvas, 'pointerdown', (event: PointerEvent) => {
        barrelPress = event.pointerType === 'pen' && event.button === 2;
        if (event.button === 1) event.preventDefault();
        router.down(asStage(event));
      }],
      [canvas, 'pointermove', (event: PointerEvent) => router.move(asStage(event))],
      [canvas, 'pointerup', (event: PointerEvent) => router.up(asStage(event))],
      [canvas, 'pointercancel', (event: PointerEvent) => router.interrupt(asStage(event), false)],
      [canvas, 'lostpointercapture', (event: PointerEvent) => router.interrupt(asStage(event), true)],
      [canvas, 'pointerleave', () => router.leave()],
      [canvas, 'auxclick', (event: MouseEvent) => event.button === 1 && event.preventDefault()],
      [canvas, 'contextmenu', (event: MouseEvent) => {
        if (!barrelPress) return;
        barrelPress = false;
        event.preventDefault();
        event.stopPropagation();
      }],
      [canvas, 'wheel', (event: WheelEvent) => {
        if (!(host.preferences().wheelZoom || event.ctrlKey || event.metaKey) || touch.active) return;
        event.preventDefault();
        wheelZoomStage(zoomHost, event, canvasPoint(event));
      }, { passive: false }],
      [canvas, 'keydown', (event: KeyboardEvent) => onKeyDown(event)],
      [canvas, 'keyup', onKeyUp],
      // Keys pressed while nothing has the focus (the control that had it
      // went away) belong to the stage too.
      [window, 'keydown', (event: KeyboardEvent) => unfocused(event) && !event.defaultPrevented && onKeyDown(event)],
      [window, 'keyup', (event: KeyboardEvent) => unfocused(event) && onKeyUp(event)],
      [canvas, 'blur', () => {
        host.tools.temporaryHand.value = false;
        if (pan.mask === 1) pan.end();
      }],
      [window, 'blur', () => {
        gestures.cancelStageGesture();
        pan.end();
        touch.end();
        host.tools.temporaryHand.value = false;
      }],
    ];
    for (const [target, type, listener, options] of listeners) target.addEventListener(type, listener as EventListener, options);
    return () => {
      stopCursor();
      for (const [target, type, listener, options] of listeners) target.removeEventListener(type, listener as EventListener, options);
      gestures.cancelStageGesture();
      pan.end();
      touch.end();
      host.tools.temporaryHand.value = false;
      if (attached === stage) attached = null;
      capture = { capture: () => false, release: () => {} };
    };
  }

  function onKeyDown(event: KeyboardEvent): void {
    const noModifiers = !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    if (event.key === ' ' && noModifiers) {
      event.preventDefault();
      if (event.repeat || host.textEditing() || host.dialogOpen() || gestures.gesture) return;
      host.tools.temporaryHand.value = true;
      hooks.clearTransient?.();
      return;
    }
    if (event.key.startsWith('Arrow') && !gestures.gesture && !host.busy() && !host.dialogOpen()) {
      if (hooks.arrowKey?.(event)) event.preventDefault();
      return;
    }
    if (!gestures.gesture && !host.textEditing() && !host.dialogOpen() && hooks.keyDown?.(event)) {
      event.preventDefault();
      return;
    }
    if (event.key !== 'Escape') return;
    host.tools.temporaryHand.value = false;
    const store = host.store();
    if (gestures.gesture) {
      gestures.cancelStageGesture();
      return;
    }
    // Escape with an unfinished Pen path drops the path (the Pen's own key), nothing else.
    if (queue.size > 0 || host.penPathOpen()) return;
    const scope = store.state.groupScope.value;
    if (scope.length > 0) setGroupScope(store, scope.slice(0, -1));
    else if (store.state.selection.value.length > 0) setSelection(store, []);
  }

  return {
    hooks,
    queue,
    gestures,
    pan,
    touch,
    router,
    spareWorker,
    chooseTool,
    zoomStageTo: (zoom, anchor, target) => zoomStageTo(zoomHost, zoom, anchor, target),
    fitStage: () => fitStage(zoomHost),
    canvasSize,
    documentPoint,
    finishPendingMerges,
    stagePointSample: (event, previous) => stagePointSample(event, documentPoint(event), previous, hooks.readPen),
    appendGestureSample(points, point, exact, minimumDistance) {
      if (appendPathPoint(points, point, exact, minimumDistance)) return true;
      gestures.cancelStageGesture();
      setStatus(host.store(), POINT_CAPACITY_MESSAGE);
      return false;
    },
    attach,
  };
}
