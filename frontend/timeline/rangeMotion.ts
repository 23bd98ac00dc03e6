// Remembered motion inside edited frame ranges: spans that a range operation
// reverses, retimes or shortens are placed at their new frames and
// regenerated (or, for a reversal, proven) by the motion engine, and spans
// carried by a paste or move must reproduce their artwork in place.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import { produceValue } from '../document/documentValues';
import type { MotionRecipe, RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey, Project } from '../document/records';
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

/** Every listed span of the layer reproduces its interior keys from its recipe, else `message`. */
export function checkSpansReconstruct(project: Project, layerId: string, spanIds: ReadonlySet<string>, message: string): void {
  const layer = layerOf(project, layerId);
  for (const span of layer.motionSpans ?? []) {
    if (spanIds.has(span.id)) checkRememberedReconstruction(project, layer, span, interiorKeys(layer, span.start, span.end), message);
  }
}
