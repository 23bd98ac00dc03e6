// Recolour seams: same-paint fills that touch along shared edges become one shape when their
// seam is no longer kept by a colour difference or by ink drawn on it. Seam edges cancel exactly,
// no curve is re-approximated, and no merge jumps over a shape stacked between the partners.
import { hypot } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import { curveOnCurve, subCurve } from './curveIntersections';
import { exactOrientation, exactValue } from './exactArithmetic';
import type { Box, Cubic } from './geometryTypes';
import { evenOddPaintRegion, paintBoolean, paintIntersection } from './paintBooleans';
import { flattenCommands } from './flattening';
import type { PathCommand } from './pathCommandList';
import { edgeRingInsideTest, proveEdgeSeparation, type PaintEdge } from './paintEdges';
import { pairRingArea, type PaintMultiPolygon, type PaintRing } from './paintPrecision';
import { fillShapeFromRings, threeEdgeRing, type PaintBudget } from './paintRings';
import { controlPoints, normalizeShapeBounds } from './shapeBounds';
import { isSeamPaint, sameGroupPath, sameSeamPaint } from './seamPaint';
import { isFilledShape, isInkStroke, paddedStageBounds, shapeFillPolygons, strokeOutset } from './shapeFillRegions';
import { mapCommands } from './pathCommandList';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';
import { applyInverseMatrix, shapeMatrix } from './shapeMatrix';
import { mergeTouchingPaint } from './sharedPaintPartition';

export interface SeamMerge {
  artwork: Shape[];
  absorbed: Map<string, string>;
  contained: string[];
}

export interface SeamFootprint {
  box: Box;
  budget: PaintBudget;
}

interface StageEdge {
  a: Point;
  b: Point;
  out?: Point;
  in?: Point;
}

const LIMIT_MESSAGE = 'Recolor seam work limit reached.';
const WORK = 200_000;
const EPS = Number.EPSILON;
const PROOF_FACTOR = 64 * EPS;
const PROOF_LIMIT = 'Compound topology work limit reached';

class SeamRefusal extends Error {}

const key = (p: Point) => `${p.x},${p.y}`;
const handleKey = (p?: Point) => (p ? key(p) : '');
const edgeKey = (e: StageEdge) => `${key(e.a)}:${handleKey(e.out)}:${handleKey(e.in)}:${key(e.b)}`;
const reverse = (e: StageEdge): StageEdge => ({ a: e.b, b: e.a, out: e.in, in: e.out });
const same = (p: Point, q: Point) => p.x === q.x && p.y === q.y;

interface Work {
  remaining: number;
}

function spend(work: Work, units = 1): void {
  work.remaining -= units;
  if (work.remaining < 0) throw new SeamRefusal(LIMIT_MESSAGE);
}

/** The stage edges of a shape, ring by ring. */
function stageRings(shape: Shape): StageEdge[][] {
  const m = shapeMatrix(shape);
  const commands = mapCommands(shapePathCommands(shape), (x, y) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]);
  const rings: StageEdge[][] = [];
  let ring: StageEdge[] = [];
  let start: Point | undefined;
  let at: Point | undefined;
  const push = (edge: StageEdge) => {
    if (edge.out && edge.in && same(edge.out, edge.a) && same(edge.in, edge.b)) edge = { a: edge.a, b: edge.b };
    if (!edge.out && same(edge.a, edge.b)) return;
    ring.push(edge);
  };
  for (const command of commands) {
    if (command[0] === 'M') {
      if (ring.length) rings.push(ring);
      ring = [];
      start = at = { x: command[1], y: command[2] };
    } else if (command[0] === 'L') {
      const b = { x: command[1], y: command[2] };
      push({ a: at!, b });
      at = b;
    } else if (command[0] === 'C') {
      const b = { x: command[5], y: command[6] };
      push({ a: at!, b, out: { x: command[1], y: command[2] }, in: { x: command[3], y: command[4] } });
      at = b;
    } else if (start && at) {
      if (!same(start, at)) push({ a: at, b: start });
      at = start;
    }
  }
  if (ring.length) rings.push(ring);
  if (!rings.flat().every((e) => [e.a, e.b, e.out, e.in].every((p) => !p || (Number.isFinite(p.x) && Number.isFinite(p.y))))) {
    throw new SeamRefusal('Invalid seam geometry');
  }
  return rings;
}

const toPaintEdge = (e: StageEdge): PaintEdge =>
  e.out ? { curve: [e.a, e.out, e.in!, e.b], cubic: true } : { curve: [e.a, e.a, e.b, e.b], cubic: false };

