// Gradient stop matching: before a motion interpolates two gradients their
// stop lists are brought to the same length, by merging offsets, by pairing
// groups of equal offsets in order, or by explicit or cheapest group pairs.
import type { GradientStopRecipe } from '../document/motionRecords';
import type { Gradient, GradientStop } from '../document/records';
import { isSixDigitColor, mixColors, mixStopColors } from './colorMix';

const STOP_LIMIT = 32;
const ONE_SIDED_COST = 0.000001;

/** 2 to 32 stops with ordered finite offsets in [0, 1], six-digit colours and opacities in [0, 1]. */
export function checkMatchableStops(gradient: Gradient): void {
  const stops = gradient.stops;
  let previous = 0;
  const ordered =
    Array.isArray(stops) &&
    stops.length >= 2 &&
    stops.length <= STOP_LIMIT &&
    stops.every((stop) => {
      const ok = Number.isFinite(stop.offset) && stop.offset >= previous && stop.offset <= 1;
      previous = stop.offset;
      return ok;
    });
  if (!ordered) throw new Error('Gradient stop matching requires 2 to 32 ordered offsets between 0 and 1.');
  if (!stops.every((stop) => isSixDigitColor(stop.color))) throw new Error('Motion paint requires six-digit RGB colors.');
  if (!stops.every((stop) => stop.opacity === undefined || (Number.isFinite(stop.opacity) && stop.opacity >= 0 && stop.opacity <= 1))) {
    throw new Error('Motion gradient opacity must be between 0 and 1.');
  }
}

function copyStop(stop: GradientStop, offset = stop.offset): GradientStop {
  const out: GradientStop = { offset, color: stop.color };
  if (stop.opacity !== undefined) out.opacity = stop.opacity;
  return out;
}

/** The stop of a gradient at an offset of the merged list, the `occurrence`-th one there. */
function stopAt(stops: GradientStop[], offset: number, occurrence: number, premultiplied: boolean): GradientStop {
  const exact = stops.filter((stop) => stop.offset === offset);
  if (exact.length > 0) return copyStop(exact[Math.min(occurrence, exact.length - 1)]);
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (offset < first.offset) return copyStop(first, offset);
  if (offset > last.offset) return copyStop(last, offset);
  let index = 1;
  while (stops[index].offset < offset) index += 1;
  const a = stops[index - 1];
  const b = stops[index];
  const t = (offset - a.offset) / (b.offset - a.offset);
  const color = premultiplied ? mixStopColors(a.color, a.opacity, b.color, b.opacity, t) : mixColors(a.color, b.color, t);
  const out: GradientStop = { offset, color };
  if (a.opacity !== undefined || b.opacity !== undefined) {
    const oa = a.opacity ?? 1;
    const ob = b.opacity ?? 1;
    out.opacity = oa + (ob - oa) * t;
  }
  return out;
}

function mergeOffsets(a: GradientStop[], b: GradientStop[], premultiplied: boolean): [GradientStop[], GradientStop[]] {
  const counts = (stops: GradientStop[]) => {
    const map = new Map<number, number>();
    for (const stop of stops) map.set(stop.offset, (map.get(stop.offset) ?? 0) + 1);
    return map;
  };
  const ca = counts(a);
  const cb = counts(b);
  const offsets = [...new Set([...ca.keys(), ...cb.keys()])].sort((p, q) => p - q);
  const entries: [number, number][] = [];
  for (const offset of offsets) {
    const k = Math.max(ca.get(offset) ?? 0, cb.get(offset) ?? 0);
    for (let j = 0; j < k; j += 1) entries.push([offset, j]);
  }
  if (entries.length > STOP_LIMIT) throw new Error('Matching gradients would exceed the existing 32-stop limit.');
  return [entries.map(([o, j]) => stopAt(a, o, j, premultiplied)), entries.map(([o, j]) => stopAt(b, o, j, premultiplied))];
}

function groupsOf(stops: GradientStop[]): GradientStop[][] {
  const groups: GradientStop[][] = [];
  for (const stop of stops) {
    const last = groups[groups.length - 1];
    if (last && last[0].offset === stop.offset) last.push(stop);
    else groups.push([stop]);
  }
  return groups;
}

