// Retiming, moving and exchanging connected chains of remembered spans. Each
// command regenerates every span from its recipe at its new place, prepares
// all tracks on copies and writes only when every track succeeded.
import { cloneJson } from '../base/plainData';
import { CHANNEL_LISTS, COLOR_LISTS, type MotionRecipe, type RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey, Project } from '../document/records';
import { baselineOf, checkRememberedBaseline, checkRememberedReconstruction, commandTracks, interiorKeys, recipeOf } from './rememberedMotion';
import { regenerateKeys } from './rememberedSplit';

const CHAIN = 'Select a complete connected chain of remembered spans.';
const UNCHANGED = 'Generated keys changed; detach the span to preserve those edits.';
const RETIME_RANGE = 'Remembered motion needs at least three frames within the existing timeline.';
const MOVE_RANGE = 'Move the complete remembered span within the existing timeline.';
const ENDPOINT_MISSING = 'Motion endpoint key is missing.';

const isFrame = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;
const byFrame = (a: LayerKey, b: LayerKey) => a.frame - b.frame;
const byStart = (a: RememberedMotionSpan, b: RememberedMotionSpan) => a.start - b.start;

/** The spans lying inside first…last, sorted, when they connect first to last. */
function chainOf(layer: Layer, first: number, last: number): RememberedMotionSpan[] {
  const chain = (layer.motionSpans ?? []).filter((span) => span.start >= first && span.end <= last).sort(byStart);
  let at = first;
  for (const span of chain) {
    if (span.start !== at) throw new Error(CHAIN);
    at = span.end;
  }
  if (chain.length === 0 || at !== last) throw new Error(CHAIN);
  return chain;
}

/** The key shown at a frame: the last key at or before it. */
function shownKey(keys: readonly LayerKey[], frame: number): LayerKey | undefined {
  let shown: LayerKey | undefined;
  for (const key of keys) if (key.frame <= frame && (!shown || key.frame > shown.frame)) shown = key;
  return shown;
}

const showsArtwork = (keys: readonly LayerKey[], frame: number) => (shownKey(keys, frame)?.shapes.length ?? 0) > 0;

function keyAt(keys: readonly LayerKey[], frame: number): LayerKey {
  const key = keys.find((candidate) => candidate.frame === frame);
  if (!key) throw new Error(ENDPOINT_MISSING);
  return key;
}

/** The recipe with every channel and colour key offset scaled from one span length to another and rounded. */
export function scaledRecipe(span: RememberedMotionSpan, length: number): MotionRecipe {
  const recipe = cloneJson(recipeOf(span));
  const factor = length / (span.end - span.start);
  const scale = <K extends { offset: number }>(keys: K[]): K[] => keys.map((key) => ({ ...key, offset: Math.round(key.offset * factor) }));
  const fields = recipe as unknown as Record<string, { offset: number }[] | undefined>;
  for (const { list } of [...CHANNEL_LISTS, ...COLOR_LISTS]) {
    const keys = fields[list];
    if (keys !== undefined) fields[list] = scale(keys);
  }
  for (const track of recipe.gradientColorTracks ?? []) track.keys = scale(track.keys);
  return recipe;
}

/** Regenerates each span of the chain at its new range on the layer; answers the layer with the new spans. */
function regenerateChain(document: Project, layer: Layer, moved: { span: RememberedMotionSpan; start: number; end: number; recipe: MotionRecipe }[]): Layer {
  let current: Layer = layer;
  for (const { start, end, recipe } of moved) current = regenerateKeys(document, current, current.keys, start, end, recipe);
  const spans = moved.map(({ span, start, end, recipe }) => {
    const next: RememberedMotionSpan = { id: span.id, start, end, ...recipe, baseline: baselineOf(current, start, end) };
    if (span.autoRefresh !== undefined) next.autoRefresh = span.autoRefresh;
    return next;
  });
  return { ...current, motionSpans: [...(current.motionSpans ?? []), ...spans].sort(byStart) };
}

function writeTracks(layers: Layer[], results: (Layer | undefined)[]): void {
  layers.forEach((layer, index) => {
    const result = results[index];
    if (!result) return;
    layer.keys = result.keys;
    if (result.motionSpans && result.motionSpans.length > 0) layer.motionSpans = result.motionSpans;
    else delete layer.motionSpans;
  });
}

/** The per-span counts of the panel text: blank for proportional retiming. */
export function parseSpanFrameCounts(text: string): number[] | undefined {
  if (/^\s*$/.test(text)) return undefined;
  return text.split(',').map((part) => {
    if (!/^\s*\d+\s*$/.test(part) || Number(part) < 3) throw new Error('Span frame counts must be comma-separated integers of at least three.');
    return Number(part);
  });
}