function strictlyOnSegment(p: Point, e: StageEdge): boolean {
  if (e.out || same(p, e.a) || same(p, e.b)) return false;
  const [ax, ay, bx, by, px, py] = [e.a.x, e.a.y, e.b.x, e.b.y, p.x, p.y].map(exactValue);
  if (exactOrientation(ax, ay, bx, by, px, py) !== 0) return false;
  const dot = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
  return dot > 0n && dot < (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
}

/** Straight edges split at the given vertices lying exactly on them. */
function splitAt(edges: StageEdge[], vertices: Point[], work: Work): StageEdge[] {
  const index = boundsIndex(vertices.map((p) => ({ left: p.x, right: p.x, top: p.y, bottom: p.y })));
  return edges.flatMap((edge) => {
    if (edge.out) return [edge];
    spend(work);
    const on = index(pointsBox([edge.a, edge.b]))
      .map((i) => vertices[i])
      .filter((p) => strictlyOnSegment(p, edge));
    if (on.length === 0) return [edge];
    const dx = edge.b.x - edge.a.x;
    const dy = edge.b.y - edge.a.y;
    const stops = [...new Map(on.map((p) => [key(p), p])).values()].sort((p, q) => (p.x - q.x) * dx + (p.y - q.y) * dy);
    const points = [edge.a, ...stops, edge.b];
    return points.slice(1).map((b, i) => ({ a: points[i], b }));
  });
}

function collinearSameDirection(e: StageEdge, f: StageEdge): boolean {
  if (e.out || f.out) return false;
  const [ax, ay, bx, by, cx, cy] = [e.a.x, e.a.y, e.b.x, e.b.y, f.b.x, f.b.y].map(exactValue);
  if (exactOrientation(ax, ay, bx, by, cx, cy) !== 0) return false;
  return (bx - ax) * (cx - bx) + (by - ay) * (cy - by) > 0n;
}

/** Chains edges into rings (each vertex starts at most one edge); collinear joins at seam ends are removed. */
function chainRings(edges: StageEdge[], seamEnds: Set<string>, work: Work): StageEdge[][] {
  const byStart = new Map<string, StageEdge>();
  for (const edge of edges) {
    if (byStart.has(key(edge.a))) throw new SeamRefusal('Seam vertex starts two edges');
    byStart.set(key(edge.a), edge);
  }
  const used = new Set<StageEdge>();
  const rings: StageEdge[][] = [];
  for (const first of edges) {
    if (used.has(first)) continue;
    const ring: StageEdge[] = [];
    let edge: StageEdge | undefined = first;
    while (edge && !used.has(edge)) {
      spend(work);
      used.add(edge);
      ring.push(edge);
      edge = byStart.get(key(edge.b));
    }
    if (edge !== first) throw new SeamRefusal('Open seam ring');
    const joined: StageEdge[] = [];
    for (const e of ring) {
      const last = joined[joined.length - 1];
      if (last && seamEnds.has(key(e.a)) && collinearSameDirection(last, e)) joined[joined.length - 1] = { a: last.a, b: e.b };
      else joined.push(e);
    }
    if (joined.length > 1 && seamEnds.has(key(joined[0].a)) && collinearSameDirection(joined[joined.length - 1], joined[0])) {
      const last = joined.pop()!;
      joined[0] = { a: last.a, b: joined[0].b };
    }
    if (joined.length < 3) throw new SeamRefusal('Seam ring too short');
    if (joined.length > 100_000) throw new SeamRefusal(LIMIT_MESSAGE);
    rings.push(joined);
  }
  if (rings.length > 10_000) throw new SeamRefusal(LIMIT_MESSAGE);
  return rings;
}

function scaleOf(shapes: Shape[]): number {
  let scale = 1;
  for (const shape of shapes) {
    const box = paddedStageBounds(shape);
    scale = Math.max(scale, Math.abs(box.left), Math.abs(box.right), Math.abs(box.top), Math.abs(box.bottom));
  }
  return scale;
}

/** Some ring of the region encloses more area than its perimeter times the scale's tolerance; `excused` rings do not count. */
function significant(region: PaintMultiPolygon, scale: number, excused?: (ring: PaintRing) => boolean): boolean {
  const factor = Math.min(1e-8, 64 * EPS * scale);
  return region.some((polygon) =>
    polygon.some((ring) => {
      if (excused?.(ring)) return false;
      let perimeter = 0;
      for (let i = 1; i < ring.length; i += 1) perimeter += hypot(ring[i][0] - ring[i - 1][0], ring[i][1] - ring[i - 1][1]);
      return Math.abs(pairRingArea(ring)) > perimeter * factor;
    }),
  );
}

/** Ink of the artwork, by group path, with the edges it draws. */
interface InkIndex {
  drawn(edge: StageEdge, group: Shape): boolean;
}

function inkIndex(lines: Shape[]): InkIndex {
  const entries = lines.flatMap((line) => {
    try {
      return stageRings(line).flat().map((edge) => ({ line, edge }));
    } catch {
      return [];
    }
  });
  const keys = new Map<string, Shape[]>();
  for (const { line, edge } of entries) {
    for (const k of [edgeKey(edge), edgeKey(reverse(edge))]) keys.set(k, [...(keys.get(k) ?? []), line]);
  }
  const query = boundsIndex(entries.map(({ edge }) => pointsBox([edge.a, edge.b])));
  return {
    drawn(edge, group) {
      if ((keys.get(edgeKey(edge)) ?? []).some((line) => sameGroupPath(line, group))) return true;
      if (edge.out) return false;
      // Collinear straight ink covering the seam edge from end to end.
      const [ax, ay, bx, by] = [edge.a.x, edge.a.y, edge.b.x, edge.b.y].map(exactValue);
      const along = (p: Point) => (p.x - edge.a.x) * (edge.b.x - edge.a.x) + (p.y - edge.a.y) * (edge.b.y - edge.a.y);
      const full = along(edge.b);
      const spans: [number, number][] = [];
      for (const i of query(pointsBox([edge.a, edge.b]))) {
        const { line, edge: ink } = entries[i];
        if (ink.out || !sameGroupPath(line, group)) continue;
        const onLine = [ink.a, ink.b].every((p) => exactOrientation(ax, ay, bx, by, exactValue(p.x), exactValue(p.y)) === 0);
        if (!onLine) continue;
        const s = along(ink.a);
        const e = along(ink.b);
        spans.push([Math.min(s, e), Math.max(s, e)]);
      }
      spans.sort((p, q) => p[0] - q[0]);
      let reached = 0;
      for (const [s, e] of spans) {
        if (s > reached) break;
        reached = Math.max(reached, e);
      }
      return reached >= full;
    },
  };
}

function mergeInk(shape: Shape): boolean {
  return isInkStroke(shape) && shape.drawingMode === 'merge';
}

function isEvenOddPolygon(shape: Shape): boolean {
  return shape.kind === 'polygon' && shape.fillRule === 'evenodd' && !shape.rotation && !shape.transform;
}

function axisRectangle(ring: StageEdge[]): Box | undefined {
  if (ring.length !== 4 || ring.some((e) => e.out)) return undefined;
  const ok = ring.every((e) => (e.a.x === e.b.x) !== (e.a.y === e.b.y));
  return ok ? pointsBox(ring.map((e) => e.a)) : undefined;
}

interface Context {
  artwork: Shape[];
  edges: Map<Shape, StageEdge[][]>;
  work: Work;
  scale: number;
  remainingInk: InkIndex;
  removedInk?: InkIndex;
  onlySelected: boolean;
  collected: Set<Shape>;
  collect: boolean;
}

function edgesOf(context: Context, shape: Shape): StageEdge[][] {
  let rings = context.edges.get(shape);
  if (!rings) {
    rings = stageRings(shape);
    spend(context.work, rings.reduce((sum, ring) => sum + ring.length, 0));
    context.edges.set(shape, rings);
  }
  return rings;
}

/** Whether the seam edges let the pair merge: one of them not drawn by remaining ink (and drawn by removed ink). */
function seamsOpen(context: Context, seams: StageEdge[], group: Shape): boolean {
  return seams.some((edge) => {
    spend(context.work);
    if (context.remainingInk.drawn(edge, group)) return false;
    return !context.removedInk || context.removedInk.drawn(edge, group);
  });
}

function fillsOverlap(a: Shape, b: Shape, scale: number, tolerance = 0.25): boolean {
  return significant(paintIntersection(shapeFillPolygons(a, tolerance), shapeFillPolygons(b, tolerance)), scale);
}

const JUNCTION_REACH = 1 / 64;

/**
 * Flattening the two sides' own edges where they leave a common vertex can make the flattened fills
 * overlap in a sliver at that vertex although the shapes only touch there. Such a contact is
 * excused when a kept edge of each shape leaves the vertex and the whole overlap ring lies within
 * 1/64 of it; the merged outline, which keeps both edges, differs from the union of the flattened
 * fills by the same sliver, which is excused there too.
 */
function junctionContact(restA: StageEdge[], restB: StageEdge[]): (ring: PaintRing) => boolean {
  const ends = (edges: StageEdge[]) => new Set(edges.flatMap((e) => [key(e.a), key(e.b)]));
  const endsB = ends(restB);
  const junctions = [...ends(restA)].filter((k) => endsB.has(k)).map((k) => {
    const [x, y] = k.split(',').map(Number);
    return { x, y };
  });
  if (junctions.length === 0) return () => false;
  const query = boundsIndex(junctions.map((p) => ({ left: p.x, right: p.x, top: p.y, bottom: p.y })));
  return (ring) => {
    const box = pointsBox(ring.map(([x, y]) => ({ x, y })));
    return query(box, JUNCTION_REACH).some((k) => ring.every(([x, y]) => hypot(x - junctions[k].x, y - junctions[k].y) <= JUNCTION_REACH));
  };
}

function coversUnion(merged: Shape, a: Shape, b: Shape, scale: number, excused?: (ring: PaintRing) => boolean): boolean {
  const union = paintBoolean('union', shapeFillPolygons(a), shapeFillPolygons(b));
  const result = shapeFillPolygons(merged);
  return !significant(paintBoolean('difference', union, result), scale, excused) && !significant(paintBoolean('difference', result, union), scale, excused);
}

/**
 * The merged shape from stage rings. A survivor without rotation or transform is placed exactly in
 * stage space; a rotated or transformed one keeps its placement, with the rings mapped back into its
 * own frame and its bounds normalised, so that its rotation, skew and handles still apply.
 */
function ringsToShape(owner: Shape, rings: StageEdge[][]): Shape {
  const paintRings = rings.map((ring) => ring.map(toPaintEdge));
  if (!owner.rotation && !owner.transform) return fillShapeFromRings(owner, paintRings);
  const m = shapeMatrix(owner);
  const local = (p: Point): Point => applyInverseMatrix(m, p);
  const contours: ContourPoint[][] = paintRings.map((raw) => {
    const ring = threeEdgeRing(raw);
    return ring.map((edge, k) => {
      const previous = ring[(k - 1 + ring.length) % ring.length];
      const node: ContourPoint = local(edge.curve[0]);
      if (previous.cubic) node.in = local(previous.curve[2]);
      if (edge.cubic) node.out = local(edge.curve[1]);
      return node;
    });
  });
  const shape = cloneJson(owner);
  Object.assign(shape, { kind: 'polygon', fillRule: 'evenodd', closed: true, drawingMode: 'merge', points: [], contours });
  delete shape.nodes;
  delete shape.cornerRadius;
  delete shape.brush;
  delete shape.text;
  delete shape.controlBounds;
  normalizeShapeBounds(shape);
  const placed = [shape.x, shape.y, shape.width, shape.height, ...controlPoints(shape).flatMap((p) => [p.x, p.y])];
  if (!placed.every(Number.isFinite)) throw new SeamRefusal('Invalid seam geometry');
  return shape;
}

/**
 * Cubic edges split where the other shape has a cubic edge that is an exact piece of them starting
 * at one of their end vertices (within `tolerance`), so that the shared stretch becomes one edge in both.
 */
function splitAtCurvePieces(edges: StageEdge[], others: StageEdge[], tolerance: number, work: Work): StageEdge[] {
  const equal = (p: Point, q: Point) => Math.abs(p.x - q.x) <= tolerance && Math.abs(p.y - q.y) <= tolerance;
  return edges.flatMap((e) => {
    if (!e.out) return [e];
    const curve: Cubic = [e.a, e.out, e.in!, e.b];
    for (const f of others) {
      if (!f.out || !(same(f.a, e.a) || same(f.b, e.a) || same(f.a, e.b) || same(f.b, e.b))) continue;
      spend(work);
      const range = curveOnCurve(curve, [f.a, f.out, f.in!, f.b], equal, work);
      if (!range) continue;
      // The piece oriented along e.
      const piece = range.start < range.end ? f : reverse(f);
      const low = Math.min(range.start, range.end);
      const high = Math.max(range.start, range.end);
      if (low === 0 && high < 1 && same(piece.a, e.a)) {
        const rest = subCurve(curve, high, 1);
        return [{ a: e.a, out: piece.out, in: piece.in, b: piece.b }, { a: piece.b, out: rest[1], in: rest[2], b: e.b }];
      }
      if (high === 1 && low > 0 && same(piece.b, e.b)) {
        const rest = subCurve(curve, 0, low);
        return [{ a: e.a, out: rest[1], in: rest[2], b: piece.a }, { a: piece.a, out: piece.out, in: piece.in, b: e.b }];
      }
    }
    return [e];
  });
}

/** Every node and handle of the merged shape lies within `tolerance` of a point of the rings it was built from. */
function mapsBackToRings(merged: Shape, rings: StageEdge[][], tolerance: number): boolean {
  const points = rings.flat().flatMap((e) => [e.a, e.b, ...(e.out ? [e.out, e.in!] : [])]);
  const query = boundsIndex(points.map((p) => ({ left: p.x, right: p.x, top: p.y, bottom: p.y })));
  const m = shapeMatrix(merged);
  const onRing = (p: Point) => {
    const q = { x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] };
    return query({ left: q.x, right: q.x, top: q.y, bottom: q.y }, tolerance).some((k) => equalWithin(points[k], q, tolerance));
  };
  return (merged.contours ?? []).flat().every((node) => onRing(node) && (!node.in || onRing(node.in)) && (!node.out || onRing(node.out)));
}

