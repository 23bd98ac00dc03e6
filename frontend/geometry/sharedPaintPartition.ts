// The shared paint partition: one upper paint shape cut against lower paint shapes along exact
// straight and cubic edges, so that every boundary stays an input segment or an exact piece of one
// and every vertex two results share has the same stage coordinates in both.
import { newId } from '../document/project';
import { partitionAtCommonOrigin } from './commonOriginPartition';
import type { PaintPartition, PartitionMode } from './paintPartition';
import type { Point, Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import { pointSegmentDistance, proveCurveClearance } from './compoundFitProofs';
import { curveIntersections, curveOnCurve, subCurve } from './curveIntersections';
import { exactOrientation, exactValue } from './exactArithmetic';
import { exactSegmentCubicCrossing, exactSegmentIntersection } from './exactSegments';
import { cubicPoint } from './flattening';
import type { Box, Cubic } from './geometryTypes';
import { insidePolygon } from './hitTesting';
import { assemblePaintFaces, edgeKey, edgeRingInsideTest, reverseEdge, type PaintEdge } from './paintEdges';
import {
  chargeBudget,
  edgeRingDepths,
  fillShapeFromRings,
  flattenRings,
  orientByDepth,
  paintRingSet,
  PARTITION_BUDGET,
  reverseRing,
  ringArea,
  strokeShapeFromChain,
  type PaintBudget,
} from './paintRings';

export interface PartitionOptions {
  stroke?: boolean;
  removeCoveredInk?: boolean;
  rejectCoincidentInk?: boolean;
}

/**
 * Ink refinement. A straight ink edge that passes a lower junction (where lower edges leave on both
 * sides of it) so closely that its crossings there cannot be ordered is reported as a candidate in
 * `capture`; with `replay` it is cut at the junction itself. `requireRefinement` answers nothing
 * when no edge was refined. On success `capture` also receives the refined fills, the rebuilt lower
 * lines and the ink.
 */
export interface ReplayOptions {
  replay?: boolean;
  capture?: PartitionCapture;
  requireRefinement?: boolean;
}

export interface PartitionCapture {
  candidates: Point[];
  refined: number;
  fills?: Shape[];
  outlines?: Shape[];
  ink?: Shape[];
}

export interface UpperCache {
  rings?: PaintEdge[][];
  depths?: number[];
  inside?: (edge: PaintEdge) => boolean;
}

const EPS = Number.EPSILON;
const SNAPPING_MESSAGE = 'Shared paint partition snapping failed';
const COINCIDENT_INK = 'Coincident ink is refused';
const LIMIT = 10_000_000;
const VECTOR_POINT_LIMIT = 100_000;
const HOLE_LIMIT = 10_000;

interface Cut {
  t: number;
  point: Point;
}

interface Boundary {
  edge: PaintEdge;
  cuts: Cut[];
  pieces: PaintEdge[];
  contacted: boolean;
  stroke: boolean;
  /** Upper cubics lying on this edge, oriented along it: they become its pieces between their ends. */
  shared: PaintEdge[];
}

interface LowerShape {
  shape: Shape;
  rings: { boundary: Boundary; reversed: boolean }[][];
  allEdges: PaintEdge[];
  extent: Box;
  stroke: boolean;
}

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

function canonical(edge: PaintEdge): { key: string; edge: PaintEdge; reversed: boolean } {
  const forward = edgeKey(edge);
  const back = reverseEdge(edge);
  const backward = edgeKey(back);
  return forward <= backward ? { key: forward, edge, reversed: false } : { key: backward, edge: back, reversed: true };
}

/** One vertex object per position: points within the tolerance resolve to the first one seen. */
class VertexRegistry {
  private cells = new Map<string, Point[]>();
  constructor(private tolerance: number) {}
  resolve(p: Point): Point {
    const size = this.tolerance * 4;
    const cx = Math.floor(p.x / size);
    const cy = Math.floor(p.y / size);
    for (let dx = -1; dx <= 1; dx += 1) {
      for (let dy = -1; dy <= 1; dy += 1) {
        for (const q of this.cells.get(`${cx + dx},${cy + dy}`) ?? []) {
          if (Math.abs(q.x - p.x) <= this.tolerance && Math.abs(q.y - p.y) <= this.tolerance) return q;
        }
      }
    }
    const key = `${cx},${cy}`;
    const list = this.cells.get(key) ?? [];
    list.push(p);
    this.cells.set(key, list);
    return p;
  }
}

function ringScale(rings: PaintEdge[][]): number {
  let scale = 1;
  for (const ring of rings) for (const edge of ring) for (const p of edge.curve) scale = Math.max(scale, Math.abs(p.x), Math.abs(p.y));
  return scale;
}

function cutEdge(edge: PaintEdge, cuts: Cut[], tolerance: number): PaintEdge[] {
  const start = edge.curve[0];
  const end = edge.curve[3];
  const inner = cuts
    .filter((cut) => !samePoint(cut.point, start) && !samePoint(cut.point, end))
    .sort((a, b) => a.t - b.t);
  const distinct: Cut[] = [];
  for (const cut of inner) {
    const last = distinct[distinct.length - 1];
    if (last && samePoint(last.point, cut.point)) continue;
    if (cut.t <= 128 * EPS || cut.t >= 1 - 128 * EPS) throw new Error('Ambiguous paint boundary');
    if (last && cut.t - last.t <= 128 * EPS) throw new Error('Ambiguous paint boundary');
    distinct.push(cut);
  }
  if (distinct.length === 0) return [edge];
  const stops = [{ t: 0, point: start }, ...distinct, { t: 1, point: end }];
  const pieces: PaintEdge[] = [];
  for (let k = 0; k + 1 < stops.length; k += 1) {
    const a = stops[k];
    const b = stops[k + 1];
    if (edge.cubic) {
      const piece = subCurve(edge.curve, a.t, b.t);
      pieces.push({ curve: [a.point, piece[1], piece[2], b.point], cubic: true });
    } else {
      pieces.push({ curve: [a.point, a.point, b.point, b.point], cubic: false });
    }
  }
  // Cuts of a straight edge must follow its direction.
  if (!edge.cubic) {
    const dx = end.x - start.x;
    const dy = end.y - start.y;
    for (let k = 0; k + 1 < stops.length; k += 1) {
      const along = (stops[k + 1].point.x - stops[k].point.x) * dx + (stops[k + 1].point.y - stops[k].point.y) * dy;
      if (!(along > tolerance * tolerance)) throw new Error('Ambiguous paint boundary');
    }
  }
  return pieces;
}

function straightAsCubic(edge: PaintEdge): Cubic {
  const [a, , , b] = edge.curve;
  return [a, { x: a.x + (b.x - a.x) / 3, y: a.y + (b.y - a.y) / 3 }, { x: a.x + (2 * (b.x - a.x)) / 3, y: a.y + (2 * (b.y - a.y)) / 3 }, b];
}

function projectOnSegment(p: Point, a: Point, b: Point): number {
  if (samePoint(p, a)) return 0;
  if (samePoint(p, b)) return 1;
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  return Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy)));
}

interface Hit {
  t: number;
  u: number;
  point: Point;
}

