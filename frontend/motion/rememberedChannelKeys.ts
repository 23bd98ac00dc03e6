// Keys of single properties inside a remembered span, their interval eases,
// and the span's separate opacity and paint easings. Every edit regenerates
// the span and proves that only the edited property changed: the new interior
// keys are the old ones with just that property taken from the regeneration.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson, contentStamp } from '../base/plainData';
import { normalizeMotionEasing, type MotionEasing } from '../document/easing';
import {
  CHANNEL_LISTS,
  COLOR_LISTS,
  type ChannelKey,
  type ColorKey,
  type GradientColorTrack,
  type MotionRecipe,
  type RememberedMotionSpan,
} from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { symbolShapeLists } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { isSixDigitColor } from './colorMix';
import { baselineOf, checkRememberedBaseline, checkRememberedReconstruction, interiorKeys, recipeOf } from './rememberedMotion';
import { regenerateKeys } from './rememberedSplit';

export type NumericField = (typeof CHANNEL_LISTS)[number]['list'];
/** "fill", "stroke" or a gradient stop index 0 … 31. */
export type ColorProperty = 'fill' | 'stroke' | number;

export interface NumericKeyEdit {
  field: NumericField;
  offset: number;
  value: number | null;
}

export interface ColorKeyEdit {
  property: ColorProperty;
  offset: number;
  color: string | null;
}

export interface IntervalEdit {
  /** A numeric key list field, or a colour property. */
  axis: NumericField | ColorProperty;
  /** Offset of the key, or of the span end, that closes the interval. */
  offset: number;
  ease: MotionEasing;
}

export interface EditingOptions {
  validate?: (document: Project) => void;
}

const SYMBOL_ARTWORK_BUDGET = 100_000;
const STOP_LIMIT = 32;
const running = new WeakSet<Project>();

interface CoreWords {
  /** "opacity" or "paint". */
  noun: string;
  Noun: string;
}

const NUMERIC: CoreWords = { noun: 'opacity', Noun: 'Opacity' };
const PAINT: CoreWords = { noun: 'paint', Noun: 'Paint' };

type KeyedList = { keys: { offset: number }[]; eases?: MotionEasing[] };

const numericLabel = (field: NumericField) => CHANNEL_LISTS.find((entry) => entry.list === field)!.label.toLowerCase();
const isNumericField = (value: unknown): value is NumericField => CHANNEL_LISTS.some((entry) => entry.list === value);
const isStop = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) < STOP_LIMIT;

function readList(recipe: MotionRecipe, property: NumericField | ColorProperty): KeyedList {
  const record = recipe as unknown as Record<string, unknown>;
  if (typeof property === 'number') {
    const track = recipe.gradientColorTracks?.find((entry) => entry.stop === property);
    return { keys: track ? track.keys : [], ...(track?.eases ? { eases: track.eases } : {}) };
  }
  const [list, eases] = isNumericField(property)
    ? [property, CHANNEL_LISTS.find((entry) => entry.list === property)!.eases]
    : property === 'fill'
      ? ['fillColorKeys', 'fillKeyEases']
      : ['strokeColorKeys', 'strokeKeyEases'];
  const keys = (record[list] as { offset: number }[] | undefined) ?? [];
  const easeList = record[eases] as MotionEasing[] | undefined;
  return { keys, ...(easeList ? { eases: easeList } : {}) };
}

function writeList(recipe: MotionRecipe, property: NumericField | ColorProperty, list: KeyedList): void {
  const record = recipe as unknown as Record<string, unknown>;
  if (typeof property === 'number') {
    const others = (recipe.gradientColorTracks ?? []).filter((entry) => entry.stop !== property);
    if (list.keys.length > 0) {
      const track: GradientColorTrack = { stop: property, keys: list.keys as ColorKey[] };
      if (list.eases) track.eases = list.eases;
      others.push(track);
    }
    others.sort((a, b) => a.stop - b.stop);
    if (others.length > 0) recipe.gradientColorTracks = others;
    else delete recipe.gradientColorTracks;
    return;
  }
  const [field, easeField] = isNumericField(property)
    ? [property, CHANNEL_LISTS.find((entry) => entry.list === property)!.eases]
    : property === 'fill'
      ? ['fillColorKeys', 'fillKeyEases']
      : ['strokeColorKeys', 'strokeKeyEases'];
  delete record[field];
  delete record[easeField];
  if (list.keys.length > 0) record[field] = list.keys;
  if (list.eases && list.keys.length > 0) record[easeField] = list.eases;
}

