// Renders and queries the captured symbol's artwork for frame/tick poses on
// behalf of the script inspector: one render or query at a time with its
// deadline, the current image that later queries and follow-on renders must
// name, the checked query record, and the follow-on preparations (a button
// state, a continuation, a history capture and its restoration).
import { cloneJson } from '../base/plainData';
import { utf8Bytes } from '../document/documentValues';
import { newId } from '../document/project';
import type { Project } from '../document/records';
import type { ArtworkTarget } from '../scripting/scriptArtworkPage';
import {
  captureInternals,
  freshPressState,
  prepareSymbolArtwork,
  visualTrajectory,
  type ArtworkInputs,
  type PressState,
  type SymbolPose,
  type SymbolProgramCapture,
} from './symbolProgram';

export const QUALIFIED_PROVIDER = 'A qualified symbol artwork provider is required.';
export const PROVIDER_DISPOSED = 'Symbol artwork provider disposed.';
export const RENDER_BUSY = 'Symbol artwork rendering is busy.';
export const CLOSED_DURING_RENDER = 'Symbol program closed during artwork rendering.';
export const INVALID_DEADLINE = 'Invalid symbol artwork deadline.';
export const RENDER_TIMEOUT = 'Symbol artwork rendering timed out.';
export const RENDER_CHANGED = 'Prepared symbol artwork changed during rendering.';
export const INVALID_PNG = 'Invalid symbol PNG output.';
export const STALE_IMAGE = 'Symbol artwork image is stale or foreign.';
export const INVALID_QUERY_DEADLINE = 'Invalid symbol artwork query deadline.';
export const QUERY_TIMEOUT = 'Symbol artwork query timed out.';
export const QUERY_COUNT = 'Query between one and 64 symbol artwork points.';
export const QUERY_POINT = 'Invalid symbol artwork query point.';
export const QUERY_COORDINATES = 'Invalid symbol artwork query coordinates.';
export const QUERY_POINTS_CHANGED = 'Symbol artwork query points changed during capture.';
export const QUERY_ARTWORK_CHANGED = 'Prepared symbol artwork changed during query.';
export const QUERY_COORDINATES_CHANGED = 'Symbol artwork query coordinates changed.';
export const QUERY_RESPONSE = 'Invalid symbol artwork query response.';
export const QUERY_ECHO = 'Symbol artwork query response points changed.';
export const QUERY_TARGET = 'Invalid symbol artwork target.';
export const QUERY_TARGET_METADATA = 'Invalid symbol artwork target metadata.';
export const QUERY_TARGET_BYTES = 'Symbol artwork targets exceed 256 KiB.';
export const CURRENT_QUERY = 'A qualified current query is required.';
export const QUERY_DATA_CHANGED = 'Visual query data changed.';
export const CURRENT_IMAGE = 'A current symbol artwork image is required.';

const INPUT_MESSAGES: Record<keyof ArtworkInputs, string> = {
  textValues: 'Dynamic text requires an explicit data value.',
  hiddenPlacements: 'Visibility requires an explicit data value.',
  placementTransforms: 'Transforms require an explicit data value.',
  spawnedGraphics: 'Spawned graphics require an explicit data value.',
};
const INPUT_NAMES = Object.keys(INPUT_MESSAGES) as (keyof ArtworkInputs)[];
const TARGET_LIMIT = 256 * 1024;
const QUERY_LIMIT = 64;
const RECORD_FIELDS = ['namespace', 'definitionId', 'width', 'height', 'imageId', 'frame', 'tick', 'points', 'targets'];
const TARGET_FIELDS = ['token', 'instanceId', 'symbolId', 'name', 'lifetime'];

export interface VisualQueryRecord {
  namespace: string;
  definitionId: string;
  width: number;
  height: number;
  imageId: string;
  frame: number;
  tick: number;
  points: { x: number; y: number }[];
  targets: (ArtworkTarget | null)[];
}

export interface RenderOptions extends ArtworkInputs {
  signal?: AbortSignal;
  timeoutMs?: number;
}

