// The bounded script engine: one request, one QuickJS runtime with its own
// memory, stack and interrupt limits, and answers over a message port. The
// frame body and the driver run inside the runtime only; nothing of the page,
// the worker or the network is reachable from there. A body that spins,
// allocates or recurses without end is stopped by the runtime's limits, not
// by its own cooperation.
import type { QuickJSContext, QuickJSHandle, QuickJSWASMModule } from 'quickjs-emscripten-core';
import { FRAME_WRAPPER_CLOSE, FRAME_WRAPPER_OPEN, PREPARED_FRAME } from './frameDriver';

export const ENGINE_LIMITS = {
  memoryBytes: 16_777_216,
  stackBytes: 524_288,
  interruptPolls: 512,
  programLength: 8_388_608,
  sourceLength: 262_144,
  answerLength: 262_144,
  deadlineMs: 60_000,
} as const;

export interface EngineRequest {
  program: string;
  source: string;
  timeoutMs: number;
  debug: boolean;
  /** The compiled QuickJS build, when the page has one to share. */
  engine?: WebAssembly.Module;
}

/** The port end the engine answers on. */
export interface EnginePort {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  close(): void;
}

/** The one other message an engine worker takes: compile the engine build and answer the compiled module (or null). */
export const COMPILE_ENGINE = 'compile-engine';

const ACTIONS = new Set(['resume', 'step', 'into', 'out']);

/** The runtime's own texts for the limits it enforces, in the words the preview shows. */
const RUNTIME_LIMIT_TEXTS: ReadonlyMap<string, string> = new Map([
  ['out of memory', 'Script engine memory limit exceeded.'],
  ['Maximum call stack size exceeded', 'Script engine stack limit exceeded. The frame script nests calls or data too deeply.'],
  ['string too long', 'Script engine text length limit exceeded. The frame script builds a text that is too long.'],
  ['invalid string length', 'Script engine text length limit exceeded. The frame script builds a text that is too long.'],
]);

/** A thrown text as the preview shows it: a runtime limit in the program's words, anything else as thrown. */
export function engineErrorText(thrown: string): string {
  return RUNTIME_LIMIT_TEXTS.get(thrown) ?? thrown;
}

/** A driver's failure answer whose text is one of the runtime's limits, with that text in the program's words. */
function withLimitText(answer: unknown): unknown {
  const failure = answer as { ok?: unknown; error?: unknown };
  if (failure.ok !== false || typeof failure.error !== 'string' || !RUNTIME_LIMIT_TEXTS.has(failure.error)) return answer;
  return { ok: false, error: engineErrorText(failure.error) };
}

class EngineFailure extends Error {}

function validRequest(value: unknown): value is EngineRequest {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const { program, source, timeoutMs, debug, engine } = value as Record<string, unknown>;
  return (
    (engine === undefined || (typeof WebAssembly !== 'undefined' && engine instanceof WebAssembly.Module)) &&
    typeof program === 'string' &&
    program.length > 0 &&
    program.length <= ENGINE_LIMITS.programLength &&
    typeof source === 'string' &&
    source.length <= ENGINE_LIMITS.sourceLength &&
    Number.isSafeInteger(timeoutMs) &&
    (timeoutMs as number) >= 1 &&
    (timeoutMs as number) <= ENGINE_LIMITS.deadlineMs &&
    typeof debug === 'boolean'
  );
}

/** The text of a value thrown inside the runtime: its `message` when it has a string one. */
function thrownText(context: QuickJSContext, error: QuickJSHandle): string {
  try {
    if (context.typeof(error) === 'string') return context.getString(error);
    if (context.typeof(error) === 'object') {
      const message = context.getProp(error, 'message');
      try {
        if (context.typeof(message) === 'string') return context.getString(message);
      } finally {
        message.dispose();
      }
    }
  } catch {
    // A message getter that fails leaves only the fact that something was thrown.
  }
  return 'Frame script threw a value that is not an error.';
}

/**
 * Serves one engine request: evaluates the wrapped body and the driver program,
 * then advances the driver until it answers something other than a pause.
 * Resolves once the runtime is disposed and the port closed.
 */
/** Sent on the port once the engine runs, before the frame is evaluated. */
export const ENGINE_STARTED = Object.freeze({ started: true });

