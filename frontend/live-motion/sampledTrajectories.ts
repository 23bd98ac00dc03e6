// Whole-track trajectories of a sampled selection: for every track that the
// chosen units make up completely, the cubic start and end controls of the
// remembered span that moves it are replaced, and the span is regenerated
// over its own frames along the new path (no promotion). Every operation
// binds to a frozen trajectory context taken from the sampled stage's
// selection context, works on one snapshot with a selection capture that it
// disposes, and checks the context and the caller's admission around every
// step. A prepared edit is registered here, so that only these functions
// sample, admit and publish it, as one undo step.
import { contentStamp, isThenable } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hitTestShape } from '../geometry/hitTesting';
import {
  captureSampledSelection,
  type SampledSelection,
  type SampledSelectionContext,
  type SampledStageSample,
  type SampledUnitRequest,
} from '../motion/sampledCapture';
import type { ResolvedSampledSelection } from '../motion/sampledUnits';
import { cubicOffset, selectionTrackRoutes, trackControlAnchor, WAYPOINT_TRAJECTORY, type CubicControls, type CubicRole, type TrackRoute } from '../motion/selectionTrajectoryRoutes';
import { installPreparedEdit, type SampledPublicationEditor } from './sampledPosePublication';

export type { CubicControls, CubicRole, TrackRoute } from '../motion/selectionTrajectoryRoutes';

export const TRAJECTORY_SENTENCES = {
  reentered: 'Trajectory context cannot reenter.',
  sourceReentered: 'Trajectory source cannot reenter.',
  fieldSet: 'The trajectory operation fields changed.',
  fieldValue: 'The original trajectory context or edit ownership changed.',
  source: 'The complete original trajectory source changed.',
  invalidated: 'Trajectory context is invalidated.',
  snapshotReentered: 'Trajectory snapshot cannot reenter.',
  snapshot: 'The original trajectory snapshot changed during cloning.',
  context: 'Choose a live complete trajectory context.',
  callable: 'Trajectory input admission must be callable.',
  synchronous: 'Trajectory input admission must be synchronous.',
  units: 'Choose actual original trajectory units.',
  unitCount: 'Choose complete original trajectory units.',
  identities: 'Choose original trajectory identities.',
  unitsChanged: 'Trajectory selection changed while being read.',
  waypoints: WAYPOINT_TRAJECTORY,
  hints: 'Original trajectory hints changed during cloning.',
  controls: 'Choose actual per-track cubic controls.',
  controlCount: 'Choose one cubic path per original track.',
  controlKeys: 'Choose only explicit numeric cubic controls.',
  controlValues: 'Enter one finite cubic path per original track.',
  controlsChanged: 'Cubic controls changed while being read.',
  everyTrack: 'Enter cubic controls for every original selected track.',
  unchanged: 'Enter changed cubic controls for every selected track.',
  prepared: 'Prepared trajectory data changed.',
  handle: 'Choose an original cubic track and control.',
  track: 'Choose an original selected trajectory track.',
  overflow: 'The original cubic control exceeds finite coordinates.',
  geometry: 'Original cubic geometry changed during cloning.',
  registered: 'Choose an original prepared trajectory edit.',
  publication: 'The complete trajectory publication context changed.',
};

export const TRAJECTORY_UNDO_LABEL = 'Edit sampled selection trajectories';

/** The sampled stage's selection context frozen for trajectory operations. */
export interface SampledTrajectoryContext {
  readonly frame: number;
  readonly revision: number;
  readonly stamp: string;
  snapshot(): Project;
  sample(project: Project, frame: number): SampledStageSample;
  /** Throws once the context moved; `full` also re-reads the stage. */
  validate(full?: boolean): void;
}

/** What the full check re-reads of the stage. */
export interface TrajectoryStageReading {
  stamp: string;
  project: Project;
}

export interface TrajectoryHints {
  owner: ResolvedSampledSelection;
  routes: TrackRoute[];
}

export interface PreparedTrajectoryEdit {
  readonly kind: 'selection-trajectories';
  readonly snapshot: Project;
  readonly candidate: Project;
  readonly owner: ResolvedSampledSelection;
  readonly trajectories: TrackRoute[];
  validate(): void;
}

