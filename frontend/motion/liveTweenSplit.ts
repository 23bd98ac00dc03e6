// Splitting a live tween: an authored key at an interior frame holding the
// pose the span showed there, and the span replaced by two halves whose
// recipes together reproduce every integer frame of the old span.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson, contentStamp } from '../base/plainData';
import { applyMotionEasing, splitMotionEasing, type MotionEasing } from '../document/easing';
import type { ContourCorrespondence, LiveMotionSpan, MotionRecipe } from '../document/motionRecords';
import type { Asset, Gradient, Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolShapeLists } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { compileMovieTree } from './movieClock';
import { splitGradientPairs } from './gradientStops';
import { splitGroupPaths, splitRestrictedBanks } from './groupRouteSplit';
import { splitTurns } from './splitTurns';
import { splitNodeHints } from './hintSplit';
import { createLiveMotionSampler, type MotionSampler } from './liveMotionSampler';
import { splitMotionPath } from './pathOperations';
import { divideKeyedValues } from './recipeKeyedValues';

const HALF_TOO_SHORT = 'Split requires at least three frames in each half.';
const UNPROVEN = 'Preserved sparse split cannot reproduce the original integer poses.';

type Continuity = NonNullable<LiveMotionSpan['symbolContinuity']>;

interface Mode {
  continuity?: Continuity;
  /** The words of the continuity procedure's own sentences. */
  noun?: string;
  Noun?: string;
  /** Run between stages: the layer still in the document, the span in the layer, the document unchanged. */
  checkSource?: () => void;
  /** A span of complete rigid groups: group leaders and loose items ride the path, and colours are not compared. */
  groups?: boolean;
  /** Group form whose halves keep the whole span's distance clock (with persisted restricted arcs when set). */
  originalClock?: { persisted: boolean };
}

function splitEase(easing: MotionEasing, fraction: number, whole: boolean): [MotionEasing, MotionEasing] {
  try {
    return splitMotionEasing(easing, fraction);
  } catch (error) {
    if (whole) return [easing, easing];
    throw error;
  }
}

/**
 * A source alignment (with its node matching) goes left, the rest right; node hints are carried through the pose's
 * expanded nodes (`items`: every artwork item's start and end shapes).
 */
function divideCorrespondence(
  correspondence: ContourCorrespondence,
  items: readonly (readonly [Shape, Shape | undefined])[],
): [ContourCorrespondence | undefined, ContourCorrespondence] {
  const { source, ...rest } = correspondence;
  const [leftNodes, rightNodes] = rest.nodes === undefined ? [undefined, undefined] : splitNodeHints(rest.nodes, items);
  const right: ContourCorrespondence = rightNodes === undefined ? rest : { ...rest, nodes: rightNodes };
  if (source !== undefined) return [{ source, ...(leftNodes !== undefined ? { nodes: leftNodes } : {}) }, right];
  return [leftNodes === undefined ? undefined : { nodes: leftNodes }, right];
}

/** Start, pose and end gradients of every item that has one at all three. */
function gradientTriples(first: readonly Shape[], pose: readonly Shape[], last: readonly Shape[]): [Gradient, Gradient, Gradient][] {
  return first.flatMap((shape, index) => {
    const middle = pose[index]?.gradient;
    const end = last[index]?.gradient;
    return shape.gradient && middle && end ? [[shape.gradient, middle, end] as [Gradient, Gradient, Gradient]] : [];
  });
}

function keyShapes(layer: Layer, frame: number): Shape[] {
  return layer.keys.find((key) => key.frame === frame)?.shapes ?? [];
}

/** Colours that a case-blind comparison must keep: gradient stops, and the keyed fill and stroke. */
function compareColors(span: LiveMotionSpan, before: readonly Shape[], after: readonly Shape[]): void {
  before.forEach((shape, index) => {
    const other = after[index];
    if (!other) return;
    (shape.gradient?.stops ?? []).forEach((stop, stopIndex) => {
      const next = other.gradient?.stops[stopIndex];
      if (next && stop.color.toLowerCase() !== next.color.toLowerCase()) throw new Error('Splitting here would change a matched gradient stop color.');
    });
    for (const [field, keyed] of [['stroke', span.strokeColorKeys], ['fill', span.fillColorKeys]] as const) {
      if (keyed && shape[field].toLowerCase() !== other[field].toLowerCase()) throw new Error(`This split would change a rounded ${field} color. Choose an exact color key.`);
    }
  });
}

