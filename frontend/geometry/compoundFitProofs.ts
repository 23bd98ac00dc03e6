// Proofs that fitted curves keep the topology of the compound outline they replace.
import { boundsIndex, pointsBox } from './boundsIndex';
import { splitCubic } from './flattening';
import { flattenCommands } from './flattening';
import type { ContourPoint, Point } from '../document/records';
import { fitCurves, type JoinIssue } from './curveFitting';
import type { Box, Cubic } from './geometryTypes';
import { insidePolygon } from './hitTesting';
import type { PathCommand } from './pathCommandList';

export type CompoundMode = 'standard' | 'dense';

export interface CompoundNesting {
  parents: number[];
  depths: number[];
}

export interface WorkCounter {
  used: number;
}

const WORK_LIMIT = 200_000;
const DEPTH_LIMIT = 18;

function charge(work: WorkCounter, units = 1): void {
  work.used += units;
  if (work.used > WORK_LIMIT) throw new Error('Compound topology work limit reached');
}

const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });
const dot = (a: Point, b: Point) => a.x * b.x + a.y * b.y;
const len = (v: Point) => Math.sqrt(v.x * v.x + v.y * v.y);
const cross = (a: Point, b: Point) => a.x * b.y - a.y * b.x;

// The distance and the area below run once per sample of every fit and proof: they keep to plain numbers.
export function pointSegmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2)) : 0;
  const x = p.x - a.x - dx * t;
  const y = p.y - a.y - dy * t;
  return Math.sqrt(x * x + y * y);
}

/** Distance between segments ab and cd; 0 when they cross properly. */
export function segmentDistance(a: Point, b: Point, c: Point, d: Point): number {
  const o1 = cross(sub(b, a), sub(c, a));
  const o2 = cross(sub(b, a), sub(d, a));
  const o3 = cross(sub(d, c), sub(a, c));
  const o4 = cross(sub(d, c), sub(b, c));
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return 0;
  return Math.min(pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d), pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b));
}

