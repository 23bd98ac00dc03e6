// Paint Booleans: the sweep-line library first, Clipper at fixed precision as the fallback.
import ClipperLib from 'clipper-lib';
import * as sweep from 'polyclip-ts';
import { boundsIndex, connectedGroups } from './boundsIndex';
import { exactOrientation, exactValue } from './exactArithmetic';
import type { Box } from './geometryTypes';
import { chargeIntersectionBudget, fallbackWork, intersectionBudgetLeft } from './intersectionBudget';
import { joinPaintRings } from './ringJoining';
import {
  asMultiPolygon,
  BASE_SCALE,
  CONNECTIVITY_MARGIN,
  IntersectionPaintCollapse,
  PaintContourCollapse,
  paintPrecision,
  PRECISION_LIMIT,
  PRECISION_MESSAGE,
  RetryablePaintCollapse,
  type PaintMultiPolygon,
  type PaintPair,
  type PaintPolygon,
  type PaintRing,
} from './paintPrecision';

export type PaintOperation = 'union' | 'difference' | 'intersection';
type Region = PaintMultiPolygon | PaintPolygon;
type IntPath = { X: number; Y: number }[];

const COLLAPSE = 'Paint contour collapses at the supported precision.';

function toIntPath(ring: PaintRing, scale: number, left: number, top: number): IntPath {
  const path: IntPath = [];
  const count = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1] ? ring.length - 1 : ring.length;
  for (let i = 0; i < count; i += 1) {
    const X = Math.round((ring[i][0] - left) * scale);
    const Y = Math.round((ring[i][1] - top) * scale);
    if (!Number.isSafeInteger(X) || !Number.isSafeInteger(Y) || Math.abs(X) > PRECISION_LIMIT || Math.abs(Y) > PRECISION_LIMIT) {
      throw new Error(PRECISION_MESSAGE);
    }
    path.push({ X: X === 0 ? 0 : X, Y: Y === 0 ? 0 : Y });
  }
  return path;
}

/** Whether every point of the ring lies exactly on one line (decided on the unrounded doubles). */
function ringIsExactlyStraight(ring: PaintRing): boolean {
  const points = ring.map(([x, y]) => [exactValue(x), exactValue(y)] as const);
  const [ax, ay] = points[0];
  const far = points.find(([x, y]) => x !== ax || y !== ay);
  if (!far) return true;
  return points.every(([x, y]) => exactOrientation(ax, ay, far[0], far[1], x, y) === 0);
}

function samePath(a: IntPath, b: IntPath): boolean {
  return a.length === b.length && a.every((p, i) => p.X === b[i].X && p.Y === b[i].Y);
}

function treeToPolygons(tree: InstanceType<typeof ClipperLib.PolyTree>, scale: number, left: number, top: number): PaintMultiPolygon {
  const back = (path: IntPath): PaintRing => {
    const ring = path.map(({ X, Y }): PaintPair => [left + X / scale, top + Y / scale]);
    if (ring.length > 0) ring.push([ring[0][0], ring[0][1]]);
    return ring;
  };
  const result: PaintMultiPolygon = [];
  const visit = (node: InstanceType<typeof ClipperLib.PolyTree>) => {
    for (const outer of node.Childs()) {
      const holes = outer.Childs();
      result.push([back(outer.Contour()), ...holes.map((hole) => back(hole.Contour()))]);
      for (const hole of holes) visit(hole);
    }
  };
  visit(tree);
  return result;
}