function onSegmentExactly(p: Point, a: Point, b: Point): boolean {
  const [ax, ay, bx, by, px, py] = [a.x, a.y, b.x, b.y, p.x, p.y].map(exactValue);
  if (exactOrientation(ax, ay, bx, by, px, py) !== 0) return false;
  const dot = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
  const length = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
  return dot >= 0n && dot <= length;
}

/** Whether p lies exactly on the line through a and b. */
function onLine(p: Point, a: Point, b: Point): boolean {
  const [ax, ay, bx, by, px, py] = [a.x, a.y, b.x, b.y, p.x, p.y].map(exactValue);
  return exactOrientation(ax, ay, bx, by, px, py) === 0;
}

function straightCubicHits(line: PaintEdge, curve: Cubic, budget: PaintBudget): Hit[] | undefined {
  const [a, , , b] = line.curve;
  const [ax, ay, bx, by] = [a.x, a.y, b.x, b.y].map(exactValue);
  const sides = curve.map((p) => exactOrientation(ax, ay, bx, by, exactValue(p.x), exactValue(p.y)));
  if (sides.every((s) => s >= 0) || sides.every((s) => s <= 0)) {
    const hits: Hit[] = [];
    for (const [u, p] of [
      [0, curve[0]],
      [1, curve[3]],
    ] as const) {
      if (onSegmentExactly(p, a, b)) hits.push({ t: projectOnSegment(p, a, b), u, point: p });
    }
    return hits;
  }
  const found = curveIntersections(straightAsCubic(line), curve, budget, true, true);
  if (found === null) return undefined;
  return found.map((hit) => {
    const point = hit.u === 0 ? curve[0] : hit.u === 1 ? curve[3] : hit.point;
    const u = hit.u === 0 || hit.u === 1 ? hit.u : (chordParameter(curve, point, budget) ?? hit.u);
    return { t: projectOnSegment(point, a, b), u, point };
  });
}

/**
 * The cubic's parameter at a point, by 54 bisection steps along the cubic's own chord: where the
 * curve advances monotonically along its chord, the parameter whose projection matches the point's.
 */
function chordParameter(curve: Cubic, point: Point, budget: PaintBudget): number | undefined {
  const [p0, , , p3] = curve;
  const dx = p3.x - p0.x;
  const dy = p3.y - p0.y;
  const along = (p: Point) => (p.x - p0.x) * dx + (p.y - p0.y) * dy;
  const steps = curve.map(along);
  if (!(steps[0] <= steps[1] && steps[1] <= steps[2] && steps[2] <= steps[3] && steps[0] < steps[3])) return undefined;
  const target = along(point);
  let low = 0;
  let high = 1;
  for (let step = 0; step < 54; step += 1) {
    chargeBudget(budget);
    const mid = (low + high) / 2;
    if (along(cubicPoint(curve, mid)) < target) low = mid;
    else high = mid;
  }
  return (low + high) / 2;
}

function sharedEnd(a: Cubic, b: Cubic): Cubic[] | undefined {
  if (samePoint(a[3], b[0])) return [a, b];
  if (samePoint(b[3], a[0])) return [b, a];
  if (samePoint(a[0], b[0])) return [[a[3], a[2], a[1], a[0]], b];
  if (samePoint(a[3], b[3])) return [a, [b[3], b[2], b[1], b[0]]];
  return undefined;
}

function edgeHits(upper: PaintEdge, boundary: PaintEdge, budget: PaintBudget, slack: number): Hit[] | undefined {
  chargeBudget(budget);
  if (!upper.cubic && !boundary.cubic) {
    return exactSegmentIntersection(upper.curve[0], upper.curve[3], boundary.curve[0], boundary.curve[3]);
  }
  if (!upper.cubic) return straightCubicHits(upper, boundary.curve, budget);
  if (!boundary.cubic) {
    const hits = straightCubicHits(boundary, upper.curve, budget);
    return hits?.map((hit) => ({ t: hit.u, u: hit.t, point: hit.point }));
  }
  const a = upper.curve;
  const b = boundary.curve;
  const identical = a.every((p, i) => samePoint(p, b[i])) || a.every((p, i) => samePoint(p, b[3 - i]));
  if (identical) return [];
  const chain = sharedEnd(a, b);
  if (chain) {
    const ends = [a[0], a[3]].filter((p) => samePoint(p, b[0]) || samePoint(p, b[3]));
    if (ends.length === 1) {
      try {
        proveCurveClearance([chain], false, slack, true, false, { used: 0 }, true);
        const p = ends[0];
        return [{ t: samePoint(p, a[0]) ? 0 : 1, u: samePoint(p, b[0]) ? 0 : 1, point: p }];
      } catch (error) {
        if (!(error instanceof Error) || error.message !== 'Fitted join cannot be separated') return undefined;
      }
    }
  }
  const found = curveIntersections(a, b, budget, true, true);
  return found ?? undefined;
}

/**
 * Depths of a shape's rings; two even-odd rings that cross each other are first cut at their
 * certified crossings and reassembled into the faces they bound (the filled parts of the shape),
 * whose depths are then proved. Answers the rings to use with their depths.
 */
export function crossingRingDepths(rings: PaintEdge[][], budget: PaintBudget, slack: number): { rings: PaintEdge[][]; depths: number[] } {
  try {
    return { rings, depths: edgeRingDepths(rings, budget) };
  } catch (error) {
    if (!(error instanceof Error) || error.message !== 'Outline crosses or has insufficient fitting clearance' || rings.length !== 2) throw error;
    const faces = uncrossedFaces(rings, budget, slack);
    if (!faces) throw error;
    return { rings: faces, depths: edgeRingDepths(faces, budget) };
  }
}

/** The faces of two crossing rings under the even-odd rule, or nothing when the crossings are undecided. */
function uncrossedFaces(rings: PaintEdge[][], budget: PaintBudget, slack: number): PaintEdge[][] | undefined {
  // Both rings run with positive area, so that a piece outside the other ring bounds the shape as it runs.
  const [first, second] = rings.map((ring) => (ringArea(ring) < 0 ? reverseRing(ring) : ring));
  const cutsOf = (ring: PaintEdge[]) => ring.map((): Cut[] => []);
  const cutsA = cutsOf(first);
  const cutsB = cutsOf(second);
  let crossings = 0;
  for (let i = 0; i < first.length; i += 1) {
    for (let j = 0; j < second.length; j += 1) {
      const hits = edgeHits(first[i], second[j], budget, slack);
      if (!hits) return undefined;
      for (const hit of hits) {
        // A crossing at an edge's end is not decided here.
        if (hit.t <= 0 || hit.t >= 1 || hit.u <= 0 || hit.u >= 1) return undefined;
        cutsA[i].push({ t: hit.t, point: hit.point });
        cutsB[j].push({ t: hit.u, point: hit.point });
        crossings += 1;
      }
    }
  }
  if (crossings === 0 || crossings % 2 === 1) return undefined;
  const tolerance = 16 * EPS * Math.max(1, ...rings.flat().flatMap((edge) => edge.curve.flatMap((p) => [Math.abs(p.x), Math.abs(p.y)])));
  const piecesA = first.flatMap((edge, i) => cutEdge(edge, cutsA[i], tolerance));
  const piecesB = second.flatMap((edge, j) => cutEdge(edge, cutsB[j], tolerance));
  const insideA = edgeRingInsideTest(first, budget, true);
  const insideB = edgeRingInsideTest(second, budget, true);
  // Inside the other ring a piece bounds the other ring's part of the shape: it runs reversed.
  const oriented = (pieces: PaintEdge[], insideOther: (edge: PaintEdge) => boolean) =>
    pieces.map((piece) => {
      chargeBudget(budget);
      return insideOther(piece) ? reverseEdge(piece) : piece;
    });
  const faces = assemblePaintFaces([oriented(piecesA, insideB), oriented(piecesB, insideA)], [], budget);
  // Each face starts at a crossing, where it meets the other faces, so that their nesting is proved there.
  const crossingKeys = new Set(cutsA.flat().map((cut) => `${cut.point.x},${cut.point.y}`));
  return faces?.map((face) => {
    const k = face.findIndex((edge) => crossingKeys.has(`${edge.curve[0].x},${edge.curve[0].y}`));
    return k > 0 ? [...face.slice(k), ...face.slice(0, k)] : face;
  });
}

