// The outline of a long round pressure Brush stroke refitted around its seam: the outline returns
// once to a point it already passed after a small triangle; the longest stretch of the outline clear
// of that triangle is simplified and fitted with curves, and the triangle is kept as its own contour.
import type { ContourPoint, Point, Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import { pointSegmentDistance } from './compoundFitProofs';
import { fitCurves } from './curveFitting';
import { cubicPoint } from './flattening';
import { insidePolygon } from './hitTesting';
import { hypot } from '../base/deterministicMath';
import type { Box, Cubic } from './geometryTypes';
import { douglasPeucker } from './pathSimplification';

export const SEAM_MIN_POINTS = 8192;
const SEAM_MAX_POINTS = 200_000;
const CLEARANCE = 0.5;
const HALF_TOLERANCE = 0.25;
const MATCH = CLEARANCE - 0.025;
const WORK_LIMIT = 200_000;
const COMPARISON_MESSAGE = 'Round Brush boundary comparison work limit reached.';

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

/** The index of the outline's one seam: three points after which it returns to the first of them. */
function findSeam(contour: readonly Point[]): number | undefined {
  const n = contour.length;
  let seam: number | undefined;
  for (let i = 0; i < n; i += 1) {
    if (!samePoint(contour[(i + 3) % n], contour[i])) continue;
    if (seam !== undefined) return undefined;
    seam = i;
  }
  return seam;
}

function grow(box: Box, by: number): Box {
  return { left: box.left - by, top: box.top - by, right: box.right + by, bottom: box.bottom + by };
}

function touches(a: Box, b: Box): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

/** Whether every point of `from` lies within the distance of the closed polyline `to`. */
function within(from: readonly Point[], to: readonly Point[], distance: number, work: { used: number }): boolean {
  const boxes = to.map((p, i) => pointsBox([p, to[(i + 1) % to.length]]));
  const query = boundsIndex(boxes);
  return from.every((p) => {
    const candidates = query({ left: p.x, top: p.y, right: p.x, bottom: p.y }, distance);
    work.used += 1 + candidates.length;
    if (work.used > WORK_LIMIT) throw new Error(COMPARISON_MESSAGE);
    return candidates.some((k) => pointSegmentDistance(p, to[k], to[(k + 1) % to.length]) <= distance);
  });
}

/** The two outlines agree within the match distance: their boxes and each one against the other. */
export function outlinesMatch(a: readonly Point[], b: readonly Point[]): boolean {
  const boxA = pointsBox([...a]);
  const boxB = pointsBox([...b]);
  const sides: (keyof Box)[] = ['left', 'top', 'right', 'bottom'];
  if (sides.some((side) => Math.abs(boxA[side] - boxB[side]) > MATCH)) return false;
  const work = { used: 0 };
  return within(a, b, MATCH, work) && within(b, a, MATCH, work);
}

function flattenCubic(curve: Cubic): Point[] {
  const length = hypot(curve[1].x - curve[0].x, curve[1].y - curve[0].y) + hypot(curve[2].x - curve[1].x, curve[2].y - curve[1].y) + hypot(curve[3].x - curve[2].x, curve[3].y - curve[2].y);
  const steps = Math.max(1, Math.min(64, Math.ceil(length / 0.25)));
  const points: Point[] = [];
  for (let k = 1; k <= steps; k += 1) points.push(cubicPoint(curve, k / steps));
  return points;
}

/**
 * The piece with its seamed outline refitted, or nothing when the outline has no single seam, is
 * outside the size range, or the refit gains nothing or strays from the outline.
 */
export function refitSeamedOutline(piece: Shape): Shape | undefined {
  const contours = piece.contours;
  if (!contours || contours.length !== 1) return undefined;
  const contour = contours[0];
  if (contour.length <= SEAM_MIN_POINTS || contour.length > SEAM_MAX_POINTS || contour.some((node) => node.in || node.out)) return undefined;
  const seam = findSeam(contour);
  if (seam === undefined) return undefined;
  const n = contour.length;
  const at = (k: number) => contour[(((seam + k) % n) + n) % n];
  const triangle = [at(0), at(1), at(2)];
  // The rest of the outline, from the seam point round to it again.
  const rest: Point[] = [];
  for (let k = 3; k < n; k += 1) rest.push({ x: at(k).x, y: at(k).y });
  const magnitude = Math.max(1, ...triangle.map((p) => Math.max(Math.abs(p.x), Math.abs(p.y))));
  const keepOff = grow(pointsBox(triangle), CLEARANCE + 64 * Number.EPSILON * magnitude);
  // The longest cyclic run of segments clear of the seam triangle's box.
  const m = rest.length;
  const clear = rest.map((p, k) => !touches(pointsBox([p, rest[(k + 1) % m]]), keepOff));
  const start = clear.findIndex((c) => !c);
  if (start < 0) return undefined;
  let best = { first: 0, count: 0 };
  for (let k = 1, run = 0; k <= m; k += 1) {
    const index = (start + k) % m;
    if (clear[index]) {
      run += 1;
      if (run > best.count) best = { first: (index - run + 1 + m) % m, count: run };
    } else run = 0;
  }
  if (best.count < 2) return undefined;
  const run: Point[] = [];
  for (let k = 0; k <= best.count; k += 1) run.push(rest[(best.first + k) % m]);
  let curves: Cubic[];
  try {
    let used = 0;
    const simplified = douglasPeucker(run, HALF_TOLERANCE, (tests) => {
      used += tests;
      if (used > WORK_LIMIT) throw new Error('Round Brush outline simplification work limit reached.');
    });
    curves = fitCurves(simplified, HALF_TOLERANCE).curves;
  } catch {
    return undefined;
  }
  if (curves.length === 0) return undefined;
  // The refitted run, then the untouched straight points back to the run's start.
  const nodes: ContourPoint[] = [{ x: run[0].x, y: run[0].y, out: { ...curves[0][1] } }];
  curves.forEach((curve, k) => {
    const node: ContourPoint = { x: curve[3].x, y: curve[3].y, in: { ...curve[2] } };
    if (k + 1 < curves.length) node.out = { ...curves[k + 1][1] };
    nodes.push(node);
  });
  nodes[nodes.length - 1] = { ...nodes[nodes.length - 1], x: run[run.length - 1].x, y: run[run.length - 1].y };
  for (let k = best.count + 1; k < m; k += 1) {
    const p = rest[(best.first + k) % m];
    nodes.push({ x: p.x, y: p.y });
  }
  if (nodes.length + triangle.length >= n) return undefined;
  const outline: Point[] = [run[0]];
  for (const curve of curves) outline.push(...flattenCubic(curve));
  for (let k = best.count + 1; k < m; k += 1) outline.push(rest[(best.first + k) % m]);
  const centroid = { x: (triangle[0].x + triangle[1].x + triangle[2].x) / 3, y: (triangle[0].y + triangle[1].y + triangle[2].y) / 3 };
  if (insidePolygon(outline, centroid) !== insidePolygon(rest, centroid)) return undefined;
  try {
    if (!outlinesMatch(outline, rest)) return undefined;
  } catch {
    return undefined;
  }
  return { ...piece, contours: [nodes, triangle.map((p) => ({ x: p.x, y: p.y }))] };
}
