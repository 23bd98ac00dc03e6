// A stored motion recipe applied to a document: generation plus the recipe's
// channel keys, colour keys and gradient colour tracks, and a contour alignment
// of the start key; and generation inside a symbol's own timeline.
import { cloneJson } from '../base/plainData';
import { applyMotionEasing, normalizeMotionEasing, sampleChannelKeys, type MotionEasing } from '../document/easing';
import { checkScaleKeys } from '../document/liveSpans';
import { validateMotionPath } from '../document/motionPath';
import {
  CHANNEL_LISTS,
  COLOR_LISTS,
  validateChannelKeys,
  validateColorKeys,
  validateContourCorrespondence,
  validateGradientColorTracks,
  validateIntervalEases,
  validateMotionSpanOptions,
  type ChannelKey,
  type ColorKey,
  type LiveMotionSpan,
  type MotionRecipe,
} from '../document/motionRecords';
import { isSolidFillArtwork } from '../document/motionArtwork';
import type { GradientStop, Layer, LayerKey, Project, Shape, SymbolDefinition } from '../document/records';
import { validateMotionRotation } from '../document/rotation';
import { symbolLayers, symbolShapeLists } from '../document/symbols';
import { atan2, hypot } from '../base/deterministicMath';
import { mixColors, mixStopColors } from './colorMix';
import { alignContours } from './contourMotion';
import { checkMatchableStops, matchGradientStops } from './gradientStops';
import { checkMotionRange, generateMotionKeys, type GenerationRecipe } from './motionGeneration';

type ChannelName = (typeof CHANNEL_LISTS)[number]['channel'];

function isInstance(shape: Shape): boolean {
  return shape.kind === 'symbol' || shape.symbolId !== undefined;
}

/** Scale x, scale y, shear and angle of a shape's transform. */
function decomposed(shape: Shape): { sx: number; sy: number; shear: number; angle: number } {
  const [a, b, c, d] = shape.transform ?? [1, 0, 0, 1];
  const sx = hypot(a, b);
  return { sx, sy: (a * d - b * c) / sx, shear: (a * c + b * d) / sx, angle: shape.rotation + (atan2(b, a) * 180) / Math.PI };
}

function endpointValue(shape: Shape, channel: ChannelName, affine: boolean): number {
  switch (channel) {
    case 'x':
      return shape.x;
    case 'y':
      return shape.y;
    case 'opacity':
      return shape.opacity ?? 1;
    case 'rotation':
      return affine ? decomposed(shape).angle : shape.rotation;
    default:
      return decomposed(shape)[channel];
  }
}

function writeChannel(shape: Shape, channel: ChannelName, value: number): void {
  if (channel === 'x' || channel === 'y' || channel === 'rotation' || channel === 'opacity') {
    shape[channel] = value;
    return;
  }
  if (!shape.transform) throw new Error('Missing sampled affine transform.');
  shape.transform[channel === 'sx' ? 0 : channel === 'shear' ? 2 : 3] = value;
}

type StopEntry = { offset: number; color: string; opacity?: number };

/**
 * The colour of a colour list [start at 0, keys, end at length] at an offset, eased per interval; gradient stops with
 * `premultiplied` mix their colours weighted by opacity.
 */
function sampleStopEntries(list: StopEntry[], offset: number, eases: readonly MotionEasing[] | undefined, premultiplied: boolean): string {
  let index = 1;
  while (list[index].offset < offset) index += 1;
  const a = list[index - 1];
  const b = list[index];
  if (offset === a.offset) return a.color;
  if (offset === b.offset) return b.color;
  const raw = (offset - a.offset) / (b.offset - a.offset);
  const p = eases ? applyMotionEasing(raw, eases[index - 1]) : raw;
  return premultiplied ? mixStopColors(a.color, a.opacity, b.color, b.opacity, p) : mixColors(a.color, b.color, p);
}

function recipeKeys(recipe: MotionRecipe): boolean {
  const record = recipe as unknown as Record<string, unknown>;
  return (
    CHANNEL_LISTS.some(({ list }) => record[list] !== undefined) ||
    COLOR_LISTS.some(({ list }) => record[list] !== undefined) ||
    recipe.gradientColorTracks !== undefined
  );
}