/** The interval eases carried to a new key list: each interval keeps the ease of the key (or end) that closes it. */
function carriedEases(old: KeyedList, keys: { offset: number }[], length: number): MotionEasing[] | undefined {
  if (!old.eases) return undefined;
  const closing = new Map<number, MotionEasing>();
  [...old.keys.map((key) => key.offset), length].forEach((offset, index) => closing.set(offset, old.eases![index] ?? 'linear'));
  return [...keys.map((key) => key.offset), length].map((offset) => closing.get(offset) ?? 'linear');
}

function withoutLinearOnly(list: KeyedList): KeyedList {
  if (list.eases && list.eases.every((ease) => ease === 'linear')) return { keys: list.keys };
  return list;
}

/** The property's value removed (scale and shear entries set to 1) from every shape of the keys. */
function neutralised(keys: readonly LayerKey[], property: NumericField | ColorProperty | 'paint'): LayerKey[] {
  const copy = cloneJson(keys) as LayerKey[];
  const visit = (shape: Shape) => {
    const fields = shape as unknown as Record<string, unknown>;
    if (property === 'paint') {
      delete fields.fill;
      delete fields.stroke;
      for (const stop of shape.gradient?.stops ?? []) {
        delete (stop as unknown as Record<string, unknown>).color;
        delete (stop as unknown as Record<string, unknown>).opacity;
      }
    } else if (property === 'fill' || property === 'stroke') delete fields[property];
    else if (typeof property === 'number') {
      const stop = shape.gradient?.stops[property];
      if (stop) delete (stop as unknown as Record<string, unknown>).color;
    } else if (property === 'scaleXKeys' || property === 'scaleYKeys' || property === 'shearKeys') {
      if (shape.transform) shape.transform[property === 'scaleXKeys' ? 0 : property === 'shearKeys' ? 2 : 3] = 1;
    } else delete fields[CHANNEL_LISTS.find((entry) => entry.list === property)!.channel];
  };
  for (const key of copy) key.shapes.forEach(visit);
  return copy;
}

/** The old keys with only the property taken from the regenerated ones. */
function transplanted(old: readonly LayerKey[], regenerated: readonly LayerKey[], property: NumericField | ColorProperty | 'paint'): LayerKey[] {
  const result = cloneJson(old) as LayerKey[];
  result.forEach((key, k) => {
    key.shapes.forEach((shape, s) => {
      const source = regenerated[k].shapes[s];
      const fields = shape as unknown as Record<string, unknown>;
      const from = source as unknown as Record<string, unknown>;
      const copyField = (name: string) => {
        if (from[name] === undefined) delete fields[name];
        else fields[name] = cloneJson(from[name]);
      };
      if (property === 'paint') {
        copyField('fill');
        copyField('stroke');
        shape.gradient?.stops.forEach((stop, index) => {
          const other = source.gradient?.stops[index];
          if (!other) return;
          stop.color = other.color;
          if (other.opacity === undefined) delete stop.opacity;
          else stop.opacity = other.opacity;
        });
      } else if (property === 'fill' || property === 'stroke') copyField(property);
      else if (typeof property === 'number') {
        const stop = shape.gradient?.stops[property];
        const other = source.gradient?.stops[property];
        if (stop && other) stop.color = other.color;
      } else if (property === 'scaleXKeys' || property === 'scaleYKeys' || property === 'shearKeys') {
        const index = property === 'scaleXKeys' ? 0 : property === 'shearKeys' ? 2 : 3;
        if (shape.transform && source.transform) shape.transform[index] = source.transform[index];
      } else copyField(CHANNEL_LISTS.find((entry) => entry.list === property)!.channel);
    });
  });
  return result;
}

