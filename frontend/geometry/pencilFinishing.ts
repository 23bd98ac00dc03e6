// Finishing a Pencil stroke: the symbol editor's simple smoothing, the Pencil's Gaussian smoothing
// with a curve fit, node reduction of finished strokes, and the view-scale frame they work in.
import { exp, hypot } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import type { ContourPoint, PathPoint, Point, Shape } from '../document/records';
import { reduceBrushSamples } from './brushGeometry';
import { fitCurves } from './curveFitting';
import { flattenShape } from './flattening';
import { simplifyPath } from './pathSimplification';
import { normalizeShapeBounds } from './shapeBounds';
import { applyInverseMatrix, shapeMatrix } from './shapeMatrix';

export const SAMPLE_LIMIT = 100_000;

/** Absent means 1; otherwise a finite number above 0, clamped to 1/32..32. */
export function viewScaleOf(viewScale: unknown): number {
  if (viewScale === undefined) return 1;
  if (typeof viewScale !== 'number' || !Number.isFinite(viewScale) || viewScale <= 0) throw new Error('Invalid stroke view scale.');
  return Math.min(32, Math.max(1 / 32, viewScale));
}

function scalePoint(p: Point, s: number): void {
  p.x *= s;
  p.y *= s;
}

/** Scales a stroke about its position: local geometry, size and stroke width. */
export function scaleStroke(shape: Shape, s: number): void {
  if (s === 1) return;
  for (const p of shape.points) scalePoint(p, s);
  for (const node of shape.nodes ?? []) {
    scalePoint(node, s);
    if (node.in) scalePoint(node.in, s);
    if (node.out) scalePoint(node.out, s);
  }
  for (const contour of shape.contours ?? []) {
    for (const node of contour) {
      scalePoint(node, s);
      if (node.in) scalePoint(node.in, s);
      if (node.out) scalePoint(node.out, s);
    }
  }
  if (shape.pivot) scalePoint(shape.pivot, s);
  shape.width *= s;
  shape.height *= s;
  shape.strokeWidth *= s;
}

const finitePoint = (p: Point) => Number.isFinite(p.x) && Number.isFinite(p.y);

function extraFields(sample: PathPoint): Partial<PathPoint> {
  const { x: _x, y: _y, ...rest } = sample;
  return rest;
}

/** One pass of (previous + 2 × point + next) / 4 on the inner points, moved `fraction` of the way. */
function smoothingPass(points: PathPoint[], fraction: number): PathPoint[] {
  return points.map((p, i) => {
    if (i === 0 || i === points.length - 1) return p;
    const x = (points[i - 1].x + 2 * p.x + points[i + 1].x) / 4;
    const y = (points[i - 1].y + 2 * p.y + points[i + 1].y) / 4;
    return { ...p, x: p.x + (x - p.x) * fraction, y: p.y + (y - p.y) * fraction };
  });
}

export function repeatedSmoothing(points: PathPoint[], strength: number): PathPoint[] {
  let current = points.map((p) => ({ ...p }));
  for (let left = strength; left > 0; left -= 1) current = smoothingPass(current, Math.min(1, left));
  return current;
}

function shortenHandle(handle: Point, node: Point, prev: Point, next: Point, simplify: boolean): Point {
  if (!simplify) return handle;
  const out = { ...handle };
  for (const axis of ['x', 'y'] as const) {
    const a = node[axis] - prev[axis];
    const b = next[axis] - node[axis];
    if (!(a > 0 && b > 0) && !(a < 0 && b < 0)) continue;
    const limit = Math.min(Math.abs(a), Math.abs(b)) / 3;
    const extent = Math.abs(out[axis] - node[axis]);
    if (extent > limit && extent > 0) {
      const k = limit / extent;
      out.x = node.x + (out.x - node.x) * k;
      out.y = node.y + (out.y - node.y) * k;
    }
  }
  return out;
}

