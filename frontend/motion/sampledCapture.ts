// Sampled unit capture: one frame that lies strictly inside remembered motion
// spans, sampled once from a source reader, the pieces of its generated poses
// that may be picked (single roots, complete outer groups, or several units
// on several tracks at once) and their resolution into owners naming the span
// that generates them. Every capture keeps the source it read first and
// re-reads and compares it before and after each step; a capture that saw
// its source change stays invalid, and the user samples the frame again.
import { cloneJson, contentStamp, hasNonFiniteNumber, isThenable } from '../base/plainData';
import { reentryGuard } from '../base/reentryGuard';
import type { MotionPath } from '../document/motionPath';
import type { Layer, Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createRememberedSampler, refreshRememberedMotion } from './rememberedMotion';
import { checkSelectionTrajectory, readTrajectoryRequests } from './trajectoryRequests';
import { endpointEditPivot } from './sharedEndpoints';
import type { TimelineEntry } from './rememberedCapture';
import { captureSampledMotion, type SourceReader } from './sampledMotion';
import {
  sampledGroupMembers,
  type PivotedSampledSelection,
  type ResolvedSampledSelection,
  type SampledGroupOwner,
  type SampledOwner,
  type SampledTrack,
  type SampledUnit,
} from './sampledUnits';
import { PROMOTED_GROUP_INCOMPLETE, promoteSampledGroup, type SampledPoseEdit } from './sampledPosePromotion';
import { prepareSelectionEdit, type SelectionEdit } from './sampledSelectionEdits';
import { prepareRouteTrajectories, ROUTE_TRAJECTORY_SENTENCES, STRAIGHT_PATH } from './sampledRoutePaths';

export const GROUP_SOURCE_INVALID = 'Invalid sampled group source, revision or frame.';
export const GROUP_SOURCE_NONFINITE = 'Sampled group source contains nonfinite original values.';
export const GROUP_SOURCE_CHANGED = 'Sampled group source changed. Sample the frame again.';
export const GROUP_SOURCE_REENTERED = 'Sampled group source cannot reenter.';
export const GROUP_CAPTURE_GONE = 'Sampled group capture is disposed or invalidated.';
export const GROUP_INCOMPLETE_CHOICE = 'Choose a complete sampled outer group.';
export const GROUP_STACKING = 'Invalid group parent or stacking.';
export const GROUP_MEMBERSHIP = 'Sampled group membership, ancestry or paint order is incomplete.';
export const GROUP_RECIPES = 'Sampled group members do not share one recipe.';

export const SELECTION_SOURCE_INVALID = 'Invalid sampled selection source, revision or frame.';
export const SELECTION_SOURCE_NONFINITE = 'Sampled selection source contains nonfinite original values.';
export const SELECTION_SOURCE_CHANGED = 'Sampled selection source changed. Sample the frame again.';
export const SELECTION_SOURCE_REENTERED = 'Sampled selection source cannot reenter.';
export const SELECTION_CAPTURE_GONE = 'Sampled selection capture is disposed or invalidated.';
export const SELECTION_REENTERED = 'Sampled selection preparation cannot reenter.';
export const SELECTION_REQUESTS = 'Choose actual sampled unit requests.';
export const SELECTION_SIZE = 'Choose a nonempty selection within the original eligible artwork.';
export const SELECTION_IDENTITIES = 'Choose existing sampled track and artwork identities.';
export const SELECTION_REQUESTS_CHANGED = 'Sampled selection requests changed while being read.';
export const SELECTION_OPTIONS = 'Invalid sampled selection options.';
export const SELECTION_VALIDATE_CALLABLE = 'Sampled selection validation must be callable.';
export const SELECTION_VALIDATE_SYNCHRONOUS = 'Sampled selection validation must be synchronous.';
export const SELECTION_TRACKS = 'Sampled selection requires visible unlocked object tracks.';
export const SELECTION_UNGROUPED = 'The sampled root does not retain its original ungrouped scope.';
export const SELECTION_OVERLAP = 'Sampled selection units overlap or repeat.';
export const SELECTION_TRACK_RECIPE = 'Selected track units no longer share one original recipe.';

