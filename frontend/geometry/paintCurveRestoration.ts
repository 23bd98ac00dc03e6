// Giving curves back to straight paint: where a resolved polygon's outline runs along the flattened
// samples of an original curve, that run is replaced by the exact piece of the original cubic. The
// restored outline must keep the straight outline's topology, and restored patches of different
// results must stay apart; otherwise the results keep their straight form.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import { CURVE_REFUSAL, hasCurves } from './curvedSeams';
import { proveCompoundFit } from './compoundFitProofs';
import { curveOnCurve, subCurve } from './curveIntersections';
import { cubicPoint, flattenShape, splitCubic } from './flattening';
import type { Box, Cubic } from './geometryTypes';
import { BASE_SCALE } from './paintPrecision';
import { paintRingSet } from './paintRings';
import { normalizeShapeBounds } from './shapeBounds';
import { isFilledShape } from './shapeFillRegions';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

export const RESTORATION_WORK_MESSAGE = 'Paint curve restoration work limit reached';

const WORK_LIMIT = 200_000;
const PROOF_TOLERANCE = 0.25;
const SEPARATION_DEPTH = 10;
/** Compound proofs of up to this many points run in the standard mode; longer outlines in the dense one. */
const STANDARD_PROOF_POINTS = 8192;

/** A restored patch offered to the caller's acceptance test: the exact cubic in stage coordinates. */
export interface RestoredPatch {
  curve: Cubic;
  box: Box;
  result: Shape;
  original: Shape;
}

export type PatchAcceptance = (patch: RestoredPatch) => boolean;

interface CurveSamples {
  original: Shape;
  cubic: Cubic;
  points: Point[];
  params: number[];
}

interface Work {
  used: number;
}

function charge(work: Work, units = 1): void {
  work.used += units;
  if (work.used > WORK_LIMIT) throw new Error(RESTORATION_WORK_MESSAGE);
}

function hasHandles(shape: Shape): boolean {
  const curved = (node: ContourPoint) => node.in !== undefined || node.out !== undefined;
  return (shape.contours ?? []).some((contour) => contour.some(curved)) || (shape.nodes ?? []).some(curved);
}

/** Whether an original's curves are offered for restoration. */
function restoresFrom(shape: Shape, bucketMode: boolean): boolean {
  if (!isVectorDrawing(shape)) return false;
  if (isFilledShape(shape) && (shape.contours?.some((contour) => contour.some((node) => node.in || node.out)) ?? false)) return true;
  if (shape.kind === 'rectangle' || shape.kind === 'ellipse') return true;
  if (shape.kind === 'bezier' && shape.closed === true) return true;
  if (!bucketMode) return false;
  return (shape.kind !== 'brush' && shape.strokeWidth > 0) || (shape.kind === 'bezier' && hasHandles(shape));
}

/** Every curve segment of the original as the samples its flattening produced, with their curve parameters. */
function sampleCurves(shape: Shape, tolerance: number, work: Work): CurveSamples[] {
  const byCurve = new Map<Cubic, CurveSamples>();
  const list: CurveSamples[] = [];
  flattenShape(shape, tolerance, (point, piece) => {
    charge(work);
    let entry = byCurve.get(piece.curve);
    if (!entry) {
      entry = { original: shape, cubic: piece.curve, points: [{ x: piece.curve[0].x, y: piece.curve[0].y }], params: [0] };
      byCurve.set(piece.curve, entry);
      list.push(entry);
    }
    entry.points.push(point);
    entry.params.push(piece.end);
  });
  return list;
}

/** Index of samples by their cell on the paint grid, so grid-rounded result vertices find them too. */
class SampleIndex {
  private readonly cells = new Map<string, [number, number][]>();

  constructor(private readonly curves: CurveSamples[]) {
    curves.forEach((curve, c) =>
      curve.points.forEach((p, k) => {
        const key = cellKey(Math.round(p.x * BASE_SCALE), Math.round(p.y * BASE_SCALE));
        const list = this.cells.get(key);
        if (list) list.push([c, k]);
        else this.cells.set(key, [[c, k]]);
      }),
    );
  }