function totalOfCounts(counts: readonly unknown[]): number {
  let total = 1;
  for (const count of counts) {
    if (!Number.isSafeInteger(count) || (count as number) < 3) throw new Error('Each span frame count must be an integer of at least three.');
    total += (count as number) - 1;
  }
  if (!Number.isSafeInteger(total)) throw new Error('Span frame counts exceed numeric limits.');
  return total;
}

function retimeTrack(document: Project, layer: Layer, first: number, last: number, total: number, shift: boolean, counts?: readonly number[]): Layer {
  const chain = chainOf(layer, first, last);
  for (const span of chain) checkRememberedBaseline(layer, span);
  if (counts !== undefined && counts.length !== chain.length) throw new Error('Provide one frame count for every selected remembered span.');
  const L = first + total - 1;
  const delta = L - last;
  // New boundaries.
  let previous = first;
  const ranges = chain.map((span, index) => {
    const end = counts !== undefined ? previous + counts[index] - 1 : first + Math.round(((span.end - first) * (total - 1)) / (last - first));
    const range = { span, start: previous, end };
    previous = end;
    return range;
  });
  if (ranges.some((range) => range.end - range.start < 2)) throw new Error('Retiming must leave at least three frames in every remembered span.');
  const others = (layer.motionSpans ?? []).filter((span) => !chain.includes(span));
  const following = others.filter((span) => span.start >= last);
  if (!shift) {
    if (others.some((span) => span.start === last || (span.start < L && span.end > first))) throw new Error('Retiming would affect another remembered span.');
    if (layer.keys.some((key) => key.frame > last && key.frame <= L)) throw new Error('Retiming would overwrite outside keys.');
  } else {
    if (layer.keys.some((key) => key.frame > last && key.frame + delta >= document.duration)) throw new Error('Following keys would exceed the existing timeline duration.');
    if (following.some((span) => span.end + delta >= document.duration)) throw new Error('Following spans would exceed the existing timeline duration.');
    for (const span of following) {
      if (JSON.stringify(interiorKeys(layer, span.start, span.end)) !== span.baseline) {
        throw new Error('Following generated keys changed; detach that span before ripple retiming.');
      }
    }
  }
  // Boundary keys move to their new frames; the old interiors are dropped.
  const boundaries = new Map<number, number>([[first, first]]);
  ranges.forEach((range) => boundaries.set(range.span.end, range.end));
  const boundaryKeys: LayerKey[] = [];
  for (const [from, to] of boundaries) boundaryKeys.push({ ...cloneJson(keyAt(layer.keys, from)), frame: to });
  const outside = layer.keys
    .filter((key) => key.frame < first || key.frame > last)
    .map((key) => (shift && key.frame > last ? { ...key, frame: key.frame + delta } : key));
  const keys = [...outside.filter((key) => !boundaryKeys.some((entry) => entry.frame === key.frame)), ...boundaryKeys].sort(byFrame);
  const moved = new Set<RememberedMotionSpan>();
  const shifted = others.map((span) => {
    if (!shift || span.start < last) return span;
    const next = { ...span, start: span.start + delta, end: span.end + delta };
    moved.add(next);
    return next;
  });
  const base: Layer = { ...layer, keys, motionSpans: shifted };
  const result = regenerateChain(
    document,
    base,
    ranges.map((range) => ({ ...range, recipe: scaledRecipe(range.span, range.end - range.start) })),
  );
  // Shifted following spans carry the frames of their moved keys in their baselines.
  result.motionSpans = result.motionSpans!.map((span) => (moved.has(span) ? { ...span, baseline: baselineOf(result, span.start, span.end) } : span));
  return result;
}

/**
 * Gives the chain first…last a new length: proportionally to `total` frames, or span by span with `counts` (each at
 * least three frames). With `shift` the keys and spans after the chain move with its end.
 */
export function retimeRememberedChain(
  document: Project,
  trackIds: readonly string[],
  first: number,
  last: number,
  total: number,
  shift = false,
  counts?: readonly number[],
): void {
  const n = counts !== undefined ? totalOfCounts(counts) : total;
  if (!isFrame(first) || !Number.isSafeInteger(last) || !Number.isSafeInteger(n) || first >= last || last >= document.duration || n < 3 || first + n - 1 >= document.duration) {
    throw new Error(RETIME_RANGE);
  }
  const layers = commandTracks(document, trackIds);
  const results = layers.map((layer) => retimeTrack(document, layer, first, last, n, shift, counts));
  writeTracks(layers, results);
}