/** Rings of stage edges flattened with tolerance 1/64 into an even-odd region. */
function flatRegion(rings: StageEdge[][]): PaintMultiPolygon {
  const commands: PathCommand[] = [];
  for (const ring of rings) {
    if (ring.length === 0) continue;
    commands.push(['M', ring[0].a.x, ring[0].a.y]);
    for (const e of ring) commands.push(e.out ? ['C', e.out.x, e.out.y, e.in!.x, e.in!.y, e.b.x, e.b.y] : ['L', e.b.x, e.b.y]);
    commands.push(['Z']);
  }
  const flat = flattenCommands(commands, 1 / 64).filter((line) => line.length >= 3);
  return evenOddPaintRegion([flat.map((line) => line.map((p): [number, number] => [p.x, p.y]))]);
}

const equalWithin = (p: Point, q: Point, tolerance: number) => Math.abs(p.x - q.x) <= tolerance && Math.abs(p.y - q.y) <= tolerance;

/**
 * The exact seam merge of two shapes on their stage edges; nothing when they share no open seam.
 * With `splitCurves` (the second exact pass) cubic edges are first split where the other shape has
 * an exact piece of them, and two even-odd shapes are accepted when the merged shape's points map
 * back to their rings instead of by comparing areas.
 */
function seamMerge(context: Context, a: Shape, b: Shape, splitCurves = false): Shape | undefined {
  const ringsA = edgesOf(context, a);
  const ringsB = edgesOf(context, b);
  const tolerance = Math.min(1e-8, 64 * EPS * context.scale);
  let splitRingsA = ringsA;
  let splitRingsB = ringsB;
  if (splitCurves) {
    splitRingsA = ringsA.map((ring) => splitAtCurvePieces(ring, ringsB.flat(), tolerance, context.work));
    splitRingsB = ringsB.map((ring) => splitAtCurvePieces(ring, ringsA.flat(), tolerance, context.work));
    if (splitRingsA.flat().length === ringsA.flat().length && splitRingsB.flat().length === ringsB.flat().length) return undefined;
  }
  const flatA = splitRingsA.flat();
  const flatB = splitRingsB.flat();
  const verticesA = flatA.map((e) => e.a);
  const verticesB = flatB.map((e) => e.a);
  const edgesA = splitAt(flatA, verticesB, context.work);
  let edgesB = splitAt(flatB, verticesA, context.work);
  const keysA = new Set(edgesA.map(edgeKey));
  if (keysA.size !== edgesA.length || new Set(edgesB.map(edgeKey)).size !== edgesB.length) return undefined;
  const reversedCount = edgesB.filter((e) => keysA.has(edgeKey(reverse(e)))).length;
  const sameCount = edgesB.filter((e) => keysA.has(edgeKey(e))).length;
  if (reversedCount === 0 && sameCount > 0) edgesB = edgesB.map(reverse);
  else if (sameCount > 0) return undefined;
  const seams = edgesB.filter((e) => keysA.has(edgeKey(reverse(e))));
  let restA = edgesA;
  let restB = edgesB;
  if (seams.length > 0) {
    const cancelled = new Set(seams.map((e) => edgeKey(reverse(e))));
    restA = edgesA.filter((e) => !cancelled.has(edgeKey(e)));
    restB = edgesB.filter((e) => !keysA.has(edgeKey(reverse(e))));
  }
  // Curved seams whose handles match in reverse and whose loose ends differ by at most one unit in the last place.
  const nearlyCancelled = curvedSeams(restA, restB, a, b);
  const allSeams = [...seams, ...nearlyCancelled.seams];
  if (allSeams.length === 0 || !seamsOpen(context, allSeams, a)) return undefined;
  const unify = nearlyCancelled.unify;
  const fix = (p: Point) => unify.get(key(p)) ?? p;
  const rest = [...restA, ...restB]
    .filter((e) => !nearlyCancelled.cancelled.has(e))
    .map((e) => ({ ...e, a: fix(e.a), b: fix(e.b) }));
  const seamEnds = new Set(allSeams.flatMap((e) => [key(fix(e.a)), key(fix(e.b))]));
  const rings = chainRings(rest, seamEnds, context.work);
  const byPoints = splitCurves && isEvenOddPolygon(a) && isEvenOddPolygon(b);
  // In the second pass the fills are flattened from the split rings, so that the shared piece
  // flattens alike on both sides.
  const overlap = splitCurves
    ? paintIntersection(flatRegion(splitRingsA), flatRegion(splitRingsB))
    : paintIntersection(shapeFillPolygons(a, 0.25), shapeFillPolygons(b, 0.25));
  const atJunction = junctionContact(restA, restB);
  if (significant(overlap, context.scale, atJunction)) return undefined;
  const merged = ringsToShape(a, rings);
  spend(context.work, rings.reduce((sum, ring) => sum + ring.length, 0));
  if (byPoints ? !mapsBackToRings(merged, rings, tolerance) : !coversUnion(merged, a, b, context.scale, atJunction)) return undefined;
  return merged;
}