export function clipperPaintBoolean(
  op: PaintOperation,
  subject: Region,
  clips: Region[],
  orient: boolean,
  scale = BASE_SCALE,
  left = 0,
  top = 0,
  evenOdd = false,
  dedupe = false,
): PaintMultiPolygon {
  const subjectRegion = asMultiPolygon(subject);
  const clipRegions = clips.map(asMultiPolygon);
  if (op === 'intersection' && (subjectRegion.length === 0 || (clipRegions[0] ?? []).length === 0)) return [];
  const clipper = new ClipperLib.Clipper();
  const added: IntPath[] = [];
  let anyInput = false;
  const addRegion = (region: PaintMultiPolygon, polyType: number) => {
    for (const polygon of region) {
      const paths = polygon.map((ring) => toIntPath(ring, scale, left, top));
      if (dedupe && paths.length === 1 && added.some((path) => samePath(path, paths[0]))) continue;
      if (paths.length === 1) added.push(paths[0]);
      paths.forEach((path, index) => {
        if (path.length < 3) return;
        if (orient) {
          const positive = ClipperLib.Clipper.Orientation(path);
          if (index === 0 ? !positive : ClipperLib.Clipper.Area(path) >= 0) path.reverse();
        }
        anyInput = true;
        if (!clipper.AddPath(path, polyType, true)) {
          if (op === 'intersection') throw new IntersectionPaintCollapse('Intersection paint contour collapses at the supported precision.');
          if (orient) {
            if (ringIsExactlyStraight(polygon[index])) throw new PaintContourCollapse(COLLAPSE);
            throw new RetryablePaintCollapse(COLLAPSE);
          }
          throw new RetryablePaintCollapse('Nonzero paint contour collapses at the supported precision.');
        }
      });
    }
  };
  addRegion(subjectRegion, ClipperLib.PolyType.ptSubject);
  for (const region of clipRegions) addRegion(region, op === 'union' ? ClipperLib.PolyType.ptSubject : ClipperLib.PolyType.ptClip);
  const clipType =
    op === 'union' ? ClipperLib.ClipType.ctUnion : op === 'difference' ? ClipperLib.ClipType.ctDifference : ClipperLib.ClipType.ctIntersection;
  const tree = new ClipperLib.PolyTree();
  const fill = ClipperLib.PolyFillType;
  if (!clipper.Execute(clipType, tree, evenOdd ? fill.pftEvenOdd : fill.pftNonZero, fill.pftNonZero)) {
    if (!anyInput) return [];
    throw new Error('Unable to resolve paint contours.');
  }
  return treeToPolygons(tree, scale, left, top);
}

/** Known internal failures of the sweep-line library, as polyclip-ts 0.16.8 reports them. */
export function isKnownSweepFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error);
  if (/queue size too big|too many sweep line segments/i.test(message)) return false;
  if (/Unable to pop\(?\)? ?SweepEvent/i.test(message)) return true;
  if (/sweep ?line/i.test(message)) return true;
  if (/Unable to find segment/i.test(message)) return true;
  if (/Unable to complete output ring/i.test(message)) return true;
  if (error instanceof TypeError && /Cannot read propert(?:y|ies) of null|null is not an object/i.test(message)) return true;
  if (error instanceof RangeError && /Maximum call stack size exceeded/i.test(message)) return true;
  return false;
}

type SweepOperation = PaintOperation | 'xor';

function runSweep(op: SweepOperation, subject: PaintMultiPolygon, clips: PaintMultiPolygon[]): PaintMultiPolygon {
  const call = sweep[op] as (geom: PaintMultiPolygon, ...more: PaintMultiPolygon[]) => PaintMultiPolygon;
  return call(subject, ...clips);
}

function rotateRegion(region: PaintMultiPolygon, forward: boolean): PaintMultiPolygon {
  return region.map((polygon) =>
    polygon.map((ring) => ring.map(([x, y]): PaintPair => (forward ? [-y === 0 ? 0 : -y, x] : [y, -x === 0 ? 0 : -x]))),
  );
}

export function fixedPrecisionBoolean(op: PaintOperation, subject: Region, clips: Region[], orient = true, dedupe = false): PaintMultiPolygon {
  try {
    return clipperPaintBoolean(op, subject, clips, orient, BASE_SCALE, 0, 0, false, dedupe);
  } catch (error) {
    if (!(error instanceof RetryablePaintCollapse)) throw error;
    const precision = paintPrecision(subject, clips);
    if (precision.span === 0) throw error;
    if (precision.scale > BASE_SCALE) {
      try {
        return clipperPaintBoolean(op, subject, clips, orient, precision.scale, precision.left, precision.top, false, false);
      } catch (finer) {
        if (!(finer instanceof RetryablePaintCollapse)) throw finer;
      }
    }
    if (!orient) throw error;
    try {
      const turned = runSweep(op, rotateRegion(asMultiPolygon(subject), true), clips.map((clip) => rotateRegion(asMultiPolygon(clip), true)));
      return rotateRegion(turned, false);
    } catch (again) {
      if (isKnownSweepFailure(again)) throw error;
      throw again;
    }
  }
}

