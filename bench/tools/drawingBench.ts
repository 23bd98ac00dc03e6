// Timings of drawing on a merge layer holding 1,000 committed brush strokes:
// a 500-sample Pencil stroke from its release (the "pencil" job queued) to
// its committed undo step, and the Brush's live preview while dragging (the
// move's samples taken and the stage repainted with the growing stroke),
// frame by frame. The geometry runs in the page's own thread through the
// worker's dispatcher; the structured clones a worker adds are timed apart.
import { cloneJson } from '../../frontend/base/plainData';
import { createEditorStore, type EditorStore } from '../../frontend/document/editorStore';
import { jsonText } from '../../frontend/document/documentValues';
import { pendingMerge } from '../../frontend/document/editPipeline';
import { minimalProject } from '../../frontend/document/fixtures/fixtures';
import { newId } from '../../frontend/document/project';
import type { PathPoint, Point, Project, Shape } from '../../frontend/document/records';
import { handleGeometryRequest } from '../../frontend/geometry/geometryDispatcher';
import '../../frontend/geometry/geometryOperations';
import type { GeometryResponse } from '../../frontend/geometry/geometryProtocol';
import { requestPlanarNormalize, setGeometryRunner } from '../../frontend/geometry/geometryRequests';
import type { Signal } from '@preact/signals';
import { createStageView, mountEditingStage } from '../../frontend/stage/editingStage';
import { brushPreviewOverlay } from '../../frontend/tools/brushPreview';
import { brushPress, createBrushOptions, type BrushPreferences } from '../../frontend/tools/brushTool';
import { createDrawingJobQueue } from '../../frontend/tools/drawingJobQueue';
import { commitPencilGesture } from '../../frontend/tools/pencilTool';
import { appendPathPoint, samplePointerInput } from '../../frontend/tools/pointerInput';
import type { StageGesture, StagePress } from '../../frontend/tools/stageGestures';
import type { StagePointerEvent } from '../../frontend/tools/stagePointerEvents';
import { createToolState } from '../../frontend/tools/toolState';
import { mergeLayer } from '../geometry/mergeLayer';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