function curvedSeams(restA: StageEdge[], restB: StageEdge[], a: Shape, b: Shape) {
  const cancelled = new Set<StageEdge>();
  const unify = new Map<string, Point>();
  const seams: StageEdge[] = [];
  if (a.rotation || a.transform || b.rotation || b.transform) return { cancelled, unify, seams };
  const ulp = (u: number, v: number) => Math.abs(u - v) <= Math.min(1e-10, Math.abs(u) * EPS);
  for (const e of restA) {
    if (!e.out) continue;
    for (const f of restB) {
      if (!f.out || cancelled.has(f) || !same(e.out, f.in!) || !same(e.in!, f.out)) continue;
      let loose: [Point, Point] | undefined;
      if (same(e.a, f.b) && !same(e.b, f.a)) loose = [e.b, f.a];
      else if (same(e.b, f.a) && !same(e.a, f.b)) loose = [e.a, f.b];
      if (!loose) continue;
      const [p, q] = loose;
      if (!ulp(p.x, q.x) || !ulp(p.y, q.y)) continue;
      if ((p.x !== q.x && a.x === b.x) || (p.y !== q.y && a.y === b.y)) continue;
      cancelled.add(e);
      cancelled.add(f);
      unify.set(key(q), p);
      seams.push(e);
      break;
    }
  }
  return { cancelled, unify, seams };
}

