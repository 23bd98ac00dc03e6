// The window's stage tools, made once per shell: the tools read the current
// document tab, the preferences and the shell's work flags from here, and
// the shell's edit services learn to cancel a stage gesture.
import type { EditorStore } from '../document/editorStore';
import { startGeometryWorker } from '../geometry/geometryClient';
import { requestEditedKeyNormalize, requestPlanarNormalize } from '../geometry/geometryRequests';
import { batch, effect, signal, type Signal } from '@preact/signals';
import type { Shape } from '../document/records';
import { pencilSimplifyRefusal } from '../tools/drawingModes';
import { brushSimplifyRefusal, createBrushOptions, installBrushTool, type BrushOptions } from '../tools/brushTool';
import { coalescedPenEvents, type PenHookEvent } from '../tools/desktopPenHook';
import { createPencilOptions, installPencilTool, type PencilOptions } from '../tools/pencilTool';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { createShapeToolOptions, installShapeTools, type ShapeToolOptions } from '../tools/shapeTools';
import { createStageTools, type StageTools } from '../tools/stageTools';
import { notePaintAbsorbed } from '../selection/pendingMerges';
import { bucketClick, bucketPress } from '../tools/bucketTool';
import { createEraserTrail, eraserGesture, eraserPress } from '../tools/eraserTool';
import { eyedropperPress } from '../tools/eyedropperTool';
import { gradientPress } from '../tools/gradientTool';
import { createPaintToolOptions, type PaintToolOptions } from '../tools/paintToolOptions';
import { createPenOptions, createPenTool, installPenTool, type PenOptions, type PenTool } from '../tools/penTool';
import { transformPoint } from '../stage/stageView';
import { viewMatrixOf } from '../stage/editingStage';
import type { Point } from '../document/records';
import { preferenceZoomRange } from '../tools/stageZoom';
import { DRAWING_TOOL_IDS, toolOfCommand } from '../tools/toolTable';
import { shellStageView } from './DocumentSettingsPanel';
import { installTextTool } from './textEditing';
import { anyDialogOpen, working, type ShellState } from './shellState';
import { drawingLasts } from './drawingWait';
import { liveEditingExclusion, stagePlaybackExclusion } from './editorMode';

/** The shape tools' options and the provisional shape of a shape drag, per window. */
export interface ShellShapeTools {
  options: ShapeToolOptions;
  pencil: PencilOptions;
  /** "Separate brush objects". */
  brushObjects: Signal<boolean>;
  /** The Brush's window options; its `objects` is `brushObjects`. */
  brush: BrushOptions;
  provisional: Signal<Shape | null>;
  pen: PenOptions;
  paint: PaintToolOptions;
  /** The Eraser's trail while it drags. */
  eraserTrail: ReturnType<typeof createEraserTrail>;
}

declare module './shellState' {
  interface WindowTools {
    /** The stage tools, made on first use. */
    stage?: StageTools;
    /** The shape, pencil, brush, pen and paint tools' options. */
    shapes?: ShellShapeTools;
    /** The Pen, made with the stage tools. */
    pen?: PenTool;
    /** The running connected-contour search of the Ink bottle, stopped by Escape. */
    inkSearch?: () => void;
  }
}

export function shellShapeTools(shell: ShellState): ShellShapeTools {
  let shapes = shell.window.tools.shapes;
  if (!shapes) {
    const brushObjects = signal(false);
    shapes = {
      options: createShapeToolOptions(),
      pencil: createPencilOptions(),
      brushObjects,
      brush: createBrushOptions(brushObjects),
      provisional: signal(null),
      pen: createPenOptions(),
      paint: createPaintToolOptions(),
      eraserTrail: createEraserTrail(),
    };
    shell.window.tools.shapes = shapes;
  }
  return shapes;
}

/** An operation holds the document, or drawing jobs are queued: presses, zooms and fits wait. */
export function stageToolsBusy(shell: ShellState): boolean {
  return working(shell) || shell.mode.drawingPending.value;
}

/** Whether a drawing on the current layer and frame is expected to keep the editor waiting. */
function drawingLastsHere(shell: ShellState): boolean {
  const state = shell.current.value.state;
  return drawingLasts(state.document.value, state.activeLayerId.value, state.frame.value);
}

/**
 * A press anywhere but a drawing press on the stage, or files dragged in,
 * show the wait for queued drawing work at once: the controls the wait holds
 * are disabled before the press's mouse-down and click, or the drop, reach them.
 */
