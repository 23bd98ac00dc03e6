// Bitmap fill geometry: limits, resizing, transforming and its three handles.
import { cos, radians, sin, tan } from '../base/deterministicMath';
import type { BitmapFill, Matrix2, Point } from '../document/records';

export type BitmapHandle = 'origin' | 'x' | 'y';

const LIMIT_MESSAGE = 'Bitmap paint transform exceeds coordinate or invertibility limits.';

export function checkBitmapFill(fill: BitmapFill): BitmapFill {
  const box = [fill.x, fill.y, fill.width, fill.height];
  if (!box.every((v) => Number.isFinite(v) && Math.abs(v) <= 100_000) || !(fill.width > 0) || !(fill.height > 0)) {
    throw new Error(LIMIT_MESSAGE);
  }
  if (fill.transform) {
    const t = fill.transform;
    if (!t.every((v) => Number.isFinite(v) && Math.abs(v) <= 100) || Math.abs(t[0] * t[3] - t[1] * t[2]) < 1e-6) {
      throw new Error(LIMIT_MESSAGE);
    }
  }
  return fill;
}

function copyFill(fill: BitmapFill): BitmapFill {
  const copy = { ...fill };
  if (fill.transform) copy.transform = [...fill.transform];
  return copy;
}

export function resizeBitmapFill(fill: BitmapFill, sx: number, sy: number): BitmapFill {
  if (!Number.isFinite(sx) || !Number.isFinite(sy) || sx <= 0 || sy <= 0) throw new Error('Bitmap resize requires positive dimensions.');
  const copy = copyFill(fill);
  copy.x = fill.x * sx;
  copy.y = fill.y * sy;
  copy.width = fill.width * sx;
  copy.height = fill.height * sy;
  if (fill.transform) {
    const [a, b, c, d] = fill.transform;
    copy.transform = [a, (b * sy) / sx, (c * sx) / sy, d];
  }
  return checkBitmapFill(copy);
}

export interface BitmapTransformChange {
  dx: number;
  dy: number;
  rotation: number;
  skewX: number;
  skewY: number;
  scaleX: number;
  scaleY: number;
}

export function transformBitmapFill(fill: BitmapFill, change: BitmapTransformChange): BitmapFill {
  const { dx, dy, rotation, skewX, skewY, scaleX, scaleY } = change;
  if (![dx, dy, rotation, skewX, skewY, scaleX, scaleY].every(Number.isFinite) || Math.abs(skewX) > 80 || Math.abs(skewY) > 80) {
    throw new Error('Use finite bitmap transforms and skew between -80 and 80 degrees.');
  }
  const theta = radians(rotation % 360);
  const c = cos(theta);
  const s = sin(theta);
  const ta = tan(radians(skewX));
  const tb = tan(radians(skewY));
  const n: Matrix2 = [(c - s * tb) * scaleX, (s + c * tb) * scaleX, (c * ta - s) * scaleY, (s * ta + c) * scaleY];
  const [t0, t1, t2, t3] = fill.transform ?? [1, 0, 0, 1];
  const copy = copyFill(fill);
  copy.transform = [n[0] * t0 + n[2] * t1, n[1] * t0 + n[3] * t1, n[0] * t2 + n[2] * t3, n[1] * t2 + n[3] * t3];
  copy.x = fill.x + dx;
  copy.y = fill.y + dy;
  return checkBitmapFill(copy);
}

export function bitmapHandle(fill: BitmapFill, handle: BitmapHandle): Point {
  const [a, b, c, d] = fill.transform ?? [1, 0, 0, 1];
  if (handle === 'x') return { x: fill.x + fill.width * a, y: fill.y + fill.width * b };
  if (handle === 'y') return { x: fill.x + fill.height * c, y: fill.y + fill.height * d };
  return { x: fill.x, y: fill.y };
}

export function dragBitmapHandle(fill: BitmapFill, handle: BitmapHandle, pointer: Point): BitmapFill {
  const copy = copyFill(fill);
  const [a, b, c, d] = fill.transform ?? [1, 0, 0, 1];
  if (handle === 'origin') {
    copy.x = pointer.x;
    copy.y = pointer.y;
  } else if (handle === 'x') {
    copy.transform = [(pointer.x - fill.x) / fill.width, (pointer.y - fill.y) / fill.width, c, d];
  } else {
    copy.transform = [a, b, (pointer.x - fill.x) / fill.height, (pointer.y - fill.y) / fill.height];
  }
  return checkBitmapFill(copy);
}
