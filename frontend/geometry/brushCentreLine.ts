// The centre line of a plain round Brush stroke, refitted: a round tip of constant size paints the
// same outline along a smooth line as along its noisy samples, so the samples are fitted with curves
// and flattened again into fewer points before the stroke is merged.
import { hypot } from '../base/deterministicMath';
import type { PathPoint, Shape } from '../document/records';
import { brushSettings, brushTip } from './brushGeometry';
import { fitCurves } from './curveFitting';
import { flattenCommands } from './flattening';
import type { Cubic } from './geometryTypes';
import type { PathCommand } from './pathCommandList';

const FIT_WINDOW = 128;

/** Whether every sample has the same pressure (absent pressure counts as full). */
function constantPressure(points: PathPoint[]): boolean {
  const first = points[0].pressure ?? 1;
  return points.every((p) => (p.pressure ?? 1) === first);
}

function boxSize(points: PathPoint[], from: number, to: number): { width: number; height: number } {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (let i = from; i <= to; i += 1) {
    left = Math.min(left, points[i].x);
    right = Math.max(right, points[i].x);
    top = Math.min(top, points[i].y);
    bottom = Math.max(bottom, points[i].y);
  }
  return { width: right - left, height: bottom - top };
}

/** Whether some stretch of at least `length` of arc length stays within a square of side `side`. */
function doublesBack(points: PathPoint[], length: number, side: number): boolean {
  const arc = [0];
  for (let i = 1; i < points.length; i += 1) arc.push(arc[i - 1] + hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  let end = 0;
  for (let start = 0; start < points.length; start += 1) {
    end = Math.max(end, start);
    while (end < points.length - 1 && arc[end] - arc[start] < length) end += 1;
    if (arc[end] - arc[start] < length) return false;
    const { width, height } = boxSize(points, start, end);
    if (width <= side && height <= side) return true;
  }
  return false;
}

/**
 * The refitted centre line of a round Brush stroke of constant size (aspect 1, no tilt, twist or
 * opacity profile, constant pressure or none, no transform) when it has fewer points than the
 * samples; undefined when the stroke does not qualify, is small, doubles back on itself within a
 * short run, or the fit saves nothing.
 */
export function roundBrushCentreLine(brush: Shape, amount: number): PathPoint[] | undefined {
  const points = brush.points;
  const settings = brushSettings(brush);
  if (points.length < 3 || brush.transform || brush.rotation) return undefined;
  if (settings.aspect !== 1 || settings.tilt || settings.twist || settings.opacityProfile) return undefined;
  if (settings.pressure && !constantPressure(points)) return undefined;
  const r = brushTip(brush, points[0]).rx;
  const t = Math.min(0.75, r / 12, amount * 1.5);
  if (!(r > 0) || !(t > 0)) return undefined;
  const side = 2 * (r + t);
  const { width, height } = boxSize(points, 0, points.length - 1);
  if (width <= side && height <= side) return undefined;
  if (doublesBack(points, 5 * r, side)) return undefined;
  const tolerance = (2 * t) / 3;
  const curves: Cubic[] = [];
  try {
    // Windows of 128 samples sharing their end samples, fitted one after another.
    for (let start = 0; start < points.length - 1; start += FIT_WINDOW - 1) {
      const window = points.slice(start, Math.min(points.length, start + FIT_WINDOW));
      curves.push(...fitCurves(window, tolerance, false, tolerance).curves);
    }
  } catch {
    return undefined;
  }
  if (curves.length === 0) return undefined;
  const commands: PathCommand[] = [['M', curves[0][0].x, curves[0][0].y]];
  for (const c of curves) commands.push(['C', c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y]);
  const line = flattenCommands(commands, t / 3)[0] ?? [];
  if (line.length < 2 || line.length >= points.length) return undefined;
  const pressure = points[0].pressure;
  return line.map((p) => (pressure === undefined ? { x: p.x, y: p.y } : { x: p.x, y: p.y, pressure }));
}