/**
 * A pose checked as the only key of a one-frame document: the document's settings and assets, the layer without its
 * spans, and nothing else (no symbols, folders, masks, guides, labels, comments, scripts, audio or bindings).
 */
function validatePose(document: Project, layer: Layer, pose: Shape[], symbols?: SymbolDefinition[]): void {
  const { id, name, width, height, fps, background, schemaVersion, assets } = document;
  const { motionSpans: _remembered, liveMotionSpans: _live, folderId: _folder, ...bare } = layer;
  const scratch: Project = {
    schemaVersion,
    id,
    name,
    width,
    height,
    fps,
    background,
    duration: 1,
    assets: assets.map(withoutBitmapData),
    layers: [{ ...bare, keys: [{ frame: 0, shapes: pose }] }],
  };
  if (symbols !== undefined && symbols.length > 0) scratch.symbols = symbols;
  validateProject(scratch);
}

/** An asset record without its image bytes: a pose check needs the asset's presence and size, not its pixels. */
function withoutBitmapData(asset: Asset): Asset {
  if (asset.bitmap?.dataUrl === undefined) return asset;
  const { dataUrl: _data, ...bitmap } = asset.bitmap;
  return { ...asset, bitmap };
}

const isInstance = (shape: Shape) => shape.kind === 'symbol' && typeof shape.symbolId === 'string';

/**
 * Stand-ins for the definitions of the given symbols: same identity, name, size and timeline length, holding only
 * the first non-symbol item of the library, so a pose of instances can be checked without the symbols' own contents.
 */
function substituteDefinitions(document: Project, symbolIds: Iterable<string>, noun: string): SymbolDefinition[] {
  const library = document.symbols ?? [];
  const wanted = new Set(symbolIds);
  if (wanted.size === 0) return [];
  let leaf: Shape | undefined;
  for (const symbol of library) {
    for (const shapes of symbolShapeLists(symbol)) {
      leaf = shapes.find((shape) => !isInstance(shape));
      if (leaf) break;
    }
    if (leaf) break;
  }
  if (!leaf) throw new Error(`${noun} split numeric admission needs existing leaf artwork.`);
  return library
    .filter((symbol) => wanted.has(symbol.id))
    .map((symbol) => {
      const substitute: SymbolDefinition = { id: symbol.id, name: symbol.name, width: symbol.width, height: symbol.height, shapes: [cloneJson(leaf!)] };
      const duration = symbolDuration(symbol);
      if (duration > 1) substitute.timeline = { duration, keys: [] };
      return substitute;
    });
}

/** A document holding only the given layer and the stand-in definitions, with the document's settings and assets. */
function numericContext(document: Project, layer: Layer, symbols: SymbolDefinition[]): Project {
  const { id, name, width, height, fps, background, schemaVersion, duration, assets } = document;
  const { folderId: _folder, ...bare } = cloneJson(layer);
  const context: Project = { schemaVersion, id, name, width, height, fps, background, duration, assets, layers: [bare] };
  if (symbols.length > 0) context.symbols = symbols;
  return context;
}

function symbolIdsOf(shapes: readonly Shape[]): string[] {
  return shapes.filter(isInstance).map((shape) => shape.symbolId as string);
}

// ------------------------------------------------------------ original clock

const FIXED_ARTWORK = 'Original-clock split currently requires fixed artwork apart from position, opacity, enabled stroke width and solid colors.';

/** The colour fields an original-clock split lets change: the solid fill under `paint`, the stroke under `paint` or `strokeColor`. */
function clockColors(span: LiveMotionSpan): ('fill' | 'stroke')[] {
  const options = span.options ?? {};
  const fields: ('fill' | 'stroke')[] = [];
  if (options.paint === true) fields.push('fill');
  if (options.paint === true || options.strokeColor === true) fields.push('stroke');
  return fields;
}

