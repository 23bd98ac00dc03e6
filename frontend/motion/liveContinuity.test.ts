import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import {
  admitLiveGraphics,
  admitLiveMovies,
  admitLiveMovieTrees,
  openMovieTreeTopology,
  qualifyMovieTrees,
} from './liveContinuity';

function instance(id: string, symbolId: string, playback?: SymbolPlayback, extra: Partial<Shape> = {}): Shape {
  return { ...rectangle(id), kind: 'symbol', symbolId, ...(playback ? { symbolPlayback: playback } : {}), ...extra };
}

function definition(id: string, duration: number, shapes: Shape[] = [rectangle(`${id}-r`)]): SymbolDefinition {
  const symbol: SymbolDefinition = { id, name: id, width: 10, height: 10, shapes };
  if (duration > 1) symbol.timeline = { duration, keys: [] } as unknown as SymbolDefinition['timeline'];
  return symbol;
}

/** A chain s1 → … → sn of definitions, each holding one instance of the next (played as given). */
function chain(length: number, playback?: SymbolPlayback): SymbolDefinition[] {
  return Array.from({ length }, (_, index) =>
    definition(`s${index + 1}`, 1, index + 1 < length ? [instance(`n${index}`, `s${index + 2}`, playback)] : undefined),
  );
}

const SPAN_START = 0;
const SPAN_END = 20;

/** Layer 2 of the minimal document with the two end keys at 0 and 20. */
function project(start: Shape[], end: Shape[], symbols: SymbolDefinition[], span: Partial<LiveMotionSpan> = {}): [Project, LiveMotionSpan] {
  const document = minimalProject();
  document.symbols = symbols;
  const live: LiveMotionSpan = { id: 'live', start: SPAN_START, end: SPAN_END, ease: 'linear', symbolContinuity: 'graphics', ...span };
  document.layers[1].keys = [
    { frame: SPAN_START, shapes: start },
    { frame: SPAN_END, shapes: end },
  ];
  document.layers[1].liveMotionSpans = [live];
  return [document, live];
}

const loop = (firstFrame: number): SymbolPlayback => ({ mode: 'loop', firstFrame });
const movie = (firstFrame: number): SymbolPlayback => ({ mode: 'movie', firstFrame });

