// The live motion sampler: one motion span of one layer, admitted and frozen
// once, then asked for the artwork of any frame of the span without writing
// keys into the document. Everything a recipe can hold is applied here: the
// generated frame, a linked guide or guide interval, independent group
// routes, channel and colour keys, gradient colour tracks and the proof that
// nested movie clips keep their clocks.
import { contentKey } from '../base/contentKeys';
import { cloneJson, contentStamp, freezeSnapshot, isOwnDataField, readOnlyJsonCopy, snapshotJson } from '../base/plainData';
import { applyMotionEasing } from '../document/easing';
import { validateGroupPaths } from '../document/groupPaths';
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
  validateLinkedGuide,
  validateMotionSpanOptions,
  type LiveMotionSpan,
  type RememberedMotionSpan,
} from '../document/motionRecords';
import { isSolidFillArtwork, resolveLinkedGuide } from '../document/motionArtwork';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { validateMotionRotation } from '../document/rotation';
import { alignContours } from './contourMotion';
import { independentGroupRoute, type GroupRoute } from './groupRoutes';
import { admitLiveGraphics, admitLiveMovies, admitLiveMovieTrees, openMovieTreeTopology, type MovieTreeTopology } from './liveContinuity';
import { checkMotionRange, generateTrackMotion, motionLibrary, type FrameSampler } from './motionGeneration';
import { pathFromGuide, sampleGuideInterval, type GuideSample } from './motionGuides';
import { planKeyedValues } from './motionRecipe';

export type MotionSpanRecipe = LiveMotionSpan | RememberedMotionSpan;

export interface MotionSampler {
  /** The artwork of the layer at the frame, a fresh copy on every call. */
  sample(frame: number): Shape[];
  dispose(): void;
}

/** The interval easing lists a recipe may hold. */
export const INTERVAL_EASES = [
  'xKeyEases',
  'yKeyEases',
  'sxKeyEases',
  'syKeyEases',
  'shearKeyEases',
  'opacityKeyEases',
  'rotationKeyEases',
  'fillKeyEases',
  'strokeKeyEases',
] as const;

function has(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key) && (record as Record<string, unknown>)[key] !== undefined;
}

function finitePlacement(shapes: readonly Shape[]): boolean {
  return shapes.every((shape) => [shape.x, shape.y, shape.rotation, shape.opacity ?? 1].every(Number.isFinite));
}

/** Checks the recipe's keys against its mode (creation step 2). */
function checkKeyLists(recipe: MotionSpanRecipe, length: number): boolean {
  const record = recipe as unknown as Record<string, unknown>;
  const rigid = recipe.rotation?.rigidGroups === true;
  const continuity = (recipe as LiveMotionSpan).symbolContinuity !== undefined;
  let keyed = false;
  for (const { list } of CHANNEL_LISTS) {
    if (!has(record, list)) continue;
    keyed = true;
    if ((list === 'xKeys' || list === 'yKeys') && (recipe.path !== undefined || rigid)) {
      throw new Error('Position keys require an ordinary path-free live recipe.');
    }
    if (list === 'rotationKeys' && recipe.path?.tangent === true) throw new Error('Tangent heading and rotation keys both own the angle.');
    if ((list === 'shearKeys' || list === 'scaleXKeys' || list === 'scaleYKeys') && recipe.options?.affine !== true) {
      throw new Error('Scale and shear keys require affine interpolation.');
    }
  }
  if (has(record, 'gradientColorTracks')) {
    keyed = true;
    if (recipe.options?.paint !== true || continuity || rigid) throw new Error('Gradient color keys require ordinary RGB paint interpolation.');
  }
  for (const { list } of COLOR_LISTS) {
    if (!has(record, list)) continue;
    keyed = true;
    if (!isOwnDataField(record, list)) throw new Error('Color keys require original recipe data.');
  }
  for (const { list } of CHANNEL_LISTS) if (has(record, list)) validateChannelKeys(record[list], length, list);
  for (const { list } of COLOR_LISTS) if (has(record, list)) validateColorKeys(record[list], length);
  if (has(record, 'gradientColorTracks')) validateGradientColorTracks(record.gradientColorTracks, length);
  return keyed;
}

