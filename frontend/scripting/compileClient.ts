// The page side of the compile worker. Every compile owns a fresh worker from
// its start until it settles; what the worker sends back is checked in full
// before anything else sees it. A failed compile resolves with diagnostics;
// only transport, validation, deadline and cancellation problems reject.
import { endWorker } from '../base/workerEnd';
import { runWorkerRequest, type WorkerLike } from '../base/workerRequest';
import { validateFrameLabels } from '../document/timelineRecords';
import type { FrameLabel } from '../document/records';
import {
  DIAGNOSTIC_LIMIT,
  DIAGNOSTIC_MESSAGE_LIMIT,
  FRAME_SOURCE_LIMIT,
  utf8Length,
  type CompiledFrame,
  type DebugFunctionInfo,
  type DebugSourceSpan,
  type ScriptDiagnostic,
  type StatementLocation,
} from './frameRecords';

const REPLY_LIMIT = 4 * 1024 * 1024;
const DEADLINE_LIMIT = 60_000;
const DEFAULT_FRAME_DEADLINE = 10_000;
const DEFAULT_PROGRAM_DEADLINE = 30_000;
const PROGRAM_DIAGNOSTIC_LIMIT = 100;
const MAP_BUDGET = 4 * 1024 * 1024;

/**
 * A compile worker that has loaded the compiler and is waiting for its one
 * request. It is kept once the script editor has opened, so that a compile
 * does not wait seconds for TypeScript to load; each compile still owns a
 * worker of its own, and taking the spare starts the next one.
 */
let spare: WorkerLike | undefined;
let keepSpare = false;

function startSpare(): void {
  const worker = compileWorkers.launch();
  // A spare that fails while it loads is let go; the next compile starts its own.
  worker.onerror = (event) => {
    event?.preventDefault?.();
    if (spare === worker) spare = undefined;
    endWorker(worker);
  };
  spare = worker;
}

/** Where compile workers come from; tests start them otherwise. */
export const compileWorkers = {
  launch: (): WorkerLike =>
    new Worker(new URL('./compileWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin TypeScript compiler' }) as unknown as WorkerLike,
  /** The worker of one compile: the loaded spare when there is one. */
  start: (): WorkerLike => {
    const worker = spare ?? compileWorkers.launch();
    spare = undefined;
    worker.onerror = null;
    if (keepSpare) startSpare();
    return worker;
  },
};

