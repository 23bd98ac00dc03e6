// Remembered motion: generated in-between keys stored as ordinary keys with
// the recipe that made them and the text of exactly what was generated. A span
// regenerates when its endpoints change and refuses once a generated key was
// edited by hand. Every command prepares all tracks on copies and writes only
// when all succeeded.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import { normalizeMotionEasing, validateMotionEasing, type MotionEasing } from '../document/easing';
import { newId } from '../document/project';
import type { MotionPath } from '../document/motionPath';
import { validateMotionPath } from '../document/motionPath';
import type { MotionRecipe, RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { createLiveMotionSampler, type MotionSampler } from './liveMotionSampler';
import { applyMotionRecipe } from './motionRecipe';
import type { GenerationRecipe } from './motionGeneration';

const BASELINE_CHANGED = 'Generated keys changed; detach the span to preserve those edits.';

function hasNonFinite(value: unknown): boolean {
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value === null) return false;
  return Object.values(value).some(hasNonFinite);
}

export function interiorKeys(layer: Layer, start: number, end: number): LayerKey[] {
  return layer.keys.filter((key) => key.frame > start && key.frame < end);
}

/** Compact JSON text of the layer's keys strictly inside the range. */
export function baselineOf(layer: Layer, start: number, end: number): string {
  const keys = interiorKeys(layer, start, end);
  if (hasNonFinite(keys)) throw new Error('Generated artwork contains a non-finite original value.');
  return JSON.stringify(keys);
}

/** The de-duplicated tracks, each existing, visible and unlocked. */
export function commandTracks(document: Project, trackIds: readonly string[]): Layer[] {
  const ids = [...new Set(trackIds)];
  if (ids.length === 0) throw new Error('Choose motion tracks.');
  return ids.map((id) => {
    const layer = document.layers.find((candidate) => candidate.id === id);
    if (!layer || !layer.visible || layer.locked) throw new Error('Choose visible, unlocked motion tracks.');
    return layer;
  });
}

export function spanOf(layer: Layer, start: number, end: number): RememberedMotionSpan {
  const span = (layer.motionSpans ?? []).find((candidate) => candidate.start === start && candidate.end === end);
  if (!span) throw new Error('No remembered motion span matches this range.');
  return span;
}

/** The recipe fields of a span, without its identity, range, baseline and refresh setting. */
export function recipeOf(span: RememberedMotionSpan): MotionRecipe {
  const { id: _id, start: _start, end: _end, baseline: _baseline, autoRefresh: _auto, ...recipe } = span;
  return recipe;
}

/** One track generated on its own copy of the document. */
function generateOnCopy(document: Project, layer: Layer, start: number, end: number, recipe: MotionRecipe): Layer {
  const copy: Project = { ...document, layers: document.layers.map((candidate) => (candidate === layer ? cloneJson(candidate) : candidate)) };
  applyMotionRecipe(copy, [layer.id], start, end, recipe);
  return copy.layers[document.layers.indexOf(layer)];
}

/** Adds one remembered span per track over the range, with the generated keys. */
export function createRememberedMotion(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  ease: MotionEasing,
  recipe: GenerationRecipe = {},
): void {
  const opacityEase = normalizeMotionEasing(recipe.opacityEase);
  const paintEase = normalizeMotionEasing(recipe.paintEase);
  if (paintEase !== undefined && recipe.options?.paint !== true) throw new Error('Independent paint easing requires paint interpolation.');
  validateMotionEasing(ease);
  const ids = [...new Set(trackIds)];
  if (ids.length === 0) throw new Error('Choose motion tracks.');
  const layers = ids.map((id) => {
    const layer = document.layers.find((candidate) => candidate.id === id);
    if (!layer) throw new Error('Motion track is missing.');
    if ((layer.motionSpans ?? []).some((span) => span.start < end && span.end > start)) throw new Error('Remembered motion spans cannot overlap.');
    return layer;
  });
  const stored: MotionRecipe = { ease };
  if (opacityEase !== undefined) stored.opacityEase = opacityEase;
  if (paintEase !== undefined) stored.paintEase = paintEase;
  if (recipe.options !== undefined) stored.options = recipe.options;
  if (recipe.path !== undefined) stored.path = recipe.path;
  if (recipe.rotation !== undefined) stored.rotation = recipe.rotation;
  if (recipe.correspondence !== undefined) stored.correspondence = recipe.correspondence;
  const generated = layers.map((layer) => generateOnCopy(document, layer, start, end, stored));
  layers.forEach((layer, index) => {
    const result = generated[index];
    const span: RememberedMotionSpan = { id: newId(), start, end, ...cloneJson(stored), baseline: baselineOf(result, start, end) };
    layer.keys = result.keys;
    layer.motionSpans = [...(layer.motionSpans ?? []), span].sort((a, b) => a.start - b.start);
  });
}