/** Builds the sampler of one span; every admission failure throws its sentence and leaves nothing to dispose. */
export function createLiveMotionSampler(document: Project, layerId: string, recipe: MotionSpanRecipe): MotionSampler {
  const record = recipe as unknown as Record<string, unknown>;
  const sparse = !Object.prototype.hasOwnProperty.call(record, 'baseline');
  const live = recipe as LiveMotionSpan;
  // 1. Interval eases.
  if (INTERVAL_EASES.some((name) => has(record, name))) validateIntervalEases(recipe);
  // 2. Keys.
  const length = recipe.end - recipe.start;
  const keyed = checkKeyLists(recipe, length);
  // 3. Group paths.
  if (Object.prototype.hasOwnProperty.call(record, 'groupPaths')) {
    if (!sparse) throw new Error('Independent group paths require a sparse live recipe.');
    if (!isOwnDataField(record, 'groupPaths')) throw new Error('Independent group paths require original own data.');
    validateGroupPaths(record.groupPaths);
  }
  // 4. Continuity and guide.
  const continuity = record.symbolContinuity;
  if (continuity !== undefined) {
    if (continuity === 'graphics') admitLiveGraphics(document, layerId, live);
    else if (continuity === 'movies') admitLiveMovies(document, layerId, live);
    else if (continuity === 'movie-trees') admitLiveMovieTrees(document, layerId, live);
    else throw new Error('Invalid original graphic continuity mode.');
  }
  if (Object.prototype.hasOwnProperty.call(record, 'guide')) {
    if (!sparse) throw new Error('Linked guides belong to sparse live tweens.');
    validateLinkedGuide(recipe, document.duration);
  }
  // 5. The stamp of a complex recipe.
  const complex = live.guide !== undefined || continuity !== undefined || live.groupPaths !== undefined || keyed;
  const sourceStamp = complex ? contentStamp({ project: document, layerId, recipe }) : '';
  // 6. The recipe's own fields.
  const span = freezeSnapshot(cloneJson(recipe) as LiveMotionSpan);
  checkMotionRange(span.start, span.end, document.duration, span.ease, true);
  validateMotionSpanOptions(span.options);
  if (span.rotation !== undefined) validateMotionRotation(span.rotation);
  if (span.path !== undefined) validateMotionPath(span.path);
  if (span.correspondence !== undefined) validateContourCorrespondence(span.correspondence);
  // 7. The layer and its two endpoint keys.
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  if (!layer) throw new Error('Motion track is missing.');
  const endpoints = layer.keys.filter((key) => key.frame === span.start || key.frame === span.end);
  // The copies are frozen below, so endpoint keys that are frozen snapshots already stand for themselves.
  const copies = endpoints.map((key) => readOnlyJsonCopy(key));
  if (contentKey(copies) !== contentKey(endpoints)) throw new Error('Live graphic endpoint clone changed.');
  if (copies.length !== 2) throw new Error('Motion requires exactly two authored endpoint keys.');
  const [startKey, endKey] = copies;
  if (!finitePlacement(startKey.shapes) || !finitePlacement(endKey.shapes)) {
    throw new Error('Motion endpoint position, rotation and opacity must be finite.');
  }
  freezeSnapshot(copies);
  const storedStamps = complex ? [contentStamp(startKey), contentStamp(endKey)] : [];
  // 8. Source contour alignment of the start key. The generator only reads
  // its keys, so the frozen endpoint copies serve it as they are.
  const source = span.correspondence?.source;
  let generationStart: LayerKey = startKey;
  if (source !== undefined) {
    if (span.options?.nodes !== true) throw new Error('Source contour alignment requires node interpolation.');
    generationStart = cloneJson(startKey);
    generationStart.shapes = generationStart.shapes.map((shape) => alignContours(shape, source));
  }
  // 9. The guide.
  let path = span.path;
  let guideRoute: ((w: number) => GuideSample) | undefined;
  if (span.guide !== undefined) {
    const guideShape = resolveLinkedGuide(document.layers, layerId, span.guide);
    const [first] = startKey.shapes;
    const [last] = endKey.shapes;
    if (!first || !last) throw new Error('A linked guide needs artwork at both tween endpoints.');
    if (span.guide.interval !== undefined) guideRoute = sampleGuideInterval(guideShape, span.guide, first, last);
    else path = pathFromGuide(first, last, guideShape, {}, span.guide);
  }
  // 10. The generator, on a track holding only the two endpoint keys.
  const track: Layer = { ...cloneJson({ ...layer, keys: [] }), visible: true, locked: false, keys: [generationStart, endKey] };
  let generate: FrameSampler | undefined;
  generateTrackMotion(
    track,
    span.start,
    span.end,
    span.ease,
    { options: span.options, path, rotation: span.rotation, correspondence: span.correspondence, opacityEase: span.opacityEase, paintEase: span.paintEase },
    motionLibrary(document.symbols),
    (sampler) => {
      generate = sampler;
    },
  );
  // 11. Group routes.
  const routes: GroupRoute[] = [];
  if (span.groupPaths !== undefined) {
    const bindings = cloneJson(span.groupPaths);
    if (contentStamp(bindings) !== contentStamp(live.groupPaths)) throw new Error('Independent group path clone changed.');
    const endpointsOnly: Layer = { ...track, keys: [cloneJson(startKey), cloneJson(endKey)] };
    for (const binding of bindings) routes.push(independentGroupRoute(endpointsOnly, span, binding));
  }
  // 12–13. Channel keys, colour keys and gradient colour tracks of one item.
  let keyedValues: ((shape: Shape, offset: number) => void) | undefined;
  if (keyed) keyedValues = planKeyed(span, startKey.shapes, endKey.shapes, recipe);
  // 14. Nested movie clocks.
  let topology: MovieTreeTopology | undefined;
  if (continuity === 'movie-trees') topology = openMovieTreeTopology(document, layerId, live);
  // 15. Nothing changed while the sampler was built.
  if (complex && contentStamp({ project: document, layerId, recipe }) !== sourceStamp) {
    topology?.dispose();
    throw new Error('Live graphic source changed during preparation.');
  }
  const frameSampler = generate as FrameSampler;
  let disposed = false;
  const ease = span.ease;
  return {
    sample(frame: number): Shape[] {
      if (disposed) throw new Error('Motion sampler is disposed.');
      if (frame === span.start || frame === span.end) {
        const stored = frame === span.start ? startKey : endKey;
        const copy = JSON.parse(snapshotJson(stored)) as LayerKey;
        if (complex && contentStamp(copy) !== storedStamps[frame === span.start ? 0 : 1]) {
          throw new Error('Live graphic endpoint sample clone changed.');
        }
        topology?.admit(frame, copy.shapes);
        return copy.shapes;
      }
      const shapes = frameSampler(frame).shapes;
      const e = applyMotionEasing((frame - span.start) / length, ease);
      if (guideRoute && shapes.length > 0) {
        const point = guideRoute(e);
        const dx = point.x - shapes[0].x;
        const dy = point.y - shapes[0].y;
        for (const shape of shapes) {
          shape.x += dx;
          shape.y += dy;
          shape.rotation += point.heading;
        }
        if (!finitePlacement(shapes)) throw new Error('Motion generated an invalid numeric value.');
      }
      for (const route of routes) {
        const point = route.route(e);
        const ox = point.x - route.dx * e;
        const oy = point.y - route.dy * e;
        for (const id of route.ids) {
          const member = shapes.find((shape) => shape.id === id);
          if (!member) throw new Error('Independent group pose membership changed.');
          member.x += ox;
          member.y += oy;
          if (!Number.isFinite(member.x) || !Number.isFinite(member.y)) throw new Error('Independent group pose exceeds numeric limits.');
        }
      }
      keyedValues?.(shapes[0], frame - span.start);
      topology?.admit(frame, shapes);
      return shapes;
    },
    dispose(): void {
      if (disposed) return;
      disposed = true;
      topology?.dispose();
    },
  };
}