/** Keeps a loaded compile worker ready from now on (the script editor calls this when it opens). */
export function warmCompileWorkers(): void {
  keepSpare = true;
  if (!spare) startSpare();
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const positiveInteger = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 1;

const validDiagnostic = (value: unknown): value is ScriptDiagnostic =>
  isRecord(value) &&
  Number.isSafeInteger(value.code) &&
  typeof value.message === 'string' &&
  value.message.length <= DIAGNOSTIC_MESSAGE_LIMIT &&
  positiveInteger(value.line) &&
  positiveInteger(value.column);

/** Statement locations: a non-empty list in strictly increasing (line, column) order. */
function decodeLocations(value: unknown, message: string): StatementLocation[] {
  if (!Array.isArray(value) || value.length === 0) throw new Error(message);
  return value.map((entry, index) => {
    if (!isRecord(entry) || !positiveInteger(entry.line) || !positiveInteger(entry.column)) throw new Error(message);
    const previous = value[index - 1] as StatementLocation | undefined;
    if (previous && (entry.line < previous.line || (entry.line === previous.line && entry.column <= previous.column))) throw new Error(message);
    return { line: entry.line, column: entry.column };
  });
}

function decodeSpans(value: unknown): DebugSourceSpan[] {
  const message = 'Invalid compiler debug source spans.';
  if (!Array.isArray(value) || value.length === 0) throw new Error(message);
  let end = 0;
  return value.map((entry) => {
    if (!Array.isArray(entry) || entry.length !== 3 || !entry.every((part) => Number.isSafeInteger(part))) throw new Error(message);
    const [generated, body, length] = entry as number[];
    if (generated < end || body < 0 || length < 1 || body + length > FRAME_SOURCE_LIMIT || generated + length > REPLY_LIMIT) throw new Error(message);
    end = generated + length;
    return [generated, body, length];
  });
}

function decodeFunctions(value: unknown, locations: number): DebugFunctionInfo[] {
  const message = 'Invalid compiler function data.';
  if (!Array.isArray(value) || value.length === 0) throw new Error(message);
  const seen = new Set<number>();
  return value.map((entry) => {
    if (!isRecord(entry) || typeof entry.name !== 'string' || entry.name.length === 0 || entry.name.length > 256) throw new Error(message);
    if (!Array.isArray(entry.calls) || entry.calls.length === 0) throw new Error(message);
    for (const call of entry.calls) {
      if (!Number.isSafeInteger(call) || call < 0 || call >= locations || seen.has(call)) throw new Error('Invalid compiler function call site.');
      seen.add(call);
    }
    return { name: entry.name, points: decodeLocations(entry.points, 'Invalid compiler statement locations.'), calls: [...entry.calls] };
  });
}

/** Checks a compile worker's reply and returns a fresh record of its known fields. */
export function decodeCompiledFrame(reply: unknown): CompiledFrame {
  if (typeof reply !== 'string' || reply.length > REPLY_LIMIT || utf8Length(reply) > REPLY_LIMIT) throw new Error('Invalid compiler response.');
  let parsed: unknown;
  try {
    parsed = JSON.parse(reply);
  } catch {
    throw new Error('Invalid compiler response.');
  }
  if (!isRecord(parsed) || parsed.sourceLineOffset !== 1 || !Array.isArray(parsed.diagnostics) || parsed.diagnostics.length > DIAGNOSTIC_LIMIT || !parsed.diagnostics.every(validDiagnostic))
    throw new Error('Invalid compiler diagnostics.');
  const diagnostics = (parsed.diagnostics as ScriptDiagnostic[]).map(({ code, message, line, column }) => ({ code, message, line, column }));
  const outputs = ['body', 'sourceMap', 'statementLocations', 'debugFunctions', 'debugSourceSpans'];
  if (diagnostics.length > 0) {
    if (outputs.some((field) => field in parsed)) throw new Error('Invalid compiler failure output.');
    return { sourceLineOffset: 1, diagnostics };
  }
  if (typeof parsed.body !== 'string' || utf8Length(parsed.body) > FRAME_SOURCE_LIMIT || typeof parsed.sourceMap !== 'string') throw new Error('Invalid compiled output.');
  const frame: CompiledFrame = { body: parsed.body, sourceMap: parsed.sourceMap, sourceLineOffset: 1, diagnostics };
  if ('statementLocations' in parsed) frame.statementLocations = decodeLocations(parsed.statementLocations, 'Invalid compiler statement locations.');
  if ('debugSourceSpans' in parsed) {
    if (!frame.statementLocations) throw new Error('Invalid compiler debug source spans.');
    frame.debugSourceSpans = decodeSpans(parsed.debugSourceSpans);
  }
  if ('debugFunctions' in parsed) {
    if (!frame.statementLocations) throw new Error('Invalid compiler function data.');
    frame.debugFunctions = decodeFunctions(parsed.debugFunctions, frame.statementLocations.length);
  }
  return frame;
}

export interface CompileOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  breakpointLine?: number;
  standalone?: boolean;
}

const validDeadline = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 1 && (value as number) <= DEADLINE_LIMIT;

const cancelled = () => new DOMException('Compilation cancelled.', 'AbortError');

/** Compiles one frame body in a fresh worker with a deadline and cancellation. */
export async function compileFrameSourceAsync(body: string, options: CompileOptions = {}): Promise<CompiledFrame> {
  const { breakpointLine, standalone, signal, timeoutMs = DEFAULT_FRAME_DEADLINE } = options;
  if (breakpointLine !== undefined && !positiveInteger(breakpointLine)) throw new Error('Invalid source breakpoint line.');
  if (typeof body !== 'string' || body.length > FRAME_SOURCE_LIMIT || utf8Length(body) > FRAME_SOURCE_LIMIT) throw new Error('Frame source exceeds 256 KiB.');
  if (!validDeadline(timeoutMs)) throw new Error('Invalid compiler deadline.');
  if (signal?.aborted) throw cancelled();
  const plain = breakpointLine === undefined && standalone !== true;
  return runWorkerRequest<CompiledFrame>({
    start: compileWorkers.start,
    message: plain ? body : { source: body, breakpointLine, standalone },
    deadline: Date.now() + timeoutMs,
    signal,
    abortError: cancelled,
    texts: { timedOut: 'Compilation timed out.', failed: 'Compiler worker failed.', unreadable: 'Compiler response could not be read.', cancelled: 'Compilation cancelled.' },
    receive: (data, exchange) => {
      const frame = decodeCompiledFrame(data);
      if (frame.diagnostics.length === 0 && frame.statementLocations?.[0]?.line !== breakpointLine) throw new Error('Compiler breakpoint does not match the request.');
      exchange.finish(frame);
    },
  });
}

export interface ProgramTimeline {
  duration: number;
  fps: number;
  seed: number;
  frameLabels?: FrameLabel[];
}

export interface ProgramSource {
  frame: number;
  source: string;
}

export interface ProgramDiagnostic extends ScriptDiagnostic {
  frame: number;
}

