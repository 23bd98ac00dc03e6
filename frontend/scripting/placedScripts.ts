// Frame scripts of symbols placed on a previewed scene. Every scripted symbol
// is compiled once; every placed instance of it runs its symbol's program on
// its own symbol-local frame, with its own state and random sequence, once per
// tick before the scene's own body. An instance runs only when it enters a new
// local frame or button visual, or a button of it is activated; what it keeps
// between ticks lives in the session checkpoint, so replays repeat it.
import { isOwnDataField, isPlainRecord } from '../base/plainData';
import type { SymbolDefinition } from '../document/records';
import { symbolDuration } from '../document/symbols';
import { graphicSymbolFrame } from '../motion/symbolPlayback';
import {
  EMPTY_BUTTONS,
  placedButtonVisual,
  readButtonPointerInput,
  readHoverCheckpoint,
  retireTargets,
  transitionPointer,
  type ButtonTarget,
  type ButtonVisual,
  type HoverCheckpoint,
} from './buttonPointer';
import { compileScriptProgram, type ProgramTimeline } from './compileClient';
import { FRAME_SOURCE_LIMIT, utf8Length } from './frameRecords';
import { captureOwners, isMovieOwner, type PlacedOwner, type ShownOptions, type ShownOwner } from './placedOwners';
import { runScriptFrame } from './runScriptFrame';
import { cloneState, stageRules } from './scriptRuntime';
import { scriptButtonToken, type PlacementTimeline } from './scriptPlacements';
import type { PlacedScripts, PlacedTick, PlacedTickResult, SessionCheckpoint } from './scriptSession';
import type { ScriptState } from './scriptStateKit';

export const ACTIVE_LIMIT = 64;
const MAP_BUDGET = 4_194_304;
const UINT32 = 4_294_967_295;
const DEFAULT_DEADLINE = 30_000;
const FNV_PRIME = 16_777_619;

export interface NestedGraphicRecord {
  key: string;
  layerId: string;
  shapeId: string;
  symbolId: string;
  frame: number;
  randomState: number;
  state: ScriptState;
  originTick?: number;
  buttonVisual?: ButtonVisual;
}

export interface PlacedScriptsRequest {
  /** The scene's layers, layer masks and duration. */
  timeline: PlacementTimeline & { duration: number };
  symbols: readonly SymbolDefinition[];
  /** The scene program's frame rate and seed. */
  fps: number;
  seed: number;
  /** One deadline for compiling every scripted symbol. */
  timeoutMs?: number;
  signal?: AbortSignal;
  /** Buttons run their own scripts and take pointer input. */
  directButtons?: boolean;
  /** Exposure spans of buttons inside animated graphic parents, as the preview found them. */
  animatedButtons?: readonly unknown[];
}

interface SymbolProgram {
  config: ProgramTimeline;
  bodies: Map<number, string>;
}

export interface PreparedPlacedScripts extends PlacedScripts {
  readonly hasChildren: boolean;
  /** Drops hover and press targets whose buttons the frame does not show or the scene script hides. */
  retireButtonTargets(press: unknown, frame: number, hiddenTokens: ReadonlySet<string>): HoverCheckpoint;
}

/** The 32-bit FNV-1a hash of the text's code units, starting from `start`. */
export function instanceSeed(key: string, start: number): number {
  let hash = start >>> 0;
  for (let index = 0; index < key.length; index++) {
    hash ^= key.charCodeAt(index);
    hash = Math.imul(hash, FNV_PRIME) >>> 0;
  }
  return hash;
}