export function paintBoolean(op: PaintOperation, subject: Region, ...clips: Region[]): PaintMultiPolygon {
  const subjectRegion = asMultiPolygon(subject);
  const clipRegions = clips.map(asMultiPolygon);
  if (op === 'intersection' && (subjectRegion.length === 0 || (clipRegions[0] ?? []).length === 0)) return [];
  try {
    return runSweep(op, subjectRegion, clipRegions);
  } catch (error) {
    if (!isKnownSweepFailure(error)) throw error;
    // Inside a paint-selection budget a fallback that does not fit is not run.
    if (!chargeIntersectionBudget(fallbackWork([subjectRegion, ...clipRegions]))) throw error;
    return fixedPrecisionBoolean(op, subjectRegion, clipRegions);
  }
}

export function paintIntersection(subject: Region, clip: Region): PaintMultiPolygon {
  return paintBoolean('intersection', subject, clip);
}

/** The three paint operations as one record, for callers that take the engine as a parameter. */
export const paintEngine = {
  intersection: paintIntersection,
  union: (subject: Region, ...clips: Region[]) => paintBoolean('union', subject, ...clips),
  difference: (subject: Region, ...clips: Region[]) => paintBoolean('difference', subject, ...clips),
};

function openEdges(ring: PaintRing): [PaintPair, PaintPair][] {
  const closed = ring.length > 1 && ring[0][0] === ring[ring.length - 1][0] && ring[0][1] === ring[ring.length - 1][1];
  const points = closed ? ring.slice(0, -1) : ring;
  return points.map((p, i) => [p, points[(i + 1) % points.length]]);
}

function orientation(a: PaintPair, b: PaintPair, c: PaintPair): number {
  const value = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  return value > 0 ? 1 : value < 0 ? -1 : 0;
}

function onSegment(a: PaintPair, b: PaintPair, p: PaintPair): boolean {
  return Math.min(a[0], b[0]) <= p[0] && p[0] <= Math.max(a[0], b[0]) && Math.min(a[1], b[1]) <= p[1] && p[1] <= Math.max(a[1], b[1]);
}

function segmentsMeet(a: PaintPair, b: PaintPair, c: PaintPair, d: PaintPair): boolean {
  const o1 = orientation(a, b, c);
  const o2 = orientation(a, b, d);
  const o3 = orientation(c, d, a);
  const o4 = orientation(c, d, b);
  if (o1 !== o2 && o3 !== o4 && o1 * o2 <= 0 && o3 * o4 <= 0) return true;
  return (
    (o1 === 0 && onSegment(a, b, c)) || (o2 === 0 && onSegment(a, b, d)) || (o3 === 0 && onSegment(c, d, a)) || (o4 === 0 && onSegment(c, d, b))
  );
}

/** Whether two non-adjacent edges of the ring cross or touch. */
export function ringSelfTouches(ring: PaintRing): boolean {
  const edges = openEdges(ring);
  const n = edges.length;
  if (n < 4) return false;
  const boxes: Box[] = edges.map(([a, b]) => ({
    left: Math.min(a[0], b[0]),
    top: Math.min(a[1], b[1]),
    right: Math.max(a[0], b[0]),
    bottom: Math.max(a[1], b[1]),
  }));
  const query = boundsIndex(boxes);
  for (let i = 0; i < n; i += 1) {
    for (const j of query(boxes[i])) {
      if (j <= i + 1 || (i === 0 && j === n - 1)) continue;
      if (segmentsMeet(edges[i][0], edges[i][1], edges[j][0], edges[j][1])) return true;
    }
  }
  return false;
}

function fanTriangles(ring: PaintRing): PaintPolygon[] {
  const points = openEdges(ring).map(([a]) => a);
  const triangles: PaintPolygon[] = [];
  for (let k = 1; k + 1 < points.length; k += 1) {
    const [a, b, c] = [points[0], points[k], points[k + 1]];
    if (orientation(a, b, c) !== 0) triangles.push([[a, b, c, a]]);
  }
  return triangles;
}

function xorInBatches(pieces: PaintMultiPolygon): PaintMultiPolygon {
  if (pieces.length === 0) return [];
  let level: PaintMultiPolygon[] = pieces.map((piece) => [piece]);
  do {
    const next: PaintMultiPolygon[] = [];
    for (let i = 0; i < level.length; i += 128) {
      const batch = level.slice(i, i + 128);
      next.push(batch.length === 1 ? runSweep('xor', batch[0], []) : runSweep('xor', batch[0], batch.slice(1)));
    }
    level = next;
  } while (level.length > 1);
  return level[0];
}