interface CoreRequest {
  ease: MotionEasing | null;
  keyEdit?: { property: NumericField | ColorProperty; offset: number; value: number | string | null };
  interval?: IntervalEdit;
}

function sourceOf(document: Project) {
  return {
    layers: document.layers,
    symbols: document.symbols,
    duration: document.duration,
    parts: document.layers.map((layer) => [layer.keys, layer.motionSpans] as const),
  };
}

function runCore(words: CoreWords, colour: boolean, document: Project, trackIds: readonly string[], start: number, end: number, request: CoreRequest, options: unknown): void {
  const { noun, Noun } = words;
  // 1. Re-entrancy and the source check.
  if (running.has(document)) throw new Error(`${Noun} easing cannot reenter its original source.`);
  running.add(document);
  try {
    let stamp: string;
    try {
      stamp = contentStamp(document);
    } catch {
      throw new Error(`${Noun} editing requires finite original data fields.`);
    }
    const source = sourceOf(document);
    const checkSource = () => {
      const now = sourceOf(document);
      let same =
        now.layers === source.layers &&
        now.symbols === source.symbols &&
        now.duration === source.duration &&
        now.parts.length === source.parts.length &&
        now.parts.every(([keys, spans], index) => keys === source.parts[index][0] && spans === source.parts[index][1]);
      if (same) {
        try {
          same = contentStamp(document) === stamp;
        } catch {
          same = false;
        }
      }
      if (!same) throw new Error(`The original ${noun} easing source changed.`);
    };
    // 2. Range and tracks.
    if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || end - start < 2 || end >= document.duration) {
      throw new Error(`Choose a complete remembered ${noun} range.`);
    }
    if (
      !Array.isArray(trackIds) ||
      trackIds.length === 0 ||
      trackIds.some((id) => typeof id !== 'string' || id === '') ||
      new Set(trackIds).size !== trackIds.length
    ) {
      throw new Error(`Choose distinct original ${noun} tracks.`);
    }
    // 3. The easing and the options.
    let ease: MotionEasing | null = null;
    if (request.ease !== null) {
      try {
        ease = normalizeMotionEasing(request.ease) ?? null;
      } catch {
        ease = null;
      }
      if (ease === null) throw new Error(`Choose explicit ${noun} easing or remove its override.`);
    }
    if (options === null || typeof options !== 'object' || Array.isArray(options)) throw new Error(`Invalid ${noun} editing options.`);
    const optionKeys = Object.keys(options);
    const validate = (options as EditingOptions).validate;
    if (optionKeys.some((key) => key !== 'validate') || (validate !== undefined && typeof validate !== 'function')) {
      throw new Error(`Invalid ${noun} editing options.`);
    }
    const runValidate = (target: Project) => {
      if (!validate) return;
      const answer: unknown = validate(target);
      if (answer !== undefined && typeof (answer as { then?: unknown })?.then === 'function') throw new Error(`${Noun} validation must be synchronous.`);
    };
    // 4. The document and the symbol artwork budget. A symbol's layers presented as a document (layers, duration and
    // library only) are not a project record; their definition is checked where it is committed.
    const wholeProject = 'schemaVersion' in document;
    if (wholeProject) validateProject(document);
    let artwork = 0;
    for (const symbol of document.symbols ?? []) for (const shapes of symbolShapeLists(symbol)) artwork += shapes.length;
    if (artwork > SYMBOL_ARTWORK_BUDGET) throw new Error(`${Noun} editing exceeds the original symbol artwork budget.`);
    checkSource();
    runValidate(document);
    checkSource();
    // 5–10. Each track.
    const edited = request.keyEdit?.property ?? request.interval?.axis;
    const property: NumericField | ColorProperty | 'paint' = edited ?? (colour ? 'paint' : 'opacityKeys');
    const prepared: [Layer, LayerKey[], RememberedMotionSpan][] = [];
    for (const id of trackIds) {
      const layer = document.layers.find((candidate) => candidate.id === id);
      if (!layer || !layer.visible || layer.locked) throw new Error(`Choose visible unlocked original ${noun} tracks.`);
      const spans = layer.motionSpans ?? [];
      const matching = spans.filter((span) => span.start === start && span.end === end);
      const span = matching[0];
      if (
        matching.length !== 1 ||
        spans.filter((other) => other.id === span.id).length !== 1 ||
        spans.some((other) => other !== span && other.start < end && other.end > start)
      ) {
        throw new Error(`Choose one unique original ${noun} recipe per track.`);
      }
      if (colour) {
        const option = edited === 'stroke' ? 'strokeColor' : 'paint';
        if (span.options?.[option] !== true) {
          throw new Error(request.keyEdit ? 'Enable the corresponding color interpolation on the remembered recipe.' : 'Paint easing requires saved paint interpolation.');
        }
      }
      const refresh = `Refresh changed endpoints before editing ${noun} easing.`;
      let old: LayerKey[];
      try {
        old = checkRememberedBaseline(layer, span);
      } catch {
        throw new Error(refresh);
      }
      checkRememberedReconstruction(document, layer, span, old, refresh);
      // 6. The new recipe.
      const length = end - start;
      const recipe = cloneJson(recipeOf(span));
      const easeField = colour ? 'paintEase' : 'opacityEase';
      if (!request.keyEdit && !request.interval) {
        if (ease === null) delete recipe[easeField];
        else recipe[easeField] = ease;
      }
      if (request.keyEdit || request.interval) {
        const target = (request.keyEdit?.property ?? request.interval!.axis) as NumericField | ColorProperty;
        const oldList = readList(recipe, target);
        let keys = oldList.keys;
        if (request.keyEdit) {
          const { offset, value } = request.keyEdit;
          if (value === null && !keys.some((key) => key.offset === offset)) {
            throw new Error(colour ? 'No remembered color key at this frame.' : `No remembered ${numericLabel(target as NumericField)} key at this frame.`);
          }
          keys = keys.filter((key) => key.offset !== offset);
          if (value !== null) keys.push(colour ? ({ offset, color: value as string } as ColorKey) : ({ offset, value: value as number } as ChannelKey));
          keys.sort((a, b) => a.offset - b.offset);
        }
        // 7. Interval eases follow the keys that close their intervals.
        let eases = carriedEases(oldList, keys, length);
        if (request.interval) {
          const closing = [...keys.map((key) => key.offset), length];
          const index = closing.indexOf(request.interval.offset);
          if (index < 0) throw new Error(`Choose an existing ${intervalLabel(target)} interval.`);
          eases = eases ?? closing.map((): MotionEasing => 'linear');
          eases[index] = request.interval.ease;
        }
        writeList(recipe, target, withoutLinearOnly({ keys, ...(eases ? { eases } : {}) }));
      }
      // 8. An unchanged record leaves the track as it is.
      if (contentStamp(recipe) === contentStamp(recipeOf(span))) continue;
      const mismatch = `Prepared ${noun} keys do not match the requested curve.`;
      const regenerated = regenerateKeys(document, layer, layer.keys, start, end, recipe);
      const fresh = interiorKeys(regenerated, start, end);
      const candidate: RememberedMotionSpan = { ...cloneJson(recipe), id: span.id, start, end, baseline: '' };
      checkRememberedReconstruction(document, regenerated, candidate, fresh, mismatch);
      // 9. Only the edited property may change.
      if (fresh.length !== old.length || !nearlyEqual(neutralised(fresh, property), neutralised(old, property))) {
        throw new Error(colour ? 'Paint editing cannot change other artwork geometry.' : 'Editing a property key cannot change other artwork geometry.');
      }
      const keys = transplanted(old, fresh, property);
      const others = layer.keys.filter((key) => key.frame <= start || key.frame >= end);
      const next: Layer = { ...layer, keys: [...others, ...keys].sort((a, b) => a.frame - b.frame) };
      // 10. The span with its new keys, eases, easing and baseline.
      const written: RememberedMotionSpan = { id: span.id, start, end, ...recipe, baseline: baselineOf(next, start, end) };
      if (span.autoRefresh !== undefined) written.autoRefresh = span.autoRefresh;
      const copy = cloneJson(written);
      if (contentStamp(copy) !== contentStamp(written)) {
        throw new Error(request.interval ? 'Prepared interval easing changed during cloning.' : `Prepared ${noun} easing changed during cloning.`);
      }
      prepared.push([layer, next.keys, copy]);
    }
    // 11. Nothing to do.
    if (prepared.length === 0) throw new Error(`${Noun} easing already matches all selected recipes.`);
    // 12. The result is validated and checked before it is written.
    const result: Project = {
      ...document,
      layers: document.layers.map((layer) => {
        const entry = prepared.find(([target]) => target === layer);
        if (!entry) return layer;
        return { ...layer, keys: entry[1], motionSpans: (layer.motionSpans ?? []).map((span) => (span.id === entry[2].id ? entry[2] : span)) };
      }),
    };
    if (wholeProject) validateProject(result);
    checkSource();
    runValidate(result);
    checkSource();
    for (const [layer] of prepared) {
      const writable = (name: string) => Object.getOwnPropertyDescriptor(layer, name)?.writable !== false;
      if (Object.isFrozen(layer) || !writable('keys') || !writable('motionSpans')) throw new Error(`${Noun} tracks are no longer writable.`);
    }
    for (const [layer, keys, span] of prepared) {
      layer.keys = keys;
      layer.motionSpans = (layer.motionSpans ?? []).map((entry) => (entry.id === span.id ? span : entry));
    }
  } finally {
    running.delete(document);
  }
}

