// The frame driver: the program that runs inside the bounded engine for one
// dispatch. It rebuilds the frame context from the dispatch data, runs the
// compiled body under the work limits, advances the timeline and answers with
// the new checkpoint and state (or with pauses in a source-breakpoint run).
// `driveFrame` is self-contained: its source text, with the kits it is given,
// becomes the program the engine evaluates, so nothing in it may refer to a
// name of this module.
import { scriptStageKit, stageKitSource, type ScriptLibraryItem, type ScriptPlacement, type ScriptStageRecord } from './scriptStageKit';
import { scriptStateKit, type ScriptState, type ScriptStateKit } from './scriptStateKit';
import { scriptTimelineKit, type TimelineCheckpoint } from './scriptTimelineKit';

export interface DebugData {
  count: number;
  functions: { calls: number[]; count: number }[];
}

/** What the driver receives for one dispatch. */
export interface DispatchData {
  checkpoint: TimelineCheckpoint;
  state: ScriptState;
  input: ScriptState;
  stage?: ScriptStageRecord;
  placements: ScriptPlacement[];
  spawnable: string[];
  bitmapIds: string[];
  timelineIds: string[];
  scriptLibrary: ScriptLibraryItem[];
  allowSound: boolean;
  entryDispatch: boolean;
  debug?: DebugData;
}

export type DriverAnswer =
  | { ok: true; checkpoint: TimelineCheckpoint; state: string; entryPending: boolean }
  | { ok: false; error: string; stack?: string }
  | { paused: true; scope: number; index: number; caller?: number; callerLocals?: string; state: string; locals: string };

export type DebugAction = 'resume' | 'step' | 'into' | 'out';

type FrameFactory = (stage: unknown, runtime: unknown) => (timeline: unknown, state: unknown, input: unknown, text: unknown, workStep: (kind: string) => void) => unknown;

/** The opening and closing the engine puts around a compiled body; the body starts two lines below the opening's first. */
export const FRAME_WRAPPER_OPEN = '(function(){"use strict";const stage=arguments[0],runtime=arguments[1];return function(timeline,state,input,tavrinText,__tavrinWorkStep){\n';
export const FRAME_WRAPPER_CLOSE = '\n};})';
export const PREPARED_FRAME = '__tavrinPreparedFrame';

export const WORK_LIMITS = { loops: 100_000, entries: 100_000, depth: 256, arrayElements: 1_048_576, repeatedText: 1_048_576 } as const;

/** Reads the debugger's view of a binding table (at most 128 values, 64,000 bytes). */
export function readLocals(bindings: readonly (readonly [string, () => unknown])[], shown: unknown, omitted: unknown): string {
  const isSafeInteger = Number.isSafeInteger;
  if (!isSafeInteger(shown) || (shown as number) < 0 || (shown as number) > 128 || (shown as number) > bindings.length || !isSafeInteger(omitted) || (omitted as number) < 0)
    throw new Error('Invalid debugger local scope.');
  const utf8 = (text: string) => unescape(encodeURIComponent(text)).length;
  const values: { name: string; type: string; value: string }[] = [];
  let size = 0;
  for (let index = 0; index < (shown as number); index++) {
    const [name, getter] = bindings[index];
    let value: unknown;
    let type: string;
    try {
      value = getter();
      type = value === null ? 'null' : typeof value;
    } catch {
      value = undefined;
      type = 'undefined';
    }
    let text: string;
    if (typeof value === 'string') text = JSON.stringify(value.slice(0, 256)) + (value.length > 256 ? '…' : '');
    else if (typeof value === 'number') text = Object.is(value, -0) ? '-0' : String(value);
    else if (typeof value === 'boolean') text = String(value);
    else text = type;
    const entry = { name, type, value: text };
    const cost = utf8(JSON.stringify(entry)) + 1;
    if (size + cost > 64_000) break;
    size += cost;
    values.push(entry);
  }
  return JSON.stringify({ values, omitted: (shown as number) - values.length + (omitted as number) });
}