function premultipliedRgba(stop: GradientStop): number[] {
  const a = stop.opacity ?? 1;
  const rgb = [1, 3, 5].map((index) => parseInt(stop.color.slice(index, index + 2), 16) / 255);
  return [rgb[0] * a, rgb[1] * a, rgb[2] * a, a];
}

/** Mean over the stops (both groups repeated to equal length) of the squared RGBA distance, plus the offset term. */
function pairCost(a: GradientStop[], b: GradientStop[]): number {
  const n = Math.max(a.length, b.length);
  let sum = 0;
  for (let index = 0; index < n; index += 1) {
    const p = premultipliedRgba(a[Math.min(index, a.length - 1)]);
    const q = premultipliedRgba(b[Math.min(index, b.length - 1)]);
    for (let c = 0; c < 4; c += 1) sum += (p[c] - q[c]) ** 2;
  }
  const offset = a[0].offset - b[0].offset;
  return sum / n + 0.01 * offset * offset;
}

/**
 * The cheapest monotone pairing of the two group lists from (0, 0) to the
 * last groups of both, keeping the padded stop total at most 32.
 */
function autoPairs(a: GradientStop[][], b: GradientStop[][]): [number, number][] {
  const n = a.length;
  const m = b.length;
  type Cell = { cost: number; from: [number, number, number] | null };
  const table: (Cell | undefined)[][][] = Array.from({ length: n }, () => Array.from({ length: m }, () => new Array(STOP_LIMIT + 1)));
  const size = (i: number, j: number) => Math.max(a[i].length, b[j].length);
  const first = size(0, 0);
  if (first <= STOP_LIMIT) table[0][0][first] = { cost: pairCost(a[0], b[0]), from: null };
  for (let i = 0; i < n; i += 1) {
    for (let j = 0; j < m; j += 1) {
      if (i === 0 && j === 0) continue;
      const here = size(i, j);
      const cost = pairCost(a[i], b[j]);
      const steps: [number, number, number][] = [
        [i - 1, j - 1, 0],
        [i - 1, j, ONE_SIDED_COST],
        [i, j - 1, ONE_SIDED_COST],
      ];
      for (const [pi, pj, extra] of steps) {
        if (pi < 0 || pj < 0) continue;
        for (let total = 0; total + here <= STOP_LIMIT; total += 1) {
          const previous = table[pi][pj][total];
          if (!previous) continue;
          const candidate = previous.cost + cost + extra;
          const slot = table[i][j][total + here];
          if (!slot || candidate < slot.cost) table[i][j][total + here] = { cost: candidate, from: [pi, pj, total] };
        }
      }
    }
  }
  let best = -1;
  for (let total = 0; total <= STOP_LIMIT; total += 1) {
    const cell = table[n - 1][m - 1][total];
    if (cell && (best < 0 || cell.cost < table[n - 1][m - 1][best]!.cost)) best = total;
  }
  if (best < 0) throw new Error('Matching gradients would exceed the existing 32-stop limit.');
  const pairs: [number, number][] = [];
  let at: [number, number, number] | null = [n - 1, m - 1, best];
  while (at) {
    pairs.unshift([at[0], at[1]]);
    at = table[at[0]][at[1]][at[2]]!.from;
  }
  return pairs;
}

function padPairs(a: GradientStop[][], b: GradientStop[][], pairs: [number, number][]): [GradientStop[], GradientStop[]] {
  const left: GradientStop[] = [];
  const right: GradientStop[] = [];
  for (const [i, j] of pairs) {
    const n = Math.max(a[i].length, b[j].length);
    for (let index = 0; index < n; index += 1) {
      left.push(copyStop(a[i][Math.min(index, a[i].length - 1)]));
      right.push(copyStop(b[j][Math.min(index, b[j].length - 1)]));
    }
  }
  if (left.length > STOP_LIMIT) throw new Error('Matching gradients would exceed the existing 32-stop limit.');
  return [left, right];
}