/** The layer with first…last cleared: a blank key at first, the pose shown at last + 1 kept by a key there, the chain's spans gone. */
function clearedRange(document: Project, layer: Layer, chain: readonly RememberedMotionSpan[], first: number, last: number): Layer {
  const keys = layer.keys.filter((key) => key.frame < first || key.frame > last);
  if (last + 1 < document.duration && !keys.some((key) => key.frame === last + 1)) {
    const after = shownKey(layer.keys, last + 1);
    if (after) keys.push({ ...cloneJson(after), frame: last + 1 });
  }
  keys.push({ frame: first, shapes: [] });
  return { ...layer, keys: keys.sort(byFrame), motionSpans: (layer.motionSpans ?? []).filter((span) => !chain.includes(span)) };
}

/** Places the chain's keys first…last at d on the layer (whose d…D must be clear) and regenerates its spans there. */
function placedChain(document: Project, source: Layer, target: Layer, chain: readonly RememberedMotionSpan[], first: number, last: number, d: number, showsBefore: Layer): Layer {
  const D = d + last - first;
  const keys = target.keys.filter((key) => key.frame < d || key.frame > D);
  if (D + 1 < document.duration && !keys.some((key) => key.frame === D + 1)) {
    const after = shownKey(showsBefore.keys, D + 1);
    if (after) keys.push({ ...cloneJson(after), frame: D + 1 });
  }
  for (const key of source.keys) if (key.frame >= first && key.frame <= last) keys.push({ ...cloneJson(key), frame: key.frame - first + d });
  const base: Layer = { ...target, keys: keys.sort(byFrame) };
  return regenerateChain(
    document,
    base,
    chain.map((span) => ({ span, start: span.start - first + d, end: span.end - first + d, recipe: recipeOf(span) })),
  );
}

/** The chain of a track, each span unchanged and reproduced by its recipe in place. */
function provenChain(document: Project, layer: Layer, first: number, last: number): RememberedMotionSpan[] {
  const chain = chainOf(layer, first, last);
  for (const span of chain) {
    const keys = checkRememberedBaseline(layer, span);
    checkRememberedReconstruction(document, layer, span, keys, UNCHANGED);
  }
  return chain;
}

function shapeIdentities(keys: readonly LayerKey[]): Set<string> {
  const ids = new Set<string>();
  for (const key of keys) {
    for (const shape of key.shapes) {
      ids.add(shape.id);
      for (const group of shape.groups ?? []) ids.add(group);
    }
  }
  return ids;
}

function checkMoveRange(document: Project, first: number, last: number, d: number): number {
  const D = d + last - first;
  if (!isFrame(first) || !Number.isSafeInteger(last) || !isFrame(d) || last - first < 2 || last >= document.duration || D >= document.duration) {
    throw new Error(MOVE_RANGE);
  }
  return D;
}

function moveOnLayer(document: Project, layer: Layer, first: number, last: number, d: number): Layer | undefined {
  const D = d + last - first;
  const chain = provenChain(document, layer, first, last);
  if (d === first) return undefined;
  const touches = (span: RememberedMotionSpan, a: number, b: number) => span.start <= b && span.end >= a;
  if ((layer.motionSpans ?? []).some((span) => !chain.includes(span) && (touches(span, first, last) || touches(span, d, D)))) {
    throw new Error('Moving would affect another remembered span or shared endpoint.');
  }
  const cleared = clearedRange(document, layer, chain, first, last);
  const probes = [d, ...cleared.keys.filter((key) => key.frame > d && key.frame <= D).map((key) => key.frame)];
  if (probes.some((frame) => showsArtwork(cleared.keys, frame))) throw new Error('Destination contains artwork. Choose blank frames or use Insert copied frames.');
  return placedChain(document, layer, cleared, chain, first, last, d, layer);
}

function moveAcross(document: Project, source: Layer, destination: Layer, first: number, last: number, d: number): [Layer, Layer] {
  const D = d + last - first;
  const chain = provenChain(document, source, first, last);
  const destinationSpans = destination.motionSpans ?? [];
  if (destinationSpans.some((span) => (span.start <= D && span.end >= d) || chain.some((moved) => moved.id === span.id))) {
    throw new Error('Destination contains a conflicting remembered span.');
  }
  const probes = [d, ...destination.keys.filter((key) => key.frame > d && key.frame <= D).map((key) => key.frame)];
  if (probes.some((frame) => showsArtwork(destination.keys, frame))) throw new Error('Destination contains artwork. Choose blank frames.');
  const moving = shapeIdentities(source.keys.filter((key) => key.frame >= first && key.frame <= last));
  for (const id of shapeIdentities(destination.keys)) {
    if (moving.has(id)) throw new Error('Destination already uses moved artwork or group identities.');
  }
  const placed = placedChain(document, source, destination, chain, first, last, d, destination);
  return [clearedRange(document, source, chain, first, last), placed];
}