  /**
   * The samples a vertex coincides with: within the tolerance of the sample itself, or of the sample
   * rounded to the paint grid (the fixed-precision Booleans answer grid vertices).
   */
  matches(p: Point, tolerance: number, work: Work): [number, number][] {
    const found: [number, number][] = [];
    const gx = Math.round(p.x * BASE_SCALE);
    const gy = Math.round(p.y * BASE_SCALE);
    for (let dx = -1; dx <= 1; dx += 1) {
      for (let dy = -1; dy <= 1; dy += 1) {
        for (const [c, k] of this.cells.get(cellKey(gx + dx, gy + dy)) ?? []) {
          charge(work);
          const s = this.curves[c].points[k];
          const rx = Math.round(s.x * BASE_SCALE) / BASE_SCALE;
          const ry = Math.round(s.y * BASE_SCALE) / BASE_SCALE;
          const near = (x: number, y: number) => Math.abs(p.x - x) <= tolerance && Math.abs(p.y - y) <= tolerance;
          if (near(s.x, s.y) || near(rx, ry)) found.push([c, k]);
        }
      }
    }
    return found;
  }
}

const cellKey = (x: number, y: number) => `${x},${y}`;

/** A straight even-odd fill polygon without stroke: the kind of result curves are given back to. */
function isStraightFillPolygon(shape: Shape): boolean {
  return (
    shape.kind === 'polygon' &&
    shape.fillRule === 'evenodd' &&
    !(shape.strokeWidth > 0) &&
    isFilledShape(shape) &&
    Array.isArray(shape.contours) &&
    shape.contours.length > 0 &&
    !shape.nodes?.length &&
    !hasHandles(shape)
  );
}

interface Run {
  /** Index of the first vertex of the run in its ring. */
  start: number;
  /** Number of edges the run covers. */
  length: number;
  curve: number;
  /** Sample index at the run's first vertex and the direction along the samples. */
  sample: number;
  direction: 1 | -1;
  /** Curve parameters and points at the run's two ends, once the run is taken. */
  t0?: number;
  t1?: number;
  p0?: Point;
  p1?: Point;
}

/** Maximal runs of ring edges that follow consecutive samples of one original curve segment. */
function findRuns(ring: Point[], index: SampleIndex, tolerance: number, work: Work): Run[] {
  const n = ring.length;
  const matches = ring.map((p) => index.matches(p, tolerance, work));
  // The steps each edge takes along the samples: curve, sample at its start, direction.
  const steps: Set<string>[] = ring.map(() => new Set());
  const stepList: [number, number, 1 | -1][][] = ring.map(() => []);
  for (let i = 0; i < n; i += 1) {
    const next = matches[(i + 1) % n];
    for (const [c, k] of matches[i]) {
      for (const direction of [1, -1] as const) {
        charge(work);
        if (next.some(([c2, k2]) => c2 === c && k2 === k + direction)) {
          steps[i].add(`${c},${k},${direction}`);
          stepList[i].push([c, k, direction]);
        }
      }
    }
  }
  const runs: Run[] = [];
  const covered = new Set<string>();
  const walk = (i: number, c: number, k: number, direction: 1 | -1) => {
    let length = 0;
    while (length < n && steps[(i + length) % n].has(`${c},${k + length * direction},${direction}`)) {
      charge(work);
      covered.add(`${(i + length) % n},${c},${k + length * direction},${direction}`);
      length += 1;
    }
    runs.push({ start: i, length, curve: c, sample: k, direction });
  };
  // Runs that cannot be extended backwards start where they begin; a run all the way round the
  // ring has no such start and begins at its lowest vertex.
  for (const pass of [false, true]) {
    for (let i = 0; i < n; i += 1) {
      for (const [c, k, direction] of stepList[i]) {
        if (covered.has(`${i},${c},${k},${direction}`)) continue;
        if (!pass && steps[(i - 1 + n) % n].has(`${c},${k - direction},${direction}`)) continue;
        walk(i, c, k, direction);
      }
    }
  }
  return runs;
}

