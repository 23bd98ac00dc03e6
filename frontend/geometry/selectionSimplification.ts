// Fewer nodes for selected artwork: each shape is refitted at growing tolerances until its node
// count falls to a quarter below what it was; a lasso region first cuts the selection out.
import { assertPlainData, cloneJson } from '../base/plainData';
import type { ContourPoint, PathPoint, Point, Shape } from '../document/records';
import { reduceBrushSamples } from './brushGeometry';
import { fitCompound } from './compoundFitProofs';
import { fitCurves } from './curveFitting';
import { keepFarthestPoints } from './douglasPeuckerTree';
import { flattenShape } from './flattening';
import { clipPaint, type ClipRequest } from './paintRegions';
import type { PaintMultiPolygon } from './paintPrecision';
import { dissolveRedundantFillNode } from './redundantAnchors';
import { ownRingsClose } from './shapeKinds/shapeKindTable';
import { nodeCount } from './shapeNodes';
import { applyInverseMatrix, shapeMatrix } from './shapeMatrix';

export interface SmoothSelectionRequest {
  selected: string[];
  simplify?: boolean;
  region?: PaintMultiPolygon;
  eligible?: string[];
}

export interface SmoothSelectionAnswer {
  artwork: Shape[];
  selected: string[];
  changed: number;
  removed: number;
}

const TOLERANCES = [0.5, 1, 2, 4];
const FLATTENING = 0.05;
const FAST_FIT_POINTS = 8192;

function outlineCount(shape: Shape): number {
  return shape.contours ? shape.contours.length : 1;
}

function keepsShape(shape: Shape): boolean {
  return shape.kind === 'line' || shape.kind === 'rectangle' || shape.kind === 'ellipse' || shape.kind === 'text' || shape.kind === 'symbol';
}

/** Douglas–Peucker on a closed ring, keeping its first point. */
function thinRing(ring: Point[], tolerance: number): Point[] {
  if (ring.length <= 4) return ring;
  const keep = new Uint8Array(ring.length);
  keep[0] = 1;
  const far = ring.reduce((best, p, i) => ((p.x - ring[0].x) ** 2 + (p.y - ring[0].y) ** 2 > (ring[best].x - ring[0].x) ** 2 + (ring[best].y - ring[0].y) ** 2 ? i : best), 0);
  keep[far] = 1;
  keepFarthestPoints(ring, keep, [
    [0, far],
    [far, ring.length],
  ], tolerance);
  return ring.filter((_, i) => keep[i] === 1);
}

function openRing(line: Point[]): Point[] {
  const first = line[0];
  const last = line[line.length - 1];
  return line.length > 1 && first.x === last.x && first.y === last.y ? line.slice(0, -1) : line;
}

function checkedLocal(m: ReturnType<typeof shapeMatrix>, p: Point): Point {
  const local = applyInverseMatrix(m, p);
  if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error('Simplification exceeds finite geometry.');
  return local;
}

function localNode(m: ReturnType<typeof shapeMatrix>, node: ContourPoint): ContourPoint {
  const local: ContourPoint = checkedLocal(m, node);
  if (node.in) local.in = checkedLocal(m, node.in);
  if (node.out) local.out = checkedLocal(m, node.out);
  return local;
}

function closedCandidate(shape: Shape, tolerance: number): Shape | undefined {
  const m = shapeMatrix(shape);
  let rings = flattenShape(shape, FLATTENING).map(openRing).filter((ring) => ring.length >= 3);
  if (rings.length === 0) return undefined;
  const fitTolerance = tolerance - FLATTENING;
  // A very long outline is thinned first so that the fit stays within its sample limit.
  if (rings.reduce((sum, ring) => sum + ring.length, 0) > FAST_FIT_POINTS) rings = rings.map((ring) => thinRing(ring, fitTolerance / 4));
  const fit = fitCompound(rings, fitTolerance, 2 * fitTolerance);
  const contours = fit.nodes.map((ring) => ring.map((node) => localNode(m, node)));
  const result = cloneJson(shape);
  if (shape.contours) {
    result.contours = contours;
  } else {
    if (contours.length !== 1) return undefined;
    result.kind = 'bezier';
    result.closed = true;
    result.nodes = contours[0];
    result.points = [];
  }
  return result;
}

function openCandidate(shape: Shape, tolerance: number): Shape | undefined {
  const m = shapeMatrix(shape);
  const lines = flattenShape(shape, FLATTENING);
  if (lines.length !== 1 || lines[0].length < 2) return undefined;
  const fit = fitCurves(lines[0], tolerance - FLATTENING, false);
  const nodes = fit.nodes.map((node) => localNode(m, node));
  if (nodes.length < 2) return undefined;
  // The ends keep their exact positions and whatever else they carry.
  const ends: PathPoint[] = shape.nodes && shape.nodes.length >= 2 ? shape.nodes : shape.points;
  const first = ends[0];
  const last = ends[ends.length - 1];
  const { in: _firstIn, out: _firstOut, ...firstFields } = first as ContourPoint;
  const { in: _lastIn, out: _lastOut, ...lastFields } = last as ContourPoint;
  nodes[0] = { ...firstFields, ...(nodes[0].out ? { out: nodes[0].out } : {}) };
  const end = nodes.length - 1;
  nodes[end] = { ...lastFields, ...(nodes[end].in ? { in: nodes[end].in } : {}) };
  const result = cloneJson(shape);
  result.kind = 'bezier';
  result.nodes = nodes;
  result.points = [];
  return result;
}