export interface SymbolArtworkImage {
  png: Blob;
  imageId: string;
}

interface CurrentImage extends SymbolArtworkImage {
  poses: SymbolPose[];
  pressState: PressState;
  inputs: ArtworkInputs;
}

interface RememberedQuery {
  imageId: string;
  stamp: string;
  targets: (ArtworkTarget | null)[];
}

export interface SymbolArtworkProvider {
  readonly disposed: boolean;
  dispose(): void;
}

interface ProviderState {
  capture: SymbolProgramCapture;
  width: number;
  height: number;
  current: CurrentImage | undefined;
  busy: AbortController | undefined;
  disposed: boolean;
  queries: WeakMap<object, RememberedQuery>;
}

const providers = new WeakMap<object, ProviderState>();

function stateOf(provider: unknown): ProviderState {
  const state = typeof provider === 'object' && provider !== null ? providers.get(provider) : undefined;
  if (!state) throw new Error(QUALIFIED_PROVIDER);
  if (state.disposed) throw new Error(PROVIDER_DISPOSED);
  state.capture.assertCurrent();
  return state;
}

/** The provider of the capture's artwork; it prepares a one-pose project at once to learn the size. */
export function createSymbolArtworkProvider(capture: SymbolProgramCapture): SymbolArtworkProvider {
  const internals = captureInternals(capture);
  capture.assertCurrent();
  const project = prepareSymbolArtwork(capture, [{ frame: 0, tick: 0 }]);
  const state: ProviderState = { capture, width: project.width, height: project.height, current: undefined, busy: undefined, disposed: false, queries: new WeakMap() };
  const provider: SymbolArtworkProvider = Object.freeze({
    get disposed() {
      return state.disposed;
    },
    dispose() {
      if (state.disposed) return;
      state.disposed = true;
      state.busy?.abort(new Error(PROVIDER_DISPOSED));
    },
  });
  providers.set(provider, state);
  internals.onDispose(() => {
    state.busy?.abort(new Error(CLOSED_DURING_RENDER));
    state.disposed = true;
  });
  return provider;
}

export function artworkMetadata(provider: SymbolArtworkProvider): { namespace: string; definitionId: string; width: number; height: number } {
  const state = stateOf(provider);
  return { namespace: state.capture.namespace, definitionId: state.capture.definitionId, width: state.width, height: state.height };
}

/** Reads the optional inputs: a present one must be an enumerable data field. */
function readInputs(options: object): ArtworkInputs {
  const out: ArtworkInputs = {};
  for (const name of INPUT_NAMES) {
    if (!(name in options)) continue;
    const field = Object.getOwnPropertyDescriptor(options, name);
    if (!field || !field.enumerable || !('value' in field)) throw new Error(INPUT_MESSAGES[name]);
    out[name] = cloneJson(field.value);
  }
  return out;
}

function deadline(value: unknown, message: string): number {
  if (value === undefined) return 10_000;
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 1 || value > 60_000) throw new Error(message);
  return value;
}

/** Runs one render or query with its deadline and linked abort signal; only one runs at a time. */
async function exclusive<T>(state: ProviderState, options: { signal?: AbortSignal; timeoutMs?: number }, messages: [string, string], work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  if (state.busy) throw new Error(RENDER_BUSY);
  const ms = deadline(options.timeoutMs, messages[0]);
  const controller = new AbortController();
  state.busy = controller;
  const linked = () => controller.abort(options.signal?.reason);
  if (options.signal?.aborted) controller.abort(options.signal.reason);
  options.signal?.addEventListener('abort', linked, { once: true });
  const timer = setTimeout(() => controller.abort(new Error(messages[1])), ms);
  const aborted = new Promise<never>((_, reject) => {
    const fail = () => reject(controller.signal.reason instanceof Error ? controller.signal.reason : new Error(String(controller.signal.reason)));
    if (controller.signal.aborted) fail();
    else controller.signal.addEventListener('abort', fail, { once: true });
  });
  aborted.catch(() => undefined);
  try {
    return await Promise.race([work(controller.signal), aborted]);
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', linked);
    if (state.busy === controller) state.busy = undefined;
  }
}