function destinationOf(document: Project, id: string): Layer {
  const layer = document.layers.find((candidate) => candidate.id === id);
  if (!layer || !layer.visible || layer.locked) throw new Error('Choose a visible, unlocked destination track.');
  return layer;
}

function checkSameMode(source: Layer, destination: Layer): void {
  if ((source.drawingMode ?? 'merge') !== (destination.drawingMode ?? 'merge')) throw new Error('Source and destination must use the same drawing mode.');
}

/** Moves the chain first…last to frame d, on the same layer or (one source track) onto another layer. */
export function moveRememberedChain(
  document: Project,
  trackIds: readonly string[],
  first: number,
  last: number,
  d: number,
  destinationLayer?: string,
  exchange = false,
): void {
  if (exchange) {
    exchangeRememberedChains(document, trackIds, first, last, d, destinationLayer);
    return;
  }
  checkMoveRange(document, first, last, d);
  const ids = [...new Set(trackIds)];
  const across = destinationLayer !== undefined && !(ids.length === 1 && ids[0] === destinationLayer);
  if (across) {
    if (ids.length !== 1) throw new Error('Choose one source track for a cross-track move.');
    const destination = destinationOf(document, destinationLayer!);
    const [source] = commandTracks(document, ids);
    checkSameMode(source, destination);
    const [cleared, placed] = moveAcross(document, source, destination, first, last, d);
    writeTracks([source, destination], [cleared, placed]);
    return;
  }
  const layers = commandTracks(document, ids);
  writeTracks(layers, layers.map((layer) => moveOnLayer(document, layer, first, last, d)));
}

/** Swaps the chains first…last and d…d + last − first of one layer. */
function exchangeOnLayer(document: Project, layer: Layer, first: number, last: number, d: number): Layer {
  const D = d + last - first;
  if (!(last < d || D < first)) throw new Error('Exchange separate ranges without overlapping or shared endpoints.');
  const a = provenChain(document, layer, first, last);
  const b = provenChain(document, layer, d, D);
  // Each chain leaves its own range on a scratch copy, then both are placed in the other's range.
  const cleared = clearedRange(document, clearedRange(document, layer, a, first, last), b, d, D);
  const withA = placedChain(document, layer, cleared, a, first, last, d, layer);
  return placedChain(document, layer, withA, b, d, D, first, layer);
}

/**
 * Exchanges the chain first…last with the chain of the same length at `otherFirst`: each track on its own layer, or
 * one source track with the chain at `otherFirst` on the destination layer.
 */
export function exchangeRememberedChains(
  document: Project,
  trackIds: readonly string[],
  first: number,
  last: number,
  otherFirst: number,
  destinationLayer?: string,
): void {
  const d = otherFirst;
  const D = checkMoveRange(document, first, last, d);
  const ids = [...new Set(trackIds)];
  if (destinationLayer === undefined && ids.length > 1) {
    const layers = commandTracks(document, ids);
    writeTracks(layers, layers.map((layer) => exchangeOnLayer(document, layer, first, last, d)));
    return;
  }
  if (ids.length !== 1) throw new Error('Choose one source track for a cross-track exchange.');
  const [source] = commandTracks(document, ids);
  const targetId = destinationLayer ?? source.id;
  if (!document.layers.some((layer) => layer.id === targetId)) throw new Error('Motion track is missing.');
  if (targetId === source.id) {
    writeTracks([source], [exchangeOnLayer(document, source, first, last, d)]);
    return;
  }
  const destination = destinationOf(document, targetId);
  checkSameMode(source, destination);
  const a = provenChain(document, source, first, last);
  const b = provenChain(document, destination, d, D);
  // Both moves are checked against the layers as they were: each chain goes into the other layer with its own range cleared.
  const sourceCleared = clearedRange(document, source, a, first, last);
  const destinationCleared = clearedRange(document, destination, b, d, D);
  const moving = shapeIdentities(source.keys.filter((key) => key.frame >= first && key.frame <= last));
  const coming = shapeIdentities(destination.keys.filter((key) => key.frame >= d && key.frame <= D));
  for (const id of shapeIdentities(destinationCleared.keys)) if (moving.has(id)) throw new Error('Destination already uses moved artwork or group identities.');
  for (const id of shapeIdentities(sourceCleared.keys)) if (coming.has(id)) throw new Error('Destination already uses moved artwork or group identities.');
  const newDestination = placedChain(document, source, destinationCleared, a, first, last, d, destination);
  const newSource = placedChain(document, destination, sourceCleared, b, d, D, first, source);
  writeTracks([source, destination], [newSource, newDestination]);
}
