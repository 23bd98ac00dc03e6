// The Line, Rectangle, Rounded rectangle, Oval and Polystar tools: a drag
// shows a provisional shape, the release queues a "shape" drawing job, and
// the job adds the shape to the current key as one undo step — as an object
// on an object-drawing layer, or merged into the paint of a merge layer by
// the geometry worker.
import { signal, type Signal } from '@preact/signals';
import { cos, sin } from '../base/deterministicMath';
import { applyDrawingJobEdit } from '../document/editPipeline';
import { addStatusSentence, setSelection } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Point, Shape, ShapeKind } from '../document/records';
import { requestShapeDrawing, type ShapeDrawingAnswer } from '../geometry/geometryRequests';
import type { StageOverlay } from '../stage/editingStage';
import { drawShape } from '../stage/renderShape';
import type { DrawingJob, DrawingJobHandler } from './drawingJobQueue';
import { validateMergeCandidate } from './mergeCandidate';
import { snapDirection } from './snapping';
import type { GestureBehaviour, PressHook, StageGesture } from './stageGestures';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export type ShapeToolId = 'line' | 'rectangle' | 'rounded' | 'ellipse' | 'star';
export const SHAPE_TOOL_IDS: readonly ShapeToolId[] = ['line', 'rectangle', 'rounded', 'ellipse', 'star'];

const KIND_OF_TOOL: Record<ShapeToolId, ShapeKind> = { line: 'line', rectangle: 'rectangle', rounded: 'rectangle', ellipse: 'ellipse', star: 'polygon' };

export const SHAPE_KEPT_SEPARATELY = 'Shape kept separately because its overlap could not be merged safely.';

/** The "Star inner radius" choices. */
export const STAR_INNER_RADII: readonly { label: string; value: number }[] = [
  { label: '25%', value: 0.25 },
  { label: '45%', value: 0.45 },
  { label: '70%', value: 0.7 },
  { label: 'Polygon', value: 1 },
];

/** Shape tool options: kept for the window's life, not saved. */
export interface ShapeToolOptions {
  /** "Corner radius", 0..1000. */
  cornerRadius: Signal<number>;
  /** "Star points", 3..32. */
  starPoints: Signal<number>;
  /** "Star inner radius": 0.25, 0.45, 0.7 or 1 (a polygon). */
  starInnerRadius: Signal<number>;
}

export function createShapeToolOptions(): ShapeToolOptions {
  return { cornerRadius: signal(20), starPoints: signal(5), starInnerRadius: signal(0.45) };
}

const finiteOr0 = (value: number) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * The Polystar outline in the shape's own box: with an inner ratio below 1,
 * 2n vertices alternating between the outer ellipse and an inner one
 * (beginning with an outer vertex at the top); with ratio 1 a regular n-gon.
 */
export function polystarPoints(width: number, height: number, points: number, innerRatio: number): Point[] {
  const n = clamp(Math.floor(Number.isFinite(points) ? points : 5), 3, 32);
  const star = innerRatio < 1;
  const inner = Math.max(0.05, innerRatio);
  const m = star ? 2 * n : n;
  const outline: Point[] = [];
  for (let k = 0; k < m; k++) {
    const angle = (2 * Math.PI * k) / m - Math.PI / 2;
    const r = star && k % 2 === 1 ? inner : 1;
    outline.push({ x: width / 2 + (cos(angle) * width * r) / 2, y: height / 2 + (sin(angle) * height * r) / 2 });
  }
  return outline;
}

/** The box and points of a shape dragged from `start` to `point`; Shift squares the box or rounds a line's angle. */
export function shapeDragGeometry(
  kind: ShapeKind,
  start: Point,
  point: Point,
  shift: boolean,
  increment: number,
  star?: { points: number; innerRatio: number },
): Pick<Shape, 'x' | 'y' | 'width' | 'height' | 'points'> {
  let dx = point.x - start.x;
  let dy = point.y - start.y;
  if (shift && kind === 'line') {
    const rounded = snapDirection(start, point, increment);
    if (rounded) {
      dx = rounded.point.x - start.x;
      dy = rounded.point.y - start.y;
    }
  } else if (shift) {
    const size = Math.max(Math.abs(dx), Math.abs(dy));
    dx = dx < 0 ? -size : size;
    dy = dy < 0 ? -size : size;
  }
  const x = Math.min(start.x, start.x + dx);
  const y = Math.min(start.y, start.y + dy);
  const width = Math.abs(dx);
  const height = Math.abs(dy);
  let points: Shape['points'] = [];
  if (kind === 'line') {
    points = [
      { x: start.x - x, y: start.y - y },
      { x: start.x + dx - x, y: start.y + dy - y },
    ];
  } else if (kind === 'polygon') {
    points = polystarPoints(width, height, star?.points || 5, star?.innerRatio || 1);
  }
  return { x, y, width, height, points };
}

/** The provisional shape of a press with a shape tool. */
export function provisionalShape(tool: ShapeToolId, point: Point, tools: ToolState, options: ShapeToolOptions): Shape {
  const kind = KIND_OF_TOOL[tool];
  const strokeWidth = tools.noStroke.value && kind !== 'line' ? 0 : clamp(finiteOr0(tools.shapeStrokeWidth.value), 0, 200);
  const shape: Shape = {
    id: newId(),
    kind,
    x: point.x,
    y: point.y,
    width: 0,
    height: 0,
    rotation: 0,
    fill: tools.fill.value,
    stroke: tools.stroke.value,
    strokeWidth,
    points: [],
  } as Shape;
  if (tool === 'rounded') shape.cornerRadius = Math.max(0, finiteOr0(options.cornerRadius.value));
  return shape;
}

