// A script session runs the compiled frame bodies of one timeline tick by
// tick, as playback would, each dispatch in its own bounded engine, and keeps
// what persists between dispatches in one checkpoint. Callers drive it with a
// number of ticks and timed inputs and receive the new checkpoint and one
// presentation record per tick. A failed run keeps nothing of itself.
import { isOwnDataField, isPlainRecord, isThenable } from '../base/plainData';
import type { WorkerLike } from '../base/workerRequest';
import type { ProgramSource, ProgramTimeline } from './compileClient';
import { utf8Length, type DebugFunctionInfo, type StatementLocation } from './frameRecords';
import { runScriptFrame, type FramePause } from './runScriptFrame';
import { applyTextInput, cloneState, createTimeline, readScriptStage, readTextInput, readTextValues, stageRules } from './scriptRuntime';
import type { ScriptLibraryItem, ScriptPlacement, ScriptStageRecord } from './scriptStageKit';
import type { ScriptState, TextInputRecord } from './scriptStateKit';
import type { TimelineCheckpoint } from './scriptTimelineKit';

const TICK_LIMIT = 1_000;
const INPUT_LIMIT = 1_000;
const INPUT_BATCH_LIMIT = 262_144;
const PROGRAM_LIMIT = 262_144;
const ARTWORK_LIMIT = 67_108_864;
const SOUND_CUE_LIMIT = 256;

/** The named placements of the timeline's frames, captured from the document by the preview. */
export interface SessionPlacements {
  identity: unknown;
  at(frame: number): readonly ScriptPlacement[];
  spawnable: readonly string[];
  library: readonly ScriptLibraryItem[];
}

/** Placed-symbol scripts prepared by a preview; they keep their records in the session checkpoint. */
export interface PlacedScripts {
  identity: unknown;
  hasButtons: boolean;
  hasMovieParents: boolean;
  copy(records: unknown, tick: number): unknown[];
  copyMovieParents(list: unknown, tick: number): unknown[];
  copyButtons(value: unknown): unknown;
  /** Checks a host pointer for placed buttons before a run starts. */
  readPointer?(value: unknown): unknown;
  /** Runs the placed instances for the tick of the checkpoint, before the scene's own body. */
  advance(tick: PlacedTick): Promise<PlacedTickResult>;
  /** After the tick's dispatch: keeps what the new frame still shows. */
  finishPresentation(checkpoint: SessionCheckpoint): PlacedTickResult;
}

export interface PlacedTickResult {
  records: unknown[];
  buttons?: unknown;
  movieParents?: unknown[];
  retiredMovieButtons?: unknown[];
}

export interface PlacedTick {
  checkpoint: SessionCheckpoint;
  /** The frame the tick began on, before its seek. */
  frameBeforeSeek: number;
  hostPointer?: unknown;
  signal?: AbortSignal;
  timeoutMs: number;
  admit: () => void;
  openBoundedEngine?: () => WorkerLike;
}

export interface SessionCheckpoint {
  version: 1;
  program: string;
  timeline: TimelineCheckpoint;
  state: ScriptState;
  entryPending: boolean;
  nestedGraphics?: unknown[];
  nestedButtons?: unknown;
  nestedMovieParents?: unknown[];
}

export type StateStop = { path: string[]; equals: null | boolean | number | string } | { path: string[]; comparison: 'lt' | 'lte' | 'gt' | 'gte'; value: number } | { path: string[]; changed: true };

export interface SessionEvent {
  tick: number;
  data: unknown;
  textInput?: TextInputRecord;
}

export interface RunOptions {
  stopAtFrames?: number[];
  stopWhenState?: StateStop[];
  signal?: AbortSignal;
  timeoutMs?: number;
  seeks?: { tick: number; frame: number; playing: boolean }[];
  events?: SessionEvent[];
  hostButtons?: { tick: number; pointer: unknown }[];
  playback?: { tick: number; playing: boolean }[];
}

export interface SessionBreakpoint {
  frame: number;
  source: string;
  points: StatementLocation[];
  functions?: DebugFunctionInfo[];
  onPause(pause: FramePause & { frame: number; tick: number }): void;
}

export interface PresentationRecord {
  frame: number;
  tick: number;
  playing: boolean;
  entryPending: boolean;
  hiddenPlacements?: string[];
  textValues?: Record<string, string> | null;
  placementTransforms?: unknown[];
  spawnedGraphics?: unknown[];
  retiredMovieButtons?: unknown[];
}