export const TRAJECTORY_SENTENCES = {
  missing: 'Choose one explicit path for every selected original track.',
  leader: 'Choose the original canonical recipe leader for each selection path.',
  unchanged: 'Selection trajectory does not change the original recipe.',
  cloning: 'Original selection trajectory candidate changed during cloning.',
  enclosing: 'Original selection trajectory candidate changed during enclosing admission.',
  preparedEnclosing: 'Prepared selection trajectories changed during enclosing admission.',
  finalCloning: 'Prepared selection trajectories changed during final cloning.',
  selection: 'The original complete trajectory selection changed during preparation.',
  ownership: 'Prepared selection trajectories changed during final ownership admission.',
};

/** One pickable item of a sampled frame. */
export interface SampledChoice {
  layerId: string;
  shapeId: string;
}

/** One visible layer at the sampled frame; `spanId` names the remembered span when the key is generated. */
export interface SampledSceneItem extends TimelineEntry {
  spanId?: string;
}

export interface SampledRootCapture {
  readonly scene: SampledSceneItem[];
  readonly choices: SampledChoice[];
  resolve(layerId: string, shapeId: string): SampledOwner;
  dispose(): void;
}

/** What the group and selection captures read: the project, its revision and the frame. */
export interface SampledSource {
  project: Project;
  revision: number;
  frame: number;
}

export type SampledSourceReader = () => SampledSource;

export interface SampledGroupCapture {
  readonly scene: SampledSceneItem[];
  /** Every member of every complete outer group that can be picked. */
  readonly choices: SampledChoice[];
  resolveGroup(layerId: string, shapeId: string): SampledGroupOwner;
  /** The group promoted at the frame with the edit applied to all its members; with no edit the bare promotion. */
  prepareGroupPromotion(layerId: string, shapeId: string, edit?: SampledPoseEdit): Project;
  /** The groups' remembered spans regenerated with the requested paths ({layerId, shapeId, path}, one per layer). */
  prepareGroupTrajectories(requests: unknown, options?: SampledSelectionOptions): Project;
  prepareGroupTrajectory(layerId: string, shapeId: string, path: unknown, options?: SampledSelectionOptions): Project;
  dispose(): void;
}

export interface SampledUnitRequest {
  layerId: string;
  shapeId: string;
}

export interface SampledSelectionOptions {
  /** Called synchronously before and after every step; a thrown error ends the resolution. */
  validate?: () => void;
}

export interface SampledSelection {
  readonly scene: SampledSceneItem[];
  /** One choice per unit: an ungrouped root itself, a grouped item replaced by its outer group's first member. */
  readonly choices: SampledChoice[];
  resolveSelection(requests: readonly SampledUnitRequest[], options?: SampledSelectionOptions): ResolvedSampledSelection;
  resolveRotation(requests: readonly SampledUnitRequest[], options?: SampledSelectionOptions): PivotedSampledSelection;
  resolveScale(requests: readonly SampledUnitRequest[], options?: SampledSelectionOptions): PivotedSampledSelection;
  resolveSkew(requests: readonly SampledUnitRequest[], options?: SampledSelectionOptions): PivotedSampledSelection;
  /** The selection promoted at the frame on every track with every member moved by the offset. */
  prepareTranslation(requests: readonly SampledUnitRequest[], offset: Point, options?: SampledSelectionOptions): Project;
  /** The selection promoted with every member turned, scaled or sheared about the members' joint pivot. */
  prepareRotation(requests: readonly SampledUnitRequest[], degrees: number, options?: SampledSelectionOptions): Project;
  prepareScale(requests: readonly SampledUnitRequest[], sx: number, sy: number, options?: SampledSelectionOptions): Project;
  prepareSkew(requests: readonly SampledUnitRequest[], axis: 'x' | 'y', degrees: number, options?: SampledSelectionOptions): Project;
  /**
   * Every selected track's span regenerated over its own frames along a new path: one request per track,
   * naming the track's recipe leader (its first member in paint order). The selection must be the whole track.
   */
  prepareTrajectories(requests: readonly SampledUnitRequest[], paths: readonly { layerId: string; shapeId: string; path: MotionPath }[], options?: SampledSelectionOptions): Project;
  assertCurrent(): void;
  dispose(): void;
}