export async function serveEngineRequest(request: unknown, port: EnginePort, loadEngine: () => Promise<QuickJSWASMModule>, now: () => number = Date.now): Promise<void> {
  let context: QuickJSContext | undefined;
  let runtime: ReturnType<QuickJSWASMModule['newRuntime']> | undefined;
  try {
    if (!validRequest(request)) throw new EngineFailure('Invalid engine-limited frame request.');
    let deadline = now() + request.timeoutMs;
    const engine = await loadEngine().catch(() => {
      throw new EngineFailure('The script engine could not start.');
    });
    runtime = engine.newRuntime();
    runtime.setMemoryLimit(ENGINE_LIMITS.memoryBytes);
    runtime.setMaxStackSize(ENGINE_LIMITS.stackBytes);
    let polls = 0;
    let interrupted = false;
    runtime.setInterruptHandler(() => {
      polls++;
      if (polls > ENGINE_LIMITS.interruptPolls || now() > deadline) interrupted = true;
      return interrupted;
    });
    context = runtime.newContext();
    // The dispatch's time counts from here: starting the worker and the engine is not the script's work.
    deadline = now() + request.timeoutMs;
    port.postMessage(ENGINE_STARTED);
    const vm = context;
    const evaluate = (code: string, file: string, failure: string): QuickJSHandle => {
      const result = vm.evalCode(code, file, { type: 'global', strict: false });
      if (result.error) {
        result.error.dispose();
        throw new EngineFailure(interrupted ? 'Script engine work limit exceeded.' : failure);
      }
      return result.value;
    };

    const factory = evaluate(`${FRAME_WRAPPER_OPEN}\n${request.source}${FRAME_WRAPPER_CLOSE}`, 'tavrin-frame.js', 'The engine could not load the compiled frame.');
    vm.setProp(vm.global, PREPARED_FRAME, factory);
    factory.dispose();
    const advance = evaluate(request.program, 'tavrin-bootstrap.js', 'The engine could not start the frame driver.');
    try {
      if (vm.typeof(advance) !== 'function') throw new EngineFailure('The engine could not start the frame driver.');
      let action: string | undefined;
      for (;;) {
        const argument = action === undefined ? undefined : vm.newString(action);
        const result = argument ? vm.callFunction(advance, vm.undefined, argument) : vm.callFunction(advance, vm.undefined);
        argument?.dispose();
        if (result.error) {
          const text = interrupted ? 'Script engine work limit exceeded.' : engineErrorText(thrownText(vm, result.error));
          result.error.dispose();
          throw new EngineFailure(interrupted ? text : text.slice(0, 2_000));
        }
        const kind = vm.typeof(result.value);
        const text = kind === 'string' ? vm.getString(result.value) : undefined;
        result.value.dispose();
        if (text === undefined) throw new EngineFailure('Invalid script engine response.');
        if (text.length > ENGINE_LIMITS.answerLength) throw new EngineFailure('Script engine response exceeds its budget.');
        let answer: unknown;
        try {
          answer = JSON.parse(text);
        } catch {
          throw new EngineFailure('Invalid script engine response.');
        }
        if (typeof answer !== 'object' || answer === null || (answer as { paused?: unknown }).paused !== true) {
          port.postMessage(withLimitText(answer));
          return;
        }
        if (!request.debug) throw new EngineFailure('Unexpected script engine pause.');
        port.postMessage(answer);
        action = await nextAction(port);
        if (action === undefined) return;
        deadline = now() + request.timeoutMs;
      }
    } finally {
      advance.dispose();
    }
  } catch (error) {
    // A runtime that exhausts the host's own stack fails with the host's text for it.
    const text = engineErrorText(error instanceof Error ? error.message : String(error));
    port.postMessage({ ok: false, error: text.slice(0, 2_000) });
  } finally {
    try {
      context?.dispose();
      runtime?.dispose();
    } catch {
      // A runtime stopped mid-run may hold objects it can no longer free; its worker ends with the dispatch anyway.
    }
    port.onmessage = null;
    port.close();
  }
}

/** The next debugger action, or undefined when the page disposes the dispatch. */
function nextAction(port: EnginePort): Promise<string | undefined> {
  return new Promise((resolve, reject) => {
    port.onmessage = (event) => {
      port.onmessage = null;
      if (event.data === 'dispose') resolve(undefined);
      else if (typeof event.data === 'string' && ACTIONS.has(event.data)) resolve(event.data);
      else reject(new EngineFailure('Invalid debugger action.'));
    };
  });
}