export interface ShapeToolsHost {
  tools: ToolState;
  options: ShapeToolOptions;
  /** The View menu's angle increment (0: the tool default, 45°). */
  angleIncrement(): number;
  /** Snaps a dragged point (Alt bypasses the snap). */
  snapPoint?(point: Point, alt: boolean): Point;
  /** "Remove covered lines". */
  removeCoveredStrokes(): boolean;
  queue(job: DrawingJob): void;
  /** Starts a geometry worker while the shape is dragged, for the merge its release asks for. */
  startWorker?(): void;
  /** The provisional shape shown while dragging. */
  provisional: Signal<Shape | null>;
}

/** The press step of one shape tool: starts a "draw" gesture whose release queues a "shape" job. */
export function shapeToolPress(tool: ShapeToolId, host: ShapeToolsHost): PressHook {
  return (press, begin) => {
    const shape = provisionalShape(tool, press.point, host.tools, host.options);
    const behaviour: GestureBehaviour = {
      move(gesture: StageGesture, point, event) {
        const target = event.shiftKey || !host.snapPoint ? point : host.snapPoint(point, event.altKey);
        const increment = host.angleIncrement() > 0 ? host.angleIncrement() : 45;
        const star = { points: host.options.starPoints.value, innerRatio: host.options.starInnerRadius.value };
        host.provisional.value = { ...shape, ...shapeDragGeometry(shape.kind, gesture.start, target, event.shiftKey, increment, star) };
      },
      release() {
        const drawn = host.provisional.value;
        host.provisional.value = null;
        if (drawn && drawn.width + drawn.height > 2) host.queue({ kind: 'shape', shape: structuredClone(drawn), removeCoveredStrokes: host.removeCoveredStrokes() });
      },
      cancel() {
        host.provisional.value = null;
      },
    };
    host.provisional.value = shape;
    host.startWorker?.();
    begin('draw', behaviour, { shape: shape.id });
    return true;
  };
}

const inScope = (shape: Shape, scope: readonly string[]) => scope.every((id, i) => shape.groups?.[i] === id);

/** The handler of "shape" jobs. */
export const commitShapeGesture: DrawingJobHandler = async (job, run) => {
  if (job.kind !== 'shape') throw new Error('A shape job was expected.');
  const { store, context } = run;
  const document = store.state.document.value;
  const layer = document.layers.find((candidate) => candidate.id === context.layerId);
  if (!layer) throw new Error('The drawing layer is gone.');
  const merge = layer.drawingMode === 'merge';
  const scope = store.state.groupScope.value;
  const shape: Shape = structuredClone(job.shape);
  if (scope.length > 0) shape.groups = [...scope];
  // An object stays out of the paint arrangement should the layer later take merged paint.
  if (!merge) shape.drawingMode = 'object';
  let answer: ShapeDrawingAnswer = { shapes: [shape] };
  if (merge || job.smoothPen) {
    const shapes = merge ? keyAtFrame(layer, context.frame).shapes : [];
    answer = await requestShapeDrawing(shapes, { shape, merge, smoothPen: job.smoothPen, removeCoveredStrokes: job.removeCoveredStrokes });
    run.check();
    // Kept separately: the key as answered must still pass as the layer's merge paint.
    if (answer.retainedOverlap) {
      validateMergeCandidate(document, layer, context.frame, answer.shapes);
      run.check();
    }
  }
  const label = merge ? 'Merge drawing' : `Draw ${shape.kind}`;
  // Merged paint leaves nothing selected; cleared first so the key's merge completion sees the selection it was given.
  if (merge && store.state.selection.value.length > 0) setSelection(store, []);
  const applied = applyDrawingJobEdit(store, label, (draft) => {
    const target = keyAtFrame(draft.layers.find((candidate) => candidate.id === context.layerId)!, context.frame);
    if (merge) {
      target.shapes = answer.shapes;
      return;
    }
    let at = target.shapes.length;
    if (scope.length > 0) {
      for (let i = target.shapes.length - 1; i >= 0; i--) {
        if (!inScope(target.shapes[i], scope)) continue;
        at = i + 1;
        break;
      }
    }
    target.shapes.splice(at, 0, ...answer.shapes);
  });
  if (!applied) return;
  if (!merge) setSelection(store, [shape.id]);
  if (!answer.retainedOverlap) return;
  // The status line names the step once the key's merge completion has finished; the sentence follows it.
  await run.settled();
  addStatusSentence(store, SHAPE_KEPT_SEPARATELY);
};

/**
 * The provisional shape over the stage while a shape tool drags, drawn by the
 * stage's own shape painter so that it looks as the committed shape will.
 */
export function provisionalShapeOverlay(provisional: Signal<Shape | null>, order = 800): StageOverlay {
  return {
    order,
    draw(frame) {
      const shape = provisional.value;
      if (!shape || shape.kind === 'brush') return;
      drawShape(frame.context, shape, frame.document.assets);
    },
  };
}

/** Installs the shape tools' press steps and the "shape" job on a tools instance. */
export function installShapeTools(
  hooks: { draw?: Partial<Record<ToolId, PressHook>>; jobs: Partial<Record<string, DrawingJobHandler>> },
  host: ShapeToolsHost,
): () => void {
  hooks.draw ??= {};
  for (const tool of SHAPE_TOOL_IDS) hooks.draw[tool] = shapeToolPress(tool, host);
  hooks.jobs.shape = commitShapeGesture;
  return () => {
    for (const tool of SHAPE_TOOL_IDS) delete hooks.draw?.[tool];
    if (hooks.jobs.shape === commitShapeGesture) delete hooks.jobs.shape;
  };
}
