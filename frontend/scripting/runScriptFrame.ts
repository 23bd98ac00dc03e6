// One dispatch of one compiled frame body, away from the page: the page
// prepares the dispatch data, composes the driver program, hands both to a
// fresh bounded engine worker and checks every answer before it accepts the
// new timeline checkpoint and state. The worker is ended as the dispatch
// settles, whatever the outcome.
import { desktopHost } from '../host/hostBridge';
import { isPlainRecord } from '../base/plainData';
import { endWorker } from '../base/workerEnd';
import type { WorkerLike } from '../base/workerRequest';
import { engineWorkers } from './engineWorkers';
import { composeEngineProgram, type DebugAction, type DispatchData } from './frameDriver';
import { utf8Length, type DebugFunctionInfo, type StatementLocation } from './frameRecords';
import { admitStageChanges, cloneState, createTimeline, readScriptStage, readTextValues, stageRules } from './scriptRuntime';
import type { ScriptLibraryItem, ScriptPlacement, ScriptStageRecord } from './scriptStageKit';
import type { ScriptState } from './scriptStateKit';
import type { TimelineCheckpoint, TimelineHost } from './scriptTimelineKit';

export { engineWorkers };

const SOURCE_LIMIT = 262_144;
const STATE_TEXT_LIMIT = 65_536;
const PAUSE_DEADLINE = 60_000;

export interface DebugFrame {
  name: string;
  point: StatementLocation;
  locals: DebugLocals;
}

export interface DebugLocals {
  values: { name: string; type: string; value: string }[];
  omitted: number;
}

export interface FramePause {
  point: StatementLocation;
  state: ScriptState;
  locals: DebugLocals;
  stack: DebugFrame[];
  actions: Partial<Record<DebugAction, () => void>> & { resume(): void; step(): void };
}

export interface FrameDebugOptions {
  points: StatementLocation[];
  functions?: DebugFunctionInfo[];
  onPause(pause: FramePause): void;
}

export interface RunFrameOptions {
  stage?: ScriptStageRecord;
  placements?: readonly ScriptPlacement[];
  input?: unknown;
  spawnable?: readonly string[];
  scriptLibrary?: readonly ScriptLibraryItem[];
  allowSound?: boolean;
  signal?: AbortSignal;
  timeoutMs?: number;
  entryDispatch?: boolean;
  debug?: FrameDebugOptions;
  openBoundedEngine?: () => WorkerLike;
}

export interface FrameOutcome {
  timeline: TimelineCheckpoint;
  state: ScriptState;
  entryPending?: boolean;
}

/** An error of the frame body with its place in the compiled body, when the engine told it. */
export type FrameError = Error & { generatedLocation?: { line: number; column: number } };

export function assertScriptPreviewAllowed(): void {
  if (desktopHost || typeof (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__ === 'object') throw new Error('Script preview is not enabled in the native application.');
}

const LOCAL_TYPES = new Set(['string', 'number', 'boolean', 'undefined', 'null', 'object', 'function', 'bigint', 'symbol']);

/** Reads the locals the driver reported at a pause. */
export function decodeDebugLocals(text: unknown): DebugLocals {
  if (typeof text !== 'string' || text.length > STATE_TEXT_LIMIT || utf8Length(text) > STATE_TEXT_LIMIT) throw new Error('Invalid debugger local values.');
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error('Invalid debugger local values.');
  }
  if (!isPlainRecord(parsed) || !Number.isSafeInteger(parsed.omitted) || (parsed.omitted as number) < 0 || !Array.isArray(parsed.values) || parsed.values.length > 128)
    throw new Error('Invalid debugger local values.');
  const names = new Set<string>();
  const values = parsed.values.map((entry: unknown) => {
    if (!isPlainRecord(entry)) throw new Error('Invalid debugger local value.');
    const { name, type, value } = entry;
    if (typeof name !== 'string' || name.length === 0 || name.length > 256 || names.has(name) || typeof type !== 'string' || !LOCAL_TYPES.has(type) || typeof value !== 'string' || value.length > 1_540)
      throw new Error('Invalid debugger local value.');
    names.add(name);
    return { name, type, value };
  });
  return { values, omitted: parsed.omitted as number };
}