function dissolveRedundantNodes(shape: Shape): Shape | undefined {
  let current = shape;
  let vertex = 0;
  let dissolved = false;
  while (vertex < nodeCount(current)) {
    const merged = dissolveRedundantFillNode(current, vertex);
    if (merged) {
      current = merged.artwork;
      dissolved = true;
    } else {
      vertex += 1;
    }
  }
  return dissolved ? current : undefined;
}

function isInvertible(m: ReturnType<typeof shapeMatrix>): boolean {
  const det = m[0] * m[3] - m[1] * m[2];
  return m.every(Number.isFinite) && Number.isFinite(det) && det !== 0;
}

/** The shape with fewer nodes, or the shape itself when no fit lowers its count. */
export function simplifyShape(shape: Shape): Shape {
  const before = nodeCount(shape);
  if (keepsShape(shape) || before < 3) return shape;
  const m = shapeMatrix(shape);
  if (!isInvertible(m)) throw new Error('Simplification requires an invertible transform.');
  const closed = ownRingsClose(shape);
  const target = Math.max(closed ? 3 * outlineCount(shape) : 2, Math.floor(0.75 * before));
  let best = shape;
  let bestCount = before;
  for (const tolerance of TOLERANCES) {
    let candidate: Shape | undefined;
    try {
      if (shape.kind === 'brush') candidate = { ...cloneJson(shape), points: cloneJson(reduceBrushSamples(shape, tolerance)) };
      else candidate = closed ? closedCandidate(shape, tolerance) : openCandidate(shape, tolerance);
      if (candidate) assertPlainData(candidate);
    } catch (error) {
      if (error instanceof Error && error.message === 'Simplification exceeds finite geometry.') throw error;
      candidate = undefined;
    }
    if (candidate && nodeCount(candidate) < bestCount) {
      best = candidate;
      bestCount = nodeCount(candidate);
    }
    if (bestCount <= target) break;
  }
  // No refit helped: nodes whose neighbours' curves can take them over are dissolved instead (the
  // test of a redundant fill node has its own fixed drift, so one pass covers every tolerance).
  if (best === shape && shape.contours) return dissolveRedundantNodes(shape) ?? shape;
  return best;
}

function isDistinctIdList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((id) => typeof id === 'string') && new Set(value).size === value.length;
}

function selectionNodes(shapes: readonly Shape[], selected: ReadonlySet<string>): number {
  return shapes.reduce((sum, shape) => sum + (selected.has(shape.id) ? nodeCount(shape) : 0), 0);
}

function simplifiable(shape: Shape): boolean {
  return shape.kind !== 'text' && shape.kind !== 'symbol';
}

/** The `smoothSelection` request with `simplify` set: the selection refitted with fewer nodes. */
export function simplifySelection(shapes: Shape[], request: SmoothSelectionRequest): SmoothSelectionAnswer {
  assertPlainData(shapes);
  assertPlainData(request);
  if (request.simplify !== undefined && typeof request.simplify !== 'boolean') throw new Error('Invalid selection simplification option.');
  const ids = new Set(shapes.map((shape) => shape.id));
  if (!isDistinctIdList(request.selected) || !request.selected.every((id) => ids.has(id))) throw new Error('Select the original artwork again before smoothing.');
  const unchanged = (): SmoothSelectionAnswer => ({ artwork: shapes, selected: request.selected, changed: 0, removed: 0 });
  if (request.simplify === false) return unchanged();

  let artwork = shapes;
  let selected = request.selected;
  const region = request.region;
  if (region !== undefined) {
    if (!isDistinctIdList(request.eligible) || request.eligible.length === 0 || !request.eligible.every((id) => ids.has(id))) {
      throw new Error('Select the original paint region again before smoothing.');
    }
    const cut = (keep: ClipRequest['keep']): ClipRequest => ({
      keep,
      eligible: request.eligible!,
      region,
      preserveStrokes: true,
      ...(keep === 'outside' ? { preserveOutsideFillCurves: true } : {}),
    });
    const outside = clipPaint(shapes, cut('outside')).flat();
    const inside = clipPaint(shapes, cut('inside')).flat();
    artwork = [...outside, ...inside];
    selected = inside.filter(simplifiable).map((shape) => shape.id);
  }

  const chosen = new Set(selected);
  const before = selectionNodes(artwork, chosen);
  const changedIds = new Set<string>();
  let result = artwork.map((shape) => {
    if (!chosen.has(shape.id) || !simplifiable(shape)) return shape;
    const simpler = simplifyShape(shape);
    if (nodeCount(simpler) < nodeCount(shape)) changedIds.add(shape.id);
    return simpler;
  });
  const changed = changedIds.size;

  if (region !== undefined && changed > 0) {
    // A refitted piece may bulge past the region; it is cut back to it.
    const clipped = clipPaint(result, { keep: 'inside', eligible: [...changedIds], region, preserveStrokes: true });
    const pieces: string[] = [];
    let lost = false;
    result = result.flatMap((shape, index) => {
      if (!changedIds.has(shape.id)) {
        if (chosen.has(shape.id)) pieces.push(shape.id);
        return [shape];
      }
      if (clipped[index].length === 0) lost = true;
      pieces.push(...clipped[index].map((piece) => piece.id));
      return clipped[index];
    });
    if (lost) return unchanged();
    selected = pieces;
  }

  const after = selectionNodes(result, new Set(selected));
  if (changed === 0 || after >= before) return unchanged();
  return { artwork: result, selected, changed, removed: before - after };
}
