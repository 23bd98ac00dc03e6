// The editing stage's view mathematics: the view matrix, rulers, grid lines
// and zoom presets. Plain functions, no canvas.
import { cos, radians, sin } from '../base/deterministicMath';
import type { Matrix, Point } from '../document/records';

export interface Size {
  width: number;
  height: number;
}

export interface StageViewMatrix {
  matrix: Matrix;
  origin: Point;
}

/** Exact cosine and sine for quarter turns, the deterministic functions otherwise. */
function turn(degrees: number): [number, number] {
  const quarter = ((degrees % 360) + 360) % 360;
  if (quarter === 0) return [1, 0];
  if (quarter === 90) return [0, 1];
  if (quarter === 180) return [-1, 0];
  if (quarter === 270) return [0, -1];
  const theta = radians(degrees);
  return [cos(theta), sin(theta)];
}

/**
 * Stage units to CSS pixels: rotation, zoom, aspect and shear, with the extent
 * centred in the viewport and moved by the pan. `bounds` moves the origin to
 * the top-left corner of an in-place symbol context.
 */
export function stageViewMatrix(
  viewport: Size,
  extent: Size,
  zoom: number,
  pan: Point,
  rotation: number,
  aspect = 1,
  shear = 0,
  bounds?: { left: number; top: number },
): StageViewMatrix {
  const [c0, s0] = turn(rotation);
  const a = c0 * zoom;
  const b = s0 * zoom;
  const c = a * shear - b * aspect;
  const d = b * shear + a * aspect;
  const e = (viewport.width - (a * extent.width + c * extent.height)) / 2 + pan.x;
  const f = (viewport.height - (b * extent.width + d * extent.height)) / 2 + pan.y;
  const origin = bounds ? { x: bounds.left, y: bounds.top } : { x: 0, y: 0 };
  return { matrix: [a, b, c, d, e, f], origin };
}

/** The size of the box around the extent as the view's rotation, aspect and shear show it at 100 %. */
export function viewedExtent(extent: Size, rotation: number, aspect = 1, shear = 0): Size {
  const [a, b, c, d] = stageViewMatrix(extent, extent, 1, { x: 0, y: 0 }, rotation, aspect, shear).matrix;
  return { width: Math.abs(a * extent.width) + Math.abs(c * extent.height), height: Math.abs(b * extent.width) + Math.abs(d * extent.height) };
}

export function invertMatrix(m: Matrix): Matrix {
  const det = m[0] * m[3] - m[1] * m[2];
  const a = m[3] / det;
  const b = -m[1] / det;
  const c = -m[2] / det;
  const d = m[0] / det;
  return [a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])];
}

export function transformPoint(m: Matrix, p: Point): Point {
  return { x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] };
}

export interface RulerAxis {
  /** The stage axis the ruler reads. */
  axis: 'x' | 'y';
  /** Stage coordinate under the ruler's inner edge at CSS pixel 0 along the ruler. */
  origin: number;
  /** Stage units per CSS pixel along the ruler. */
  unitsPerPixel: number;
}

export const TOP_RULER_HEIGHT = 20;
export const LEFT_RULER_WIDTH = 22;

/** Which stage axis each ruler shows, its origin and its scale. */
export function rulerAxes(matrix: Matrix): { top: RulerAxis; left: RulerAxis } {
  const [a, b, c, d] = matrix;
  const upright = a !== 0 && d !== 0 && (b === 0 || c === 0 || Math.abs(a) >= Math.abs(b));
  const inverse = invertMatrix(matrix);
  const topPoint = transformPoint(inverse, { x: 0, y: TOP_RULER_HEIGHT });
  const leftPoint = transformPoint(inverse, { x: LEFT_RULER_WIDTH, y: 0 });
  // Moving one CSS pixel right along the top ruler, and one down along the left ruler.
  const topStep = { x: inverse[0], y: inverse[1] };
  const leftStep = { x: inverse[2], y: inverse[3] };
  const topAxis: 'x' | 'y' = upright ? 'x' : 'y';
  const leftAxis: 'x' | 'y' = upright ? 'y' : 'x';
  return {
    top: { axis: topAxis, origin: topPoint[topAxis], unitsPerPixel: topStep[topAxis] },
    left: { axis: leftAxis, origin: leftPoint[leftAxis], unitsPerPixel: leftStep[leftAxis] },
  };
}