/** The simpler smoothing of the symbol editor and the fallback of the Pencil's smoothing. */
export function smoothSymbolStroke(stroke: Shape, simplify = false, strength = 1): Shape {
  const invalid = 'Invalid Pencil stroke for smoothing.';
  if (!Number.isFinite(strength) || strength < 0 || strength > 4) throw new Error(invalid);
  if (stroke.kind !== 'path' || stroke.closed === true || stroke.contours) throw new Error(invalid);
  if (!Array.isArray(stroke.points) || stroke.points.length < 2 || stroke.points.length > SAMPLE_LIMIT || !stroke.points.every(finitePoint)) {
    throw new Error(invalid);
  }
  const shape = cloneJson(stroke);
  shape.points = repeatedSmoothing(shape.points, strength);
  if (simplify && strength > 0 && shape.points.length > 2) {
    const m = shapeMatrix(shape);
    const inRange = shape.points.every((p) => {
      const x = m[0] * p.x + m[2] * p.y + m[4];
      const y = m[1] * p.x + m[3] * p.y + m[5];
      return Math.abs(x) <= 1e12 && Math.abs(y) <= 1e12;
    });
    if (inRange) {
      try {
        simplifyPath(shape, 0.75 * strength);
      } catch (error) {
        if (!(error instanceof Error) || error.message !== 'Path is too complex to simplify in one operation. Split it first.') throw error;
      }
    }
  }
  const points = shape.points;
  const last = points.length - 1;
  const nodes: ContourPoint[] = points.map((p, i) => {
    const node: ContourPoint & Partial<PathPoint> = { ...p };
    if (i > 0) {
      const prev = points[i - 1];
      const next = i < last ? points[i + 1] : p;
      const d = i < last ? 6 : 3;
      const dx = (next.x - prev.x) / d;
      const dy = (next.y - prev.y) / d;
      node.in = i < last ? shortenHandle({ x: p.x - dx, y: p.y - dy }, p, prev, next, simplify) : { x: p.x - dx, y: p.y - dy };
    }
    if (i < last) {
      const prev = i > 0 ? points[i - 1] : p;
      const next = points[i + 1];
      const d = i > 0 ? 6 : 3;
      const dx = (next.x - prev.x) / d;
      const dy = (next.y - prev.y) / d;
      node.out = i > 0 ? shortenHandle({ x: p.x + dx, y: p.y + dy }, p, prev, next, simplify) : { x: p.x + dx, y: p.y + dy };
    }
    return node;
  });
  const bezier: Shape = { ...shape, kind: 'bezier', points: [], nodes };
  if (!nodes.every((n) => finitePoint(n) && (!n.in || finitePoint(n.in)) && (!n.out || finitePoint(n.out)))) {
    throw new Error('Pencil smoothing exceeds finite geometry.');
  }
  normalizeShapeBounds(bezier);
  return bezier;
}

function checkFinite(shape: Shape, message: string): Shape {
  const values = [shape.x, shape.y, shape.width, shape.height];
  for (const n of shape.nodes ?? []) values.push(n.x, n.y, n.in?.x ?? 0, n.in?.y ?? 0, n.out?.x ?? 0, n.out?.y ?? 0);
  for (const p of shape.points) values.push(p.x, p.y);
  if (!values.every(Number.isFinite)) throw new Error(message);
  return shape;
}

/** Arc-length positions of the points. */
function arcPositions(points: Point[]): number[] {
  const arc = [0];
  for (let i = 1; i < points.length; i += 1) arc.push(arc[i - 1] + hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  return arc;
}

/** Each sample's share of arc length: half the distance between its neighbours. */
function arcShares(arc: number[]): number[] {
  return arc.map((_, i) => ((arc[Math.min(arc.length - 1, i + 1)] - arc[Math.max(0, i - 1)]) / 2) || 1e-12);
}

/** The Pencil's "smooth" mode: Gaussian smoothing along the arc length, then a cubic fit. */
export function smoothPencilStroke(stroke: Shape, smoothing: number): Shape {
  if (typeof smoothing !== 'number' || !Number.isFinite(smoothing) || smoothing < 0 || smoothing > 200) {
    throw new Error('Pencil smoothing must be from 0 to 200 percent.');
  }
  const s = smoothing / 50;
  const fallback = smoothSymbolStroke(stroke, true, s);
  if (smoothing === 0) {
    const plain = cloneJson(stroke);
    normalizeShapeBounds(plain);
    return checkFinite(plain, 'Pencil fit exceeds finite geometry.');
  }
  if ((fallback.nodes?.length ?? 0) <= 2) return fallback;
  const m = shapeMatrix(stroke);
  const samples = stroke.points;
  if (samples.length > 8192) return fallback;
  const stage = samples.map((p) => ({ x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] }));
  const arc = arcPositions(stage);
  const shares = arcShares(arc);
  const reach = 18 * s;
  const sigma = 6 * s;
  let terms = 0;
  const smoothed = stage.map((p, i) => {
    if (i === 0 || i === stage.length - 1) return p;
    let wx = 0;
    let wy = 0;
    let total = 0;
    for (let j = i; j >= 0 && arc[i] - arc[j] <= reach; j -= 1) {
      const w = exp(-0.5 * ((arc[i] - arc[j]) / sigma) ** 2) * shares[j];
      wx += w * stage[j].x;
      wy += w * stage[j].y;
      total += w;
      terms += 1;
    }
    for (let j = i + 1; j < stage.length && arc[j] - arc[i] <= reach; j += 1) {
      const w = exp(-0.5 * ((arc[j] - arc[i]) / sigma) ** 2) * shares[j];
      wx += w * stage[j].x;
      wy += w * stage[j].y;
      total += w;
      terms += 1;
    }
    return total > 0 ? { x: wx / total, y: wy / total } : p;
  });
  if (terms > 1_000_000) return fallback;
  let fit;
  try {
    fit = fitCurves(smoothed, 2 * s);
  } catch (error) {
    if (error instanceof Error && /curve fit|tolerance/i.test(error.message)) return fallback;
    throw error;
  }
  if (fit.joins.discontinuities > 0) return fallback;
  if (fit.joins.intentionalCorners > 0 && arc.some((a, i) => i > 0 && a - arc[i - 1] <= reach)) return fallback;
  const toLocal = (p: Point) => applyInverseMatrix(m, p);
  const nodes: ContourPoint[] = fit.nodes.map((node, i) => {
    const local: ContourPoint & Partial<PathPoint> = toLocal(node);
    if (node.in) local.in = toLocal(node.in);
    if (node.out) local.out = toLocal(node.out);
    const source =
      i === 0 ? samples[0] : i === fit.nodes.length - 1 ? samples[samples.length - 1] : samples[smoothed.findIndex((q) => q.x === node.x && q.y === node.y)];
    if (source) Object.assign(local, extraFields(source));
    return local;
  });
  const bezier: Shape = { ...cloneJson(stroke), kind: 'bezier', points: [], nodes };
  checkFinite(bezier, 'Pencil fit exceeds finite geometry.');
  normalizeShapeBounds(bezier);
  return checkFinite(bezier, 'Pencil fit exceeds finite geometry.');
}