const sameFrames = (a: readonly SymbolPose[], b: readonly SymbolPose[]) => a.every((pose, index) => pose.frame === b[index].frame && pose.tick === b[index].tick);

interface CoreRequest {
  poses: SymbolPose[];
  inputs: ArtworkInputs;
  pressState: PressState;
  /** Carry the current image's hidden buttons when the poses extend it (plain `render`). */
  carry: boolean;
  validate: () => void;
}

/** The hidden tokens of the poses before the last: the latest list in force, else none. */
function hiddenInForce(poses: readonly SymbolPose[]): string[] {
  for (let index = poses.length - 2; index >= 0; index -= 1) if (poses[index].hiddenButtons) return poses[index].hiddenButtons!;
  return [];
}

/** The artwork project of the poses with the inputs' stage changes applied at the last one, and the buttons they hide. */
async function stagedProject(state: ProviderState, poses: readonly SymbolPose[], inputs: ArtworkInputs): Promise<{ project: Project; hiddenButtons: string[] }> {
  const project = prepareSymbolArtwork(
    state.capture,
    poses.map((pose) => ({ frame: pose.frame, tick: pose.tick })),
  );
  const last = poses[poses.length - 1];
  const staged = await captureInternals(state.capture).services.stageArtwork(project, { frame: last.frame, tick: last.tick }, cloneJson(inputs));
  return { project: { ...project, layers: staged.layers }, hiddenButtons: staged.hiddenButtons };
}

async function renderCore(state: ProviderState, options: RenderOptions, request: CoreRequest): Promise<SymbolArtworkImage> {
  request.validate();
  return exclusive(state, options, [INVALID_DEADLINE, RENDER_TIMEOUT], async (signal) => {
    const { project, hiddenButtons } = await stagedProject(state, request.poses, request.inputs);
    let poses = visualTrajectory(request.poses);
    const old = state.current?.poses;
    if (request.carry && old && poses.length > old.length && sameFrames(old, poses)) {
      old.forEach((pose, index) => {
        if (pose.hiddenButtons) poses[index].hiddenButtons = [...pose.hiddenButtons];
        else delete poses[index].hiddenButtons;
      });
    }
    const last = poses[poses.length - 1];
    const hidden = [...new Set([...(last.hiddenButtons ?? []), ...hiddenButtons])].sort();
    const inForce = [...hiddenInForce(poses)].sort();
    if (JSON.stringify(hidden) !== JSON.stringify(inForce)) last.hiddenButtons = hidden;
    else delete last.hiddenButtons;
    const pressState = cloneJson(request.pressState);
    poses = visualTrajectory(poses);
    const stamp = JSON.stringify([project, poses, pressState, request.inputs.textValues, request.inputs.placementTransforms, request.inputs.spawnedGraphics]);
    request.validate();
    const png: unknown = await captureInternals(state.capture).services.renderScriptArtwork({ project, poses, pressState, ...request.inputs }, signal);
    if (signal.aborted) throw signal.reason instanceof Error ? signal.reason : new Error(RENDER_CHANGED);
    request.validate();
    if (JSON.stringify([project, poses, pressState, request.inputs.textValues, request.inputs.placementTransforms, request.inputs.spawnedGraphics]) !== stamp) {
      throw new Error(RENDER_CHANGED);
    }
    if (!(png instanceof Blob) || png.type !== 'image/png' || png.size < 1) throw new Error(INVALID_PNG);
    request.validate();
    if (state.disposed) throw new Error(PROVIDER_DISPOSED);
    const imageId = newId();
    state.current = { png, imageId, poses, pressState, inputs: request.inputs };
    return { png, imageId };
  });
}

