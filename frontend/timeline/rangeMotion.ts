// Remembered motion inside edited frame ranges: spans that a range operation
// reverses, retimes or shortens are placed at their new frames and
// regenerated (or, for a reversal, proven) by the motion engine, and spans
// carried by a paste or move must reproduce their artwork in place.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import { produceValue } from '../document/documentValues';
import type { LiveMotionSpan, MotionRecipe, RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey, Project } from '../document/records';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { baselineOf, checkRememberedReconstruction, interiorKeys } from '../motion/rememberedMotion';
import { reversedRecipe } from '../motion/rememberedReversal';
import { regenerateKeys } from '../motion/rememberedSplit';

/** A span of a layer to be placed at [start, end] with a recipe; `id` names the span record it replaces. */
export interface PlacedSpan {
  id: string;
  start: number;
  end: number;
  recipe: MotionRecipe;
  autoRefresh?: boolean;
}

const layerOf = (project: Project, layerId: string) => project.layers.find((layer) => layer.id === layerId) as Layer;

function withLayer(project: Project, layer: Layer): Project {
  return produceValue(project, (draft) => {
    draft.layers[draft.layers.findIndex((candidate) => candidate.id === layer.id)] = layer;
  });
}

function spanRecord(placed: PlacedSpan, layer: Layer): RememberedMotionSpan {
  const span: RememberedMotionSpan = { id: placed.id, start: placed.start, end: placed.end, ...cloneJson(placed.recipe), baseline: baselineOf(layer, placed.start, placed.end) };
  if (placed.autoRefresh !== undefined) span.autoRefresh = placed.autoRefresh;
  return span;
}

/** Installs the span records of a layer, replacing those with the same ids, sorted by start. */
function installSpans(layer: Layer, spans: readonly RememberedMotionSpan[]): Layer {
  const ids = new Set(spans.map((span) => span.id));
  const all = [...(layer.motionSpans ?? []).filter((span) => !ids.has(span.id)), ...spans].sort((a, b) => a.start - b.start);
  const next: Layer = { ...layer, keys: layer.keys };
  if (all.length > 0) next.motionSpans = all;
  else delete next.motionSpans;
  return next;
}

/**
 * Regenerates each placed span on the layer from its recipe between the
 * endpoint keys at its new frames (interior keys are replaced) and stores the
 * span there with a new baseline.
 */
export function regeneratePlacedSpans(project: Project, layerId: string, placed: readonly PlacedSpan[]): Project {
  if (placed.length === 0) return project;
  let layer = layerOf(project, layerId);
  for (const entry of placed) {
    if (!layer.keys.some((key) => key.frame === entry.start) || !layer.keys.some((key) => key.frame === entry.end)) {
      throw new Error('Remembered motion needs both authored endpoint keys.');
    }
    layer = regenerateKeys(project, layer, layer.keys, entry.start, entry.end, entry.recipe);
  }
  return withLayer(project, installSpans(layer, placed.map((entry) => spanRecord(entry, layer))));
}

const RECONSTRUCT = 'Reversed recipe could not reconstruct the original artwork.';

/**
 * Spans that a reversal mirrored: each runs backwards between its mirrored
 * endpoints with the reversed recipe, which must regenerate the mirrored
 * interior keys; the keys stay as mirrored and become the new baseline.
 * `original` is the layer before the reversal, whose endpoint keys give the
 * reversed recipe its path and correspondence.
 */
export function placeReversedSpans(project: Project, original: Layer, spans: readonly RememberedMotionSpan[], mirror: (frame: number) => number): Project {
  if (spans.length === 0) return project;
  const layer = layerOf(project, original.id);
  const endpoint = (frame: number) => original.keys.find((key) => key.frame === frame) as LayerKey;
  const records = spans.map((span) => {
    const recipe = reversedRecipe(span, endpoint(span.start).shapes, endpoint(span.end).shapes);
    const start = mirror(span.end);
    const end = mirror(span.start);
    let regenerated: Layer;
    try {
      regenerated = regenerateKeys(project, layer, layer.keys, start, end, recipe);
    } catch {
      throw new Error(RECONSTRUCT);
    }
    if (!nearlyEqual(interiorKeys(regenerated, start, end), interiorKeys(layer, start, end))) throw new Error(RECONSTRUCT);
    return spanRecord({ id: span.id, start, end, recipe, autoRefresh: span.autoRefresh }, layer);
  });
  return withLayer(project, installSpans(layer, records));
}

/**
 * Spans carried onto a layer by a paste, move or transfer: each listed span
 * must reproduce its interior keys from its recipe there, else `message`; it
 * then takes the text of those keys as its baseline.
 */
export function provenCarriedSpans(project: Project, layerId: string, spanIds: ReadonlySet<string>, message: string): Project {
  if (spanIds.size === 0) return project;
  const layer = layerOf(project, layerId);
  const spans = (layer.motionSpans ?? []).map((span) => {
    if (!spanIds.has(span.id)) return span;
    const keys = interiorKeys(layer, span.start, span.end);
    checkRememberedReconstruction(project, layer, span, keys, message);
    return { ...span, baseline: JSON.stringify(keys) };
  });
  return withLayer(project, { ...layer, motionSpans: spans });
}

/** The interior keys of a baseline text or layer, with frames counted from the first of them. */
function relativeText(keys: readonly LayerKey[]): string {
  if (keys.length === 0) return '[]';
  const first = keys[0].frame;
  return JSON.stringify(keys.map((key) => ({ ...key, frame: key.frame - first })));
}

function parsedBaseline(span: RememberedMotionSpan): LayerKey[] | undefined {
  try {
    const keys = JSON.parse(span.baseline) as unknown;
    return Array.isArray(keys) ? (keys as LayerKey[]) : undefined;
  } catch {
    return undefined;
  }
}

/**
 * A remembered span's baseline is the text of its interior keys, frames
 * included. After an edit moved a span whose generated keys were unchanged
 * (the same keys, shifted as a whole), its baseline is written again at its
 * new frames; a span whose keys were edited by hand keeps its old baseline,
 * so that it is still refused until it is refreshed.
 */
export function rebaseMovedSpans(before: Project, after: Project): Project {
  const changed: [number, RememberedMotionSpan[]][] = [];
  after.layers.forEach((layer, index) => {
    if (!layer.motionSpans || layer.motionSpans.length === 0) return;
    const old = before.layers.find((candidate) => candidate.id === layer.id);
    if (old === layer) return;
    let touched = false;
    const spans = layer.motionSpans.map((span) => {
      const interior = interiorKeys(layer, span.start, span.end);
      const text = JSON.stringify(interior);
      if (text === span.baseline) return span;
      const stored = parsedBaseline(span);
      if (!stored || stored.length !== interior.length || relativeText(stored) !== relativeText(interior)) return span;
      const was = old?.motionSpans?.find((candidate) => candidate.id === span.id);
      if (was && interior.length > 0 && stored[0].frame - was.start !== interior[0].frame - span.start) return span;
      touched = true;
      return { ...span, baseline: text };
    });
    if (touched) changed.push([index, spans]);
  });
  if (changed.length === 0) return after;
  return produceValue(after, (draft) => {
    for (const [index, spans] of changed) draft.layers[index].motionSpans = spans;
  });
}

/** A live tween must still reach its endpoints where it now lies: it is sampled at both. */
export function sampleLiveEndpoints(project: Project, layerId: string, span: LiveMotionSpan): void {
  const sampler = createLiveMotionSampler(project, layerId, span);
  try {
    sampler.sample(span.start);
    sampler.sample(span.end);
  } finally {
    sampler.dispose();
  }
}