/** The upper shape's rings, depths and inside test, computed once per upper shape. */
function prepareUpper(upper: Shape, ink: boolean, cache: UpperCache | undefined, budget: PaintBudget): Required<UpperCache> & { closed: boolean[] } {
  const set = cache?.rings ? { rings: cache.rings, closed: cache.rings.map(() => !ink) } : paintRingSet(upper, ink);
  let rings = set.rings;
  let depths = cache?.depths ?? rings.map(() => 0);
  if (!ink) {
    if (!cache?.depths) ({ rings, depths } = crossingRingDepths(rings, budget, 64 * EPS * ringScale(rings)));
    rings = orientByDepth(rings, depths);
  }
  const inside = cache?.inside ?? edgeRingInsideTest(rings.flat(), budget, true);
  if (cache) Object.assign(cache, { rings, depths, inside });
  return { rings, depths, inside, closed: set.closed };
}

interface PieceRef {
  edge: PaintEdge;
  key: string;
}

function piecesOf(boundary: Boundary, reversed: boolean): PaintEdge[] {
  return reversed ? [...boundary.pieces].reverse().map(reverseEdge) : boundary.pieces;
}

/** Chains pieces into closed rings; nothing when an end is not used by exactly two pieces. */
function chainRings(pieces: PaintEdge[], budget: PaintBudget): PaintEdge[][] | undefined {
  const byStart = new Map<string, number[]>();
  pieces.forEach((piece, i) => {
    const key = `${piece.curve[0].x},${piece.curve[0].y}`;
    byStart.set(key, [...(byStart.get(key) ?? []), i]);
  });
  for (const list of byStart.values()) if (list.length !== 1) return undefined;
  const used = new Set<number>();
  const rings: PaintEdge[][] = [];
  for (let i = 0; i < pieces.length; i += 1) {
    if (used.has(i)) continue;
    const ring: PaintEdge[] = [];
    let at = i;
    while (!used.has(at)) {
      chargeBudget(budget);
      used.add(at);
      ring.push(pieces[at]);
      const end = pieces[at].curve[3];
      const next = byStart.get(`${end.x},${end.y}`);
      if (!next) return undefined;
      at = next[0];
    }
    if (at !== i) return undefined;
    if (ring.length < 2 || (ring.length === 2 && !ring.some((edge) => edge.cubic))) return undefined;
    rings.push(ring);
  }
  return rings;
}

/**
 * Groups rings into polygons: positive rings are outers, each negative ring a hole of the smallest
 * outer that holds one of its piece midpoints. A midpoint within 2/64 of an outer's flattened outline
 * is no witness; when every midpoint is that close, the exact edge test decides.
 */
function nestRings(rings: PaintEdge[][], budget: PaintBudget): PaintEdge[][][] {
  const areas = rings.map(ringArea);
  const flats = flattenRings(rings, budget);
  const outers = rings.map((_, r) => r).filter((r) => areas[r] > 0);
  const polygons = new Map<number, PaintEdge[][]>(outers.map((r) => [r, [rings[r]]]));
  const exactTests = new Map<number, (edge: PaintEdge) => boolean>();
  rings.forEach((ring, r) => {
    if (areas[r] > 0) return;
    if (!(areas[r] < 0)) throw new Error('Ambiguous paint nesting');
    const witnesses = ring.map((edge) => cubicPoint(edge.curve, 0.5));
    let best = -1;
    for (const o of outers) {
      chargeBudget(budget, witnesses.length);
      const clear = witnesses.filter((w) => outlineDistance(flats[o], w) > WITNESS_CLEARANCE);
      let holds: boolean;
      if (clear.length > 0) {
        holds = clear.some((w) => insidePolygon(flats[o], w));
      } else {
        let test = exactTests.get(o);
        if (!test) exactTests.set(o, (test = edgeRingInsideTest(rings[o], budget, true)));
        holds = ring.some((edge) => test!(edge));
      }
      if (holds && (best < 0 || areas[o] < areas[best])) best = o;
    }
    if (best < 0) throw new Error('Ambiguous paint nesting');
    polygons.get(best)!.push(ring);
  });
  return outers.map((r) => polygons.get(r)!);
}

const WITNESS_CLEARANCE = 2 / 64;

/** Distance from a point to a closed polyline. */
function outlineDistance(line: Point[], p: Point): number {
  let best = Infinity;
  for (let i = 0; i < line.length; i += 1) best = Math.min(best, pointSegmentDistance(p, line[i], line[(i + 1) % line.length]));
  return best;
}

function checkLimits(shapes: Shape[]): void {
  for (const shape of shapes) {
    const edges = (shape.contours ?? []).reduce((sum, contour) => sum + contour.length, 0) + (shape.nodes?.length ?? 0) + shape.points.length;
    if (edges > VECTOR_POINT_LIMIT) throw new Error('Shared paint partition limit reached');
    const values: number[] = [shape.x, shape.y, shape.width, shape.height];
    for (const contour of shape.contours ?? []) {
      if (contour.length > 10_000) throw new Error('Shared paint partition limit reached');
      for (const node of contour) values.push(node.x, node.y, node.in?.x ?? 0, node.in?.y ?? 0, node.out?.x ?? 0, node.out?.y ?? 0);
    }
    if ((shape.contours?.length ?? 0) > 10_000) throw new Error('Shared paint partition limit reached');
    for (const node of shape.nodes ?? []) values.push(node.x, node.y);
    for (const p of shape.points) values.push(p.x, p.y);
    if (shape.pivot) values.push(shape.pivot.x, shape.pivot.y);
    if (!values.every((v) => Number.isFinite(v) && Math.abs(v) <= LIMIT)) throw new Error('Shared paint partition limit reached');
  }
}

/**
 * Overlays the upper shape on the lower shapes in one of four modes and answers the rebuilt shapes,
 * or nothing when any step fails (unsupported contour, budget, undecided geometry, inconsistent rings).
 */
export function sharedPaintPartition(
  lower: Shape[],
  upper: Shape,
  mode: PartitionMode,
  options?: PartitionOptions,
  cache?: UpperCache,
  budget: PaintBudget = { remaining: PARTITION_BUDGET },
  replay?: ReplayOptions,
): PaintPartition | undefined {
  try {
    return partition(lower, upper, mode, options, cache, budget, replay);
  } catch {
    return undefined;
  }
}

