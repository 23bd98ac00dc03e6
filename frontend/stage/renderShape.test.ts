import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { brightenColour, drawShape, fontFamilyForRendering, isGenericFontFamily, toRenderShape, wrapTextLines } from './renderShape';
import { paintKeeping, type Context2D } from './scratchCanvas';

const measure = (text: string) => text.length * 10;

describe('render shapes', () => {
  it('caches path commands per shape object and rebuilds them when the geometry changes', () => {
    const shape = rectangle('a', { width: 20 });
    const first = toRenderShape(shape);
    expect(toRenderShape(shape).commands).toBe(first.commands);
    shape.width = 30;
    const second = toRenderShape(shape);
    expect(second.commands).not.toBe(first.commands);
    expect(second.commands[1]).toEqual(['L', 30, 0]);
  });

  it('gives text no path commands', () => {
    expect(toRenderShape(rectangle('t', { kind: 'text' })).commands).toEqual([]);
  });

  it.each([
    [1, '#336699', '#ffffff'],
    [-1, '#336699', '#000000'],
    [0.5, '#000000', '#808080'],
    [-0.5, '#ff8040', '#804020'],
  ])('brightness %s turns %s into %s', (b, colour, expected) => {
    expect(brightenColour(colour, b)).toBe(expected);
  });

  it('brightens fill, stroke, gradient stops and coloured runs, never the stored shape', () => {
    const shape = rectangle('a', {
      fill: '#000000',
      stroke: '#000000',
      paintBrightness: 1,
      gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000' }] },
      text: { content: 'ab', font: 'serif', size: 10, bold: false, italic: false, align: 'left', runs: [{ start: 0, end: 1, style: { color: '#000000' } }, { start: 1, end: 2, style: { bold: true } }] },
    });
    const render = toRenderShape(shape);
    expect([render.fill, render.stroke, render.gradient!.stops[0].color, render.text!.runs![0].style.color, render.text!.runs![1].style.color]).toEqual([
      '#ffffff', '#ffffff', '#ffffff', '#ffffff', undefined,
    ]);
    expect([shape.fill, shape.gradient!.stops[0].color, shape.text!.runs![0].style.color]).toEqual(['#000000', '#000000', '#000000']);
  });

  it('carries pressure pieces for a brush with an opacity profile', () => {
    const brush = rectangle('b', {
      kind: 'brush',
      strokeWidth: 6,
      points: [{ x: 0, y: 0, pressure: 0.2 }, { x: 20, y: 0, pressure: 1 }],
      brush: { pressure: true, tilt: false, minimum: 0.1, aspect: 1, angle: 0, opacityProfile: { minimum: 0.2, response: 1 } },
    });
    const render = toRenderShape(brush);
    expect(render.pressurePaint?.length).toBe(2);
    expect(render.pressurePaint![1].from[2]).toBeLessThan(render.pressurePaint![1].to[2]);
  });
});

describe('text lines', () => {
  it.each<[string, string, number | undefined, string[]]>([
    ['no wrap width: split at line feeds only', 'a  b\nc', undefined, ['a  b', 'c']],
    ['a wrap width of 0 is no wrap width', 'a  b\nc', 0, ['a  b', 'c']],
    ['one line feed gives two empty lines', '\n', 50, ['', '']],
    ['words wrap, trailing white space trimmed', 'aaa bbb ccc', 70, ['aaa bbb', 'ccc']],
    ['a word wider than the line is cut at graphemes', 'abcdefghij', 40, ['abcd', 'efgh', 'ij']],
    ['white space that does not fit is dropped', 'aaaa    bb', 40, ['aaaa', 'bb']],
    ['an empty paragraph between two', 'ab\n\ncd', 50, ['ab', '', 'cd']],
    ['a line narrower than one cluster still takes one cluster', 'abc', 5, ['a', 'b', 'c']],
  ])('%s', (_name, text, width, expected) => {
    expect(wrapTextLines(text, width, measure)).toEqual(expected);
  });

  it('keeps a combined emoji whole', () => {
    expect(wrapTextLines('👍🏽👍🏽', 25, (text) => [...new Intl.Segmenter().segment(text)].length * 20)).toEqual(['👍🏽', '👍🏽']);
  });
});

