import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import { checkMotionSymbolClocks } from './symbolClocks';

function instance(symbolId: string, playback?: SymbolPlayback, id = `i-${symbolId}`): Shape {
  return { ...rectangle(id), kind: 'symbol', symbolId, ...(playback ? { symbolPlayback: playback } : {}) };
}

function definition(id: string, duration: number, shapes: Shape[] = [rectangle(`${id}-r`)], extra: Partial<SymbolDefinition> = {}): SymbolDefinition {
  const symbol: SymbolDefinition = { id, name: id, width: 10, height: 10, shapes, ...extra };
  if (duration > 1) symbol.timeline = { duration, keys: [] } as unknown as SymbolDefinition['timeline'];
  return symbol;
}

/** A chain s1 → s2 → … → sn, each definition holding one instance of the next. */
function chain(length: number): SymbolDefinition[] {
  return Array.from({ length }, (_, index) =>
    definition(`s${index + 1}`, 1, index + 1 < length ? [instance(`s${index + 2}`)] : undefined),
  );
}

describe('symbol clocks inside motion', () => {
  it('gives a graphic instance the local frame of its playback mode after the elapsed frames', () => {
    const inspect = checkMotionSymbolClocks([definition('g', 5)]);
    const cases: [SymbolPlayback['mode'], number][] = [
      ['once', 4], // 2 + 10 runs past the last frame 4 and stops there
      ['loop', 2], // (2 + 10) mod 5
      ['single', 2],
    ];
    for (const [mode, frame] of cases) {
      expect(inspect(instance('g', { mode, firstFrame: 2 }))!(10)).toEqual({ mode, firstFrame: frame });
    }
    expect(inspect(instance('g'))!(7)).toEqual({ mode: 'loop', firstFrame: 2 });
  });

  it('keeps a movie instance on its own first frame at every elapsed frame', () => {
    const maker = checkMotionSymbolClocks([definition('m', 30)])(instance('m', { mode: 'movie', firstFrame: 6 }))!;
    for (const elapsed of [0, 1, 29, 500]) expect(maker(elapsed)).toEqual({ mode: 'movie', firstFrame: 6 });
  });

  it('answers nothing for a shape that is not an instance', () => {
    expect(checkMotionSymbolClocks([])(rectangle('r'))).toBeUndefined();
  });

  const button = definition('b', 4, undefined, { buttonStates: { up: 0, over: 1, down: 2, hit: 3 } });
  const cases: [string, SymbolDefinition[], Shape, string | null][] = [
    ['a button placed directly in the key', [button], instance('b'), 'Motion buttons require a containing movie boundary.'],
    ['a button inside a movie clip', [button, definition('m', 2, [instance('b')])], instance('m', { mode: 'movie', firstFrame: 0 }), null],
    ['a button inside a graphic', [button, definition('g', 2, [instance('b')])], instance('g'), 'Motion buttons require a containing movie boundary.'],
    ['a first frame of 10,000', [definition('g', 5)], instance('g', { mode: 'loop', firstFrame: 10_000 }), 'Motion requires valid playback settings.'],
    ['a fractional first frame', [definition('g', 5)], instance('g', { mode: 'loop', firstFrame: 1.5 }), 'Motion requires valid playback settings.'],
    ['an unknown mode', [definition('g', 5)], instance('g', { mode: 'bounce' as never, firstFrame: 0 }), 'Motion requires valid playback settings.'],
    ['a nested instance with bad playback', [definition('g', 2, [instance('h', { mode: 'once', firstFrame: -1 })]), definition('h', 1)], instance('g'), 'Motion requires valid playback settings.'],
    ['a chain of 8 nested definitions', chain(8), instance('s1'), null],
    ['a chain of 9 nested definitions', chain(9), instance('s1'), 'Motion symbol cycle or depth limit.'],
    ['a definition that contains itself', [definition('g', 1, [instance('g')])], instance('g'), 'Motion symbol cycle or depth limit.'],
    ['a missing definition', [], instance('nowhere'), 'Motion symbol definition is missing.'],
    ['a duration of 10,001', [definition('g', 10_001)], instance('g'), 'Motion symbol duration is invalid.'],
    [
      'a button state beyond its duration',
      [{ ...button, buttonStates: { up: 0, over: 1, down: 2, hit: 4 } }, definition('m', 2, [instance('b')])],
      instance('m', { mode: 'movie', firstFrame: 0 }),
      'Motion button state mapping is invalid.',
    ],
  ];
  it.each(cases)('%s', (_name, symbols, shape, error) => {
    const inspect = () => checkMotionSymbolClocks(symbols)(shape);
    if (error === null) expect(inspect).not.toThrow();
    else expect(inspect).toThrow(error);
  });

  it('refuses a remembered depth that would pass 8 levels from a deeper path', () => {
    // The chain is walked first from s1 (8 levels, s2 remembered at depth 7);
    // from top, s2 sits two levels down and its remembered depth would make 9.
    const symbols = [...chain(8), definition('top', 1, [instance('s1')])];
    const inspect = checkMotionSymbolClocks(symbols);
    expect(() => inspect(instance('s1'))).not.toThrow();
    expect(() => inspect(instance('top'))).toThrow('Motion symbol depth limit.');
    expect(() => checkMotionSymbolClocks(symbols)(instance('top'))).toThrow('Motion symbol cycle or depth limit.');
  });

  it('shares one budget of 100,000 shape visits over the whole inspection', () => {
    const big = definition('big', 1, new Array<Shape>(60_000).fill(rectangle('r')));
    const other = definition('other', 1, new Array<Shape>(50_000).fill(rectangle('o')));
    const inspect = checkMotionSymbolClocks([big, other]);
    expect(() => inspect(instance('big'))).not.toThrow();
    expect(() => inspect(instance('big'))).not.toThrow(); // remembered, not counted again
    expect(() => inspect(instance('other'))).toThrow('Motion symbol inspection exceeds the existing artwork budget.');
    expect(() => checkMotionSymbolClocks([big, other])(instance('other'))).not.toThrow();
  });
});