export interface RunResult {
  checkpoint: SessionCheckpoint;
  presentation: PresentationRecord[];
  seeks: { tick: number; frame: number; playing: boolean }[];
  events: SessionEvent[];
  playback: { tick: number; playing: boolean }[];
  soundCues?: { tick: number; value: unknown }[];
  stoppedAt?: number;
  stoppedOnState?: number[];
}

export type Admission = () => void;

export interface SessionSetup {
  initialState?: ScriptState;
  namespace?: string;
  stage?: ScriptStageRecord;
  placements?: SessionPlacements;
  allowSound?: boolean;
  placed?: PlacedScripts;
  openBoundedEngine?: () => WorkerLike;
}

export class ScriptFrameExecutionError extends Error {
  readonly frame: number;
  readonly tick: number;
  readonly instrumented: boolean;
  generatedLocation?: { line: number; column: number };
  sourceLocation?: { line: number; column: number };

  constructor(frame: number, tick: number, cause: unknown, instrumented = false) {
    const text = cause instanceof Error ? cause.message : typeof cause === 'string' ? cause : 'Unknown execution failure';
    super(`Frame ${frame + 1}, tick ${tick}: ${text.slice(0, 2_000)}`);
    this.name = 'ScriptFrameExecutionError';
    this.frame = frame;
    this.tick = tick;
    this.instrumented = instrumented;
    const location = (cause as { generatedLocation?: { line: number; column: number } } | null)?.generatedLocation;
    if (location) this.generatedLocation = { ...location };
  }
}

/** The checkpoint with the placed scripts' part of a tick result. */
function withPlaced(checkpoint: SessionCheckpoint, result: PlacedTickResult): SessionCheckpoint {
  const next: SessionCheckpoint = { ...checkpoint, nestedGraphics: result.records };
  if (result.buttons !== undefined) next.nestedButtons = result.buttons;
  if (result.movieParents !== undefined) next.nestedMovieParents = result.movieParents;
  return next;
}

const hasExactly = (value: Record<string, unknown>, keys: string[]) => Object.keys(value).length === keys.length && keys.every((key) => Object.prototype.hasOwnProperty.call(value, key));
const safeTick = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

function admitWith(admission: Admission | undefined): void {
  if (!admission) return;
  const result = admission() as unknown;
  if (isThenable(result)) {
    (result as Promise<unknown>).then(undefined, () => undefined);
    throw new Error('Script source admission must be synchronous.');
  }
}

const STOP_KEYS = new Set(['__proto__', 'prototype', 'constructor']);
function readStateStops(value: unknown): StateStop[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > 32) throw new Error('Invalid script state stops.');
  return value.map((stop) => {
    if (!isPlainRecord(stop) || !Array.isArray(stop.path)) throw new Error('Invalid script state stop.');
    const path = stop.path;
    if (path.length < 1 || path.length > 16 || !path.every((key) => typeof key === 'string' && key.length <= 128 && !STOP_KEYS.has(key))) throw new Error('Invalid script state stop path.');
    if ('changed' in stop) {
      if (!hasExactly(stop, ['path', 'changed']) || stop.changed !== true) throw new Error('Invalid changed script state stop.');
      return { path: [...path], changed: true };
    }
    if ('comparison' in stop) {
      if (!hasExactly(stop, ['path', 'comparison', 'value']) || !['lt', 'lte', 'gt', 'gte'].includes(stop.comparison as string) || typeof stop.value !== 'number' || !Number.isFinite(stop.value))
        throw new Error('Invalid numeric script state stop.');
      return { path: [...path], comparison: stop.comparison as 'lt', value: stop.value };
    }
    const equals = stop.equals;
    if (!hasExactly(stop, ['path', 'equals'])) throw new Error('Invalid script state stop.');
    if (!(equals === null || typeof equals === 'boolean' || (typeof equals === 'number' && Number.isFinite(equals)) || (typeof equals === 'string' && equals.length <= 1_024)))
      throw new Error('Invalid script state stop value.');
    return { path: [...path], equals };
  });
}