/** Renders the caller's poses with a fresh press state. */
export function renderSymbolArtwork(provider: SymbolArtworkProvider, poses: SymbolPose[], options: RenderOptions = {}): Promise<SymbolArtworkImage> {
  const state = stateOf(provider);
  const inputs = readInputs(options);
  return renderCore(state, options, { poses, inputs, pressState: freshPressState(), carry: true, validate: () => void stateOf(provider) });
}

function requireCurrent(state: ProviderState, image: unknown, message = STALE_IMAGE): CurrentImage {
  const current = state.current;
  const id = typeof image === 'object' && image !== null ? (image as { imageId?: unknown }).imageId : image;
  if (!current || id !== current.imageId) throw new Error(message);
  return current;
}

function readQueryPoints(points: unknown): { x: number; y: number }[] {
  if (!Array.isArray(points) || points.length < 1 || points.length > QUERY_LIMIT) throw new Error(QUERY_COUNT);
  const length = points.length;
  const out: { x: number; y: number }[] = [];
  for (let index = 0; index < length; index += 1) {
    const point = points[index] as unknown;
    if (typeof point !== 'object' || point === null) throw new Error(QUERY_POINT);
    const { x, y } = point as { x: unknown; y: unknown };
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) throw new Error(QUERY_COORDINATES);
    out.push({ x, y });
  }
  if (points.length !== length) throw new Error(QUERY_POINTS_CHANGED);
  return out;
}

function checkTarget(target: unknown): ArtworkTarget | null {
  if (target === null) return null;
  if (typeof target !== 'object' || Array.isArray(target)) throw new Error(QUERY_TARGET);
  const { token, instanceId, symbolId, name, lifetime } = target as Record<string, unknown>;
  if (typeof token !== 'string' || typeof instanceId !== 'string' || typeof symbolId !== 'string' || typeof name !== 'string' || !Number.isSafeInteger(lifetime) || (lifetime as number) < 1) {
    throw new Error(QUERY_TARGET_METADATA);
  }
  return { token, instanceId, symbolId, name, lifetime: lifetime as number };
}

/** Lists the button targets under the points on the current image, at its last pose. */
export async function queryArtwork(provider: SymbolArtworkProvider, image: unknown, points: unknown, options: { signal?: AbortSignal; timeoutMs?: number } = {}): Promise<VisualQueryRecord> {
  const state = stateOf(provider);
  const current = requireCurrent(state, image);
  const read = readQueryPoints(points);
  const pointsText = JSON.stringify(read);
  const last = current.poses[current.poses.length - 1];
  let stamp = '';
  let project: Project | undefined;
  const raw = await exclusive(state, options, [INVALID_QUERY_DEADLINE, QUERY_TIMEOUT], async (signal) => {
    ({ project } = await stagedProject(state, current.poses, current.inputs));
    stamp = JSON.stringify([project, current.poses]);
    return captureInternals(state.capture).services.queryScriptArtworkTargets({ project, poses: cloneJson(current.poses), pressState: cloneJson(current.pressState), ...current.inputs, points: cloneJson(read) }, signal);
  });
  stateOf(provider);
  if (JSON.stringify([project, current.poses]) !== stamp || state.current !== current) throw new Error(QUERY_ARTWORK_CHANGED);
  if (JSON.stringify(read) !== pointsText) throw new Error(QUERY_COORDINATES_CHANGED);
  const response = raw as { frame?: unknown; tick?: unknown; points?: unknown; targets?: unknown } | null;
  if (
    typeof response !== 'object' ||
    response === null ||
    response.frame !== last.frame ||
    response.tick !== last.tick ||
    !Array.isArray(response.points) ||
    !Array.isArray(response.targets) ||
    response.points.length !== read.length ||
    response.targets.length !== read.length
  ) {
    throw new Error(QUERY_RESPONSE);
  }
  response.points.forEach((point: unknown, index: number) => {
    const p = point as { x?: unknown; y?: unknown } | null;
    if (typeof p !== 'object' || p === null || p.x !== read[index].x || p.y !== read[index].y) throw new Error(QUERY_ECHO);
  });
  const targets = response.targets.map(checkTarget);
  const namespace = state.capture.namespace;
  let bytes = 0;
  const named = targets.map((target) => {
    if (!target) return null;
    const copy = { ...target, token: JSON.stringify([namespace, target.token]), instanceId: JSON.stringify([namespace, target.instanceId]) };
    bytes += utf8Bytes(JSON.stringify(copy));
    return copy;
  });
  if (bytes > TARGET_LIMIT) throw new Error(QUERY_TARGET_BYTES);
  const record: VisualQueryRecord = {
    namespace,
    definitionId: state.capture.definitionId,
    width: state.width,
    height: state.height,
    imageId: current.imageId,
    frame: last.frame,
    tick: last.tick,
    points: read,
    targets: named,
  };
  state.queries.set(record, { imageId: current.imageId, stamp: visualQueryStamp(record), targets });
  return record;
}