export function installDrawingWaitReach(shell: ShellState): () => void {
  const onReach = (event: Event) => {
    if (!shell.mode.drawingPending.peek()) return;
    const onStage = event.type === 'pointerdown' && event.target instanceof Element && event.target.id === 'drawing-stage';
    if (onStage && DRAWING_TOOL_IDS.has(shell.tools.tool.peek())) return;
    shell.drawingWait.reached();
  };
  for (const type of ['pointerdown', 'dragenter']) window.addEventListener(type, onReach, true);
  return () => {
    for (const type of ['pointerdown', 'dragenter']) window.removeEventListener(type, onReach, true);
  };
}

export function shellStageTools(shell: ShellState): StageTools {
  let tools = shell.window.tools.stage;
  if (tools) return tools;
  tools = createStageTools({
    store: () => shell.current.value,
    tools: shell.tools,
    view: shellStageView(shell),
    preferences: () => shell.preferences.value,
    zoomRange: () => preferenceZoomRange(shell.preferences.value),
    busy: () => stageToolsBusy(shell),
    playing: () => shell.mode.timelinePlaying.value,
    testMovie: () => shell.mode.session('testMovie').value,
    dialogOpen: () => anyDialogOpen(shell) || shell.desktopScreen.value !== null || shell.workspacesOpen.value || shell.shortcutsOpen.value,
    textEditing: () => shell.mode.gesture('textEdit').value,
    liveEditing: () => shell.mode.excludes(liveEditingExclusion).value,
    penPathOpen: () => shell.mode.gesture('penPath').value,
    setQueued: (queued) => shell.drawingWait.setQueued(queued, queued && drawingLastsHere(shell)),
    jobQueued: () => shell.drawingWait.drawn(drawingLastsHere(shell)),
    drawingEnvironmentHolds: () => !shell.mode.excludes(stagePlaybackExclusion).value,
  });
  shell.window.tools.stage = tools;
  const created = tools;
  const services = shell.current.value.services;
  services.cancelStageGesture = () => created.gestures.cancelStageGesture();
  // A changed key of a merge layer is normalised by the geometry worker before it is recorded.
  // Without a selection the key is normalised around what the edit changed.
  services.normalizeMergeKey ??= async (request) =>
    request.edit && !request.selectedIds?.length
      ? { artwork: await requestEditedKeyNormalize(request.shapes, request.edit) }
      : requestPlanarNormalize(request.shapes, [...(request.selectedIds ?? [])], request.preserveStrokeCurves);
  const shapes = shellShapeTools(shell);
  installShapeTools(created.hooks, {
    tools: shell.tools,
    options: shapes.options,
    provisional: shapes.provisional,
    angleIncrement: () => shell.view.value.angleIncrement,
    snapPoint: (point, alt) => created.hooks.snapPoint?.(point, { event: { altKey: alt } } as never) ?? point,
    removeCoveredStrokes: () => shell.preferences.value.removeCoveredStrokes,
    queue: (job) => created.queue.queueDrawingJob(job),
    startWorker: startGeometryWorker,
  });
  installPencilTool(created.hooks, {
    tools: shell.tools,
    options: shapes.pencil,
    smoothing: () => shell.preferences.value.pencilSmoothing,
    optimize: () => shell.preferences.value.pencilOptimize,
    zoom: () => shellStageView(shell).zoom.value,
    sample: (event, previous) => created.stagePointSample(event, previous),
    append: (points, point, exact, minimumDistance) => created.appendGestureSample(points, point, exact, minimumDistance),
    queue: (job) => created.queue.queueDrawingJob(job),
    startWorker: () => created.spareWorker.start(),
    takeWorker: () => created.spareWorker.take(),
    provisional: shapes.provisional,
  });
  installBrushTool(created.hooks, {
    tools: shell.tools,
    options: shapes.brush,
    preferences: () => shell.preferences.value,
    zoom: () => shellStageView(shell).zoom.value,
    penPress: (event) => event.pointerType === 'pen' || created.hooks.readPen?.(event).pointerType === 'pen',
    sample: (event, previous) => created.stagePointSample(event, previous),
    append: (points, point, exact, minimumDistance) => created.appendGestureSample(points, point, exact, minimumDistance),
    coalesced: (event) => coalescedPenEvents(event as unknown as PenHookEvent) as unknown as StagePointerEvent[],
    queue: (job) => created.queue.queueDrawingJob(job),
    startWorker: () => created.spareWorker.start(),
    takeWorker: () => created.spareWorker.take(),
    strokeDrawn: () => {
      const gesture = created.gestures.gesture;
      return gesture !== null && gesture.kind === 'draw' && (gesture.tool === 'brush' || gesture.tool === 'path');
    },
    symbolInPlace: () => shell.mode.session('symbolInPlace').peek(),
    provisional: shapes.provisional,
  });
  installPaintTools(shell, created, shapes);
  installTextTool(shell, created);
  const otherRefusal = created.hooks.toolOptionRefusal;
  created.hooks.toolOptionRefusal = (press) =>
    pencilSimplifyRefusal(press.tool, shapes.pencil.mode.value, shell.preferences.value.pencilSmoothing) ??
    brushSimplifyRefusal(press.tool, shell.preferences.value.brushSmoothing) ??
    otherRefusal?.(press);
  followStageContext(shell, created);
  followSeparateObjects(shell, shapes);
  return tools;
}

