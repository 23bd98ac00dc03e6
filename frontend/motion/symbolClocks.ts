// Symbol clocks inside motion: a graphic instance on a tweened key keeps
// playing through the generated frames, a movie clip keeps its own clock. The
// inspector checks each instance's playback and definition graph once per
// generation and answers the playback the instance holds at each elapsed frame.
import type { Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import { symbolDuration, symbolShapeLists } from '../document/symbols';
import { graphicSymbolFrame } from './symbolPlayback';

/** The playback an instance holds a whole number of frames after the span's start key. */
export type PlaybackMaker = (elapsed: number) => SymbolPlayback;

/** Non-symbol shapes answer undefined; instances answer their maker or throw. */
export type SymbolClockInspector = (shape: Shape) => PlaybackMaker | undefined;

const DEPTH_LIMIT = 8;
const VISIT_BUDGET = 100_000;
const MODES = new Set(['loop', 'once', 'single', 'movie']);

function checkPlayback(shape: Shape): void {
  const playback = shape.symbolPlayback as unknown;
  if (playback === undefined) return;
  const record = playback as Record<string, unknown> | null;
  const first = record?.firstFrame;
  if (
    typeof record !== 'object' ||
    record === null ||
    !MODES.has(record.mode as string) ||
    !Number.isInteger(first) ||
    (first as number) < 0 ||
    (first as number) > 9_999
  ) {
    throw new Error('Motion requires valid playback settings.');
  }
}

function isInstance(shape: Shape): boolean {
  return shape.kind === 'symbol' || shape.symbolId !== undefined;
}

function playsMovie(shape: Shape): boolean {
  return shape.symbolPlayback?.mode === 'movie';
}

function isIntegerIn(value: unknown, min: number, max: number): boolean {
  return Number.isInteger(value) && (value as number) >= min && (value as number) <= max;
}

/**
 * One inspector per generation: depths are memoised per definition and one
 * budget of 100,000 shape visits covers everything it walks.
 */
export function checkMotionSymbolClocks(symbols: readonly SymbolDefinition[] | undefined): SymbolClockInspector {
  const definitions = new Map<string, SymbolDefinition>();
  for (const symbol of symbols ?? []) definitions.set(symbol.id, symbol);
  const memo = new Map<string, number>();
  let visits = 0;

  const depth = (id: string, path: readonly string[], insideMovie: boolean): number => {
    if (path.includes(id) || path.length >= DEPTH_LIMIT) throw new Error('Motion symbol cycle or depth limit.');
    const memoKey = `${insideMovie ? 1 : 0}${path.length === 0 ? 1 : 0}${id}`;
    const known = memo.get(memoKey);
    if (known !== undefined) {
      if (path.length + known > DEPTH_LIMIT) throw new Error('Motion symbol depth limit.');
      return known;
    }
    const definition = definitions.get(id);
    if (!definition) throw new Error('Motion symbol definition is missing.');
    const button = definition.buttonStates !== undefined;
    if (button && (path.length === 0 || !insideMovie)) throw new Error('Motion buttons require a containing movie boundary.');
    const duration = definition.timeline ? (definition.timeline.duration as unknown) : 1;
    if (!isIntegerIn(duration, 1, 10_000)) throw new Error('Motion symbol duration is invalid.');
    if (button) {
      const states = definition.buttonStates as unknown as Record<string, unknown>;
      if (!['up', 'over', 'down', 'hit'].every((state) => isIntegerIn(states[state], 0, (duration as number) - 1))) {
        throw new Error('Motion button state mapping is invalid.');
      }
    }
    const inner = [...path, id];
    let deepest = 0;
    for (const shapes of symbolShapeLists(definition)) {
      for (const shape of shapes) {
        visits += 1;
        if (visits > VISIT_BUDGET) throw new Error('Motion symbol inspection exceeds the existing artwork budget.');
        if (!isInstance(shape)) continue;
        checkPlayback(shape);
        const child = definitions.get(shape.symbolId as string);
        const movie = insideMovie || (playsMovie(shape) && child !== undefined && child.buttonStates === undefined);
        deepest = Math.max(deepest, depth(shape.symbolId as string, inner, movie));
      }
    }
    const result = 1 + deepest;
    memo.set(memoKey, result);
    return result;
  };

  return (shape) => {
    if (!isInstance(shape)) return undefined;
    checkPlayback(shape);
    const movie = playsMovie(shape);
    depth(shape.symbolId as string, [], movie);
    const playback = shape.symbolPlayback;
    if (movie) {
      const firstFrame = playback!.firstFrame;
      return () => ({ mode: 'movie', firstFrame });
    }
    const definition = definitions.get(shape.symbolId as string)!;
    const duration = symbolDuration(definition);
    const mode = playback?.mode ?? 'loop';
    const first = playback?.firstFrame ?? 0;
    return (elapsed) => ({ mode, firstFrame: graphicSymbolFrame(duration, mode, first, elapsed) });
  };
}