/** The generation inputs of a stored recipe. */
function generationInputs(recipe: MotionRecipe): GenerationRecipe {
  const out: GenerationRecipe = {};
  if (recipe.opacityEase !== undefined) out.opacityEase = recipe.opacityEase;
  if (recipe.paintEase !== undefined) out.paintEase = recipe.paintEase;
  if (recipe.options !== undefined) out.options = recipe.options;
  if (recipe.path !== undefined) out.path = recipe.path;
  if (recipe.rotation !== undefined) out.rotation = recipe.rotation;
  if (recipe.correspondence !== undefined) out.correspondence = recipe.correspondence;
  return out;
}

/**
 * Generates a stored recipe on the tracks between start and end and applies
 * its channel keys, colour keys and gradient colour tracks to every generated key.
 */
export function applyMotionRecipe(document: Project, trackIds: readonly string[], start: number, end: number, recipe: MotionRecipe): void {
  const options = recipe.options ?? {};
  const length = end - start;
  // 1. The recipe's own records.
  validateMotionSpanOptions(recipe.options);
  if (recipe.path) validateMotionPath(recipe.path);
  if (recipe.rotation) validateMotionRotation(recipe.rotation);
  if (recipe.correspondence) validateContourCorrespondence(recipe.correspondence);
  validateIntervalEases(recipe);
  if (recipe.path && (recipe.xKeys || recipe.yKeys)) throw new Error('Remove the motion path before keying position.');
  if (recipe.path?.tangent === true && recipe.rotationKeys) throw new Error('Tangent heading and rotation keys both own the angle.');
  for (const { list } of CHANNEL_LISTS) {
    const keys = (recipe as unknown as Record<string, unknown>)[list];
    if (keys !== undefined) validateChannelKeys(keys, length, list);
  }
  for (const { list } of COLOR_LISTS) {
    const keys = (recipe as unknown as Record<string, unknown>)[list];
    if (keys !== undefined) validateColorKeys(keys, length);
  }
  if (recipe.gradientColorTracks !== undefined) validateGradientColorTracks(recipe.gradientColorTracks, length);
  // 3. Colour keys need their interpolation.
  for (const { list, option, label } of COLOR_LISTS) {
    if ((recipe as unknown as Record<string, unknown>)[list] !== undefined && options[option] !== true) {
      throw new Error(`${label} keys require saved color interpolation.`);
    }
  }
  if (recipe.gradientColorTracks && !options.paint) throw new Error('Gradient keys require saved paint interpolation.');
  const layers = [...new Set(trackIds)].map((id) => document.layers.find((layer) => layer.id === id));
  // 4. and 5. Keys of any kind on one matching artwork item.
  if (recipeKeys(recipe)) {
    for (const layer of layers) {
      if (!layer) continue;
      const a = layer.keys.find((key) => key.frame === start)?.shapes;
      const b = layer.keys.find((key) => key.frame === end)?.shapes;
      if (
        !a ||
        !b ||
        a.length !== 1 ||
        b.length !== 1 ||
        a[0].id !== b[0].id ||
        isInstance(a[0]) ||
        isInstance(b[0]) ||
        (a[0].groups?.length ?? 0) > 0 ||
        (b[0].groups?.length ?? 0) > 0 ||
        recipe.rotation?.rigidGroups === true
      ) {
        throw new Error('Remembered property keys require one matching ungrouped artwork item.');
      }
      if (recipe.fillColorKeys && !(isSolidFillArtwork(a[0]) && isSolidFillArtwork(b[0]))) throw new Error('Fill keys require solid fill at both endpoints.');
      if (recipe.scaleXKeys || recipe.scaleYKeys || recipe.shearKeys) {
        if (!options.affine) throw new Error('Enable affine interpolation before setting scale keys.');
        checkScaleKeys({ ...recipe, id: '', start, end } as LiveMotionSpan, a[0], b[0]);
      }
    }
  }
  // 2. A source alignment turns the start key's contours for the generation only.
  const source = recipe.correspondence?.source;
  const restore: [LayerKey, Shape[]][] = [];
  if (source) {
    if (!options.nodes) throw new Error('Source contour alignment requires node interpolation.');
    for (const layer of layers) {
      const key = layer?.keys.find((candidate) => candidate.frame === start);
      if (!key) continue;
      restore.push([key, key.shapes]);
      key.shapes = key.shapes.map((shape) => alignContours(shape, source));
    }
  }
  try {
    generateMotionKeys(document, trackIds, start, end, recipe.ease, generationInputs(recipe));
  } finally {
    for (const [key, shapes] of restore) key.shapes = shapes;
  }
  // 6. The keyed values over the generated frames.
  if (recipeKeys(recipe)) for (const layer of layers) applyKeyedValues(layer!, start, end, recipe);
}