export interface CubicControlHandle {
  layerId: string;
  role: CubicRole;
  shapeId: string;
  anchor: Point;
  offset: Point;
  point: Point;
  available: boolean;
  requests: SampledUnitRequest[];
  trackIds: string[];
}

export type TrajectoryAdmission = () => void;

interface ContextState {
  selection: SampledSelectionContext;
  read: () => TrajectoryStageReading;
  first: TrajectoryStageReading;
  contentStamp: string;
  fields: string;
  active: boolean;
  validating: boolean;
  snapshotting: boolean;
  invalid: boolean;
}

const contexts = new WeakMap<SampledTrajectoryContext, ContextState>();

interface PreparedState {
  context: SampledTrajectoryContext;
  admission: TrajectoryAdmission;
  frame: number;
}

const preparedEdits = new WeakMap<PreparedTrajectoryEdit, PreparedState>();

const FIELDS = ['frame', 'revision', 'stamp', 'snapshot', 'sample', 'validate'];

const fieldValues = (context: SampledTrajectoryContext) => JSON.stringify([context.frame, context.revision, context.stamp]);

/**
 * The trajectory context of the stage's selection context, or null while that is blocked. `read` answers
 * the stage's current stamp and project for the full check.
 */
export function openSampledTrajectoryContext(selection: SampledSelectionContext | null, read: () => TrajectoryStageReading): SampledTrajectoryContext | null {
  if (selection === null) return null;
  const first = read();
  let state: ContextState;
  const methods = {
    snapshot(): Project {
      if (state.snapshotting) {
        state.invalid = true;
        throw new Error(TRAJECTORY_SENTENCES.snapshotReentered);
      }
      state.snapshotting = true;
      try {
        context.validate();
        const snapshot = selection.snapshot();
        context.validate();
        if (contentStamp(snapshot) !== state.contentStamp) throw new Error(TRAJECTORY_SENTENCES.snapshot);
        return snapshot;
      } finally {
        state.snapshotting = false;
      }
    },
    sample: (project: Project, frame: number) => selection.sample(project, frame),
    validate(full = false): void {
      if (state.invalid) throw new Error(TRAJECTORY_SENTENCES.invalidated);
      if (state.validating) {
        state.invalid = true;
        throw new Error(TRAJECTORY_SENTENCES.sourceReentered);
      }
      state.validating = true;
      try {
        if (JSON.stringify(Object.keys(context)) !== JSON.stringify(FIELDS)) throw new Error(TRAJECTORY_SENTENCES.fieldSet);
        if (fieldValues(context) !== state.fields || context.snapshot !== methods.snapshot || context.validate !== methods.validate) {
          throw new Error(TRAJECTORY_SENTENCES.fieldValue);
        }
        selection.validate();
        if (full) {
          const now = read();
          if (now.stamp !== first.stamp || now.project !== first.project || contentStamp(now.project) !== state.contentStamp) throw new Error(TRAJECTORY_SENTENCES.source);
        }
      } finally {
        state.validating = false;
      }
    },
  };
  const context: SampledTrajectoryContext = Object.freeze({ frame: selection.frame, revision: selection.revision, stamp: selection.stamp, ...methods });
  state = {
    selection,
    read,
    first,
    contentStamp: contentStamp(first.project),
    fields: fieldValues(context),
    active: false,
    validating: false,
    snapshotting: false,
    invalid: false,
  };
  contexts.set(context, state);
  return context;
}

/** Calls the caller's admission; a promise-like answer is refused and its rejection dropped. */
function admit(admission: TrajectoryAdmission): void {
  const answer: unknown = admission();
  if (isThenable(answer)) {
    (answer as PromiseLike<unknown>).then(undefined, () => undefined);
    throw new Error(TRAJECTORY_SENTENCES.synchronous);
  }
}

interface Operation {
  selection: SampledSelection;
  snapshot: Project;
  /** The context and the admission, checked. */
  check(): void;
}