export interface CompiledProgram {
  sourceIdentity: string;
  config: ProgramTimeline;
  frames: ProgramSource[];
  maps: { frame: number; sourceMap: string; sourceLineOffset: 1 }[];
}

export interface ProgramResult {
  diagnostics: ProgramDiagnostic[];
  checkedFrames: number;
  totalFrames: number;
  program?: CompiledProgram;
}

export interface ProgramOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  standalone?: boolean;
}

/** The script timeline's configuration, normalised and checked. */
export function scriptTimelineConfig(config: unknown): ProgramTimeline {
  const fail = () => new Error('Invalid script timeline configuration.');
  if (!isRecord(config)) throw fail();
  const { duration, fps, seed, frameLabels } = config;
  if (!positiveInteger(duration) || typeof fps !== 'number' || !Number.isFinite(fps) || fps <= 0) throw fail();
  if (!Number.isInteger(seed) || (seed as number) < 0 || (seed as number) > 0xffff_ffff) throw fail();
  const normalised: ProgramTimeline = { duration, fps, seed: seed as number };
  if (frameLabels !== undefined) normalised.frameLabels = validateFrameLabels(frameLabels, duration).map(({ frame, name }) => ({ frame, name }));
  return normalised;
}

function checkSourceTable(sources: unknown, duration: number): ProgramSource[] {
  if (!Array.isArray(sources) || sources.length > 10_000) throw new Error('Invalid program source table.');
  let previous = -1;
  let total = 0;
  return sources.map((entry) => {
    if (!isRecord(entry) || !Number.isSafeInteger(entry.frame) || (entry.frame as number) <= previous || (entry.frame as number) >= duration)
      throw new Error('Invalid program source.');
    if (typeof entry.source !== 'string' || entry.source.length > FRAME_SOURCE_LIMIT) throw new Error('Invalid program source.');
    total += utf8Length(entry.source);
    if (total > FRAME_SOURCE_LIMIT) throw new Error('Program source exceeds 256 KiB.');
    previous = entry.frame as number;
    return { frame: previous, source: entry.source };
  });
}

/** Compiles every frame script of one timeline, frame after frame, into one program. */
export async function compileScriptProgram(timeline: ProgramTimeline, sources: readonly ProgramSource[], options: ProgramOptions = {}): Promise<ProgramResult> {
  const { signal, standalone, timeoutMs = DEFAULT_PROGRAM_DEADLINE } = options;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid program deadline.');
  if (signal?.aborted) throw signal.reason;
  const config = scriptTimelineConfig(timeline);
  const table = checkSourceTable(sources, config.duration);
  const sourceIdentity = JSON.stringify({ version: 1, ...config, sources: table });

  const controller = new AbortController();
  const forward = () => controller.abort(signal?.reason);
  signal?.addEventListener('abort', forward, { once: true });
  const timer = setTimeout(() => controller.abort(new Error('Program compilation timed out.')), timeoutMs);
  try {
    const diagnostics: ProgramDiagnostic[] = [];
    const frames: ProgramSource[] = [];
    const maps: CompiledProgram['maps'] = [];
    let checkedFrames = 0;
    let outputBytes = 0;
    let mapBytes = 0;
    for (const entry of table) {
      const compiled = await compileFrameSourceAsync(entry.source, { signal: controller.signal, timeoutMs, standalone });
      checkedFrames++;
      for (const diagnostic of compiled.diagnostics) {
        if (diagnostics.length >= PROGRAM_DIAGNOSTIC_LIMIT) break;
        diagnostics.push({ ...diagnostic, frame: entry.frame });
      }
      if (diagnostics.length >= PROGRAM_DIAGNOSTIC_LIMIT) break;
      if (compiled.body === undefined || compiled.sourceMap === undefined) continue;
      outputBytes += utf8Length(JSON.stringify({ frame: entry.frame, source: compiled.body }));
      mapBytes += utf8Length(compiled.sourceMap);
      if (outputBytes > FRAME_SOURCE_LIMIT || mapBytes > MAP_BUDGET) throw new Error(`Compiled program exceeds output budget at frame ${entry.frame + 1}.`);
      frames.push({ frame: entry.frame, source: compiled.body });
      maps.push({ frame: entry.frame, sourceMap: compiled.sourceMap, sourceLineOffset: 1 });
    }
    if (diagnostics.length > 0) return { diagnostics, checkedFrames, totalFrames: table.length };
    if (utf8Length(JSON.stringify({ version: 1, ...config, sources: frames, dispatch: 'entry' })) > FRAME_SOURCE_LIMIT) throw new Error('Compiled program exceeds session budget.');
    return { diagnostics, checkedFrames, totalFrames: table.length, program: { sourceIdentity, config, frames, maps } };
  } catch (error) {
    throw controller.signal.aborted ? controller.signal.reason : error;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', forward);
  }
}
