// Reversing a connected chain of remembered spans: the keys of the whole
// range are mirrored in time, each span moves to its mirrored place with the
// recipe of the opposite direction, proven by regenerating the mirrored keys,
// and the frame after the range keeps the old end pose.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import type { RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import { baselineOf, commandTracks, interiorKeys, recipeOf } from './rememberedMotion';
import { reversedRecipe } from './rememberedReversal';
import { regenerateKeys } from './rememberedSplit';

const UNCHANGED = 'Reversal requires unchanged generated motion and endpoints.';
const RECONSTRUCT = 'Reversed recipe could not reconstruct the original artwork.';

/** The span's stored keys equal its baseline and, within the tolerance, what its recipe generates. */
function checkUnchanged(document: Project, layer: Layer, span: RememberedMotionSpan): void {
  const stored = interiorKeys(layer, span.start, span.end);
  if (JSON.stringify(stored) !== span.baseline) throw new Error(UNCHANGED);
  let regenerated: Layer;
  try {
    regenerated = regenerateKeys(document, layer, layer.keys, span.start, span.end, recipeOf(span));
  } catch {
    throw new Error(UNCHANGED);
  }
  if (!nearlyEqual(interiorKeys(regenerated, span.start, span.end), stored)) throw new Error(UNCHANGED);
}

function reverseChainTrack(document: Project, layer: Layer, chain: RememberedMotionSpan[], first: number, last: number): Layer {
  for (const span of chain) checkUnchanged(document, layer, span);
  const mirror = (frame: number) => first + last - frame;
  const keyAt = (frame: number) => layer.keys.find((key) => key.frame === frame)!;
  const keys = layer.keys.map((key) => (key.frame >= first && key.frame <= last ? { ...cloneJson(key), frame: mirror(key.frame) } : key));
  if (last + 1 < document.duration && !layer.keys.some((key) => key.frame === last + 1)) keys.push({ ...cloneJson(keyAt(last)), frame: last + 1 });
  keys.sort((a, b) => a.frame - b.frame);
  const result: Layer = { ...layer, keys };
  const reversed = chain.map((span) => {
    const recipe = reversedRecipe(span, keyAt(span.start).shapes, keyAt(span.end).shapes);
    const start = mirror(span.end);
    const end = mirror(span.start);
    let regenerated: Layer;
    try {
      regenerated = regenerateKeys(document, result, keys, start, end, recipe);
    } catch {
      throw new Error(RECONSTRUCT);
    }
    if (!nearlyEqual(interiorKeys(regenerated, start, end), interiorKeys(result, start, end))) throw new Error(RECONSTRUCT);
    const next: RememberedMotionSpan = { id: span.id, start, end, ...recipe, baseline: baselineOf(result, start, end) };
    if (span.autoRefresh !== undefined) next.autoRefresh = span.autoRefresh;
    return next;
  });
  const others = (layer.motionSpans ?? []).filter((span) => !chain.includes(span));
  result.motionSpans = [...others, ...reversed].sort((a, b) => a.start - b.start);
  return result;
}

/** Reverses the complete connected chain of spans covering first…last on every track. */
export function reverseRememberedChain(document: Project, trackIds: readonly string[], first: number, last: number): void {
  if (!Number.isSafeInteger(first) || !Number.isSafeInteger(last) || first < 0 || first >= last || last >= document.duration) {
    throw new Error('Choose a remembered range within the existing timeline.');
  }
  const layers = commandTracks(document, trackIds);
  const results = layers.map((layer) => {
    const spans = layer.motionSpans ?? [];
    const chain = spans.filter((span) => span.start >= first && span.end <= last);
    let at = first;
    for (const span of chain) {
      if (span.start !== at) throw new Error('Select a complete connected chain of remembered spans.');
      at = span.end;
    }
    if (chain.length === 0 || at !== last) throw new Error('Select a complete connected chain of remembered spans.');
    if (spans.some((other) => !chain.includes(other) && other.start <= last + 1 && other.end >= first)) {
      throw new Error('Reverse an isolated complete chain without touching other recipes.');
    }
    return reverseChainTrack(document, layer, chain, first, last);
  });
  layers.forEach((layer, index) => {
    layer.keys = results[index].keys;
    layer.motionSpans = results[index].motionSpans;
  });
}
