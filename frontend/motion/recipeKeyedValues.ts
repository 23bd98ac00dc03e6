// Dividing and mirroring the keyed values of a stored recipe: channel keys,
// colour keys, gradient colour tracks and their interval eases. A split cuts
// every list at one frame offset and splits the interval ease that holds the
// cut; a reversal moves every key to the mirrored offset and mirrors the eases.
import { reverseMotionEasing, splitMotionEasing, type MotionEasing } from '../document/easing';
import { CHANNEL_LISTS, COLOR_LISTS, type GradientColorTrack, type MotionRecipe } from '../document/motionRecords';

type Keyed = { offset: number };
type KeyedList<K extends Keyed> = { keys: K[]; eases?: MotionEasing[] };

/** The list pairs of a recipe: key list field and its interval ease field. */
const KEYED_FIELDS: readonly (readonly [string, string])[] = [
  ...CHANNEL_LISTS.map((entry) => [entry.list, entry.eases] as const),
  ...COLOR_LISTS.map((entry) => [entry.list, entry.eases] as const),
];

/** Cuts one key list at `cut`; a key exactly at the cut becomes the shared endpoint and leaves both lists. */
function divideList<K extends Keyed>(list: KeyedList<K>, cut: number, length: number): [KeyedList<K>, KeyedList<K>] {
  const { keys, eases } = list;
  const before = keys.filter((key) => key.offset < cut);
  const after = keys.filter((key) => key.offset > cut).map((key) => ({ ...key, offset: key.offset - cut }));
  const left: KeyedList<K> = { keys: before };
  const right: KeyedList<K> = { keys: after };
  if (eases !== undefined) {
    const j = before.length;
    if (keys[j]?.offset === cut) {
      left.eases = eases.slice(0, j + 1);
      right.eases = eases.slice(j + 1);
    } else {
      const from = j === 0 ? 0 : keys[j - 1].offset;
      const to = j === keys.length ? length : keys[j].offset;
      const [a, b] = splitMotionEasing(eases[j], (cut - from) / (to - from));
      left.eases = [...eases.slice(0, j), a];
      right.eases = [b, ...eases.slice(j + 1)];
    }
  }
  return [left, right];
}

function mirrorList<K extends Keyed>(list: KeyedList<K>, length: number): KeyedList<K> {
  const out: KeyedList<K> = { keys: [...list.keys].reverse().map((key) => ({ ...key, offset: length - key.offset })) };
  if (list.eases !== undefined) out.eases = [...list.eases].reverse().map(reverseMotionEasing);
  return out;
}

function write(target: Record<string, unknown>, listField: string, easeField: string, list: KeyedList<Keyed>): void {
  delete target[listField];
  delete target[easeField];
  if (list.keys.length === 0) return;
  target[listField] = list.keys;
  if (list.eases !== undefined) target[easeField] = list.eases;
}

function tracksOf(recipe: MotionRecipe, map: (list: KeyedList<Keyed>) => KeyedList<Keyed>): GradientColorTrack[] {
  return (recipe.gradientColorTracks ?? []).flatMap((track) => {
    const result = map({ keys: track.keys, ...(track.eases ? { eases: track.eases } : {}) });
    if (result.keys.length === 0) return [];
    const out: GradientColorTrack = { stop: track.stop, keys: result.keys as GradientColorTrack['keys'] };
    if (result.eases !== undefined) out.eases = result.eases;
    return [out];
  });
}

/** The recipe's keyed values divided at frame offset `cut` of a span of `length` frames, written into the two halves. */
export function divideKeyedValues(recipe: MotionRecipe, cut: number, length: number, left: MotionRecipe, right: MotionRecipe): void {
  const source = recipe as unknown as Record<string, unknown>;
  for (const [listField, easeField] of KEYED_FIELDS) {
    const keys = source[listField] as Keyed[] | undefined;
    const eases = source[easeField] as MotionEasing[] | undefined;
    if (keys === undefined) continue;
    const [a, b] = divideList({ keys, ...(eases ? { eases } : {}) }, cut, length);
    write(left as unknown as Record<string, unknown>, listField, easeField, a);
    write(right as unknown as Record<string, unknown>, listField, easeField, b);
  }
  if (recipe.gradientColorTracks !== undefined) {
    const lefts = tracksOf(recipe, (list) => divideList(list, cut, length)[0]);
    const rights = tracksOf(recipe, (list) => divideList(list, cut, length)[1]);
    delete left.gradientColorTracks;
    delete right.gradientColorTracks;
    if (lefts.length > 0) left.gradientColorTracks = lefts;
    if (rights.length > 0) right.gradientColorTracks = rights;
  }
}

/** The recipe's keyed values mirrored over a span of `length` frames, written into `target`. */
export function mirrorKeyedValues(recipe: MotionRecipe, length: number, target: MotionRecipe): void {
  const source = recipe as unknown as Record<string, unknown>;
  for (const [listField, easeField] of KEYED_FIELDS) {
    const keys = source[listField] as Keyed[] | undefined;
    const eases = source[easeField] as MotionEasing[] | undefined;
    if (keys === undefined) continue;
    write(target as unknown as Record<string, unknown>, listField, easeField, mirrorList({ keys, ...(eases ? { eases } : {}) }, length));
  }
  if (recipe.gradientColorTracks !== undefined) target.gradientColorTracks = tracksOf(recipe, (list) => mirrorList(list, length));
}