function intervalLabel(target: NumericField | ColorProperty): string {
  if (typeof target === 'number') return 'gradient stop';
  if (target === 'fill' || target === 'stroke') return target;
  return numericLabel(target);
}

/** Sets or removes a numeric key, changes an interval ease, or sets (null removes) the opacity easing override. */
export function editRememberedNumbers(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  opacityEase: MotionEasing | null,
  options: EditingOptions = {},
  keyEdit?: NumericKeyEdit,
  interval?: IntervalEdit,
): void {
  const request: CoreRequest = { ease: opacityEase };
  if (keyEdit) request.keyEdit = { property: keyEdit.field, offset: keyEdit.offset, value: keyEdit.value };
  if (interval) request.interval = interval;
  runCore(NUMERIC, false, document, trackIds, start, end, request, options);
}

/** Sets or removes a colour key, changes a colour interval ease, or sets (null removes) the paint easing override. */
export function editRememberedColors(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  paintEase: MotionEasing | null,
  options: EditingOptions = {},
  keyEdit?: ColorKeyEdit,
  interval?: IntervalEdit,
): void {
  const request: CoreRequest = { ease: paintEase };
  if (keyEdit) request.keyEdit = { property: keyEdit.property, offset: keyEdit.offset, value: keyEdit.color };
  if (interval) request.interval = interval;
  runCore(PAINT, true, document, trackIds, start, end, request, options);
}