/** What the sampled stage answers for a frame: its scene, its pickable items and the artwork it draws. */
export interface SampledStageSample {
  scene: SampledSceneItem[];
  choices: SampledChoice[];
  rendered: Shape[];
}

/** The sampled stage's state from which a selection is captured; `validate` throws once that state moved. */
export interface SampledSelectionContext {
  frame: number;
  revision: number;
  stamp: string;
  snapshot(): Project;
  sample(project: Project, frame: number): SampledStageSample;
  validate(): void;
}

/** The keys the remembered spans of a capture's own copy generate at the frame, each made once. */
function regeneratedKeys(project: Project): (owner: SampledOwner) => Shape[] {
  const made = new Map<string, Shape[]>();
  return (owner) => {
    const key = JSON.stringify([owner.layerId, owner.spanId, owner.start, owner.end, owner.frame]);
    let shapes = made.get(key);
    if (shapes === undefined) {
      const sampler = createRememberedSampler(project, [owner.layerId], owner.start, owner.end);
      try {
        shapes = sampler.sample(owner.frame)[0];
      } finally {
        sampler.dispose();
      }
      made.set(key, shapes);
    }
    return shapes;
  };
}

const storedShapes = (layer: Layer | undefined, frame: number): Shape[] | undefined => layer?.keys.find((key) => key.frame === frame)?.shapes;

const sameSpan = (a: SampledOwner, b: SampledOwner) => a.spanId === b.spanId && a.start === b.start && a.end === b.end;

/** The root capture: single ungrouped or grouped items of the tracks sampled at the frame. */
export function captureSampledRoots(reader: SourceReader, frame: number): SampledRootCapture {
  const capture = captureSampledMotion(reader, frame);
  const { project } = reader();
  const scene = capture.scene.map((entry): SampledSceneItem => {
    if (!entry.sampled) return entry;
    const span = project.layers.find((layer) => layer.id === entry.layerId)?.motionSpans?.find((candidate) => candidate.start < frame && frame < candidate.end);
    return span ? { ...entry, spanId: span.id } : entry;
  });
  return { scene, choices: capture.choices, resolve: capture.resolve, dispose: capture.dispose };
}

/** Checks a group, selection or node source and answers the project's JSON text. */
export function checkedSourceText(source: SampledSource, invalid: string, nonfinite: string): string {
  const { project, revision, frame } = (source ?? {}) as Partial<SampledSource>;
  if (
    typeof project !== 'object' ||
    project === null ||
    !Number.isSafeInteger(revision) ||
    (revision as number) < 0 ||
    !Number.isSafeInteger(frame) ||
    (frame as number) < 0 ||
    !((frame as number) < project.duration)
  ) {
    throw new Error(invalid);
  }
  if (hasNonFiniteNumber(project)) throw new Error(nonfinite);
  return JSON.stringify(project);
}

export interface SourceWatch {
  /** Re-reads the source; throws (and invalidates) when it moved, was re-entered or the capture is gone. */
  check(): void;
  invalidate(): void;
  readonly invalid: boolean;
}

/** The re-reading guard shared by the group, selection and node captures. */
export function watchSource(reader: SampledSourceReader, first: SampledSource, text: string, messages: { gone: string; reentered: string; changed: string }): SourceWatch {
  let invalid = false;
  let reading = false;
  return {
    check() {
      if (invalid) throw new Error(messages.gone);
      if (reading) {
        invalid = true;
        throw new Error(messages.reentered);
      }
      reading = true;
      let now: SampledSource;
      try {
        now = reader();
      } catch (error) {
        invalid = true;
        throw error;
      } finally {
        reading = false;
      }
      if (invalid) throw new Error(messages.gone);
      if (
        typeof now !== 'object' ||
        now === null ||
        now.project !== first.project ||
        now.revision !== first.revision ||
        now.frame !== first.frame ||
        JSON.stringify(now.project) !== text
      ) {
        invalid = true;
        throw new Error(messages.changed);
      }
    },
    invalidate() {
      invalid = true;
    },
    get invalid() {
      return invalid;
    },
  };
}

/**
 * The reader of a capture's root capture: the capture's own copy, which
 * nothing else holds, while the capture is valid. The source itself is read
 * and compared at the start and end of every public step.
 */