/** The value at a path through own properties, and through arrays only by canonical indexes. */
function valueAt(state: ScriptState, path: readonly string[]): { found: boolean; value?: unknown } {
  let current: unknown = state;
  for (const key of path) {
    if (typeof current !== 'object' || current === null) return { found: false };
    if (Array.isArray(current) && !/^(0|[1-9][0-9]*)$/.test(key)) return { found: false };
    if (!Object.prototype.hasOwnProperty.call(current, key)) return { found: false };
    current = (current as Record<string, unknown>)[key];
  }
  return { found: true, value: current };
}

function stopMatches(stop: StateStop, state: ScriptState, initial: { found: boolean; value?: unknown }): boolean {
  const { found, value } = valueAt(state, stop.path);
  if ('changed' in stop) return found !== initial.found || value !== initial.value;
  if (!found) return false;
  if ('equals' in stop) return value === stop.equals;
  if (typeof value !== 'number' || !Number.isFinite(value)) return false;
  return stop.comparison === 'lt' ? value < stop.value : stop.comparison === 'lte' ? value <= stop.value : stop.comparison === 'gt' ? value > stop.value : value >= stop.value;
}

function readTimedList<T extends { tick: number }>(value: unknown, keys: string[], inWindow: (tick: unknown) => boolean, check: (entry: Record<string, unknown>) => boolean, texts: [list: string, entry: string, order: string]): T[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > INPUT_LIMIT) throw new Error(texts[0]);
  let previous = -1;
  return value.map((entry) => {
    if (!isPlainRecord(entry) || !hasExactly(entry, keys) || !inWindow(entry.tick) || !check(entry)) throw new Error(texts[1]);
    if ((entry.tick as number) <= previous) throw new Error(texts[2]);
    previous = entry.tick as number;
    return { ...entry } as T;
  });
}

function readFrameTable(frames: readonly ProgramSource[], duration: number): { frame: number; source: string }[] {
  if (!Array.isArray(frames) || frames.length > 10_000) throw new Error('Invalid script frame table.');
  const table = frames
    .map((entry) => {
      const { frame, source } = (isPlainRecord(entry) ? entry : {}) as { frame?: unknown; source?: unknown };
      if (!Number.isSafeInteger(frame) || (frame as number) < 0 || (frame as number) >= duration || typeof source !== 'string') throw new Error('Invalid script frame source.');
      return { frame: frame as number, source };
    })
    .sort((a, b) => a.frame - b.frame);
  table.forEach((entry, index) => {
    if (index > 0 && table[index - 1].frame === entry.frame) throw new Error('Duplicate script frame source.');
  });
  return table;
}

/** The identity text of a program: what a checkpoint must have been made by to be restored. */
function programIdentity(timeline: TimelineCheckpoint, table: { frame: number; source: string }[], stage: ScriptStageRecord | undefined, setup: SessionSetup): string {
  const { duration, fps, seed, frameLabels } = timeline;
  const identityRecord: Record<string, unknown> = { version: 1, duration, fps, seed };
  if (frameLabels) identityRecord.frameLabels = frameLabels;
  identityRecord.sources = table;
  if (setup.placements) identityRecord.placements = setup.placements.identity;
  if (stage) identityRecord.stage = stage;
  identityRecord.dispatch = 'entry';
  if (setup.namespace !== undefined) identityRecord.namespace = setup.namespace;
  if (setup.allowSound === true) identityRecord.allowSound = true;
  if (setup.placed) identityRecord.nested = setup.placed.identity;
  identityRecord.boundedEngine = true;
  const identity = JSON.stringify(identityRecord);
  if (utf8Length(identity) > PROGRAM_LIMIT) throw new Error('Script program exceeds 256 KiB.');
  return identity;
}

const NESTED_MESSAGES: Record<string, [unexpected: string, invalid: string]> = {
  nestedGraphics: ['Unexpected nested graphic checkpoint.', 'Invalid nested graphic checkpoint.'],
  nestedButtons: ['Unexpected nested button checkpoint.', 'Invalid nested button checkpoint.'],
  nestedMovieParents: ['Unexpected Movie parent checkpoint.', 'Invalid Movie parent checkpoint.'],
};