/** A square frame (two axis-aligned rectangles, one strictly inside) whose hole the other shape fills exactly. */
function frameMerge(context: Context, a: Shape, b: Shape): Shape | undefined {
  for (const [frame, filler] of [
    [a, b],
    [b, a],
  ]) {
    if (!isEvenOddPolygon(frame) || frame.contours?.length !== 2) continue;
    const rings = edgesOf(context, frame);
    const boxes = rings.map(axisRectangle);
    if (!boxes[0] || !boxes[1]) continue;
    const [outer, inner] = boxes[0].left < boxes[1].left ? [boxes[0], boxes[1]] : [boxes[1], boxes[0]];
    if (!(outer.left < inner.left && outer.top < inner.top && outer.right > inner.right && outer.bottom > inner.bottom)) continue;
    const fillerRings = edgesOf(context, filler);
    const fillerBox = fillerRings.length === 1 ? axisRectangle(fillerRings[0]) : undefined;
    const tolerance = Math.min(1e-8, 8 * EPS * context.scale);
    if (!fillerBox) continue;
    const close = (u: number, v: number) => Math.abs(u - v) <= tolerance;
    if (!close(fillerBox.left, inner.left) || !close(fillerBox.right, inner.right) || !close(fillerBox.top, inner.top) || !close(fillerBox.bottom, inner.bottom)) continue;
    const outerRing = rings[boxes[0] === outer ? 0 : 1];
    const merged = ringsToShape(frame, [outerRing]);
    merged.id = a.id;
    return merged;
  }
  return undefined;
}