function runsStraightAlongAxis(points: Point[]): boolean {
  for (const [axis, other] of [
    ['x', 'y'],
    ['y', 'x'],
  ] as const) {
    if (!points.every((p) => p[other] === points[0][other])) continue;
    let rising = true;
    let falling = true;
    for (let i = 1; i < points.length; i += 1) {
      if (points[i][axis] < points[i - 1][axis]) rising = false;
      if (points[i][axis] > points[i - 1][axis]) falling = false;
    }
    if (rising || falling) return true;
  }
  return false;
}

/** Fewer nodes for the same look; any failure keeps the shape. */
export function optimizeStroke(shape: Shape): Shape {
  if (shape.kind === 'brush') {
    try {
      const thinned = cloneJson(shape);
      thinned.points = reduceBrushSamples(shape, 0.75).map((p) => ({ ...p }));
      normalizeShapeBounds(thinned);
      return thinned;
    } catch {
      return shape;
    }
  }
  if (shape.closed === true || shape.contours || (shape.kind !== 'path' && shape.kind !== 'bezier')) return shape;
  try {
    const m = shapeMatrix(shape);
    const det = m[0] * m[3] - m[1] * m[2];
    if (!Number.isFinite(det) || det === 0) throw new Error('Optimization requires an invertible transform');
    if (shape.kind === 'path' && shape.points.length > 2 && !shape.rotation && !shape.transform && runsStraightAlongAxis(shape.points)) {
      const result = cloneJson(shape);
      result.points = [result.points[0], result.points[result.points.length - 1]];
      normalizeShapeBounds(result);
      return result;
    }
    const flat = flattenShape({ ...shape, fillEnabled: false }, 0.025)[0];
    if (!flat || flat.length < 2) return shape;
    const fit = fitCurves(flat, 0.725, false, 0.725);
    const count = shape.kind === 'path' ? shape.points.length : (shape.nodes?.length ?? 0);
    if (fit.nodes.length >= count) return shape;
    const nodes: ContourPoint[] = fit.nodes.map((node) => {
      const local: ContourPoint = applyInverseMatrix(m, node);
      if (node.in) local.in = applyInverseMatrix(m, node.in);
      if (node.out) local.out = applyInverseMatrix(m, node.out);
      if (![local, local.in, local.out].every((p) => !p || finitePoint(p))) throw new Error('Invalid optimized coordinate');
      return local;
    });
    const firstSource = shape.kind === 'path' ? shape.points[0] : shape.nodes![0];
    const lastSource = shape.kind === 'path' ? shape.points[shape.points.length - 1] : shape.nodes![shape.nodes!.length - 1];
    const first = nodes[0];
    const last = nodes[nodes.length - 1];
    shiftNode(first, firstSource);
    shiftNode(last, lastSource);
    Object.assign(first, extraFields(firstSource as PathPoint));
    Object.assign(last, extraFields(lastSource as PathPoint));
    const result: Shape = { ...cloneJson(shape), kind: 'bezier', points: [], nodes };
    normalizeShapeBounds(result);
    return result;
  } catch {
    return shape;
  }
}

/** Puts a fitted end node exactly on its source, its handle moving with it. */
function shiftNode(node: ContourPoint, source: Point): void {
  const dx = source.x - node.x;
  const dy = source.y - node.y;
  node.x = source.x;
  node.y = source.y;
  if (node.in) node.in = { x: node.in.x + dx, y: node.in.y + dy };
  if (node.out) node.out = { x: node.out.x + dx, y: node.out.y + dy };
}
