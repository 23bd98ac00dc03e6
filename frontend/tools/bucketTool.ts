// The Paint bucket and the Ink bottle: a press queues a "paint" job at once;
// the job fills the clicked fill or the enclosed empty region around the
// point (through the geometry worker), or restrokes the clicked outline —
// the whole object, one compound contour, one edge or the connected
// network of strokes — as one undo step.
import { contentStamp } from '../base/plainData';
import { applyDrawingJobEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection, setStatus } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { ContourPoint, Layer, Point, Project, Shape } from '../document/records';
import { recolourStrokeNetwork } from '../geometry/connectedPaint';
import { requestBucketFill, requestStrokeSelection } from '../geometry/geometryRequests';
import { hitTestShapePart } from '../geometry/hitTesting';
import { mergeSameFillSeams } from '../geometry/recolourSeams';
import { editableRings } from '../geometry/nodeEditing';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { vertexSource } from '../geometry/vertexSource';
import { ownRingsClose } from '../geometry/shapeKinds/shapeKindTable';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import type { DrawingJob, DrawingJobHandler, DrawingJobRun } from './drawingJobQueue';
import { validateMergeCandidate } from './mergeCandidate';
import { nearestOnCubic } from './penGeometry';
import { inGroupScope, paintStrokeWidth, topmostShapeAt, type InkScope, type PaintToolOptions } from './paintToolOptions';
import type { PressHook } from './stageGestures';
import type { ToolState } from './toolState';

export const BREAK_APART_FIRST = 'Break apart the symbol before changing its paint.';
export const NO_ENCLOSED_REGION = 'No enclosed region here; adjust gap tolerance or close the outline.';
export const FINDING_CONTOURS = 'Finding touching stroke contours. Escape cancels.';
export const BRUSH_HAS_NO_OUTLINE = 'A Brush stroke is a fill with no outline to ink. Use the Paint bucket to change its colour.';
export const CONTOUR_PAINT_CANCELLED = 'Connected contour paint cancelled.';

type PaintJob = Extract<DrawingJob, { kind: 'paint' }>;

export interface BucketToolHost {
  tools: ToolState;
  options: PaintToolOptions;
  zoom(): number;
  queue(job: DrawingJob): void;
}

/** The press of the Paint bucket or the Ink bottle: picks a drawable layer when the current one is not, then queues the job. */
export function bucketPress(host: BucketToolHost): PressHook {
  return (press) => {
    if (press.tool !== 'bucket' && press.tool !== 'ink') return false;
    if (press.temporarySelection || press.eyedropper || press.penEraser) return false;
    const store = press.store;
    const state = store.state;
    const zoom = host.zoom();
    const current = state.document.value.layers.find((layer) => layer.id === state.activeLayerId.value);
    if (!current || !current.visible || current.locked) {
      const hit = topmostShapeAt(store, press.point, 4 / zoom, { unlockedOnly: true });
      if (!hit) return true;
      setActiveLayer(store, hit.layer.id);
      setSelection(store, []);
    }
    const tools = host.tools;
    host.queue({
      kind: 'paint',
      tool: press.tool,
      point: { ...press.point },
      radius: 4 / zoom,
      fill: tools.fill.value,
      stroke: tools.stroke.value,
      width: paintStrokeWidth(tools.shapeStrokeWidth.value),
      gap: host.options.gap.value,
      inkScope: host.options.inkScope.value,
    });
    return true;
  };
}

/** The outcome of a paint job before it is committed: the key's new shapes, the selection and the step's label. */
export interface PaintOutcome {
  shapes: Shape[];
  selection: string[];
  label: string;
  /** On a merge layer: each shape the painted fill joined, mapped to the shape that absorbed it. */
  absorbed?: ReadonlyMap<string, string>;
}

/**
 * On a merge layer, the painted fill joined with the touching paint of its
 * colour where that is possible; the key is then checked as merge paint.
 */