describe('live graphic continuity', () => {
  const g12 = definition('g', 12);
  const cases: [string, Shape[], Shape[], SymbolDefinition[], Partial<LiveMotionSpan>, string | null][] = [
    // (3 + 20) mod 12 = 11
    ['a looping graphic that continues at frame 11', [instance('a', 'g', loop(3))], [instance('a', 'g', loop(11), { x: 40 })], [g12], {}, null],
    ['a looping graphic that jumps to frame 10', [instance('a', 'g', loop(3))], [instance('a', 'g', loop(10))], [g12], {}, 'Authored live graphic endpoint clock is discontinuous.'],
    ['a jump with a keyframe cut at the end', [instance('a', 'g', loop(3))], [instance('a', 'g', { mode: 'loop', firstFrame: 10, keyframeCut: true })], [g12], {}, null],
    // once: 3 + 20 runs past 11 and stops there
    ['a graphic played once ends on its last frame', [instance('a', 'g', { mode: 'once', firstFrame: 3 })], [instance('a', 'g', { mode: 'once', firstFrame: 11 })], [g12], {}, null],
    ['a mode that changes', [instance('a', 'g', { mode: 'single', firstFrame: 3 })], [instance('a', 'g', loop(3))], [g12], {}, 'Authored live graphic endpoint clock is discontinuous.'],
    ['absent playback loops from frame 0', [instance('a', 'g')], [instance('a', 'g', loop(8))], [g12], {}, null],
    ['endpoints of different sizes', [instance('a', 'g')], [], [g12], {}, 'Live graphics require matching authored endpoints.'],
    ['a root movie instance', [instance('a', 'g', movie(0))], [instance('a', 'g', movie(0))], [g12], {}, 'Live graphics exclude movie playback.'],
    ['a definition that changes', [instance('a', 'g', loop(0))], [instance('a', 'h', loop(8))], [g12, definition('h', 12)], {}, 'Live graphic definition identity changed.'],
    ['an id that changes', [instance('a', 'g')], [instance('b', 'g', loop(8))], [g12], {}, 'Live graphic endpoint identities changed.'],
    ['grouped endpoints without rigid groups', [instance('a', 'g', undefined, { groups: ['k'] })], [instance('a', 'g', loop(8), { groups: ['k'] })], [g12], {}, 'Live graphic endpoint identities changed.'],
    ['no symbol at all', [rectangle('a')], [rectangle('a')], [], {}, 'Explicit live graphics require a symbol endpoint.'],
    ['repeated definition ids', [instance('a', 'g')], [instance('a', 'g', loop(8))], [g12, g12], {}, 'Live graphic symbol identities must be distinct.'],
    ['a missing definition', [instance('a', 'x')], [instance('a', 'x')], [], {}, 'Live graphics require existing non-button definitions.'],
    ['a button definition', [instance('a', 'b')], [instance('a', 'b')], [{ ...definition('b', 4), buttonStates: { up: 0, over: 1, down: 2, hit: 3 } }], {}, 'Live graphics require existing non-button definitions.'],
    ['a definition graph 8 levels deep', [instance('a', 's1')], [instance('a', 's1')], chain(8), {}, null],
    ['a definition graph 9 levels deep', [instance('a', 's1')], [instance('a', 's1')], chain(9), {}, 'Live graphic graph cycle or depth limit.'],
    ['a definition that contains itself', [instance('a', 'g')], [instance('a', 'g')], [definition('g', 1, [instance('n', 'g')])], {}, 'Live graphic graph cycle or depth limit.'],
    ['a nested movie without nested movie continuity', [instance('a', 's1')], [instance('a', 's1')], chain(2, movie(0)), {}, 'Live graphics exclude movie playback.'],
    ['a nested movie with nested movie continuity', [instance('a', 's1')], [instance('a', 's1')], chain(2, movie(0)), { nestedGraphicMovies: true }, null],
    ['a library of 100,001 shapes', [instance('a', 'g')], [instance('a', 'g', loop(8))], [g12, definition('big', 1, new Array<Shape>(100_000).fill(rectangle('r')))], {}, 'Live graphic library exceeds the existing artwork budget.'],
  ];
  it.each(cases)('%s', (_name, start, end, symbols, span, error) => {
    const [document, live] = project(start, end, symbols, span);
    const before = JSON.stringify(document);
    const admit = () => admitLiveGraphics(document, 'layer-2', live);
    if (error === null) expect(admit).not.toThrow();
    else expect(admit).toThrow(error);
    expect(JSON.stringify(document)).toBe(before);
  }, 30_000); // the library budget case writes 100,001 shapes as text twice

  it('refuses a missing layer and live data that is not plain', () => {
    const [document, live] = project([instance('a', 'g')], [instance('a', 'g', loop(8))], [definition('g', 12)]);
    expect(() => admitLiveGraphics(document, 'nowhere', live)).toThrow('Live graphic layer is missing.');
    (document.layers[1].keys[0].shapes[0] as unknown as Record<string, unknown>).x = Number.NaN;
    expect(() => admitLiveGraphics(document, 'layer-2', live)).toThrow('Live motion requires finite original values.');
  });
});