/** The checker of checkpoints of one program: a copy of a valid checkpoint, or the refusal. */
function checkpointValidator(config: ProgramTimeline, identity: string, placed: PlacedScripts | undefined) {
  const nestedFields: [string, boolean][] = [
    ['nestedGraphics', placed !== undefined],
    ['nestedButtons', placed?.hasButtons === true],
    ['nestedMovieParents', placed?.hasMovieParents === true],
  ];
  return function validate(value: unknown): SessionCheckpoint {
    if (!isPlainRecord(value) || value.version !== 1 || value.program !== identity) throw new Error('Checkpoint belongs to a different script program.');
    if (typeof value.entryPending !== 'boolean') throw new Error('Invalid script entry checkpoint.');
    const timeline = createTimeline(config);
    timeline.restore(value.timeline);
    const restored = timeline.checkpoint();
    if (restored.playing && !value.entryPending) throw new Error('Playing entry checkpoint must have a pending entry.');
    const checkpoint: SessionCheckpoint = { version: 1, program: identity, timeline: restored, state: cloneState(value.state), entryPending: value.entryPending };
    for (const [field, expected] of nestedFields) {
      const present = Object.prototype.hasOwnProperty.call(value, field);
      if (present !== expected) throw new Error(NESTED_MESSAGES[field][present ? 0 : 1]);
      if (present && !isOwnDataField(value, field)) throw new Error(NESTED_MESSAGES[field][1]);
    }
    if (placed) {
      checkpoint.nestedGraphics = placed.copy(value.nestedGraphics, restored.tick);
      if (placed.hasButtons) checkpoint.nestedButtons = placed.copyButtons(value.nestedButtons);
      if (placed.hasMovieParents) checkpoint.nestedMovieParents = placed.copyMovieParents(value.nestedMovieParents, restored.tick);
    }
    return checkpoint;
  };
}

function initialCheckpoint(identity: string, timeline: TimelineCheckpoint, initialState: ScriptState | undefined, placed: PlacedScripts | undefined): SessionCheckpoint {
  const initial: SessionCheckpoint = { version: 1, program: identity, timeline, state: cloneState(initialState ?? {}), entryPending: true };
  if (placed) {
    initial.nestedGraphics = [];
    if (placed.hasButtons) initial.nestedButtons = { version: 1, press: { version: 1, pressed: null }, hover: null };
    if (placed.hasMovieParents) initial.nestedMovieParents = [];
  }
  return initial;
}

/** What a session is built over, read once when it is created. */
interface SessionProgram {
  config: ProgramTimeline;
  duration: number;
  bodies: Map<number, string>;
  stage?: ScriptStageRecord;
  placements?: SessionPlacements;
  placed?: PlacedScripts;
  allowSound: boolean;
  openBoundedEngine?: () => WorkerLike;
  validate(value: unknown): SessionCheckpoint;
}

type SeekInput = { tick: number; frame: number; playing: boolean };
type PlaybackInput = { tick: number; playing: boolean };
type EventInput = ReturnType<typeof readEvents>[number];

function spawnablesOf(placements: SessionPlacements | undefined) {
  const library = placements?.library ?? [];
  return {
    symbols: [...(placements?.spawnable ?? [])],
    bitmaps: library.flatMap((item) => (item.kind === 'bitmap' && item.canSpawn ? [item.id] : [])),
    timelines: library.flatMap((item) => (item.kind === 'symbol' && item.timed ? [item.id] : [])),
  };
}

function readEvents(value: unknown, inWindow: (tick: unknown) => boolean) {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > INPUT_LIMIT) throw new Error('Invalid script input event.');
  let previous = -1;
  return value.map((entry) => {
    if (!isPlainRecord(entry) || !('tick' in entry) || !('data' in entry)) throw new Error('Invalid script input event.');
    if (!inWindow(entry.tick)) throw new Error('Invalid script input tick.');
    const data = cloneState(entry.data) as Record<string, unknown>;
    if ('textInput' in data) throw new Error('Input text is reserved for field events.');
    let textInput: TextInputRecord | undefined;
    if ('textInput' in entry) {
      if (!isOwnDataField(entry, 'textInput')) throw new Error('Input text requires explicit event data.');
      textInput = readTextInput(entry.textInput);
    }
    if ((entry.tick as number) <= previous) throw new Error('Script input ticks must be unique and ordered.');
    previous = entry.tick as number;
    const input = textInput ? { ...data, textInput: { ...textInput } } : data;
    const record: SessionEvent = textInput ? { tick: entry.tick as number, data: cloneState(data), textInput: { ...textInput } } : { tick: entry.tick as number, data: cloneState(data) };
    return { tick: entry.tick as number, input, textInput, record };
  });
}

