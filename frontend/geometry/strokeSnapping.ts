// Snapping to stroke crossings and tangent points near the pointer.
import { boundsIndex, pointsBox } from './boundsIndex';
import { curveIntersections, segmentCubicIntersections, tangentPoints } from './curveIntersections';
import type { Point, Shape } from '../document/records';
import type { Cubic } from './geometryTypes';
import { mapCommands } from './pathCommandList';
import { shapePathCommands } from './shapePath';
import { isFilledShape } from './shapeFillRegions';
import { shapeMatrix } from './shapeMatrix';

export interface StrokeSnap {
  kind: 'crossing' | 'tangent';
  point: Point;
}

const PAIR_BUDGET = 4096;

export function strokeSnapIndex(shapes: Shape[]): (point: Point, radius: number, tangentOrigin?: Point) => StrokeSnap | undefined {
  const segments: [Point, Point][] = [];
  const cubics: Cubic[] = [];
  for (const shape of shapes) {
    if (shape.kind === 'brush' || shape.kind === 'text' || shape.kind === 'symbol' || shape.opacity === 0) continue;
    if (!(shape.strokeWidth > 0) && !isFilledShape(shape)) continue;
    const m = shapeMatrix(shape);
    const commands = mapCommands(shapePathCommands(shape), (x, y) => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]]);
    let at: Point = { x: 0, y: 0 };
    let first: Point = at;
    for (const command of commands) {
      if (command[0] === 'M') {
        at = { x: command[1], y: command[2] };
        first = at;
      } else if (command[0] === 'L') {
        const to = { x: command[1], y: command[2] };
        segments.push([at, to]);
        at = to;
      } else if (command[0] === 'C') {
        const to = { x: command[5], y: command[6] };
        cubics.push([at, { x: command[1], y: command[2] }, { x: command[3], y: command[4] }, to]);
        at = to;
      } else {
        if (at.x !== first.x || at.y !== first.y) segments.push([at, first]);
        at = first;
      }
    }
  }
  const segmentQuery = boundsIndex(segments.map((s) => pointsBox(s)));
  const cubicQuery = boundsIndex(cubics.map((c) => pointsBox(c)));
  const pairCache = new Map<string, Point[]>();
  const tangentCache = new Map<string, Map<number, Point[]>>();
  return (point, radius, tangentOrigin) => {
    if (!Number.isFinite(point.x) || !Number.isFinite(point.y) || !(radius > 0)) return undefined;
    const area = { left: point.x - radius, top: point.y - radius, right: point.x + radius, bottom: point.y + radius };
    const nearSegments = segmentQuery(area);
    const nearCubics = cubicQuery(area).sort((a, b) => a - b);
    if (nearSegments.length * nearCubics.length > PAIR_BUDGET) return undefined;
    let budget = PAIR_BUDGET - nearSegments.length * nearCubics.length;
    let best: Point | undefined;
    let bestDistance = Infinity;
    const consider = (candidate: Point) => {
      const d = Math.sqrt((candidate.x - point.x) ** 2 + (candidate.y - point.y) ** 2);
      if (d > radius) return;
      if (d < bestDistance || (d === bestDistance && best && (candidate.x < best.x || (candidate.x === best.x && candidate.y < best.y)))) {
        best = candidate;
        bestDistance = d;
      }
    };
    for (const s of nearSegments) for (const c of nearCubics) for (const hit of segmentCubicIntersections(segments[s][0], segments[s][1], cubics[c])) consider(hit.point);
    for (let i = 0; i < nearCubics.length; i += 1) {
      for (let j = i + 1; j < nearCubics.length; j += 1) {
        if (budget <= 0) break;
        budget -= 1;
        const key = `${nearCubics[i]}:${nearCubics[j]}`;
        let hits = pairCache.get(key);
        if (!hits) {
          if (pairCache.size >= 4096) pairCache.clear();
          hits = (curveIntersections(cubics[nearCubics[i]], cubics[nearCubics[j]]) ?? []).map((hit) => hit.point);
          pairCache.set(key, hits);
        }
        for (const hit of hits) consider(hit);
      }
    }
    if (best) return { kind: 'crossing', point: best };
    if (!tangentOrigin) return undefined;
    const originKey = `${tangentOrigin.x},${tangentOrigin.y}`;
    let cache = tangentCache.get(originKey);
    if (!cache) {
      if (tangentCache.size >= 4096) tangentCache.clear();
      cache = new Map();
      tangentCache.set(originKey, cache);
    }
    for (const c of nearCubics) {
      let points = cache.get(c);
      if (!points) {
        points = tangentPoints(tangentOrigin, cubics[c]);
        cache.set(c, points);
      }
      for (const p of points) consider(p);
    }
    return best ? { kind: 'tangent', point: best } : undefined;
  };
}