/**
 * "Separate Pencil objects" and "Separate brush objects" are off for a new
 * document and after "Add layer".
 */
function followSeparateObjects(shell: ShellState, shapes: ShellShapeTools): () => void {
  const seen = new WeakSet<EditorStore>();
  let addedAt: string | undefined;
  return effect(() => {
    const store = shell.current.value;
    const state = store.state;
    const fresh = !seen.has(store) && state.status.value === 'New document';
    seen.add(store);
    const added = state.undoLabel.value === 'Add layer' ? `${state.historyRevision.value}` : undefined;
    const layerAdded = added !== undefined && added !== addedAt;
    addedAt = added;
    if (!fresh && !layerAdded) return;
    batch(() => {
      shapes.pencil.objects.value = false;
      shapes.brushObjects.value = false;
    });
  });
}

/** The window's Pen: its unfinished path, `finishPenPath` and `continuePenPath`. */
export function shellPenTool(shell: ShellState): PenTool {
  shellStageTools(shell);
  return shell.window.tools.pen!;
}

/** Document point to the stage canvas's CSS pixels. */
function stageScreenPoint(shell: ShellState, tools: StageTools, point: Point): Point {
  const project = shell.current.value.state.document.value;
  const view = shellStageView(shell);
  const { matrix } = viewMatrixOf(view, tools.canvasSize(), project);
  return transformPoint(matrix, point);
}

/** The Pen, the Paint bucket, the Ink bottle, the Eraser, the Eyedropper and the Gradient transform tool. */
function installPaintTools(shell: ShellState, tools: StageTools, shapes: ShellShapeTools): void {
  const hooks = tools.hooks;
  const zoom = () => shellStageView(shell).zoom.value;
  const snapPoint = (point: Point, alt: boolean) => hooks.snapPoint?.(point, { event: { altKey: alt } } as never) ?? point;
  const pen = createPenTool({
    store: () => shell.current.value,
    tools: shell.tools,
    options: shapes.pen,
    zoom,
    angleIncrement: () => shell.view.value.angleIncrement,
    snapPoint,
    snapObjects: () => shell.preferences.value.snapObjects,
    snapDistance: () => shell.view.value.snapDistance,
    removeCoveredStrokes: () => shell.preferences.value.removeCoveredStrokes,
    queue: (job) => tools.queue.queueDrawingJob(job),
    queued: () => tools.queue.size > 0,
    working: () => working(shell) && !shell.mode.drawingPending.value,
    gestureActive: () => tools.gestures.gesture !== null,
    cancelGesture: () => tools.gestures.cancelStageGesture(),
    chooseTool: (tool) => void tools.chooseTool(tool),
    focusStage: () => (globalThis.document?.getElementById('drawing-stage') as HTMLCanvasElement | null)?.focus({ preventScroll: true }),
    setOpen: (open) => shell.mode.setGesture('penPath', open),
    // The stage repaints when the path or the pointer's hover point changes (see the stage viewport).
    changed: () => {},
  });
  shell.window.tools.pen = pen;
  installPenTool(hooks, pen);
  const paint = shapes.paint;
  hooks.draw ??= {};
  const erase = eraserPress({
    options: paint,
    append: (points, point) => tools.appendGestureSample(points, point),
    queue: (job) => tools.queue.queueDrawingJob(job),
    trail: shapes.eraserTrail,
  });
  hooks.draw.eraser = erase;
  hooks.penEraser = erase;
  const chooseTool = (tool: Parameters<StageTools['chooseTool']>[0]) => void tools.chooseTool(tool);
  hooks.eyedropper = eyedropperPress({ tools: shell.tools, options: paint, zoom, chooseTool });
  const bucket = bucketPress({ tools: shell.tools, options: paint, zoom, queue: (job) => tools.queue.queueDrawingJob(job) });
  const gradient = gradientPress({ tools: shell.tools, toScreen: (point) => stageScreenPoint(shell, tools, point), snapPoint });
  const otherHandles = hooks.handles;
  hooks.handles = (press, begin) => bucket(press, begin) || gradient(press, begin) || (otherHandles?.(press, begin) ?? false);
  hooks.jobs.paint = bucketClick({
    setSearch: (abort) => {
      shell.window.tools.inkSearch = abort ?? undefined;
    },
    paintAbsorbed: notePaintAbsorbed,
  });
  hooks.jobs.erase = eraserGesture;
  const otherClear = hooks.clearTransient;
  hooks.clearTransient = () => {
    pen.hover.value = null;
    pen.hoverAction.value = null;
    otherClear?.();
  };
  const otherHover = hooks.hover;
  hooks.hover = (event, point) => {
    pen.hoverMove(event, point, shell.tools.tool.value);
    otherHover?.(event, point);
  };
  // A continued path is dropped when its document, layer, frame or revision changes.
  effect(() => {
    const state = shell.current.value.state;
    void state.revision.value;
    void state.frame.value;
    void state.activeLayerId.value;
    void state.document.value;
    queueMicrotask(() => pen.checkContinuation());
  });
}