function readHostButtons(value: unknown, events: { tick: number }[], placed: PlacedScripts | undefined) {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > events.length) throw new Error('Invalid host button inputs.');
  const seen = new Set<number>();
  return value.map((entry) => {
    if (!isPlainRecord(entry) || !isOwnDataField(entry, 'pointer') || !events.some((event) => event.tick === entry.tick) || seen.has(entry.tick as number)) throw new Error('Invalid host button input tick.');
    seen.add(entry.tick as number);
    if (placed?.hasButtons) placed.readPointer?.(entry.pointer);
    return { tick: entry.tick as number, pointer: entry.pointer };
  });
}

function abortCheck(signal: AbortSignal | undefined): () => void {
  return () => {
    if (signal?.aborted) throw signal.reason ?? new DOMException('Script run cancelled.', 'AbortError');
  };
}

/** The run's options, checked in the order their refusals are reported. */
function readRunInputs(program: SessionProgram, start: SessionCheckpoint, ticks: number, options: RunOptions, breakpoint: SessionBreakpoint | undefined, abortIfAsked: () => void) {
  const first = start.timeline.tick;
  const inWindow = (tick: unknown) => safeTick(tick) && tick >= first && tick < first + ticks;
  const stopFrames = options.stopAtFrames ?? [];
  if (!Array.isArray(stopFrames) || stopFrames.length > 1_000 || !stopFrames.every((frame) => Number.isSafeInteger(frame) && frame >= 0 && frame < program.duration)) throw new Error('Invalid script stop frames.');
  const stops = readStateStops(options.stopWhenState);
  abortIfAsked();
  const seeks = readTimedList<SeekInput>(
    options.seeks,
    ['tick', 'frame', 'playing'],
    inWindow,
    (entry) => Number.isSafeInteger(entry.frame) && (entry.frame as number) >= 0 && (entry.frame as number) < program.duration && typeof entry.playing === 'boolean',
    ['Invalid script seek inputs.', 'Invalid script seek input.', 'Script seek ticks must be unique and ordered.'],
  );
  if (breakpoint) {
    const matches = seeks.length > 0 ? seeks.length === 1 && seeks[0].tick === first && seeks[0].frame === breakpoint.frame && !seeks[0].playing : start.timeline.frame === breakpoint.frame && start.entryPending;
    if (!matches) throw new Error('A source breakpoint requires a matching saved frame body.');
  }
  const events = readEvents(options.events, inWindow);
  const hostButtons = readHostButtons(options.hostButtons, events, program.placed);
  const batch = events.reduce((sum, event) => sum + utf8Length(JSON.stringify(event.input)), 0) + hostButtons.reduce((sum, entry) => sum + utf8Length(JSON.stringify(entry.pointer) ?? 'null'), 0);
  if (batch > INPUT_BATCH_LIMIT) throw new Error('Script input batch exceeds 256 KiB.');
  const playback = readTimedList<PlaybackInput>(
    options.playback,
    ['tick', 'playing'],
    inWindow,
    (entry) => typeof entry.playing === 'boolean',
    ['Invalid script playback inputs.', 'Invalid script playback input.', 'Script playback ticks must be unique and ordered.'],
  );
  if (playback.some((command) => seeks.some((seek) => seek.tick === command.tick))) throw new Error('A tick cannot contain both seek and playback commands.');
  const initialValues = stops.map((stop) => {
    if (!('changed' in stop)) return { found: false };
    const found = valueAt(start.state, stop.path);
    if (found.found && typeof found.value === 'object' && found.value !== null) throw new Error('Changed state stops require an initial primitive or missing value.');
    return found;
  });
  return { stopFrames, stops, initialValues, seeks, events, hostButtons, playback };
}

type RunInputs = ReturnType<typeof readRunInputs>;

/**
 * Records the presentation of each checkpoint a run reaches: the stage keys
 * that changed since the last record, each within its artwork budget.
 */