/** One shape a quadrilateral whose four edges hold every control point of the other strictly inside. */
function containment(context: Context, a: Shape, b: Shape): { survivor: Shape; contained: Shape } | undefined {
  for (const [quad, other] of [
    [a, b],
    [b, a],
  ]) {
    const rings = edgesOf(context, quad);
    if (rings.length !== 1 || rings[0].length !== 4 || rings[0].some((e) => e.out)) continue;
    const points = edgesOf(context, other).flat().flatMap((e) => [e.a, ...(e.out ? [e.out, e.in!] : []), e.b]);
    const tolerance = 32 * EPS * context.scale;
    let sign = 0;
    const inside = points.every((p) =>
      rings[0].every((e) => {
        const length = hypot(e.b.x - e.a.x, e.b.y - e.a.y);
        const value = ((e.b.x - e.a.x) * (p.y - e.a.y) - (e.b.y - e.a.y) * (p.x - e.a.x)) / length;
        if (Math.abs(value) <= tolerance) return false;
        const s = Math.sign(value);
        if (sign === 0) sign = s;
        return s === sign;
      }),
    );
    if (inside) {
      const survivor = cloneJson(quad);
      survivor.id = a.id;
      return { survivor, contained: other };
    }
  }
  return undefined;
}

function blocks(context: Context, between: Shape, merged: Shape, box: Box): boolean {
  if (!isVectorDrawing(between) || between.blurRadius !== undefined || between.groupBlur !== undefined || between.blendMode !== undefined) return true;
  const padded = paddedStageBounds(between);
  if (!(padded.right >= box.left && padded.left <= box.right && padded.bottom >= box.top && padded.top <= box.bottom)) return false;
  const stroked = between.strokeWidth > 0 && between.kind !== 'brush';
  if (isFilledShape(between) || !stroked) {
    const contoured = (shape: Shape) => isEvenOddPolygon(shape) && (shape.contours?.length ?? 0) > 0;
    if (!sameSeamPaint(between, merged) || !contoured(between) || !contoured(merged)) return true;
    return !seamCompatible(context, between, merged);
  }
  const outset = strokeOutset(between);
  const lineEdges = edgesOf(context, between).flat();
  const touching = lineEdges.some((e) => {
    const b = pointsBox([e.a, e.b, ...(e.out ? [e.out, e.in!] : [])]);
    return b.right + outset >= box.left && b.left - outset <= box.right && b.bottom + outset >= box.top && b.top - outset <= box.bottom;
  });
  if (!touching) return false;
  if (context.collect) {
    const mergedKeys = new Set(edgesOf(context, merged).flat().flatMap((e) => [edgeKey(e), edgeKey(reverse(e))]));
    if (lineEdges.every((e) => mergedKeys.has(edgeKey(e)))) {
      context.collected.add(between);
      return false;
    }
  }
  return true;
}

/**
 * Every edge of either shape shared exactly with the other or lying outside it, and every pair of
 * unshared edges of the two shapes that come near each other proved apart (a pair meeting at a
 * shared end point proved separable there), so that no unshared edge enters the other shape between
 * points the inside test samples.
 */
function seamCompatible(context: Context, a: Shape, b: Shape): boolean {
  const ea = edgesOf(context, a).flat();
  const eb = edgesOf(context, b).flat();
  const keysA = new Set(ea.flatMap((e) => [edgeKey(e), edgeKey(reverse(e))]));
  const keysB = new Set(eb.flatMap((e) => [edgeKey(e), edgeKey(reverse(e))]));
  const ownA = ea.filter((e) => !keysB.has(edgeKey(e)));
  const ownB = eb.filter((e) => !keysA.has(edgeKey(e)));
  const insideA = edgeRingInsideTest(ea.map(toPaintEdge), context.work, true);
  const insideB = edgeRingInsideTest(eb.map(toPaintEdge), context.work, true);
  if (ownA.some((e) => insideB(toPaintEdge(e))) || ownB.some((e) => insideA(toPaintEdge(e)))) return false;
  return provedApart(context, ownA.map(toPaintEdge), ownB.map(toPaintEdge));
}

/** The shared-end separation proofs between two groups of edges, charged to the call's work. */
function provedApart(context: Context, first: PaintEdge[], second: PaintEdge[]): boolean {
  let magnitude = 1;
  for (const edge of [...first, ...second]) for (const p of edge.curve) magnitude = Math.max(magnitude, Math.abs(p.x), Math.abs(p.y));
  const counter = { used: WORK - context.work.remaining };
  try {
    proveEdgeSeparation([first, second], PROOF_FACTOR * magnitude, counter);
    return true;
  } catch (error) {
    if (error instanceof Error && error.message === PROOF_LIMIT) throw new SeamRefusal(LIMIT_MESSAGE);
    return false;
  } finally {
    context.work.remaining = Math.min(context.work.remaining, WORK - counter.used);
  }
}

