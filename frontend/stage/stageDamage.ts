// The part of the artwork an edit is known to have changed, handed from the
// tool that made the edit to the stage, which then repaints that part alone.
import type { Project } from '../document/records';
import type { DeviceRectangle } from './artworkCache';

/** A box in stage coordinates. */
export interface StageBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

interface DamagedArea {
  before: Project;
  after: Project;
  bounds: StageBox;
}

const areas = new WeakMap<object, DamagedArea>();

function isStageBox(value: unknown): value is StageBox {
  if (typeof value !== 'object' || value === null) return false;
  const box = value as Record<string, unknown>;
  const sides = [box.left, box.top, box.right, box.bottom];
  if (!sides.every((side) => typeof side === 'number' && Number.isFinite(side))) return false;
  return (box.left as number) <= (box.right as number) && (box.top as number) <= (box.bottom as number);
}

/**
 * Records that the edit from `before` to `after` changed only the artwork
 * inside `bounds`. Anything but a finite box drops the record, so the next
 * repaint is a full one.
 */
export function noteDamagedArea(owner: object, before: Project, after: Project, bounds: unknown): void {
  if (before === after || !isStageBox(bounds)) {
    areas.delete(owner);
    return;
  }
  const { left, top, right, bottom } = bounds;
  areas.set(owner, { before, after, bounds: { left, top, right, bottom } });
}

/**
 * The damaged box when the stage last painted exactly `painted` and now shows
 * `current`, the two documents of the recorded edit. A record is used once.
 */
export function takeDamagedArea(owner: object, painted: Project | undefined, current: Project): StageBox | undefined {
  const area = areas.get(owner);
  areas.delete(owner);
  if (!area || area.before !== painted || area.after !== current) return undefined;
  return area.bounds;
}

/**
 * The device pixels covering a stage box under `device` (stage → device
 * pixels), grown by `padding` pixels for antialiasing and cut to the canvas;
 * empty when none of it is on the canvas.
 */
export function damagedDeviceRectangle(bounds: StageBox, device: readonly number[], width: number, height: number, padding: number): DeviceRectangle {
  const [a, b, c, d, e, f] = device;
  const corners = [
    [bounds.left, bounds.top],
    [bounds.right, bounds.top],
    [bounds.left, bounds.bottom],
    [bounds.right, bounds.bottom],
  ].map(([x, y]) => [a * x + c * y + e, b * x + d * y + f]);
  const xs = corners.map((corner) => corner[0]);
  const ys = corners.map((corner) => corner[1]);
  const left = Math.max(0, Math.floor(Math.min(...xs) - padding));
  const top = Math.max(0, Math.floor(Math.min(...ys) - padding));
  const right = Math.min(width, Math.ceil(Math.max(...xs) + padding));
  const bottom = Math.min(height, Math.ceil(Math.max(...ys) + padding));
  if (!(right > left && bottom > top)) return { x: 0, y: 0, width: 0, height: 0 };
  return { x: left, y: top, width: right - left, height: bottom - top };
}