/**
 * The Pen's keys and Escape for the Ink bottle's contour search, before the
 * shortcut table: answers true when the key was consumed.
 */
export function stageToolKeyDown(shell: ShellState, event: KeyboardEvent): boolean {
  if (event.key === 'Escape') {
    const abort = shell.window.tools.inkSearch;
    if (abort) {
      abort();
      return true;
    }
  }
  const pen = shell.window.tools.pen;
  return pen !== undefined && pen.keyDown(event);
}

/** A tool shortcut command: chooses its tool. */
export function runToolCommand(shell: ShellState, commandId: string): void {
  const tool = toolOfCommand(commandId);
  if (tool) shellStageTools(shell).chooseTool(tool);
}

/**
 * Before a save, tab switch, tab close or new tab: an unfinished Pen path is
 * finished, and queued drawing and merge normalisation of the current
 * document run first; answers true when `repeat` was deferred until then.
 */
export function finishDrawingFirst(shell: ShellState, repeat: () => void): boolean {
  const tools = shellStageTools(shell);
  tools.hooks.finishPenPath?.();
  return tools.finishPendingMerges(repeat);
}

declare module '../document/editorStore' {
  interface EditorStageView {
    /** The stage has fitted the tab's document; a new or opened document is fitted once. */
    fitted?: boolean;
  }
}

export function fitNewDocument(shell: ShellState, store: EditorStore): void {
  if (store.editor.stageView.fitted) return;
  store.editor.stageView.fitted = true;
  batch(() => void shellStageTools(shell).fitStage());
}

/**
 * A change of the editing context (document tab or loaded document, scene,
 * frame, layer, group scope, canvas size, stage rotation, an open dialog,
 * live or sampled editing, the pointer preferences) cancels the stage
 * gesture and ends touch navigation.
 */
function followStageContext(shell: ShellState, tools: StageTools): () => void {
  let previous: unknown[] | undefined;
  return effect(() => {
    const store = shell.current.value;
    const state = store.state;
    const document = state.document.value;
    const preferences = shell.preferences.value;
    const context = [
      store,
      state.history.value,
      document.scenes?.activeId ?? 'main',
      state.frame.value,
      state.activeLayerId.value,
      state.groupScope.value.join('\u0000'),
      document.width,
      document.height,
      shellStageView(shell).rotation.value,
      shellStageView(shell).aspect.value,
      shellStageView(shell).shear.value,
      shell.dialog.value,
      shell.mode.session('liveCurves').value,
      shell.mode.session('sampledStage').value,
      preferences.singleTouch,
      preferences.pinchZoom,
    ];
    const changed = previous !== undefined && context.some((value, index) => value !== previous![index]);
    previous = context;
    if (!changed) return;
    // Outside the effect's tracking: the cancel writes signals this effect reads.
    queueMicrotask(() => {
      tools.gestures.cancelStageGesture();
      tools.touch.end();
    });
  });
}