/** The stamp of a query record: the JSON text of its checked copy. */
export function visualQueryStamp(record: unknown): string {
  if (typeof record !== 'object' || record === null || Array.isArray(record)) throw new Error('Invalid visual query data.');
  if (Object.getPrototypeOf(record) !== Object.prototype) throw new Error('Visual query requires original plain data.');
  const names = Object.getOwnPropertyNames(record);
  if (Object.getOwnPropertySymbols(record).length > 0 || names.length !== RECORD_FIELDS.length || !RECORD_FIELDS.every((name) => names.includes(name))) {
    throw new Error('Invalid visual query data.');
  }
  for (const name of names) {
    const field = Object.getOwnPropertyDescriptor(record, name)!;
    if (!field.enumerable || !('value' in field)) throw new Error('Executable visual query data.');
  }
  const data = record as Record<string, unknown>;
  const list = (value: unknown): unknown[] => {
    if (!Array.isArray(value) || value.length < 1 || value.length > QUERY_LIMIT) throw new Error('Invalid visual query array.');
    const keys = Object.getOwnPropertyNames(value).filter((key) => key !== 'length');
    if (Object.getOwnPropertySymbols(value).length > 0 || keys.some((key) => !/^(0|[1-9]\d*)$/.test(key) || Number(key) >= value.length)) throw new Error('Invalid visual query array.');
    for (let index = 0; index < value.length; index += 1) {
      const field = Object.getOwnPropertyDescriptor(value, String(index));
      if (!field || !('value' in field)) throw new Error('Executable or sparse visual query data.');
    }
    return value;
  };
  const points = list(data.points).map((point) => {
    const p = point as { x?: unknown; y?: unknown } | null;
    if (typeof p !== 'object' || p === null || typeof p.x !== 'number' || typeof p.y !== 'number' || !Number.isFinite(p.x) || !Number.isFinite(p.y)) {
      throw new Error('Invalid visual query coordinates.');
    }
    return { x: p.x, y: p.y };
  });
  const targets = list(data.targets).map((target) => {
    if (target === null) return null;
    try {
      return checkTarget(target);
    } catch {
      throw new Error('Invalid visual query target.');
    }
  });
  const finite = (value: unknown) => typeof value === 'number' && Number.isFinite(value);
  if (
    targets.length !== points.length ||
    typeof data.namespace !== 'string' ||
    typeof data.definitionId !== 'string' ||
    typeof data.imageId !== 'string' ||
    !finite(data.width) ||
    !finite(data.height) ||
    !finite(data.frame) ||
    !finite(data.tick)
  ) {
    throw new Error('Invalid visual query metadata.');
  }
  const fields: Record<string, unknown> = { ...data, points, targets };
  return JSON.stringify(RECORD_FIELDS.map((name) => fields[name]));
}

/** The remembered query behind a record, checked against the current image and its stamp. */
function rememberedQuery(state: ProviderState, record: unknown, image: unknown): { current: CurrentImage; query: RememberedQuery } {
  const query = typeof record === 'object' && record !== null ? state.queries.get(record) : undefined;
  if (!query) throw new Error(CURRENT_QUERY);
  const current = requireCurrent(state, image);
  if (query.imageId !== current.imageId) throw new Error(CURRENT_QUERY);
  if (visualQueryStamp(record) !== query.stamp) throw new Error(QUERY_DATA_CHANGED);
  return { current, query };
}