/**
 * The even-odd fill of many rings: self-touching rings become triangle fans, then everything is xored.
 * Where the sweep fails, Clipper's even-odd rule reads the rings themselves at paint precision, as the
 * polygon resolution reads even-odd paint: xoring the fans one by one instead costs seconds on a ring
 * of a thousand edges and ends in a collapse wherever a fan's sliver rounds to a line. Only rings that
 * collapse for Clipper as well are xored piece by piece.
 */
export function evenOddPaintRegion(polygons: PaintPolygon[]): PaintMultiPolygon {
  const pieces: PaintPolygon[] = [];
  for (const polygon of polygons) {
    for (const ring of polygon) {
      if (ringSelfTouches(ring)) pieces.push(...fanTriangles(ring));
      else pieces.push([ring]);
    }
  }
  try {
    return xorInBatches(pieces);
  } catch (error) {
    if (!isKnownSweepFailure(error)) throw error;
    try {
      return clipperPaintBoolean('union', polygons.flatMap((polygon) => polygon.map((ring): PaintPolygon => [ring])), [], false, BASE_SCALE, 0, 0, true);
    } catch (collapse) {
      if (!(collapse instanceof RetryablePaintCollapse)) throw collapse;
    }
    let region: PaintMultiPolygon = [];
    for (const piece of pieces) {
      region = paintBoolean('union', paintBoolean('difference', region, piece), paintBoolean('difference', [piece], region));
    }
    return region;
  }
}

type UnionStep = (op: PaintOperation, subject: Region, clips: Region[], orient?: boolean, dedupe?: boolean) => PaintMultiPolygon;

/** Unions many polygons in chunks of 64 with Clipper, computing identical chunks once. */
export function unionPaintChunks(polygons: PaintPolygon[], union: UnionStep = fixedPrecisionBoolean): PaintMultiPolygon {
  const cache = new Map<number, { chunk: PaintPolygon[]; result: PaintMultiPolygon }[]>();
  const results: PaintMultiPolygon = [];
  for (let i = 0; i < polygons.length; i += 64) {
    const chunk = polygons.slice(i, i + 64);
    const simple = chunk.every((polygon) => polygon.length === 1);
    const key = chunk[0]?.[0]?.[0]?.[0] ?? 0;
    const known = simple ? cache.get(key)?.find((entry) => sameChunk(entry.chunk, chunk)) : undefined;
    const result = known ? known.result : union('union', chunk, [], true, true);
    if (!known && simple) cache.set(key, [...(cache.get(key) ?? []), { chunk, result }]);
    results.push(...result);
  }
  return union('union', results, []);
}

function sameChunk(a: PaintPolygon[], b: PaintPolygon[]): boolean {
  return (
    a.length === b.length &&
    a.every((polygon, i) => {
      const p = polygon[0];
      const q = b[i][0];
      return b[i].length === 1 && p.length === q.length && p.every(([x, y], k) => x === q[k][0] && y === q[k][1]);
    })
  );
}

/** The bounding box of a ring's points. */
export function ringBox(ring: PaintRing): Box {
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const [x, y] of ring) {
    box.left = Math.min(box.left, x);
    box.top = Math.min(box.top, y);
    box.right = Math.max(box.right, x);
    box.bottom = Math.max(box.bottom, y);
  }
  return box;
}

/**
 * Unions rings island by island; rings keep their direction so the nonzero rule sees their winding.
 * Inside an intersection budget, an island whose contour collapses at the supported precision is
 * joined exactly from its rings instead, when they allow it and the budget lasts.
 */
export function unionConnectedPaint(rings: PaintRing[]): PaintMultiPolygon {
  if (rings.length <= 1) return paintBoolean('union', rings.map((ring) => [ring]));
  const result: PaintMultiPolygon = [];
  for (const group of connectedGroups(rings.map(ringBox), CONNECTIVITY_MARGIN)) {
    const members = group.map((i): PaintPolygon => [rings[i]]);
    if (members.length === 1) {
      result.push(...paintBoolean('union', members));
      continue;
    }
    try {
      result.push(...clipperPaintBoolean('union', members, [], false));
    } catch (error) {
      if (!(error instanceof RetryablePaintCollapse) || intersectionBudgetLeft() === undefined) throw error;
      const joined = joinPaintRings(group.map((i) => rings[i]));
      if (!joined) throw error;
      result.push(...joined);
    }
  }
  return result;
}