export interface RulerTick {
  /** Stage value of the tick. */
  value: number;
  /** CSS pixel along the ruler. */
  pixel: number;
}

/** Ticks at least 36 CSS pixels apart, on multiples of 100 × n stage units, within the document's size. */
export function rulerTicks(axis: RulerAxis, startPixel: number, endPixel: number, limit: number): RulerTick[] {
  const units = Math.abs(axis.unitsPerPixel);
  if (!Number.isFinite(units) || units === 0) return [];
  const step = 100 * Math.max(1, Math.ceil((36 * units) / 100));
  const v0 = axis.origin + axis.unitsPerPixel * startPixel;
  const v1 = axis.origin + axis.unitsPerPixel * endPixel;
  const low = Math.max(0, Math.min(v0, v1));
  const high = Math.min(limit, Math.max(v0, v1));
  const ticks: RulerTick[] = [];
  for (let value = Math.ceil(low / step) * step; value <= high; value += step) {
    ticks.push({ value, pixel: (value - axis.origin) / axis.unitsPerPixel });
  }
  return ticks;
}

/** The ruler under a CSS point of the stage, if any. */
export function rulerAt(point: Point, size: Size): 'top' | 'left' | undefined {
  if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height) return undefined;
  if (point.y < TOP_RULER_HEIGHT) return 'top';
  if (point.x < LEFT_RULER_WIDTH) return 'left';
  return undefined;
}

/** Grid positions in [start, end]: never closer than 4 screen pixels nor more than 1,024. */
export function gridLines(start: number, end: number, spacing: number, zoom: number): number[] {
  if (!(spacing > 0) || !(zoom > 0) || !(end >= start)) return [];
  const step = spacing * Math.max(1, Math.ceil(4 / (spacing * zoom)), Math.ceil((end - start) / (spacing * 1023)));
  const lines: number[] = [];
  for (let value = Math.ceil(start / step) * step; value <= end && lines.length < 1024; value += step) lines.push(value);
  return lines;
}

export const ZOOM_PRESETS = [0.25, 0.5, 1, 1.5, 2, 4, 8, 10, 16, 20] as const;

/** Minimum, the presets strictly between, maximum and the current zoom, sorted, without duplicates. */
export function zoomPresetList(minimum: number, maximum: number, current: number): number[] {
  const list = [minimum, ...ZOOM_PRESETS.filter((zoom) => zoom > minimum && zoom < maximum), maximum, current];
  return [...new Set(list)].sort((a, b) => a - b);
}

/** The zoom as the percentage shown: one decimal. */
export function zoomPercent(zoom: number): number {
  return Math.round(zoom * 1000) / 10;
}

/** The stage box seen through a viewport of `width` × `height` CSS pixels under a view matrix (stage units to those pixels). */
export function visibleStageRect(width: number, height: number, matrix: readonly number[]) {
  const inverse = invertMatrix(matrix as never);
  const corners = [transformPoint(inverse, { x: 0, y: 0 }), transformPoint(inverse, { x: width, y: 0 }), transformPoint(inverse, { x: 0, y: height }), transformPoint(inverse, { x: width, y: height })];
  return {
    left: Math.min(...corners.map((p) => p.x)),
    right: Math.max(...corners.map((p) => p.x)),
    top: Math.min(...corners.map((p) => p.y)),
    bottom: Math.max(...corners.map((p) => p.y)),
  };
}