interface FollowOn {
  kind: string;
  provider: SymbolArtworkProvider;
  fromImageId: string;
  poses: SymbolPose[];
  pressState: PressState;
  inputs: ArtworkInputs;
}

const followOns = new WeakMap<object, FollowOn>();
const entering = new Map<string, { broken: boolean }>();

/** Runs a follow-on preparation under its own re-entry flag: a call meanwhile fails, and so does the running one. */
function prepareOnce<T>(message: string, work: () => T): T {
  const running = entering.get(message);
  if (running) {
    running.broken = true;
    throw new Error(message);
  }
  const mark = { broken: false };
  entering.set(message, mark);
  try {
    const out = work();
    if (mark.broken) throw new Error(message);
    return out;
  } finally {
    entering.delete(message);
  }
}

function freezeHandle(entry: FollowOn, snapshot: () => Record<string, unknown>): { snapshot(): Record<string, unknown> } {
  const handle = Object.freeze({ snapshot });
  followOns.set(handle, entry);
  return handle;
}

/** Renders a follow-on handle: the current poses followed by the new ones, while the image it came from is current. */
export function renderFollowOn(handle: unknown, kind: 'state' | 'continuation' | 'history', options: { signal?: AbortSignal; timeoutMs?: number } = {}): Promise<SymbolArtworkImage> {
  const entry = typeof handle === 'object' && handle !== null ? followOns.get(handle) : undefined;
  const messages = { state: 'A qualified visual preparation is required.', continuation: 'A qualified visual continuation is required.', history: 'A qualified symbol artwork history is required.' };
  if (!entry || entry.kind !== kind) throw new Error(messages[kind]);
  const state = stateOf(entry.provider);
  const validate = () => {
    stateOf(entry.provider);
    if (kind !== 'history') requireCurrent(state, entry.fromImageId);
  };
  return renderCore(state, options, { poses: cloneJson(entry.poses), inputs: cloneJson(entry.inputs), pressState: entry.pressState, carry: false, validate });
}

function nextPose(pose: unknown, after: SymbolPose, messages: [string, string]): { frame: number; tick: number } {
  if (typeof pose !== 'object' || pose === null) throw new Error(messages[0]);
  const keys = Object.keys(pose);
  const { frame, tick } = pose as { frame: unknown; tick: unknown };
  if (keys.length !== 2 || typeof frame !== 'number' || typeof tick !== 'number' || !Number.isInteger(frame)) throw new Error(messages[0]);
  if (tick !== after.tick + 1) throw new Error(messages[1]);
  return { frame, tick };
}

const STATES = new Set(['up', 'over', 'down']);

/** A button target shown in a state at the next host tick. */
export function prepareVisualState(provider: SymbolArtworkProvider, image: unknown, record: unknown, targetIndex: number, buttonState: string, pose: unknown) {
  return prepareOnce('Visual preparation reentered.', () => {
    const state = stateOf(provider);
    if (state.busy) throw new Error(RENDER_BUSY);
    const { current, query } = rememberedQuery(state, record, image);
    if (!Number.isInteger(targetIndex) || targetIndex < 0 || targetIndex >= query.targets.length || !STATES.has(buttonState)) throw new Error('Invalid visual target or state.');
    const last = current.poses[current.poses.length - 1];
    const next: SymbolPose = nextPose(pose, last, ['Visual preparation requires a frame/tick pose.', 'Visual preparation must append the next host tick.']);
    const target = query.targets[targetIndex];
    if (!target) throw new Error('Visual state requires an original hit target.');
    if (buttonState !== 'up') next.buttonState = { instanceId: target.instanceId, symbolId: target.symbolId, lifetime: target.lifetime, state: buttonState };
    const poses = visualTrajectory([...current.poses, next]);
    if (visualQueryStamp(record) !== query.stamp) throw new Error('Visual query data changed during preparation.');
    const entry: FollowOn = { kind: 'state', provider, fromImageId: current.imageId, poses, pressState: freshPressState(), inputs: current.inputs };
    return freezeHandle(entry, () => {
      requireCurrent(state, entry.fromImageId);
      return { namespace: state.capture.namespace, definitionId: state.capture.definitionId, fromImageId: entry.fromImageId, state: buttonState, frame: next.frame, tick: next.tick, poseCount: poses.length };
    });
  });
}