/** The two gradients' stop lists brought to the same length under the recipe. */
export function matchGradientStops(
  start: Gradient,
  end: Gradient,
  recipe: GradientStopRecipe,
  premultiplied: boolean,
): [GradientStop[], GradientStop[]] {
  checkMatchableStops(start);
  checkMatchableStops(end);
  if (recipe === true) return mergeOffsets(start.stops, end.stops, premultiplied);
  const a = groupsOf(start.stops);
  const b = groupsOf(end.stops);
  let pairs: [number, number][];
  if (recipe === 'ordered') {
    if (a.length !== b.length) throw new Error('Ordered gradient matching requires equal numbers of distinct stop groups.');
    pairs = a.map((_, index) => [index, index]);
  } else if (typeof recipe === 'object' && recipe.pairs === 'auto') {
    pairs = autoPairs(a, b);
  } else if (typeof recipe === 'object') {
    pairs = recipe.pairs as [number, number][];
    const [lastA, lastB] = pairs[pairs.length - 1];
    if (lastA !== a.length - 1 || lastB !== b.length - 1) throw new Error('Gradient group pairs must match every selected gradient group count.');
  } else {
    return [start.stops.map((stop) => copyStop(stop)), end.stops.map((stop) => copyStop(stop))];
  }
  return padPairs(a, b, pairs);
}

/** Pairs typed as "source:end" indices separated by commas, or "auto". */
export function parseGradientGroupPairs(text: string, ordered: boolean): 'auto' | [number, number][] {
  if (!ordered) throw new Error('Enable ordered gradient stop matching to use group pairs.');
  if (text.trim() === 'auto') return 'auto';
  const pairs = text.split(',').map((part) => /^\s*(\d+)\s*:\s*(\d+)\s*$/.exec(part));
  if (pairs.some((match) => match === null)) throw new Error('Enter gradient group pairs as source:end indices, separated by commas.');
  return pairs.map((match) => [Number(match![1]), Number(match![2])]);
}

/**
 * The group pairs of the matched gradients of every artwork item (start, end) that has a gradient at both ends:
 * explicit pairs as stored, automatic pairs resolved per item, which must all be the same.
 */
function sharedPairs(pairs: 'auto' | [number, number][], items: readonly (readonly [Gradient, Gradient])[], unshared: string): [number, number][] | undefined {
  if (pairs !== 'auto') return pairs;
  let shared: [number, number][] | undefined;
  for (const [start, end] of items) {
    checkMatchableStops(start);
    checkMatchableStops(end);
    const resolved = autoPairs(groupsOf(start.stops), groupsOf(end.stops));
    if (shared && JSON.stringify(shared) !== JSON.stringify(resolved)) {
      throw new Error(unshared);
    }
    shared = resolved;
  }
  return shared;
}

/**
 * Group pairs divided at a sampled pose. Every pair becomes one offset group of the pose's gradient, so the left half
 * pairs each start group with its pose group and the right half each pose group with its end group. `items` holds, per
 * artwork item with a gradient at both ends, its start, pose and end gradients. Recipes without group pairs are kept.
 */
export function splitGradientPairs(
  recipe: GradientStopRecipe,
  items: readonly (readonly [Gradient, Gradient, Gradient])[],
): [GradientStopRecipe, GradientStopRecipe] {
  if (typeof recipe !== 'object' || recipe === null) return [recipe, recipe];
  const pairs = sharedPairs(
    recipe.pairs,
    items.map(([start, , end]) => [start, end] as const),
    'Preserved automatic gradient splits require shared correspondence across artwork.',
  );
  if (pairs === undefined) return [recipe, recipe];
  for (const [, pose] of items) {
    if (groupsOf(pose.stops).length !== pairs.length) throw new Error('Preserved gradient pairing requires distinct resolved split groups.');
  }
  return [{ pairs: pairs.map(([a], index) => [a, index]) }, { pairs: pairs.map(([, b], index) => [index, b]) }];
}

/**
 * Group pairs for a span run backwards: each pair swapped; automatic pairs are resolved first on every artwork item
 * with a gradient at both ends (start, end) and must be the same for all. Recipes without group pairs are kept.
 */
export function reversedGradientPairs(recipe: GradientStopRecipe, items: readonly (readonly [Gradient, Gradient])[]): GradientStopRecipe {
  if (typeof recipe !== 'object' || recipe === null) return recipe;
  const pairs = sharedPairs(recipe.pairs, items, 'Automatic gradient reversal requires shared correspondence across artwork.');
  return pairs === undefined ? recipe : { pairs: pairs.map(([a, b]) => [b, a] as [number, number]) };
}