describe('live movie continuity', () => {
  const inner = (playback?: SymbolPlayback) => [definition('m', 30, [instance('n', 'inner', playback)]), definition('inner', 6)];
  const cases: [string, Shape[], Shape[], SymbolDefinition[], string | null, string | null][] = [
    ['a movie with graphic contents', [instance('a', 'm', movie(4))], [instance('a', 'm', movie(4), { x: 90 })], inner(loop(2)), null, null],
    [
      'a movie whose nested symbol plays as a movie',
      [instance('a', 'm', movie(4))],
      [instance('a', 'm', movie(4))],
      inner(movie(0)),
      'Live movie roots require fixed movie playback and pure graphic descendants.',
      null,
    ],
    [
      'a graphic at an endpoint',
      [instance('a', 'm', loop(0))],
      [instance('a', 'm', loop(0))],
      inner(),
      'Live movie roots require fixed movie playback and pure graphic descendants.',
      'Live movie roots require fixed movie playback and valid graphic/movie descendants.',
    ],
    ['offsets that differ', [instance('a', 'm', movie(4))], [instance('a', 'm', movie(5))], inner(), 'Live movie endpoint offsets must remain authored and equal.', 'Live movie endpoint offsets must remain authored and equal.'],
    ['grouped endpoints', [instance('a', 'm', movie(4), { groups: ['k'] })], [instance('a', 'm', movie(4), { groups: ['k'] })], inner(), 'Live movie endpoint identities changed.', 'Live movie endpoint identities changed.'],
    ['no movie', [rectangle('a')], [rectangle('a')], [], 'Explicit live movies require a movie endpoint.', 'Explicit live movies require a movie endpoint.'],
    ['a graph 9 levels deep', [instance('a', 's1', movie(0))], [instance('a', 's1', movie(0))], chain(9), 'Live movie graph cycle or depth limit.', 'Live movie graph cycle or depth limit.'],
    ['a definition of 10,001 frames', [instance('a', 'm', movie(0))], [instance('a', 'm', movie(0))], [definition('m', 10_001)], 'Invalid live movie definition duration.', 'Invalid live movie definition duration.'],
  ];
  it.each(cases)('%s', (_name, start, end, symbols, moviesError, treesError) => {
    const [document, live] = project(start, end, symbols, { symbolContinuity: 'movies' });
    for (const [admit, error] of [
      [admitLiveMovies, moviesError],
      [admitLiveMovieTrees, treesError],
    ] as const) {
      const run = () => admit(document, 'layer-2', live);
      if (error === null) expect(run).not.toThrow();
      else expect(run).toThrow(error);
    }
  });

  it('refuses rigid groups', () => {
    const [document, live] = project([instance('a', 'm', movie(0))], [instance('a', 'm', movie(0))], [definition('m', 4)], {
      rotation: { direction: 'shortest', turns: 0, rigidGroups: true },
    });
    expect(() => admitLiveMovies(document, 'layer-2', live)).toThrow('Live movies require original ungrouped endpoints.');
  });
});

describe('nested movie topology', () => {
  const treeProject = () =>
    project(
      [instance('a', 'm', movie(0))],
      [instance('a', 'm', movie(0), { x: 200 })],
      [definition('m', 30, [instance('n', 'inner', movie(0))]), definition('inner', 6)],
      { symbolContinuity: 'movie-trees' },
    );

  it('qualifies only explicit nested movie continuity', () => {
    const [document, live] = treeProject();
    expect(() => qualifyMovieTrees(document, 'layer-2', live)).not.toThrow();
    expect(() => qualifyMovieTrees(document, 'layer-2', { ...live, symbolContinuity: 'movies' })).toThrow('Choose explicit nested movie continuity.');
  });

  it('admits a moved pose and refuses one that removes a movie clip', () => {
    const [document, live] = treeProject();
    const before = JSON.stringify(document);
    const session = openMovieTreeTopology(document, 'layer-2', live);
    expect(() => session.admit(10, [instance('a', 'm', movie(0), { x: 100 })])).not.toThrow();
    // A pose without the clip ends its clock at frame 10 instead of running through the span.
    expect(() => session.admit(10, [rectangle('a')])).toThrow('Nested movie pose changed original clock lifetimes.');
    session.dispose();
    expect(() => session.admit(10, [instance('a', 'm', movie(0))])).toThrow('Private nested movie topology closed.');
    expect(JSON.stringify(document)).toBe(before);
  });

  it('opens again after a refused qualification', () => {
    const [document, live] = treeProject();
    expect(() => openMovieTreeTopology(document, 'layer-2', { ...live, symbolContinuity: 'graphics' })).toThrow('Choose explicit nested movie continuity.');
    expect(() => openMovieTreeTopology(document, 'layer-2', live).dispose()).not.toThrow();
  });
});