/** Runs one operation on a fresh snapshot of a registered context; the context is released and the capture disposed on every path. */
function operate<T>(context: unknown, admission: unknown, run: (operation: Operation) => T): T {
  const state = contexts.get(context as SampledTrajectoryContext);
  if (state === undefined || state.invalid) throw new Error(TRAJECTORY_SENTENCES.context);
  if (typeof admission !== 'function') throw new Error(TRAJECTORY_SENTENCES.callable);
  if (state.active) {
    state.invalid = true;
    throw new Error(TRAJECTORY_SENTENCES.reentered);
  }
  state.active = true;
  const live = context as SampledTrajectoryContext;
  let selection: SampledSelection | undefined;
  try {
    const check = () => {
      live.validate(true);
      admit(admission as TrajectoryAdmission);
    };
    check();
    check();
    const snapshot = live.snapshot();
    check();
    check();
    const { frame, revision } = live;
    selection = captureSampledSelection(() => {
      check();
      return { project: snapshot, revision, frame };
    });
    return run({ selection, snapshot, check });
  } finally {
    selection?.dispose();
    state.active = false;
  }
}

/** Reads the unit requests once into plain records. */
function readUnits(requests: unknown, choices: number): SampledUnitRequest[] {
  if (!Array.isArray(requests)) throw new Error(TRAJECTORY_SENTENCES.units);
  const length = requests.length;
  if (length < 1 || length > choices) throw new Error(TRAJECTORY_SENTENCES.unitCount);
  const read: SampledUnitRequest[] = [];
  for (let index = 0; index < length; index += 1) {
    const request: unknown = requests[index];
    const { layerId, shapeId } = (typeof request === 'object' && request !== null ? request : {}) as Partial<Record<string, unknown>>;
    if (typeof layerId !== 'string' || layerId === '' || typeof shapeId !== 'string' || shapeId === '') throw new Error(TRAJECTORY_SENTENCES.identities);
    read.push({ layerId, shapeId });
  }
  if (requests.length !== length) throw new Error(TRAJECTORY_SENTENCES.unitsChanged);
  return read;
}

function resolved(operation: Operation, requests: unknown): TrajectoryHints {
  const units = readUnits(requests, operation.selection.choices.length);
  const owner = operation.selection.resolveSelection(units, { validate: operation.check });
  return { owner, routes: selectionTrackRoutes(operation.snapshot, owner) };
}

/** The resolved selection and the saved route of every track, as detached copies. */
export function readSelectionTrajectoryHints(context: SampledTrajectoryContext, requests: unknown, admission: TrajectoryAdmission): TrajectoryHints {
  return operate(context, admission, (operation) => {
    const hints = resolved(operation, requests);
    const copy = structuredClone(hints);
    if (contentStamp(copy) !== contentStamp(hints)) throw new Error(TRAJECTORY_SENTENCES.hints);
    return copy;
  });
}

const CONTROL_KEYS = ['layerId', 'startX', 'startY', 'endX', 'endY'];

/** Reads the per-track controls once: plain records with a distinct layer and four finite numbers. */
export function readCubicControls(controls: unknown, layers: number): CubicControls[] {
  if (!Array.isArray(controls)) throw new Error(TRAJECTORY_SENTENCES.controls);
  const length = controls.length;
  if (length < 1 || length > layers) throw new Error(TRAJECTORY_SENTENCES.controlCount);
  const read: CubicControls[] = [];
  for (let index = 0; index < length; index += 1) {
    const entry: unknown = controls[index];
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry) || Object.keys(entry).some((key) => !CONTROL_KEYS.includes(key))) {
      throw new Error(TRAJECTORY_SENTENCES.controlKeys);
    }
    const { layerId, startX, startY, endX, endY } = entry as Record<string, unknown>;
    const numbers = [startX, startY, endX, endY];
    if (
      typeof layerId !== 'string' ||
      layerId === '' ||
      read.some((control) => control.layerId === layerId) ||
      !numbers.every((value) => typeof value === 'number' && Number.isFinite(value))
    ) {
      throw new Error(TRAJECTORY_SENTENCES.controlValues);
    }
    read.push({ layerId, startX: startX as number, startY: startY as number, endX: endX as number, endY: endY as number });
  }
  if (controls.length !== length) throw new Error(TRAJECTORY_SENTENCES.controlsChanged);
  return read;
}