function joinedMergePaint(document: Project, layer: Layer, frame: number, outcome: PaintOutcome, painted: string[]): PaintOutcome {
  const merged = mergeSameFillSeams(outcome.shapes, painted);
  const present = new Set(merged.artwork.map((shape) => shape.id));
  const selection = [...new Set(outcome.selection.map((id) => merged.absorbed.get(id) ?? id))].filter((id) => present.has(id));
  validateMergeCandidate(document, layer, frame, merged.artwork);
  return { ...outcome, shapes: merged.artwork, selection, absorbed: merged.absorbed };
}

/** The lowest stacking index of the scope's shapes, or the end of the key when the scope holds none. */
function belowScope(shapes: readonly Shape[], scope: readonly string[]): number {
  const at = shapes.findIndex((shape) => inGroupScope(shape, scope));
  return at < 0 ? shapes.length : at;
}

/** A copy of the shape that only strokes one list of rings. */
function strokePiece(shape: Shape, rings: ContourPoint[][], id: string, stroke: string, width: number, closed: boolean): Shape {
  const piece: Shape = structuredClone(shape);
  piece.id = id;
  piece.stroke = stroke;
  piece.strokeWidth = width;
  piece.fillEnabled = false;
  delete piece.gradient;
  delete piece.bitmap;
  if (rings.length === 1 && !shape.contours) {
    piece.kind = 'bezier';
    piece.nodes = rings[0];
    piece.points = [];
    piece.closed = closed;
  } else {
    piece.kind = 'polygon';
    piece.contours = rings;
    piece.points = [];
    delete piece.nodes;
  }
  normalizeShapeBounds(piece);
  return piece;
}

/** The index of the ring whose outline the point hits within the tolerance. */
function hitRing(shape: Shape, point: Point, tolerance: number): number {
  const rings = editableRings(shape);
  for (let index = rings.length - 1; index >= 0; index -= 1) {
    const single: Shape = { ...shape, contours: [rings[index]], strokeWidth: Math.max(shape.strokeWidth, 0), fillEnabled: false };
    if (hitTestShapePart(single, point, tolerance) === 'stroke') return index;
  }
  return -1;
}

/**
 * The clicked compound contour split out of a contoured shape: the fill
 * (stroke width 0), a stroke of the untouched contours and a stroke of the
 * clicked contour with the new paint. A shape of one contour is restroked
 * whole. Answers nothing when no contour is hit.
 */
export function splitInkContour(shape: Shape, point: Point, tolerance: number, stroke: string, width: number): Shape[] | undefined {
  const part = hitTestShapePart(shape, point, tolerance);
  if (!shape.contours || shape.contours.length < 2) {
    if (part !== 'stroke') return undefined;
    return [{ ...structuredClone(shape), stroke, strokeWidth: width }];
  }
  const index = hitRing(shape, point, tolerance);
  if (index < 0) return undefined;
  const pieces: Shape[] = [];
  const filled = shape.fillEnabled !== false;
  if (filled) pieces.push({ ...structuredClone(shape), strokeWidth: 0 });
  const others = shape.contours.filter((_, i) => i !== index);
  pieces.push(strokePiece(shape, others, filled ? newId() : shape.id, shape.stroke, shape.strokeWidth, true));
  pieces.push(strokePiece(shape, [shape.contours[index]], newId(), stroke, width, true));
  return pieces;
}

/**
 * The clicked edge between two neighbouring anchors split out of a shape's
 * outline: the fill (stroke width 0) when the shape is filled, the rest of
 * the outline as an open stroke, and the edge as an open stroke with the new
 * paint. Answers nothing when no edge is hit.
 */
export function splitInkEdge(shape: Shape, point: Point, tolerance: number, stroke: string, width: number): Shape[] | undefined {
  // A rectangle or oval is split along the anchors of its path form; its fill stays the primitive.
  const primitive = shape.kind === 'rectangle' || shape.kind === 'ellipse';
  const outline = primitive ? vertexSource(shape) : shape;
  if (!outline) return undefined;
  return splitOutlineEdge(shape, outline, point, tolerance, stroke, width);
}