/** The span's interior keys, when their text still equals its baseline. */
export function checkRememberedBaseline(layer: Layer, span: RememberedMotionSpan): LayerKey[] {
  const keys = interiorKeys(layer, span.start, span.end);
  if (hasNonFinite(keys) || JSON.stringify(keys) !== span.baseline) throw new Error(BASELINE_CHANGED);
  return keys;
}

/** The span's recipe, sampled live, reproduces every given key within the tolerance; else `message`. */
export function checkRememberedReconstruction(document: Project, layer: Layer, span: RememberedMotionSpan, keys: readonly LayerKey[], message: string): void {
  let sampler;
  try {
    sampler = createLiveMotionSampler(document, layer.id, span);
  } catch {
    throw new Error(message);
  }
  try {
    for (const key of keys) {
      let shapes: Shape[];
      try {
        shapes = sampler.sample(key.frame);
      } catch {
        throw new Error(message);
      }
      if (!nearlyEqual(shapes, key.shapes)) throw new Error(message);
    }
  } finally {
    sampler.dispose();
  }
}

export interface RememberedReplacement {
  ease?: MotionEasing;
  /** A path replaces the stored one; null removes it. */
  path?: MotionPath | null;
  /** Direction and turns; the stored rigid-group and pivot settings stay. */
  rotation?: Pick<MotionRotation, 'direction' | 'turns'>;
}

/** Regenerates one track's span on a copy of the layer; answers the new layer and span. */
export function refreshedTrack(document: Project, layer: Layer, span: RememberedMotionSpan, replacement: RememberedReplacement): [Layer, RememberedMotionSpan] {
  checkRememberedBaseline(layer, span);
  const recipe = recipeOf(span);
  if (replacement.ease !== undefined) recipe.ease = replacement.ease;
  if (replacement.path === null) delete recipe.path;
  else if (replacement.path !== undefined) recipe.path = replacement.path;
  if (replacement.rotation) recipe.rotation = { ...(recipe.rotation ?? {}), direction: replacement.rotation.direction, turns: replacement.rotation.turns };
  const emptied: Layer = { ...layer, keys: layer.keys.filter((key) => key.frame <= span.start || key.frame >= span.end) };
  const copy: Project = { ...document, layers: document.layers.map((candidate) => (candidate === layer ? emptied : candidate)) };
  applyMotionRecipe(copy, [layer.id], span.start, span.end, recipe);
  const result = copy.layers[document.layers.indexOf(layer)];
  const next: RememberedMotionSpan = { ...span, ...recipe, baseline: baselineOf(result, span.start, span.end) };
  if (replacement.path === null) delete next.path;
  return [result, next];
}

function install(layer: Layer, result: Layer, previous: RememberedMotionSpan, next: RememberedMotionSpan): void {
  layer.keys = result.keys;
  layer.motionSpans = (layer.motionSpans ?? []).map((span) => (span === previous ? next : span));
}

/** Regenerates the span of the range on every track, with an optional replacement ease, path or turning. */
export function refreshRememberedMotion(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  replacement: RememberedReplacement = {},
): void {
  if (replacement.ease !== undefined) validateMotionEasing(replacement.ease);
  if (replacement.path) validateMotionPath(replacement.path);
  const layers = commandTracks(document, trackIds);
  const prepared = layers.map((layer) => {
    const span = spanOf(layer, start, end);
    return [span, ...refreshedTrack(document, layer, span, replacement)] as const;
  });
  layers.forEach((layer, index) => {
    const [span, result, next] = prepared[index];
    install(layer, result, span, next);
  });
}

/**
 * After an edit: regenerates every span whose record is unchanged but whose
 * endpoint keys changed (only spans marked for automatic refresh when
 * `onlyAutomatic`). Writes into `after` only when every span refreshed.
 */