/** Runs one dispatch; each yielded value is an answer, each resumption a debugger action. */
export function* driveFrame(
  data: DispatchData,
  factory: FrameFactory,
  stateKit: ScriptStateKit,
  timelineKit: ReturnType<typeof scriptTimelineKit>,
  stageKit: ReturnType<typeof scriptStageKit>,
  locals: typeof readLocals,
): Generator<DriverAnswer, DriverAnswer, DebugAction> {
  const stringify = JSON.stringify;
  const { defineProperty, getOwnPropertyDescriptor, setPrototypeOf, freeze } = Object;
  const construct = Reflect.construct;
  const apply = Reflect.apply;
  const global = globalThis as unknown as Record<string, unknown>;
  let loops = 100_000;
  let entries = 100_000;
  let depth = 0;
  let failure: string | undefined;
  const record = (message: string): never => {
    failure ??= message;
    throw new Error(failure);
  };
  const checkBudget = (): void => {
    if (failure !== undefined) throw new Error(failure);
  };
  const workStep = (kind: string): void => {
    if (kind === 'leave') {
      depth--;
      return;
    }
    checkBudget();
    if (kind === 'loop') {
      if (--loops < 0) record('Script loop work limit exceeded.');
    } else if (--entries < 0) record('Script function work limit exceeded.');
    else if (depth >= 256) record('Script function nesting limit exceeded.');
    else depth++;
  };
  const errorText = (error: unknown): string => {
    try {
      if (typeof error === 'string') return error;
      if (typeof error === 'number' || typeof error === 'boolean' || typeof error === 'bigint' || error === undefined || error === null) return String(error);
      if (typeof error === 'object') {
        const message = (error as { message?: unknown }).message;
        if (typeof message === 'string') return message;
      }
    } catch {
      // A getter that throws tells nothing more than the value itself.
    }
    return 'Frame script threw a value that is not an error.';
  };
  const stackText = (error: unknown): string | undefined => {
    try {
      const stack = typeof error === 'object' && error !== null ? (error as { stack?: unknown }).stack : undefined;
      return typeof stack === 'string' ? stack.slice(0, 8_192) : undefined;
    } catch {
      return undefined;
    }
  };

  /** Charges explicit requests of the array constructor and of repeated text against their budgets. */
  const guardAllocations = (): void => {
    let elements = 1_048_576;
    let characters = 1_048_576;
    const NativeArray = Array;
    const descriptor = getOwnPropertyDescriptor(global, 'Array')!;
    const wrapper = function Array(this: unknown, ...args: unknown[]) {
      const count = args.length === 1 && typeof args[0] === 'number' ? args[0] : args.length;
      if (Number.isInteger(count) && count >= 0 && count <= 4_294_967_295) {
        if (count > elements) record('Script temporary array allocation limit exceeded.');
        elements -= count;
      }
      return construct(NativeArray, args, new.target ?? NativeArray);
    } as unknown as ArrayConstructor;
    setPrototypeOf(wrapper, NativeArray);
    defineProperty(wrapper, 'prototype', { value: NativeArray.prototype });
    defineProperty(wrapper, Symbol.species, { get: () => NativeArray });
    defineProperty(global, 'Array', { ...descriptor, value: wrapper });
    defineProperty(NativeArray.prototype, 'constructor', { ...getOwnPropertyDescriptor(NativeArray.prototype, 'constructor'), value: wrapper });
    const repeat = String.prototype.repeat;
    defineProperty(String.prototype, 'repeat', {
      ...getOwnPropertyDescriptor(String.prototype, 'repeat'),
      value: function repeatGuarded(this: unknown, count: unknown) {
        if (this !== null && this !== undefined && typeof this !== 'symbol') {
          const n = Math.trunc(Number(count));
          if (Number.isFinite(n) && n >= 0) {
            const cost = String(this).length * n;
            if (cost > characters) record('Script temporary repeated text allocation limit exceeded.');
            characters -= cost;
          }
        }
        return apply(repeat, this, [count]);
      },
    });
    // Text evaluated at run time would escape the work-limit instrumentation.
    const refuse = function () {
      throw new Error('Frame scripts cannot evaluate text as code.');
    };
    delete global.eval;
    for (const sample of [function () {}, function* () {}, async function () {}, async function* () {}]) {
      defineProperty(Object.getPrototypeOf(sample), 'constructor', { value: refuse, writable: false, configurable: false });
    }
  };

  try {
    const { cloneState, createText, deepFreeze } = stateKit;
    const timeline = timelineKit.createTimeline({ duration: data.checkpoint.duration, fps: data.checkpoint.fps, seed: data.checkpoint.seed, frameLabels: data.checkpoint.frameLabels });
    timeline.restore(data.checkpoint);
    const state = cloneState(data.state);
    const start = { tick: data.checkpoint.tick, frame: data.checkpoint.frame };
    const { stage, settleSpawns } = stageKit.createStage(state, {
      stage: data.stage,
      placements: data.placements ?? [],
      spawnables: { symbols: data.spawnable, bitmaps: data.bitmapIds, timelines: data.timelineIds },
      library: data.scriptLibrary,
      allowSound: data.allowSound,
      tick: start.tick,
      frame: start.frame,
      fps: data.checkpoint.fps,
    });
    const input = deepFreeze(cloneState(data.input ?? {}));
    const stateText = () => stringify(cloneState(state));
    guardAllocations();
    // The language's own random numbers follow the session's seeded sequence, so that replays repeat them.
    const seeded = timeline.runtime;
    defineProperty(Math, 'random', { ...getOwnPropertyDescriptor(Math, 'random'), value: () => seeded.random() });
    const frame = factory(stage, timeline.runtime);
    let result = frame(timeline.api, state, input, createText(state), workStep);

    if (data.debug) {
      const debug = data.debug;
      const iterator = result as Iterator<unknown, unknown, unknown>;
      let bodyIndex = -1;
      let bodyShown = 0;
      let bodyOmitted = 0;
      let bodyBindings: [string, () => unknown][] = [];
      let scope = 0;
      let scopeIndex = -1;
      let scopeBindings: [string, () => unknown][] = [];
      let last: DebugAction | undefined;
      let inside = false;
      let reached = false;
      let step = iterator.next();
      while (!step.done) {
        const marker = step.value as unknown[];
        if (!Array.isArray(marker)) record('Unexpected script suspension.');
        const [index, shown, omitted, bindings] = marker;
        const markerScope = marker.length >= 5 ? marker[4] : 0;
        reached = true;
        if (markerScope === 0) {
          if (index !== bodyIndex + 1 || (index as number) >= debug.count) throw new Error('Unexpected script suspension.');
          bodyIndex = index as number;
          if (Array.isArray(bindings)) bodyBindings = bindings as [string, () => unknown][];
          bodyShown = shown as number;
          bodyOmitted = omitted as number;
          scope = 0;
          scopeIndex = -1;
        } else {
          const info = Number.isSafeInteger(markerScope) ? debug.functions[(markerScope as number) - 1] : undefined;
          if (!info || !info.calls.includes(bodyIndex) || (scope !== 0 && scope !== markerScope) || index !== scopeIndex + 1 || (index as number) >= info.count)
            throw new Error('Unexpected script function suspension.');
          scope = markerScope as number;
          scopeIndex = index as number;
          if (Array.isArray(bindings)) scopeBindings = bindings as [string, () => unknown][];
        }
        if (last !== 'resume' && (markerScope === 0 || inside)) {
          checkBudget();
          const view = () => ({
            state: stateText(),
            checkpoint: stringify(timeline.checkpoint()),
            locals: markerScope === 0 ? locals(bodyBindings, shown, omitted) : locals(scopeBindings, shown, omitted),
            callerLocals: markerScope === 0 ? undefined : locals(bodyBindings, bodyShown, bodyOmitted),
          });
          const before = view();
          checkBudget();
          const pause: DriverAnswer =
            markerScope === 0
              ? { paused: true, scope: 0, index: index as number, state: before.state, locals: before.locals }
              : { paused: true, scope: markerScope as number, index: index as number, caller: bodyIndex, callerLocals: before.callerLocals, state: before.state, locals: before.locals };
          const action = yield pause;
          last = action;
          inside = action === 'into' || (action === 'step' && markerScope !== 0);
          const after = view();
          if (after.state !== before.state || after.checkpoint !== before.checkpoint || after.locals !== before.locals || after.callerLocals !== before.callerLocals)
            throw new Error('Script state changed while paused.');
        }
        step = iterator.next();
      }
      if (!reached) throw new Error('The source breakpoint was not reached.');
      result = step.value;
    }

    checkBudget();
    if ((typeof result === 'object' || typeof result === 'function') && result !== null && typeof (result as { then?: unknown }).then === 'function')
      throw new Error('Async frame results are unsupported.');
    const entryPending = timeline.sought || timeline.api.playing;
    timeline.advance(data.entryDispatch && timeline.sought);
    const checkpoint = timeline.checkpoint();
    settleSpawns(checkpoint.frame);
    const text = stateText();
    checkBudget();
    return { ok: true, checkpoint, state: text, entryPending };
  } catch (error) {
    // Reading the error may run the body's own code, which may still trip a limit.
    const text = errorText(error);
    const answer: DriverAnswer = { ok: false, error: (failure ?? text).slice(0, 2_000) };
    const stack = failure === undefined ? stackText(error) : undefined;
    if (stack !== undefined) answer.stack = stack;
    return freeze(answer);
  }
}

/** The program text of the driver: the kits and the driver, each from its own source. */
const driverSource = (): string =>
  [
    '(function*(data,factory){',
    `const stateKit=(${scriptStateKit.toString()})();`,
    `const timelineKit=(${scriptTimelineKit.toString()})();`,
    `const stageKit=${stageKitSource('stateKit')};`,
    `return yield*(${driveFrame.toString()})(data,factory,stateKit,timelineKit,stageKit,(${readLocals.toString()}));`,
    '})',
  ].join('\n');

let cachedDriver: string | undefined;

/**
 * The engine program of one dispatch: an arrow function that takes the prepared
 * frame factory, starts the driver with the dispatch data and evaluates to the
 * function that advances the driver by one action and answers JSON text.
 */
export function composeEngineProgram(data: DispatchData): string {
  cachedDriver ??= driverSource();
  return [
    '(()=>{',
    `const factory=globalThis.${PREPARED_FRAME};`,
    `delete globalThis.${PREPARED_FRAME};`,
    `const driver=(${cachedDriver})(JSON.parse(${JSON.stringify(JSON.stringify(data))}),factory);`,
    'const stringify=JSON.stringify;',
    'return (action)=>stringify(driver.next(action).value);',
    '})()',
  ].join('\n');
}
