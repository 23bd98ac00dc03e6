// Committing a finished Brush stroke: smoothing its samples, turning it into filled paint, applying
// the brush's paint mode and, on a merge layer, merging the paint into the key.
import { exp, hypot } from '../base/deterministicMath';
import { assertLiveData, cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { PathPoint, Shape } from '../document/records';
import { brushTip, smoothBrushSamples } from './brushGeometry';
import { traceRoundBrushOutline } from './roundBrushTrace';
import { checkedShapes, neighbourhood } from './drawingCommits';
import { verifyCurvedSeams } from './curvedSeams';
import { restorePaintCurves } from './paintCurveRestoration';
import { mergeFillCurves } from './paintDrops';
import { splitCubic } from './flattening';
import type { Box } from './geometryTypes';
import type { BrushCommitRequest } from './geometryProtocol';
import { paintBoolean, unionPaintChunks } from './paintBooleans';
import { stageStrokeOutline } from './strokeOutline';
import type { PaintMultiPolygon, PaintPair } from './paintPrecision';
import { insideMultiPolygon, PaintContourCollapse, PRECISION_MESSAGE } from './paintPrecision';
import { optimizeStroke, repeatedSmoothing, scaleStroke, viewScaleOf } from './pencilFinishing';
import { normalizePlanarArtwork, planarBounds } from './planarNormalization';
import { makePolygonPieces, resolveMergedPaint } from './polygonPaintResolution';
import { roundBrushCentreLine } from './brushCentreLine';
import { simplifyBrushPieces } from './brushPieceSimplification';
import { refitSeamedOutline } from './seamedBrushOutline';
import { normalizeShapeBounds } from './shapeBounds';
import { paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { applyMatrix, shapeMatrix } from './shapeMatrix';

export interface BrushCommitResult {
  shapes: Shape[];
  retainedOverlap?: true;
  damage?: { bounds: Box; artwork: Shape[] };
  unchangedRoots?: { input: number; output: number }[];
  /** With `within`: where each output shape stands in the input's order (see `PlanarNormalization.places`). */
  places?: number[];
  /** With `within`: the answer needs more of the key than was sent. */
  declined?: true;
}

const PAINT_MODES: readonly string[] = ['normal', 'behind', 'fills', 'selection', 'inside'];
const SYMBOL_SAMPLE_LIMIT = 100_000;
const NEAR = 2 / 4096;

/** The paint mode step: which part of the brush's paint remains, as fill pieces of the brush. */
export function paintWithBrushMode(shapes: Shape[], brush: Shape, mode: string, selected: string[] = [], pieces: Shape[] = [brush]): Shape[] {
  if (!PAINT_MODES.includes(mode)) throw new Error('Invalid brush paint mode');
  if (mode === 'normal' || mode === 'behind') return pieces;
  const start = applyMatrix(shapeMatrix(brush), brush.points[0]);
  const chosen = new Set(selected);
  const candidates = mode === 'selection' ? shapes.filter((shape) => chosen.has(shape.id)) : shapes;
  const fills = candidates.map((shape) => shapeFillPolygons(shape));
  let area: PaintMultiPolygon = [];
  let outsideEveryFill = false;
  if (mode === 'inside') {
    for (let i = fills.length - 1; i >= 0; i -= 1) {
      const containing = fills[i].filter((polygon) => insideMultiPolygon(polygon, start));
      if (containing.length > 0) {
        area = containing;
        break;
      }
    }
    if (area.length === 0) {
      outsideEveryFill = true;
      area = unionPaintChunks(fills.flat());
    }
  } else {
    area = unionPaintChunks(fills.flat());
  }
  if (mode === 'selection' && area.length === 0) return [];
  let paint = unionPaintChunks(pieces.flatMap((piece) => shapeFillPolygons(piece)));
  if (mode === 'inside') paint = area.length === 0 ? paint : paintBoolean(outsideEveryFill ? 'difference' : 'intersection', paint, ...area);
  if (mode === 'selection') paint = paintBoolean('intersection', paint, ...area);
  const lines = shapes.flatMap((shape) => stageStrokeOutline(shape));
  if (lines.length > 0 && paint.length > 0) paint = paintBoolean('difference', paint, ...lines);
  return paint.length === 0 ? [] : makePolygonPieces(brush, paint, true);
}

function checkBrushRequest(request: BrushCommitRequest): void {
  if (request.optimize !== undefined && typeof request.optimize !== 'boolean') throw new Error('Invalid brush optimization');
  if (typeof request.amount !== 'number' || !Number.isFinite(request.amount) || request.amount < 0 || request.amount > 10) {
    throw new Error('Invalid brush smoothing');
  }
  const brush = request.brush;
  if (typeof brush !== 'object' || brush === null) throw new Error('Expected a brush stroke.');
  if (brush.opacity !== undefined && (typeof brush.opacity !== 'number' || !Number.isFinite(brush.opacity) || brush.opacity < 0 || brush.opacity > 1)) {
    throw new Error('Invalid brush opacity');
  }
  if (brush.kind !== 'brush') throw new Error('Expected a brush stroke.');
  if (!PAINT_MODES.includes(request.mode)) throw new Error('Invalid brush paint mode');
  if (typeof request.merge !== 'boolean') throw new Error('Invalid brush merge flag');
}

/** Gaussian smoothing of thin strokes along their arc length, each sample moved a bounded distance. */
export function thinBrushSmoothing(samples: PathPoint[], width: number, amount: number): PathPoint[] {
  if (!Number.isFinite(amount) || amount < 0 || amount > 10) throw new Error('Invalid brush smoothing');
  if (!Number.isFinite(width) || width < 0) throw new Error('Invalid brush width');
  const k = Math.min(1, Math.max(0, (4 - width) / 2));
  const i = Math.min(4, amount / 0.5);
  const window = 6 * i * k;
  const largest = 1.5 * i;
  if (!(window > 0) || samples.length < 3) return samples;
  const arc = [0];
  for (let n = 1; n < samples.length; n += 1) arc.push(arc[n - 1] + hypot(samples[n].x - samples[n - 1].x, samples[n].y - samples[n - 1].y));
  const total = arc[arc.length - 1];
  const share = arc.map((_, n) => (arc[Math.min(arc.length - 1, n + 1)] - arc[Math.max(0, n - 1)]) / 2);
  let terms = 0;
  const moved = samples.map((sample, n) => {
    if (n === 0 || n === samples.length - 1) return sample;
    const sigma = Math.min(window, arc[n] / 3, (total - arc[n]) / 3);
    if (!(sigma > 0)) return sample;
    let wx = 0;
    let wy = 0;
    let weight = 0;
    for (let j = 0; j < samples.length; j += 1) {
      const d = arc[j] - arc[n];
      if (Math.abs(d) > 3 * sigma) continue;
      terms += 1;
      const w = exp(-0.5 * (d / sigma) ** 2) * share[j];
      wx += w * samples[j].x;
      wy += w * samples[j].y;
      weight += w;
    }
    if (!(weight > 0)) return sample;
    let dx = wx / weight - sample.x;
    let dy = wy / weight - sample.y;
    const distance = hypot(dx, dy);
    if (distance > largest) {
      dx *= largest / distance;
      dy *= largest / distance;
    }
    return { ...sample, x: sample.x + dx, y: sample.y + dy };
  });
  return terms > 4_000_000 ? samples : moved;
}

/** The scale a merge works at: zoomed out, wide enough to be at least 4 units, never above 1 for that. */
export function brushWorkScale(viewScale: number, strokeWidth: number, symbol: boolean): number {
  if (symbol) return 1;
  const widen = strokeWidth > 0 ? Math.min(1, 4 / strokeWidth) : 1;
  return Math.min(32, Math.max(1 / 32, Math.max(viewScale, widen)));
}

function rebuildSymbolBrush(brush: Shape, amount: number): Shape {
  const points = brush.points;
  if (!Array.isArray(points) || points.length < 1 || points.length > SYMBOL_SAMPLE_LIMIT || !points.every((p) => Number.isFinite(p?.x) && Number.isFinite(p?.y))) {
    throw new Error(`A symbol stroke requires 2-${SYMBOL_SAMPLE_LIMIT} finite samples.`);
  }
  if (!Number.isFinite(brush.strokeWidth) || brush.strokeWidth <= 0 || brush.strokeWidth > 1000) {
    throw new Error('Pencil width must be greater than zero and at most 1000.');
  }
  let samples = points.length === 1 ? [{ ...points[0] }, { ...points[0] }] : points.map((p) => ({ ...p }));
  if (amount > 0) samples = repeatedSmoothing(samples, 1);
  // The stroke keeps the pressure, tilt, twist and nib settings it carries; one without them is a plain round Brush.
  return { ...brush, points: samples, brush: brush.brush ?? { pressure: false, minimum: 1, tilt: false, aspect: 1, angle: 0 } };
}

function boxOfShapes(shapes: Shape[]): Box | undefined {
  let box: Box | undefined;
  for (const shape of shapes) {
    const b = paddedStageBounds(shape);
    box = box
      ? { left: Math.min(box.left, b.left), top: Math.min(box.top, b.top), right: Math.max(box.right, b.right), bottom: Math.max(box.bottom, b.bottom) }
      : b;
  }
  return box;
}

function insideBox(box: Box | undefined, within: Box): boolean {
  return box !== undefined && box.left >= within.left && box.top >= within.top && box.right <= within.right && box.bottom <= within.bottom;
}

function near(a: Box, b: Box, margin: number): boolean {
  return a.left <= b.right + margin && b.left <= a.right + margin && a.top <= b.bottom + margin && b.top <= a.bottom + margin;
}

/**
 * Untouched shapes by identity, the damaged box when nothing untouched lies within the padding.
 * `boundsOf` gives the padded stage bounds of an input shape (a caller may hand in those it keeps).
 */
export function describeAnswer(
  input: Shape[],
  output: Shape[],
  displayPadding: number | undefined,
  boundsOf: (shape: Shape) => Box = paddedStageBounds,
): Pick<BrushCommitResult, 'damage' | 'unchangedRoots'> {
  const positions = new Map<Shape, number>();
  input.forEach((shape, index) => positions.set(shape, index));
  const kept = new Set<Shape>();
  const unchangedRoots: { input: number; output: number }[] = [];
  const artwork: Shape[] = [];
  output.forEach((shape, index) => {
    const source = positions.get(shape);
    if (source === undefined) artwork.push(shape);
    else {
      kept.add(shape);
      unchangedRoots.push({ input: source, output: index });
    }
  });
  const result: Pick<BrushCommitResult, 'damage' | 'unchangedRoots'> = { unchangedRoots };
  if (displayPadding === undefined || !Number.isFinite(displayPadding)) return result;
  try {
    const replaced = input.filter((shape) => !kept.has(shape));
    const bounds = boxOfShapes([...replaced, ...artwork]);
    if (!bounds) return result;
    if (input.some((shape) => kept.has(shape) && near(boundsOf(shape), bounds, Math.max(0, displayPadding)))) return result;
    result.damage = { bounds, artwork };
  } catch {
    // No damage box: the editor repaints the whole layer.
  }
  return result;
}

function insertAt(shapes: Shape[], at: number | undefined, pieces: Shape[]): { list: Shape[]; at: number } {
  const index = Math.min(shapes.length, Math.max(0, Number.isSafeInteger(at) ? at! : shapes.length));
  return { list: [...shapes.slice(0, index), ...pieces, ...shapes.slice(index)], at: index };
}

const RETRY_MESSAGES = new Set([
  'Arrangement face is too narrow to resolve at this document origin.',
  'Could not resolve a shared paint boundary without changing its curve.',
]);

/** A closed two-node curved contour gets a third node at the middle of its first curve. */
export function withThirdNode(piece: Shape): Shape {
  if (!piece.contours?.some((contour) => contour.length === 2 && contour.some((node) => node.in || node.out))) return piece;
  const result = cloneJson(piece);
  result.contours = result.contours!.map((contour) => {
    if (contour.length !== 2 || !contour.some((node) => node.in || node.out)) return contour;
    const [a, b] = contour;
    const [left, right] = splitCubic([a, a.out ?? a, b.in ?? b, b], 0.5);
    const middle = { x: left[3].x, y: left[3].y, in: left[2], out: right[1] };
    return [{ ...a, out: left[1] }, middle, { ...b, in: right[2] }];
  });
  return result;
}

/** The pieces and every shape whose bounds touch one of them within 2/4096, in key order. */
function touchingPieces(list: Shape[], pieceIndices: number[]): number[] {
  const boxes = pieceIndices.map((index) => paddedStageBounds(list[index]));
  const seeds = new Set(pieceIndices);
  return list.flatMap((shape, index) => {
    if (seeds.has(index)) return [index];
    try {
      const box = paddedStageBounds(shape);
      return boxes.some((piece) => near(piece, box, NEAR)) ? [index] : [];
    } catch {
      return [];
    }
  });
}

/** The list with the chosen shapes replaced, at the position of the first of them, by the resolved ones. */
function spliceResolved(list: Shape[], chosen: number[], resolved: Shape[]): Shape[] {
  const taken = new Set(chosen);
  const result: Shape[] = [];
  list.forEach((shape, index) => {
    if (index === chosen[0]) result.push(...resolved);
    else if (!taken.has(index)) result.push(shape);
  });
  return result;
}

/**
 * One piece of normal paint on top of the shapes it touches, merged into them keeping every curve
 * exact; nothing when that merge declines. The merge changes only the shapes touching the piece, so
 * only those are handed to it (on a large key the chain of overlapping shapes beyond them costs
 * seconds and changes nothing).
 */
function mergeExactly(list: Shape[], touching: number[], piece: Shape, removeCovered: boolean): Shape[] | undefined {
  if (list[touching[touching.length - 1]] !== piece) return undefined;
  try {
    const merged = mergeFillCurves(
      touching.map((index) => list[index]),
      piece,
      { removeCoveredInk: removeCovered },
    );
    return merged && spliceResolved(list, touching, merged);
  } catch {
    return undefined;
  }
}

/**
 * The polygon resolution of the chosen shapes (the pieces hiding covered ink when asked), curves given
 * back strictly and normal paint's seams verified, spliced in place of the first of them.
 */
function resolveBrushChoice(list: Shape[], chosen: number[], pieces: Shape[], request: BrushCommitRequest, removeCovered: boolean): Shape[] {
  const members = chosen.map((index) => list[index]);
  const normal = request.mode === 'normal';
  const fresh = new Set(pieces);
  let resolved = resolveMergedPaint(members, undefined, true, undefined, removeCovered ? fresh : undefined);
  const originals = request.optimize === true || (normal && request.amount > 0) ? members : members.filter((shape) => !fresh.has(shape));
  resolved = restorePaintCurves(resolved, originals, undefined, true);
  if (normal) verifyCurvedSeams(members, resolved);
  return spliceResolved(list, chosen, resolved);
}

/** Applies the paint mode to the pieces and merges what remains into the key. */
export function applyBrushPieces(
  shapes: Shape[],
  request: BrushCommitRequest,
  brush: Shape,
  pieces: Shape[],
  displayPadding?: number,
): BrushCommitResult {
  const eligibleIds = request.eligible ? new Set(request.eligible) : undefined;
  const taking = eligibleIds ? shapes.filter((shape) => eligibleIds.has(shape.id)) : shapes;
  const paint = paintWithBrushMode(taking, brush, request.mode, request.selected ?? [], pieces.map(withThirdNode));
  if (paint.length === 0) return { shapes, ...describeAnswer(shapes, shapes, displayPadding) };
  const { list, at } = insertAt(shapes, request.at, paint);
  if (!request.merge) return { shapes: list, ...describeAnswer(shapes, list, displayPadding) };
  // The key's own shapes are the request's input, taken from the editor's checked document: the list
  // is checked where it changed, in the new paint.
  assertLiveData(paint);
  const seeds = new Set(paint.map((_, k) => at + k));
  const eligible = new Set(seeds);
  if (eligibleIds) list.forEach((shape, i) => eligibleIds.has(shape.id) && eligible.add(i));
  const removeCovered = request.mode === 'normal' && request.removeCoveredStrokes !== false;
  // Part of a key answers only by the planar normalisation of paint inside the box its choice was made for.
  const within = request.within;
  if (within && !paint.every((piece) => insideBox(planarBounds(piece), within))) return { shapes, declined: true };
  try {
    const planar = normalizePlanarArtwork(list, seeds, {
      eligible: eligibleIds ? eligible : undefined,
      keepCoveredLines: !removeCovered,
      simpleSeeds: true,
    });
    if (planar && checkedShapes(planar.shapes, shapes)) {
      if (within) return { shapes: planar.shapes, places: planar.places };
      return { shapes: planar.shapes, ...describeAnswer(shapes, planar.shapes, displayPadding) };
    }
  } catch {
    // The arrangement's refusal moves on to the polygon resolution.
  }
  if (within) return { shapes, declined: true };
  const pieceIndices = paint.map((_, k) => at + k);
  const touching = touchingPieces(list, pieceIndices);
  if (request.mode === 'normal' && paint.length === 1) {
    const merged = mergeExactly(list, touching, paint[0], removeCovered);
    if (merged && checkedShapes(merged, shapes)) return { shapes: merged, ...describeAnswer(shapes, merged, displayPadding) };
  }
  const alone = request.mode === 'normal' && paint.length === 1 && at === shapes.length && neighbourhood(list, at).length === 1;
  const chosen = alone ? [at] : [...new Set(pieceIndices.flatMap((index) => neighbourhood(list, index)))].sort((a, b) => a - b);
  const attempts = [chosen];
  for (const attempt of attempts) {
    try {
      const resolved = resolveBrushChoice(list, attempt, paint, request, removeCovered);
      if (!checkedShapes(resolved, shapes)) break;
      return { shapes: resolved, ...describeAnswer(shapes, resolved, displayPadding) };
    } catch (error) {
      const message = error instanceof Error ? error.message : '';
      // The retry takes only the shapes that touch the pieces themselves, not the chain beyond them.
      if (RETRY_MESSAGES.has(message) && attempts.length === 1 && touching.length < attempt.length) attempts.push(touching);
    }
  }
  const overlap = insertAt(
    shapes,
    request.at,
    paint.map((piece) => ({ ...piece, drawingMode: 'merge' as const })),
  ).list;
  return { shapes: overlap, retainedOverlap: true };
}

/** Scales stage-space paint about a point. */
function scaleAbout(polygons: PaintMultiPolygon, cx: number, cy: number, s: number): PaintMultiPolygon {
  if (s === 1) return polygons;
  return polygons.map((polygon) => polygon.map((ring) => ring.map(([x, y]): PaintPair => [cx + (x - cx) * s, cy + (y - cy) * s])));
}

/** The `brushCommit` request: smoothing, paint pieces, the paint mode and the merge. */
export function commitBrushStroke(shapes: Shape[], request: BrushCommitRequest, displayPadding?: number): BrushCommitResult {
  checkBrushRequest(request);
  const symbol = request.symbol === true;
  const viewScale = symbol ? 1 : viewScaleOf(request.viewScale);
  const original = request.brush;
  let brush = cloneJson(original);
  if (symbol) {
    brush = rebuildSymbolBrush(brush, request.amount);
    normalizeShapeBounds(brush);
  } else {
    scaleStroke(brush, viewScale);
    brush.points = thinBrushSmoothing(smoothBrushSamples(brush.points, request.amount), brush.strokeWidth, request.amount);
    normalizeShapeBounds(brush);
    scaleStroke(brush, 1 / viewScale);
  }
  if (!request.merge && request.optimize) brush = optimizeStroke(brush);
  if (!request.merge) return applyBrushPieces(shapes, request, brush, [brush], displayPadding);
  const workScale = brushWorkScale(viewScale, original.strokeWidth, symbol);
  // A plain round stroke is merged along its refitted centre line.
  const centreLine = request.optimize === true && request.mode === 'normal' ? roundBrushCentreLine(brush, request.amount) : undefined;
  let polygons: PaintMultiPolygon | undefined;
  if (centreLine) {
    const along = cloneJson(brush);
    along.points = centreLine;
    scaleStroke(along, workScale);
    try {
      const outline = resolveMergedPaint([along]).flatMap((piece) => shapeFillPolygons(piece));
      polygons = scaleAbout(outline, along.x, along.y, 1 / workScale);
    } catch (error) {
      // A precision failure of the Booleans only skips the centre line.
      if (!(error instanceof PaintContourCollapse) && !(error instanceof Error && error.message === PRECISION_MESSAGE)) throw error;
    }
  }
  const alongCentre = polygons !== undefined;
  if (!polygons) {
    const work = cloneJson(brush);
    scaleStroke(work, workScale);
    polygons = scaleAbout(shapeFillPolygons(work), work.x, work.y, 1 / workScale);
  }
  const pieces = makePolygonPieces(brush, polygons, false).map((piece) => ({ ...piece, id: newId(), drawingMode: 'merge' as const }));
  if (pieces.length === 0) return { shapes, ...describeAnswer(shapes, shapes, displayPadding) };
  const refitted = alongCentre ? latticeShortcut(brush, centreLine!, pieces, request.amount) : seamShortcut(request, brush, pieces);
  if (refitted) {
    // The refitted outline is merged when it merges cleanly; otherwise the plain outline is.
    try {
      const answer = applyBrushPieces(shapes, request, brush, [refitted], displayPadding);
      if (!answer.retainedOverlap) return answer;
    } catch {
      // The plain outline below.
    }
  }
  const simplified = simplifyBrushPieces(pieces, paddedStageBounds(brush), brush.strokeWidth, request.amount, request.optimize === true);
  return applyBrushPieces(shapes, request, brush, simplified, displayPadding);
}

const TRACE_MIN_POINTS = 320;

/**
 * The outline of a round stroke merged along its centre line, traced on a lattice and fitted, when
 * the merged outline is one piece of several contours and many points; nothing when it does not
 * qualify or the trace is refused.
 */
function latticeShortcut(brush: Shape, centreLine: PathPoint[], pieces: Shape[], amount: number): Shape | undefined {
  if (pieces.length !== 1) return undefined;
  const contours = pieces[0].contours ?? [];
  if (contours.length < 2 || contours.reduce((sum, contour) => sum + contour.length, 0) < TRACE_MIN_POINTS) return undefined;
  const r = brushTip(brush, brush.points[0]).rx;
  try {
    return traceRoundBrushOutline(pieces[0], centreLine.map((p) => ({ x: p.x + brush.x, y: p.y + brush.y })), r, amount);
  } catch {
    // The trace's own limits only leave the plain outline.
    return undefined;
  }
}

/**
 * The outline of a long round pressure stroke, optimised and smoothed, refitted around its seam;
 * nothing when the stroke or its outline does not qualify.
 */
function seamShortcut(request: BrushCommitRequest, brush: Shape, pieces: Shape[]): Shape | undefined {
  if (!request.optimize || request.mode !== 'normal' || !(request.amount >= 0.5) || pieces.length !== 1) return undefined;
  const settings = brush.brush;
  if (!settings?.pressure || settings.tilt || settings.twist || settings.opacityProfile || settings.aspect !== 1) return undefined;
  if (brush.transform || brush.rotation) return undefined;
  return refitSeamedOutline(pieces[0]);
}