function applyKeyedValues(layer: Layer, start: number, end: number, recipe: MotionRecipe): void {
  const a = layer.keys.find((key) => key.frame === start)!.shapes[0];
  const b = layer.keys.find((key) => key.frame === end)!.shapes[0];
  const apply = planKeyedValues(a, b, end - start, recipe);
  for (const key of layer.keys) {
    if (key.frame <= start || key.frame >= end) continue;
    apply(key.shapes[0], key.frame - start);
  }
}

/**
 * The keyed values of a recipe for its one matching item `a` → `b` over a span
 * of `length` frames: a writer of the channel keys, colour keys and gradient
 * colour tracks into the generated item at a frame offset.
 */
export function planKeyedValues(a: Shape, b: Shape, length: number, recipe: MotionRecipe): (shape: Shape, offset: number) => void {
  const record = recipe as unknown as Record<string, unknown>;
  const options = recipe.options ?? {};
  const channels = CHANNEL_LISTS.flatMap(({ list, channel, eases }) => {
    const keys = record[list] as ChannelKey[] | undefined;
    if (!keys) return [];
    const from = endpointValue(a, channel, options.affine === true);
    const to = endpointValue(b, channel, options.affine === true);
    const entries = [{ offset: 0, value: from }, ...keys, { offset: length, value: to }];
    if (channel === 'rotation' && !entries.every((entry) => Number.isFinite(entry.value * Math.PI))) throw new Error('Rotation exceeds numeric angle limits.');
    if (entries.some((entry, index) => index > 0 && !Number.isFinite(entry.value - entries[index - 1].value))) {
      throw new Error('Position key interpolation overflows.');
    }
    const blend = channel === 'sx' || channel === 'sy' || channel === 'shear';
    return [{ channel, entries, blend, eases: record[eases] as MotionEasing[] | undefined }];
  });
  const colors = COLOR_LISTS.flatMap(({ list, eases }) => {
    const keys = record[list] as ColorKey[] | undefined;
    if (!keys) return [];
    const field = list === 'strokeColorKeys' ? ('stroke' as const) : ('fill' as const);
    return [{ field, entries: [{ offset: 0, color: a[field] }, ...keys, { offset: length, color: b[field] }], eases: record[eases] as MotionEasing[] | undefined }];
  });
  const premultiplied = options.gradientPremultiplied === true;
  const tracks = (recipe.gradientColorTracks ?? []).map((track) => {
    const [sa, sb] = matchedStops(a, b, recipe);
    const from = sa?.[track.stop];
    const to = sb?.[track.stop];
    if (!from || !to) throw new Error('Selected matched gradient stop is missing.');
    const paintEase = recipe.paintEase ?? recipe.ease;
    const opacityAt = (offset: number) => {
      const p = applyMotionEasing(offset / length, paintEase);
      return (from.opacity ?? 1) + ((to.opacity ?? 1) - (from.opacity ?? 1)) * p;
    };
    const entries: StopEntry[] = [
      { offset: 0, color: from.color, ...(premultiplied ? { opacity: from.opacity ?? 1 } : {}) },
      ...track.keys.map((entry) => ({ offset: entry.offset, color: entry.color, ...(premultiplied ? { opacity: opacityAt(entry.offset) } : {}) })),
      { offset: length, color: to.color, ...(premultiplied ? { opacity: to.opacity ?? 1 } : {}) },
    ];
    return { stop: track.stop, entries, eases: track.eases };
  });
  return (shape: Shape, offset: number) => {
    for (const { channel, entries, blend, eases } of channels) writeChannel(shape, channel, sampleChannelKeys(entries, offset, blend, eases));
    for (const { field, entries, eases } of colors) shape[field] = sampleStopEntries(entries, offset, eases, false);
    for (const { stop, entries, eases } of tracks) {
      const target = shape.gradient?.stops[stop];
      if (!target) throw new Error('Selected matched gradient stop is missing.');
      target.color = sampleStopEntries(entries, offset, eases, premultiplied);
    }
    if (![shape.x, shape.y, shape.rotation, shape.opacity ?? 1].every(Number.isFinite)) throw new Error('Motion generated an invalid numeric value.');
  };
}