/** Prepares the edit: every track's span regenerated over its frames with its start and end controls replaced. */
export function prepareSelectionTrajectories(context: SampledTrajectoryContext, requests: unknown, controls: unknown, admission: TrajectoryAdmission): PreparedTrajectoryEdit {
  return operate(context, admission, (operation) => {
    const { selection, snapshot, check } = operation;
    const units = readUnits(requests, selection.choices.length);
    const read = readCubicControls(controls, snapshot.layers.length);
    const { owner, routes } = resolved(operation, units);
    if (read.length !== routes.length || routes.some((route) => !read.some((control) => control.layerId === route.layerId))) {
      throw new Error(TRAJECTORY_SENTENCES.everyTrack);
    }
    const trajectories = routes.map((route): TrackRoute => {
      const { startX, startY, endX, endY } = read.find((control) => control.layerId === route.layerId)!;
      const path: MotionPath = { ...route.path, startX, startY, endX, endY };
      if (contentStamp(path) === contentStamp(route.path)) throw new Error(TRAJECTORY_SENTENCES.unchanged);
      return { ...route, path };
    });
    const candidate = selection.prepareTrajectories(
      units,
      trajectories.map((route) => ({ layerId: route.layerId, shapeId: route.shapeId, path: route.path })),
      { validate: check },
    );
    const frozen = { snapshot, candidate, owner, trajectories };
    const stamp = contentStamp(frozen);
    const prepared: PreparedTrajectoryEdit = Object.freeze({
      kind: 'selection-trajectories' as const,
      ...frozen,
      validate() {
        if (prepared.snapshot !== snapshot || prepared.candidate !== candidate || prepared.owner !== owner || prepared.trajectories !== trajectories) {
          throw new Error(TRAJECTORY_SENTENCES.prepared);
        }
        if (contentStamp({ snapshot, candidate, owner, trajectories }) !== stamp) throw new Error(TRAJECTORY_SENTENCES.prepared);
        admit(admission);
        context.validate(true);
      },
    });
    preparedEdits.set(prepared, { context, admission, frame: context.frame });
    check();
    return prepared;
  });
}

function registered(prepared: unknown): PreparedState {
  const state = preparedEdits.get(prepared as PreparedTrajectoryEdit);
  if (state === undefined) throw new Error(TRAJECTORY_SENTENCES.registered);
  return state;
}

/** Re-checks a prepared edit: its frozen data, its admission and the context it was made from. */
export function admitPreparedTrajectories(prepared: PreparedTrajectoryEdit): void {
  registered(prepared);
  prepared.validate();
  validateProject(prepared.candidate);
  prepared.validate();
}

/** The stage's artwork of the prepared candidate at the context's frame. */
export function samplePreparedTrajectories(prepared: PreparedTrajectoryEdit): SampledStageSample {
  const { context, frame } = registered(prepared);
  admitPreparedTrajectories(prepared);
  const pose = context.sample(prepared.candidate, frame);
  prepared.validate();
  return pose;
}

const finitePoint = (point: Point) => Number.isFinite(point.x) && Number.isFinite(point.y);

/** The topmost visible artwork under a point of the sampled scene, with its layer. */
function topmostAt(project: Project, scene: SampledStageSample['scene'], point: Point): { layerId: string; shape: Shape } | undefined {
  for (let index = project.layers.length - 1; index >= 0; index -= 1) {
    const layer = project.layers[index];
    const shapes = scene.find((item) => item.layerId === layer.id)?.key.shapes ?? [];
    for (let at = shapes.length - 1; at >= 0; at -= 1) {
      const shape = shapes[at];
      if (shape.opacity === 0) continue;
      if (hitTestShape(shape, point, 0)) return { layerId: layer.id, shape };
    }
  }
  return undefined;
}