/** The place of a failure inside the compiled body, read from the engine's stack text. */
function generatedLocation(stack: unknown): { line: number; column: number } | undefined {
  if (typeof stack !== 'string') return undefined;
  const match = /tavrin-frame\.js:(\d+):(\d+)/.exec(stack.slice(0, 8_192));
  if (!match) return undefined;
  const line = Number(match[1]) - 2;
  const column = Number(match[2]);
  return line > 0 && column > 0 ? { line, column } : undefined;
}

interface Prepared {
  data: DispatchData;
  timeline: TimelineHost;
  state: ScriptState;
  placements: ScriptPlacement[];
  spawnables: { symbols: string[]; bitmaps: string[]; timelines: string[] };
  library: ScriptLibraryItem[];
}

const placementCopy = (placement: ScriptPlacement): ScriptPlacement => {
  const copy: ScriptPlacement = { id: placement.id, name: placement.name, symbolId: placement.symbolId, layerId: placement.layerId, visible: placement.visible };
  if (placement.parentId !== undefined) copy.parentId = placement.parentId;
  if (placement.visibilityKey !== undefined) copy.visibilityKey = placement.visibilityKey;
  if (placement.authoredTransform) copy.authoredTransform = { ...placement.authoredTransform };
  if (placement.authoredBasis) copy.authoredBasis = [...placement.authoredBasis];
  return copy;
};

function prepare(checkpoint: TimelineCheckpoint, state: ScriptState, options: RunFrameOptions): Prepared {
  const stage = options.stage === undefined ? undefined : readScriptStage(options.stage);
  const placements = (options.placements ?? []).map(placementCopy);
  const copied = cloneState(state);
  const input = cloneState(options.input ?? {});
  const library = (options.scriptLibrary ?? []).map((item) => ({ ...item }));
  if (options.allowSound) stageRules.readSound(copied, library);
  else if (copied.$tavrinSound !== undefined) throw new Error('This sound is unavailable in the script preview.');
  const entryDispatch = options.entryDispatch ?? false;
  if (typeof entryDispatch !== 'boolean') throw new Error('Invalid frame dispatch mode.');
  if (!isPlainRecord(checkpoint)) throw new Error('Invalid script timeline checkpoint.');
  const timeline = createTimeline({ duration: checkpoint.duration, fps: checkpoint.fps, seed: checkpoint.seed, frameLabels: checkpoint.frameLabels });
  timeline.restore(checkpoint);
  const restored = timeline.checkpoint();
  const spawnables = {
    symbols: [...(options.spawnable ?? [])],
    bitmaps: library.flatMap((item) => (item.kind === 'bitmap' && item.canSpawn ? [item.id] : [])),
    timelines: library.flatMap((item) => (item.kind === 'symbol' && item.timed ? [item.id] : [])),
  };
  // The stored sound and timed spawns may not come from the future.
  admitStageChanges({ before: copied, after: copied, placements, spawnables, library, tick: restored.tick, newTick: restored.tick, newFrame: restored.frame, duration: restored.duration });
  const data: DispatchData = {
    checkpoint: restored,
    state: copied,
    input,
    placements,
    spawnable: spawnables.symbols,
    bitmapIds: spawnables.bitmaps,
    timelineIds: spawnables.timelines,
    scriptLibrary: library,
    allowSound: options.allowSound === true,
    entryDispatch,
  };
  if (stage) data.stage = stage;
  if (options.debug) data.debug = { count: options.debug.points.length, functions: (options.debug.functions ?? []).map((info) => ({ calls: [...info.calls], count: info.points.length })) };
  return { data, timeline, state: copied, placements, spawnables, library };
}