interface RestoredRing {
  /** Stage-space nodes with absolute handles. */
  nodes: { point: Point; in?: Point; out?: Point }[];
  /** The ring as cubics (straight edges as cubics with handles at the thirds), for the proofs. */
  cubics: Cubic[];
  patches: { curve: Cubic; key: string }[];
}

const third = (a: Point, b: Point, t: number): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });

/** The ring with its taken runs replaced by exact pieces of the original cubics. */
function restoreRing(ring: Point[], runs: Run[], curves: CurveSamples[], moved: Map<number, Point>): RestoredRing {
  const n = ring.length;
  // Every vertex's place: a run's ends sit on the original curve, refined crossings where they were solved.
  const place = ring.map((p, i) => moved.get(i) ?? p);
  for (const run of runs) {
    place[run.start] = run.p0!;
    place[(run.start + run.length) % n] = run.p1!;
  }
  const at = (i: number) => place[i % n];
  const runAt = new Map<number, Run>();
  for (const run of runs) runAt.set(run.start, run);
  const nodes: RestoredRing['nodes'] = [];
  const cubics: Cubic[] = [];
  const patches: RestoredRing['patches'] = [];
  // Walk from a vertex that no run passes through, so every run is met at its start.
  const inside = new Uint8Array(n);
  for (const run of runs) for (let s = 1; s < run.length; s += 1) inside[(run.start + s) % n] = 1;
  let first = 0;
  while (first < n && inside[first]) first += 1;
  if (first === n) first = runs[0]?.start ?? 0;
  for (let walked = 0; walked < n; ) {
    const i = (first + walked) % n;
    const run = runAt.get(i);
    if (run) {
      const curve = curves[run.curve];
      const piece = subCurve(curve.cubic, run.t0!, run.t1!);
      // The ends are the samples (or refined crossings) themselves, so the patch meets its neighbours exactly.
      piece[0] = { ...run.p0! };
      piece[3] = { ...run.p1! };
      const node = nodes[nodes.length - 1];
      if (node && node.point.x === piece[0].x && node.point.y === piece[0].y) node.out = piece[1];
      else nodes.push({ point: piece[0], out: piece[1] });
      nodes.push({ point: piece[3], in: piece[2] });
      cubics.push(piece);
      patches.push({ curve: piece, key: String(run.curve) });
      walked += run.length;
    } else {
      const a = at(i);
      const b = at(i + 1);
      const node = nodes[nodes.length - 1];
      if (!node || node.point.x !== a.x || node.point.y !== a.y) nodes.push({ point: a });
      const start = nodes[nodes.length - 1].point;
      if (start.x !== b.x || start.y !== b.y) cubics.push([start, third(start, b, 1 / 3), third(start, b, 2 / 3), b]);
      walked += 1;
    }
  }
  // The walk ends where it began: the last node is the first node again.
  const last = nodes[nodes.length - 1];
  const head = nodes[0];
  if (nodes.length > 1 && last.point.x === head.point.x && last.point.y === head.point.y) {
    nodes.pop();
    if (last.in) head.in = last.in;
  } else if (nodes.length > 1 && cubics.length > 0) {
    const end = cubics[cubics.length - 1][3];
    if (end.x !== head.point.x || end.y !== head.point.y) cubics.push([end, third(end, head.point, 1 / 3), third(end, head.point, 2 / 3), head.point]);
  }
  // Cubics must chain exactly: the closing edge meets the first node.
  if (cubics.length > 0) cubics[cubics.length - 1][3] = cubics[0][0];
  // A contour of two curved nodes gets a third at the middle of its first curve, an exact split.
  if (nodes.length === 2 && cubics.length === 2 && (nodes[0].out || nodes[1].in)) {
    const [left, right] = splitCubic(cubics[0], 0.5);
    right[3] = cubics[0][3];
    nodes[0].out = left[1];
    nodes.splice(1, 0, { point: left[3], in: left[2], out: right[1] });
    nodes[2].in = right[2];
    cubics.splice(0, 1, left, right);
  }
  return { nodes, cubics, patches };
}