/** The start or end control of a selected track: the leader's stored position at that end plus the saved offset. */
export function locateSelectionCubicControl(
  context: SampledTrajectoryContext,
  requests: unknown,
  layerId: unknown,
  role: unknown,
  admission: TrajectoryAdmission,
  pointer?: Point,
): CubicControlHandle {
  if (typeof layerId !== 'string' || layerId === '' || (role !== 'start' && role !== 'end') || (pointer !== undefined && !finitePoint(pointer))) {
    throw new Error(TRAJECTORY_SENTENCES.handle);
  }
  return operate(context, admission, (operation) => {
    const { owner, routes } = resolved(operation, requests);
    const route = routes.find((candidate) => candidate.layerId === layerId);
    if (route === undefined) throw new Error(TRAJECTORY_SENTENCES.track);
    const anchor = trackControlAnchor(operation.snapshot, route, role);
    const offset = cubicOffset(route.path, role);
    const point = { x: anchor.x + offset.x, y: anchor.y + offset.y };
    if (![anchor, offset, point].every(finitePoint)) throw new Error(TRAJECTORY_SENTENCES.overflow);
    const track = owner.tracks.find((candidate) => candidate.layerId === layerId)!;
    let available = true;
    if (pointer !== undefined) {
      const top = topmostAt(operation.snapshot, operation.selection.scene, pointer);
      available = top === undefined || (top.layerId === layerId && track.shapeIds.includes(top.shape.id));
    }
    const handle: CubicControlHandle = {
      layerId,
      role,
      shapeId: route.shapeId,
      anchor,
      offset,
      point,
      available,
      requests: readUnits(requests, operation.selection.choices.length),
      trackIds: owner.tracks.map((candidate) => candidate.layerId),
    };
    const copy = structuredClone(handle);
    if (contentStamp(copy) !== contentStamp(handle)) throw new Error(TRAJECTORY_SENTENCES.geometry);
    return copy;
  });
}

/** What a publication shows once it stands on the published document. */
export interface TrajectoryReadout {
  revision: number;
  text: string;
}

/** The editor around the store as a trajectory publication reads it; `blocked` holds while anything else holds the editor. */
export interface TrajectoryPublicationEditor extends SampledPublicationEditor {
  blocked(): boolean;
  /** The editor's state that a publication must find unchanged (stage policy, set, pick, preparation…), as text. */
  signature(): string;
}

/** The readout of a published edit: units, tracks and artwork members. */
export function trajectoryReadoutText(owner: ResolvedSampledSelection): string {
  const members = owner.tracks.reduce((sum, track) => sum + track.shapeIds.length, 0);
  return `Trajectory · ${owner.units.length} units · ${owner.tracks.length} tracks · ${members} artwork members`;
}

/** Publishes a prepared edit as one undo step "Edit sampled selection trajectories"; answers the readout. */
export function publishSelectionTrajectories(editor: TrajectoryPublicationEditor, prepared: PreparedTrajectoryEdit, admission: TrajectoryAdmission): TrajectoryReadout {
  const store = editor.store();
  const state = store.state;
  const captured = () => [store, state.document.peek(), state.revision.peek(), state.frame.peek(), editor.signature()] as const;
  const first = captured();
  const text = JSON.stringify(first[1]);
  registered(prepared);
  admitPreparedTrajectories(prepared);
  if (typeof admission !== 'function') throw new Error(TRAJECTORY_SENTENCES.callable);
  admit(admission);
  const now = captured();
  if (editor.store() !== store || editor.blocked() || now.some((value, index) => value !== first[index]) || JSON.stringify(state.document.peek()) !== text) {
    throw new Error(TRAJECTORY_SENTENCES.publication);
  }
  const { owner } = prepared;
  const tracks = owner.tracks.map((track) => ({ layerId: track.layerId, shapeIds: [...track.shapeIds] }));
  installPreparedEdit(
    editor,
    prepared,
    TRAJECTORY_UNDO_LABEL,
    { frame: owner.frame, layerId: tracks[0].layerId, selection: tracks[0].shapeIds },
    () => {
      editor.leaveSampledStage();
      editor.chooseSelectTool();
    },
    () => editor.selectAcrossLayers(tracks),
  );
  return { revision: state.revision.peek(), text: trajectoryReadoutText(owner) };
}