export function ownCopyReader(watch: SourceWatch, project: Project, revision: number, gone: string): SourceReader {
  return () => {
    if (watch.invalid) throw new Error(gone);
    return { project, revision };
  };
}

interface GroupResolver {
  choices: SampledChoice[];
  resolveGroup(layerId: string, shapeId: string): SampledGroupOwner;
}

/** Resolves complete outer groups over a working copy whose root capture and scene are given. */
function groupResolver(
  project: Project,
  roots: SampledRootCapture,
  scene: readonly SampledSceneItem[],
  watch: SourceWatch,
  regeneratedShapes: (owner: SampledOwner) => Shape[],
): GroupResolver {
  const sampledKey = (layerId: string): Shape[] => scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];
  const layerOf = (layerId: string) => project.layers.find((layer) => layer.id === layerId);
  const signature = (shapes: readonly Shape[]) => JSON.stringify(shapes.map((shape) => [shape.id, shape.groups ?? []]));
  const choices = roots.choices.filter((choice) => sampledKey(choice.layerId).find((shape) => shape.id === choice.shapeId)?.groups?.[0] !== undefined);
  return {
    choices,
    resolveGroup(layerId, shapeId) {
      watch.check();
      const owner = roots.resolve(layerId, shapeId);
      const shapes = sampledKey(layerId);
      const groupId = shapes.find((shape) => shape.id === shapeId)?.groups?.[0];
      if (groupId === undefined) throw new Error(GROUP_INCOMPLETE_CHOICE);
      const members = sampledGroupMembers(shapes, groupId);
      if (members.length === 0) throw new Error(GROUP_INCOMPLETE_CHOICE);
      const first = shapes.indexOf(members[0]);
      if (shapes.slice(first, first + members.length).some((shape, index) => shape !== members[index])) throw new Error(GROUP_STACKING);
      const expected = signature(members);
      const layer = layerOf(layerId);
      const keys = [regeneratedShapes(owner), ...[owner.start, owner.frame, owner.end].map((frame) => storedShapes(layer, frame))];
      if (keys.some((key) => key === undefined || signature(sampledGroupMembers(key, groupId)) !== expected)) throw new Error(GROUP_MEMBERSHIP);
      for (const member of members) {
        let memberOwner: SampledOwner;
        try {
          memberOwner = roots.resolve(layerId, member.id);
        } catch (error) {
          if (watch.invalid) throw error;
          throw new Error(GROUP_RECIPES);
        }
        if (!sameSpan(memberOwner, owner)) throw new Error(GROUP_RECIPES);
      }
      watch.check();
      return { ...owner, groupId, shapeIds: members.map((member) => member.id) };
    },
  };
}

/** The group capture: complete outer groups of the tracks sampled at the source's frame. */
export function captureSampledGroups(reader: SampledSourceReader): SampledGroupCapture {
  const first = reader();
  const text = checkedSourceText(first, GROUP_SOURCE_INVALID, GROUP_SOURCE_NONFINITE);
  const { project: source, revision, frame } = first;
  const watch = watchSource(reader, first, text, { gone: GROUP_CAPTURE_GONE, reentered: GROUP_SOURCE_REENTERED, changed: GROUP_SOURCE_CHANGED });
  validateProject(source);
  const project = structuredClone(source);
  const roots = captureSampledRoots(ownCopyReader(watch, project, revision, GROUP_CAPTURE_GONE), frame);
  const scene = structuredClone(roots.scene);
  const groups = groupResolver(project, roots, scene, watch, regeneratedKeys(project));
  const guarded = reentryGuard(ROUTE_TRAJECTORY_SENTENCES.group.reentered);
  const prepareGroupTrajectories = (requests: unknown, options?: SampledSelectionOptions) =>
    guarded(() => {
      watch.check();
      const candidate = prepareRouteTrajectories('group', project, requests, options, (request) => {
        const owner = groups.resolveGroup(request.layerId, request.shapeId);
        return { layerId: owner.layerId, spanId: owner.spanId, start: owner.start, end: owner.end, shapeIds: owner.shapeIds };
      });
      watch.check();
      return candidate;
    });
  watch.check();
  return {
    scene,
    choices: groups.choices,
    resolveGroup: groups.resolveGroup,
    prepareGroupPromotion(layerId, shapeId, edit = {}) {
      const owner = groups.resolveGroup(layerId, shapeId);
      const sampledKey = scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];
      return promoteSampledGroup(project, owner, sampledKey, edit, () => {
        if (JSON.stringify(groups.resolveGroup(layerId, shapeId)) !== JSON.stringify(owner)) throw new Error(PROMOTED_GROUP_INCOMPLETE);
      });
    },
    prepareGroupTrajectories,
    prepareGroupTrajectory: (layerId, shapeId, path, options) => prepareGroupTrajectories([{ layerId, shapeId, path }], options),
    dispose() {
      watch.invalidate();
      roots.dispose();
    },
  };
}