function splitOutlineEdge(shape: Shape, outline: Shape, point: Point, tolerance: number, stroke: string, width: number): Shape[] | undefined {
  const rings = editableRings(outline);
  const closedRings = ownRingsClose(outline);
  const m = shapeMatrix(outline);
  const reach = tolerance + shape.strokeWidth / 2;
  let best: { ring: number; edge: number; distance: number } | undefined;
  rings.forEach((ring, r) => {
    const edges = closedRings ? ring.length : ring.length - 1;
    for (let e = 0; e < edges && ring.length >= 2; e += 1) {
      const a = ring[e];
      const b = ring[(e + 1) % ring.length];
      const cubic = [a, a.out ?? a, b.in ?? b, b].map((p) => applyMatrix(m, p)) as [Point, Point, Point, Point];
      const near = nearestOnCubic(cubic, point);
      if (near.distance <= reach && (!best || near.distance < best.distance)) best = { ring: r, edge: e, distance: near.distance };
    }
  });
  if (!best || !['bezier', 'path', 'line', 'polygon'].includes(outline.kind)) return undefined;
  const ring = rings[best.ring];
  const n = ring.length;
  const from = ring[best.edge];
  const to = ring[(best.edge + 1) % n];
  const edge: ContourPoint[] = [
    { x: from.x, y: from.y, ...(from.out ? { out: { ...from.out } } : {}) },
    { x: to.x, y: to.y, ...(to.in ? { in: { ...to.in } } : {}) },
  ];
  // The rest of the outline: the ring opened at the edge, followed by the other rings.
  const rest: ContourPoint[][] = [];
  if (closedRings) {
    const opened: ContourPoint[] = [];
    for (let k = 1; k <= n; k += 1) opened.push(structuredClone(ring[(best.edge + k) % n]));
    delete opened[0].in;
    delete opened[opened.length - 1].out;
    rest.push(opened);
  } else {
    const before = ring.slice(0, best.edge + 1).map((p) => structuredClone(p));
    const after = ring.slice(best.edge + 1).map((p) => structuredClone(p));
    if (before.length >= 2) {
      delete before[before.length - 1].out;
      rest.push(before);
    }
    if (after.length >= 2) {
      delete after[0].in;
      rest.push(after);
    }
  }
  const pieces: Shape[] = [];
  const filled = shape.fillEnabled !== false && closedRings;
  if (filled) pieces.push({ ...structuredClone(shape), strokeWidth: 0 });
  let keepsId = !filled;
  for (const open of rest) {
    pieces.push(strokePiece({ ...outline, contours: undefined }, [open], keepsId ? shape.id : newId(), shape.stroke, shape.strokeWidth, false));
    keepsId = false;
  }
  rings.forEach((other, r) => {
    if (r !== best!.ring) pieces.push(strokePiece({ ...outline, contours: undefined }, [structuredClone(other)], newId(), shape.stroke, shape.strokeWidth, closedRings));
  });
  pieces.push(strokePiece({ ...outline, contours: undefined }, [edge], keepsId ? shape.id : newId(), stroke, width, false));
  return pieces;
}

/** Replaces one shape of a list by its pieces, in place. */
function replaced(shapes: readonly Shape[], id: string, pieces: Shape[]): Shape[] {
  const at = shapes.findIndex((shape) => shape.id === id);
  return [...shapes.slice(0, at), ...pieces, ...shapes.slice(at + 1)];
}

export interface BucketJobHost {
  /** Aborts a running connected-contour search when Escape is pressed. */
  setSearch(abort: (() => void) | null): void;
  /** Tells the artwork left floating after a move which fills the recorded paint joined into others. */
  paintAbsorbed(store: EditorStore, layer: string, key: number, absorbed: ReadonlyMap<string, string>, shapes: readonly Shape[]): void;
}

