// The clock engine of Test live movie: a document with live motion presented
// tick by tick. Every tick advances the movie clips by one frame (on the
// seconds tick ÷ fps); the root position advances with the tick only while the
// root plays. Root frames come from the live stage source; the movie clips run
// on the clocks of the stored timelines, so live motion moves clips without
// restarting them. Each state is resolved with the pointer input into a frozen
// presentation and a prepared layer scene. Every step proves that the source
// is unchanged; a failed step leaves the player failed until it restarts.
import { adoptFrozenSnapshot, cloneJson, contentStamp, freezeSnapshot, isPlainRecord, isThenable } from '../base/plainData';
import { hideGuideLayers } from '../document/project';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hitTestShape } from '../geometry/hitTesting';
import { hitButtonAt, type ButtonEntry, type ButtonToken } from '../presentation/buttonSamplers';
import { createLiveStageSource, type LiveStageSource } from '../presentation/liveStageSource';
import { createMoviePoseClock, type MoviePose } from '../presentation/moviePoseClock';
import { createPresentationSampler, type ResolvedPresentation } from '../presentation/resolvedPresentation';
import { disposeLayerScene, prepareLayerScene, type LayerSceneToken } from './layerScenes';

export interface LiveMovieInput {
  readonly over: ButtonToken | null;
  readonly down: ButtonToken | null;
}

/** One presented tick: frozen; only the latest state of the player is accepted back. */
export interface LiveMovieState {
  readonly tick: number;
  readonly position: number;
  /** position mod duration */
  readonly frame: number;
  /** tick ÷ fps */
  readonly seconds: number;
  readonly input: LiveMovieInput;
  readonly presentation: ResolvedPresentation;
}

export interface LiveMoviePlayer {
  current(input: LiveMovieInput): LiveMovieState;
  advance(rootPlaying: boolean, input: LiveMovieInput): LiveMovieState;
  restart(): LiveMovieState;
  assertCurrent(state: LiveMovieState): void;
  scene(state: LiveMovieState): LayerSceneToken;
  /** The topmost presented button under a document point, as a detached copy. */
  pick(state: LiveMovieState, point: { x: number; y: number }): ButtonEntry | null;
  dispose(): void;
}

export const LIVE_MOVIE_CLOSED = 'Live movie session closed.';
export const LIVE_MOVIE_SOURCE_CHANGED = 'Live movie source changed. Reopen the preview.';
export const LIVE_MOVIE_FAILED = 'Live movie clock phase failed. Restart the session.';
const NOT_CURRENT = 'Choose the current privately owned movie phase.';
const NOT_A_BUTTON = 'Choose a button from the original visible movie phase.';

/** The stage of one root frame: the sampled pose and what draws and picks it. */
interface StageFrame {
  frame: number;
  /** The frame document (live spans sampled, opacity bindings applied) as the movie pose clock captured it. */
  pose: MoviePose;
}

interface StateRecord {
  generation: number;
  scene: LayerSceneToken;
  stage: StageFrame;
}

/** Reads an input record: only `over` and `down`, each a token or null. */
function readInput(value: unknown): LiveMovieInput {
  if (!isPlainRecord(value) || !Object.keys(value).every((key) => key === 'over' || key === 'down')) throw new Error('Invalid live movie input.');
  const over = value.over ?? null;
  const down = value.down ?? null;
  if ((over !== null && typeof over !== 'string') || (down !== null && typeof down !== 'string')) throw new Error('Invalid live movie input.');
  return Object.freeze({ over, down });
}

const EMPTY_INPUT: LiveMovieInput = Object.freeze({ over: null, down: null });

/**
 * Creates the player of one document from `startFrame`. `options.validate`
 * runs before every step and must stay synchronous; it throws when the
 * caller's view of the document changed.
 */