// ------------------------------------------------------------------ wrappers

const interior = (start: number, end: number, frame: unknown): frame is number => Number.isSafeInteger(frame) && (frame as number) > start && (frame as number) < end;

/** The span's easing kept: a key edit never changes the opacity or paint override. */
function spanEase(document: Project, trackIds: readonly string[], start: number, end: number, field: 'opacityEase' | 'paintEase'): MotionEasing | null {
  const layer = document.layers.find((candidate) => candidate.id === trackIds[0]);
  const span = layer?.motionSpans?.find((entry) => entry.start === start && entry.end === end);
  return span?.[field] ?? null;
}

function numericKey(document: Project, trackIds: readonly string[], start: number, end: number, field: NumericField, frame: number, value: number | null): void {
  editRememberedNumbers(document, trackIds, start, end, spanEase(document, trackIds, start, end, 'opacityEase'), {}, { field, offset: frame - start, value });
}

export function setRememberedOpacityKey(document: Project, trackIds: readonly string[], start: number, end: number, frame: number, value: number | null): void {
  if (!interior(start, end, frame) || (value !== null && !(typeof value === 'number' && value >= 0 && value <= 1))) {
    throw new Error('Choose an interior frame and an opacity between 0 and 100 percent.');
  }
  numericKey(document, trackIds, start, end, 'opacityKeys', frame, value);
}