/** The handler of "paint" jobs, for both the Paint bucket and the Ink bottle. */
export function bucketClick(host: BucketJobHost): DrawingJobHandler {
  return async (job, run) => {
    if (job.kind !== 'paint') throw new Error('A paint job was expected.');
    const { store } = run;
    const queued = run.context.document;
    const frame = run.context.frame;
    // 1. The topmost editable shape under the point.
    const hit = topmostShapeAt(store, job.point, job.radius, { unlockedOnly: true });
    if (hit?.shape.kind === 'symbol') {
      setStatus(store, BREAK_APART_FIRST);
      return;
    }
    // 2. The found shape's layer, or the current layer, as queued.
    const layerId = hit?.layer.id ?? run.context.layerId;
    const layer = queued.layers.find((candidate) => candidate.id === layerId);
    if (!layer) return;
    const shapes: Shape[] = structuredClone(keyAtFrame(layer, frame).shapes);
    const shape = hit ? shapes.find((candidate) => candidate.id === hit.shape.id) : undefined;
    const outcome = job.tool === 'bucket' ? await bucketOutcome(job, run, layer, shapes, shape) : await inkOutcome(job, run, host, shapes, shape);
    // A click that leaves the artwork as it was records no step.
    if (!outcome || contentStamp(outcome.shapes) === contentStamp(keyAtFrame(layer, frame).shapes)) return;
    await commitPaint(store, run, host, layerId, frame, outcome);
  };
}

/** The topmost fill lying exactly under the point (the clicked shape first), its stroke left out of the test; never a symbol or a text. */
export function fillUnderPoint(shapes: readonly Shape[], point: Point, clicked?: Shape): Shape | undefined {
  const fillUnder = (candidate: Shape) => candidate.kind !== 'symbol' && candidate.kind !== 'text' && hitTestShapePart({ ...candidate, strokeWidth: 0 }, point, 0) === 'fill';
  return clicked && fillUnder(clicked) ? clicked : [...shapes].reverse().find(fillUnder);
}

/** The fill repainted in a plain colour: its gradient and bitmap go. */
export function recolouredFill(shape: Shape, fill: string): Shape {
  const painted: Shape = { ...shape, fill };
  delete painted.gradient;
  delete painted.bitmap;
  return painted;
}

/** The paint a bucket fill of an enclosed region takes: a new plain polygon with the drawing fill and stroke, stroke width 0. */
export function bucketPaint(fill: string, stroke: string): Shape {
  return { id: newId(), kind: 'polygon', x: 0, y: 0, width: 0, height: 0, rotation: 0, fill, stroke, strokeWidth: 0, fillEnabled: true, points: [] };
}

/** A Paint bucket click's shapes: the fill it recoloured, or the new pieces of the region it filled. */
export interface BucketFill {
  shapes: Shape[];
  /** The ids of the painted shapes. */
  painted: string[];
  /** The paint filled an enclosed region (new pieces) rather than recolouring a fill. */
  region: boolean;
}

/**
 * The Paint bucket on a list of shapes: the fill lying under the point (the
 * clicked shape first) takes the fill colour; otherwise the region the
 * scope's editable artwork encloses around the point (gaps up to `gap`
 * closed) becomes new pieces, each made ready by `place`, below the scope's
 * artwork. Nothing when no region encloses the point.
 */
export async function bucketFill(
  shapes: readonly Shape[],
  point: Point,
  clicked: Shape | undefined,
  paint: { fill: string; stroke: string; gap: number },
  scope: readonly string[],
  place: (piece: Shape) => Shape = (piece) => piece,
  request: typeof requestBucketFill = requestBucketFill,
): Promise<BucketFill | undefined> {
  const filled = fillUnderPoint(shapes, point, clicked);
  if (filled) return { shapes: replaced(shapes, filled.id, [recolouredFill(filled, paint.fill)]), painted: [filled.id], region: false };
  const editable = shapes.filter((candidate) => inGroupScope(candidate, scope) && candidate.kind !== 'symbol' && candidate.kind !== 'text');
  const pieces = await request(editable, { paint: bucketPaint(paint.fill, paint.stroke), point, gap: paint.gap });
  if (pieces.length === 0) return undefined;
  const placed = pieces.map(place);
  const at = belowScope(shapes, scope);
  return { shapes: [...shapes.slice(0, at), ...placed, ...shapes.slice(at)], painted: placed.map((piece) => piece.id), region: true };
}

