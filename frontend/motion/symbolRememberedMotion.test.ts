import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Layer, Shape, SymbolDefinition } from '../document/records';
import { createRememberedMotion } from './rememberedMotion';
import {
  checkSymbolMotionCreation,
  editSymbolMotion,
  editSymbolRememberedMotion,
  refreshChangedSymbolMotion,
  type PropertyKeyRecord,
  type SymbolMotionOperation,
} from './symbolRememberedMotion';

const items = (count: number, prefix: string, x: number): Shape[] => Array.from({ length: count }, (_, index) => rectangle(`${prefix}${index}`, { x, y: index * 20 }));

/** A symbol whose base layer moves one rectangle from x 0 (frame 0) to x 100 (frame 10), with a layer "side". */
function definition(baseItems = 1, sideItems = 1, end = 10): SymbolDefinition {
  return {
    id: 'sym',
    name: 'Sym',
    width: 100,
    height: 100,
    shapes: items(baseItems, 'a', 0),
    timeline: {
      duration: 16,
      keys: [{ frame: end, shapes: items(baseItems, 'a', 100) }],
      layers: [{ id: 'side', name: 'Side', visible: true, locked: false, keys: [{ frame: 0, shapes: items(sideItems, 'b', 0) }, { frame: end, shapes: items(sideItems, 'b', 50) }] }],
    },
  };
}

const withSpan = (source = definition()) => editSymbolRememberedMotion(source, ['@base'], 0, 10, 'create');
const xs = (symbol: SymbolDefinition) => symbol.timeline!.keys.map((key) => [key.frame, key.shapes[0]?.x]);

describe('remembered motion inside symbols', () => {
  it('creates a span on the base layer and folds it back into a new definition', () => {
    const source = definition();
    const before = JSON.stringify(source);
    const out = withSpan(source);
    expect(JSON.stringify(source)).toBe(before);
    expect(xs(out)).toEqual([[1, 10], [2, 20], [3, 30], [4, 40], [5, 50], [6, 60], [7, 70], [8, 80], [9, 90], [10, 100]]);
    expect(out.timeline!.motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 10]]);
    expect(out.shapes).toEqual(source.shapes);
    expect(out.timeline!.layers).toEqual(source.timeline!.layers);
  });

  it('runs property key records through the channel keys', () => {
    const out = editSymbolRememberedMotion(withSpan(), ['@base'], 0, 10, { property: 'opacityKeys', frame: 5, value: 0.5 });
    expect(out.timeline!.motionSpans![0].opacityKeys).toEqual([{ offset: 5, value: 0.5 }]);
    expect(out.timeline!.keys[4].shapes[0].opacity).toBe(0.5);
    const eased = editSymbolRememberedMotion(out, ['@base'], 0, 10, { property: 'opacityKeyEases', frame: 5, value: 'in' });
    expect(eased.timeline!.motionSpans![0].opacityKeyEases).toEqual(['in', 'linear']);
  });

  it('retimes, reverses and detaches on the symbol layers', () => {
    const retimed = editSymbolRememberedMotion(withSpan(), ['@base'], 0, 10, 'retime', { retimeFrames: 6 });
    expect(xs(retimed)).toEqual([[1, 20], [2, 40], [3, 60], [4, 80], [5, 100]]);
    const detached = editSymbolRememberedMotion(withSpan(), ['@base'], 0, 10, 'detach');
    expect(detached.timeline!.motionSpans).toBeUndefined();
    expect(detached.timeline!.keys).toHaveLength(10);
  });

  it('reverses a connected chain of spans as the document does', () => {
    const source = definition();
    source.timeline!.keys.push({ frame: 14, shapes: items(1, 'a', 60) });
    const chained = editSymbolRememberedMotion(withSpan(source), ['@base'], 10, 14, 'create');
    const reversed = editSymbolRememberedMotion(chained, ['@base'], 0, 14, 'reverse');
    expect(reversed.timeline!.motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 4], [4, 14]]);
    expect(reversed.shapes[0].x).toBe(60);
    expect(xs(reversed).filter(([frame]) => frame === 4 || frame === 14 || frame === 15)).toEqual([[4, 100], [14, 0], [15, 60]]);
  });

  it('refuses an unknown or misspelt operation instead of detaching the span', () => {
    const source = withSpan();
    expect(() => editSymbolRememberedMotion(source, ['@base'], 0, 10, 'detatch' as SymbolMotionOperation)).toThrow('Unknown remembered motion operation.');
    expect(source.timeline!.motionSpans).toHaveLength(1);
  });

  it.each(['subdivide', 'removePath', 'rotation', 'autoRefresh', 'toString'])('refuses "%s", a name of no symbol operation', (name) => {
    expect(() => editSymbolRememberedMotion(withSpan(), ['@base'], 0, 10, name as SymbolMotionOperation)).toThrow('Unknown remembered motion operation.');
  });

  it.each<[string, unknown, string]>([
    ['an extra field', { property: 'opacityKeys', frame: 5, value: 0.5, note: 1 }, 'Symbol property keys require original property, frame and value fields.'],
    ['a stop on another property', { property: 'opacityKeys', frame: 5, value: 0.5, stop: 0 }, 'Symbol property keys require original property, frame and value fields.'],
    ['a missing value', { property: 'opacityKeys', frame: 5 }, 'Symbol property keys require original property, frame and value fields.'],
    ['a property of no row', { property: 'widthKeys', frame: 5, value: 1 }, 'Unknown remembered property.'],
    ['a text number', { property: 'xKeys', frame: 5, value: '5' }, 'Choose a numeric key value.'],
    ['a numeric colour', { property: 'fillColorKeys', frame: 5, value: 5 }, 'Choose an RGB color.'],
  ])('refuses a property record with %s', (_name, record, message) => {
    expect(() => editSymbolRememberedMotion(withSpan(), ['@base'], 0, 10, record as PropertyKeyRecord)).toThrow(message);
  });

  it.each<[string, SymbolMotionOperation, string]>([
    ['"path" without a path', 'path', 'Enable a motion path before applying it.'],
    ['"spin" without a rotation', 'spin', 'Choose a rotation direction and extra turn count.'],
    ['a missing track', 'refresh', 'Motion track is missing.'],
  ])('refuses %s', (_name, operation, message) => {
    const tracks = operation === 'refresh' ? ['@base', 'nowhere'] : ['@base'];
    expect(() => editSymbolRememberedMotion(withSpan(), tracks, 0, 10, operation)).toThrow(message);
  });

  it('holds the library to 100,000 symbol items, counting the items a span would generate', () => {
    // 4 + 4 base items and 3 + 3 side items, with 99,976 more in another symbol: 99,990 in all.
    const source = definition(4, 3, 4);
    const filler: SymbolDefinition = { id: 'filler', name: 'Filler', width: 10, height: 10, shapes: items(99_976, 'f', 0) };
    const library = [filler, source];
    expect(() => editSymbolRememberedMotion(source, ['@base'], 0, 4, 'create', { library })).toThrow(
      'Motion would exceed the existing project symbol artwork budget.',
    );
    const out = editSymbolRememberedMotion(source, ['side'], 0, 4, 'create', { library });
    expect(out.timeline!.layers![0].motionSpans).toHaveLength(1);
  });

  it('refreshes spans whose endpoints changed, and answers the same definition when none did', () => {
    const previous = withSpan();
    expect(refreshChangedSymbolMotion(previous, previous, [previous])).toBe(previous);
    const edited = structuredClone(previous);
    edited.timeline!.keys[9].shapes[0].x = 200;
    const refreshed = refreshChangedSymbolMotion(previous, edited, [edited]);
    expect(xs(refreshed)[4]).toEqual([5, 100]);
    expect(refreshChangedSymbolMotion(previous, edited, [edited], true)).toBe(edited);
  });

  it('subdivides a span and writes only the chosen track', () => {
    const out = editSymbolMotion(withSpan(), ['@base'], 0, 10, { kind: 'subdivide', cuts: [5] });
    expect(out.timeline!.motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 5], [5, 10]]);
    expect(() => editSymbolMotion(withSpan(), ['@base'], 0, 10, { kind: 'subdivide', cuts: [1] })).toThrow();
  });
});