function matchedStops(a: Shape, b: Shape, recipe: MotionRecipe): [GradientStop[] | undefined, GradientStop[] | undefined] {
  const options = recipe.options ?? {};
  if (!a.gradient || !b.gradient) return [a.gradient?.stops, b.gradient?.stops];
  if (!options.gradientStops) return [a.gradient.stops, b.gradient.stops];
  return matchGradientStops(a.gradient, b.gradient, options.gradientStops, options.gradientPremultiplied === true);
}

const SYMBOL_SHAPE_BUDGET = 100_000;

/**
 * Generates motion on tracks of a symbol's own timeline and answers the new
 * definition; `symbols` is the library the definition belongs to.
 */
export function generateSymbolMotion(
  definition: SymbolDefinition,
  trackIds: readonly string[],
  start: number,
  end: number,
  ease: MotionEasing,
  recipe: GenerationRecipe,
  symbols: readonly SymbolDefinition[],
): SymbolDefinition {
  const normalized: GenerationRecipe = { ...recipe };
  const opacityEase = normalizeMotionEasing(recipe.opacityEase);
  const paintEase = normalizeMotionEasing(recipe.paintEase);
  if (opacityEase !== undefined) normalized.opacityEase = opacityEase;
  if (paintEase !== undefined) normalized.paintEase = paintEase;
  const duration = definition.timeline?.duration ?? 1;
  checkMotionRange(start, end, duration, ease);
  if (recipe.rotation) validateMotionRotation(recipe.rotation);
  const layers = symbolLayers(cloneJson(definition));
  const tracks = [...new Set(trackIds)].map((id) => {
    const layer = layers.find((candidate) => candidate.id === id);
    if (!layer) throw new Error('Motion track is missing.');
    return layer;
  });
  let total = 0;
  for (const symbol of symbols) for (const list of symbolShapeLists(symbol)) total += list.length;
  for (const layer of tracks) total += (end - start - 1) * (layer.keys.find((key) => key.frame === start)?.shapes.length ?? 0);
  if (total > SYMBOL_SHAPE_BUDGET) {
    throw new Error('Motion would exceed the existing project symbol artwork budget. Shorten the range or select fewer tracks.');
  }
  const options = recipe.options ?? {};
  if (options.gradientStops || options.gradientPremultiplied) {
    for (const layer of tracks) {
      for (const key of layer.keys) {
        if (key.frame !== start && key.frame !== end) continue;
        for (const shape of key.shapes) if (shape.gradient) checkMatchableStops(shape.gradient);
      }
    }
  }
  const library = [...symbols.filter((symbol) => symbol.id !== definition.id), definition];
  const document = { layers, duration, symbols: library } as unknown as Project;
  generateMotionKeys(document, trackIds, start, end, ease, normalized);
  const [base, ...others] = document.layers;
  const out = cloneJson(definition);
  out.shapes = base.keys.find((key) => key.frame === 0)?.shapes ?? [];
  if (out.timeline) {
    out.timeline.keys = base.keys.filter((key) => key.frame !== 0);
    if (others.length > 0 || out.timeline.layers !== undefined) out.timeline.layers = others;
  }
  return out;
}

