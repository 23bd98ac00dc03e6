// A runnable preview of the saved frame scripts of one timeline: the program
// compiled from the saved sources, the placements of the document captured
// beside it, and a script session over both. On top of the session the
// preview keeps an overall deadline per batch, stops at source breakpoints,
// maps failures back to the saved source and ties its checkpoints to the
// authored source. Every operation proves first, through the caller's
// admission check, that the source and document are still the ones prepared.
import { isPlainRecord, isThenable } from '../base/plainData';
import type { WorkerLike } from '../base/workerRequest';
import type { Project } from '../document/records';
import { compileFrameSourceAsync, compileScriptProgram, type CompiledProgram, type ProgramDiagnostic, type ProgramSource, type ProgramTimeline } from './compileClient';
import { FRAME_FUNCTION, FRAME_RETURN, utf8Length, type DebugSourceSpan } from './frameRecords';
import { captureAnimatedButtons } from './animatedButtons';
import { preparePlacedSymbolScripts, type PreparedPlacedScripts } from './placedScripts';
import { assertScriptPreviewAllowed, runScriptFrame, type FramePause } from './runScriptFrame';
import { cloneState, createTimeline, readScriptStage } from './scriptRuntime';
import { sessionPlacements, type AnimatedButton, type PlacementTimeline } from './scriptPlacements';
import { createScriptSession, ScriptFrameExecutionError, type Admission, type PlacedScripts, type RunOptions, type RunResult, type SessionCheckpoint, type SessionPlacements } from './scriptSession';
import type { ScriptStageRecord } from './scriptStageKit';
import type { ScriptState } from './scriptStateKit';
import { advisorySuffix, sourceLocation } from './sourceMapLookup';

const NAMESPACE_LIMIT = 262_144;
const DEFAULT_BATCH_DEADLINE = 10_000;
const DISPATCH_DEADLINE = 1_000;
const DEADLINE_LIMIT = 60_000;

export interface PreviewPause extends FramePause {
  frame: number;
  tick: number;
}

export interface PreviewBreakpoint {
  /** Zero-based frame whose saved source holds the breakpoint. */
  frame: number;
  /** One-based line of the saved source. */
  line: number;
  onPause(pause: PreviewPause): void;
  /** Seek to the breakpoint's frame, stopped, when no entry is pending there. */
  seek?: boolean;
}

export interface PreviewRunOptions extends Omit<RunOptions, 'timeoutMs'> {
  /** The deadline of the whole batch in milliseconds, 1..60,000 (default 10,000). */
  timeoutMs?: number;
  breakpoint?: PreviewBreakpoint;
}

export interface PreviewCheckpoint {
  version: 1;
  sourceIdentity: string;
  session: SessionCheckpoint;
}

export type PreviewRunResult = Omit<RunResult, 'checkpoint'> & { checkpoint: PreviewCheckpoint };

export interface PreviewOptions {
  namespace?: string;
  validateSource?: Admission;
  stage?: ScriptStageRecord;
  /** The document snapshot whose placements are captured. */
  artwork?: Project;
  /** Bare layers to capture placements from, when there is no document snapshot. */
  layers?: PlacementTimeline;
  /** The symbols, assets and library links that the bare layers place. */
  library?: Pick<Project, 'symbols' | 'assets' | 'libraryLinks'>;
  allowDirectButtons?: boolean;
  allowNestedGraphics?: boolean;
  allowSound?: boolean;
  signal?: AbortSignal;
  timeoutMs?: number;
  openBoundedEngine?: () => WorkerLike;
}

export interface PreparedPreview {
  diagnostics: ProgramDiagnostic[];
  preview?: ScriptPreview;
}

export type ScriptPreview = ReturnType<typeof previewOver>;

/** The admission around the caller's check: the desktop refusal before and after, no re-entry, no promise. */
function previewAdmission(validateSource: Admission | undefined): Admission {
  let admitting = false;
  return () => {
    assertScriptPreviewAllowed();
    if (validateSource) {
      if (admitting) throw new Error('Script preview admission reentered.');
      admitting = true;
      try {
        const result = validateSource() as unknown;
        if (isThenable(result)) {
          (result as Promise<unknown>).then(undefined, () => undefined);
          throw new Error('Script source admission must be synchronous.');
        }
      } finally {
        admitting = false;
      }
    }
    assertScriptPreviewAllowed();
  };
}

const IDLE_BODY = `function ${FRAME_FUNCTION}(timeline, state, input) {\n}\n${FRAME_RETURN}\n`;
let engineWarmed: Promise<unknown> | undefined;

/**
 * Runs an empty body once per page in the page's own engine workers, so that
 * the one-second deadline of the first tick measures the script rather than
 * the first start of the engine. A failure here is left to the first tick to
 * report, with its own sentence.
 */
async function warmEngine(config: ProgramTimeline, signal: AbortSignal | undefined): Promise<void> {
  engineWarmed ??= runScriptFrame(IDLE_BODY, createTimeline(config).checkpoint(), {}, { timeoutMs: DEADLINE_LIMIT }).catch(() => (engineWarmed = undefined));
  await Promise.race([engineWarmed, new Promise((resolve) => signal?.addEventListener('abort', resolve, { once: true }))]);
  if (signal?.aborted) throw signal.reason;
}

