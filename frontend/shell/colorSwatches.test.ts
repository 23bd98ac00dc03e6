import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Shape } from '../document/records';
import { collectProjectColors, defaultSwatches, filterProjectColors, parseHexColor, readSwatches, removeSwatch, replaceSwatch } from './colorSwatches';

describe('parseHexColor', () => {
  it.each([
    ['#2389ED', '#2389ed'],
    ['2389ed', '#2389ed'],
    ['  #abc ', '#aabbcc'],
    ['ABC', '#aabbcc'],
    ['2389e', null],
    ['##2389ed', null],
    ['#2389eg', null],
    ['', null],
    ['#abcd', null],
  ])('%s → %s', (text, expected) => {
    expect(parseHexColor(text)).toBe(expected);
  });
});

describe('stored swatches', () => {
  const stored = (value: unknown) => ({ getItem: () => (typeof value === 'string' ? value : JSON.stringify(value)) });
  it.each([
    ['nothing stored', null, defaultSwatches],
    ['broken JSON', '[', defaultSwatches],
    ['an object', { a: 1 }, defaultSwatches],
    ['one invalid entry', ['#ffffff', 'nope'], defaultSwatches],
    ['a number entry', ['#ffffff', 7], defaultSwatches],
    ['three- and six-digit spellings of one colour', ['#ABC', '#aabbcc', '123456'], ['#aabbcc', '#123456']],
    ['an empty palette', [], []],
  ])('%s', (_name, value, expected) => {
    expect(readSwatches(stored(value))).toEqual(expected);
  });

  it('has 48 default colours, greys first', () => {
    expect(defaultSwatches).toHaveLength(48);
    expect(defaultSwatches.slice(0, 2)).toEqual(['#ffffff', '#eeeeee']);
    expect(defaultSwatches.at(-1)).toBe('#652752');
  });
});

describe('editing swatches', () => {
  it.each([
    ['replaces in place', ['#111111', '#222222'], 1, '#333333', ['#111111', '#333333'], 1],
    ['removes the duplicate and chooses the remaining copy', ['#111111', '#222222', '#333333'], 2, '#111111', ['#111111', '#222222'], 0],
    ['gives an empty palette its only swatch', [], -1, '#444444', ['#444444'], 0],
  ])('%s', (_name, swatches, index, color, expected, chosen) => {
    expect(replaceSwatch(swatches, index, color)).toEqual({ swatches: expected, index: chosen });
  });

  it.each([
    ['chooses the next one', ['#1', '#2', '#3'], 1, ['#1', '#3'], 1],
    ['chooses the previous one at the end', ['#1', '#2'], 1, ['#1'], 0],
    ['chooses none when empty', ['#1'], 0, [], -1],
  ])('remove %s', (_name, swatches, index, expected, chosen) => {
    expect(removeSwatch(swatches, index)).toEqual({ swatches: expected, index: chosen });
  });
});

describe('collectProjectColors', () => {
  const shape = (extra: Partial<Shape>): Shape => ({
    id: 's', kind: 'rectangle', x: 0, y: 0, width: 1, height: 1, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#00ff00', points: [], ...extra,
  });

  it('walks background, layers, shapes, spans and symbols in order, each colour once', () => {
    const project = createProject();
    project.background = '#FFFFFF';
    const layer = project.layers[0];
    layer.outlineColor = '#0000ff';
    layer.keys[0].shapes = [
      shape({}),
      shape({ kind: 'brush', fill: '#111111', stroke: '#999999' }),
      shape({ kind: 'line', fill: '#888888', stroke: '#222222' }),
      shape({ fill: '#777777', gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#333333' }, { offset: 1, color: '#ff0000' }] } }),
      shape({ strokeWidth: 0, stroke: '#666666', tint: { color: '#444444', amount: 0.5 } }),
      shape({ kind: 'symbol', fill: '#555555', instanceTint: { color: '#abcdef', amount: 1 } }),
    ];
    layer.liveMotionSpans = [{ id: 'l', start: 0, end: 4, ease: 'linear', fillColorKeys: [{ offset: 0, color: '#010101' }] } as never];
    project.symbols = [
      { id: 'sym', name: 'S', width: 1, height: 1, shapes: [shape({ fill: '#020202', strokeWidth: 0 })], baseLayer: { name: 'A', visible: true, locked: false, outlineColor: '#030303' } },
    ];
    expect(collectProjectColors([project])).toEqual([
      '#ffffff', '#0000ff', '#ff0000', '#00ff00', '#111111', '#222222', '#333333', '#444444', '#abcdef', '#010101', '#030303', '#020202',
    ]);
  });

  it('searches by the trimmed, lower-cased text', () => {
    expect(filterProjectColors(['#aabbcc', '#112233'], ' BB ')).toEqual(['#aabbcc']);
  });
});