/** Sets a taken run's end parameters and points from its samples. */
function settleRun(run: Run, curves: CurveSamples[]): void {
  const curve = curves[run.curve];
  const end = run.sample + run.length * run.direction;
  run.t0 = curve.params[run.sample];
  run.t1 = curve.params[end];
  run.p0 = curve.points[run.sample];
  run.p1 = curve.points[end];
}

const CHORD_REACH = 2 / BASE_SCALE;

/** Where a point lies along the chord a–b (0..1), when it lies on the chord within the paint grid. */
function onChord(p: Point, a: Point, b: Point): number | undefined {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length2 = dx * dx + dy * dy;
  if (!(length2 > 0)) return undefined;
  const s = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
  if (!(s > 0 && s < 1)) return undefined;
  const ex = p.x - (a.x + s * dx);
  const ey = p.y - (a.y + s * dy);
  return Math.sqrt(ex * ex + ey * ey) <= CHORD_REACH ? s : undefined;
}

function cubicSlope(c: Cubic, t: number): Point {
  const u = 1 - t;
  const a = 3 * u * u;
  const b = 6 * u * t;
  const d = 3 * t * t;
  return {
    x: a * (c[1].x - c[0].x) + b * (c[2].x - c[1].x) + d * (c[3].x - c[2].x),
    y: a * (c[1].y - c[0].y) + b * (c[2].y - c[1].y) + d * (c[3].y - c[2].y),
  };
}

/** A boundary meeting a curve at a crossing: another curve, or the line of a straight edge. */
type Crossing = { curve: Cubic; t: number } | { line: [Point, Point] };

/**
 * The exact crossing of a curve with the other boundary near a result vertex, by Newton steps from
 * the vertex's place on the chords; undefined when it does not settle close to the vertex.
 */
function refineCrossing(curve: Cubic, t: number, other: Crossing, near: Point): { t: number; u: number; point: Point } | undefined {
  let u = 'curve' in other ? other.t : 0;
  if ('line' in other) {
    const [a, b] = other.line;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return undefined;
    u = ((near.x - a.x) * dx + (near.y - a.y) * dy) / length2;
  }
  const position = (v: number) => ('curve' in other ? cubicPoint(other.curve, v) : { x: other.line[0].x + (other.line[1].x - other.line[0].x) * v, y: other.line[0].y + (other.line[1].y - other.line[0].y) * v });
  const slope = (v: number) => ('curve' in other ? cubicSlope(other.curve, v) : { x: other.line[1].x - other.line[0].x, y: other.line[1].y - other.line[0].y });
  for (let step = 0; step < 32; step += 1) {
    const p = cubicPoint(curve, t);
    const q = position(u);
    const fx = p.x - q.x;
    const fy = p.y - q.y;
    const a = cubicSlope(curve, t);
    const b = slope(u);
    // Solve [a, -b] [dt, du] = -f.
    const det = -a.x * b.y + a.y * b.x;
    if (!(Math.abs(det) > 0)) return undefined;
    const dt = (fy * b.x - fx * b.y) / det;
    const du = (a.x * fy - a.y * fx) / det;
    t -= dt;
    u -= du;
    if (!(t >= 0 && t <= 1) || !Number.isFinite(u)) return undefined;
    if (Math.abs(dt) <= 1e-15 && Math.abs(du) <= 1e-15) break;
  }
  const point = cubicPoint(curve, t);
  const q = position(u);
  const scale = Math.max(1, Math.abs(point.x), Math.abs(point.y));
  if (Math.abs(point.x - q.x) > 1e-9 * scale || Math.abs(point.y - q.y) > 1e-9 * scale) return undefined;
  if (Math.abs(point.x - near.x) > 0.5 || Math.abs(point.y - near.y) > 0.5) return undefined;
  return { t, u, point };
}

/**
 * Carries taken runs one edge further where the ring leaves the samples at a crossing that lies on
 * the next chord of the curve: the run then ends at the exact crossing of the curve with the boundary
 * on the other side (another curve's run, or the straight edge). Answers the vertices so moved.
 */
