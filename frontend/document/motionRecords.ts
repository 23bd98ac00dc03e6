// Motion records (open tweens, remembered and live spans and everything they
// hold) and the rules each record must satisfy on its own.
import { assertProject } from '../base/projectErrors';
import {
  assertPlainData,
  isOwnDataField,
  isPlainArray,
  isPlainRecord,
  isRegisteredSnapshot,
  walkData,
  type DataWalkPolicy,
} from '../base/plainData';
import { validateMotionEasing, type MotionEasing } from './easing';
import { validateGroupPaths, type GroupPathBinding } from './groupPaths';
import { validateMotionPath, type MotionPath } from './motionPath';
import { validateMotionRotation, type MotionRotation } from './rotation';

export interface OpenMotionTween {
  affine: boolean;
  ease: MotionEasing;
}

export type ChannelKey = { offset: number; value: number };
export type ColorKey = { offset: number; color: string };
export type GradientColorTrack = { stop: number; keys: ColorKey[]; eases?: MotionEasing[] };

export type NodeHintPairs = [number, number][];
export type NodeMatchingRecipe =
  | boolean
  | {
      artworkHints?: { sourceId: string; targetId: string; hints: NodeHintPairs[] | null; contourOwners?: ([number, number] | null)[] }[];
      hints?: NodeHintPairs[];
      curves?: boolean;
      distance?: boolean;
      shapes?: boolean;
    };

export interface ContourAlignment {
  start?: number | number[];
  reverse?: boolean | boolean[];
  order?: number[];
}

export interface ContourCorrespondence extends ContourAlignment {
  nodes?: NodeMatchingRecipe;
  source?: ContourAlignment;
}

export type GradientStopRecipe = boolean | 'ordered' | { pairs: 'auto' | [number, number][] };

export interface MotionSpanOptions {
  affine?: boolean;
  paint?: boolean;
  nodes?: boolean;
  primitives?: boolean;
  strokeWidth?: boolean;
  gradientGeometry?: boolean;
  gradientBasis?: boolean;
  contourAreas?: boolean;
  contourEdges?: boolean;
  contourContacts?: boolean;
  curveTangents?: boolean;
  curveSelfContacts?: boolean;
  gradientStops?: GradientStopRecipe;
  gradientPremultiplied?: boolean;
  pivots?: boolean;
  defaultPivots?: boolean;
  strokeColor?: boolean;
}

export interface MotionRecipe {
  ease: MotionEasing;
  opacityEase?: MotionEasing;
  paintEase?: MotionEasing;
  options?: MotionSpanOptions;
  path?: MotionPath;
  rotation?: MotionRotation;
  correspondence?: ContourCorrespondence;
  xKeys?: ChannelKey[];
  yKeys?: ChannelKey[];
  shearKeys?: ChannelKey[];
  rotationKeys?: ChannelKey[];
  scaleXKeys?: ChannelKey[];
  scaleYKeys?: ChannelKey[];
  opacityKeys?: ChannelKey[];
  strokeColorKeys?: ColorKey[];
  fillColorKeys?: ColorKey[];
  gradientColorTracks?: GradientColorTrack[];
  xKeyEases?: MotionEasing[];
  yKeyEases?: MotionEasing[];
  sxKeyEases?: MotionEasing[];
  syKeyEases?: MotionEasing[];
  shearKeyEases?: MotionEasing[];
  opacityKeyEases?: MotionEasing[];
  rotationKeyEases?: MotionEasing[];
  fillKeyEases?: MotionEasing[];
  strokeKeyEases?: MotionEasing[];
}

export interface RememberedMotionSpan extends MotionRecipe {
  id: string;
  start: number;
  end: number;
  baseline: string;
  autoRefresh?: boolean;
}

export interface LinkedGuide {
  layerId: string;
  shapeId: string;
  frame: number;
  offset?: { x: number; y: number };
  tangent?: true;
  interval?: { start: number; end: number };
}

export interface LiveMotionSpan extends MotionRecipe {
  id: string;
  start: number;
  end: number;
  symbolContinuity?: 'graphics' | 'movies' | 'movie-trees';
  nestedGraphicMovies?: true | 'members-and-descendants';
  groupPaths?: GroupPathBinding[];
  guide?: LinkedGuide;
}

/** The option names in their fixed order. */
export const MOTION_OPTION_NAMES = [
  'affine',
  'paint',
  'nodes',
  'primitives',
  'strokeWidth',
  'gradientGeometry',
  'gradientBasis',
  'contourAreas',
  'contourEdges',
  'contourContacts',
  'curveTangents',
  'curveSelfContacts',
  'gradientStops',
  'gradientPremultiplied',
  'pivots',
  'defaultPivots',
  'strokeColor',
] as const;