/**
 * The partition with its failures thrown as sentences, for callers that report them. Pieces with
 * their own control bounds are partitioned at a common origin: an ink cut involving them uses only
 * that partition (and declines with options); a paint overlay that asks for nothing tries it first.
 */
export function partition(
  lower: Shape[],
  upper: Shape,
  mode: PartitionMode,
  options: PartitionOptions | undefined,
  cache: UpperCache | undefined,
  budget: PaintBudget,
  replay?: ReplayOptions,
): PaintPartition | undefined {
  if ([upper, ...lower].some((shape) => shape.controlBounds === true)) {
    const atOrigin = () => partitionAtCommonOrigin(lower, upper, mode, (movedLower, movedUpper) => partitionInPlace(movedLower, movedUpper, mode, options, undefined, budget, replay));
    if (mode === 'ink') return options === undefined ? atOrigin() : undefined;
    if (mode === 'paint' && !options?.stroke && !options?.removeCoveredInk && !options?.rejectCoincidentInk) {
      try {
        const placed = atOrigin();
        if (placed) return placed;
      } catch {
        // The plain partition below answers.
      }
    }
  }
  return partitionInPlace(lower, upper, mode, options, cache, budget, replay);
}

/** What the stages of one partition share: its inputs, the prepared upper shape and the snapping distances. */
interface PartitionRun {
  upper: Shape;
  mode: PartitionMode;
  options: PartitionOptions | undefined;
  budget: PaintBudget;
  replay: ReplayOptions | undefined;
  ink: boolean;
  strokeLines: boolean;
  top: ReturnType<typeof prepareUpper>;
  tolerance: number;
  slack: number;
}

/** The boundaries of the lower shapes and where they meet the upper shape's edges. */
interface BoundaryIndex {
  list: Boundary[];
  query: ReturnType<typeof boundsIndex>;
  /** Upper cubics lying along a lower cubic, with the boundaries they lie on. */
  lyingOn: Map<PaintEdge, Set<Boundary>>;
}

/** What the partition produces as its stages run. */
interface PartitionOutput {
  background: Map<Shape, Shape[]>;
  foreground: Shape;
  selection: PaintPartition['selection'];
  contact: boolean;
  strokes: Shape[];
}

/** The lower shapes as rings of shared boundary records, one record per distinct edge; every point grows the scale. */
function collectLowers(lower: Shape[], strokeLines: boolean, budget: PaintBudget, grow: (p: Point) => void): { lowers: LowerShape[]; boundaries: Map<string, Boundary> } {
  const boundaries = new Map<string, Boundary>();
  const lowers: LowerShape[] = lower.map((shape) => {
    const isLine = strokeLines && shape.kind !== 'brush' && shape.strokeWidth > 0 && (shape.fillEnabled === false || shape.closed !== true);
    const set = paintRingSet(shape, isLine);
    let rings = set.rings;
    if (!isLine) {
      const proved = crossingRingDepths(rings, budget, 64 * EPS * ringScale(rings));
      rings = orientByDepth(proved.rings, proved.depths);
    }
    const refs = rings.map((ring) =>
      ring.map((edge) => {
        chargeBudget(budget);
        edge.curve.forEach(grow);
        const c = canonical(edge);
        let boundary = boundaries.get(c.key);
        if (!boundary) {
          boundary = { edge: c.edge, cuts: [], pieces: [], contacted: false, stroke: isLine, shared: [] };
          boundaries.set(c.key, boundary);
        }
        return { boundary, reversed: c.reversed };
      }),
    );
    return { shape, rings: refs, allEdges: rings.flat(), extent: pointsBox(rings.flat().flatMap((e) => e.curve)), stroke: isLine };
  });
  return { lowers, boundaries };
}

/** Snaps the ends of the upper edges and of the boundaries to shared vertices. */
function snapVertices(run: PartitionRun, boundaryList: Boundary[]): VertexRegistry {
  const registry = new VertexRegistry(run.tolerance);
  const resolveEdge = (edge: PaintEdge) => {
    edge.curve[0] = registry.resolve(edge.curve[0]);
    edge.curve[3] = registry.resolve(edge.curve[3]);
    if (!edge.cubic) {
      edge.curve[1] = edge.curve[0];
      edge.curve[2] = edge.curve[3];
    }
  };
  for (const ring of run.top.rings) ring.forEach(resolveEdge);
  boundaryList.forEach((b) => resolveEdge(b.edge));
  return registry;
}

/**
 * Upper cubics that run along a lower cubic are cut so that the shared stretch is that lower curve;
 * an upper cubic lying within a lower one cuts that lower edge at its ends and becomes its piece there.
 */
function cutAlongLowerCubics(run: PartitionRun, boundaries: BoundaryIndex): PaintEdge[][] {
  const { tolerance, slack, budget } = run;
  const equal = (a: Point, b: Point) => Math.abs(a.x - b.x) <= tolerance && Math.abs(a.y - b.y) <= tolerance;
  const { lyingOn } = boundaries;
  return run.top.rings.map((ring) => {
    if (run.ink || run.mode === 'selection') return ring;
    return ring.flatMap((edge) => {
      if (!edge.cubic) return [edge];
      for (const index of boundaries.query(pointsBox(edge.curve), slack)) {
        const boundary = boundaries.list[index];
        const other = boundary.edge;
        if (!other.cubic) continue;
        chargeBudget(budget);
        const within = curveOnCurve(edge.curve, other.curve, equal, budget);
        if (!within) {
          const along = curveOnCurve(other.curve, edge.curve, equal, budget);
          if (!along) continue;
          const [s, e] = [Math.min(along.start, along.end), Math.max(along.start, along.end)];
          if (s === 0 && e === 1) continue;
          const piece = along.start < along.end ? edge : reverseEdge(edge);
          boundary.shared.push(piece);
          boundary.cuts.push({ t: s, point: piece.curve[0] }, { t: e, point: piece.curve[3] });
          boundary.contacted = true;
          if (!lyingOn.has(edge)) lyingOn.set(edge, new Set());
          lyingOn.get(edge)!.add(boundary);
          continue;
        }
        const [s, e] = [Math.min(within.start, within.end), Math.max(within.start, within.end)];
        const shared = within.start < within.end ? other : reverseEdge(other);
        const pieces: PaintEdge[] = [];
        if (s > 0) pieces.push({ curve: [edge.curve[0], ...subCurve(edge.curve, 0, s).slice(1, 3), shared.curve[0]] as Cubic, cubic: true });
        pieces.push(shared);
        if (e < 1) pieces.push({ curve: [shared.curve[3], ...subCurve(edge.curve, e, 1).slice(1, 3), edge.curve[3]] as Cubic, cubic: true });
        if (pieces.some((piece) => samePoint(piece.curve[0], piece.curve[3]))) throw new Error('Ambiguous shared paint interval');
        return pieces;
      }
      return [edge];
    });
  });
}