/** A shape without the properties an original-clock split lets move: position, opacity and the enabled ones. */
function fixedPart(shape: Shape, span: LiveMotionSpan): string {
  const copy: Partial<Shape> = { ...shape };
  delete copy.x;
  delete copy.y;
  delete copy.opacity;
  for (const field of clockColors(span)) delete copy[field];
  if (span.options?.strokeWidth === true) delete copy.strokeWidth;
  // An absent transform is the identity.
  if (copy.transform !== undefined && copy.transform.every((value, index) => value === [1, 0, 0, 1][index])) delete copy.transform;
  return JSON.stringify(copy);
}

const SOLID = /^#[0-9a-fA-F]{6}$/;

function channels(color: string): number[] {
  return [1, 3, 5].map((at) => parseInt(color.slice(at, at + 2), 16));
}

/** The rules an original-clock split sets for its endpoints, before anything is sampled. */
function checkOriginalClockSource(layer: Layer, span: LiveMotionSpan): void {
  const first = keyShapes(layer, span.start);
  const last = keyShapes(layer, span.end);
  if (
    first.some(isInstance) ||
    span.correspondence !== undefined ||
    (span.rotation?.turns ?? 0) !== 0 ||
    first.length !== last.length ||
    first.some((shape, index) => fixedPart(shape, span) !== fixedPart(last[index], span))
  ) {
    throw new Error(FIXED_ARTWORK);
  }
  for (const [index, shape] of first.entries()) {
    for (const field of clockColors(span)) {
      if (shape[field] !== last[index][field] && !(SOLID.test(shape[field]) && SOLID.test(last[index][field]))) throw new Error(FIXED_ARTWORK);
    }
  }
}

const isLinearTiming = (easing: MotionEasing) => easing === 'linear' || (typeof easing === 'object' && easing.x1 === easing.y1 && easing.x2 === easing.y2);

/** The split pose keeps the fixed artwork, and every changing solid colour is met exactly by linear timing. */
function checkOriginalClockPose(layer: Layer, span: LiveMotionSpan, s: number, pose: readonly Shape[]): void {
  const first = keyShapes(layer, span.start);
  const last = keyShapes(layer, span.end);
  if (pose.length !== first.length || first.some((shape, index) => fixedPart(shape, span) !== fixedPart(pose[index], span))) {
    throw new Error('Original-clock split cannot change continuous artwork properties.');
  }
  const length = span.end - span.start;
  for (const [index, shape] of first.entries()) {
    for (const field of clockColors(span)) {
      if (shape[field] === last[index][field]) continue;
      const timing = field === 'stroke' && span.options?.strokeColor === true ? span.ease : (span.paintEase ?? span.ease);
      if (!isLinearTiming(timing)) throw new Error('Changing solid colors require linear paint timing for an original-distance split.');
      const [a, b, m] = [shape[field], last[index][field], pose[index][field]];
      if (!SOLID.test(m)) throw new Error('This distance cut would round a promoted color channel. Choose an exact color key.');
      const [from, to, at] = [channels(a), channels(b), channels(m)];
      if (from.some((value, c) => (to[c] - value) * (s - span.start) !== (at[c] - value) * length)) {
        throw new Error('This distance cut would round a promoted color channel. Choose an exact color key.');
      }
    }
  }
}

/** The halves of an original-clock split keep the span's options and rotation record as they were. */
function checkOriginalClockHalves(span: LiveMotionSpan, left: LiveMotionSpan, right: LiveMotionSpan): void {
  const same = (half: LiveMotionSpan) => JSON.stringify(half.options) === JSON.stringify(span.options) && JSON.stringify(half.rotation) === JSON.stringify(span.rotation);
  if (!same(left) || !same(right)) throw new Error('Original-clock split cannot enable or rederive original options or group settings.');
}

