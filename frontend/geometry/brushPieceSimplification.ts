// Simplifying the straight outline pieces of a merged Brush stroke in growing steps: each contour is
// simplified and fitted with curves half by half, and a step is kept only while the outline keeps its
// orientation, its nesting and a proven fit.
import type { ContourPoint, Point, Shape } from '../document/records';
import { pointsBox } from './boundsIndex';
import { pointSegmentDistance, proveCompoundFit, signedArea, type OutlineProof } from './compoundFitProofs';
import { fitCurves } from './curveFitting';
import { flattenShape } from './flattening';
import { insidePolygon } from './hitTesting';
import type { Box, Cubic } from './geometryTypes';
import { douglasPeuckerTree, type DouglasPeuckerTree } from './douglasPeuckerTree';
import { shapeMatrix } from './shapeMatrix';
import { insideSampledRing, sampledRing, sampledRingArea } from './sampledRings';

const PIECE_LIMIT = 512;
const POINT_LIMIT = 200_000;
const WORK_LIMIT = 1_000_000;
export const SIMPLIFICATION_WORK_MESSAGE = 'Brush path simplification work limit reached.';

/** The tolerance of step x for a stroke of the given width. */
export function simplificationTolerance(step: number, strokeWidth: number): number {
  const w = Math.min(8, Math.max(2, strokeWidth * 0.12));
  return 0.05 + w * (step <= 20 ? step / 20 : 1 + (step - 20) / 2);
}

/** How many steps the smoothing amount asks for. */
export function simplificationSteps(amount: number): number {
  return amount <= 1 ? Math.max(1, Math.ceil(amount * 20)) : 20 + Math.ceil((amount - 1) * 2);
}

interface Work {
  used: number;
}

function charge(work: Work, units: number): void {
  work.used += units;
  if (work.used > WORK_LIMIT) throw new Error(SIMPLIFICATION_WORK_MESSAGE);
}


/** One half of a contour simplified and fitted, its ends exactly those of the half. */
function fitHalf(half: ContourHalf, tolerance: number, work: Work): Cubic[] {
  const { points, tree } = half;
  const simplified = tree.simplify(tolerance, (tests) => charge(work, tests));
  const fit = fitCurves(simplified, tolerance);
  charge(work, fit.work);
  // The fit's curves are its own (no two share an array): only their ends are replaced.
  const curves = fit.curves;
  if (curves.length === 0) return [];
  curves[0][0] = { ...points[0] };
  curves[curves.length - 1][3] = { ...points[points.length - 1] };
  return curves;
}

/** One contour of a piece as every step reads it: its two halves with their splits, and its orientation. */
interface SteppedRing {
  points: Point[];
  halves?: [ContourHalf, ContourHalf];
  orientation: number;
}

interface ContourHalf {
  points: Point[];
  tree: DouglasPeuckerTree;
}

function steppedRing(points: Point[]): SteppedRing {
  const ring: SteppedRing = { points, orientation: Math.sign(signedArea(points)) };
  if (points.length >= 4) {
    const middle = Math.floor(points.length / 2);
    const half = (part: Point[]): ContourHalf => ({ points: part, tree: douglasPeuckerTree(part) });
    ring.halves = [half(points.slice(0, middle + 1)), half([...points.slice(middle), points[0]])];
  }
  return ring;
}

function fitContour(ring: SteppedRing, tolerance: number, work: Work): Cubic[] | undefined {
  if (!ring.halves) return undefined;
  const first = fitHalf(ring.halves[0], tolerance, work);
  const second = fitHalf(ring.halves[1], tolerance, work);
  if (first.length === 0 || second.length === 0) return undefined;
  return [...first, ...second];
}

/** Which contours hold each contour's first point. */
function containment(rings: Point[][]): boolean[][] {
  return rings.map((ring, i) => rings.map((other, j) => i !== j && insidePolygon(other, ring[0])));
}

function toNodes(curves: Cubic[]): ContourPoint[] {
  return curves.map((curve, k) => ({ x: curve[0].x, y: curve[0].y, in: { ...curves[(k + curves.length - 1) % curves.length][2] }, out: { ...curve[1] } }));
}