function createPresenter(placements: SessionPlacements | undefined, presentation: PresentationRecord[]) {
  const shown: Record<string, string | undefined> = {};
  const budgets: Record<string, number> = {};
  return (checkpoint: SessionCheckpoint, extra: Partial<PresentationRecord> = {}): void => {
    const record: PresentationRecord = { frame: checkpoint.timeline.frame, tick: checkpoint.timeline.tick, playing: checkpoint.timeline.playing, entryPending: checkpoint.entryPending };
    const state = checkpoint.state;
    const values: [keyof PresentationRecord, unknown, string][] = [
      ['hiddenPlacements', stageRules.readHidden(state), 'Script button visibility exceeds the artwork compiler limit.'],
      ['textValues', readTextValues(state) ?? null, 'Replay text exceeds the 64 MiB artwork limit.'],
      ['placementTransforms', stageRules.readTransforms(state), 'Replay transforms exceed the 64 MiB artwork limit.'],
      ['spawnedGraphics', stageRules.readSpawned(state, spawnablesOf(placements)), 'Replay spawned artwork exceeds the 64 MiB artwork limit.'],
    ];
    for (const [key, value, message] of values) {
      const text = JSON.stringify(value);
      const before = shown[key] ?? (key === 'textValues' ? 'null' : '[]');
      if (text === before) continue;
      shown[key] = text;
      budgets[key] = (budgets[key] ?? 0) + utf8Length(text);
      if (budgets[key] > ARTWORK_LIMIT) throw new Error(message);
      (record as unknown as Record<string, unknown>)[key] = JSON.parse(text);
    }
    presentation.push({ ...record, ...extra });
  };
}

/** One run of a session: its checked inputs, what it has applied so far and where it records. */
interface SessionRun {
  program: SessionProgram;
  inputs: RunInputs;
  options: RunOptions;
  admission?: Admission;
  breakpoint?: SessionBreakpoint;
  abortIfAsked(): void;
  present(checkpoint: SessionCheckpoint, extra?: Partial<PresentationRecord>): void;
  soundCues: { tick: number; value: unknown }[];
  applied: { seeks: SeekInput[]; events: SessionEvent[]; playback: PlaybackInput[] };
}

/** The tick's seek or playback command and its input event, applied to the checkpoint before any dispatch. */
function applyTickInputs(run: SessionRun, checkpoint: SessionCheckpoint): { checkpoint: SessionCheckpoint; event?: EventInput } {
  const { inputs, applied, program } = run;
  const tick = checkpoint.timeline.tick;
  let timeline = checkpoint.timeline;
  let entryPending = checkpoint.entryPending;
  let state = checkpoint.state;
  const seek = inputs.seeks.find((entry) => entry.tick === tick);
  const command = inputs.playback.find((entry) => entry.tick === tick);
  if (seek || command) {
    const moved = createTimeline(program.config);
    moved.restore(timeline);
    if (seek) {
      if (seek.playing) moved.api.gotoAndPlay(seek.frame);
      else moved.api.gotoAndStop(seek.frame);
      entryPending = true;
      applied.seeks.push(seek);
    } else if (command) {
      if (command.playing) moved.api.play();
      else moved.api.stop();
      applied.playback.push(command);
    }
    timeline = { ...moved.checkpoint(), tick };
  }
  const event = inputs.events.find((entry) => entry.tick === tick);
  if (event) {
    if (event.textInput) {
      try {
        state = applyTextInput(state, event.textInput);
      } catch (error) {
        throw new ScriptFrameExecutionError(timeline.frame, tick, error);
      }
    }
    entryPending = true;
    applied.events.push(event.record);
  }
  return { checkpoint: { ...checkpoint, timeline, entryPending, state }, event };
}

/** Runs the placed instances for the tick, before the scene's own body. */
async function advancePlaced(run: SessionRun, placed: PlacedScripts, checkpoint: SessionCheckpoint, frameBeforeSeek: number): Promise<SessionCheckpoint> {
  const { timeline } = checkpoint;
  const pointer = run.inputs.hostButtons.find((entry) => entry.tick === timeline.tick)?.pointer;
  let placedTick: PlacedTickResult;
  try {
    placedTick = await placed.advance({
      checkpoint,
      frameBeforeSeek,
      hostPointer: pointer,
      signal: run.options.signal,
      timeoutMs: run.options.timeoutMs ?? 1_000,
      admit: () => admitWith(run.admission),
      openBoundedEngine: run.program.openBoundedEngine,
    });
  } catch (error) {
    run.abortIfAsked();
    throw new ScriptFrameExecutionError(timeline.frame, timeline.tick, error);
  }
  const next = withPlaced(checkpoint, placedTick);
  run.abortIfAsked();
  admitWith(run.admission);
  return next;
}