/** A 100 × 1,000 canvas's context that notes the lines filled, under translations and scales only. */
function lineNotingContext(extra: Record<string, unknown> = {}): { context: Context2D; filled: string[] } {
  const filled: string[] = [];
  let transform = [1, 0, 0, 1, 0, 0];
  const saved: number[][] = [];
  const context = {
    canvas: { width: 100, height: 1000 },
    globalAlpha: 1,
    globalCompositeOperation: 'source-over',
    filter: 'none',
    shadowBlur: 0,
    shadowOffsetX: 0,
    shadowOffsetY: 0,
    save: () => saved.push(transform),
    restore: () => (transform = saved.pop()!),
    translate: (x: number, y: number) => (transform = [transform[0], 0, 0, transform[3], transform[4] + transform[0] * x, transform[5] + transform[3] * y]),
    scale: (x: number, y: number) => (transform = [transform[0] * x, 0, 0, transform[3] * y, transform[4], transform[5]]),
    getTransform: () => ({ a: transform[0], b: 0, c: 0, d: transform[3], e: transform[4], f: transform[5] }),
    measureText: (text: string) => ({ width: 6 * text.length }),
    fillText: (text: string) => filled.push(text),
    strokeText: () => {},
    ...extra,
  } as unknown as Context2D;
  return { context, filled };
}

describe('text lines painted in a partial repaint', () => {
  // Ten lines 10 units apart from y 0, glyphs taken to reach 20 units (twice the size) beyond each line's band.
  const text: Shape = {
    id: 't', kind: 'text', x: 0, y: 0, width: 100, height: 100, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    text: { content: Array.from({ length: 10 }, (_, i) => `line ${i}`).join('\n'), font: 'sans-serif', size: 10, lineHeight: 1, bold: false, italic: false, align: 'left' },
  };
  const lines = (numbers: number[]) => numbers.map((i) => `line ${i}`);

  it('draws every line when all pixels are kept', () => {
    const { context, filled } = lineNotingContext();
    drawShape(context, text);
    expect(filled).toEqual(lines([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]));
  });

  it.each<[string, number, number[], number[]]>([
    // Lines 2–7 reach device rows 45–55; lines 0 and 9 end or start more than 20 units away.
    ['a band in the middle', 1, [2, 3, 4, 5, 6, 7], [0, 9]],
    // At twice the scale the band is rows 22.5–27.5 of the text: lines 0–4 reach it.
    ['a band at twice the scale', 2, [0, 1, 2, 3, 4], [7, 8, 9]],
  ])('skips lines that cannot reach %s', (_name, scale, reaching, far) => {
    const { context, filled } = lineNotingContext();
    context.scale(scale, scale);
    paintKeeping(context, { left: 0, top: 45, right: 100, bottom: 55 }, () => drawShape(context, text));
    expect(filled).toEqual(expect.arrayContaining(lines(reaching)));
    for (const line of lines(far)) expect(filled).not.toContain(line);
  });

  it.each<[string, Record<string, unknown>]>([
    ['a composite mode that clears around its glyphs', { globalCompositeOperation: 'copy' }],
    ['a shadow', { shadowBlur: 4 }],
    ['a filter', { filter: 'blur(2px)' }],
  ])('draws every line under %s', (_name, extra) => {
    const { context, filled } = lineNotingContext(extra);
    paintKeeping(context, { left: 0, top: 45, right: 100, bottom: 55 }, () => drawShape(context, text));
    expect(filled).toHaveLength(10);
  });
});

describe('font families', () => {
  it.each([
    ['Inter, Serif', '"Inter", serif'],
    ['Inter', '"Inter", sans-serif'],
    [' Fira Sans ,, MONOSPACE', '"Fira Sans", monospace'],
    ['My "Font"', '"My \\"Font\\"", sans-serif'],
    ['', 'sans-serif'],
  ])('%s renders as %s', (list, expected) => {
    expect(fontFamilyForRendering(list)).toBe(expected);
  });

  it.each([
    ['ui-rounded', true],
    ['Fangsong', true],
    ['Arial', false],
  ])('%s generic: %s', (name, expected) => {
    expect(isGenericFontFamily(name)).toBe(expected);
  });
});