/** Intersections of every upper edge with the nearby boundaries, recorded as cuts on both; answers the upper cuts and the junctions the ink was moved to. */
function intersectBoundaries(run: PartitionRun, upperRings: PaintEdge[][], boundaries: BoundaryIndex, registry: VertexRegistry): { upperCuts: Cut[][][]; refinedAt: Set<Point> } {
  const { budget, slack, replay } = run;
  const upperCuts = upperRings.map((ring) => ring.map((): Cut[] => []));
  const junctions = run.ink ? junctionIndex(boundaries.list) : undefined;
  const refinedAt = new Set<Point>();
  upperRings.forEach((ring, r) =>
    ring.forEach((edge, k) => {
      for (const index of boundaries.query(pointsBox(edge.curve), slack)) {
        const boundary = boundaries.list[index];
        // An upper cubic lying on this boundary meets it along its whole length: it is cut above.
        if (boundaries.lyingOn.get(edge)?.has(boundary)) continue;
        const hits = edgeHits(edge, boundary.edge, budget, slack);
        if (!hits) throw new Error('Ambiguous paint boundary');
        for (const hit of hits) {
          let point = registry.resolve(
            hit.t === 0 ? edge.curve[0] : hit.t === 1 ? edge.curve[3] : hit.u === 0 ? boundary.edge.curve[0] : hit.u === 1 ? boundary.edge.curve[3] : hit.point,
          );
          let u = boundary.edge.cubic ? hit.u : projectOnSegment(point, boundary.edge.curve[0], boundary.edge.curve[3]);
          if (junctions && !edge.cubic && (u <= 128 * EPS || u >= 1 - 128 * EPS)) {
            const end = u <= 128 * EPS ? boundary.edge.curve[0] : boundary.edge.curve[3];
            if (!samePoint(point, end) && passesJunction(edge, end, junctions)) {
              replay?.capture?.candidates.push(end);
              if (replay?.replay) {
                // The ink is cut at the junction itself: it meets the boundary at its end.
                point = end;
                u = end === boundary.edge.curve[0] ? 0 : 1;
                refinedAt.add(end);
              }
            }
          }
          const t = edge.cubic ? hit.t : projectOnSegment(point, edge.curve[0], edge.curve[3]);
          upperCuts[r][k].push({ t, point });
          boundary.cuts.push({ t: u, point });
          boundary.contacted = true;
        }
      }
    }),
  );
  return { upperCuts, refinedAt };
}

/**
 * Where a straight upper edge runs along a straight boundary, every cut of the upper edge within
 * the shared stretch cuts the boundary too, so that the shared stretch has the same pieces in both.
 */
function shareCollinearCuts(run: PartitionRun, upperRings: PaintEdge[][], upperCuts: Cut[][][], boundaries: BoundaryIndex): void {
  upperRings.forEach((ring, r) =>
    ring.forEach((edge, k) => {
      if (edge.cubic) return;
      const [a, , , b] = edge.curve;
      for (const index of boundaries.query(pointsBox(edge.curve), run.slack)) {
        const boundary = boundaries.list[index];
        const [c, , , d] = boundary.edge.curve;
        if (boundary.edge.cubic || !onLine(c, a, b) || !onLine(d, a, b)) continue;
        chargeBudget(run.budget);
        for (const cut of upperCuts[r][k]) {
          if (samePoint(cut.point, c) || samePoint(cut.point, d) || !onSegmentExactly(cut.point, c, d)) continue;
          if (boundary.cuts.some((other) => samePoint(other.point, cut.point))) continue;
          boundary.cuts.push({ t: projectOnSegment(cut.point, c, d), point: cut.point });
        }
      }
    }),
  );
}

/** Cuts the upper edges and the boundaries at their cuts; upper cubics lying on a boundary replace its piece there. */
function cutAll(run: PartitionRun, upperRings: PaintEdge[][], upperCuts: Cut[][][], boundaryList: Boundary[]): PaintEdge[][][] {
  const { tolerance } = run;
  const upperPieces = upperRings.map((ring, r) =>
    ring.map((edge, k) => {
      if (!run.ink || edge.cubic) return cutEdge(edge, upperCuts[r][k], tolerance);
      try {
        return cutEdge(edge, upperCuts[r][k], tolerance);
      } catch (error) {
        // A straight ink edge whose cuts cannot be ordered by parameter is cut in exact order.
        const exact = exactlyOrderedPieces(edge, upperCuts[r][k], boundaryList, run.budget);
        if (!exact) throw error;
        return exact;
      }
    }),
  );
  for (const boundary of boundaryList) {
    boundary.pieces = cutEdge(boundary.edge, boundary.cuts, tolerance);
    for (const piece of boundary.shared) {
      const k = boundary.pieces.findIndex((p) => samePoint(p.curve[0], piece.curve[0]) && samePoint(p.curve[3], piece.curve[3]));
      if (k < 0) throw new Error('Ambiguous shared paint interval');
      boundary.pieces[k] = piece;
    }
  }
  return upperPieces;
}

/** The pieces of the upper shape with their keys, and the set of those keys. */
interface UpperPieces {
  all: PieceRef[];
  keys: Set<string>;
}

/** Ink over a lower fill: the fill is divided into the faces the ink's pieces inside it bound. */
function inkOverFill(run: PartitionRun, item: LowerShape, pieces: PaintEdge[][], lowerKeys: Set<string>, lowerTest: (edge: PaintEdge) => boolean, near: (edge: PaintEdge) => boolean, upper: UpperPieces, out: PartitionOutput): void {
  const inner = upper.all.filter((piece) => near(piece.edge) && !lowerKeys.has(piece.key) && !lowerKeys.has(edgeKey(reverseEdge(piece.edge))) && lowerTest(piece.edge));
  if (inner.length === 0) return;
  out.contact = true;
  const faces = assemblePaintFaces(pieces, inner.map((piece) => piece.edge), run.budget);
  if (!faces) throw new Error('Ambiguous paint boundary');
  const polygons = nestRings(faces.filter((face) => ringArea(face) !== 0), run.budget);
  out.background.set(item.shape, polygons.map((rings, i) => fillShapeFromRings(item.shape, rings, i === 0 ? item.shape.id : newId())));
}

/** The lower fill's pieces inside and outside the upper shape, and the upper pieces inside and outside the lower fill. */
function classifyPieces(run: PartitionRun, flat: PaintEdge[], lowerKeys: Set<string>, lowerTest: (edge: PaintEdge) => boolean, near: (edge: PaintEdge) => boolean, upper: UpperPieces) {
  const { budget } = run;
  const upperTest = run.top.inside;
  const inside: PaintEdge[] = [];
  const outside: PaintEdge[] = [];
  let coincident = false;
  for (const edge of flat) {
    chargeBudget(budget);
    const key = edgeKey(edge);
    if (upper.keys.has(key)) {
      coincident = true;
      inside.push(edge);
    } else if (upper.keys.has(edgeKey(reverseEdge(edge)))) {
      coincident = true;
      outside.push(edge);
    } else if (upperTest(edge)) {
      inside.push(edge);
    } else {
      outside.push(edge);
    }
  }
  const upperInside: PaintEdge[] = [];
  const upperOutside: PaintEdge[] = [];
  for (const piece of upper.all) {
    chargeBudget(budget);
    if (lowerKeys.has(piece.key) || lowerKeys.has(edgeKey(reverseEdge(piece.edge)))) continue;
    if (near(piece.edge) && lowerTest(piece.edge)) upperInside.push(piece.edge);
    else upperOutside.push(piece.edge);
  }
  return { inside, outside, coincident, upperInside, upperOutside };
}