function extendRuns(ring: Point[], taken: Run[], curves: CurveSamples[], used: Uint8Array): Map<number, Point> {
  const n = ring.length;
  const moved = new Map<number, Point>();
  // Per crossing vertex: the run ending there (tail) and the run starting there (head), with the edge each would take.
  const tails = new Map<number, { run: Run; t: number }>();
  const heads = new Map<number, { run: Run; t: number }>();
  for (const run of taken) {
    const curve = curves[run.curve];
    const last = run.sample + run.length * run.direction;
    const beyond = last + run.direction;
    const tailEdge = (run.start + run.length) % n;
    if (beyond >= 0 && beyond < curve.points.length && !used[tailEdge]) {
      const s = onChord(ring[(tailEdge + 1) % n], curve.points[last], curve.points[beyond]);
      if (s !== undefined) tails.set((tailEdge + 1) % n, { run, t: curve.params[last] + (curve.params[beyond] - curve.params[last]) * s });
    }
    const before = run.sample - run.direction;
    const headEdge = (run.start - 1 + n) % n;
    if (before >= 0 && before < curve.points.length && !used[headEdge]) {
      const s = onChord(ring[headEdge], curve.points[run.sample], curve.points[before]);
      if (s !== undefined) heads.set(headEdge, { run, t: curve.params[run.sample] + (curve.params[before] - curve.params[run.sample]) * s });
    }
  }
  for (const vertex of new Set([...tails.keys(), ...heads.keys()])) {
    const tail = tails.get(vertex);
    const head = heads.get(vertex);
    const near = ring[vertex];
    if (tail && head) {
      if (tail.run === head.run) continue;
      const crossing = refineCrossing(curves[tail.run.curve].cubic, tail.t, { curve: curves[head.run.curve].cubic, t: head.t }, near);
      if (!crossing) continue;
      tail.run.t1 = crossing.t;
      tail.run.p1 = crossing.point;
      tail.run.length += 1;
      head.run.t0 = crossing.u;
      head.run.p0 = crossing.point;
      head.run.start = vertex;
      head.run.length += 1;
      used[(vertex - 1 + n) % n] = 1;
      used[vertex] = 1;
      moved.set(vertex, crossing.point);
    } else if (tail) {
      // The straight edge leaving the crossing.
      const edge = vertex;
      if (used[edge]) continue;
      const crossing = refineCrossing(curves[tail.run.curve].cubic, tail.t, { line: [near, ring[(vertex + 1) % n]] }, near);
      if (!crossing) continue;
      tail.run.t1 = crossing.t;
      tail.run.p1 = crossing.point;
      tail.run.length += 1;
      used[(vertex - 1 + n) % n] = 1;
      moved.set(vertex, crossing.point);
    } else if (head) {
      // The straight edge arriving at the crossing.
      const edge = (vertex - 1 + n) % n;
      if (used[edge]) continue;
      const crossing = refineCrossing(curves[head.run.curve].cubic, head.t, { line: [near, ring[edge]] }, near);
      if (!crossing) continue;
      head.run.t0 = crossing.t;
      head.run.p0 = crossing.point;
      head.run.start = vertex;
      head.run.length += 1;
      used[vertex] = 1;
      moved.set(vertex, crossing.point);
    }
  }
  return moved;
}

/** The straight outline's rings in stage coordinates, without repeated or closing points. */
function stageRings(shape: Shape): Point[][] {
  const m = shapeMatrix(shape);
  return (shape.contours ?? []).map((contour) => {
    const ring: Point[] = [];
    for (const node of contour) {
      const p = applyMatrix(m, node);
      const last = ring[ring.length - 1];
      if (!last || last.x !== p.x || last.y !== p.y) ring.push(p);
    }
    while (ring.length > 1 && ring[0].x === ring[ring.length - 1].x && ring[0].y === ring[ring.length - 1].y) ring.pop();
    return ring;
  });
}

interface Candidate {
  index: number;
  shape: Shape;
  patches: { curve: Cubic; key: string; box: Box }[];
}