/** Runs one dispatch of a compiled frame body in a fresh bounded engine. */
export async function runScriptFrame(body: string, checkpoint: TimelineCheckpoint, state: ScriptState, options: RunFrameOptions = {}): Promise<FrameOutcome> {
  const timeoutMs = options.timeoutMs ?? 1_000;
  assertScriptPreviewAllowed();
  const prepared = prepare(checkpoint, state, options);
  if (typeof body !== 'string' || body.length > SOURCE_LIMIT) throw new Error('Frame source exceeds 256 KiB.');
  if (!Number.isInteger(timeoutMs) || timeoutMs < 1 || timeoutMs > 60_000) throw new Error('Invalid frame deadline.');
  const { signal } = options;
  const aborted = () => (signal?.reason !== undefined ? signal.reason : new DOMException('Frame cancelled.', 'AbortError'));
  if (signal?.aborted) throw aborted();
  // The engine build is compiled once, before the first deadline starts; a page that supplies its own engine workers brings their build too.
  const engine = options.openBoundedEngine ? undefined : await engineWorkers.engine();
  if (signal?.aborted) throw aborted();
  return dispatch(body, prepared, options, timeoutMs, aborted, engine);
}

function dispatch(body: string, prepared: Prepared, options: RunFrameOptions, timeoutMs: number, aborted: () => unknown, engine: WebAssembly.Module | undefined): Promise<FrameOutcome> {
  const { signal, debug } = options;
  return new Promise<FrameOutcome>((resolve, reject) => {
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let worker: WorkerLike | undefined;
    const channel = new MessageChannel();
    const page = channel.port1;
    const startTimer = (ms: number, message: string) => {
      clearTimeout(timer);
      timer = setTimeout(() => fail(new Error(message)), ms);
    };
    const settle = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      page.onmessage = null;
      try {
        page.postMessage('dispose');
      } catch {
        // The port may already be closed by the engine.
      }
      page.close();
      channel.port2.close();
      endWorker(worker);
      outcome();
    };
    const fail = (error: unknown) => settle(() => reject(error));
    const onAbort = () => fail(aborted());
    signal?.addEventListener('abort', onAbort);
    startTimer(timeoutMs, 'Frame execution timed out.');

    // The engine says when it runs; the deadline then starts again, so that a worker slow to start on a busy
    // machine does not take the script's time.
    let engineStarted = false;
    // Debugger bookkeeping: where the last pause was, which action followed it.
    let pauses = 0;
    let outstanding = false;
    let lastPoint: { scope: number; index: number; caller: number } | undefined;
    let lastAction: DebugAction | undefined;

    const allowedPause = (scope: number, index: number, caller: number | undefined): boolean => {
      if (!lastPoint) return scope === 0 && index === 0;
      if (lastAction === 'resume') return false;
      const bodyIndex = lastPoint.scope === 0 ? lastPoint.index : lastPoint.caller;
      if (scope === 0) return index === bodyIndex + 1;
      if (caller !== bodyIndex) return false;
      if (lastPoint.scope === 0) return lastAction === 'into' && index === 0;
      return lastAction !== 'out' && scope === lastPoint.scope && index === lastPoint.index + 1;
    };

    const receivePause = (answer: Record<string, unknown>) => {
      const { scope, index, caller } = answer;
      if (
        !debug ||
        outstanding ||
        !Number.isSafeInteger(scope) ||
        (scope as number) < 0 ||
        !Number.isSafeInteger(index) ||
        (index as number) < 0 ||
        typeof answer.state !== 'string' ||
        answer.state.length > STATE_TEXT_LIMIT ||
        !allowedPause(scope as number, index as number, caller as number | undefined)
      )
        throw new Error('Invalid frame breakpoint response.');
      const functions = debug.functions ?? [];
      const info = (scope as number) > 0 ? functions[(scope as number) - 1] : undefined;
      if ((scope as number) > 0 && (!info || (index as number) >= info.points.length || !info.calls.includes(caller as number))) throw new Error('Invalid frame stack response.');
      if ((scope as number) === 0 && (index as number) >= debug.points.length) throw new Error('Invalid frame breakpoint response.');
      let pausedState: ScriptState;
      try {
        pausedState = cloneState(JSON.parse(answer.state as string));
      } catch {
        throw new Error('Invalid frame breakpoint response.');
      }
      const locals = decodeDebugLocals(answer.locals);
      const bodyIndex = info ? (caller as number) : (index as number);
      const stack: DebugFrame[] = info
        ? [
            { name: info.name, point: info.points[index as number], locals },
            { name: 'Frame script', point: debug.points[bodyIndex], locals: decodeDebugLocals(answer.callerLocals) },
          ]
        : [{ name: 'Frame script', point: debug.points[bodyIndex], locals }];
      lastPoint = { scope: scope as number, index: index as number, caller: bodyIndex };
      outstanding = true;
      pauses++;
      startTimer(PAUSE_DEADLINE, 'Source breakpoint timed out.');
      let acted = false;
      const act = (action: DebugAction) => () => {
        if (acted || settled) return;
        acted = true;
        outstanding = false;
        lastAction = action;
        startTimer(timeoutMs, 'Frame execution timed out.');
        page.postMessage(action);
      };
      const actions: FramePause['actions'] = { resume: act('resume'), step: act('step') };
      if (!info && functions.some((fn) => fn.calls.includes(bodyIndex))) actions.into = act('into');
      if (info) actions.out = act('out');
      debug.onPause({ point: stack[0].point, state: pausedState, locals, stack, actions });
    };

    const receiveSuccess = (answer: Record<string, unknown>): FrameOutcome => {
      if (debug && (pauses === 0 || outstanding)) throw new Error('The source breakpoint did not complete.');
      const { timeline, state: before, data } = prepared;
      const oldTick = data.checkpoint.tick;
      timeline.restore(answer.checkpoint);
      const next = timeline.checkpoint();
      if (next.tick !== oldTick + 1) throw new Error('Invalid frame tick.');
      if (typeof answer.state !== 'string' || answer.state.length > STATE_TEXT_LIMIT) throw new Error('Invalid script state response.');
      let parsed: unknown;
      try {
        parsed = JSON.parse(answer.state);
      } catch {
        throw new Error('Invalid script state response.');
      }
      const after = cloneState(parsed);
      readTextValues(after);
      const { placements, spawnables, library } = prepared;
      admitStageChanges({ before, after, placements, spawnables, library, tick: oldTick, newTick: next.tick, newFrame: next.frame, duration: next.duration });
      const outcome: FrameOutcome = { timeline: next, state: after };
      if (data.entryDispatch) {
        if (typeof answer.entryPending !== 'boolean') throw new Error('Invalid entry dispatch response.');
        outcome.entryPending = answer.entryPending;
      }
      return outcome;
    };

    page.onmessage = (event: MessageEvent) => {
      if (settled) return;
      try {
        assertScriptPreviewAllowed();
        const answer = event.data;
        if (!isPlainRecord(answer)) throw new Error('Invalid frame response.');
        if (answer.started === true && Object.keys(answer).length === 1) {
          if (engineStarted || pauses > 0) throw new Error('Invalid frame response.');
          engineStarted = true;
          return startTimer(timeoutMs, 'Frame execution timed out.');
        }
        if (answer.paused === true) return receivePause(answer);
        if (answer.ok === true) {
          const outcome = receiveSuccess(answer);
          return settle(() => resolve(outcome));
        }
        const text = typeof answer.error === 'string' && answer.error.length > 0 ? answer.error.slice(0, 2_000) : 'Invalid frame response.';
        const error: FrameError = new Error(text);
        const location = generatedLocation(answer.stack);
        if (location) error.generatedLocation = location;
        fail(error);
      } catch (error) {
        fail(error);
      }
    };

    try {
      assertScriptPreviewAllowed();
      worker = (options.openBoundedEngine ?? engineWorkers.start)();
      worker.onerror = (event) => {
        event?.preventDefault?.();
        fail(new Error('Script engine worker failed.'));
      };
      const program = composeEngineProgram(prepared.data);
      const request: Record<string, unknown> = { program, source: body, timeoutMs, debug: debug !== undefined };
      if (engine) request.engine = engine;
      worker.postMessage(request, [channel.port2]);
    } catch (error) {
      fail(error);
    }
  });
}