function capturePlacements(options: PreviewOptions, animatedButtons: readonly AnimatedButton[], duration: number): SessionPlacements | undefined {
  if (options.artwork) return sessionPlacements(options.artwork, options.artwork, { directButtons: options.allowDirectButtons === true, animatedButtons, duration });
  if (options.layers) return sessionPlacements(options.layers, options.library ?? { symbols: [], assets: [], libraryLinks: [] }, { directButtons: options.allowDirectButtons === true });
  return undefined;
}

/** Compiles the saved sources and prepares a preview over them; sources with diagnostics answer those instead. */
export async function prepareScriptPreview(config: ProgramTimeline, sources: readonly ProgramSource[], initialState: ScriptState = {}, options: PreviewOptions = {}): Promise<PreparedPreview> {
  const { namespace } = options;
  if (namespace !== undefined && (typeof namespace !== 'string' || namespace.length === 0 || utf8Length(namespace) > NAMESPACE_LIMIT)) throw new Error('Invalid script program namespace.');
  const admit = previewAdmission(options.validateSource);
  admit();
  const stage = options.stage === undefined ? undefined : readScriptStage(options.stage);
  const state = cloneState(initialState);
  admit();

  // Buttons inside animated graphics are seen by placed scripts and the stage through their exposure spans.
  // A timeline the compiler refuses gets its refusal from the compiler.
  const animatedSpans = options.allowNestedGraphics && options.artwork && options.allowDirectButtons === true && Number.isSafeInteger(config.duration) && config.duration >= 1;
  const [compiled, { animated, placements }] = await Promise.all([
    compileScriptProgram(config, sources, { signal: options.signal, timeoutMs: options.timeoutMs }),
    Promise.resolve().then(() => {
      const animated = animatedSpans ? captureAnimatedButtons(options.artwork!, config.duration) : [];
      return { animated, placements: capturePlacements(options, animated, config.duration) };
    }),
  ]);
  if (!compiled.program) return { diagnostics: compiled.diagnostics };
  const program = compiled.program;

  let placed: PreparedPlacedScripts | undefined;
  if (options.allowNestedGraphics && options.artwork) {
    const { artwork } = options;
    placed = await preparePlacedSymbolScripts({
      timeline: { layers: artwork.layers, layerMasks: artwork.layerMasks, opacityBindings: artwork.opacityBindings, duration: program.config.duration },
      symbols: artwork.symbols ?? [],
      fps: program.config.fps,
      seed: program.config.seed,
      signal: options.signal,
      timeoutMs: options.timeoutMs,
      directButtons: options.allowDirectButtons === true,
      animatedButtons: animated.length === 0 ? undefined : animated.map(({ id, layerId, path, start, end }) => ({ id, layerId, path, start, end })),
    });
  }
  if (!options.openBoundedEngine) await warmEngine(program.config, options.signal);
  admit();
  const session = createScriptSession(program.config, program.frames, {
    initialState: state,
    namespace,
    stage,
    placements,
    allowSound: options.allowSound === true,
    placed,
    openBoundedEngine: options.openBoundedEngine,
  });
  return { diagnostics: [], preview: previewOver(session, program, sources, admit, namespace, placed) };
}