export function setRememberedPositionKey(document: Project, trackIds: readonly string[], start: number, end: number, axis: 'x' | 'y', frame: number, value: number | null): void {
  if ((axis !== 'x' && axis !== 'y') || !interior(start, end, frame) || (value !== null && !Number.isFinite(value))) {
    throw new Error('Choose a position axis, interior frame and finite coordinate.');
  }
  numericKey(document, trackIds, start, end, axis === 'x' ? 'xKeys' : 'yKeys', frame, value);
}

export function setRememberedScaleKey(document: Project, trackIds: readonly string[], start: number, end: number, axis: 'x' | 'y', frame: number, value: number | null): void {
  if ((axis !== 'x' && axis !== 'y') || !interior(start, end, frame) || (value !== null && !Number.isFinite(value))) {
    throw new Error('Choose a scale axis, an interior frame and a finite scale.');
  }
  numericKey(document, trackIds, start, end, axis === 'x' ? 'scaleXKeys' : 'scaleYKeys', frame, value);
}

export function setRememberedTurnKey(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  kind: 'rotation' | 'shear',
  frame: number,
  value: number | null,
): void {
  if ((kind !== 'rotation' && kind !== 'shear') || !interior(start, end, frame) || (value !== null && !Number.isFinite(value))) {
    throw new Error('Choose an interior frame and a finite rotation or shear.');
  }
  numericKey(document, trackIds, start, end, kind === 'rotation' ? 'rotationKeys' : 'shearKeys', frame, value);
}

export function setRememberedColorKey(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  property: ColorProperty,
  frame: number,
  color: string | null,
): void {
  if (typeof property === 'number' && !isStop(property)) throw new Error('Choose a matched gradient stop.');
  if ((typeof property !== 'number' && property !== 'fill' && property !== 'stroke') || !interior(start, end, frame) || (color !== null && !isSixDigitColor(color))) {
    throw new Error('Choose an interior frame and a six-digit RGB color.');
  }
  const ease = spanEase(document, trackIds, start, end, 'paintEase');
  editRememberedColors(document, trackIds, start, end, ease, {}, { property, offset: frame - start, color });
}

/** Sets the ease of the interval of a key list that ends at `frame` (a key of the list or the span's last frame). */
export function setRememberedInterval(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  axis: NumericField | ColorProperty,
  frame: number,
  ease: MotionEasing,
  options: EditingOptions = {},
): void {
  const position = axis === 'xKeys' || axis === 'yKeys';
  const colourAxis = !isNumericField(axis);
  if (typeof axis === 'number' && !isStop(axis)) throw new Error('Choose a matched gradient stop.');
  const refuse = () => {
    throw new Error(
      position
        ? 'Choose a position interval ending at a key or the last frame.'
        : colourAxis
          ? 'Choose an interval ending at an authored key.'
          : 'Choose an interval ending at a key or the last frame.',
    );
  };
  if ((colourAxis && axis !== 'fill' && axis !== 'stroke' && typeof axis !== 'number') || !Number.isSafeInteger(frame) || frame <= start || frame > end) refuse();
  const interval: IntervalEdit = { axis, offset: frame - start, ease };
  if (colourAxis) editRememberedColors(document, trackIds, start, end, spanEase(document, trackIds, start, end, 'paintEase'), options, undefined, interval);
  else editRememberedNumbers(document, trackIds, start, end, spanEase(document, trackIds, start, end, 'opacityEase'), options, undefined, interval);
}