/** The channel key lists in table order, with their channel and the interval easing list beside them. */
export const CHANNEL_LISTS = [
  { list: 'xKeys', channel: 'x', label: 'X', eases: 'xKeyEases' },
  { list: 'yKeys', channel: 'y', label: 'Y', eases: 'yKeyEases' },
  { list: 'shearKeys', channel: 'shear', label: 'Shear', eases: 'shearKeyEases' },
  { list: 'rotationKeys', channel: 'rotation', label: 'Rotation', eases: 'rotationKeyEases' },
  { list: 'scaleXKeys', channel: 'sx', label: 'Horizontal scale', eases: 'sxKeyEases' },
  { list: 'scaleYKeys', channel: 'sy', label: 'Vertical scale', eases: 'syKeyEases' },
  { list: 'opacityKeys', channel: 'opacity', label: 'Opacity', eases: 'opacityKeyEases' },
] as const;

export const COLOR_LISTS = [
  { list: 'strokeColorKeys', option: 'strokeColor', label: 'Stroke', eases: 'strokeKeyEases' },
  { list: 'fillColorKeys', option: 'paint', label: 'Fill', eases: 'fillKeyEases' },
] as const;

const INTERVAL_EASE_LISTS: readonly (readonly [string, string])[] = [
  ['xKeyEases', 'xKeys'],
  ['yKeyEases', 'yKeys'],
  ['sxKeyEases', 'scaleXKeys'],
  ['syKeyEases', 'scaleYKeys'],
  ['shearKeyEases', 'shearKeys'],
  ['opacityKeyEases', 'opacityKeys'],
  ['rotationKeyEases', 'rotationKeys'],
  ['fillKeyEases', 'fillColorKeys'],
  ['strokeKeyEases', 'strokeColorKeys'],
];

const RECIPE_FIELDS = [
  'ease',
  'opacityEase',
  'paintEase',
  'options',
  'path',
  'rotation',
  'correspondence',
  ...CHANNEL_LISTS.map((entry) => entry.list),
  'strokeColorKeys',
  'fillColorKeys',
  'gradientColorTracks',
  ...INTERVAL_EASE_LISTS.map(([eases]) => eases),
];
const LIVE_SPAN_FIELDS = new Set([
  'id',
  'start',
  'end',
  ...RECIPE_FIELDS,
  'symbolContinuity',
  'nestedGraphicMovies',
  'groupPaths',
  'guide',
]);

/** Fields of a live span that need a plain-data proof of the whole document. */
export const NEWER_LIVE_SPAN_FIELDS = [
  'symbolContinuity',
  'guide',
  'nestedGraphicMovies',
  'groupPaths',
  'gradientColorTracks',
  ...CHANNEL_LISTS.map((entry) => entry.list),
  'strokeColorKeys',
  'fillColorKeys',
  ...INTERVAL_EASE_LISTS.map(([eases]) => eases),
];

type Record_ = Record<string, unknown>;