/**
 * Partitions each lower fill by the upper shape: ink divides it, a selection splits it into inside and
 * outside, paint removes what it covers (a union with one lower shape may merge into one foreground).
 * Answers a whole partition when a selection leaves a lower shape whole on one side.
 */
function partitionLowerFills(run: PartitionRun, lowers: LowerShape[], upper: UpperPieces, out: PartitionOutput): PaintPartition | undefined {
  const { budget, slack, mode, options } = run;
  for (const item of lowers) {
    if (item.stroke) continue;
    const pieces = item.rings.map((ring) => ring.flatMap(({ boundary, reversed }) => piecesOf(boundary, reversed)));
    const flat = pieces.flat();
    const lowerKeys = new Set(flat.map(edgeKey));
    const lowerTest = edgeRingInsideTest(item.allEdges, budget, true);
    const near = (edge: PaintEdge) => {
      const box = pointsBox(edge.curve);
      return box.right >= item.extent.left - slack && box.left <= item.extent.right + slack && box.bottom >= item.extent.top - slack && box.top <= item.extent.bottom + slack;
    };
    if (run.ink) {
      inkOverFill(run, item, pieces, lowerKeys, lowerTest, near, upper, out);
      continue;
    }
    const { inside, outside, coincident, upperInside, upperOutside } = classifyPieces(run, flat, lowerKeys, lowerTest, near, upper);
    if (mode === 'selection') {
      const insideRings = [...inside, ...upperInside];
      const outsideRings = [...outside, ...upperInside.map(reverseEdge)];
      if (inside.length + upperInside.length === 0 || outside.length === 0) {
        const whole = inside.length + upperInside.length > 0;
        return {
          foreground: run.upper,
          background: new Map(),
          strokes: [],
          selection: { inside: whole ? [item.shape] : [], outside: whole ? [] : [item.shape] },
        };
      }
      const insideShapes = buildFills(item.shape, insideRings, budget, true);
      const outsideShapes = buildFills(item.shape, outsideRings, budget, false);
      out.background.set(item.shape, [...insideShapes, ...outsideShapes]);
      out.selection = { inside: insideShapes, outside: outsideShapes };
      continue;
    }
    if (!coincident && inside.length === 0 && upperInside.length === 0) continue;
    if (mode === 'union' && lowers.length === 1 && !options?.stroke) {
      const sameDirection = upper.all.filter((piece) => lowerKeys.has(piece.key)).map((piece) => piece.edge);
      const merged = chainRings([...outside.filter((edge) => !upper.keys.has(edgeKey(reverseEdge(edge)))), ...upperOutside, ...sameDirection], budget);
      if (merged) {
        const polygons = nestRings(merged, budget);
        if (polygons.length === 1) {
          out.foreground = fillShapeFromRings(run.upper, polygons[0]);
          out.background.set(item.shape, []);
          continue;
        }
      }
    }
    if (inside.length === 0 && upperInside.length === 0) continue;
    const remaining = [...outside, ...upperInside.map(reverseEdge)];
    out.background.set(item.shape, buildFills(item.shape, remaining, budget, true));
  }
  return undefined;
}

/**
 * Ink: lower lines first: their runs that start along the upper ink are dropped, the ink taking their
 * place (or the partition refuses coincident ink). Upper chains lying on a kept lower line are
 * already drawn there and are dropped; the rest of the upper line is split at its contacts.
 */
function splitInkLines(run: PartitionRun, lowers: LowerShape[], upperPieces: PaintEdge[][][], cutPoints: Set<Point>, isUpperPiece: (edge: PaintEdge) => boolean, boundaryList: Boundary[], out: PartitionOutput): void {
  const { options, upper } = run;
  const { strokes } = out;
  const lineKeys = new Set<string>();
  for (const item of lowers) {
    if (!item.stroke) continue;
    const touched = item.rings.flat().some(({ boundary }) => boundary.contacted) || options?.rejectCoincidentInk;
    const runs = lineRuns(item, cutPoints);
    const kept = touched ? runs.filter((run) => !isUpperPiece(run.edges[0])) : runs;
    if (options?.rejectCoincidentInk && kept.length < runs.length) throw new Error(COINCIDENT_INK);
    for (const run of kept) for (const edge of run.edges) lineKeys.add(edgeKey(edge)), lineKeys.add(edgeKey(reverseEdge(edge)));
    if (!touched || (kept.length === runs.length && kept.length === 1)) continue;
    out.contact = true;
    out.background.set(
      item.shape,
      kept.map((run, i) => placeLine(item.shape, run.edges, i === 0 ? item.shape.id : newId(), run.closed)),
    );
  }
  upperPieces.forEach((ring, r) => {
    const chain = ring.flat();
    const runs: PaintEdge[][] = [[]];
    for (const edge of chain) {
      const current = runs[runs.length - 1];
      current.push(edge);
      if (cutPoints.has(edge.curve[3])) runs.push([]);
    }
    for (const line of runs) {
      if (line.length === 0) continue;
      if (options?.rejectCoincidentInk && line.some((edge) => lineKeys.has(edgeKey(edge)))) throw new Error(COINCIDENT_INK);
      if (line.every((edge) => lineKeys.has(edgeKey(edge)))) continue;
      const closedLoop = run.top.closed[r] && runs.length === 1;
      strokes.push(placeLine(upper, line, strokes.length === 0 ? upper.id : newId(), closedLoop));
    }
  });
  if (boundaryList.some((b) => b.contacted)) out.contact = true;
}

/**
 * Lower stroke lines under painted or united paint: the runs the upper shape covers are removed
 * with covered ink, or else divide the upper fill and stay above it; the runs outside stay.
 * Answers whether any line was covered, and the rebuilt upper artwork under the stroke option.
 */
function coverStrokeLines(run: PartitionRun, lowers: LowerShape[], upperPieces: PaintEdge[][][], cutPoints: Set<Point>, isUpperPiece: (edge: PaintEdge) => boolean, out: PartitionOutput): { covered: boolean; upperArtwork?: Shape[] } {
  const { options, upper, budget, top } = run;
  let covered = false;
  const dividers: PaintEdge[] = [];
  const copies: Shape[] = [];
  for (const item of lowers) {
    if (!item.stroke) continue;
    const runs = lineRuns(item, cutPoints);
    const inside = runs.map((line) => {
      const probe = line.edges.find((edge) => !isUpperPiece(edge));
      return probe !== undefined && top.inside(probe);
    });
    if (!inside.some(Boolean)) continue;
    covered = true;
    if (!options?.removeCoveredInk) {
      // Covered ink that stays must divide the upper fill, which only the stroke option rebuilds.
      if (!options?.stroke) throw new Error('Ambiguous paint boundary');
      runs.forEach((line, k) => {
        if (!inside[k]) return;
        checkDivider(line, cutPoints, upperPieces);
        dividers.push(...line.edges);
        copies.push(placeLine(item.shape, line.edges, newId(), line.closed));
      });
    }
    const outside = runs.filter((_, k) => !inside[k]);
    out.background.set(
      item.shape,
      outside.map((line, i) => placeLine(item.shape, line.edges, i === 0 ? item.shape.id : newId(), line.closed)),
    );
  }
  if (!options?.stroke) return { covered };
  checkDividersApart(dividers, budget, run.slack);
  const fillOnly: Shape = { ...upper, strokeWidth: 0 };
  const pieces = upperPieces.map((ring) => ring.flat());
  const faces = dividers.length > 0 ? assemblePaintFaces(pieces, dividers, budget) : pieces;
  if (!faces) throw new Error('Ambiguous paint boundary');
  const polygons = nestRings(faces.filter((face) => ringArea(face) !== 0), budget);
  const fills = polygons.map((rings, i) => fillShapeFromRings(fillOnly, rings, i === 0 ? upper.id : newId()));
  // The upper shape's own stroke runs along its cut outline, one closed line per ring.
  const outlines = upperPieces.map((ring) => placeLine(upper, ring.flat(), newId(), true));
  if (fills.length > 0) out.foreground = fills[0];
  return { covered, upperArtwork: [...fills, ...copies, ...outlines] };
}