/** Shoelace area, computed relative to the first point. */
export function signedArea(ring: readonly Point[]): number {
  if (ring.length === 0) return 0;
  const o = ring[0];
  let sum = 0;
  for (let i = 1; i + 1 < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[i + 1];
    sum += (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  }
  return sum / 2;
}

function cleanRing(ring: readonly Point[]): Point[] {
  const clean: Point[] = [];
  for (const p of ring) {
    const last = clean[clean.length - 1];
    if (!last || last.x !== p.x || last.y !== p.y) clean.push(p);
  }
  if (clean.length > 1 && clean[0].x === clean[clean.length - 1].x && clean[0].y === clean[clean.length - 1].y) clean.pop();
  return clean;
}

const finite = (p: Point) => Number.isFinite(p.x) && Number.isFinite(p.y);

/**
 * What the proof found about one polygon outline before looking at a fit: filled in by the first
 * proof that is given it, and reused by later proofs of other fits of the same outline with the same
 * clearance and mode (the outline's clearance and nesting do not depend on the fit).
 */
export interface OutlineProof {
  clearance?: number;
  mode?: CompoundMode;
  failure?: string;
  outline?: { used: number; rings: Point[][]; boxes: Box[]; parents: number[]; depths: number[] };
}

export function proveCompoundFit(
  polygonRings: Point[][],
  fittedRings: Cubic[][],
  tolerance = 0.25,
  clearance = 2 * tolerance,
  joinProof = false,
  mode: CompoundMode = 'standard',
  deep = false,
  outlineProof?: OutlineProof,
): CompoundNesting {
  if (typeof joinProof !== 'boolean') throw new Error('Invalid compound join proof option');
  if (!Number.isFinite(tolerance) || tolerance <= 0) throw new Error('Invalid compound proof tolerance');
  if (!Number.isFinite(clearance) || clearance < 0) throw new Error('Compound fitting clearance must be a finite nonnegative number');
  const total = Array.isArray(polygonRings) ? polygonRings.reduce((sum, ring) => sum + (Array.isArray(ring) ? ring.length : 0), 0) : 0;
  if (!Array.isArray(polygonRings) || polygonRings.length === 0 || total > (mode === 'dense' ? 200_000 : 8192)) {
    throw new Error('Invalid compound outline size');
  }
  const geometry = 'Invalid compound proof geometry';
  if (!Array.isArray(fittedRings) || fittedRings.length !== polygonRings.length) throw new Error(geometry);
  polygonRings.forEach((ring, r) => {
    if (ring.length < 3 || !ring.every(finite)) throw new Error(geometry);
    const fitted = fittedRings[r];
    if (!Array.isArray(fitted) || fitted.length === 0) throw new Error(geometry);
    fitted.forEach((cubic, k) => {
      if (!Array.isArray(cubic) || cubic.length !== 4 || !cubic.every(finite)) throw new Error(geometry);
      const next = fitted[(k + 1) % fitted.length];
      if (!Array.isArray(next) || !next[0] || cubic[3].x !== next[0].x || cubic[3].y !== next[0].y) throw new Error(geometry);
    });
  });
  const dense = mode === 'dense';
  const work: WorkCounter = { used: dense ? total : 0 };
  let largest = 1;
  for (const ring of polygonRings) for (const p of ring) largest = Math.max(largest, Math.abs(p.x), Math.abs(p.y));
  const slack = 64 * Number.EPSILON * largest;
  const known = outlineProof && outlineProof.clearance === clearance && outlineProof.mode === mode ? outlineProof : undefined;
  if (known?.failure) throw new Error(known.failure);
  let outline = known?.outline;
  if (outline) work.used = outline.used;
  else {
    try {
      outline = proveOutline(polygonRings, clearance, slack, dense, work);
    } catch (error) {
      if (outlineProof && error instanceof Error) Object.assign(outlineProof, { clearance, mode, failure: error.message, outline: undefined });
      throw error;
    }
    if (outlineProof) Object.assign(outlineProof, { clearance, mode, failure: undefined, outline });
  }
  const { rings, boxes, parents, depths } = outline;

  proveCurveClearance(fittedRings, true, slack, joinProof, dense, work, deep);

  // The fitted rings keep the winding and the nesting of the polygon rings.
  const flattened = fittedRings.map((fitted) => {
    const commands: PathCommand[] = [['M', fitted[0][0].x, fitted[0][0].y], ...fitted.map((c): PathCommand => ['C', c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y])];
    const line = flattenCommands(commands, tolerance / 16)[0];
    return line.slice(0, -1);
  });
  rings.forEach((ring, r) => {
    if (Math.sign(signedArea(flattened[r])) !== Math.sign(signedArea(ring))) throw new Error('Fitted winding changed');
  });
  const combined = rings.map((ring, r) => unionBox(boxes[r], pointsBox(flattened[r])));
  rings.forEach((ring, x) => {
    const p = ring[0];
    combined.forEach((box, q) => {
      if (q === x || p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom) return;
      if (insidePolygon(rings[q], p) !== insidePolygon(flattened[q], p)) throw new Error('Fitted contour nesting changed');
    });
  });
  return { parents, depths };
}

/** The clearance between the edges of a polygon outline and the nesting of its rings, charged to the work. */
function proveOutline(
  polygonRings: Point[][],
  clearance: number,
  slack: number,
  dense: boolean,
  work: WorkCounter,
): { used: number; rings: Point[][]; boxes: Box[]; parents: number[]; depths: number[] } {
  const rings = polygonRings.map(cleanRing);

  // Clearance between the polygon edges of all rings.
  const edges: { ring: number; index: number; a: Point; b: Point }[] = [];
  rings.forEach((ring, r) => ring.forEach((a, i) => edges.push({ ring: r, index: i, a, b: ring[(i + 1) % ring.length] })));
  const edgeBoxes = edges.map((e) => pointsBox([e.a, e.b]));
  const edgeQuery = boundsIndex(edgeBoxes);
  edges.forEach((edge, i) => {
    for (const j of edgeQuery(edgeBoxes[i], clearance + slack)) {
      if (j <= i) continue;
      charge(work);
      const other = edges[j];
      const n = rings[edge.ring].length;
      const neighbours = edge.ring === other.ring && (Math.abs(edge.index - other.index) === 1 || Math.abs(edge.index - other.index) === n - 1);
      if (!neighbours && !(segmentDistance(edge.a, edge.b, other.a, other.b) > clearance + slack)) {
        throw new Error('Outline crosses or has insufficient fitting clearance');
      }
    }
  });

  // Nesting of the polygon rings.
  const boxes = rings.map((ring) => pointsBox(ring));
  const areas = rings.map((ring) => Math.abs(signedArea(ring)));
  // Dense outlines index each ring's edges by their y-range, built once and charged its length.
  const edgeIndexes = new Map<number, (query: Box) => number[]>();
  const inside = (point: Point, ring: number) => {
    if (!dense) return insidePolygon(rings[ring], point);
    const vertices = rings[ring];
    let query = edgeIndexes.get(ring);
    if (!query) {
      charge(work, vertices.length);
      query = boundsIndex(
        vertices.map((a, i) => {
          const b = vertices[(i + 1) % vertices.length];
          return { left: 0, right: 0, top: Math.min(a.y, b.y), bottom: Math.max(a.y, b.y) };
        }),
      );
      edgeIndexes.set(ring, query);
    }
    let crossings = false;
    for (const i of query({ left: 0, right: 0, top: point.y, bottom: point.y })) {
      charge(work);
      const a = vertices[i];
      const b = vertices[(i + 1) % vertices.length];
      if (a.y > point.y !== b.y > point.y && point.x < ((b.x - a.x) * (point.y - a.y)) / (b.y - a.y) + a.x) crossings = !crossings;
    }
    return crossings;
  };
  const ringQuery = boundsIndex(boxes);
  const parents = rings.map((ring, r) => {
    const p = ring[0];
    let parent = -1;
    const candidates = ringQuery({ left: p.x, top: p.y, right: p.x, bottom: p.y }).sort((a, b) => a - b);
    if (dense) charge(work, candidates.length);
    for (const q of candidates) {
      if (q === r || !inside(p, q)) continue;
      if (parent < 0 || areas[q] < areas[parent]) parent = q;
    }
    return parent;
  });
  const depths = parents.map((_, r) => {
    let depth = 0;
    for (let p = parents[r]; p >= 0; p = parents[p]) {
      depth += 1;
      if (dense) charge(work);
      if (depth > rings.length) throw new Error('Invalid contour nesting');
    }
    return depth;
  });

  return { used: work.used, rings, boxes, parents, depths };
}

function unionBox(a: Box, b: Box): Box {
  return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
}

function isMonotone(c: Cubic): boolean {
  const chord = sub(c[3], c[0]);
  return dot(sub(c[1], c[0]), chord) >= 0 && dot(sub(c[2], c[1]), chord) >= 0 && dot(sub(c[3], c[2]), chord) >= 0;
}

function monotonePieces(cubic: Cubic, depth = 0): Cubic[] {
  if (isMonotone(cubic)) return [cubic];
  if (depth >= DEPTH_LIMIT) throw new Error('Fitted span is not monotone');
  const [left, right] = splitCubic(cubic, 0.5);
  return [...monotonePieces(left, depth + 1), ...monotonePieces(right, depth + 1)];
}

interface Piece {
  ring: number;
  order: number;
  curve: Cubic;
}

export function proveCurveClearance(
  fittedRings: Cubic[][],
  closed: boolean,
  slack: number,
  joinProof: boolean,
  dense: boolean,
  work: WorkCounter,
  deep = false,
): void {
  const pieces: Piece[] = [];
  const counts: number[] = [];
  fittedRings.forEach((ring, r) => {
    let order = 0;
    for (const cubic of ring) {
      const parts = closed && !deep ? [cubic] : monotonePieces(cubic);
      for (const curve of parts) {
        if (!(len(sub(curve[3], curve[0])) > slack)) throw new Error('Degenerate fitted span');
        if (!isMonotone(curve)) throw new Error('Fitted span is not monotone');
        pieces.push({ ring: r, order, curve });
        order += 1;
      }
    }
    counts.push(order);
  });
  const boxes = pieces.map((piece) => pointsBox(piece.curve));
  const query = boundsIndex(boxes);
  pieces.forEach((piece, i) => {
    for (const j of query(boxes[i], slack)) {
      if (j <= i) continue;
      if (dense) charge(work);
      const other = pieces[j];
      const count = counts[piece.ring];
      if (piece.ring === other.ring && other.order === piece.order + 1) {
        if (!joinSeparated(piece.curve, other.curve, slack, joinProof, deep, work, 0)) throw new Error('Fitted join cannot be separated');
      } else if (piece.ring === other.ring && closed && piece.order === 0 && other.order === count - 1 && count > 1) {
        if (!joinSeparated(other.curve, piece.curve, slack, joinProof, deep, work, 0)) throw new Error('Fitted join cannot be separated');
      } else if (!piecesSeparated(piece.curve, other.curve, slack, work, deep, 0)) {
        throw new Error('Fitted contours touch or cross');
      }
    }
  });
}

function unit(v: Point): Point {
  const l = len(v);
  return l > 0 ? { x: v.x / l, y: v.y / l } : { x: 0, y: 0 };
}

function joinSeparated(earlier: Cubic, later: Cubic, slack: number, joinProof: boolean, deep: boolean, work: WorkCounter, depth: number): boolean {
  const joint = earlier[3];
  if (joinApart(earlier, later, slack)) return true;
  if (!joinProof) return false;
  const incoming = earlier.slice(0, 3).map((p) => sub(joint, p)).filter((v) => len(v) > 0);
  const outgoing = later.slice(1).map((p) => sub(p, joint)).filter((v) => len(v) > 0);
  for (const a of incoming) {
    for (const b of outgoing) {
      const d = unit({ x: unit(a).x + unit(b).x, y: unit(a).y + unit(b).y });
      if ([...incoming, ...outgoing].every((v) => dot(v, d) > slack)) return true;
    }
  }
  if (!deep || depth >= DEPTH_LIMIT) return false;
  // Halve both pieces: away from the joint they must be apart, at the joint the cone test must hold.
  charge(work);
  const [earlyFirst, earlySecond] = splitCubic(earlier, 0.5);
  const [lateFirst, lateSecond] = splitCubic(later, 0.5);
  if (!(len(sub(earlySecond[0], joint)) > slack) || !(len(sub(lateFirst[3], joint)) > slack)) return false;
  return (
    piecesSeparated(earlyFirst, later, slack, work, deep, 0) &&
    piecesSeparated(earlySecond, lateSecond, slack, work, deep, 0) &&
    joinSeparated(earlySecond, lateFirst, slack, joinProof, deep, work, depth + 1)
  );
}

/**
 * Whether the earlier curve's other control points lie behind the joint and the later curve's ahead
 * of it, by more than the slack, along the sum of the two chords' directions. Every fitted join of
 * every step is tested so: the sums are those of `unit`, `sub` and `dot`, in plain numbers.
 */
function joinApart(earlier: Cubic, later: Cubic, slack: number): boolean {
  const joint = earlier[3];
  const ex = earlier[3].x - earlier[0].x;
  const ey = earlier[3].y - earlier[0].y;
  const el = Math.sqrt(ex * ex + ey * ey);
  const ox = later[3].x - later[0].x;
  const oy = later[3].y - later[0].y;
  const ol = Math.sqrt(ox * ox + oy * oy);
  const ax = (el > 0 ? ex / el : 0) + (ol > 0 ? ox / ol : 0);
  const ay = (el > 0 ? ey / el : 0) + (ol > 0 ? oy / ol : 0);
  for (let k = 0; k < 3; k += 1) {
    const p = earlier[k];
    if (!((joint.x - p.x) * ax + (joint.y - p.y) * ay > slack * Math.sqrt(ax * ax + ay * ay))) return false;
  }
  for (let k = 1; k < 4; k += 1) {
    const p = later[k];
    if (!((p.x - joint.x) * ax + (p.y - joint.y) * ay > slack * Math.sqrt(ax * ax + ay * ay))) return false;
  }
  return true;
}

function boxGap(a: Box, b: Box): number {
  return Math.max(b.left - a.right, a.left - b.right, b.top - a.bottom, a.top - b.bottom);
}

function normalSeparated(a: Cubic, b: Cubic, slack: number): boolean {
  for (const chordOf of [a, b]) {
    const chord = unit(sub(chordOf[3], chordOf[0]));
    const normal = { x: -chord.y, y: chord.x };
    const pa = a.map((p) => dot(p, normal));
    const pb = b.map((p) => dot(p, normal));
    if (Math.min(...pb) - Math.max(...pa) > slack || Math.min(...pa) - Math.max(...pb) > slack) return true;
  }
  return false;
}

function piecesSeparated(a: Cubic, b: Cubic, slack: number, work: WorkCounter, deep: boolean, depth: number): boolean {
  charge(work);
  const boxA = pointsBox(a);
  const boxB = pointsBox(b);
  if (boxGap(boxA, boxB) > slack) return true;
  if (depth >= DEPTH_LIMIT) return deep && normalSeparated(a, b, slack);
  const sizeA = boxA.right - boxA.left + boxA.bottom - boxA.top;
  const sizeB = boxB.right - boxB.left + boxB.bottom - boxB.top;
  if (sizeA >= sizeB) {
    const [l, r] = splitCubic(a, 0.5);
    return piecesSeparated(l, b, slack, work, deep, depth + 1) && piecesSeparated(r, b, slack, work, deep, depth + 1);
  }
  const [l, r] = splitCubic(b, 0.5);
  return piecesSeparated(a, l, slack, work, deep, depth + 1) && piecesSeparated(a, r, slack, work, deep, depth + 1);
}

export interface CompoundFit {
  rings: Cubic[][];
  nodes: ContourPoint[][];
  maxError: number;
  joins: { issues: (JoinIssue & { ring: number })[]; maxDegrees: number; discontinuities: number; degenerate: number };
  parents: number[];
  depths: number[];
}

/**
 * Fits every ring of a compound outline as one closed curve chain within the tolerance, and accepts
 * the result only when `proveCompoundFit` proves it keeps the outline's topology with the join
 * tolerance as the clearance between rings.
 */
export function fitCompound(polygonRings: Point[][], tolerance = 0.25, joinTolerance = 2 * tolerance): CompoundFit {
  const fits = polygonRings.map((ring) => fitCurves(ring, tolerance, true));
  const rings = fits.map((fit) => fit.curves);
  const nesting = proveCompoundFit(polygonRings, rings, tolerance, joinTolerance);
  const issues: (JoinIssue & { ring: number })[] = [];
  let maxDegrees = 0;
  let discontinuities = 0;
  let degenerate = 0;
  let maxError = 0;
  fits.forEach((fit, ring) => {
    for (const issue of fit.joins.issues) issues.push({ ...issue, ring });
    maxDegrees = Math.max(maxDegrees, fit.joins.maxDegrees);
    discontinuities += fit.joins.discontinuities;
    degenerate += fit.joins.degenerate;
    maxError = Math.max(maxError, fit.maxError);
  });
  return { rings, nodes: fits.map((fit) => fit.nodes), maxError, joins: { issues, maxDegrees, discontinuities, degenerate }, ...nesting };
}