function canMove(context: Context, artwork: Shape[], moving: Shape, from: number, to: number, merged: Shape, box: Box): boolean {
  const [low, high] = from < to ? [from, to] : [to, from];
  for (let k = low + 1; k < high; k += 1) {
    spend(context.work);
    if (blocks(context, artwork[k], merged, box)) return false;
  }
  return true;
}

function unionBox(a: Box, b: Box): Box {
  return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
}

/**
 * A cluster of at least three even-odd polygons of one paint, reached from the shape through
 * exactly shared reversed edges with open seams, merged at once; nothing when it is blocked,
 * when members overlap, or when an edge repeats.
 */
function clusterMerge(
  context: Context,
  artwork: Shape[],
  index: number,
  candidates: Shape[],
  given: Set<string>,
): { merged: Shape; members: Shape[] } | undefined {
  const start = artwork[index];
  if (!isEvenOddPolygon(start)) return undefined;
  const eligible = artwork.filter(
    (shape) => isEvenOddPolygon(shape) && sameSeamPaint(shape, start) && candidates.some((c) => c.id === shape.id) && (!context.onlySelected || given.has(shape.id)),
  );
  if (eligible.length < 3) return undefined;
  const edgesOfShape = new Map(eligible.map((shape) => [shape, edgesOf(context, shape).flat()]));
  const owner = new Map<string, Shape>();
  for (const [shape, edges] of edgesOfShape) {
    for (const edge of edges) {
      const k = edgeKey(edge);
      if (owner.has(k)) return undefined;
      owner.set(k, shape);
    }
  }
  const members = [start];
  const seams: StageEdge[] = [];
  for (let m = 0; m < members.length; m += 1) {
    for (const edge of edgesOfShape.get(members[m])!) {
      spend(context.work);
      const partner = owner.get(edgeKey(reverse(edge)));
      if (!partner || partner === members[m]) continue;
      if (!seamsOpen(context, [edge], start)) continue;
      seams.push(edge);
      if (!members.includes(partner)) members.push(partner);
    }
  }
  if (members.length < 3) return undefined;
  // Cancelled seams must all be open; the rest of the members' edges chain into rings.
  const cancelled = new Set<string>();
  for (const member of members) {
    for (const edge of edgesOfShape.get(member)!) {
      const partner = owner.get(edgeKey(reverse(edge)));
      if (partner && partner !== member && members.includes(partner)) {
        if (!seamsOpen(context, [edge], start)) return undefined;
        cancelled.add(edgeKey(edge));
      }
    }
  }
  const rest = members.flatMap((member) => edgesOfShape.get(member)!.filter((edge) => !cancelled.has(edgeKey(edge))));
  const seamEnds = new Set([...cancelled].flatMap((k) => {
    const parts = k.split(':');
    return [parts[0], parts[3]];
  }));
  for (let a = 0; a < members.length; a += 1) {
    for (let b = a + 1; b < members.length; b += 1) if (fillsOverlap(members[a], members[b], context.scale)) return undefined;
  }
  const rings = chainRings(rest, seamEnds, context.work);
  const merged = ringsToShape(start, rings);
  merged.id = start.id;
  const positions = members.map((member) => artwork.indexOf(member)).sort((x, y) => x - y);
  const box = members.map((member) => paddedStageBounds(member)).reduce(unionBox);
  for (let k = positions[0] + 1; k < positions[positions.length - 1]; k += 1) {
    if (members.includes(artwork[k])) continue;
    if (blocks(context, artwork[k], merged, box)) return undefined;
  }
  return { merged, members };
}

/** Merges the given shapes with their same-paint neighbours across open seams. */
export function mergeSameFillSeams(
  artwork: Shape[],
  ids: string[],
  onlySelected = false,
  removedLines?: Shape[],
  footprint?: SeamFootprint,
): SeamMerge {
  const unchanged: SeamMerge = { artwork, absorbed: new Map(), contained: [] };
  try {
    const first = attempt(artwork, ids, onlySelected, removedLines, footprint, true);
    if (first) return first;
    return attempt(artwork, ids, onlySelected, removedLines, footprint, false) ?? unchanged;
  } catch {
    return unchanged;
  }
}

