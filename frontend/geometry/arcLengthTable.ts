// Arc-length tables of cubic chains: curve parameter → fraction of the total length.
// A local stand-in for the motion engine's table; the node matcher only needs its mapping.
import { cubicPoint } from './flattening';
import type { Cubic } from './geometryTypes';

const STEPS_PER_SEGMENT = 32;

export interface ArcLengthTable {
  /** Global parameters (segment index + local parameter), increasing. */
  params: number[];
  /** Fractions of the total length at those parameters. */
  fractions: number[];
  total: number;
}

export function arcLengthTable(segments: Cubic[]): ArcLengthTable {
  const params = [0];
  const lengths = [0];
  segments.forEach((segment, d) => {
    let previous = cubicPoint(segment, 0);
    for (let j = 1; j <= STEPS_PER_SEGMENT; j += 1) {
      const point = cubicPoint(segment, j / STEPS_PER_SEGMENT);
      lengths.push(lengths[lengths.length - 1] + Math.sqrt((point.x - previous.x) ** 2 + (point.y - previous.y) ** 2));
      params.push(d + j / STEPS_PER_SEGMENT);
      previous = point;
    }
  });
  const total = lengths[lengths.length - 1];
  return { params, fractions: lengths.map((l) => l / total), total };
}

/** The global parameter at a length fraction (linear between table entries). */
export function parameterAtFraction(table: ArcLengthTable, fraction: number): number {
  const { params, fractions } = table;
  let low = 0;
  let high = fractions.length - 1;
  while (high - low > 1) {
    const mid = (low + high) >> 1;
    if (fractions[mid] <= fraction) low = mid;
    else high = mid;
  }
  const span = fractions[high] - fractions[low];
  const t = span > 0 ? (fraction - fractions[low]) / span : 0;
  return params[low] + (params[high] - params[low]) * Math.min(1, Math.max(0, t));
}