function splitCore(document: Project, layer: Layer, span: LiveMotionSpan, s: number, newId: string, lenient: boolean, mode: Mode): Layer {
  const { start, end } = span;
  // 1. Refusals.
  if (span.groupPaths !== undefined && !mode.groups) throw new Error('Independent group trajectory restriction requires separate admission.');
  const least = lenient ? 1 : 2;
  if (!Number.isSafeInteger(s) || s - start < least || end - s < least) throw new Error(HALF_TOO_SHORT);
  const usedIds = [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].map((entry) => entry.id);
  if (typeof newId !== 'string' || newId === '' || usedIds.includes(newId)) throw new Error('Choose a distinct new live span identity.');
  if (mode.continuity === undefined && span.symbolContinuity !== undefined) throw new Error('Live graphic split ownership requires separate admission.');
  const grouped = (shapes: Shape[]) => shapes.some((shape) => (shape.groups ?? []).length > 0);
  if (!mode.groups && (span.rotation?.rigidGroups === true || grouped(keyShapes(layer, start)) || grouped(keyShapes(layer, end)))) {
    throw new Error('Live complete-group split ownership requires separate admission.');
  }
  const length = end - start;
  const fraction = (s - start) / length;
  const guided = span.guide !== undefined;
  const eased = applyMotionEasing(fraction, span.ease);
  const samplers: MotionSampler[] = [];
  try {
    // 2. The pose at s becomes the new key.
    if (mode.originalClock) checkOriginalClockSource(layer, span);
    const whole = createLiveMotionSampler(document, layer.id, span);
    samplers.push(whole);
    const pose = whole.sample(s);
    if (mode.originalClock) checkOriginalClockPose(layer, span, s, pose);
    // 3. Eases.
    const { id: _id, start: _start, end: _end, ...recipe } = cloneJson(span);
    const left = cloneJson(recipe) as LiveMotionSpan;
    const right = cloneJson(recipe) as LiveMotionSpan;
    [left.ease, right.ease] = splitEase(span.ease, fraction, lenient && !guided);
    if (span.opacityEase !== undefined) [left.opacityEase, right.opacityEase] = splitEase(span.opacityEase, fraction, lenient);
    if (span.paintEase !== undefined) [left.paintEase, right.paintEase] = splitEase(span.paintEase, fraction, lenient);
    // 4. Correspondence.
    if (span.correspondence !== undefined) {
      const starts = keyShapes(layer, start);
      const ends = keyShapes(layer, end);
      const [a, b] = divideCorrespondence(span.correspondence, starts.map((shape, index) => [shape, ends[index]] as const));
      if (a === undefined) delete left.correspondence;
      else left.correspondence = a;
      right.correspondence = b;
    }
    const first = keyShapes(layer, start);
    const last = keyShapes(layer, end);
    // 5. Gradient group pairs through the pose's groups.
    const stops = span.options?.gradientStops;
    if (stops !== undefined) {
      const [a, b] = splitGradientPairs(stops, gradientTriples(first, pose, last));
      left.options = { ...left.options, gradientStops: a };
      right.options = { ...right.options, gradientStops: b };
    }
    // 6. Rotation turns of each half.
    if (span.rotation && span.rotation.direction !== 'shortest' && span.rotationKeys === undefined) {
      const triples = first.flatMap((shape, index) => (pose[index] && last[index] ? [[shape, pose[index], last[index]] as const] : []));
      const [leftTurns, rightTurns] = splitTurns(triples, span.rotation, span.options?.affine === true);
      left.rotation = { ...span.rotation, turns: leftTurns };
      right.rotation = { ...span.rotation, turns: rightTurns };
    }
    if (mode.groups && span.rotation?.axisGroupScale === true) right.rotation = { ...(right.rotation ?? span.rotation), axisGroupShear: true };
    // 7. Path or guide.
    if (span.path !== undefined || guided) {
      const [lead] = first;
      const tail = last[0];
      if (!lead || !tail || first.length !== last.length) throw new Error('Preserved path splits require matching endpoint displacement for every artwork item.');
      const dx = tail.x - lead.x;
      const dy = tail.y - lead.y;
      // In a group span the members follow their leader; only leaders and loose items ride the path.
      const seen = new Set<string>();
      const riders = mode.groups
        ? first.filter((shape) => {
            const group = JSON.stringify(shape.groups ?? []);
            if ((shape.groups ?? []).length === 0) return true;
            if (seen.has(group)) return false;
            seen.add(group);
            return true;
          })
        : first;
      riders.forEach((shape) => {
        const index = first.indexOf(shape);
        if (last[index].x - shape.x !== dx || last[index].y - shape.y !== dy) {
          throw new Error(
            mode.groups
              ? 'Preserved path splits require matching endpoint displacement for every group leader and loose root.'
              : 'Preserved path splits require matching endpoint displacement for every artwork item.',
          );
        }
      });
      if (span.path !== undefined) [left.path, right.path] = splitMotionPath({ x: lead.x, y: lead.y }, { x: tail.x, y: tail.y }, span.path, eased);
      if (span.guide !== undefined) {
        const [a, b] = [span.guide.interval?.start ?? 0, span.guide.interval?.end ?? 1];
        const cut = a + (b - a) * eased;
        if (!(cut > a && cut < b)) throw new Error('Guide split progress is unresolved.');
        left.guide = { ...cloneJson(span.guide), interval: { start: a, end: cut } };
        right.guide = { ...cloneJson(span.guide), interval: { start: cut, end: b } };
      }
    }
    // 8. Channel and colour keys (continuity spans carry only numeric channels, divided the same way).
    divideKeyedValues(recipe as MotionRecipe, s - start, length, left, right);
    // Group routes: each group's route is rewritten for the halves (group spans carry no keys to divide).
    if (mode.groups && span.groupPaths !== undefined) {
      const routeInput = {
        layer,
        span,
        progress: eased,
        sharedHalves: span.path !== undefined ? ([left.path!, right.path!] as const) : undefined,
        first,
        pose,
        last,
        splitEase: (easing: MotionEasing, at: number) => splitEase(easing, at, lenient),
      };
      [left.groupPaths, right.groupPaths] = mode.originalClock
        ? splitRestrictedBanks({ ...routeInput, persisted: mode.originalClock.persisted })
        : splitGroupPaths(routeInput);
    }
    if (mode.originalClock) checkOriginalClockHalves(span, left, right);
    // 9. The new layer.
    const halves: LiveMotionSpan[] = [];
    if (s - start >= 2) halves.push({ ...left, id: span.id, start, end: s });
    if (end - s >= 2) halves.push({ ...right, id: halves.length === 0 ? span.id : newId, start: s, end });
    const next: Layer = {
      ...layer,
      keys: [...layer.keys.filter((key) => key.frame !== s), { frame: s, shapes: cloneJson(pose) }].sort((a, b) => a.frame - b.frame),
      liveMotionSpans: (layer.liveMotionSpans ?? []).flatMap((entry) => (entry === span ? halves : [entry])),
    };
    if (next.liveMotionSpans!.length === 0) delete next.liveMotionSpans;
    const candidate: Project = { ...document, layers: document.layers.map((entry) => (entry === layer ? next : entry)) };
    // The built layer must come through validation and proof untouched.
    const built = mode.continuity !== undefined ? contentStamp(next) : undefined;
    const unchanged = (words: string) => {
      if (built !== undefined && contentStamp(next) !== built) throw new Error(`${mode.Noun} split ${words}`);
    };
    mode.checkSource?.();
    validateProject(candidate);
    unchanged('validation candidate changed.');
    mode.checkSource?.();
    if (mode.continuity === 'movies' || mode.continuity === 'movie-trees') {
      if (JSON.stringify(compileMovieTree(candidate)) !== JSON.stringify(compileMovieTree(document))) {
        throw new Error(`${mode.Noun} split changed original clock topology or exposure lifetimes.`);
      }
    }
    if (mode.groups && span.nestedGraphicMovies !== undefined) {
      if (JSON.stringify(compileMovieTree(candidate)) !== JSON.stringify(compileMovieTree(document))) {
        throw new Error('The group key would change an independent movie exposure.');
      }
    }
    // Nested movies are sampled as plain movie roots over stand-in definitions, which must show the same pose at s.
    let oldSampler = whole;
    let newDocument = candidate;
    let newSpans = halves;
    if (mode.continuity === 'movie-trees') {
      const substitutes = substituteDefinitions(document, layer.keys.flatMap((key) => symbolIdsOf(key.shapes)), mode.Noun!);
      const asMovies = (entry: LiveMotionSpan): LiveMotionSpan => ({ ...entry, symbolContinuity: 'movies' });
      const oldContext = numericContext(document, { ...layer, liveMotionSpans: [asMovies(span)] }, substitutes);
      oldSampler = createLiveMotionSampler(oldContext, layer.id, asMovies(span));
      samplers.push(oldSampler);
      if (!nearlyEqual(oldSampler.sample(s), pose)) throw new Error('Nested movie root numeric context changed original geometry.');
      newSpans = halves.map(asMovies);
      newDocument = numericContext(document, { ...next, liveMotionSpans: newSpans }, substitutes);
      if (newSpans.length === 0) delete newDocument.layers[0].liveMotionSpans;
    }
    // 10. The proof of every integer frame.
    if (!lenient || guided || mode.originalClock) {
      const scratchSymbols =
        mode.continuity === undefined && !mode.groups ? undefined : substituteDefinitions(document, symbolIdsOf(keyShapes(layer, start)), mode.Noun ?? 'Complete-group');
      const halfSamplers = newSpans.map((half) => {
        const sampler = createLiveMotionSampler(newDocument, layer.id, half);
        samplers.push(sampler);
        return [half, sampler] as const;
      });
      for (let frame = start; frame <= end; frame += 1) {
        const before = oldSampler.sample(frame);
        const owner = halfSamplers.find(([half]) => (frame < s ? half.end === s : half.start === s));
        const after = frame === s || !owner ? pose : owner[1].sample(frame);
        if (!mode.groups) compareColors(span, before, after);
        if (!nearlyEqual(before, after)) throw new Error(UNPROVEN);
        validatePose(document, layer, before, scratchSymbols);
        validatePose(document, layer, after, scratchSymbols);
      }
      unchanged('candidate changed during proof.');
      mode.checkSource?.();
    }
    return cloneJson(next) as Layer;
  } finally {
    // 11. Every sampler is released.
    for (const sampler of samplers) sampler.dispose();
  }
}