export function refreshChangedRememberedMotion(
  before: Project,
  after: Project,
  onlyAutomatic: boolean,
  copyLayer: (layer: Layer) => Layer = (layer) => ({ ...layer }),
): void {
  const endpointText = (layer: Layer, frame: number) => JSON.stringify(layer.keys.find((key) => key.frame === frame) ?? null);
  const work: [Layer, RememberedMotionSpan][] = [];
  for (const layer of after.layers) {
    const old = before.layers.find((candidate) => candidate.id === layer.id);
    if (!old) continue;
    for (const span of layer.motionSpans ?? []) {
      if (onlyAutomatic && span.autoRefresh !== true) continue;
      const previous = (old.motionSpans ?? []).find((candidate) => candidate.id === span.id);
      if (!previous || JSON.stringify(previous) !== JSON.stringify(span)) continue;
      if (endpointText(old, span.start) === endpointText(layer, span.start) && endpointText(old, span.end) === endpointText(layer, span.end)) continue;
      work.push([layer, span]);
    }
  }
  if (work.length === 0) return;
  const copies = new Map<Layer, Layer>();
  const scratch: Project = { ...after, layers: after.layers.map((layer) => layer) };
  for (const [layer, span] of work) {
    const current = copies.get(layer) ?? copyLayer(layer);
    const index = after.layers.indexOf(layer);
    scratch.layers[index] = current;
    const currentSpan = (current.motionSpans ?? []).find((candidate) => candidate.id === span.id)!;
    const [result, next] = refreshedTrack(scratch, current, currentSpan, {});
    const copy: Layer = { ...result, motionSpans: (current.motionSpans ?? []).map((candidate) => (candidate === currentSpan ? next : candidate)) };
    copies.set(layer, copy);
    scratch.layers[index] = copy;
  }
  for (const [layer, copy] of copies) {
    layer.keys = copy.keys;
    layer.motionSpans = copy.motionSpans;
  }
}

/** Marks the span of the range on every track for automatic refresh after endpoint edits, or clears the mark. */
export function setRememberedAutoRefresh(document: Project, trackIds: readonly string[], start: number, end: number, on: unknown): void {
  if (typeof on !== 'boolean') throw new Error('Choose a boolean endpoint refresh setting.');
  const layers = commandTracks(document, trackIds);
  const spans = layers.map((layer) => {
    const span = spanOf(layer, start, end);
    checkRememberedBaseline(layer, span);
    return span;
  });
  spans.forEach((span, index) => {
    const next = { ...span };
    if (on) next.autoRefresh = true;
    else delete next.autoRefresh;
    layers[index].motionSpans = layers[index].motionSpans!.map((candidate) => (candidate === span ? next : candidate));
  });
}

/** Removes the span records of the range; every key stays an ordinary key. */
export function detachRememberedMotion(document: Project, trackIds: readonly string[], start: number, end: number): void {
  const layers = commandTracks(document, trackIds);
  const spans = layers.map((layer) => spanOf(layer, start, end));
  layers.forEach((layer, index) => {
    const remaining = layer.motionSpans!.filter((span) => span !== spans[index]);
    if (remaining.length === 0) delete layer.motionSpans;
    else layer.motionSpans = remaining;
  });
}

export interface RememberedSampler {
  /** One shape list per track at the frame. */
  sample(frame: number): Shape[][];
  dispose(): void;
}

/** Samples the remembered span of the range on every track through live samplers ("Preview remembered motion…"). */
export function createRememberedSampler(document: Project, trackIds: readonly string[], start: number, end: number): RememberedSampler {
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || end - start < 2 || end >= document.duration) {
    throw new Error('Choose an integer sample inside a valid motion range.');
  }
  const layers = commandTracks(document, trackIds);
  const samplers = layers.map((layer) => {
    const spans = (layer.motionSpans ?? []).filter((span) => span.start === start && span.end === end);
    if (spans.length !== 1) throw new Error('Choose one unambiguous remembered motion span for this range.');
    checkRememberedBaseline(layer, spans[0]);
    return [layer, spans[0]] as const;
  });
  let live: MotionSampler[] = [];
  try {
    for (const [layer, span] of samplers) live.push(createLiveMotionSampler(document, layer.id, span));
  } catch (error) {
    for (const sampler of live) sampler.dispose();
    throw error;
  }
  return {
    sample(frame) {
      if (live.length === 0) throw new Error('Remembered motion sampler is disposed.');
      if (!Number.isSafeInteger(frame) || frame < start || frame > end) throw new Error('Choose an integer sample inside a valid motion range.');
      return live.map((sampler) => sampler.sample(frame));
    },
    dispose() {
      for (const sampler of live) sampler.dispose();
      live = [];
    },
  };
}