/** The geometry requests answered in this thread, as the worker's dispatcher answers them. */
function inPageGeometry(): void {
  setGeometryRunner(
    (request) =>
      new Promise((resolve, reject) =>
        handleGeometryRequest(request as never, (response: GeometryResponse) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
      ) as never,
  );
}

/** A document whose one merge layer holds the 1,000 generated strokes (or the first `pieces` pieces of them), normalised once as the editor keeps them. */
export function mergeDocument(pieces?: number): Project {
  const layer = mergeLayer().layer.slice(0, pieces);
  let key: Shape[] = layer;
  handleGeometryRequest({ id: 1, shapes: layer, preserveStrokeCurves: true }, (response: GeometryResponse) => {
    if ('result' in response) key = (response.result as (Shape | number)[]).map((entry) => (typeof entry === 'number' ? layer[entry] : entry));
  });
  const document = minimalProject();
  document.width = 1920;
  document.height = 1080;
  document.layers[0].drawingMode = 'merge';
  document.layers[0].keys = [{ frame: 0, shapes: key }];
  return document;
}

/** A 500-sample Pencil stroke as the gesture hands it to its job: samples relative to the press point. */
function pencilStroke(round: number): Shape {
  const points: PathPoint[] = Array.from({ length: 500 }, (_, i) => ({
    x: i * 1.6,
    y: 40 * Math.sin(i / 25) + ((i * 7) % 5) * 0.3,
    pressure: 0.5 + 0.5 * Math.sin(i / 40),
  }));
  return {
    id: newId(),
    kind: 'path',
    x: 300 + round * 11,
    y: 300 + round * 17,
    width: 0,
    height: 0,
    rotation: 0,
    fill: '#6d5efc',
    stroke: '#292444',
    strokeWidth: 2,
    fillEnabled: false,
    points,
  } as Shape;
}

export interface PencilCommitRow {
  strokes: number;
  keyShapes: number;
  /** Release (job queued) to the committed undo step, median and slowest, ms. */
  commitMedian: number;
  commitMax: number;
  /** The Pencil request alone through the worker's dispatcher, ms, and how often it kept the stroke separately. */
  geometryMedian: number;
  keptSeparately: number;
  /** Structured clones of the key and the answer a worker would add, ms. */
  transferMedian: number;
  label: string | undefined;
}

export async function measurePencilCommit(rounds = 7): Promise<PencilCommitRow> {
  inPageGeometry();
  const document = mergeDocument();
  const key = document.layers[0].keys[0].shapes;
  const times: number[] = [];
  const transfers: number[] = [];
  const geometries: number[] = [];
  let keptSeparately = 0;
  let label: string | undefined;
  for (let round = -1; round < rounds; round += 1) {
    // As in the editor, a changed merge key that no job resolved is normalised before it is recorded.
    const services = { normalizeMergeKey: (request: { shapes: Shape[]; selectedIds?: readonly string[]; preserveStrokeCurves?: boolean }) => requestPlanarNormalize(request.shapes, [...(request.selectedIds ?? [])], request.preserveStrokeCurves) };
    const store: EditorStore = createEditorStore(cloneJson(document), services as never, 512 * 1024 * 1024);
    const queue = createDrawingJobQueue({
      store: () => store,
      handler: () => commitPencilGesture(() => undefined),
      environmentHolds: () => true,
      setQueued: () => {},
      cancelDrawingGesture: () => {},
      releaseSpareWorker: () => {},
    });
    // The editor knows the text of the document it last recorded; so does the benchmark's before the stroke.
    jsonText(store.state.document.value);
    const start = performance.now();
    queue.queueDrawingJob({ kind: 'pencil', shape: pencilStroke(round + 1), mode: 'smooth', smoothing: 50, optimize: true, viewScale: 1, objects: false });
    await queue.idle();
    await pendingMerge(store);
    const taken = performance.now() - start;
    if (store.state.notice.value) throw new Error(store.state.notice.value);
    label = store.state.undoLabel.value;
    const geometryStart = performance.now();
    let kept = false;
    handleGeometryRequest(
      { id: 1, shapes: key, pencil: { stroke: pencilStroke(round + 1), mode: 'smooth', merge: true, smoothing: 50, optimize: true, viewScale: 1 } },
      (response: GeometryResponse) => {
        if ('result' in response) kept = (response.result as { retainedOverlap?: boolean }).retainedOverlap === true;
      },
    );
    const geometry = performance.now() - geometryStart;
    const clone = performance.now();
    structuredClone(key);
    structuredClone(store.state.document.value.layers[0].keys[0].shapes);
    if (round >= 0) {
      times.push(taken);
      geometries.push(geometry);
      if (kept) keptSeparately += 1;
      transfers.push(performance.now() - clone);
    }
  }
  return {
    strokes: 1000,
    keyShapes: key.length,
    commitMedian: median(times),
    commitMax: Math.max(...times),
    geometryMedian: median(geometries),
    keptSeparately,
    transferMedian: median(transfers),
    label,
  };
}

const BRUSH_PREFERENCES: BrushPreferences = {
  brushSize: 24,
  brushScreenSize: false,
  stabilization: 0,
  brushSmoothing: 50,
  brushOptimize: true,
  pressureSize: true,
  minimumSize: 0.1,
  brushResponse: 1,
  tiltNib: false,
  twistNib: false,
  pressureOpacity: 'off',
  contactOpacityMinimum: 10,
  contactOpacityResponse: 1,
  removeCoveredStrokes: true,
};

export interface BrushPreviewRow {
  strokes: number;
  frames: number;
  /** Samples taken per frame (coalesced pointer events). */
  samplesPerFrame: number;
  /** One frame's work: the move's samples and a full repaint of the stage with the stroke, ms. */
  frameMedian: number;
  frameP95: number;
  frameMax: number;
  /** Frames whose work exceeded the 16.7 ms of a 60 Hz frame. */
  slowFrames: number;
  /** A repaint of the stage without a stroke, ms. */
  repaintAlone: number;
}

/** A pen move event at (x, y) carrying `coalesced` sub-events on the way from `from`. */
function penMove(from: Point, to: Point, coalesced: number, pressure: number): StagePointerEvent {
  const sub = Array.from({ length: coalesced }, (_, k) => {
    const f = (k + 1) / coalesced;
    return { type: 'pointermove', pointerType: 'pen', pressure, tiltX: 0, tiltY: 0, twist: 0, clientX: from.x + (to.x - from.x) * f, clientY: from.y + (to.y - from.y) * f, shiftKey: false };
  });
  return { ...sub[coalesced - 1], getCoalescedEvents: () => sub } as unknown as StagePointerEvent;
}

export async function measureBrushPreview(container: HTMLElement, frames = 240, samplesPerFrame = 4): Promise<BrushPreviewRow> {
  const document = mergeDocument();
  const store = createEditorStore(document, {}, 512 * 1024 * 1024);
  const view = createStageView();
  const stage = mountEditingStage(container, store, { view });
  await new Promise((resolve) => requestAnimationFrame(resolve));
  view.zoom.value = Math.min(stage.canvas.clientWidth / 1920, stage.canvas.clientHeight / 1080);
  stage.repaint();
  // A signal of the frontend's own copy of the signals library: a spare view's.
  const provisional = createStageView().movingGuide as unknown as Signal<Shape | null>;
  stage.addOverlay(brushPreviewOverlay(provisional));
  const point = (event: { clientX: number; clientY: number }): Point => ({ x: event.clientX, y: event.clientY });
  const press = penMove({ x: 200, y: 540 }, { x: 200, y: 540 }, 1, 0.2);
  let gesture: StageGesture | undefined;
  brushPress(
    {
      tools: createToolState(),
      options: createBrushOptions(),
      preferences: () => BRUSH_PREFERENCES,
      zoom: () => 1,
      penPress: () => true,
      sample: (event, previous) => samplePointerInput(event, point(event as never), previous),
      append: (points, sample, exact, minimumDistance) => appendPathPoint(points, sample, exact, minimumDistance),
      queue: () => {},
      startWorker: () => {},
      provisional,
    },
    { value: null },
  )({ event: press, tool: 'brush', point: point(press as never), store, drawing: true } as unknown as StagePress, (kind, behaviour, data = {}) => {
    gesture = { kind, tool: 'brush', pointerId: 1, before: document, start: { x: 200, y: 540 }, last: { x: 200, y: 540 }, basePan: { x: 0, y: 0 }, data, behaviour };
    return gesture;
  });
  const probe = stage.canvas.getContext('2d')!;
  const alone: number[] = [];
  for (let frame = 0; frame < 30; frame += 1) {
    const start = performance.now();
    stage.repaint();
    probe.getImageData(0, 0, 1, 1);
    alone.push(performance.now() - start);
  }
  const times: number[] = [];
  let at = { x: 200, y: 540 };
  for (let frame = 0; frame < frames; frame += 1) {
    const next = { x: 200 + frame * 6, y: 540 + 200 * Math.sin(frame / 20) };
    const event = penMove(at, next, samplesPerFrame, 0.3 + 0.6 * Math.abs(Math.sin(frame / 30)));
    at = next;
    const start = performance.now();
    gesture!.behaviour.move!(gesture!, point(event as never), event);
    stage.repaint();
    // Reading a pixel waits for the raster work the repaint queued.
    probe.getImageData(0, 0, 1, 1);
    times.push(performance.now() - start);
  }
  stage.dispose();
  return {
    strokes: 1000,
    frames,
    samplesPerFrame,
    frameMedian: median(times),
    frameP95: percentile(times, 0.95),
    frameMax: Math.max(...times),
    slowFrames: times.filter((time) => time > 1000 / 60).length,
    repaintAlone: median(alone),
  };
}