async function bucketOutcome(job: PaintJob, run: DrawingJobRun, layer: Layer, shapes: Shape[], shape: Shape | undefined): Promise<PaintOutcome | undefined> {
  const store = run.store;
  const merge = layer.drawingMode === 'merge';
  const scope = store.state.groupScope.value;
  const place = (piece: Shape): Shape => {
    const copy: Shape = { ...piece, drawingMode: merge ? 'merge' : 'object' };
    if (scope.length > 0) copy.groups = [...scope];
    return copy;
  };
  const paint = await bucketFill(shapes, job.point, shape, job, scope, place);
  run.check();
  if (!paint) {
    setStatus(store, NO_ENCLOSED_REGION);
    return undefined;
  }
  // 4. The clicked fill recoloured, or 3. the enclosed region around the point filled.
  const outcome = {
    shapes: paint.shapes,
    selection: paint.region && merge ? [] : paint.painted,
    label: paint.region ? 'Fill enclosed region' : 'Paint fill',
  };
  return merge ? joinedMergePaint(run.context.document, layer, run.context.frame, outcome, paint.painted) : outcome;
}

/** What the Ink bottle paints: the drawing stroke and width on the clicked outline, within the scope. */
export interface InkPaint {
  point: Point;
  /** The pick radius; stroke hits test within half of it. */
  radius: number;
  stroke: string;
  width: number;
  scope: InkScope;
}

/**
 * The shapes after the Ink bottle restroked the clicked shape: the whole
 * object, one contour or one edge split out of its outline, or (through
 * `network`, which answers the ids of the touching strokes, or nothing when
 * cancelled) the connected strokes around it. Nothing when the click does
 * not reach an outline.
 */
export async function inkedShapes(
  shapes: readonly Shape[],
  shape: Shape,
  ink: InkPaint,
  network: StrokeNetwork,
): Promise<PaintOutcome | undefined> {
  const list = [...shapes];
  if (ink.scope === 'network') {
    // 5. The connected strokes touching the clicked one.
    if (shape.strokeWidth <= 0 || hitTestShapePart(shape, ink.point, ink.radius / 2) !== 'stroke') return undefined;
    const ids = await network(list, shape.id, ink.point, ink.radius / 2);
    if (!ids || ids.length === 0) return undefined;
    // A contoured shape only partly in the network is split into its fill, its other contours and the reached ones.
    const painted = recolourStrokeNetwork(list, shape.id, ink.point, ink.radius / 2, ink.stroke, ink.width);
    const present = new Set(painted.map((candidate) => candidate.id));
    return { shapes: painted, selection: ids.filter((id) => present.has(id)), label: 'Paint connected contours' };
  }
  if (ink.scope === 'contour' || ink.scope === 'edge') {
    // 6. One contour or one edge split out of the outline.
    const pieces =
      ink.scope === 'contour'
        ? splitInkContour(shape, ink.point, ink.radius, ink.stroke, ink.width)
        : splitInkEdge(shape, ink.point, ink.radius, ink.stroke, ink.width);
    if (!pieces) return undefined;
    return { shapes: replaced(list, shape.id, pieces), selection: [pieces[pieces.length - 1].id], label: `Paint stroke ${ink.scope}` };
  }
  // 7. The whole object's stroke.
  const painted: Shape = { ...shape, stroke: ink.stroke, strokeWidth: ink.width };
  return { shapes: replaced(list, shape.id, [painted]), selection: [shape.id], label: 'Paint stroke' };
}

/** Answers the ids of the strokes connected to the clicked one; nothing when the search was stopped. */
export type StrokeNetwork = (shapes: Shape[], id: string, point: Point, tolerance: number) => Promise<string[] | undefined>;