/** Splits a plain live span at frame s; the right half takes `newId`. Lenient form admits halves of two frames unproven. */
export function splitLiveMotionSpan(document: Project, layer: Layer, span: LiveMotionSpan, s: number, newId: string, lenient = false): Layer {
  return splitCore(document, layer, span, s, newId, lenient, {});
}

const movieRuns = new Map<Project, { reentered: boolean }>();

function continuitySplit(
  mode: Required<Omit<Mode, 'checkSource' | 'groups' | 'originalClock'>>,
  document: Project,
  layer: Layer,
  span: LiveMotionSpan,
  s: number,
  newId: string,
  lenient: boolean,
): Layer {
  if (span.symbolContinuity !== mode.continuity) {
    const word = mode.continuity === 'graphics' ? 'graphic' : mode.continuity === 'movies' ? 'movie' : 'nested movie';
    throw new Error(`Choose an original explicit ${word} continuity recipe.`);
  }
  const movie = mode.continuity !== 'graphics';
  const run = { reentered: false };
  if (movie) {
    const running = movieRuns.get(document);
    if (running) {
      running.reentered = true;
      throw new Error(`${mode.Noun} split preparation cannot reenter.`);
    }
    movieRuns.set(document, run);
  }
  try {
    validateProject(document);
    const stamp = contentStamp(document);
    const membership = mode.continuity === 'graphics' ? 'Original graphic split source or membership changed.' : 'Original movie split source or membership changed.';
    const checkSource = () => {
      if (!document.layers.includes(layer) || !(layer.liveMotionSpans ?? []).includes(span) || contentStamp(document) !== stamp) throw new Error(membership);
    };
    checkSource();
    const result = splitCore(document, layer, span, s, newId, lenient, { ...mode, checkSource });
    checkSource();
    const built = contentStamp(result);
    const copy = cloneJson(result) as Layer;
    if (contentStamp(copy) !== built) throw new Error(`${mode.Noun} split layer clone or validation changed.`);
    if (movie) {
      const output: Project = { ...document, layers: document.layers.map((entry) => (entry === layer ? copy : entry)) };
      if (JSON.stringify(compileMovieTree(output)) !== JSON.stringify(compileMovieTree(document))) {
        throw new Error(`${mode.Noun} split output changed original clock topology or exposure lifetimes.`);
      }
      if (run.reentered) throw new Error(`${mode.Noun} split preparation reentered.`);
    }
    return copy;
  } finally {
    if (movie && movieRuns.get(document) === run) movieRuns.delete(document);
  }
}