/** More poses after the current image, each keeping the last pose's button state. */
export function prepareContinuation(provider: SymbolArtworkProvider, image: unknown, poses: unknown) {
  return prepareOnce('Visual continuation reentered.', () => {
    const state = stateOf(provider);
    if (state.busy) throw new Error(RENDER_BUSY);
    const current = requireCurrent(state, image, CURRENT_IMAGE);
    const count = current.poses.length;
    if (!Array.isArray(poses) || poses.length < 1 || poses.length > 10_001 - count) throw new Error('Visual continuation exceeds one to 10001 total poses.');
    const length = poses.length;
    const last = current.poses[count - 1];
    const added: SymbolPose[] = [];
    let previous = last;
    for (let index = 0; index < length; index += 1) {
      const pose: SymbolPose = nextPose(poses[index], previous, ['Visual continuation requires frame/tick poses only.', 'Visual continuation must append contiguous host ticks.']);
      if (last.buttonState) pose.buttonState = { ...last.buttonState };
      added.push(pose);
      previous = pose;
    }
    if (poses.length !== length) throw new Error('Visual continuation changed during capture.');
    const all = visualTrajectory([...current.poses, ...added]);
    const entry: FollowOn = { kind: 'continuation', provider, fromImageId: current.imageId, poses: all, pressState: current.pressState, inputs: current.inputs };
    return freezeHandle(entry, () => {
      if (state.current?.imageId !== entry.fromImageId) throw new Error('Visual continuation changed or reentered.');
      const end = added[added.length - 1];
      return { namespace: state.capture.namespace, definitionId: state.capture.definitionId, fromImageId: entry.fromImageId, frame: end.frame, tick: end.tick, appendedPoseCount: added.length, poseCount: all.length };
    });
  });
}

/** The current image's poses, press state and inputs, to be rendered anew later. */
export function captureArtworkHistory(provider: SymbolArtworkProvider, image: unknown) {
  return prepareOnce('History capture reentered.', () => {
    const state = stateOf(provider);
    if (state.busy) throw new Error(RENDER_BUSY);
    const current = requireCurrent(state, image, CURRENT_IMAGE);
    const poses = visualTrajectory(current.poses);
    const entry: FollowOn = { kind: 'history', provider, fromImageId: current.imageId, poses, pressState: cloneJson(current.pressState), inputs: cloneJson(current.inputs) };
    const last = poses[poses.length - 1];
    return freezeHandle(entry, () => {
      if (state.disposed) throw new Error('History capture changed or reentered.');
      return {
        namespace: state.capture.namespace,
        definitionId: state.capture.definitionId,
        capturedImageId: entry.fromImageId,
        frame: last.frame,
        tick: last.tick,
        poseCount: poses.length,
        visualPoseCount: poses.filter((pose) => pose.buttonState).length,
      };
    });
  });
}

/** Renders a captured history anew; the options give only the signal and the deadline. */
export function restoreArtworkHistory(history: unknown, options: { signal?: AbortSignal; timeoutMs?: number } = {}): Promise<SymbolArtworkImage> {
  return prepareOnce('History restoration reentered.', () => {
    const entry = typeof history === 'object' && history !== null ? followOns.get(history) : undefined;
    if (!entry || entry.kind !== 'history') throw new Error('A qualified symbol artwork history is required.');
    const state = stateOf(entry.provider);
    if (!state.current) throw new Error(CURRENT_IMAGE);
    return renderFollowOn(history, 'history', { signal: options.signal, timeoutMs: options.timeoutMs });
  });
}