/** What a search for connected strokes tells its tool. */
export interface StrokeSearchHooks {
  /** The status line. */
  say(text: string): void;
  /** The search started; `stop` stops it. */
  running(stop: () => void): void;
  /** The search whose stop this is ended. */
  ended(stop: () => void): void;
  /** The search answered without being stopped. */
  found?(): void;
}

/**
 * A search for the strokes connected to the clicked one that can be stopped:
 * the status says "Finding touching stroke contours. Escape cancels." while
 * it runs; a stopped search answers nothing, whatever the worker found, and
 * says "Connected contour paint cancelled.".
 */
export function strokeNetworkSearch(
  hooks: StrokeSearchHooks,
  request: (shapes: Shape[], id: string, point: Point, tolerance: number, signal: AbortSignal) => Promise<string[]> = requestStrokeSelection,
): StrokeNetwork {
  return async (shapes, id, point, tolerance) => {
    const controller = new AbortController();
    const stop = () => controller.abort();
    hooks.running(stop);
    hooks.say(FINDING_CONTOURS);
    try {
      const ids = await request(shapes, id, point, tolerance, controller.signal);
      if (!controller.signal.aborted) {
        hooks.found?.();
        return ids;
      }
    } catch (error) {
      if (!controller.signal.aborted) throw error;
    } finally {
      hooks.ended(stop);
    }
    hooks.say(CONTOUR_PAINT_CANCELLED);
    return undefined;
  };
}

async function inkOutcome(job: PaintJob, run: DrawingJobRun, host: BucketJobHost, shapes: Shape[], shape: Shape | undefined): Promise<PaintOutcome | undefined> {
  if (!shape) return undefined;
  const store = run.store;
  if (shape.kind === 'brush') {
    setStatus(store, BRUSH_HAS_NO_OUTLINE);
    return undefined;
  }
  const ink: InkPaint = { point: job.point, radius: job.radius, stroke: job.stroke, width: job.width, scope: job.inkScope as InkScope };
  const search = strokeNetworkSearch({ say: (text) => setStatus(store, text), running: (stop) => host.setSearch(stop), ended: () => host.setSearch(null) });
  return inkedShapes(shapes, shape, ink, async (list, id, point, tolerance) => {
    const ids = await search(list, id, point, tolerance);
    if (ids) run.check();
    return ids;
  });
}

/** 8. The context must be as queued; the key's shapes are replaced, the worked layer becomes current and the step is recorded. */
async function commitPaint(store: EditorStore, run: DrawingJobRun, host: BucketJobHost, layerId: string, frame: number, outcome: PaintOutcome): Promise<void> {
  run.check();
  if (store.state.activeLayerId.value !== layerId) setActiveLayer(store, layerId);
  const merge = store.state.document.value.layers.find((layer) => layer.id === layerId)?.drawingMode === 'merge';
  // Merge paint is normalised with nothing selected; the painted shapes are selected once it is recorded.
  setSelection(store, merge ? [] : outcome.selection);
  const applied = applyDrawingJobEdit(store, outcome.label, (draft) => {
    const target = draft.layers.find((layer) => layer.id === layerId);
    if (target) keyAtFrame(target, frame).shapes = outcome.shapes;
  });
  if (applied && outcome.absorbed) {
    const worked = store.state.document.value.layers.find((layer) => layer.id === layerId);
    if (worked) host.paintAbsorbed(store, layerId, keyAtFrame(worked, frame).frame, outcome.absorbed, outcome.shapes);
  }
  if (!applied || !merge || outcome.selection.length === 0) return;
  await run.settled();
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === layerId);
  if (!layer || store.state.activeLayerId.value !== layerId) return;
  const present = new Set(keyAtFrame(layer, frame).shapes.map((shape) => shape.id));
  const kept = outcome.selection.filter((id) => present.has(id));
  if (kept.length > 0) setSelection(store, kept);
}