/** Calls the caller's validator; a promise-like answer is refused and its rejection dropped. */
function runValidate(validate: (() => void) | undefined): void {
  if (validate === undefined) return;
  const answer: unknown = validate();
  if (isThenable(answer)) {
    (answer as PromiseLike<unknown>).then(undefined, () => undefined);
    throw new Error(SELECTION_VALIDATE_SYNCHRONOUS);
  }
}

function readOptions(options: unknown): (() => void) | undefined {
  if (options === undefined) return undefined;
  if (typeof options !== 'object' || options === null || Array.isArray(options)) throw new Error(SELECTION_OPTIONS);
  const validate = (options as SampledSelectionOptions).validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error(SELECTION_VALIDATE_CALLABLE);
  return validate;
}

function readRequests(requests: unknown, limit: number): SampledUnitRequest[] {
  if (!Array.isArray(requests)) throw new Error(SELECTION_REQUESTS);
  const length = requests.length;
  if (length < 1 || length > limit) throw new Error(SELECTION_SIZE);
  const read: SampledUnitRequest[] = [];
  for (let index = 0; index < length; index += 1) {
    const request: unknown = requests[index];
    const layerId = typeof request === 'object' && request !== null ? (request as SampledUnitRequest).layerId : undefined;
    const shapeId = typeof request === 'object' && request !== null ? (request as SampledUnitRequest).shapeId : undefined;
    if (typeof layerId !== 'string' || layerId === '' || typeof shapeId !== 'string' || shapeId === '') throw new Error(SELECTION_IDENTITIES);
    read.push({ layerId, shapeId });
  }
  if (requests.length !== length) throw new Error(SELECTION_REQUESTS_CHANGED);
  return read;
}