async function sha256Hex(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const scripted = (symbol: SymbolDefinition) => (symbol.timeline?.frameScripts ?? []).length > 0;
const isTimeout = (error: unknown) => error instanceof Error && (error.message === 'Program compilation timed out.' || error.message === 'Compilation timed out.');
const prefixOf = (owner: PlacedOwner) => (owner.button ? 'Button ' : isMovieOwner(owner) ? 'Movie ' : 'Graphic ');

/** Compiles each scripted symbol once, all under one deadline and one output budget. */
async function compileSymbols(symbols: readonly SymbolDefinition[], request: PlacedScriptsRequest): Promise<Map<string, SymbolProgram & { sourceIdentity: string }>> {
  const timeoutMs = request.timeoutMs ?? DEFAULT_DEADLINE;
  const deadline = Date.now() + timeoutMs;
  const programs = new Map<string, SymbolProgram & { sourceIdentity: string }>();
  let output = 0;
  let maps = 0;
  for (const symbol of symbols) {
    const remaining = deadline - Date.now();
    if (remaining < 1) throw new Error('Nested graphic compilation timed out.');
    const timeline = symbol.timeline!;
    const config: ProgramTimeline = { duration: symbolDuration(symbol), fps: request.fps, seed: request.seed };
    if ((timeline.frameLabels ?? []).length > 0) config.frameLabels = timeline.frameLabels;
    const sources = [...(timeline.frameScripts ?? [])].sort((a, b) => a.frame - b.frame).map(({ frame, source }) => ({ frame, source }));
    let result;
    try {
      result = await compileScriptProgram(config, sources, { signal: request.signal, timeoutMs: Math.min(60_000, remaining) });
    } catch (error) {
      if (request.signal?.aborted) throw request.signal.reason;
      throw isTimeout(error) ? new Error('Nested graphic compilation timed out.') : error;
    }
    if (!result.program) throw new Error(`Placed symbol ${symbol.name} has source diagnostics.`);
    output += result.program.frames.reduce((sum, frame) => sum + utf8Length(frame.source), 0);
    maps += result.program.maps.reduce((sum, map) => sum + utf8Length(map.sourceMap), 0);
    if (output > FRAME_SOURCE_LIMIT || maps > MAP_BUDGET) throw new Error('Nested graphic scripts exceed the compiled program budget.');
    programs.set(symbol.id, { config: result.program.config, bodies: new Map(result.program.frames.map((frame) => [frame.frame, frame.source])), sourceIdentity: result.program.sourceIdentity });
  }
  return programs;
}

/** Checks the exposure spans of buttons in animated graphics: an instance's spans, wrapped at the scene's end, may not overlap. */
function readAnimatedSpans(value: unknown, duration: number): { id: string; layerId: string; path: string; start: number; end: number }[] {
  const invalid = () => new Error('Invalid animated Button exposures.');
  if (!Array.isArray(value)) throw invalid();
  const spans = value.map((span) => {
    if (!isPlainRecord(span)) throw invalid();
    const { id, layerId, path, start, end } = span;
    if (typeof id !== 'string' || typeof layerId !== 'string' || typeof path !== 'string' || !Number.isSafeInteger(start) || !Number.isSafeInteger(end)) throw invalid();
    if ((start as number) < 0 || (start as number) >= duration || (end as number) <= (start as number) || (end as number) > (start as number) + duration) throw invalid();
    return { id, layerId, path, start: start as number, end: end as number };
  });
  const pieces = (span: { start: number; end: number }): [number, number][] => (span.end > duration ? [[span.start, duration], [0, span.end - duration]] : [[span.start, span.end]]);
  spans.forEach((span, index) => {
    for (const other of spans.slice(0, index)) {
      if (other.path !== span.path || other.layerId !== span.layerId) continue;
      if (pieces(span).some(([a, b]) => pieces(other).some(([c, d]) => a < d && c < b))) throw new Error('Overlapping animated Button exposures.');
    }
  });
  return spans;
}

/** Captures the runnable instances of the scene's scripted symbols and compiles their programs. */
export async function preparePlacedSymbolScripts(request: PlacedScriptsRequest): Promise<PreparedPlacedScripts> {
  if (!Number.isInteger(request.seed) || request.seed < 0 || request.seed > UINT32) throw new Error('Invalid script timeline configuration.');
  const directButtons = request.directButtons === true;
  const byId = new Map(request.symbols.map((symbol) => [symbol.id, symbol]));
  const animatedSpans = request.animatedButtons === undefined ? undefined : readAnimatedSpans(request.animatedButtons, request.timeline.duration);
  const capture = captureOwners(request.timeline, { symbols: byId, scripted, directButtons, animatedSpans });
  const owners = [...capture.owners.values()];
  const used = [...new Set(owners.map((owner) => owner.symbolId))]
    .sort()
    .map((id) => byId.get(id)!)
    .filter(scripted);
  const programs = await compileSymbols(used, request);

  const plan: Record<string, unknown> = {
    version: 1,
    roots: owners.map((owner) => [owner.key, owner]).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)),
    symbols: used.map((symbol) => [symbol.id, programs.get(symbol.id)!.sourceIdentity]),
    directButtons,
  };
  if (animatedSpans !== undefined) plan.animatedButtons = animatedSpans;
  plan.boundedEngine = true;
  const identity = await sha256Hex(JSON.stringify(plan));
  return createPlacedScripts(identity, capture, programs, request.seed);
}

