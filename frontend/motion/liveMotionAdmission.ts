// Admission of live motion spans: every addition, removal and change of a
// root layer's live spans works on a structured clone of the document,
// validates the whole result, proves that each touched span reproduces its
// endpoint keys through the live sampler, and stops when the source document,
// the requests or the caller's own state change while it works. Sources,
// clones and candidates are compared by content key, so a check costs the
// records that are new since the last one, not the document's size.
import { contentKey } from '../base/contentKeys';
import { assertLiveData, cloneSharingSnapshots, contentStamp, isOwnDataField, isPlainRecord, snapshotJson } from '../base/plainData';
import { validateMotionEasing } from '../document/easing';
import { validateGroupPaths } from '../document/groupPaths';
import { MOTION_PATH_FIELDS } from '../document/motionPath';
import { CHANNEL_LISTS, COLOR_LISTS, type LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import { checkProject, createValidationMemo } from '../document/validateProject';
import { compileMovieTree } from './movieClock';
import { createLiveMotionSampler, type MotionSampler } from './liveMotionSampler';

export interface LiveAdmissionOptions {
  validate?: () => void;
}

type Mutator<R> = (candidate: Project, requests: R[]) => void;

const INTERVAL_EASES = ['xKeyEases', 'yKeyEases', 'rotationKeyEases', 'sxKeyEases', 'syKeyEases', 'shearKeyEases', 'opacityKeyEases', 'fillKeyEases', 'strokeKeyEases'];
const UPDATE_KEYS = new Set([
  'ease',
  'options',
  'opacityEase',
  'paintEase',
  'path',
  'guide',
  'groupPaths',
  'rotation',
  ...CHANNEL_LISTS.map((entry) => entry.list),
  ...COLOR_LISTS.map((entry) => entry.list),
  'gradientColorTracks',
  ...INTERVAL_EASES,
]);
const ROTATION_KEYS = new Set(['direction', 'turns', 'rigidGroups', 'groupDepth', 'uniformGroupScale', 'axisGroupScale', 'axisGroupShear', 'savedGroupPivots', 'rigidPivot']);
const PATH_KEYS = new Set<string>(MOTION_PATH_FIELDS);
const EASE_KEYS = new Set(['kind', 'x1', 'y1', 'x2', 'y2']);

const running = new WeakMap<Project, { invalid: boolean }>();

/**
 * Keys of frozen documents that passed once are not checked again while the
 * symbol library stays the same; the rest of each document is checked in full.
 */
const memo = createValidationMemo();

/**
 * Throws the first broken rule of a document that live motion admission made
 * or read. With `proven`, a valid document it was derived from, the keys its
 * root layers share with that document are not checked again.
 */
export function validateLiveCandidate(document: Project, proven?: Project): void {
  checkProject(document, memo, proven);
}

/**
 * A structured clone of the document on which the live spans may change:
 * the document, its layer list, its layers, their live span lists and spans
 * are copies; frozen records below them (keys, artwork, the library) are
 * shared, and keep their remembered stamps and proofs.
 */
function spanWritableClone(document: Project): Project {
  const writable = new Set<object>([document, document.layers]);
  for (const layer of Array.isArray(document.layers) ? document.layers : []) {
    if (typeof layer !== 'object' || layer === null) continue;
    writable.add(layer);
    const spans = (layer as Layer).liveMotionSpans as unknown;
    if (typeof spans !== 'object' || spans === null) continue;
    writable.add(spans);
    if (Array.isArray(spans)) for (const span of spans) if (typeof span === 'object' && span !== null) writable.add(span);
  }
  return cloneSharingSnapshots(document, (object) => writable.has(object));
}

function has(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

/** The span or changes record of a request, when it has one. */
function body(request: unknown): Record<string, unknown> | undefined {
  if (!isPlainRecord(request)) return undefined;
  const value = has(request, 'span') ? request.span : has(request, 'changes') ? request.changes : undefined;
  return isPlainRecord(value) ? value : undefined;
}

/** Own-data rules of the keyed lists, guide and group paths inside a request's span or changes. */
function checkRequestBody(record: Record<string, unknown>): void {
  const own = (key: string, message: string) => {
    if (has(record, key) && !isOwnDataField(record, key)) throw new Error(message);
  };
  for (const { list } of COLOR_LISTS) own(list, 'Color keys require original own data.');
  for (const name of INTERVAL_EASES) own(name, 'Position timing requires original data.');
  for (const { list } of CHANNEL_LISTS) own(list, 'Position keys require original own data.');
  own('gradientColorTracks', 'Gradient keys require original data.');
  own('guide', 'Choose an original guide binding.');
  if (has(record, 'groupPaths') && record.groupPaths !== undefined) {
    if (!isOwnDataField(record, 'groupPaths')) throw new Error('Independent group update requires original bank data.');
    try {
      validateGroupPaths(record.groupPaths);
    } catch {
      throw new Error('Independent group update requires original bank data.');
    }
  }
}

function involvesNestedMovies(document: Project, requests: readonly unknown[]): boolean {
  const nested = (span: unknown) => isPlainRecord(span) && (span.symbolContinuity === 'movie-trees' || span.nestedGraphicMovies !== undefined);
  return document.layers.some((layer) => (layer.liveMotionSpans ?? []).some(nested)) || requests.some((request) => nested(body(request)));
}

/** What a live span change may never touch: artwork, library and movie clock lifetimes. */
function lastingContent(document: Project): string {
  const layers = document.layers.map((layer) => {
    const copy: Partial<Layer> = { ...layer };
    delete copy.liveMotionSpans;
    return copy;
  });
  const tree = compileMovieTree(document);
  return contentStamp({ layers, symbols: document.symbols ?? null, tree: { ...tree, definitions: [...tree.definitions.entries()] } });
}

/**
 * Runs a mutator on a structured clone of the document and its requests, and
 * answers the validated candidate; the document itself is never changed.
 */
export function admitLiveMotion<R>(document: Project, requests: R[], options: unknown, mutator: Mutator<R>): Project {
  const active = running.get(document);
  if (active) {
    active.invalid = true;
    throw new Error('Live motion preparation cannot reenter.');
  }
  const guard = { invalid: false };
  running.set(document, guard);
  try {
    const documentKey = contentKey(document);
    assertLiveData(requests);
    const requestKey = contentKey(requests);
    if (Array.isArray(requests)) {
      for (const request of requests) {
        const record = body(request);
        if (record) checkRequestBody(record);
      }
    }
    if (!Array.isArray(requests) || requests.length === 0) throw new Error('Choose one or more live motion requests.');
    for (const request of requests) {
      const record = body(request);
      if (record && has(record, 'symbolContinuity') && !isOwnDataField(record, 'symbolContinuity')) {
        throw new Error('Choose original graphic continuity data.');
      }
    }
    const nested = involvesNestedMovies(document, requests);
    if (nested) {
      const plainOptions = options === undefined || (isPlainRecord(options) && (!has(options, 'validate') || isOwnDataField(options, 'validate')));
      if (!plainOptions) throw new Error('Nested movie admission requires original callback data.');
    }
    if (
      options !== undefined &&
      (!isPlainRecord(options) ||
        !Object.keys(options).every((key) => key === 'validate') ||
        !(options.validate === undefined || typeof options.validate === 'function'))
    ) {
      throw new Error('Invalid live motion admission.');
    }
    const validate = (options as LiveAdmissionOptions | undefined)?.validate;
    const check = () => {
      const result = validate?.() as unknown;
      if (result instanceof Promise || (typeof result === 'object' && result !== null && typeof (result as { then?: unknown }).then === 'function')) {
        throw new Error('Live motion admission must be synchronous.');
      }
      if (guard.invalid || contentKey(document) !== documentKey || contentKey(requests) !== requestKey) {
        throw new Error('Live motion source or request changed.');
      }
    };
    check();
    validateLiveCandidate(document);
    check();
    const candidate = spanWritableClone(document);
    const copies = structuredClone(requests);
    check();
    if (contentKey(candidate) !== documentKey || contentKey(copies) !== requestKey) {
      throw new Error('Live motion source or request clone changed.');
    }
    const lasting = nested ? lastingContent(document) : '';
    mutator(candidate, copies);
    assertLiveData(candidate);
    const candidateKey = contentKey(candidate);
    validateLiveCandidate(candidate, document);
    if (nested) {
      if (contentKey(copies) !== requestKey) throw new Error('Captured nested movie requests changed during preparation.');
      if (lastingContent(candidate) !== lasting) throw new Error('Nested movie preparation changed original artwork, library or clock lifetimes.');
    }
    check();
    const output = spanWritableClone(candidate);
    assertLiveData(output);
    validateLiveCandidate(output, candidate);
    if (nested && lastingContent(output) !== lasting) throw new Error('Nested movie output changed original artwork, library or clock lifetimes.');
    check();
    if (
      contentKey(candidate) !== candidateKey ||
      contentKey(output) !== candidateKey ||
      (nested && contentKey(copies) !== requestKey)
    ) {
      throw new Error('Live motion candidate changed during admission.');
    }
    return output;
  } finally {
    running.delete(document);
  }
}

function rootLayer(candidate: Project, layerId: unknown): Layer | undefined {
  const layer = candidate.layers.find((entry) => entry.id === layerId);
  return layer && layer.visible && !layer.locked ? layer : undefined;
}

/**
 * A live sampler of the span, made on a copy whose layer is visible and
 * unlocked, that has sampled both endpoints and compared them with the stored
 * keys. The caller owns the answered sampler; a failure disposes it.
 */
export function createProvenLiveSampler(document: Project, layerId: string, span: LiveMotionSpan): MotionSampler {
  const probe: Project = { ...document, layers: document.layers.map((layer) => (layer.id === layerId ? { ...layer, visible: true, locked: false } : layer)) };
  const layer = probe.layers.find((entry) => entry.id === layerId);
  if (!layer) throw new Error('Motion track is missing.');
  const sampler = createLiveMotionSampler(probe, layerId, span);
  try {
    for (const frame of [span.start, span.end]) {
      const stored = layer.keys.find((key) => key.frame === frame)?.shapes;
      const sampled = sampler.sample(frame);
      const same = span.symbolContinuity !== undefined ? contentStamp(sampled) === contentStamp(stored) : JSON.stringify(sampled) === snapshotJson(stored);
      if (!same) throw new Error('Live motion endpoint capture changed.');
    }
  } catch (error) {
    sampler.dispose();
    throw error;
  }
  return sampler;
}

/** Samples the span's endpoints on a copy whose layer is visible and unlocked, and compares them with the stored keys. */
function proveEndpoints(candidate: Project, layerId: string, span: LiveMotionSpan): void {
  createProvenLiveSampler(candidate, layerId, span).dispose();
}

/** Adds live spans to root layers. */
export function addLiveMotionSpans(document: Project, requests: unknown, options: unknown = {}): Project {
  return admitLiveMotion(document, requests as { layerId: string; span: LiveMotionSpan }[], options, (candidate, copies) => {
    const added: [string, LiveMotionSpan][] = [];
    for (const request of copies) {
      if (!isPlainRecord(request) || !Object.keys(request).every((key) => key === 'layerId' || key === 'span') || !isPlainRecord(request.span)) {
        throw new Error('Invalid live motion request.');
      }
      const layer = rootLayer(candidate, request.layerId);
      if (!layer) throw new Error('Choose visible unlocked root live motion tracks.');
      layer.liveMotionSpans = [...(layer.liveMotionSpans ?? []), request.span].sort((a, b) => a.start - b.start);
      added.push([layer.id, request.span]);
    }
    validateLiveCandidate(candidate, document);
    for (const [layerId, span] of added) proveEndpoints(candidate, layerId, span);
  });
}

/** Removes live spans; their keys stay. */
export function removeLiveMotionSpans(document: Project, requests: unknown, options: unknown = {}): Project {
  return admitLiveMotion(document, requests as { layerId: string; spanId: string }[], options, (candidate, copies) => {
    const seen = new Set<string>();
    for (const request of copies) {
      if (!isPlainRecord(request) || !Object.keys(request).every((key) => key === 'layerId' || key === 'spanId')) {
        throw new Error('Invalid live motion removal.');
      }
      const layer = rootLayer(candidate, request.layerId);
      const pair = JSON.stringify([request.layerId, request.spanId]);
      const index = layer?.liveMotionSpans?.findIndex((span) => span.id === request.spanId) ?? -1;
      if (!layer || index < 0 || seen.has(pair)) throw new Error('Choose a distinct existing live motion span on a visible unlocked root track.');
      seen.add(pair);
      layer.liveMotionSpans!.splice(index, 1);
      if (layer.liveMotionSpans!.length === 0) delete layer.liveMotionSpans;
    }
  });
}

/** The checks of update requests made before their admission. */
function checkUpdateRequests(requests: unknown, options: unknown): void {
  const enumerable = (value: unknown, depth = 0): boolean => {
    if (typeof value !== 'object' || value === null) return true;
    if (depth > 256) return false;
    const names = Object.getOwnPropertyNames(value).filter((name) => !(Array.isArray(value) && name === 'length'));
    return names.every((name) => Object.prototype.propertyIsEnumerable.call(value, name) && enumerable((value as Record<string, unknown>)[name], depth + 1));
  };
  if (!enumerable(requests)) throw new Error('Live motion updates require enumerable original request data.');
  for (const request of Array.isArray(requests) ? requests : []) {
    if (!isPlainRecord(request) || !has(request, 'changes') || !isOwnDataField(request, 'changes')) {
      throw new Error('Live motion updates require original own changes data.');
    }
    const changes = request.changes;
    if (!isPlainRecord(changes)) continue;
    if (has(changes, 'rotation') && changes.rotation !== undefined) {
      const rotation = changes.rotation;
      if (!isPlainRecord(rotation) || !has(rotation, 'direction') || !has(rotation, 'turns') || !Object.keys(rotation).every((key) => ROTATION_KEYS.has(key))) {
        throw new Error('Choose a complete original live rotation header with supported own data fields.');
      }
      if (rotation.rigidPivot !== undefined || (rotation.rigidGroups === true && rotation.groupDepth !== undefined && rotation.groupDepth !== 0)) {
        throw new Error('Live group pivot or inner-depth continuity requires separate admission.');
      }
    }
    if (has(changes, 'path') && changes.path !== undefined) {
      const path = changes.path;
      if (
        !isPlainRecord(path) ||
        !['startX', 'startY', 'endX', 'endY'].every((key) => has(path, key)) ||
        !Object.keys(path).every((key) => PATH_KEYS.has(key))
      ) {
        throw new Error('Choose original live trajectory data and supported path fields.');
      }
      for (const list of ['waypoints', 'waypointTangents', 'waypointIncoming']) {
        const points = path[list];
        if (points === undefined) continue;
        if (!Array.isArray(points) || !points.every((point) => isPlainRecord(point))) throw new Error('Choose original trajectory point arrays.');
        if (!points.every((point) => Object.keys(point).length === 2 && Number.isFinite(point.x) && Number.isFinite(point.y))) {
          throw new Error('Choose finite original trajectory point data.');
        }
      }
    }
    for (const name of ['opacityEase', 'paintEase']) {
      const ease = changes[name];
      if (ease === undefined) continue;
      if (isPlainRecord(ease) && !Object.keys(ease).every((key) => EASE_KEYS.has(key))) throw new Error('Unknown live motion channel easing control.');
      validateMotionEasing(ease);
    }
  }
  if (options !== undefined && options !== null && typeof options === 'object') {
    const record = options as Record<string, unknown>;
    if (!Object.keys(record).every((key) => key === 'validate')) throw new Error('Invalid live motion update admission.');
    if (record.validate !== undefined && (typeof record.validate !== 'function' || !isOwnDataField(record, 'validate'))) {
      throw new Error('Live motion update admission requires an original callback data field.');
    }
  }
}

const CHANGE_ORDER = [
  'ease',
  'opacityEase',
  'paintEase',
  'options',
  'path',
  'guide',
  'groupPaths',
  ...COLOR_LISTS.map((entry) => entry.list),
  ...CHANNEL_LISTS.map((entry) => entry.list),
  ...INTERVAL_EASES,
  'gradientColorTracks',
  'rotation',
];

/** Changes fields of existing live spans; a field given without a value is removed. */
export function updateLiveMotionSpans(document: Project, requests: unknown, options: unknown = {}): Project {
  checkUpdateRequests(requests, options);
  return admitLiveMotion(document, requests as { layerId: string; spanId: string; changes: Record<string, unknown> }[], options, (candidate, copies) => {
    const seen = new Set<string>();
    const changed: [string, string][] = [];
    for (const request of copies) {
      if (!isPlainRecord(request) || !Object.keys(request).every((key) => key === 'layerId' || key === 'spanId' || key === 'changes')) {
        throw new Error('Invalid live motion update request.');
      }
      const changes = request.changes;
      if (!isPlainRecord(changes) || Object.keys(changes).length === 0 || !Object.keys(changes).every((key) => UPDATE_KEYS.has(key))) {
        throw new Error('Choose explicit live motion easing or options changes.');
      }
      const layer = rootLayer(candidate, request.layerId);
      const span = layer?.liveMotionSpans?.find((entry) => entry.id === request.spanId);
      const pair = JSON.stringify([request.layerId, request.spanId]);
      if (!layer || !span || seen.has(pair)) throw new Error('Choose distinct existing live motion spans on visible unlocked root tracks.');
      seen.add(pair);
      const record = span as unknown as Record<string, unknown>;
      if (has(changes, 'options')) {
        const before = span.options?.gradientStops;
        const after = isPlainRecord(changes.options) ? changes.options.gradientStops : undefined;
        const tracks = has(changes, 'gradientColorTracks') ? changes.gradientColorTracks : span.gradientColorTracks;
        if (JSON.stringify(before) !== JSON.stringify(after) && tracks !== undefined) {
          throw new Error('Clear gradient color tracks before changing stop correspondence.');
        }
      }
      for (const key of CHANGE_ORDER) {
        if (!has(changes, key)) continue;
        const value = changes[key];
        if (value === undefined && key !== 'ease') delete record[key];
        else record[key] = value;
      }
      changed.push([layer.id, span.id]);
    }
    validateLiveCandidate(candidate, document);
    for (const [layerId, spanId] of changed) {
      const span = candidate.layers.find((layer) => layer.id === layerId)!.liveMotionSpans!.find((entry) => entry.id === spanId)!;
      proveEndpoints(candidate, layerId, span);
    }
  });
}
