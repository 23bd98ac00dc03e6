// Guides: an open path or Bezier shape on another layer that a live span
// follows, either turned into the span's own motion path or, with a travel
// interval, sampled as a part of the whole guide.
import type { CubicSegment } from '../base/arcLength';
import type { MotionPath } from '../document/motionPath';
import type { LinkedGuide } from '../document/motionRecords';
import type { Shape } from '../document/records';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { evaluateMotionPath, type PathPoint } from './motionPathSampler';

export type GuideSettings = Pick<LinkedGuide, 'offset' | 'tangent'> & { interval?: { start: number; end: number } };
export interface GuideSample {
  x: number;
  y: number;
  heading: number;
}

const ENDPOINT_TOLERANCE = 1e-6;
const NODE_LIMIT = 100_000;
const ENDPOINTS = 'Guide endpoints must match the active tween endpoint origins.';

function finitePoint(p: PathPoint): boolean {
  return Number.isFinite(p.x) && Number.isFinite(p.y);
}

function near(a: PathPoint, b: PathPoint): boolean {
  const dx = a.x - b.x;
  const dy = a.y - b.y;
  return Math.sqrt(dx * dx + dy * dy) <= ENDPOINT_TOLERANCE;
}

/** The guide's cubic segments in document coordinates, moved by its offset. */
function guideSegments(shape: Shape, guide: GuideSettings): CubicSegment[] {
  if ((shape.kind !== 'path' && shape.kind !== 'bezier') || shape.closed === true) throw new Error('Choose an open path or Bezier guide.');
  const bezier = shape.kind === 'bezier';
  const nodes = bezier ? (shape.nodes ?? []) : shape.points;
  if (!Array.isArray(nodes) || nodes.length < 2 || nodes.length > NODE_LIMIT) {
    throw new Error('Guide requires two or more supported path nodes.');
  }
  const matrix = shapeMatrix(shape);
  const dx = guide.offset?.x ?? 0;
  const dy = guide.offset?.y ?? 0;
  const map = (p: PathPoint): PathPoint => {
    const q = applyMatrix(matrix, p);
    const moved = { x: q.x + dx, y: q.y + dy };
    if (!finitePoint(moved)) throw new Error('Guide coordinates must be finite.');
    return moved;
  };
  const mapped = nodes.map((node) => map(node));
  const segments: CubicSegment[] = [];
  for (let i = 0; i + 1 < nodes.length; i += 1) {
    const a = mapped[i];
    const d = mapped[i + 1];
    if (bezier) {
      const from = shape.nodes![i];
      const to = shape.nodes![i + 1];
      segments.push([a, from.out ? map(from.out) : a, to.in ? map(to.in) : d, d]);
    } else {
      segments.push([a, { x: a.x + (d.x - a.x) / 3, y: a.y + (d.y - a.y) / 3 }, { x: a.x + (2 * (d.x - a.x)) / 3, y: a.y + (2 * (d.y - a.y)) / 3 }, d]);
    }
  }
  return segments;
}

function pathThrough(start: PathPoint, end: PathPoint, segments: CubicSegment[], bezier: boolean, recipe: Partial<MotionPath>, guide: GuideSettings): MotionPath {
  const path: MotionPath = { ...(recipe as MotionPath) };
  for (const key of ['waypoints', 'curvedWaypoints', 'waypointTangents', 'waypointIncoming', 'tangent'] as const) delete path[key];
  const first = segments[0];
  const last = segments[segments.length - 1];
  path.startX = first[1].x - start.x;
  path.startY = first[1].y - start.y;
  path.endX = last[2].x - end.x;
  path.endY = last[2].y - end.y;
  if (guide.tangent === true) path.tangent = true;
  if (segments.length > 1) {
    path.waypoints = segments.slice(1).map((segment) => ({ x: segment[0].x - start.x, y: segment[0].y - start.y }));
    path.curvedWaypoints = bezier;
    if (bezier) {
      path.waypointTangents = [
        ...segments.map(([a, b]) => ({ x: b.x - a.x, y: b.y - a.y })),
        { x: last[3].x - last[2].x, y: last[3].y - last[2].y },
      ];
      path.waypointIncoming = segments.slice(0, -1).map(([, , c, d]) => ({ x: c.x - d.x, y: c.y - d.y }));
    }
  }
  evaluateMotionPath(start, end, path);
  return path;
}

/** The motion path that follows the guide from the tween's start to its end position. */
export function pathFromGuide(start: PathPoint, end: PathPoint, shape: Shape, recipe: Partial<MotionPath>, guide: GuideSettings): MotionPath {
  if (!finitePoint(start) || !finitePoint(end)) throw new Error('Tween endpoints must be finite.');
  const segments = guideSegments(shape, guide);
  if (!near(segments[0][0], start) || !near(segments[segments.length - 1][3], end)) throw new Error(ENDPOINTS);
  return pathThrough(start, end, segments, shape.kind === 'bezier', recipe, guide);
}

/**
 * A sampler over the guide's travel interval: the guide point at the
 * interval's progress, bent so that it starts and ends at the tween's
 * positions, with the guide heading measured from the interval's ends.
 */
export function sampleGuideInterval(shape: Shape, guide: GuideSettings, start: PathPoint, end: PathPoint): (w: number) => GuideSample {
  const nodes = shape.kind === 'bezier' ? shape.nodes : shape.points;
  const interval = guide.interval;
  if (!Array.isArray(nodes) || nodes.length === 0 || !interval) throw new Error('Missing guide interval or artwork.');
  const segments = guideSegments(shape, guide);
  const first = segments[0][0];
  const last = segments[segments.length - 1][3];
  if ((interval.start === 0 && !near(first, start)) || (interval.end === 1 && !near(last, end))) throw new Error(ENDPOINTS);
  const whole = evaluateMotionPath(first, last, pathThrough(first, last, segments, shape.kind === 'bezier', {}, guide));
  const from = whole(interval.start);
  const to = whole(interval.end);
  const hs = interval.start === 0 ? 0 : (from.tangentAngle ?? 0);
  const he = interval.end === 1 ? 0 : (to.tangentAngle ?? 0);
  return (w: number) => {
    const g = whole(interval.start + (interval.end - interval.start) * w);
    return {
      x: g.x + (start.x - from.x) * (1 - w) + (end.x - to.x) * w,
      y: g.y + (start.y - from.y) * (1 - w) + (end.y - to.y) * w,
      heading: (g.tangentAngle ?? 0) - hs * (1 - w) - he * w,
    };
  };
}