export function createLiveMoviePlayer(project: Project, startFrame: number, options: { validate?: () => unknown } = {}): LiveMoviePlayer {
  const given: unknown = options;
  if (!isPlainRecord(given) || !Object.keys(given).every((key) => key === 'validate')) throw new Error('Invalid live movie admission.');
  const validate = given.validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error('Invalid live movie validator.');
  validateProject(project);
  // The editor's documents are deeply frozen: registered as a snapshot, the
  // source check of every step compares a remembered stamp.
  adoptFrozenSnapshot(project);
  const stamp = contentStamp(project);
  if (!Number.isSafeInteger(startFrame) || startFrame < 0 || startFrame >= project.duration) throw new Error('Choose an exact live movie starting frame.');
  const copy = cloneJson(project);
  if (contentStamp(copy) !== stamp) throw new Error('Live movie original clone changed.');
  const source = freezeSnapshot(hideGuideLayers(copy));
  const sourceStamp = contentStamp(source);
  /** The stored timelines: the button lifetimes run on them. */
  const stored = freezeSnapshot({ ...source, layers: source.layers.map(({ liveMotionSpans: _spans, ...layer }) => layer) });
  const poses = createMoviePoseClock(() => ({ project: source, revision: 0 }));
  const foreground = new Set(source.layers.filter((layer) => (layer.liveMotionSpans?.length ?? 0) > 0).map((layer) => layer.id));
  const order = new Map(source.layers.map((layer, index) => [layer.id, index]));
  let live: LiveStageSource | undefined;

  let sampler = createPresentationSampler(stored, true);
  let stage: StageFrame | undefined;
  let phase: LiveMovieState | undefined;
  let rootPlaying = true;
  let generation = 0;
  let failed = false;
  let closed = false;
  let admitting = false;
  let stepping = false;
  const records = new WeakMap<LiveMovieState, StateRecord>();

  const close = () => {
    closed = true;
    live?.dispose();
    live = undefined;
    poses.dispose();
    const record = phase && records.get(phase);
    if (record) disposeLayerScene(record.scene);
    phase = undefined;
    stage = undefined;
  };

  /** Admission before every operation: open, not re-entered, the caller's view and the source unchanged. */
  const admit = (restarting: boolean) => {
    if (closed) throw new Error(LIVE_MOVIE_CLOSED);
    if (admitting) throw new Error('Live movie admission cannot reenter.');
    admitting = true;
    try {
      if (validate && isThenable((validate as () => unknown)())) throw new Error('Live movie admission must be synchronous.');
      if (contentStamp(project) !== stamp || contentStamp(source) !== sourceStamp) {
        close();
        throw new Error(LIVE_MOVIE_SOURCE_CHANGED);
      }
      if (failed && !restarting) throw new Error(LIVE_MOVIE_FAILED);
    } finally {
      admitting = false;
    }
  };

  /** The sampled pose of a root frame, captured by the movie pose clock: it keeps the stored clocks and library. */
  const stageAt = (frame: number): StageFrame => {
    if (stage?.frame === frame) return stage;
    live ??= createLiveStageSource(() => ({ project: source, revision: 0 }));
    stage = { frame, pose: poses.capture(live.sample(frame).project) };
    return stage;
  };

  const checkTokens = (input: LiveMovieInput) => {
    const known = new Set((phase?.presentation.buttons ?? []).map((entry) => entry.token));
    for (const token of [input.over, input.down]) if (token !== null && !known.has(token)) throw new Error(NOT_A_BUTTON);
  };

  /** Resolves one tick with the input; a hovered or pressed button that vanished or changed is dropped. */
  const present = (tick: number, position: number, input: LiveMovieInput, playing: boolean): LiveMovieState => {
    const seconds = tick / source.fps;
    if (!Number.isSafeInteger(tick) || !Number.isSafeInteger(position) || !Number.isFinite(seconds) || !Number.isSafeInteger(Math.floor(seconds * source.fps + 0.0000001))) {
      throw new Error('Live movie clock exceeds its exact range.');
    }
    const frame = position % source.duration;
    const shown = stageAt(frame);
    const { frames, origins } = poses.sample(shown.pose, frame, seconds, position);
    const previous = new Map((phase?.presentation.buttons ?? []).map((entry) => [entry.token, contentStamp(entry.shape)]));
    const resolve = (over: ButtonToken | null, down: ButtonToken | null) =>
      sampler.sample(frame, position, seconds, frames, origins, shown.pose.project, { hover: over, pressed: down, entrySeconds: playing ? seconds : null });
    let sample = resolve(input.over, input.down);
    const kept = (token: ButtonToken | null) => {
      if (token === null) return null;
      const entry = sample.snapshot.buttons.find((candidate) => candidate.token === token);
      if (!entry || sample.restarted.includes(token)) return null;
      const before = previous.get(token);
      return before === undefined || before === contentStamp(entry.shape) ? token : null;
    };
    const over = kept(input.over);
    const down = kept(input.down);
    if (over !== input.over || down !== input.down) sample = resolve(over, down);
    const view = sample.snapshot;
    const presentation = view.presentation(undefined, view.stateClocks);
    // The presentation's layers are frozen records of a layer id and its shapes: the scene takes them over.
    const scene = prepareLayerScene(shown.pose.project, frame, [], () => presentation.layers, {
      validate: () => {
        if (contentStamp(source) !== sourceStamp) throw new Error(LIVE_MOVIE_SOURCE_CHANGED);
      },
    });
    const state: LiveMovieState = Object.freeze({ tick, position, frame, seconds, input: Object.freeze({ over, down }), presentation });
    generation += 1;
    records.set(state, { generation, scene, stage: shown });
    return state;
  };

  const run = (kind: 'current' | 'advance' | 'restart', playing: unknown, given: unknown): LiveMovieState => {
    admit(kind === 'restart');
    if (stepping) throw new Error('Live movie phase cannot reenter.');
    stepping = true;
    const before = phase;
    try {
      if (kind === 'restart') {
        poses.reset();
        sampler = createPresentationSampler(stored, true);
        stage = undefined;
        live?.dispose();
        live = undefined;
        failed = false;
        rootPlaying = true;
        phase = undefined;
        return adopt(present(0, startFrame, EMPTY_INPUT, true), before);
      }
      const input = readInput(given);
      if (kind === 'advance') {
        if (typeof playing !== 'boolean') throw new Error('Choose an explicit root playback policy.');
        rootPlaying = playing;
      }
      checkTokens(input);
      const stepped = kind === 'advance' && phase !== undefined;
      const tick = phase ? phase.tick + (stepped ? 1 : 0) : 0;
      const position = phase ? phase.position + (stepped && rootPlaying ? 1 : 0) : startFrame;
      if (phase && phase.tick === tick && phase.position === position && phase.input.over === input.over && phase.input.down === input.down) {
        return phase;
      }
      const next = present(tick, position, input, rootPlaying);
      if (JSON.stringify(readInput(given)) !== JSON.stringify(input)) throw new Error('Live movie input changed.');
      if (phase !== before) throw new Error('Live movie phase changed.');
      return adopt(next, before);
    } catch (error) {
      if (!closed) failed = true;
      throw error;
    } finally {
      stepping = false;
    }
  };

  /** Makes `next` the current state; the scene of the state it replaces is disposed. */
  const adopt = (next: LiveMovieState, before: LiveMovieState | undefined): LiveMovieState => {
    const old = before && records.get(before);
    if (old) disposeLayerScene(old.scene);
    phase = next;
    return next;
  };

  const recordOf = (state: LiveMovieState): StateRecord => {
    const record = records.get(state);
    if (!record || state !== phase || record.generation !== generation) throw new Error(NOT_CURRENT);
    return record;
  };

  return {
    current: (input) => run('current', undefined, input),
    advance: (playing, input) => run('advance', playing, input),
    restart: () => run('restart', undefined, undefined),
    assertCurrent(state) {
      admit(false);
      recordOf(state);
    },
    scene(state) {
      admit(false);
      return recordOf(state).scene;
    },
    pick(state, point) {
      admit(false);
      recordOf(state);
      if (!isPlainRecord(point) || !Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error('Choose a finite movie pointer.');
      const at = { x: point.x, y: point.y };
      const found = hitButtonAt(state.presentation.buttons, at);
      if (point.x !== at.x || point.y !== at.y) throw new Error('Live movie pointer changed.');
      if (!found) return null;
      const below = order.get(found.layerId) ?? -1;
      const covered = state.presentation.layers.some(
        (layer) => foreground.has(layer.layerId) && (order.get(layer.layerId) ?? -1) > below && layer.shapes.some((shape) => shape.opacity !== 0 && hitTestShape(shape, at, 0)),
      );
      return covered ? null : cloneJson(found);
    },
    dispose: close,
  };
}