function createPlacedScripts(identity: string, capture: ReturnType<typeof captureOwners>, programs: Map<string, SymbolProgram>, sceneSeed: number): PreparedPlacedScripts {
  const owners = capture.owners;
  const hasButtons = [...owners.values()].some((owner) => owner.button);
  const hasMovieParents = capture.movieScopes.size > 0;
  const hasChildren = [...owners.values()].some((owner) => owner.kind.startsWith('child-') || owner.kind.startsWith('state-'));

  const localButtonFrame = (owner: PlacedOwner, visual: ButtonVisual) => Math.min(owner.button!.frames[visual], programs.get(owner.symbolId)!.config.duration - 1);

  function readRecord(value: unknown, tick: number): NestedGraphicRecord {
    const invalid = () => new Error('Invalid nested graphic checkpoint.');
    if (!isPlainRecord(value)) throw invalid();
    const owner = typeof value.key === 'string' ? owners.get(value.key) : undefined;
    const program = owner && programs.get(owner.symbolId);
    if (!owner || !program) throw invalid();
    const keys = ['key', 'layerId', 'shapeId', 'symbolId', 'frame', 'randomState', 'state'];
    if (isMovieOwner(owner)) keys.push('originTick');
    if (owner.button) keys.push('buttonVisual');
    if (Object.keys(value).length !== keys.length || !keys.every((key) => isOwnDataField(value, key))) throw invalid();
    const { frame, randomState, originTick, buttonVisual } = value;
    if (value.layerId !== owner.layerId || value.shapeId !== owner.shapeId || value.symbolId !== owner.symbolId) throw invalid();
    if (!Number.isSafeInteger(frame) || (frame as number) < 0 || (frame as number) >= program.config.duration) throw invalid();
    if (!Number.isSafeInteger(randomState) || (randomState as number) < 0 || (randomState as number) > UINT32) throw invalid();
    const record: NestedGraphicRecord = { key: owner.key, layerId: owner.layerId, shapeId: owner.shapeId, symbolId: owner.symbolId, frame: frame as number, randomState: randomState as number, state: {} };
    try {
      record.state = cloneState(value.state);
    } catch {
      throw invalid();
    }
    if (isMovieOwner(owner)) {
      if (!Number.isSafeInteger(originTick) || (originTick as number) < 0 || (originTick as number) > tick) throw invalid();
      record.originTick = originTick as number;
    }
    if (owner.button) {
      if (buttonVisual !== 'up' && buttonVisual !== 'over' && buttonVisual !== 'down') throw invalid();
      if (frame !== localButtonFrame(owner, buttonVisual)) throw invalid();
      record.buttonVisual = buttonVisual;
    }
    return record;
  }

  function copy(records: unknown, tick: number): NestedGraphicRecord[] {
    if (!Array.isArray(records) || records.length > ACTIVE_LIMIT || !Number.isSafeInteger(tick) || tick < 0) throw new Error('Invalid nested graphic checkpoint.');
    const seen = new Set<string>();
    return records.map((value) => {
      const record = readRecord(value, tick);
      if (seen.has(record.key)) throw new Error('Invalid nested graphic checkpoint.');
      seen.add(record.key);
      return record;
    });
  }

  function copyMovieParents(list: unknown, tick: number): [string, number][] {
    const invalid = () => new Error('Invalid Movie parent checkpoint.');
    if (!Array.isArray(list) || list.length > capture.movieScopes.size || !Number.isSafeInteger(tick)) throw invalid();
    const seen = new Set<string>();
    return list.map((entry) => {
      if (!Array.isArray(entry) || entry.length !== 2 || !isOwnDataField(entry, '0') || !isOwnDataField(entry, '1')) throw invalid();
      const [key, origin] = entry as unknown[];
      if (typeof key !== 'string' || !capture.movieScopes.has(key) || seen.has(key) || !Number.isSafeInteger(origin) || (origin as number) < 0 || (origin as number) > tick) throw invalid();
      seen.add(key);
      return [key, origin as number];
    });
  }

  /**
   * Movie clocks for one tick: kept origins, else the running movie's record, else the next tick. New clocks of
   * movies with runnable content are added to `parents` when `register` is set; `visited` collects the clocks seen.
   */
  const clocksFor = (tick: number, parents: Map<string, number>, previous: ReadonlyMap<string, NestedGraphicRecord>, register: boolean, visited?: Set<string>): ShownOptions => ({
    tick,
    originOf(clockKey, ownerKey) {
      visited?.add(clockKey);
      const known = parents.get(clockKey);
      if (known !== undefined) return known;
      const origin = (ownerKey !== undefined ? previous.get(ownerKey)?.originTick : undefined) ?? tick + 1;
      if (register && capture.movieScopes.has(clockKey)) parents.set(clockKey, origin);
      return origin;
    },
  });
  let lastMovieButtons = new Set<string>();

  /** The owners the frame shows, with button states by the pointer checkpoint, that the scene script does not hide. */
  const displayed = (frame: number, state: ScriptState, buttons: HoverCheckpoint | undefined, clocks: ShownOptions): ShownOwner[] => {
    const hidden = new Set(stageRules.readHidden(state));
    const visualOf = (token: string) => (buttons ? placedButtonVisual(buttons, token) : 'up');
    return capture.shownAt(frame, { ...clocks, visualOf }).filter(({ owner }) => !(owner.button?.visibilityKey !== undefined && hidden.has(owner.button.visibilityKey)));
  };
  const ownerToken = (token: string, tokens: ReadonlySet<string>): string | undefined => {
    if (tokens.has(token)) return token;
    const named = scriptButtonToken(token);
    return named !== undefined && tokens.has(named) ? named : undefined;
  };
  const buttonTokens = (shown: readonly ShownOwner[]) => new Set(shown.flatMap(({ owner }) => (owner.button ? [owner.button.token] : [])));

  async function advance(input: PlacedTick): Promise<PlacedTickResult> {
    const { checkpoint, signal } = input;
    const { frame, tick } = checkpoint.timeline;
    const abortIfAsked = () => {
      if (signal?.aborted) throw signal.reason ?? new DOMException('Script run cancelled.', 'AbortError');
    };
    const previous = new Map(copy(checkpoint.nestedGraphics ?? [], tick + 1).map((record) => [record.key, record]));
    const parents = new Map(hasMovieParents ? copyMovieParents(checkpoint.nestedMovieParents ?? [], tick) : []);
    const clocks = clocksFor(tick, parents, previous, true);

    let buttons: HoverCheckpoint | undefined;
    let activation: ButtonTarget | null = null;
    if (hasButtons) {
      buttons = readHoverCheckpoint(checkpoint.nestedButtons ?? EMPTY_BUTTONS);
      const tokens = buttonTokens(displayed(frame, checkpoint.state, buttons, clocks));
      buttons = retireTargets(buttons, (token) => tokens.has(token), new Set());
      if (input.hostPointer !== undefined) {
        const pointer = readButtonPointerInput(input.hostPointer);
        // The drawing names its buttons by its own tokens; the owners by theirs.
        const named = pointer.target ? ownerToken(pointer.target.token, tokens) : undefined;
        const target = pointer.target && named !== undefined ? { ...pointer.target, token: named } : null;
        const pressed = buttons.press.pressed?.target;
        const transition = transitionPointer(buttons, { ...pointer, target });
        buttons = transition.checkpoint;
        if (transition.activation && pressed && transition.activation.token === pressed.token) activation = transition.activation;
      }
    }

    const shown = displayed(frame, checkpoint.state, buttons, clocks);
    lastMovieButtons = new Set(shown.flatMap(({ owner }) => (owner.button?.movie ? [owner.button.token] : [])));
    const running = shown.filter(({ owner }) => programs.has(owner.symbolId));
    if (running.length > ACTIVE_LIMIT) throw new Error('Too many active placed symbol scripts.');
    const records: NestedGraphicRecord[] = [];
    const ran = new Set<string>();
    for (const { owner, elapsed, clock } of running) {
      if (ran.has(owner.key)) continue;
      ran.add(owner.key);
      abortIfAsked();
      input.admit();
      const program = programs.get(owner.symbolId)!;
      const before = previous.get(owner.key);
      const visual = owner.button && buttons ? placedButtonVisual(buttons, owner.button.token) : undefined;
      const originTick = clock?.origin;
      const local = visual !== undefined ? localButtonFrame(owner, visual) : graphicSymbolFrame(program.config.duration, owner.playback.mode, owner.playback.firstFrame, elapsed);
      const activated = activation !== null && owner.button?.token === activation.token ? activation : null;
      if (before && before.frame === local && before.buttonVisual === visual && !activated) {
        records.push(before);
        continue;
      }
      const record: NestedGraphicRecord = {
        key: owner.key,
        layerId: owner.layerId,
        shapeId: owner.shapeId,
        symbolId: owner.symbolId,
        frame: local,
        randomState: before?.randomState ?? instanceSeed(owner.key, sceneSeed),
        state: before?.state ?? {},
      };
      if (originTick !== undefined) record.originTick = originTick;
      if (visual !== undefined) record.buttonVisual = visual;
      const body = program.bodies.get(local);
      if (body !== undefined) {
        const { config } = program;
        const timeline = { version: 1 as const, duration: config.duration, fps: config.fps, seed: config.seed, frame: local, playing: false, tick, randomState: record.randomState, ...(config.frameLabels ? { frameLabels: config.frameLabels } : {}) };
        try {
          const outcome = await runScriptFrame(body, timeline, record.state, {
            input: owner.button ? { buttonActivation: activated } : undefined,
            signal,
            timeoutMs: input.timeoutMs,
            openBoundedEngine: input.openBoundedEngine,
          });
          record.state = outcome.state;
          record.randomState = outcome.timeline.randomState;
        } catch (error) {
          abortIfAsked();
          const text = error instanceof Error ? error.message : typeof error === 'string' ? error : 'Unknown execution failure';
          throw new Error(`${prefixOf(owner)}${owner.shapeId}, local frame ${local + 1}: ${text}`);
        }
      }
      records.push(record);
    }
    const result: PlacedTickResult = { records: copy(records, tick + 1) };
    if (buttons) result.buttons = buttons;
    if (hasMovieParents) result.movieParents = copyMovieParents([...parents], tick + 1);
    return result;
  }

  function finishPresentation(checkpoint: SessionCheckpoint): PlacedTickResult {
    const { tick } = checkpoint.timeline;
    const buttons = hasButtons ? readHoverCheckpoint(checkpoint.nestedButtons ?? EMPTY_BUTTONS) : undefined;
    const kept = copy(checkpoint.nestedGraphics ?? [], tick);
    const parents = new Map(hasMovieParents ? copyMovieParents(checkpoint.nestedMovieParents ?? [], tick) : []);
    const visited = new Set<string>();
    const shown = displayed(checkpoint.timeline.frame, checkpoint.state, buttons, clocksFor(tick, parents, new Map(kept.map((record) => [record.key, record])), false, visited));
    const keys = new Set(shown.map(({ owner }) => owner.key));
    const records = kept.filter((record) => keys.has(record.key));
    const result: PlacedTickResult = { records };
    if (hasMovieParents) {
      // A movie clip that is no longer shown starts its clock afresh when it returns.
      result.movieParents = [...parents].filter(([key]) => visited.has(key));
      const now = new Set(shown.flatMap(({ owner }) => (owner.button?.movie ? [owner.button.token] : [])));
      result.retiredMovieButtons = [...lastMovieButtons].filter((token) => !now.has(token));
      lastMovieButtons = now;
    }
    if (buttons) {
      const tokens = buttonTokens(shown);
      result.buttons = retireTargets(buttons, (token) => tokens.has(token), new Set());
    }
    return result;
  }

  return Object.freeze({
    identity,
    hasButtons,
    hasMovieParents,
    hasChildren,
    copy,
    copyMovieParents,
    copyButtons: readHoverCheckpoint,
    readPointer: (value: unknown) => readButtonPointerInput(value),
    advance,
    finishPresentation,
    retireButtonTargets(press: unknown, frame: number, hiddenTokens: ReadonlySet<string>): HoverCheckpoint {
      const checkpoint = readHoverCheckpoint(press);
      const tokens = buttonTokens(capture.shownAt(frame, { visualOf: (token) => placedButtonVisual(checkpoint, token) }));
      return retireTargets(checkpoint, (token) => tokens.has(token), hiddenTokens);
    },
  });
}