/** One step at the tolerance: every contour refitted, or nothing when the step fails its checks. */
function simplifyStep(rings: SteppedRing[], tolerance: number, work: Work, outline: OutlineProof): Cubic[][] | undefined {
  const fitted: Cubic[][] = [];
  for (const ring of rings) {
    const curves = fitContour(ring, tolerance / 2, work);
    if (!curves) return undefined;
    fitted.push(curves);
  }
  const points = rings.map((ring) => ring.points);
  const flat = fitted.map(sampledRing);
  if (flat.some((ring, r) => Math.sign(sampledRingArea(ring)) !== rings[r].orientation)) return undefined;
  // One contour holds no other: only its orientation is checked.
  if (rings.length > 1) {
    const before = containment(points);
    if (before.some((row, i) => row.some((inside, j) => inside !== (i !== j && insideSampledRing(flat[j], flat[i][0], flat[i][1]))))) return undefined;
  }
  proveCompoundFit(points, fitted, tolerance, 0, false, 'dense', false, outline);
  return fitted;
}

function straightEvenOdd(piece: Shape): boolean {
  const m = shapeMatrix(piece);
  return (
    piece.fillRule === 'evenodd' &&
    Array.isArray(piece.contours) &&
    piece.contours.length > 0 &&
    piece.contours.every((contour) => contour.length >= 4 && contour.every((node) => !node.in && !node.out)) &&
    m[0] === 1 &&
    m[1] === 0 &&
    m[2] === 0 &&
    m[3] === 1
  );
}

function grow(box: Box, by: number): Box {
  return { left: box.left - by, top: box.top - by, right: box.right + by, bottom: box.bottom + by };
}

function touches(a: Box, b: Box): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

/**
 * The Brush's outline pieces simplified in steps as far as each step keeps the outline sound;
 * pieces that come near another piece, curved or transformed pieces are left as they are.
 */
export function simplifyBrushPieces(pieces: Shape[], brushBounds: Box, strokeWidth: number, amount: number, optimize = false): Shape[] {
  const simplified = simplifyInSteps(pieces, brushBounds, strokeWidth, amount);
  return optimize ? simplified.map(refitOnce) : simplified;
}

const nodeTotal = (piece: Shape) => (piece.contours ?? []).reduce((sum, contour) => sum + contour.length, 0);

/** The piece flattened finely and fitted once more, kept only when that lowers its node count. */
function refitOnce(piece: Shape): Shape {
  if (!piece.contours || piece.fillRule !== 'evenodd') return piece;
  try {
    const m = shapeMatrix(piece);
    if (m[0] !== 1 || m[1] !== 0 || m[2] !== 0 || m[3] !== 1) return piece;
    const lines = flattenShape(piece, 0.025).map((line) => line.map((p) => ({ x: p.x - m[4], y: p.y - m[5] })));
    if (lines.length !== piece.contours.length) return piece;
    const fits = lines.map((line) => fitCurves(line, 0.725, true));
    // A refit that turns a contour round would change the paint: the piece stays.
    if (fits.some((fit, r) => Math.sign(sampledRingArea(sampledRing(fit.curves))) !== Math.sign(signedArea(lines[r])))) return piece;
    const contours = fits.map((fit) => fit.nodes);
    if (contours.reduce((sum, contour) => sum + contour.length, 0) >= nodeTotal(piece)) return piece;
    return { ...piece, contours };
  } catch {
    return piece;
  }
}

function simplifyInSteps(pieces: Shape[], brushBounds: Box, strokeWidth: number, amount: number): Shape[] {
  if (pieces.length > PIECE_LIMIT) return pieces;
  const steps = simplificationSteps(amount);
  const reach = 2 * simplificationTolerance(steps, strokeWidth) + 0.5;
  const boxes = pieces.map((piece) => pointsBox((piece.contours ?? []).flat()));
  const work: Work = { used: 0 };
  let points = 0;
  return pieces.map((piece, index) => {
    if (!straightEvenOdd(piece) || !touches(boxes[index], brushBounds)) return piece;
    if (boxes.some((box, other) => other !== index && touches(grow(box, reach), boxes[index]))) return piece;
    const rings = piece.contours!.map((contour) => contour.map((node) => ({ x: node.x, y: node.y })));
    const count = rings.reduce((sum, ring) => sum + ring.length, 0);
    if (points + count > POINT_LIMIT) return piece;
    points += count;
    let best: Cubic[][] | undefined;
    // Every step proves its fit against the same outline, whose own proof is made once.
    const outline: OutlineProof = {};
    const stepped = rings.map(steppedRing);
    for (let step = 1; step <= steps; step += 1) {
      try {
        const fitted = simplifyStep(stepped, simplificationTolerance(step, strokeWidth), work, outline);
        if (!fitted) break;
        best = fitted;
      } catch {
        // A refused fit or proof ends the steps; once the work limit is reached every later step throws too.
        break;
      }
    }
    if (!best) return piece;
    const nodes = best.map(toNodes);
    if (nodes.reduce((sum, contour) => sum + contour.length, 0) >= count) return piece;
    return { ...piece, contours: nodes };
  });
}