/** The keyed values of the span's single matching item, captured from detached copies. */
function planKeyed(span: LiveMotionSpan, start: Shape[], end: Shape[], recipe: MotionSpanRecipe): (shape: Shape, offset: number) => void {
  const record = span as unknown as Record<string, unknown>;
  const original = recipe as unknown as Record<string, unknown>;
  const matching = start.length === 1 && end.length === 1 && start[0].id === end[0].id && !start[0].groups?.length && !end[0].groups?.length;
  const channelLists = CHANNEL_LISTS.filter(({ list }) => has(record, list));
  if (channelLists.length > 0) {
    if (!matching) throw new Error('Property keys require one matching artwork item.');
    for (const { list, eases } of channelLists) {
      if (contentStamp(record[list]) !== contentStamp(original[list])) throw new Error('Property key capture changed.');
      if (contentStamp(record[eases]) !== contentStamp(original[eases])) throw new Error('Position timing clone changed.');
    }
    if (has(record, 'shearKeys') || has(record, 'scaleXKeys') || has(record, 'scaleYKeys')) checkScaleKeys(span, start[0], end[0]);
  }
  const rigid = span.rotation?.rigidGroups === true;
  for (const { list, option, label, eases } of COLOR_LISTS) {
    if (!has(record, list)) continue;
    if (span.options?.[option] !== true || span.symbolContinuity !== undefined || rigid || !matching) {
      throw new Error(`${label} keys require one matching root with explicit interpolation.`);
    }
    if (list === 'fillColorKeys' && !(isSolidFillArtwork(start[0]) && isSolidFillArtwork(end[0]))) {
      throw new Error('Fill keys require visible solid fill paint at both endpoints.');
    }
    if (contentStamp(record[list]) !== contentStamp(original[list])) throw new Error(`${label} key capture changed during preparation.`);
    if (contentStamp(record[eases]) !== contentStamp(original[eases])) throw new Error('Color timing changed during capture.');
  }
  if (has(record, 'gradientColorTracks')) {
    if (!matching) throw new Error('Gradient keys require one matching root.');
    if (contentStamp(record.gradientColorTracks) !== contentStamp(original.gradientColorTracks)) throw new Error('Gradient key capture changed.');
  }
  return planKeyedValues(start[0], end[0], span.end - span.start, span);
}

