// Several sampled units of a symbol edited at once: the symbol's layers run
// as a temporary project for the live motion selection engine, the unit
// requests it takes are read once into exact copies, its result converts back
// into a definition that must stay identical until it is admitted, and the
// selection context ties a preparation to the stage state it was made in.
import { cloneJson, contentStamp, hasNonFiniteNumber, isThenable } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import { createProject } from '../document/project';
import type { Point, Project, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { captureSampledSelection, type SampledChoice, type SampledSceneItem, type SampledUnitRequest } from '../motion/sampledCapture';
import type { PivotedSampledSelection, ResolvedSampledSelection } from '../motion/sampledUnits';
import {
  CUBIC_DRAFT_SENTENCES,
  selectionTrackRoutes,
  trackControlAnchor,
  trajectoryDraftsUsable,
  type CubicControls,
  type TrajectoryTrack,
} from '../motion/selectionTrajectoryRoutes';
import { projectToSymbolDefinition } from './symbolTimelineProject';

export const SELECTION_SOURCE = 'Supply an original symbol definition, complete library/assets, revision and frame.';
export const SELECTION_LIBRARY = 'Supply the complete original symbol library with one target identity.';
export const TRACKS_CHANGED = 'Original animated symbol tracks changed.';
export const UNIT_REQUESTS = 'Choose actual original isolated unit requests.';
export const UNIT_COUNT = 'Choose original isolated sampled units.';
export const REQUESTS_CHANGED = 'The isolated selection changed while being read.';
export const CONTEXT_REUSED = 'Isolated selection preparation cannot reenter or reuse an invalidated context.';
export const ADMISSION_REUSED = 'Isolated selection admission cannot reenter or reuse an invalidated context.';
export const CONTEXT_STATE = 'The original isolated selection context changed. Select it again.';
export const ADMISSION_SYNC = 'Isolated selection admission must be synchronous.';
export const SELECTION_SOURCE_CHANGED = 'The original isolated selection source changed.';
export const ADMISSION_REENTERED = 'Isolated selection admission reentered.';
export const ENCLOSING_CALLABLE = 'Enclosing validation must be callable.';
export const ENCLOSING_SYNC = 'Enclosing validation must be synchronous.';
export const TRAJECTORY_PUBLISHER = 'Use the dedicated isolated trajectory publisher.';
export const TRAJECTORIES_BEFORE_CONVERSION = 'Prepared isolated trajectories changed before conversion.';
export const TRAJECTORIES_DURING_ADMISSION = 'Prepared isolated trajectories changed during final admission.';
export const SKEW_NONFINITE = 'The isolated skew source or candidate contains nonfinite original values.';

/** What a prepared selection edit says when its candidate or owner moved before admission. */
export const PREPARED_CHANGED = {
  translation: 'The prepared isolated selection candidate changed. Prepare it again.',
  owner: 'The prepared isolated selection owner changed. Select it again.',
  rotation: 'The prepared isolated rotation candidate or owner changed. Prepare it again.',
  scale: 'The prepared isolated scale candidate or owner changed. Prepare it again.',
  skew: 'The prepared isolated skew candidate or owner changed. Prepare it again.',
} as const;

/** What a result kind says when it changed on the way back into a definition. */
export const CONVERSION_CHANGED = {
  trajectories: 'Prepared isolated trajectories changed during conversion/cloning.',
  rotation: 'Prepared isolated rotation changed during conversion/cloning.',
  scale: 'Prepared isolated scaling changed during conversion/cloning/admission.',
  skew: 'Prepared isolated shearing changed during conversion/cloning/admission.',
  translation: 'Prepared isolated translation changed during conversion/cloning.',
} as const;
export type SelectionKind = keyof typeof CONVERSION_CHANGED;

export interface SymbolSelectionSource {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  assets: Project['assets'];
  revision: number;
  frame: number;
}

/** Checks the source and builds the temporary project on which the selection engine runs. */
export function symbolSelectionProject(source: SymbolSelectionSource): Project {
  const { definition, symbols, assets, revision, frame } = source ?? ({} as SymbolSelectionSource);
  if (
    typeof definition !== 'object' ||
    definition === null ||
    !definition.timeline ||
    !Array.isArray(symbols) ||
    !Array.isArray(assets) ||
    !Number.isSafeInteger(revision) ||
    revision < 0 ||
    !Number.isSafeInteger(frame) ||
    frame < 0 ||
    frame >= symbolDuration(definition)
  ) {
    throw new Error(SELECTION_SOURCE);
  }
  if (symbols.filter((symbol) => symbol?.id === definition.id).length !== 1) throw new Error(SELECTION_LIBRARY);
  const project = createProject(definition.name);
  project.duration = symbolDuration(definition);
  project.layers = cloneJson(symbolLayers(definition)).map((layer) => ({ ...layer, drawingMode: layer.drawingMode ?? 'object' }));
  project.assets = cloneJson(assets as Project['assets']);
  project.symbols = cloneJson(symbols.map((symbol) => (symbol.id === definition.id ? definition : symbol)));
  validateProject(project);
  validateProject({ ...project, symbols: project.symbols.filter((symbol) => symbol.id !== definition.id) });
  return project;
}

/** Reads the unit requests once: 1 to `choices` entries, each copied as {layerId, shapeId}. */
export function readUnitRequests(requests: unknown, choices: number): { layerId: string; shapeId: string }[] {
  if (!Array.isArray(requests)) throw new Error(UNIT_REQUESTS);
  const length = requests.length;
  if (length < 1 || length > choices) throw new Error(UNIT_COUNT);
  const out: { layerId: string; shapeId: string }[] = [];
  for (let index = 0; index < length; index += 1) {
    const request = requests[index] as { layerId?: unknown; shapeId?: unknown } | null;
    if (typeof request !== 'object' || request === null || typeof request.layerId !== 'string' || typeof request.shapeId !== 'string') throw new Error(UNIT_REQUESTS);
    out.push({ layerId: request.layerId, shapeId: request.shapeId });
  }
  if (requests.length !== length) throw new Error(REQUESTS_CHANGED);
  return out;
}

/** Runs an optional enclosing check: it must be a function answering synchronously. */
export function runEnclosing(validate: unknown): void {
  if (validate === undefined) return;
  if (typeof validate !== 'function') throw new Error(ENCLOSING_CALLABLE);
  if (isThenable(validate())) throw new Error(ENCLOSING_SYNC);
}

/**
 * Turns the engine's project back into a definition: the base layer first and a timeline present, layers whose
 * drawing mode was absent keep it absent; the result is validated and must survive cloning unchanged.
 */
export function selectionResultToDefinition(definition: SymbolDefinition, project: Project, kind: SelectionKind = 'trajectories'): SymbolDefinition {
  if (project.layers[0]?.id !== BASE_LAYER_ID || !definition.timeline) throw new Error(TRACKS_CHANGED);
  const absent = new Set(symbolLayers(definition).filter((layer) => layer.drawingMode === undefined).map((layer) => layer.id));
  const layers = project.layers.map((layer) => {
    if (!absent.has(layer.id)) return layer;
    const { drawingMode: _mode, ...rest } = layer;
    return rest;
  });
  const stamp = contentStamp(layers);
  const converted = projectToSymbolDefinition(definition, { ...project, layers }, true);
  const copy = cloneJson(converted);
  if (contentStamp(layers) !== stamp || contentStamp(copy) !== contentStamp(converted)) throw new Error(CONVERSION_CHANGED[kind]);
  return copy;
}

/** The stage state a selection context is made from. */
export interface SelectionStageState {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  assets: Project['assets'];
  frame: number;
  revision: number;
  /** The editing-mode counter: it moves whenever the stage's editing mode changes. */
  mode: number;
  groups: boolean;
  pick: unknown;
  presentation: unknown;
  blocked: boolean;
}

export interface SelectionContext {
  readonly source: SymbolSelectionSource;
  operation<T>(step: () => T): T;
  validate(): void;
  validateCandidate(candidate: SymbolDefinition): void;
}

/**
 * The context through which the selection-set panel prepares and admits: none while the stage is blocked; a
 * preparation or admission that re-enters, or any use after an invalidated admission, invalidates it for good.
 */
export function openSelectionContext(
  read: () => SelectionStageState,
  enclosing: () => void,
  validateCandidate: (candidate: SymbolDefinition) => void,
): SelectionContext | null {
  const start = { ...read() };
  if (start.blocked) return null;
  const stamp = JSON.stringify([start.definition, start.symbols, start.assets]);
  let invalid = false;
  let preparing = false;
  let admitting = false;
  let reentered = false;
  const fields = ['definition', 'symbols', 'assets', 'frame', 'revision', 'mode', 'groups', 'pick', 'presentation'] as const;
  return {
    source: { definition: start.definition, symbols: start.symbols, assets: start.assets, revision: start.revision, frame: start.frame },
    operation(step) {
      if (invalid || preparing) {
        invalid = true;
        throw new Error(CONTEXT_REUSED);
      }
      preparing = true;
      try {
        return step();
      } finally {
        preparing = false;
      }
    },
    validate() {
      if (invalid || admitting) {
        invalid = true;
        reentered = true;
        throw new Error(ADMISSION_REUSED);
      }
      admitting = true;
      try {
        const now = read();
        if (now.blocked || fields.some((field) => now[field] !== start[field])) throw new Error(CONTEXT_STATE);
        const answer: unknown = enclosing();
        if (typeof answer === 'object' && answer !== null && typeof (answer as { then?: unknown }).then === 'function') throw new Error(ADMISSION_SYNC);
        if (JSON.stringify([now.definition, now.symbols, now.assets]) !== stamp) throw new Error(SELECTION_SOURCE_CHANGED);
        if (reentered) throw new Error(ADMISSION_REENTERED);
      } catch (error) {
        invalid = true;
        throw error;
      } finally {
        admitting = false;
      }
    },
    validateCandidate(candidate) {
      const answer: unknown = validateCandidate(candidate);
      if (typeof answer === 'object' && answer !== null && typeof (answer as { then?: unknown }).then === 'function') throw new Error(ADMISSION_SYNC);
    },
  };
}

/** A prepared selection edit as the panel publishes it. */
export interface PreparedSelection {
  kind: SelectionKind | 'symbol-selection-trajectories';
  candidate: SymbolDefinition;
  /** The definition the edit was prepared from and the resolved units it edits. */
  snapshot?: SymbolDefinition;
  owner?: ResolvedSampledSelection;
  frame: number;
  /** Edited tracks with their edited members, in track order. */
  tracks: { layerId: string; shapeIds: string[] }[];
  units: number;
  /** The rotation, scale or skew with its pivot, for the readout. */
  transform?: { degrees?: number; x?: number; y?: number; axis?: 'x' | 'y'; pivot: { x: number; y: number } };
  validate(): void;
}

/** What every prepared selection edit records of its start: the definition it was prepared from, the candidate, and the units it edits. */
function preparedBasis(context: SelectionContext, candidate: SymbolDefinition, owner: ResolvedSampledSelection) {
  return {
    snapshot: cloneJson(context.source.definition),
    candidate,
    owner,
    frame: owner.frame,
    tracks: owner.tracks.map((track) => ({ layerId: track.layerId, shapeIds: [...track.shapeIds] })),
    units: owner.units.length,
  };
}

/** The readout shown after a selection edit was admitted. */
export function selectionReadout(prepared: PreparedSelection): string {
  const members = prepared.tracks.reduce((sum, track) => sum + track.shapeIds.length, 0);
  const t = prepared.transform;
  const pivot = t ? ` about (${t.pivot.x}, ${t.pivot.y})` : '';
  if (prepared.kind === 'rotation' && t) return `Rotation ${t.degrees}°${pivot}`;
  if (prepared.kind === 'scale' && t) return `Scale ${t.x} × ${t.y}${pivot}`;
  if (prepared.kind === 'skew' && t) return `Skew ${t.axis} ${t.degrees}°${pivot}`;
  return `Trajectory · ${prepared.units} units · ${prepared.tracks.length} tracks · ${members} artwork members`;
}

export interface SymbolSelectionOptions {
  /** The enclosing check: called synchronously between the engine's steps; a thrown error ends the step. */
  validate?: () => void;
}

/** The selection engine of the sampled stage run over a symbol: its answers are definitions, not projects. */
export interface SymbolSelection {
  readonly frame: number;
  readonly scene: SampledSceneItem[];
  readonly choices: SampledChoice[];
  resolveSelection(requests: unknown, options?: SymbolSelectionOptions): ResolvedSampledSelection;
  resolveRotation(requests: unknown, options?: SymbolSelectionOptions): PivotedSampledSelection;
  resolveScale(requests: unknown, options?: SymbolSelectionOptions): PivotedSampledSelection;
  resolveSkew(requests: unknown, options?: SymbolSelectionOptions): PivotedSampledSelection;
  prepareTranslation(requests: unknown, offset: Point, options?: SymbolSelectionOptions): SymbolDefinition;
  prepareRotation(requests: unknown, degrees: number, options?: SymbolSelectionOptions): SymbolDefinition;
  prepareScale(requests: unknown, x: number, y: number, options?: SymbolSelectionOptions): SymbolDefinition;
  prepareSkew(requests: unknown, axis: 'x' | 'y', degrees: number, options?: SymbolSelectionOptions): SymbolDefinition;
  /** Whole-track paths, one per selected track, named by the track's first member. */
  prepareTrajectories(requests: unknown, paths: readonly { layerId: string; shapeId: string; path: MotionPath }[], options?: SymbolSelectionOptions): SymbolDefinition;
  /** The chosen units as whole tracks: each track's saved route, where its controls hang and its member count. */
  trajectoryTracks(requests: unknown, options?: SymbolSelectionOptions): { owner: ResolvedSampledSelection; tracks: TrajectoryTrack[] };
  assertCurrent(): void;
  dispose(): void;
}

/** Turns the symbol side's enclosing check into the engine's option, refusing a check that is not a function. */
function engineOptions(options: SymbolSelectionOptions | undefined) {
  const validate = options?.validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error(ENCLOSING_CALLABLE);
  return { validate: () => runEnclosing(validate) };
}

/**
 * "Select multiple units" over a symbol: the selection engine runs on the symbol's temporary project, bound to the
 * very source objects it was captured from; every prepared project converts back into a definition.
 */
export function captureSampledSymbolSelection(read: () => SymbolSelectionSource): SymbolSelection {
  const first = read();
  const project = symbolSelectionProject(first);
  const { definition, revision, frame } = first;
  const stamp = JSON.stringify([first.definition, first.symbols, first.assets]);
  const engine = captureSampledSelection(() => {
    const now = read();
    if (
      now?.definition !== first.definition ||
      now.symbols !== first.symbols ||
      now.assets !== first.assets ||
      now.revision !== revision ||
      now.frame !== frame ||
      JSON.stringify([now.definition, now.symbols, now.assets]) !== stamp
    ) {
      throw new Error(SELECTION_SOURCE_CHANGED);
    }
    return { project, revision, frame };
  });
  const requestsOf = (requests: unknown): SampledUnitRequest[] => readUnitRequests(requests, engine.choices.length);
  const back = (result: Project, kind: SelectionKind): SymbolDefinition => selectionResultToDefinition(definition, result, kind);
  return {
    frame,
    get scene() {
      return engine.scene;
    },
    get choices() {
      return engine.choices;
    },
    resolveSelection: (requests, options) => engine.resolveSelection(requestsOf(requests), engineOptions(options)),
    resolveRotation: (requests, options) => engine.resolveRotation(requestsOf(requests), engineOptions(options)),
    resolveScale: (requests, options) => engine.resolveScale(requestsOf(requests), engineOptions(options)),
    resolveSkew: (requests, options) => engine.resolveSkew(requestsOf(requests), engineOptions(options)),
    prepareTranslation: (requests, offset, options) => back(engine.prepareTranslation(requestsOf(requests), offset, engineOptions(options)), 'translation'),
    prepareRotation: (requests, degrees, options) => back(engine.prepareRotation(requestsOf(requests), degrees, engineOptions(options)), 'rotation'),
    prepareScale: (requests, x, y, options) => back(engine.prepareScale(requestsOf(requests), x, y, engineOptions(options)), 'scale'),
    prepareSkew: (requests, axis, degrees, options) => back(engine.prepareSkew(requestsOf(requests), axis, degrees, engineOptions(options)), 'skew'),
    prepareTrajectories(requests, paths, options) {
      const result = engine.prepareTrajectories(requestsOf(requests), paths, engineOptions(options));
      const before = contentStamp(result);
      const converted = back(result, 'trajectories');
      if (contentStamp(result) !== before) throw new Error(TRAJECTORIES_BEFORE_CONVERSION);
      return converted;
    },
    trajectoryTracks(requests, options) {
      const owner = engine.resolveSelection(requestsOf(requests), engineOptions(options));
      const tracks = selectionTrackRoutes(project, owner).map((route): TrajectoryTrack => ({
        route,
        anchors: { start: trackControlAnchor(project, route, 'start'), end: trackControlAnchor(project, route, 'end') },
        members: owner.tracks.find((track) => track.layerId === route.layerId)!.shapeIds.length,
      }));
      return cloneJson({ owner, tracks });
    },
    assertCurrent: () => engine.assertCurrent(),
    dispose: () => engine.dispose(),
  };
}

/** One transform of a selection set as the panel requests it. */
export type SymbolSelectionEdit =
  | { kind: 'translation'; offset: Point }
  | { kind: 'rotation'; degrees: number }
  | { kind: 'scale'; x: number; y: number }
  | { kind: 'skew'; axis: 'x' | 'y'; degrees: number };

/**
 * Prepares one transform of the chosen units through the selection context: the requests are read once, the owner
 * resolved, the candidate prepared and validated by the opener; the answer's `validate` re-checks the context and
 * that neither candidate nor owner moved since.
 */
export function prepareSymbolSelectionEdit(context: SelectionContext, selection: SymbolSelection, requests: unknown, edit: SymbolSelectionEdit): PreparedSelection {
  return context.operation(() => {
    const units = readUnitRequests(requests, selection.choices.length);
    const options = { validate: () => context.validate() };
    const resolveOwner = (): ResolvedSampledSelection | PivotedSampledSelection => {
      if (edit.kind === 'rotation') return selection.resolveRotation(units, options);
      if (edit.kind === 'scale') return selection.resolveScale(units, options);
      if (edit.kind === 'skew') return selection.resolveSkew(units, options);
      return selection.resolveSelection(units, options);
    };
    const owner = resolveOwner();
    const candidate =
      edit.kind === 'translation'
        ? selection.prepareTranslation(units, edit.offset, options)
        : edit.kind === 'rotation'
          ? selection.prepareRotation(units, edit.degrees, options)
          : edit.kind === 'scale'
            ? selection.prepareScale(units, edit.x, edit.y, options)
            : selection.prepareSkew(units, edit.axis, edit.degrees, options);
    if (edit.kind === 'skew' && (hasNonFiniteNumber(context.source.definition) || hasNonFiniteNumber(candidate))) throw new Error(SKEW_NONFINITE);
    context.validateCandidate(candidate);
    const candidateStamp = contentStamp(candidate);
    const ownerStamp = JSON.stringify(owner);
    const pivot = 'pivot' in owner ? { ...owner.pivot } : undefined;
    const transform =
      pivot === undefined
        ? undefined
        : edit.kind === 'rotation'
          ? { degrees: edit.degrees, pivot }
          : edit.kind === 'scale'
            ? { x: edit.x, y: edit.y, pivot }
            : edit.kind === 'skew'
              ? { axis: edit.axis, degrees: edit.degrees, pivot }
              : undefined;
    return {
      kind: edit.kind,
      ...preparedBasis(context, candidate, owner),
      ...(transform ? { transform } : {}),
      validate() {
        context.validate();
        const candidateMoved = contentStamp(candidate) !== candidateStamp;
        const ownerMoved = JSON.stringify(resolveOwner()) !== ownerStamp;
        if (edit.kind !== 'translation' && (candidateMoved || ownerMoved)) throw new Error(PREPARED_CHANGED[edit.kind]);
        if (candidateMoved) throw new Error(PREPARED_CHANGED.translation);
        if (ownerMoved) throw new Error(PREPARED_CHANGED.owner);
      },
    };
  });
}

/**
 * Prepares new cubic controls for every track of the chosen units: every track needs four finite offsets, one of
 * them off its saved path; each track's span is regenerated along its new path (no promotion), and the answer's
 * `validate` re-checks the context and that neither candidate nor owner moved since.
 */
export function prepareSymbolSelectionTrajectories(context: SelectionContext, selection: SymbolSelection, requests: unknown, controls: readonly CubicControls[]): PreparedSelection {
  return context.operation(() => {
    const units = readUnitRequests(requests, selection.choices.length);
    const options = { validate: () => context.validate() };
    const { owner, tracks } = selection.trajectoryTracks(units, options);
    if (!trajectoryDraftsUsable(tracks, controls)) throw new Error(CUBIC_DRAFT_SENTENCES.unusable);
    const paths = tracks.map(({ route }, index) => {
      const { startX, startY, endX, endY } = controls[index];
      return { layerId: route.layerId, shapeId: route.shapeId, path: { ...route.path, startX, startY, endX, endY } };
    });
    const candidate = selection.prepareTrajectories(units, paths, options);
    context.validateCandidate(candidate);
    const candidateStamp = contentStamp(candidate);
    const ownerStamp = JSON.stringify(owner);
    return {
      kind: 'symbol-selection-trajectories',
      ...preparedBasis(context, candidate, owner),
      validate() {
        context.validate();
        if (contentStamp(candidate) !== candidateStamp) throw new Error(TRAJECTORIES_DURING_ADMISSION);
        if (JSON.stringify(selection.resolveSelection(units, options)) !== ownerStamp) throw new Error(PREPARED_CHANGED.owner);
      },
    };
  });
}

/** The sampled artwork of a candidate definition at the source's frame, for a preview on the stage. */
export function sampleSelectionCandidate(source: SymbolSelectionSource, candidate: SymbolDefinition): SampledSceneItem[] {
  const symbols = source.symbols.map((symbol) => (symbol.id === candidate.id ? candidate : symbol));
  const sampled = captureSampledSymbolSelection(() => ({ ...source, definition: candidate, symbols }));
  try {
    return cloneJson(sampled.scene);
  } finally {
    sampled.dispose();
  }
}
