// The work budget of paint selections: exact fallbacks after a sweep-line failure charge their
// estimated edge-pair tests to it, and a fallback that does not fit is not run.
import type { PaintMultiPolygon } from './paintPrecision';

export const INTERSECTION_BUDGET = 1_000_000;
export const BUDGET_FAILURE = 'This paint selection has too many intersecting edges to resolve safely. Try a smaller region.';

let budgetLeft: number | undefined;

/** The work left in the innermost running budget; undefined outside any budget. */
export function intersectionBudgetLeft(): number | undefined {
  return budgetLeft;
}

/** Runs `operation` with a fresh budget, restoring the enclosing one afterwards. */
export function withBudget<T>(operation: () => T): T {
  const previous = budgetLeft;
  budgetLeft = INTERSECTION_BUDGET;
  try {
    return operation();
  } finally {
    budgetLeft = previous;
  }
}

/** Charges estimated fallback work; false (nothing charged) when it does not fit. Always true outside a budget. */
export function chargeIntersectionBudget(units: number): boolean {
  if (budgetLeft === undefined) return true;
  if (!(units <= budgetLeft)) return false;
  budgetLeft -= units;
  return true;
}

/**
 * Estimated edge-pair tests of an exact pass over the regions' edges: n + the pairs whose x
 * intervals overlap, or the pairs whose y intervals overlap when that is fewer.
 */
export function fallbackWork(regions: PaintMultiPolygon[]): number {
  const xs: [number, number][] = [];
  const ys: [number, number][] = [];
  for (const region of regions)
    for (const polygon of region)
      for (const ring of polygon)
        for (let i = 1; i < ring.length; i += 1) {
          const [ax, ay] = ring[i - 1];
          const [bx, by] = ring[i];
          xs.push([Math.min(ax, bx), Math.max(ax, bx)]);
          ys.push([Math.min(ay, by), Math.max(ay, by)]);
        }
  return xs.length + Math.min(overlappingPairs(xs), overlappingPairs(ys));
}

function overlappingPairs(intervals: [number, number][]): number {
  const starts = intervals.map(([low]) => low).sort((a, b) => a - b);
  const ends = intervals.map(([, high]) => high).sort((a, b) => a - b);
  // An interval meets those that start no later than it ends, less those that end before it starts (itself excluded).
  let pairs = 0;
  for (const [low, high] of intervals) pairs += countAtMost(starts, high) - countBelow(ends, low) - 1;
  return pairs / 2;
}

function countAtMost(sorted: number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] <= value) low = middle + 1;
    else high = middle;
  }
  return low;
}

function countBelow(sorted: number[], value: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}