function partitionInPlace(
  lower: Shape[],
  upper: Shape,
  mode: PartitionMode,
  options: PartitionOptions | undefined,
  cache: UpperCache | undefined,
  budget: PaintBudget,
  replay?: ReplayOptions,
): PaintPartition | undefined {
  const ink = mode === 'ink';
  const strokeLines = ink || options !== undefined;
  // With the stroke option the upper shape's fill is partitioned; its stroke is rebuilt along the cut outline.
  const top = prepareUpper(options?.stroke && !ink ? { ...upper, strokeWidth: 0 } : upper, ink, cache, budget);
  if (!ink && top.depths.filter((depth) => depth % 2 === 1).length >= HOLE_LIMIT) throw new Error('Shared paint partition limit reached');
  let scale = 1;
  const grow = (p: Point) => {
    scale = Math.max(scale, Math.abs(p.x), Math.abs(p.y));
  };
  for (const ring of top.rings) for (const edge of ring) edge.curve.forEach(grow);
  const { lowers, boundaries: boundaryRecords } = collectLowers(lower, strokeLines, budget, grow);
  const run: PartitionRun = { upper, mode, options, budget, replay, ink, strokeLines, top, tolerance: 16 * EPS * scale, slack: 64 * EPS * scale };
  const boundaryList = [...boundaryRecords.values()];
  const registry = snapVertices(run, boundaryList);
  const boundaries: BoundaryIndex = { list: boundaryList, query: boundsIndex(boundaryList.map((b) => pointsBox(b.edge.curve))), lyingOn: new Map() };

  const upperRings = cutAlongLowerCubics(run, boundaries);
  const { upperCuts, refinedAt } = intersectBoundaries(run, upperRings, boundaries, registry);
  shareCollinearCuts(run, upperRings, upperCuts, boundaries);
  if (replay?.capture) replay.capture.refined = refinedAt.size;
  if (replay?.requireRefinement && refinedAt.size === 0) return undefined;
  const upperPieces = cutAll(run, upperRings, upperCuts, boundaryList);

  const allUpper: PieceRef[] = upperPieces.flat(2).map((edge) => ({ edge, key: edgeKey(edge) }));
  const upperKeys = new Set(allUpper.map((piece) => piece.key));
  const out: PartitionOutput = { background: new Map(), foreground: upper, selection: undefined, contact: false, strokes: [] };
  const whole = partitionLowerFills(run, lowers, { all: allUpper, keys: upperKeys }, out);
  if (whole) return whole;

  const cutPoints = new Set<Point>();
  for (const ring of upperCuts) for (const cuts of ring) for (const cut of cuts) cutPoints.add(cut.point);
  const isUpperPiece = (edge: PaintEdge) => upperKeys.has(edgeKey(edge)) || upperKeys.has(edgeKey(reverseEdge(edge)));
  if (ink) splitInkLines(run, lowers, upperPieces, cutPoints, isUpperPiece, boundaryList, out);
  const { covered, upperArtwork } = !ink && strokeLines ? coverStrokeLines(run, lowers, upperPieces, cutPoints, isUpperPiece, out) : { covered: false, upperArtwork: undefined };
  const { background, strokes, selection } = out;

  // In "union" mode over several lower shapes the upper shape is rebuilt from its pieces, cut where
  // the lower shapes meet it, so that it shares every seam vertex with the pieces of its paint.
  if (mode === 'union' && out.foreground === upper && !options?.stroke && background.size > 0 && upperPieces.some((ring) => ring.some((pieces) => pieces.length > 1))) {
    const polygons = nestRings(upperPieces.map((ring) => ring.flat()), budget);
    if (polygons.length === 1) out.foreground = fillShapeFromRings(upper, polygons[0]);
  }
  const foreground = out.foreground;
  const strokeChange = options?.stroke === true && (boundaryList.some((b) => b.contacted) || covered);
  if (background.size === 0 && foreground === upper && !(ink && out.contact) && !strokeChange) return undefined;
  const produced = [foreground, ...[...background.values()].flat(), ...strokes, ...(upperArtwork ?? [])].filter((shape) => shape !== upper);
  checkLimits(produced);
  if (replay?.capture) {
    const rebuilt = [...background.values()].flat();
    replay.capture.fills = rebuilt.filter((shape) => shape.fillEnabled !== false);
    replay.capture.outlines = rebuilt.filter((shape) => shape.fillEnabled === false);
    replay.capture.ink = strokes;
  }
  return upperArtwork ? { foreground, background, strokes, upperArtwork, selection } : { foreground, background, strokes, selection };
}

interface LineRun {
  edges: PaintEdge[];
  closed: boolean;
}

/** A lower stroke line's pieces split into runs at the contact points; a closed line joins its ends. */
function lineRuns(item: LowerShape, cutPoints: ReadonlySet<Point>): LineRun[] {
  const result: LineRun[] = [];
  for (const ring of item.rings) {
    const chain = ring.flatMap(({ boundary, reversed }) => piecesOf(boundary, reversed));
    if (chain.length === 0) continue;
    const runs: PaintEdge[][] = [[]];
    for (const edge of chain) {
      runs[runs.length - 1].push(edge);
      if (cutPoints.has(edge.curve[3])) runs.push([]);
    }
    if (runs[runs.length - 1].length === 0) runs.pop();
    const start = chain[0].curve[0];
    const end = chain[chain.length - 1].curve[3];
    const loop = samePoint(start, end);
    if (loop && runs.length > 1 && !cutPoints.has(end)) {
      // The run through the closing point continues across it.
      const last = runs.pop()!;
      runs[0] = [...last, ...runs[0]];
    }
    const whole = runs.length === 1 && loop && !cutPoints.has(end);
    for (const run of runs) result.push({ edges: run, closed: whole });
  }
  return result;
}

/** A covered run divides the upper fill only when it joins two points of one upper ring. */
function checkDivider(run: LineRun, cutPoints: ReadonlySet<Point>, upperPieces: PaintEdge[][][]): void {
  const first = run.edges[0].curve[0];
  const last = run.edges[run.edges.length - 1].curve[3];
  if (run.closed || samePoint(first, last)) throw new Error('Ambiguous paint boundary');
  if (!cutPoints.has(first) || !cutPoints.has(last)) return;
  const ringOf = (p: Point) => upperPieces.findIndex((ring) => ring.flat().some((edge) => samePoint(edge.curve[0], p)));
  const a = ringOf(first);
  if (a < 0 || a !== ringOf(last)) throw new Error('Ambiguous paint boundary');
}