describe('checking a prepared creation', () => {
  const sourceDocument = () => {
    const symbol = definition();
    const [base, side] = [
      { id: 'a', name: 'A', visible: true, locked: false, keys: structuredClone(symbol.timeline!.layers![0].keys) },
      { id: 'b', name: 'B', visible: true, locked: false, keys: structuredClone(symbol.timeline!.layers![0].keys) },
    ] as Layer[];
    return { layers: [base, side], duration: 16, symbols: [] as SymbolDefinition[] };
  };
  const request = { ids: ['a'], start: 0, end: 10, ease: 'linear' as const };
  const prepare = () => {
    const source = sourceDocument();
    const prepared = structuredClone(source);
    createRememberedMotion(prepared as never, ['a'], 0, 10, 'linear');
    return { source, prepared };
  };

  it('accepts a creation that added only the asked span and its keys', () => {
    const { source, prepared } = prepare();
    expect(() => checkSymbolMotionCreation(source, prepared, request)).not.toThrow();
  });

  it.each<[string, (prepared: ReturnType<typeof sourceDocument>) => void, Partial<typeof request>, string]>([
    ['touched a layer that was not chosen', (p) => p.layers[1].keys.push({ frame: 12, shapes: [] }), {}, 'Prepared remembered creation changed original artwork.'],
    ['changed the duration', (p) => void (p.duration = 20), {}, 'Prepared remembered creation changed its resources.'],
    ['stored another ease', () => undefined, { ease: 'in' as never }, 'Prepared remembered creation changed its requested settings.'],
    ['edited a generated key', (p) => void (p.layers[0].keys[2].shapes[0].x = 999), {}, 'Prepared remembered creation changed its generated artwork.'],
    ['lost its span', (p) => void delete p.layers[0].motionSpans, {}, 'Prepared remembered creation lost its recipe.'],
    ['named a track twice', () => undefined, { ids: ['a', 'a'] }, 'Choose distinct original remembered tracks.'],
  ])('refuses a creation that %s', (_name, spoil, change, message) => {
    const { source, prepared } = prepare();
    spoil(prepared);
    expect(() => checkSymbolMotionCreation(source, prepared, { ...request, ...change })).toThrow(message);
  });
});