/** After the dispatch, placed scripts keep only what the new frame shows; the tick is presented. */
function finishTick(run: SessionRun, next: SessionCheckpoint): SessionCheckpoint {
  const { placed } = run.program;
  if (!placed) {
    run.present(next);
    return next;
  }
  const finished = placed.finishPresentation(next);
  const checkpoint = withPlaced(next, finished);
  run.present(checkpoint, finished.retiredMovieButtons && finished.retiredMovieButtons.length > 0 ? { retiredMovieButtons: finished.retiredMovieButtons } : {});
  return checkpoint;
}

/** Advances the timeline of a tick whose frame has no pending body to dispatch. */
function advanceWithoutBody(run: SessionRun, checkpoint: SessionCheckpoint): SessionCheckpoint {
  const deadline = run.options.timeoutMs ?? 1_000;
  if (!Number.isInteger(deadline) || deadline < 1 || deadline > 60_000) throw new Error('Invalid frame deadline.');
  const advanced = createTimeline(run.program.config);
  advanced.restore(checkpoint.timeline);
  advanced.advance(false);
  const next = advanced.checkpoint();
  return { ...checkpoint, timeline: next, entryPending: next.playing };
}

/** Dispatches the frame body of the tick in its own bounded engine and notes a change of the sound voice as a cue. */
async function dispatchBody(run: SessionRun, checkpoint: SessionCheckpoint, body: string, event: EventInput | undefined): Promise<SessionCheckpoint> {
  const { program, breakpoint, options } = run;
  const { timeline, state } = checkpoint;
  const tick = timeline.tick;
  const stepping = breakpoint !== undefined;
  if (breakpoint && breakpoint.frame !== timeline.frame) throw new Error('Script breakpoint no longer matches the source frame.');
  let outcome;
  try {
    outcome = await runScriptFrame(stepping ? breakpoint.source : body, timeline, state, {
      stage: program.stage,
      placements: program.placements?.at(timeline.frame),
      spawnable: program.placements?.spawnable,
      scriptLibrary: program.placements?.library,
      allowSound: program.allowSound,
      entryDispatch: true,
      input: event?.input,
      signal: options.signal,
      timeoutMs: options.timeoutMs,
      openBoundedEngine: program.openBoundedEngine,
      debug: breakpoint && {
        points: breakpoint.points,
        functions: breakpoint.functions,
        onPause: (pause) => breakpoint.onPause({ ...pause, frame: timeline.frame, tick }),
      },
    });
  } catch (error) {
    run.abortIfAsked();
    throw new ScriptFrameExecutionError(timeline.frame, tick, error, stepping);
  }
  if (program.allowSound) {
    const before = JSON.stringify(state.$tavrinSound ?? null);
    const after = JSON.stringify(outcome.state.$tavrinSound ?? null);
    if (before !== after) {
      if (run.soundCues.length >= SOUND_CUE_LIMIT) throw new Error('Script sound cue budget exceeded.');
      // The change sounds from the tick the dispatch produced, the origin a new entry carries.
      run.soundCues.push({ tick: outcome.timeline.tick, value: JSON.parse(after) });
    }
  }
  return { ...checkpoint, timeline: outcome.timeline, state: outcome.state, entryPending: outcome.entryPending === true };
}

/** Runs ticks from a checked start; answers the checkpoint reached (not yet validated) with the run's records. */
async function runTicks(run: SessionRun, start: SessionCheckpoint, ticks: number): Promise<{ checkpoint: SessionCheckpoint; stoppedAt?: number }> {
  const { inputs, program } = run;
  let checkpoint = start;
  run.present(checkpoint);
  admitWith(run.admission);
  for (let count = 0; count < ticks; count++) {
    if (inputs.stopFrames.includes(checkpoint.timeline.frame)) return { checkpoint, stoppedAt: checkpoint.timeline.frame };
    if (inputs.stops.some((stop, index) => stopMatches(stop, checkpoint.state, inputs.initialValues[index]))) break;
    if (count > 0 && count % 32 === 0) await new Promise((resolve) => setTimeout(resolve, 0));
    run.abortIfAsked();
    admitWith(run.admission);
    const frameBefore = checkpoint.timeline.frame;
    const prepared = applyTickInputs(run, checkpoint);
    checkpoint = prepared.checkpoint;
    if (program.placed) checkpoint = await advancePlaced(run, program.placed, checkpoint, frameBefore);
    const body = program.bodies.get(checkpoint.timeline.frame);
    const next = body === undefined || !checkpoint.entryPending ? advanceWithoutBody(run, checkpoint) : await dispatchBody(run, checkpoint, body, prepared.event);
    checkpoint = finishTick(run, next);
  }
  return { checkpoint };
}