/** One result with its curves given back, or undefined when nothing was restored or the proof fails. */
function restoreResult(
  shape: Shape,
  curves: CurveSamples[],
  index: SampleIndex,
  accept: PatchAcceptance | undefined,
  work: Work,
): { shape: Shape; patches: { curve: Cubic; key: string; box: Box }[] } | 'straight' | 'refused' {
  const rings = stageRings(shape);
  if (rings.some((ring) => ring.length < 3)) return 'straight';
  let largest = 0;
  for (const ring of rings) for (const p of ring) largest = Math.max(largest, Math.abs(p.x), Math.abs(p.y));
  const tolerance = Math.min(1e-8, 64 * Number.EPSILON * largest);
  const restored: RestoredRing[] = [];
  let any = false;
  for (const ring of rings) {
    const runs = findRuns(ring, index, tolerance, work)
      .filter((run) => {
        if (!accept) return true;
        const curve = curves[run.curve];
        const piece = subCurve(curve.cubic, curve.params[run.sample], curve.params[run.sample + run.length * run.direction]);
        return accept({ curve: piece, box: pointsBox(piece), result: shape, original: curve.original });
      })
      .sort((a, b) => b.length - a.length || a.start - b.start || a.curve - b.curve || b.direction - a.direction);
    const used = new Uint8Array(ring.length);
    const taken: Run[] = [];
    for (const run of runs) {
      let free = true;
      for (let s = 0; s < run.length && free; s += 1) free = !used[(run.start + s) % ring.length];
      if (!free) continue;
      for (let s = 0; s < run.length; s += 1) used[(run.start + s) % ring.length] = 1;
      settleRun(run, curves);
      taken.push(run);
    }
    if (taken.length > 0) any = true;
    // A caller that vets patches gets only the patches it vetted: runs then end at their samples.
    const moved = accept ? new Map<number, Point>() : extendRuns(ring, taken, curves, used);
    restored.push(restoreRing(ring, taken, curves, moved));
  }
  if (!any) return 'straight';
  const points = rings.reduce((sum, ring) => sum + ring.length, 0);
  charge(work, points);
  try {
    proveCompoundFit(
      rings,
      restored.map((ring) => ring.cubics),
      PROOF_TOLERANCE,
      0,
      true,
      points > STANDARD_PROOF_POINTS ? 'dense' : 'standard',
      true,
    );
  } catch {
    return 'refused';
  }
  const m = shapeMatrix(shape);
  const local = (p: Point): Point => {
    const q = applyInverseMatrix(m, p);
    return { x: q.x, y: q.y };
  };
  const result = cloneJson(shape);
  result.contours = restored.map((ring) =>
    ring.nodes.map((node) => {
      const point: ContourPoint = local(node.point);
      if (node.in) point.in = local(node.in);
      if (node.out) point.out = local(node.out);
      return point;
    }),
  );
  if (![...result.contours.flat()].every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) return 'refused';
  normalizeShapeBounds(result);
  return { shape: result, patches: restored.flatMap((ring) => ring.patches.map((patch) => ({ ...patch, box: pointsBox(patch.curve) }))) };
}

const dot = (a: Point, b: Point) => a.x * b.x + a.y * b.y;

/** Axes to try for separating two control polygons: their edge directions and the edges' normals. */
function candidateAxes(a: Cubic, b: Cubic): Point[] {
  const axes: Point[] = [];
  for (const curve of [a, b]) {
    for (let i = 0; i < 3; i += 1) {
      for (let j = i + 1; j < 4; j += 1) {
        const d = { x: curve[j].x - curve[i].x, y: curve[j].y - curve[i].y };
        if (d.x === 0 && d.y === 0) continue;
        axes.push(d, { x: -d.y, y: d.x });
      }
    }
  }
  return axes;
}