export function splitLiveGraphicSpan(document: Project, layer: Layer, span: LiveMotionSpan, s: number, newId: string, lenient = false): Layer {
  return continuitySplit({ continuity: 'graphics', noun: 'graphic', Noun: 'Graphic' }, document, layer, span, s, newId, lenient);
}

export function splitLiveMovieSpan(document: Project, layer: Layer, span: LiveMotionSpan, s: number, newId: string, lenient = false): Layer {
  return continuitySplit({ continuity: 'movies', noun: 'movie', Noun: 'Movie' }, document, layer, span, s, newId, lenient);
}

export function splitLiveNestedMovieSpan(document: Project, layer: Layer, span: LiveMotionSpan, s: number, newId: string, lenient = false): Layer {
  return continuitySplit({ continuity: 'movie-trees', noun: 'nested movie', Noun: 'Nested movie' }, document, layer, span, s, newId, lenient);
}

/**
 * Splits a span of complete rigid groups at frame s. Group routes are divided for the halves; in the original-clock
 * form the halves keep the whole span's distance clock (routes become narrower windows of their restricted arcs,
 * persisted already when `persistedArcs` is set) and every frame is proven.
 */
export function splitLiveGroupSpan(
  document: Project,
  layer: Layer,
  span: LiveMotionSpan,
  s: number,
  newId: string,
  originalClock = false,
  lenient = false,
  persistedArcs = false,
): Layer {
  if (span.rotation?.rigidGroups !== true) throw new Error('Explicit complete-group split requires original group admission.');
  validateProject(document);
  if (!document.layers.includes(layer) || !(layer.liveMotionSpans ?? []).includes(span)) throw new Error('Choose the original complete-group layer and recipe.');
  if (!originalClock && persistedArcs && span.groupPaths !== undefined) throw new Error('Persisted restricted arc subdivision requires complete candidate admission.');
  const result = splitCore(document, layer, span, s, newId, lenient, { groups: true, originalClock: originalClock ? { persisted: persistedArcs } : undefined });
  const built = contentStamp(result);
  const copy = cloneJson(result) as Layer;
  if (contentStamp(copy) !== built) throw new Error('Complete-group split layer clone changed.');
  return copy;
}

/**
 * The lenient split a timeline key insertion makes inside a live span: the procedure of the span's kind, and the new
 * key proven equal to the pose the span showed there before the split.
 */
export function splitLiveSpanForKey(document: Project, layer: Layer, span: LiveMotionSpan, s: number, newId: string): Layer {
  const sampler = createLiveMotionSampler(document, layer.id, span);
  let before: Shape[];
  try {
    before = sampler.sample(s);
  } finally {
    sampler.dispose();
  }
  let result: Layer;
  if (span.rotation?.rigidGroups === true) result = splitLiveGroupSpan(document, layer, span, s, newId, false, true);
  else if (span.symbolContinuity === 'movie-trees') result = splitLiveNestedMovieSpan(document, layer, span, s, newId, true);
  else if (span.symbolContinuity === 'movies') result = splitLiveMovieSpan(document, layer, span, s, newId, true);
  else if (span.symbolContinuity === 'graphics') result = splitLiveGraphicSpan(document, layer, span, s, newId, true);
  else result = splitLiveMotionSpan(document, layer, span, s, newId, true);
  const key = result.keys.find((entry) => entry.frame === s);
  if (!key || !nearlyEqual(key.shapes, before)) throw new Error('The inserted key must retain the original sampled pose.');
  return result;
}
