// The check of a bitmap trace answer: traced paints of plain colours whose
// outlines stay on the traced raster's pixel grid and within the point limit.
import { assertPlainData } from '../base/plainData';

export interface TracedPaint {
  fill: string;
  opacity: number;
  contours: { x: number; y: number }[][];
}

const MAX_PAINTS = 2048;
const MAX_CONTOURS = 10_000;
const MAX_POINTS = 100_000;
const TRACE_COLOUR = /^#[0-9a-f]{6}$/;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Refuses the whole answer unless every paint, contour and point is one the tracer can make. */
export function checkBitmapTraceAnswer(answer: unknown, width: number, height: number): TracedPaint[] {
  assertPlainData(answer);
  if (!Array.isArray(answer) || answer.length === 0 || answer.length > MAX_PAINTS) throw new Error('Invalid bitmap trace output.');
  let points = 0;
  for (const paint of answer as unknown[]) {
    if (
      !isRecord(paint) ||
      typeof paint.fill !== 'string' ||
      !TRACE_COLOUR.test(paint.fill) ||
      typeof paint.opacity !== 'number' ||
      !(paint.opacity > 0 && paint.opacity <= 1) ||
      !Array.isArray(paint.contours) ||
      paint.contours.length < 1 ||
      paint.contours.length > MAX_CONTOURS
    ) {
      throw new Error('Invalid bitmap trace paint.');
    }
    for (const contour of paint.contours as unknown[]) {
      if (!Array.isArray(contour) || contour.length < 4) throw new Error('Invalid bitmap trace boundary.');
      points += contour.length;
      if (points > MAX_POINTS) throw new Error('Invalid bitmap trace boundary.');
      for (const point of contour as unknown[]) {
        if (
          !isRecord(point) ||
          !Number.isSafeInteger(point.x) ||
          !Number.isSafeInteger(point.y) ||
          (point.x as number) < 0 ||
          (point.x as number) > width ||
          (point.y as number) < 0 ||
          (point.y as number) > height
        ) {
          throw new Error('Invalid bitmap trace boundary.');
        }
      }
    }
  }
  return answer as TracedPaint[];
}