function attempt(
  input: Shape[],
  ids: string[],
  onlySelected: boolean,
  removedLines: Shape[] | undefined,
  footprint: SeamFootprint | undefined,
  collect: boolean,
): SeamMerge | undefined {
  const given = new Set(ids);
  const colours = new Set(input.filter((s) => given.has(s.id) && isSeamPaint(s)).map((s) => s.fill.toLowerCase()));
  const candidates = input.filter(
    (s) => isSeamPaint(s) && colours.has(s.fill.toLowerCase()) && (!onlySelected || given.has(s.id)),
  );
  const result: SeamMerge = { artwork: input, absorbed: new Map(), contained: [] };
  if (candidates.length < 2) return result;
  const context: Context = {
    artwork: input,
    edges: new Map(),
    work: { remaining: WORK },
    scale: scaleOf(input),
    remainingInk: inkIndex(input.filter(mergeInk)),
    removedInk: removedLines ? inkIndex(removedLines.filter(mergeInk)) : undefined,
    onlySelected,
    collected: new Set(),
    collect,
  };
  let artwork = [...input];
  const absorbed = new Map<string, string>();
  const contained: string[] = [];
  const plainMerges = !onlySelected && !removedLines;
  for (const id of ids) {
    let index = artwork.findIndex((s) => s.id === id);
    if (index < 0 || absorbed.has(id)) continue;
    let current = artwork[index];
    if (!isSeamPaint(current)) continue;
    const cluster = clusterMerge(context, artwork, index, candidates, given);
    if (cluster) {
      for (const member of cluster.members) {
        if (member === current) continue;
        absorbed.set(member.id, current.id);
        for (const [from, into] of absorbed) if (into === member.id) absorbed.set(from, current.id);
      }
      artwork = artwork.filter((shape) => !cluster.members.includes(shape) || shape === current).map((shape) => (shape === current ? cluster.merged : shape));
      current = cluster.merged;
      index = artwork.indexOf(current);
    }
    let changed = true;
    while (changed) {
      changed = false;
      const partners = artwork
        .map((shape, k) => ({ shape, k }))
        .filter(({ shape, k }) => k !== index && sameSeamPaint(shape, current) && candidates.some((c) => c.id === shape.id || absorbed.get(c.id) === shape.id) && (!onlySelected || given.has(shape.id)));
      const boxes = partners.map(({ shape }) => paddedStageBounds(shape));
      const near = boundsIndex(boxes)(paddedStageBounds(current));
      for (const p of near.sort((x, y) => partners[x].k - partners[y].k)) {
        spend(context.work);
        const { shape: other, k } = partners[p];
        const [lowerIndex, upperIndex] = index < k ? [index, k] : [k, index];
        let merged: Shape | undefined;
        let swallowed: Shape | undefined;
        if (plainMerges) merged = frameMerge(context, current, other);
        if (!merged) merged = seamMerge(context, current, other);
        if (!merged && plainMerges) {
          const found = containment(context, current, other);
          if (found) {
            merged = found.survivor;
            swallowed = found.contained;
          }
        }
        if (!merged) merged = seamMerge(context, current, other, true);
        if (!merged && footprint && !boxesTouch(paddedStageBounds(other), footprint.box)) {
          const lower = artwork[lowerIndex];
          const upper = artwork[upperIndex];
          const touching = mergeTouchingPaint(lower, upper, footprint.budget);
          if (touching) merged = Object.assign(touching, { id: current.id });
        }
        if (!merged) continue;
        merged.id = current.id;
        const box = unionBox(paddedStageBounds(current), paddedStageBounds(other));
        let slot: number;
        if (canMove(context, artwork, other, k, index, merged, paddedStageBounds(other))) slot = index;
        else if (canMove(context, artwork, current, index, k, merged, box)) slot = k;
        else continue;
        void lowerIndex;
        void upperIndex;
        const next = [...artwork];
        next[slot] = merged;
        const gone = slot === index ? k : index;
        next.splice(gone, 1);
        absorbed.set(other.id, current.id);
        for (const [from, into] of absorbed) if (into === other.id) absorbed.set(from, current.id);
        if (swallowed) contained.push(swallowed === current ? current.id : swallowed.id);
        artwork = next;
        current = merged;
        index = artwork.indexOf(merged);
        changed = true;
        break;
      }
    }
  }
  if (absorbed.size === 0) return result;
  if (collect && context.collected.size > 0) {
    const final = new Map(artwork.map((s) => [s.id, s]));
    for (const line of context.collected) {
      const owners = [...final.values()].filter((s) => isSeamPaint(s));
      const lineEdges = edgesOf(context, line).flat();
      const onSome = owners.some((owner) => {
        const keys = new Set(stageRings(owner).flat().flatMap((e) => [edgeKey(e), edgeKey(reverse(e))]));
        return lineEdges.every((e) => keys.has(edgeKey(e)));
      });
      if (!onSome) return undefined;
    }
  }
  return { artwork, absorbed, contained };
}

function boxesTouch(a: Box, b: Box): boolean {
  return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

/** Fills of one paint that a just-deleted ink line kept apart merge again. */
export function mergeAcrossRemovedInk(remaining: Shape[], removed: Shape[]): Shape[] {
  const lines = removed.filter(mergeInk);
  if (lines.length === 0) return remaining;
  const boxes = remaining.map((shape) => {
    try {
      return paddedStageBounds(shape);
    } catch {
      return { left: 1, right: 0, top: 1, bottom: 0 };
    }
  });
  const query = boundsIndex(boxes.map((b) => ([b.left, b.right, b.top, b.bottom].every(Number.isFinite) ? b : { left: 1, right: 0, top: 1, bottom: 0 })));
  const ids = new Set<string>();
  for (const line of lines) {
    for (const i of query(paddedStageBounds(line))) {
      if (isSeamPaint(remaining[i]) && (remaining[i].opacity ?? 1) === 1) ids.add(remaining[i].id);
    }
  }
  if (ids.size < 2) return remaining;
  return mergeSameFillSeams(remaining, [...ids], false, lines).artwork;
}

/** What the document's line deletion calls: the remaining artwork with fills merged across the deleted lines. */
export const mergeFillsAfterLineDelete = mergeAcrossRemovedInk;