/** Dividers of the upper fill may meet only at their ends. */
function checkDividersApart(edges: PaintEdge[], budget: PaintBudget, slack: number): void {
  if (edges.length < 2) return;
  const query = boundsIndex(edges.map((edge) => pointsBox(edge.curve)));
  edges.forEach((edge, i) => {
    for (const j of query(pointsBox(edge.curve), slack)) {
      if (j <= i) continue;
      const hits = edgeHits(edge, edges[j], budget, slack);
      if (!hits) throw new Error('Ambiguous paint boundary');
      const ends = [edges[j].curve[0], edges[j].curve[3]];
      if (hits.some((hit) => !ends.some((end) => samePoint(end, hit.point)) || (hit.t > 0 && hit.t < 1))) throw new Error('Ambiguous paint boundary');
    }
  });
}

/** Lower vertices where two or more boundaries end, with the direction each leaves in. */
function junctionIndex(boundaries: Boundary[]): Map<string, Point[]> {
  const leaving = new Map<string, Point[]>();
  const add = (at: Point, toward: Point) => {
    const key = `${at.x},${at.y}`;
    leaving.set(key, [...(leaving.get(key) ?? []), { x: toward.x - at.x, y: toward.y - at.y }]);
  };
  for (const { edge } of boundaries) {
    const [p0, p1, p2, p3] = edge.curve;
    add(p0, samePoint(p1, p0) ? (samePoint(p2, p0) ? p3 : p2) : p1);
    add(p3, samePoint(p2, p3) ? (samePoint(p1, p3) ? p0 : p1) : p2);
  }
  for (const [key, list] of leaving) if (list.length < 2) leaving.delete(key);
  return leaving;
}

/** Whether lower edges leave a junction on both sides of a straight ink edge's line. */
function passesJunction(ink: PaintEdge, junction: Point, junctions: Map<string, Point[]>): boolean {
  const directions = junctions.get(`${junction.x},${junction.y}`);
  if (!directions) return false;
  const [a, , , b] = ink.curve;
  const [dx, dy] = [b.x - a.x, b.y - a.y];
  const sides = directions.map((d) => exactOrientation(0n, 0n, exactValue(dx), exactValue(dy), exactValue(d.x), exactValue(d.y)));
  return sides.some((side) => side > 0) && sides.some((side) => side < 0);
}

/**
 * The pieces of a straight ink edge cut in exact order: along an axis-parallel edge by sorting the
 * exact points; otherwise crossings with cubics are first re-derived exactly. The points must be
 * strictly ordered along the edge, strictly between its ends. Nothing when they are not.
 */
function exactlyOrderedPieces(edge: PaintEdge, cuts: Cut[], boundaries: Boundary[], budget: PaintBudget): PaintEdge[] | undefined {
  const [a, , , b] = edge.curve;
  const axisParallel = a.x === b.x || a.y === b.y;
  const vertex = (p: Point) => boundaries.some((boundary) => boundary.edge.curve[0] === p || boundary.edge.curve[3] === p);
  const points: Point[] = [];
  for (const cut of cuts) {
    if (samePoint(cut.point, a) || samePoint(cut.point, b)) continue;
    const owner = axisParallel || vertex(cut.point) ? undefined : boundaries.find((boundary) => boundary.edge.cubic && boundary.cuts.some((other) => other.point === cut.point));
    if (owner) {
      // A crossing with a cubic: the exact crossing replaces it on both edges.
      const crossing = exactSegmentCubicCrossing(a, b, owner.edge.curve, budget);
      if (!crossing) return undefined;
      for (const other of owner.cuts) if (other.point === cut.point) other.t = crossing.u;
      cut.point.x = crossing.point.x;
      cut.point.y = crossing.point.y;
    }
    if (!points.some((p) => samePoint(p, cut.point))) points.push(cut.point);
  }
  const [ax, ay, bx, by] = [a.x, a.y, b.x, b.y].map(exactValue);
  const along = (p: Point) => (exactValue(p.x) - ax) * (bx - ax) + (exactValue(p.y) - ay) * (by - ay);
  const length = along(b);
  const keyed = points.map((p) => ({ p, s: along(p) }));
  keyed.sort((m, n) => (m.s < n.s ? -1 : m.s > n.s ? 1 : 0));
  for (let i = 0; i < keyed.length; i += 1) {
    chargeBudget(budget);
    if (!(keyed[i].s > 0n && keyed[i].s < length) || (i > 0 && keyed[i].s === keyed[i - 1].s)) return undefined;
  }
  const stops = [a, ...keyed.map((entry) => entry.p), b];
  return stops.slice(1).map((p, i) => ({ curve: [stops[i], stops[i], p, p], cubic: false }));
}

/**
 * One stroke line placed from its chain. Ink lines must keep their course once placed: along every
 * straight piece the placed stage points advance in the piece's direction, so that no contact
 * moved onto or past its neighbour.
 */
function placeLine(owner: Shape, chain: PaintEdge[], id: string, closed = false): Shape {
  const line = strokeShapeFromChain(owner, chain, id, closed);
  const locals = line.nodes ?? line.points;
  const placed = locals.map((p) => ({ x: line.x + p.x, y: line.y + p.y }));
  if (placed.length !== (closed ? chain.length : chain.length + 1)) throw new Error(SNAPPING_MESSAGE);
  chain.forEach((edge, k) => {
    const from = placed[k];
    const to = placed[(k + 1) % placed.length];
    const dx = edge.curve[3].x - edge.curve[0].x;
    const dy = edge.curve[3].y - edge.curve[0].y;
    if (!edge.cubic && !((to.x - from.x) * dx + (to.y - from.y) * dy > 0)) throw new Error(SNAPPING_MESSAGE);
  });
  return line;
}

function buildFills(owner: Shape, pieces: PaintEdge[], budget: PaintBudget, keepId: boolean): Shape[] {
  if (pieces.length === 0) return [];
  let rings = chainRings(pieces, budget);
  if (!rings) {
    rings = assemblePaintFaces([pieces], [], budget);
    if (!rings) throw new Error('Ambiguous paint boundary');
  }
  const polygons = nestRings(rings, budget);
  return polygons.map((polygon, i) => fillShapeFromRings(owner, polygon, i === 0 && keepId ? owner.id : newId()));
}

/** The union of two same-paint shapes when they touch or overlap, else nothing. */
export function mergeTouchingPaint(lower: Shape, upper: Shape, budget: PaintBudget): Shape | undefined {
  try {
    const a = paintRingSet(lower).rings.flat();
    const b = paintRingSet(upper).rings.flat();
    const insideOf = (ring: PaintEdge[]) => {
      const test = edgeRingInsideTest(ring, budget, true);
      return (edge: PaintEdge) => {
        try {
          return test(edge);
        } catch {
          return false;
        }
      };
    };
    const inA = insideOf(a);
    const inB = insideOf(b);
    if (!a.some(inB) && !b.some(inA)) return undefined;
    const result = partition([lower], upper, 'union', undefined, undefined, budget);
    if (result && result.background.get(lower)?.length === 0) return result.foreground;
    return undefined;
  } catch {
    return undefined;
  }
}