function has(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

function present(record: Record_, key: string): boolean {
  return has(record, key) && record[key] !== undefined;
}

const colourPattern = /^#[0-9a-fA-F]{6}$/;

// ---------------------------------------------------------------- data guards

const liveValuesPolicy: DataWalkPolicy = {
  nonFinite: 'Live motion requires finite original values.',
  unserializable: 'Live motion requires serializable original data.',
  cycle: 'Live motion requires serializable original data.',
  symbolKey: 'Live motion requires data fields.',
  accessor: 'Live motion requires original data fields, not accessors.',
  maxDepth: 10_000,
  skip: isRegisteredSnapshot,
};

/** Finite numbers, string keys, data properties and serialisable values only. */
export function checkLiveDataValues(value: unknown): void {
  walkData(value, liveValuesPolicy);
}

/** A real array whose every index is an own enumerable data property, with no other own keys. */
export function checkDenseArray(array: unknown): void {
  if (!Array.isArray(array)) throw new Error('Live groups require dense original array data.');
  const list = array as unknown[];
  for (let i = 0; i < list.length; i += 1) {
    if (!isOwnDataField(list, String(i))) throw new Error('Live groups require dense original array data.');
  }
  const names = Object.getOwnPropertyNames(list);
  if (names.length !== list.length + 1 || Object.getOwnPropertySymbols(list).length > 0) {
    throw new Error('Live group arrays contain unsupported fields.');
  }
}

// ------------------------------------------------------------ small records

export function validateOpenMotionTween(owner: object): void {
  if (!has(owner, 'openMotionTween')) return;
  assertProject(isOwnDataField(owner, 'openMotionTween'), 'open motion tween');
  const tween = (owner as Record_).openMotionTween;
  assertProject(
    isPlainRecord(tween) &&
      Object.getOwnPropertyNames(tween).length === 2 &&
      isOwnDataField(tween, 'affine') &&
      typeof tween.affine === 'boolean' &&
      isOwnDataField(tween, 'ease'),
    'open motion tween settings',
  );
  checkLiveDataValues(tween.ease);
  validateMotionEasing(tween.ease);
}

export function validateGradientStopRecipe(value: unknown): void {
  if (typeof value === 'boolean' || value === 'ordered') return;
  if (!isPlainRecord(value) || Object.keys(value).length !== 1 || !has(value, 'pairs')) {
    throw new Error('Invalid gradient stop matching recipe.');
  }
  const pairs = value.pairs;
  if (pairs === 'auto') return;
  const fail = () => {
    throw new Error(
      'Gradient group pairs must cover both ordered group lists from zero without skips, reversals or duplicate pairs (maximum 32).',
    );
  };
  if (!Array.isArray(pairs) || pairs.length < 1 || pairs.length > 32) fail();
  const list = pairs as unknown[];
  list.forEach((pair, index) => {
    if (!Array.isArray(pair) || pair.length !== 2 || !pair.every((n) => Number.isSafeInteger(n) && n >= 0)) fail();
    const [a, b] = pair as [number, number];
    if (index === 0) {
      if (a !== 0 || b !== 0) fail();
      return;
    }
    const [pa, pb] = list[index - 1] as [number, number];
    const da = a - pa;
    const db = b - pb;
    if ((da !== 0 && da !== 1) || (db !== 0 && db !== 1) || (da === 0 && db === 0)) fail();
  });
}

/** Older schemas allow only the first `names` option names, with boolean values only. */
export interface OptionLimits {
  names: number;
  booleansOnly: boolean;
}

export function validateMotionSpanOptions(options: unknown, limits?: OptionLimits): void {
  if (options === undefined) return;
  assertProject(typeof options === 'object' && options !== null && !Array.isArray(options), 'motion span options');
  const allowed = MOTION_OPTION_NAMES.slice(0, limits ? limits.names : MOTION_OPTION_NAMES.length) as readonly string[];
  for (const [key, value] of Object.entries(options)) {
    assertProject(allowed.includes(key), 'motion span options');
    if (key === 'gradientStops' && !limits?.booleansOnly) {
      assertProject(value !== undefined, 'motion span options');
      validateGradientStopRecipe(value);
    } else {
      assertProject(typeof value === 'boolean', 'motion span options');
    }
  }
}

function interiorOffsets(list: unknown[], spanLength: number, entryKeys: [string, string]): boolean {
  let previous = 0;
  for (const entry of list) {
    if (!isPlainRecord(entry) || Object.keys(entry).length !== 2 || !has(entry, entryKeys[0]) || !has(entry, entryKeys[1])) {
      return false;
    }
    const offset = entry.offset;
    if (typeof offset !== 'number' || !Number.isSafeInteger(offset) || offset <= previous || offset >= spanLength) {
      return false;
    }
    previous = offset;
  }
  return true;
}

export function validateChannelKeys(list: unknown, spanLength: number, listName: string): void {
  assertPlainData(list);
  if (!Array.isArray(list) || list.length >= spanLength) throw new Error('Invalid position key array.');
  if (
    !interiorOffsets(list, spanLength, ['offset', 'value']) ||
    !list.every((entry) => Number.isFinite((entry as ChannelKey).value) && typeof (entry as ChannelKey).value === 'number')
  ) {
    throw new Error('Position keys need increasing interior frames and finite coordinates.');
  }
  const values = (list as ChannelKey[]).map((entry) => entry.value);
  switch (listName) {
    case 'scaleXKeys':
      if (!values.every((v) => v > 0 && v <= 100_000)) {
        throw new Error('Scale keys require finite, nonsingular affine scales within document limits.');
      }
      break;
    case 'scaleYKeys':
      if (!values.every((v) => v !== 0 && Math.abs(v) <= 100_000)) {
        throw new Error('Scale keys require finite, nonsingular affine scales within document limits.');
      }
      break;
    case 'shearKeys':
      if (!values.every((v) => Math.abs(v) <= 100_000)) throw new Error('Shear key exceeds the document transform limit.');
      break;
    case 'rotationKeys':
      if (!values.every((v) => Number.isFinite(v * Math.PI))) throw new Error('Rotation key exceeds numeric angle limits.');
      break;
    case 'opacityKeys':
      if (!values.every((v) => v >= 0 && v <= 1)) throw new Error('Opacity keys must be between 0 and 100 percent.');
      break;
    default:
      break;
  }
}

export function validateColorKeys(list: unknown, spanLength: number): void {
  assertPlainData(list);
  if (!Array.isArray(list) || list.length >= spanLength) throw new Error('Invalid color key array.');
  if (
    !interiorOffsets(list, spanLength, ['offset', 'color']) ||
    !list.every((entry) => typeof (entry as ColorKey).color === 'string' && colourPattern.test((entry as ColorKey).color))
  ) {
    throw new Error('Color keys need increasing interior frames and six-digit hex colors.');
  }
}

function validateEasingList(list: unknown): void {
  assertPlainData(list);
  if (!Array.isArray(list)) throw new Error('Interval timing requires an easing array.');
  for (const entry of list) {
    if (typeof entry === 'object' && entry !== null) {
      const keys = Object.keys(entry);
      if (keys.length !== 5 || !['kind', 'x1', 'y1', 'x2', 'y2'].every((key) => keys.includes(key))) {
        throw new Error('Choose original cubic easing controls.');
      }
    }
    validateMotionEasing(entry);
  }
}

export function validateGradientColorTracks(list: unknown, spanLength: number): void {
  assertPlainData(list);
  if (!Array.isArray(list) || list.length > 32) throw new Error('Invalid gradient color tracks.');
  let previous = -1;
  for (const track of list) {
    const keys = isPlainRecord(track) ? Object.keys(track) : [];
    const shapeOk =
      isPlainRecord(track) &&
      has(track, 'stop') &&
      has(track, 'keys') &&
      (keys.length === 2 || (keys.length === 3 && has(track, 'eases')));
    const stop = shapeOk ? (track as Record_).stop : undefined;
    if (!shapeOk || typeof stop !== 'number' || !Number.isInteger(stop) || stop <= previous || stop >= 32) {
      throw new Error('Choose distinct matched gradient stops in order.');
    }
    previous = stop;
    const record = track as Record_;
    validateColorKeys(record.keys, spanLength);
    if (has(record, 'eases')) {
      const eases = record.eases;
      if (!Array.isArray(eases) || eases.length !== (record.keys as unknown[]).length + 1) {
        throw new Error('Each gradient stop interval needs one easing curve.');
      }
      validateEasingList(eases);
    }
  }
}

export function validateIntervalEases(span: object): void {
  const record = span as Record_;
  for (const [easesName, keysName] of INTERVAL_EASE_LISTS) {
    if (!has(record, easesName)) continue;
    if (!isOwnDataField(record, easesName)) throw new Error('Interval timing requires original data.');
    const eases = record[easesName];
    if (eases === undefined) continue;
    const keys = record[keysName];
    if (!isOwnDataField(record, keysName) || !Array.isArray(keys)) throw new Error('Choose one easing per keyed interval.');
    if (!Array.isArray(eases)) throw new Error('Interval timing requires an easing array.');
    if (eases.length !== keys.length + 1) throw new Error('Choose one easing per keyed interval.');
    validateEasingList(eases);
  }
}

const guideKeys = new Set(['layerId', 'shapeId', 'frame', 'offset', 'tangent', 'interval']);

export function validateLinkedGuide(span: object, duration: number): void {
  const record = span as Record_;
  if (!has(record, 'guide')) return;
  const guide = record.guide;
  assertPlainData(guide);
  if (
    !isOwnDataField(record, 'guide') ||
    !isPlainRecord(guide) ||
    !Object.keys(guide).every((key) => guideKeys.has(key)) ||
    typeof guide.layerId !== 'string' ||
    guide.layerId === '' ||
    typeof guide.shapeId !== 'string' ||
    guide.shapeId === '' ||
    typeof guide.frame !== 'number' ||
    !Number.isSafeInteger(guide.frame) ||
    guide.frame < 0 ||
    guide.frame >= duration
  ) {
    throw new Error('Choose an authored guide path on a specific layer and key.');
  }
  if (has(guide, 'interval')) {
    const interval = guide.interval;
    if (
      !isPlainRecord(interval) ||
      Object.keys(interval).length !== 2 ||
      typeof interval.start !== 'number' ||
      typeof interval.end !== 'number' ||
      !(interval.start >= 0 && interval.start < interval.end && interval.end <= 1)
    ) {
      throw new Error('A linked guide needs an increasing travel interval inside its path.');
    }
  }
  if (has(guide, 'offset')) {
    const offset = guide.offset;
    if (
      !isPlainRecord(offset) ||
      Object.keys(offset).length !== 2 ||
      typeof offset.x !== 'number' ||
      typeof offset.y !== 'number' ||
      !Number.isFinite(offset.x) ||
      !Number.isFinite(offset.y)
    ) {
      throw new Error('A guide offset needs finite document X and Y values.');
    }
  }
  if (has(guide, 'tangent') && guide.tangent !== true) throw new Error('Choose an explicit guide tangent orientation.');
  if (guide.tangent === true && present(record, 'rotationKeys')) {
    throw new Error('Turn off guide tangent orientation before setting rotation keys.');
  }
  const rotation = record.rotation as Record_ | undefined;
  if (
    present(record, 'path') ||
    record.symbolContinuity === 'movie-trees' ||
    rotation?.rigidGroups === true ||
    present(record, 'groupPaths') ||
    present(record, 'xKeys') ||
    present(record, 'yKeys')
  ) {
    throw new Error('A linked guide needs sole ownership of the ordinary tween trajectory.');
  }
}

/**
 * The span's artwork travels one root route: no rigid groups and no nested
 * movie routes. A graphic or movie clip instance keeping its clock through
 * the tween travels the route like any other artwork.
 */
export function travelsRootRoute(span: { symbolContinuity?: string; rotation?: { rigidGroups?: boolean } }): boolean {
  return span.symbolContinuity !== 'movie-trees' && span.rotation?.rigidGroups !== true;
}

// -------------------------------------------------- correspondence and hints

function isNonNegativeSafeInteger(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

function validateAlignment(record: Record_): void {
  if (has(record, 'start')) {
    const start = record.start;
    const ok = Array.isArray(start)
      ? start.length > 0 && start.every(isNonNegativeSafeInteger)
      : isNonNegativeSafeInteger(start);
    if (!ok) throw new Error('Contour start offsets must be nonnegative safe integers.');
  }
  if (has(record, 'reverse')) {
    const reverse = record.reverse;
    const ok = Array.isArray(reverse)
      ? reverse.length > 0 && reverse.every((value) => typeof value === 'boolean')
      : typeof reverse === 'boolean';
    if (!ok) throw new Error('Invalid contour directions.');
  }
  if (has(record, 'order')) {
    const order = record.order;
    const ok =
      Array.isArray(order) &&
      order.length > 0 &&
      new Set(order).size === order.length &&
      order.every((value) => isNonNegativeSafeInteger(value) && value < order.length);
    if (!ok) throw new Error('Contour order must be a complete permutation.');
  }
}

const correspondenceKeys = new Set(['start', 'reverse', 'order', 'nodes', 'source']);
const alignmentKeys = new Set(['start', 'reverse', 'order']);

export function validateContourCorrespondence(value: unknown): void {
  if (!isPlainRecord(value) || !Object.keys(value).every((key) => correspondenceKeys.has(key))) {
    throw new Error('Invalid contour correspondence recipe.');
  }
  if (has(value, 'source')) {
    const source = value.source;
    if (!isPlainRecord(source) || !Object.keys(source).every((key) => alignmentKeys.has(key))) {
      throw new Error('Invalid source contour alignment.');
    }
    validateAlignment(source);
  }
  if (has(value, 'nodes')) validateNodeMatchingRecipe(value.nodes);
  validateAlignment(value);
}

function validateHintContours(hints: unknown): void {
  if (!Array.isArray(hints) || hints.length === 0) throw new Error('Invalid node hint contours.');
  for (const contour of hints) {
    if (!Array.isArray(contour)) throw new Error('Invalid node hint contour.');
    let previous: [number, number] = [0, 0];
    for (const pair of contour) {
      if (
        !Array.isArray(pair) ||
        pair.length !== 2 ||
        !Number.isSafeInteger(pair[0]) ||
        !Number.isSafeInteger(pair[1]) ||
        pair[0] <= previous[0] ||
        pair[1] <= previous[1]
      ) {
        throw new Error('Node hints must be strictly increasing interior indices.');
      }
      previous = pair as [number, number];
    }
  }
}

const recipeKeys = new Set(['artworkHints', 'hints', 'curves', 'distance', 'shapes']);
const artworkHintKeys = new Set(['sourceId', 'targetId', 'hints', 'contourOwners']);

export function validateNodeMatchingRecipe(value: unknown): void {
  if (typeof value === 'boolean') return;
  if (!isPlainRecord(value)) throw new Error('Invalid node matching recipe.');
  if (has(value, 'artworkHints')) {
    try {
      assertPlainData(value);
    } catch {
      throw new Error('Artwork hints must be authored data.');
    }
    if (!isOwnDataField(value, 'artworkHints')) throw new Error('Artwork hints must be authored data.');
  }
  if (!Object.keys(value).every((key) => recipeKeys.has(key))) throw new Error('Invalid node matching recipe.');
  const flag = (key: string) => value[key] === undefined || typeof value[key] === 'boolean';
  if (
    !flag('curves') ||
    !flag('distance') ||
    !flag('shapes') ||
    ((value.shapes === true || value.distance === true) && value.curves !== true) ||
    (value.hints === undefined && value.curves === undefined)
  ) {
    throw new Error('Invalid node matching mode.');
  }
  if (has(value, 'artworkHints')) {
    const hints = value.artworkHints;
    if (value.shapes !== true || !Array.isArray(hints) || hints.length === 0) {
      throw new Error('Artwork hints require a shape tween and matched endpoint IDs.');
    }
    const sources = new Set<string>();
    const targets = new Set<string>();
    for (const entry of hints) {
      if (
        !isPlainRecord(entry) ||
        !Object.keys(entry).every((key) => artworkHintKeys.has(key)) ||
        !has(entry, 'hints') ||
        typeof entry.sourceId !== 'string' ||
        typeof entry.targetId !== 'string' ||
        entry.sourceId === '' ||
        entry.targetId === '' ||
        sources.has(entry.sourceId) ||
        targets.has(entry.targetId)
      ) {
        throw new Error('Artwork hints require distinct source and target identities.');
      }
      sources.add(entry.sourceId);
      targets.add(entry.targetId);
      if (has(entry, 'contourOwners')) {
        const owners = entry.contourOwners;
        const contours = entry.hints;
        if (!Array.isArray(owners) || !Array.isArray(contours) || owners.length !== contours.length) {
          throw new Error('Contour ownership must match the saved hint lists.');
        }
        const columns = [new Set<number>(), new Set<number>()];
        owners.forEach((owner, index) => {
          const empty = Array.isArray(contours[index]) && (contours[index] as unknown[]).length === 0;
          if (owner === null && empty) return;
          if (
            !Array.isArray(owner) ||
            owner.length !== 2 ||
            empty ||
            !owner.every(isNonNegativeSafeInteger) ||
            owner[0] === owner[1] ||
            columns[0].has(owner[0]) ||
            columns[1].has(owner[1])
          ) {
            throw new Error('Contour hints require distinct original ring indices.');
          }
          columns[0].add(owner[0]);
          columns[1].add(owner[1]);
        });
      }
      if (entry.hints !== null) validateNodeMatchingRecipe({ curves: true, hints: entry.hints });
    }
  }
  if (has(value, 'hints')) validateHintContours(value.hints);
}

// ------------------------------------------------------------ tween requests

export interface TweenSettings {
  start: number;
  end: number;
  kind: 'motion' | 'shape';
  affine?: boolean;
  createEndpoints?: boolean;
  ease?: MotionEasing;
  symbolize?: boolean;
  shapeHints?: unknown;
}

export type LiveMotionRequest =
  | { layerId: string; span: LiveMotionSpan }
  | { layerId: string; spanId: string }
  | { layerId: string; spanId: string; changes: Partial<LiveMotionSpan> };

const tweenKeys = new Set(['start', 'end', 'kind', 'affine', 'createEndpoints', 'ease', 'symbolize', 'shapeHints']);

/** The request of a timeline tween conversion; start = end asks for an open motion tween. */
export function validateTweenSettings(value: unknown, duration: number): asserts value is TweenSettings {
  if (!isPlainRecord(value) || !Object.keys(value).every((key) => tweenKeys.has(key))) {
    throw new Error('Choose supported tween settings.');
  }
  const { start, end, kind, affine, createEndpoints, ease, symbolize } = value;
  let easeOk = ease === undefined;
  if (!easeOk) {
    try {
      validateMotionEasing(ease);
      easeOk = true;
    } catch {
      easeOk = false;
    }
  }
  const ok =
    Number.isSafeInteger(start) &&
    Number.isSafeInteger(end) &&
    (start as number) >= 0 &&
    (end as number) < duration &&
    (start === end || (end as number) - (start as number) >= 2) &&
    (kind === 'motion' || kind === 'shape') &&
    (affine === undefined || typeof affine === 'boolean') &&
    (createEndpoints === undefined || typeof createEndpoints === 'boolean') &&
    (symbolize === undefined || (typeof symbolize === 'boolean' && (symbolize === false || kind === 'motion'))) &&
    easeOk;
  if (!ok) throw new Error('Choose start/end frames at least two frames apart within the timeline.');
}

// ------------------------------------------------------------------- spans

function tangentPath(record: Record_): boolean {
  return isPlainRecord(record.path) && record.path.tangent === true;
}

function rigidGroups(record: Record_): boolean {
  return isPlainRecord(record.rotation) && record.rotation.rigidGroups === true;
}

function optionOn(record: Record_, option: string): boolean {
  return isPlainRecord(record.options) && record.options[option] === true;
}

function isNonEmptyString(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

/** The remembered spans of one layer, in list order. */
export function validateRememberedMotionSpans(spans: unknown): void {
  if (spans === undefined) return;
  assertProject(isPlainArray(spans), 'motion spans');
  const ids = new Set<string>();
  let previousEnd = -Infinity;
  for (const span of spans) {
    assertProject(isPlainRecord(span), 'basic motion span');
    assertProject(!has(span, 'guide'), 'linked guides belong to sparse live tweens');
    assertProject(!has(span, 'groupPaths'), 'independent group paths belong to sparse live spans');
    const { id, start, end, baseline } = span;
    assertProject(
      isNonEmptyString(id) &&
        !ids.has(id) &&
        Number.isInteger(start) &&
        Number.isInteger(end) &&
        (start as number) >= 0 &&
        (end as number) - (start as number) >= 2 &&
        (end as number) < 100_000 &&
        typeof baseline === 'string' &&
        (start as number) >= previousEnd,
      'basic motion span',
    );
    ids.add(id as string);
    previousEnd = end as number;
    assertProject(span.autoRefresh === undefined || typeof span.autoRefresh === 'boolean', 'motion automatic refresh');
    validateMotionEasing(span.ease);
    validateIntervalEases(span);
    const length = (end as number) - (start as number);
    const rigid = rigidGroups(span);
    if (has(span, 'gradientColorTracks')) {
      assertProject(
        isOwnDataField(span, 'gradientColorTracks') && optionOn(span, 'paint') && !rigid,
        'gradient keys require individual paint interpolation',
      );
      validateGradientColorTracks(span.gradientColorTracks, length);
    }
    for (const { list, option } of COLOR_LISTS) {
      if (!has(span, list)) continue;
      assertProject(
        isOwnDataField(span, list) && optionOn(span, option) && !rigid,
        'remembered color keys require explicit interpolation',
      );
      validateColorKeys(span[list], length);
    }
    for (const { list } of CHANNEL_LISTS) {
      if (!has(span, list)) continue;
      if (list === 'rotationKeys') {
        assertProject(!tangentPath(span) && !rigid, 'rotation keys require individually owned angles');
      } else if (list === 'shearKeys' || list === 'scaleXKeys' || list === 'scaleYKeys') {
        assertProject(optionOn(span, 'affine') && !rigid, 'scale keys require individual affine artwork');
      } else if (list === 'xKeys' || list === 'yKeys') {
        assertProject(!present(span, 'path') && !rigid, 'position keys require path-free individual artwork');
      }
      assertProject(isOwnDataField(span, list), 'original remembered opacity keys');
      validateChannelKeys(span[list], length, list);
    }
    if (span.opacityEase !== undefined) validateMotionEasing(span.opacityEase);
    if (span.paintEase !== undefined) {
      validateMotionEasing(span.paintEase);
      assertProject(optionOn(span, 'paint'), 'independent paint easing requires paint interpolation');
    }
    validateRecipeTail(span);
  }
}

function validateRecipeTail(span: Record_): void {
  validateMotionSpanOptions(span.options);
  if (span.path !== undefined) validateMotionPath(span.path);
  if (span.correspondence !== undefined) validateContourCorrespondence(span.correspondence);
  if (span.rotation !== undefined) validateMotionRotation(span.rotation);
}

/** One live span's own record rules against the document duration. */
export function validateLiveMotionSpan(span: unknown, duration: number): void {
  checkLiveDataValues(span);
  if (
    !isPlainRecord(span) ||
    !Object.keys(span).every((key) => LIVE_SPAN_FIELDS.has(key)) ||
    !isNonEmptyString(span.id) ||
    !Number.isSafeInteger(span.start) ||
    !Number.isSafeInteger(span.end) ||
    !((span.start as number) >= 0 && (span.start as number) < (span.end as number) && (span.end as number) < duration)
  ) {
    throw new Error('Invalid live motion span.');
  }
  validateLinkedGuide(span, duration);
  validateIntervalEases(span);
  const rotation = isPlainRecord(span.rotation) ? span.rotation : undefined;
  const rigid = rotation?.rigidGroups === true;
  const continuity = span.symbolContinuity;
  if (has(span, 'symbolContinuity')) {
    if (
      !isOwnDataField(span, 'symbolContinuity') ||
      !(continuity === undefined || continuity === 'graphics' || continuity === 'movies' || continuity === 'movie-trees')
    ) {
      throw new Error('Choose original explicit graphic continuity data.');
    }
  }
  if (has(span, 'nestedGraphicMovies')) {
    assertPlainData(span);
    const nested = span.nestedGraphicMovies;
    if (
      !isOwnDataField(span, 'nestedGraphicMovies') ||
      !(nested === true || nested === 'members-and-descendants') ||
      continuity !== 'graphics' ||
      !rigid ||
      rotation?.savedGroupPivots !== true
    ) {
      throw new Error('Independent movie descendants require a graphic group with a saved pivot.');
    }
  }
  if (continuity !== undefined && continuity !== 'graphics' && rigid) {
    throw new Error('Live graphic group continuity requires separate admission.');
  }
  if (has(span, 'groupPaths')) {
    if (!isOwnDataField(span, 'groupPaths')) throw new Error('Group paths require original own data.');
    validateGroupPaths(span.groupPaths);
    validateSharedRouteCombinations(span);
  }
  validateMotionEasing(span.ease);
  validateMotionSpanOptions(span.options);
  for (const { list } of CHANNEL_LISTS) {
    if (!has(span, list)) continue;
    if (
      !isOwnDataField(span, list) ||
      ((list === 'xKeys' || list === 'yKeys') && present(span, 'path')) ||
      rigid
    ) {
      throw new Error('Position keys require ordinary artwork without a motion path.');
    }
    if (list === 'rotationKeys' && tangentPath(span)) {
      throw new Error('Turn off tangent heading before setting rotation keys.');
    }
    if ((list === 'shearKeys' || list === 'scaleXKeys' || list === 'scaleYKeys') && !optionOn(span, 'affine')) {
      throw new Error('Enable scale and skew interpolation before setting affine keys.');
    }
    validateChannelKeys(span[list], (span.end as number) - (span.start as number), list);
  }
  const length = (span.end as number) - (span.start as number);
  if (has(span, 'gradientColorTracks')) {
    if (!isOwnDataField(span, 'gradientColorTracks') || !optionOn(span, 'paint') || rigid || continuity !== undefined) {
      throw new Error('Gradient color keys require RGB paint interpolation on ordinary artwork.');
    }
    validateGradientColorTracks(span.gradientColorTracks, length);
  }
  for (const { list, option, label } of COLOR_LISTS) {
    if (!has(span, list)) continue;
    if (!isOwnDataField(span, list) || !optionOn(span, option) || rigid || continuity !== undefined) {
      throw new Error(`${label} keys require explicit single-artwork color interpolation.`);
    }
    validateColorKeys(span[list], length);
  }
  if (span.opacityEase !== undefined) validateMotionEasing(span.opacityEase);
  if (span.paintEase !== undefined) {
    validateMotionEasing(span.paintEase);
    if (!optionOn(span, 'paint')) throw new Error('Live paint easing requires explicit paint interpolation.');
  }
  if (span.path !== undefined) validateMotionPath(span.path);
  if (span.correspondence !== undefined) validateContourCorrespondence(span.correspondence);
  if (span.rotation !== undefined) validateMotionRotation(span.rotation);
  if (
    (rotation?.savedGroupPivots === true && continuity !== 'graphics') ||
    rotation?.rigidPivot !== undefined ||
    (rigid && rotation?.groupDepth !== undefined && rotation.groupDepth !== 0)
  ) {
    throw new Error('Live group pivot or inner-depth continuity requires separate admission.');
  }
}

/** The rules that a span's group bindings set for its shared route, rotation and continuity. */
export function validateSharedRouteCombinations(span: object): void {
  const record = span as Record_;
  const bindings = record.groupPaths as GroupPathBinding[];
  const shared = isPlainRecord(record.path) ? record.path : undefined;
  if (shared) {
    for (const binding of bindings) {
      if (binding.ease !== undefined && binding.path.waypoints !== undefined) {
        throw new Error('Independent waypoint easing requires an absent shared route.');
      }
      if (binding.ease !== undefined && binding.path.distance === true) {
        throw new Error('Independent distance easing requires an absent shared route.');
      }
      if (binding.ease !== undefined && (shared.curvedWaypoints === true || shared.tangent === true)) {
        throw new Error('Independent group easing requires a shared cubic or straight waypoints without tangent heading.');
      }
      if (binding.restrictedArc !== undefined) throw new Error('Restricted independent arc timing cannot have a shared route.');
    }
  }
  const rotation = isPlainRecord(record.rotation) ? record.rotation : undefined;
  if (
    rotation?.rigidGroups !== true ||
    !(record.symbolContinuity === undefined || record.symbolContinuity === 'graphics') ||
    shared?.tangent === true ||
    rotation.savedGroupPivots === true ||
    rotation.rigidPivot !== undefined ||
    (rotation.groupDepth !== undefined && rotation.groupDepth !== 0)
  ) {
    throw new Error('Independent group paths require fixed outer-group translation admission.');
  }
}

const hintPair = /^\s*([0-9]+)\s*:\s*([0-9]+)\s*$/;

/** Node matching recipe from typed node hints and the matching switches. */
export function parseNodeHints(text: string, straight: boolean, curved = false, distance = false): NodeMatchingRecipe {
  if (distance && !curved) throw new Error('Curve distance matching requires curved node matching.');
  if (straight && curved) throw new Error('Choose either straight or curved node matching.');
  if (text.trim() === '') {
    if (curved) return distance ? { curves: true, distance: true } : { curves: true };
    return straight;
  }
  if (!straight && !curved) throw new Error('Enable node matching to use node hints.');
  const hints: NodeHintPairs[] = text.split(';').map((contour) => {
    if (contour.trim() === '') return [];
    return contour.split(',').map((pair) => {
      const match = hintPair.exec(pair);
      if (!match) {
        throw new Error(
          'Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.',
        );
      }
      const source = Number(match[1]);
      const target = Number(match[2]);
      if (!Number.isSafeInteger(source) || !Number.isSafeInteger(target)) {
        throw new Error('Node hint indices must be safe integers.');
      }
      return [source, target] as [number, number];
    });
  });
  if (curved) return distance ? { hints, curves: true, distance: true } : { hints, curves: true };
  return { hints };
}