/** Whether an axis separates the control polygons, or leaves them meeting only at their shared end. */
function separatedByAxis(a: Cubic, b: Cubic, shared: Point | undefined): boolean {
  for (const axis of candidateAxes(a, b)) {
    const pa = a.map((p) => dot(p, axis));
    const pb = b.map((p) => dot(p, axis));
    const [loA, hiA, loB, hiB] = [Math.min(...pa), Math.max(...pa), Math.min(...pb), Math.max(...pb)];
    if (loB > hiA || loA > hiB) return true;
    if (!shared) continue;
    const s = dot(shared, axis);
    // Only the shared end may reach the dividing line; every other control point keeps its side.
    const strictly = (curve: Cubic, values: number[], below: boolean) =>
      values.every((v, i) => (curve[i].x === shared.x && curve[i].y === shared.y ? v === s : below ? v < s : v > s));
    if ((hiA === s && loB === s && strictly(a, pa, true) && strictly(b, pb, false)) || (hiB === s && loA === s && strictly(b, pb, true) && strictly(a, pa, false))) {
      return true;
    }
  }
  return false;
}

function sharedEnd(a: Cubic, b: Cubic): Point | undefined {
  for (const p of [a[0], a[3]]) for (const q of [b[0], b[3]]) if (p.x === q.x && p.y === q.y) return p;
  return undefined;
}

/** Whether two restored patches never overlap: separable, after halving them a bounded number of times. */
function patchesApart(a: Cubic, b: Cubic, work: Work, depth = 0): boolean {
  charge(work);
  const boxA = pointsBox(a);
  const boxB = pointsBox(b);
  if (boxA.left > boxB.right || boxB.left > boxA.right || boxA.top > boxB.bottom || boxB.top > boxA.bottom) return true;
  const shared = sharedEnd(a, b);
  if (separatedByAxis(a, b, shared)) return true;
  if (depth >= SEPARATION_DEPTH) return false;
  const sizeA = boxA.right - boxA.left + boxA.bottom - boxA.top;
  const sizeB = boxB.right - boxB.left + boxB.bottom - boxB.top;
  if (sizeA >= sizeB) {
    const [l, r] = splitCubic(a, 0.5);
    return patchesApart(l, b, work, depth + 1) && patchesApart(r, b, work, depth + 1);
  }
  const [l, r] = splitCubic(b, 0.5);
  return patchesApart(a, l, work, depth + 1) && patchesApart(a, r, work, depth + 1);
}

/**
 * Gives curves back to straight result polygons (`results` in order, restored ones replaced by their
 * curved copies). `accept` may refuse a patch; `toleranceOf` gives an original's flattening tolerance
 * (0.25 otherwise); `bucketMode` also offers stroke centre lines and open Béziers. A failure leaves the
 * whole result straight; in `strict` mode it is passed on as the curve refusal instead.
 */
export function restorePaintCurves(
  results: readonly Shape[],
  originals: readonly Shape[],
  accept?: PatchAcceptance,
  strict = false,
  toleranceOf?: (shape: Shape) => number,
  bucketMode = false,
): Shape[] {
  try {
    return restore(results, originals, accept, toleranceOf, bucketMode, strict);
  } catch (error) {
    if (error instanceof RangeError) throw error;
    if (strict) throw new Error(CURVE_REFUSAL);
    return [...results];
  }
}