/** Several sampled units (ungrouped roots or complete outer groups) on one or more tracks at the source's frame. */
export function captureSampledSelection(reader: SampledSourceReader): SampledSelection {
  const first = reader();
  const text = checkedSourceText(first, SELECTION_SOURCE_INVALID, SELECTION_SOURCE_NONFINITE);
  const { project: source, revision, frame } = first;
  const watch = watchSource(reader, first, text, { gone: SELECTION_CAPTURE_GONE, reentered: SELECTION_SOURCE_REENTERED, changed: SELECTION_SOURCE_CHANGED });
  validateProject(source);
  const project = structuredClone(source);
  validateProject(project);
  const roots = captureSampledRoots(ownCopyReader(watch, project, revision, SELECTION_CAPTURE_GONE), frame);
  const regeneratedShapes = regeneratedKeys(project);
  const scene = structuredClone(roots.scene);
  const layerIndex = new Map(project.layers.map((layer, index) => [layer.id, index]));
  const layerOf = (layerId: string) => project.layers.find((layer) => layer.id === layerId);
  const sampledKey = (layerId: string): Shape[] => scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];
  let groups: GroupResolver | undefined;

  const choices: SampledChoice[] = [];
  const offered = new Set<string>();
  for (const choice of roots.choices) {
    if (layerOf(choice.layerId)?.drawingMode === 'merge') continue;
    const shapes = sampledKey(choice.layerId);
    const outer = shapes.find((shape) => shape.id === choice.shapeId)?.groups?.[0];
    const shapeId = outer === undefined ? choice.shapeId : sampledGroupMembers(shapes, outer)[0].id;
    const key = JSON.stringify([choice.layerId, shapeId]);
    if (offered.has(key)) continue;
    offered.add(key);
    choices.push({ layerId: choice.layerId, shapeId });
  }

  watch.check();

  let entered = false;
  const guarded = <T>(run: () => T): T => {
    if (watch.invalid) throw new Error(SELECTION_CAPTURE_GONE);
    if (entered) {
      watch.invalidate();
      throw new Error(SELECTION_REENTERED);
    }
    entered = true;
    try {
      return run();
    } finally {
      entered = false;
    }
  };

  const unitOf = (request: SampledUnitRequest): SampledUnit => {
    const layer = layerOf(request.layerId);
    if (!layer || !layer.visible || layer.locked || layer.drawingMode === 'merge') throw new Error(SELECTION_TRACKS);
    const owner = roots.resolve(request.layerId, request.shapeId);
    const outer = sampledKey(request.layerId).find((shape) => shape.id === request.shapeId)?.groups?.[0];
    if (outer !== undefined) {
      groups ??= groupResolver(project, roots, scene, watch, regeneratedShapes);
      const group = groups.resolveGroup(request.layerId, request.shapeId);
      return { ...group, kind: 'group', shapeId: group.shapeIds[0] };
    }
    const keys = [regeneratedShapes(owner), ...[owner.start, owner.frame, owner.end].map((at) => storedShapes(layer, at))];
    const ungrouped = (shapes: Shape[] | undefined) => {
      const found = shapes?.filter((shape) => shape.id === request.shapeId) ?? [];
      return found.length === 1 && (found[0].groups ?? []).length === 0;
    };
    if (!keys.every(ungrouped)) throw new Error(SELECTION_UNGROUPED);
    return { ...owner, kind: 'root', shapeIds: [owner.shapeId] };
  };

  const resolve = (requests: unknown, options: unknown): ResolvedSampledSelection => {
    watch.check();
    const validate = readOptions(options);
    runValidate(validate);
    const read = readRequests(requests, roots.choices.length);
    const units: SampledUnit[] = [];
    const taken = new Set<string>();
    for (const request of read) {
      const unit = unitOf(request);
      for (const shapeId of unit.shapeIds) {
        const key = JSON.stringify([unit.layerId, shapeId]);
        if (taken.has(key)) throw new Error(SELECTION_OVERLAP);
        taken.add(key);
      }
      units.push(unit);
      runValidate(validate);
    }
    const paintIndex = (unit: SampledUnit) => sampledKey(unit.layerId).findIndex((shape) => shape.id === unit.shapeId);
    units.sort((a, b) => layerIndex.get(a.layerId)! - layerIndex.get(b.layerId)! || paintIndex(a) - paintIndex(b));
    const tracks: SampledTrack[] = [];
    for (const layer of project.layers) {
      const own = units.filter((unit) => unit.layerId === layer.id);
      if (own.length === 0) continue;
      if (own.some((unit) => !sameSpan(unit, own[0]))) throw new Error(SELECTION_TRACK_RECIPE);
      const members = new Set(own.flatMap((unit) => unit.shapeIds));
      const shapeIds = sampledKey(layer.id)
        .filter((shape) => members.has(shape.id))
        .map((shape) => shape.id);
      tracks.push({ layerId: layer.id, spanId: own[0].spanId, start: own[0].start, end: own[0].end, frame, shapeIds });
    }
    watch.check();
    return { frame, revision, units, tracks };
  };

  const pivoted = (requests: unknown, options: unknown): PivotedSampledSelection => {
    const resolved = resolve(requests, options);
    const members = resolved.tracks.flatMap((track) => {
      const ids = new Set(track.shapeIds);
      return sampledKey(track.layerId).filter((shape) => ids.has(shape.id));
    });
    return { ...resolved, pivot: endpointEditPivot(members) };
  };

  /** Answers a detached copy of the resolution after one more validation. */
  const answered = <T extends ResolvedSampledSelection>(run: () => T, options: unknown): T =>
    guarded(() => {
      const result = structuredClone(run());
      runValidate(readOptions(options));
      return result;
    });

  /** Prepares one edit of the selection on a copy of the capture's project; the options' `validate` runs between the steps. */
  const prepared = (requests: unknown, options: unknown, edit: SelectionEdit): Project =>
    guarded(() => {
      const validate = readOptions(options);
      return prepareSelectionEdit(
        {
          project,
          sampledKey,
          resolve: () => (edit.kind === 'translation' ? resolve(requests, options) : pivoted(requests, options)),
          assertCurrent: () => watch.check(),
          validate: () => runValidate(validate),
        },
        edit,
      );
    });

  /** The spans of the selected tracks regenerated with the requested paths, on a checked copy of the capture's project. */
  const trajectories = (requests: unknown, paths: unknown, options: unknown): Project =>
    guarded(() => {
      const validate = readOptions(options);
      const check = () => runValidate(validate);
      const resolved = resolve(requests, options);
      const { input } = readTrajectoryRequests(paths, resolved.tracks.length, { validate }, 'selection');
      const byLayer = new Map(input.map((request) => [request.layerId, request]));
      if (input.length !== resolved.tracks.length || resolved.tracks.some((track) => !byLayer.has(track.layerId))) throw new Error(TRAJECTORY_SENTENCES.missing);
      for (const track of resolved.tracks) {
        const request = byLayer.get(track.layerId)!;
        if (request.shapeId !== track.shapeIds[0]) throw new Error(TRAJECTORY_SENTENCES.leader);
        const layer = layerOf(track.layerId)!;
        checkSelectionTrajectory(layer, track, request.path);
        const saved = layer.motionSpans?.find((span) => span.id === track.spanId)?.path;
        if (saved === undefined && contentStamp(request.path) === contentStamp(STRAIGHT_PATH)) throw new Error(TRAJECTORY_SENTENCES.unchanged);
      }
      check();
      const before = contentStamp(project);
      const candidate = cloneJson(project);
      if (contentStamp(candidate) !== before) throw new Error(TRAJECTORY_SENTENCES.cloning);
      check();
      if (contentStamp(candidate) !== before) throw new Error(TRAJECTORY_SENTENCES.enclosing);
      for (const track of resolved.tracks) {
        refreshRememberedMotion(candidate, [track.layerId], track.start, track.end, { path: byLayer.get(track.layerId)!.path });
      }
      validateProject(candidate);
      const stamp = contentStamp(candidate);
      check();
      if (contentStamp(candidate) !== stamp) throw new Error(TRAJECTORY_SENTENCES.preparedEnclosing);
      const answer = cloneJson(candidate);
      if (contentStamp(answer) !== stamp) throw new Error(TRAJECTORY_SENTENCES.finalCloning);
      if (JSON.stringify(resolve(requests, options)) !== JSON.stringify(resolved)) throw new Error(TRAJECTORY_SENTENCES.selection);
      check();
      if (contentStamp(answer) !== stamp) throw new Error(TRAJECTORY_SENTENCES.ownership);
      return answer;
    });

  return {
    get scene() {
      return guarded(() => (watch.check(), structuredClone(scene)));
    },
    get choices() {
      return guarded(() => (watch.check(), structuredClone(choices)));
    },
    resolveSelection: (requests, options) => answered(() => resolve(requests, options), options),
    resolveRotation: (requests, options) => answered(() => pivoted(requests, options), options),
    resolveScale: (requests, options) => answered(() => pivoted(requests, options), options),
    resolveSkew: (requests, options) => answered(() => pivoted(requests, options), options),
    prepareTranslation: (requests, offset, options) => prepared(requests, options, { kind: 'translation', offset }),
    prepareRotation: (requests, degrees, options) => prepared(requests, options, { kind: 'rotation', degrees }),
    prepareScale: (requests, sx, sy, options) => prepared(requests, options, { kind: 'scaling', x: sx, y: sy }),
    prepareSkew: (requests, axis, degrees, options) => prepared(requests, options, { kind: 'shearing', axis, degrees }),
    prepareTrajectories: (requests, paths, options) => trajectories(requests, paths, options),
    assertCurrent: () => guarded(() => watch.check()),
    dispose() {
      watch.invalidate();
      roots.dispose();
    },
  };
}

/** A selection taken from the sampled stage's context: the context is validated around its snapshot and on every read. */
export function captureContextSelection(context: SampledSelectionContext): SampledSelection {
  context.validate();
  const snapshot = context.snapshot();
  context.validate();
  const { revision, frame } = context;
  return captureSampledSelection(() => {
    context.validate();
    return { project: snapshot, revision, frame };
  });
}