/** Builds a session over a compiled program: its timeline configuration and its table of compiled bodies. */
export function createScriptSession(config: ProgramTimeline, frames: readonly ProgramSource[], setup: SessionSetup = {}) {
  const stage = setup.stage === undefined ? undefined : readScriptStage(setup.stage);
  if (setup.namespace !== undefined && (typeof setup.namespace !== 'string' || setup.namespace.length === 0)) throw new Error('Invalid script program namespace.');
  const host = createTimeline(config);
  const { duration } = host.checkpoint();
  const table = readFrameTable(frames, duration);
  const identity = programIdentity(host.checkpoint(), table, stage, setup);
  const validate = checkpointValidator(config, identity, setup.placed);
  const program: SessionProgram = {
    config,
    duration,
    bodies: new Map(table.map((entry) => [entry.frame, entry.source])),
    stage,
    placements: setup.placements,
    placed: setup.placed,
    allowSound: setup.allowSound === true,
    openBoundedEngine: setup.openBoundedEngine,
    validate,
  };
  let current = validate(initialCheckpoint(identity, host.checkpoint(), setup.initialState, setup.placed));
  let busy = false;

  async function runWithPresentation(ticks: number, options: RunOptions = {}, admission?: Admission, breakpoint?: SessionBreakpoint): Promise<RunResult> {
    if (busy) throw new Error('Script session is busy.');
    if (!Number.isSafeInteger(ticks) || ticks < 0 || ticks > TICK_LIMIT) throw new Error('Run between zero and 1000 script ticks.');
    if (breakpoint && (ticks !== 1 || !isPlainRecord(breakpoint) || !program.bodies.has(breakpoint.frame))) throw new Error('A source breakpoint requires a pending saved frame body.');
    busy = true;
    try {
      return await execute(ticks, options, admission, breakpoint);
    } finally {
      busy = false;
    }
  }

  async function execute(ticks: number, options: RunOptions, admission: Admission | undefined, breakpoint: SessionBreakpoint | undefined): Promise<RunResult> {
    const start = validate(current);
    const abortIfAsked = abortCheck(options.signal);
    const inputs = readRunInputs(program, start, ticks, options, breakpoint, abortIfAsked);
    const presentation: PresentationRecord[] = [];
    const run: SessionRun = {
      program,
      inputs,
      options,
      admission,
      breakpoint,
      abortIfAsked,
      present: createPresenter(program.placements, presentation),
      soundCues: [],
      applied: { seeks: [], events: [], playback: [] },
    };
    let { checkpoint, stoppedAt } = await runTicks(run, start, ticks);
    abortIfAsked();
    if (admission) {
      checkpoint = validate(checkpoint);
      admitWith(admission);
    }
    current = validate(checkpoint);
    const { applied, soundCues } = run;
    const result: RunResult = { checkpoint: validate(current), presentation, seeks: applied.seeks, events: applied.events, playback: applied.playback };
    if (soundCues.length > 0) result.soundCues = soundCues;
    if (stoppedAt !== undefined) result.stoppedAt = stoppedAt;
    const { stops, initialValues } = inputs;
    if (stops.length > 0) result.stoppedOnState = stops.flatMap((stop, index) => (stopMatches(stop, current.state, initialValues[index]) ? [index] : []));
    return result;
  }

  return Object.freeze({
    identity,
    checkpoint: (): SessionCheckpoint => validate(current),
    restore(value: unknown, admission?: Admission): void {
      if (busy) throw new Error('Script session is busy.');
      const checkpoint = validate(value);
      admitWith(admission);
      current = checkpoint;
    },
    async run(ticks: number, options?: RunOptions): Promise<SessionCheckpoint> {
      return (await runWithPresentation(ticks, options)).checkpoint;
    },
    runWithPresentation,
  });
}

export type ScriptSession = ReturnType<typeof createScriptSession>;