function restore(
  results: readonly Shape[],
  originals: readonly Shape[],
  accept: PatchAcceptance | undefined,
  toleranceOf: ((shape: Shape) => number) | undefined,
  bucketMode: boolean,
  strict: boolean,
): Shape[] {
  const work: Work = { used: 0 };
  const known = new Set(originals);
  const curves: CurveSamples[] = [];
  for (const original of originals) {
    if (!restoresFrom(original, bucketMode)) continue;
    const tolerance = toleranceOf?.(original) ?? 0.25;
    curves.push(...sampleCurves(original, Number.isFinite(tolerance) && tolerance > 0 ? tolerance : 0.25, work));
  }
  if (curves.length === 0) return [...results];
  const index = new SampleIndex(curves);
  const candidates: Candidate[] = [];
  results.forEach((shape, i) => {
    if (known.has(shape) || !isStraightFillPolygon(shape)) return;
    const restored = restoreResult(shape, curves, index, accept, work);
    if (restored === 'refused' && strict) throw new Error(CURVE_REFUSAL);
    if (typeof restored === 'object') candidates.push({ index: i, shape: restored.shape, patches: restored.patches });
  });
  // Restored patches of different results must never overlap; a failing pair keeps both straight.
  const owners: number[] = [];
  const patches = candidates.flatMap((candidate, c) => candidate.patches.map((patch) => (owners.push(c), patch)));
  const query = boundsIndex(patches.map((patch) => patch.box));
  const failed = new Set<number>();
  patches.forEach((patch, p) => {
    for (const q of query(patch.box)) {
      if (q <= p || owners[q] === owners[p]) continue;
      // Pieces of one original curve lie on that curve: where they meet they are one shared seam.
      if (patch.key === patches[q].key) continue;
      if (!patchesApart(patch.curve, patches[q].curve, work)) {
        failed.add(owners[p]);
        failed.add(owners[q]);
      }
    }
  });
  // Restored stroke curves among the results must stay apart from restored fills, unless they are
  // pieces of the same original curve (a fill given back the curve of the stroke that bounds it).
  let scale = 1;
  for (const patch of patches) for (const p of patch.curve) scale = Math.max(scale, Math.abs(p.x), Math.abs(p.y));
  const equal = (a: Point, b: Point) => Math.abs(a.x - b.x) <= 64 * Number.EPSILON * scale && Math.abs(a.y - b.y) <= 64 * Number.EPSILON * scale;
  const budget = { remaining: WORK_LIMIT };
  for (const curve of strokeCurves(results, known)) {
    charge(work);
    for (const q of query(pointsBox(curve), 0)) {
      if (failed.has(owners[q])) continue;
      const original = curves[Number(patches[q].key)];
      if (original && curveOnCurve(original.cubic, curve, equal, budget)) continue;
      if (!patchesApart(curve, patches[q].curve, work)) failed.add(owners[q]);
    }
  }
  // Neighbouring results are proved together again: a restored patch must stay apart from the edges
  // of every neighbouring result that stayed straight. Returning a result to its straight form can
  // make its neighbours fail in turn, so the whole group that shares the seam goes back together.
  for (let changed = true; changed; ) {
    changed = false;
    const straight: { curve: Cubic; owner: number }[] = [];
    results.forEach((shape, i) => {
      if (known.has(shape) || !isStraightFillPolygon(shape)) return;
      const c = candidates.findIndex((candidate) => candidate.index === i);
      if (c >= 0 && !failed.has(c)) return;
      for (const ring of stageRings(shape)) {
        ring.forEach((a, k) => {
          charge(work);
          const b = ring[(k + 1) % ring.length];
          straight.push({ curve: [a, third(a, b, 1 / 3), third(a, b, 2 / 3), b], owner: i });
        });
      }
    });
    if (straight.length === 0) break;
    const edgeQuery = boundsIndex(straight.map((edge) => pointsBox(edge.curve)));
    patches.forEach((patch, p) => {
      if (failed.has(owners[p])) return;
      for (const e of edgeQuery(patch.box, 0)) {
        if (straight[e].owner === candidates[owners[p]].index) continue;
        if (!patchesApart(patch.curve, straight[e].curve, work)) {
          failed.add(owners[p]);
          changed = true;
          return;
        }
      }
    });
  }
  if (strict && failed.size > 0) throw new Error(CURVE_REFUSAL);
  const replaced = new Map<number, Shape>();
  candidates.forEach((candidate, c) => {
    if (!failed.has(c)) replaced.set(candidate.index, candidate.shape);
  });
  return results.map((shape, i) => replaced.get(i) ?? shape);
}

/** The cubics of the curved stroke lines among the results (not the originals), in stage space. */
function strokeCurves(results: readonly Shape[], known: ReadonlySet<Shape>): Cubic[] {
  return results.flatMap((shape) => {
    if (known.has(shape) || shape.kind === 'brush' || !(shape.strokeWidth > 0) || isFilledShape(shape) || !hasHandles(shape)) return [];
    try {
      return paintRingSet(shape, true).rings.flat().flatMap((edge) => (edge.cubic ? [edge.curve] : []));
    } catch {
      return [];
    }
  });
}

/** Whether any of the shapes has curves a polygon resolution would straighten. */
export function anyCurvedFill(shapes: readonly Shape[]): boolean {
  return shapes.some((shape) => isFilledShape(shape) && hasCurves(shape));
}
