// Pointer events as stroke samples: pressure, tilt and twist read from the
// event (pen) or fixed (mouse, touch), appending samples without repeats up
// to the document's point capacity, and the trailing stabilizer that keeps
// a stroke a fixed distance behind the pointer.
import { hypot } from '../base/deterministicMath';
import type { PathPoint, Point } from '../document/records';

/** The most samples one stroke holds (the document's per-shape point capacity). */
export const STROKE_POINT_CAPACITY = 100_000;

export const POINT_CAPACITY_MESSAGE = 'Gesture exceeds the document point capacity; no partial gesture was committed.';

/** The fields of a pointer event (or a desktop pen reading) that a sample reads. */
export interface PointerSampleEvent {
  type: string;
  pointerType: string;
  pressure?: number;
  tiltX?: number;
  tiltY?: number;
  twist?: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const angle = (value: number | undefined, low: number, high: number) => (Number.isFinite(value) ? clamp(value as number, low, high) : 0);

/**
 * The stroke sample of an event at the document point `point` (whose other
 * fields are kept). Pens carry pressure in [0, 1], tilts in [−90, 90] and
 * twist in [0, 359]; a release takes them from the previous sample (pressure
 * 0.5 without one), since release events report no contact. Every other
 * pointer draws at full pressure, upright.
 */
export function samplePointerInput(event: PointerSampleEvent, point: PathPoint, previous?: PathPoint): PathPoint {
  if (event.pointerType !== 'pen') return { ...point, pressure: 1, tiltX: 0, tiltY: 0, twist: 0 };
  const release = event.type === 'pointerup';
  const pressure = release ? (previous ? samplePressure(previous) : 0.5) : angle(event.pressure, 0, 1);
  const source = release && previous ? previous : event;
  return {
    ...point,
    pressure,
    tiltX: angle(source.tiltX, -90, 90),
    tiltY: angle(source.tiltY, -90, 90),
    twist: angle(source.twist, 0, 359),
  };
}

/** A sample's pressure; none counts as full pressure. */
export function samplePressure(point: PathPoint): number {
  return point.pressure ?? 1;
}

/**
 * Appends point unless it repeats the last one (closer than the minimum
 * distance, or at the same place when `exact`, with nearly the same
 * pressure and the same angles), which answers true without adding. A list
 * already at capacity answers false and is left as it was.
 */
export function appendPathPoint(points: PathPoint[], point: PathPoint, exact = false, minimumDistance = 0.2): boolean {
  const last = points[points.length - 1];
  if (last) {
    const near = exact ? last.x === point.x && last.y === point.y : hypot(point.x - last.x, point.y - last.y) < minimumDistance;
    const samePen =
      Math.abs(samplePressure(point) - samplePressure(last)) < 0.01 &&
      (point.tiltX ?? 0) === (last.tiltX ?? 0) &&
      (point.tiltY ?? 0) === (last.tiltY ?? 0) &&
      (point.twist ?? 0) === (last.twist ?? 0);
    if (near && samePen) return true;
  }
  if (points.length >= STROKE_POINT_CAPACITY) return false;
  points.push(point);
  return true;
}

/**
 * The stabilized position: the target pulled back to `distance` from the
 * previous point along the line between them, or the previous position when
 * the target lies within that distance. Fields other than x and y come from
 * the target.
 */
export function stabilizeStrokePoint<T extends Point>(previous: Point | undefined, target: T, distance: number): T {
  if (!Number.isFinite(distance) || distance < 0 || distance > 100) throw new Error('Invalid stabilization distance');
  if (!previous || distance === 0) return target;
  const d = hypot(target.x - previous.x, target.y - previous.y);
  if (d <= distance) return { ...target, x: previous.x, y: previous.y };
  const t = (d - distance) / d;
  return { ...target, x: previous.x + (target.x - previous.x) * t, y: previous.y + (target.y - previous.y) * t };
}

/** `stabilizeStrokePoint` with the trailing distance measured in screen pixels at viewScale. */
export function stabilizeStrokePointInView<T extends Point>(previous: Point | undefined, target: T, distance: number, viewScale: number): T {
  if (!Number.isFinite(viewScale) || viewScale <= 0) throw new Error('Invalid stabilization view scale');
  if (viewScale === 1 || !previous || distance === 0) return stabilizeStrokePoint(previous, target, distance);
  const scaled = stabilizeStrokePoint(
    { x: previous.x * viewScale, y: previous.y * viewScale },
    { ...target, x: target.x * viewScale, y: target.y * viewScale },
    distance,
  );
  return { ...scaled, x: scaled.x / viewScale, y: scaled.y / viewScale };
}

/** A pointer event as the desktop pen hook may read it: a pen reading whose pressure the device did not report. */
export interface PenReadingLike extends PointerSampleEvent {
  missingPressure?: boolean;
}

/**
 * The stroke sample of a stage event at its document point, after the
 * desktop pen hook (`readPen`, the event itself when the hook has nothing):
 * a hook reading without pressure keeps the previous sample's pressure, and
 * a plain mouse release after a sample below full pressure ends a pen stroke.
 */
export function stagePointSample(
  event: PointerSampleEvent,
  point: PathPoint,
  previous?: PathPoint,
  readPen: (event: PointerSampleEvent) => PenReadingLike = (same) => same,
): PathPoint {
  const reading = readPen(event);
  if (reading !== event) {
    const sample = samplePointerInput(reading, point, previous);
    return reading.missingPressure && previous ? { ...sample, pressure: samplePressure(previous) } : sample;
  }
  if (event.pointerType === 'mouse' && event.type === 'pointerup' && previous && samplePressure(previous) < 1) {
    return samplePointerInput({ ...event, type: event.type, pointerType: 'pen' }, point, previous);
  }
  return samplePointerInput(event, point, previous);
}
