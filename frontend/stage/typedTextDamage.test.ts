import { describe, expect, it } from 'vitest';
import type { Shape, TextSettings } from '../document/records';
import type { Context2D } from './scratchCanvas';
import { changedLineSpan, typedTextReach } from './typedTextDamage';

/** A measuring context whose characters are all 10 units wide: a line of the 100-unit wrap width holds 10. */
function tenUnitContext(): Context2D {
  const state = { font: '', letterSpacing: '', wordSpacing: '', direction: 'ltr', fontKerning: 'auto' };
  return { ...state, save() {}, restore() {}, measureText: (text: string) => ({ width: 10 * text.length }) } as unknown as Context2D;
}

// Lines: "aaaa bbbb" | "cccc dddd" | "eeee ffff", 12 units apart, at x 50, y 10.
const CONTENT = 'aaaa bbbb cccc dddd\neeee ffff';

function textShape(content: string, text: Partial<TextSettings> = {}, shape: Partial<Shape> = {}): Shape {
  return {
    id: 't', kind: 'text', x: 50, y: 10, width: 100, height: 36, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    text: { content, font: 'sans-serif', size: 10, bold: false, italic: false, align: 'left', wrapWidth: 100, ...text },
    ...shape,
  };
}

/** The stage box of lines [first, end): the lines' band grown by twice the type size (20) on every side. */
const band = (first: number, end: number) => ({ left: 30, top: 10 + 12 * first - 20, right: 170, bottom: 10 + 12 * end + 20 });

describe('the stage area a typed character changes in a plain text', () => {
  it.each<[string, string, Shape, { left: number; top: number; right: number; bottom: number }]>([
    ['a character typed into a line that still fits', CONTENT, textShape('aaaa bbbb ccxcc dddd\neeee ffff'), band(1, 2)],
    ['a character typed at the end of the last line', CONTENT, textShape('aaaa bbbb cccc dddd\neeee ffffx'), band(2, 3)],
    ['a character deleted from the first line', CONTENT, textShape('aaa bbbb cccc dddd\neeee ffff'), band(0, 1)],
    ['typing that wraps a word onto a new line: the lines after move down', CONTENT, textShape('aaaa bbbb ccxxcc dddd\neeee ffff'), band(1, 4)],
    ['a deleted line break that joins two paragraphs', CONTENT, textShape('aaaa bbbb cccc ddddeeee ffff'), band(1, 4)],
    ['a line break typed into a line', CONTENT, textShape('aaaa bbbb cc\ncc dddd\neeee ffff'), band(1, 4)],
    ['a paragraph deleted: the lines after move up', CONTENT, textShape('aaaa bbbb cccc dddd'), band(2, 3)],
    ['a character typed into right-to-left text', 'שלום עולם\nאבג', textShape('שלום עולם\nאבגד', { direction: 'rtl' }), band(1, 2)],
  ])('is the band of changed lines for %s', (_name, before, after, expected) => {
    const { content: _content, ...settings } = after.text!;
    expect(typedTextReach(textShape(before, settings), after, tenUnitContext())).toEqual(expected);
  });

  it.each<[string, Shape, Shape]>([
    ['the same lines', textShape(CONTENT), textShape(CONTENT)],
    ['a style change of the whole text', textShape(CONTENT), textShape('aaaa bbbb ccxcc dddd\neeee ffff', { bold: true })],
    ['a text with styled runs', textShape(CONTENT, { runs: [{ start: 0, end: 4, style: { bold: true } }] }), textShape('xaaaa bbbb cccc dddd\neeee ffff', { runs: [{ start: 1, end: 5, style: { bold: true } }] })],
    ['a text painted with a gradient', textShape(CONTENT, {}, { gradient: { kind: 'linear', stops: [] } as never }), textShape('x' + CONTENT, {}, { gradient: { kind: 'linear', stops: [] } as never })],
    ['a text without a wrap width, whose box follows its widest line', textShape(CONTENT, { wrapWidth: 0 }), textShape('x' + CONTENT, { wrapWidth: 0 })],
    ['a moved text', textShape(CONTENT), textShape('x' + CONTENT, {}, { x: 60 })],
  ])('is not told for %s (the whole box is repainted)', (_name, before, after) => {
    expect(typedTextReach(before, after, tenUnitContext())).toBeUndefined();
  });

  it.each<[string[], string[], { first: number; end: number } | null]>([
    [['a', 'b', 'c'], ['a', 'b', 'c'], null],
    [['a', 'b', 'c'], ['a', 'x', 'c'], { first: 1, end: 2 }],
    [['a', 'b', 'c'], ['x', 'b', 'y'], { first: 0, end: 3 }],
    [['a', 'b', 'c'], ['a', 'b', 'c', 'd'], { first: 3, end: 4 }],
    [['a', 'b', 'c'], ['a', 'c'], { first: 1, end: 3 }],
    [[], ['a'], { first: 0, end: 1 }],
  ])('changed lines of %j against %j: %j', (before, after, expected) => {
    expect(changedLineSpan(before, after)).toEqual(expected);
  });
});