function previewOver(
  session: ReturnType<typeof createScriptSession>,
  program: CompiledProgram,
  sources: readonly ProgramSource[],
  admit: Admission,
  namespace: string | undefined,
  placed: PreparedPlacedScripts | undefined,
) {
  const identityRecord: Record<string, unknown> = {};
  if (namespace !== undefined) identityRecord.namespace = namespace;
  identityRecord.sourceIdentity = program.sourceIdentity;
  identityRecord.boundedEngine = true;
  const sourceIdentity = JSON.stringify(identityRecord);
  const saved = new Map(sources.map((entry) => [entry.frame, entry.source]));
  let disposed = false;
  let busy = false;
  let running: AbortController | undefined;

  const live = () => {
    if (disposed) throw new Error('Script preview is disposed.');
    admit();
  };
  const wrap = (checkpoint: SessionCheckpoint): PreviewCheckpoint => ({ version: 1, sourceIdentity, session: checkpoint });

  /** The breakpoint of a batch: the saved source compiled for stepping, with pauses that re-check the preview before acting. */
  async function steppingBreakpoint(breakpoint: PreviewBreakpoint, ticks: number, options: PreviewRunOptions, controller: AbortController) {
    const refused = () => new Error('A source breakpoint requires a pending saved frame body.');
    const { seeks, events, playback, stopAtFrames, stopWhenState, hostButtons } = options;
    const empty = (list: unknown[] | undefined) => list === undefined || list.length === 0;
    if (ticks !== 1 || !isPlainRecord(breakpoint) || typeof breakpoint.onPause !== 'function' || ![seeks, events, playback, stopAtFrames, stopWhenState, hostButtons].every(empty))
      throw refused();
    const source = saved.get(breakpoint.frame);
    if (source === undefined) throw refused();
    const current = session.checkpoint();
    const pendingHere = current.entryPending && current.timeline.frame === breakpoint.frame;
    if (!pendingHere && breakpoint.seek !== true) throw refused();
    const compiled = await compileFrameSourceAsync(source, { breakpointLine: breakpoint.line, signal: controller.signal });
    if (compiled.body === undefined || !compiled.statementLocations || compiled.statementLocations.length === 0)
      throw new Error(compiled.diagnostics[0]?.message ?? 'Invalid source breakpoint.');
    const guarded = (act: () => void) => () => {
      try {
        live();
        if (controller.signal.aborted) throw controller.signal.reason;
      } catch (error) {
        controller.abort(error);
        return;
      }
      act();
    };
    const onPause = (pause: PreviewPause) => {
      const actions = Object.fromEntries(Object.entries(pause.actions).map(([name, act]) => [name, guarded(act as () => void)])) as FramePause['actions'];
      breakpoint.onPause({ ...pause, actions });
    };
    return {
      seeks: pendingHere ? undefined : [{ tick: current.timeline.tick, frame: breakpoint.frame, playing: false }],
      stepping: { source, map: compiled.sourceMap, spans: compiled.debugSourceSpans ?? [] },
      session: { frame: breakpoint.frame, source: compiled.body, points: compiled.statementLocations, functions: compiled.debugFunctions, onPause },
    };
  }

  /** Adds the saved source's place to a failure of a dispatch, when the maps know it. */
  function mapFailure(error: ScriptFrameExecutionError, stepping: { source: string; map?: string; spans: DebugSourceSpan[] } | undefined): void {
    const generated = error.generatedLocation;
    if (!generated) return;
    let location;
    if (stepping) location = sourceLocation(stepping.map, generated, { spans: stepping.spans, source: stepping.source });
    else {
      const map = program.maps.find((entry) => entry.frame === error.frame);
      location = map && sourceLocation(map.sourceMap, generated, { lineOffset: map.sourceLineOffset });
    }
    if (!location) return;
    error.sourceLocation = location;
    error.message += advisorySuffix(location);
  }

  async function runWithPresentation(ticks: number, options: PreviewRunOptions = {}): Promise<PreviewRunResult> {
    live();
    if (busy) throw new Error('Script preview is busy.');
    const { signal, timeoutMs = DEFAULT_BATCH_DEADLINE, breakpoint, ...rest } = options;
    if (!Number.isInteger(timeoutMs) || timeoutMs < 1 || timeoutMs > DEADLINE_LIMIT) throw new Error('Invalid preview deadline.');
    busy = true;
    const controller = new AbortController();
    running = controller;
    const timer = setTimeout(() => controller.abort(new Error('Script preview batch timed out.')), timeoutMs);
    const forward = () => controller.abort(signal?.reason);
    if (signal?.aborted) forward();
    else signal?.addEventListener('abort', forward, { once: true });
    let stepping: { source: string; map?: string; spans: DebugSourceSpan[] } | undefined;
    try {
      if (controller.signal.aborted) throw controller.signal.reason;
      const runOptions: RunOptions = { ...rest, signal: controller.signal, timeoutMs: Math.min(DISPATCH_DEADLINE, timeoutMs) };
      let sessionBreakpoint;
      if (breakpoint !== undefined) {
        const prepared = await steppingBreakpoint(breakpoint, ticks, options, controller);
        stepping = prepared.stepping;
        sessionBreakpoint = prepared.session;
        if (prepared.seeks) runOptions.seeks = prepared.seeks;
      }
      const result = await session.runWithPresentation(ticks, runOptions, admit, sessionBreakpoint);
      return { ...result, checkpoint: wrap(result.checkpoint) };
    } catch (error) {
      if (controller.signal.aborted) throw controller.signal.reason;
      if (error instanceof ScriptFrameExecutionError) mapFailure(error, stepping);
      throw error;
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener('abort', forward);
      running = undefined;
      busy = false;
    }
  }

  return Object.freeze({
    sourceIdentity,
    checkpoint(): PreviewCheckpoint {
      live();
      return wrap(session.checkpoint());
    },
    restore(checkpoint: unknown): void {
      live();
      if (busy) throw new Error('Script preview is busy.');
      if (!isPlainRecord(checkpoint) || checkpoint.version !== 1 || checkpoint.sourceIdentity !== sourceIdentity) throw new Error('Checkpoint belongs to different authored source.');
      session.restore(checkpoint.session, admit);
    },
    async run(ticks: number, options?: PreviewRunOptions): Promise<PreviewCheckpoint> {
      return (await runWithPresentation(ticks, options)).checkpoint;
    },
    runWithPresentation,
    retireButtonTargets(press: unknown, frame: number, hidden: readonly string[]): unknown {
      live();
      return placed ? placed.retireButtonTargets(press, frame, new Set(hidden)) : press;
    },
    /** Ends the preview; a running batch is aborted. Disposing twice does nothing. */
    dispose(): void {
      if (disposed) return;
      disposed = true;
      running?.abort(new Error('Script preview disposed.'));
    },
  });
}
