import { describe, expect, it } from 'vitest';
import type { Shape, TextRun, TextSettings } from '../document/records';
import type { PositionedSpan } from '../document/richRuntime';
import { evenCanvas } from './fixtures/measuringCanvas';
import {
  editPlainTextRange,
  editingTextLines,
  fitTextBox,
  insertTypedText,
  replaceTextContent,
  selectionFormatting,
  textCaretBox,
  textCaretX,
  textOffsetAt,
  textSelectionBoxes,
  wordRangeAt,
  type TypingStyle,
} from './textOperations';

// Every code unit of the even canvas is half the font size wide: at size 20 a
// character is 10 units, a plain line 24 units high.
function text(settings: Partial<TextSettings>, shape: Partial<Shape> = {}): Shape {
  return {
    id: 't', kind: 'text', x: 0, y: 0, width: 100, height: 10, rotation: 0, strokeWidth: 0, fill: '#112233', stroke: '#000000', points: [],
    ...shape,
    text: { content: 'abc', font: 'Arial', size: 20, bold: false, italic: false, align: 'left', ...settings },
  };
}
const bold = (start: number, end: number): TextRun => ({ start, end, style: { bold: true } });

describe('fitTextBox', () => {
  it.each<[string, Partial<TextSettings>, number, number]>([
    ['an empty plain text of size 32', { content: '', size: 32 }, 1, 38.4],
    ['two plain lines at line height 1.5', { content: 'ab\ncd', size: 32, lineHeight: 1.5 }, 32, (1.5 + 1.2) * 32],
    ['a wrapped plain text, scaled', { content: 'ab cd', wrapWidth: 25, scaleX: 2, scaleY: 0.5 }, 50, (1.2 + 1.2) * 20 * 0.5],
    // Lines of runs are as high as their tallest font: (0.8 + 0.2) × size × 1.2.
    ['styled lines, one with a larger run', { content: 'ab\ncd', runs: [{ start: 3, end: 5, style: { size: 40 } }] }, 40, 24 + 48],
    ['styled text, scaled', { content: 'abcd', runs: [bold(0, 2)], scaleX: 3, scaleY: 2 }, 120, 48],
  ])('fits %s', (_case, settings, width, height) => {
    const fitted = fitTextBox(evenCanvas(), text(settings));
    expect(fitted.width).toBeCloseTo(width, 9);
    expect(fitted.height).toBeCloseTo(height, 9);
  });

  it.each<[string, Partial<TextSettings>, number, number]>([
    // "Hello" at 32 px is 80 wide; −20 of spacing after each letter pulls it to −20: an empty line, a box 1 wide.
    ['a plain text whose letters overlap', { content: 'Hello', size: 32, letterSpacing: -20 }, 0, 1],
    ['a styled text whose letters overlap', { content: 'Hello', size: 32, letterSpacing: -20, runs: [bold(0, 2)] }, 0, 1],
    ['a plain text pulled together, still wider than 0', { content: 'Hello', size: 32, letterSpacing: -10 }, 30, 30],
  ])('lays out %s', (_case, settings, lineWidth, boxWidth) => {
    expect(editingTextLines(evenCanvas(), text(settings))[0].width).toBeCloseTo(lineWidth, 9);
    expect(fitTextBox(evenCanvas(), text(settings)).width).toBeCloseTo(boxWidth, 9);
  });

  it('leaves the canvas state as it found it', () => {
    const context = evenCanvas();
    fitTextBox(context, text({ content: 'ab', runs: [bold(0, 1)] }));
    fitTextBox(context, text({ content: 'ab', bold: true }));
    expect([context.font, context.depth()]).toEqual(['10px sans-serif', 0]);
  });
});

describe('editingTextLines', () => {
  it.each<[TextSettings['align'], number[]]>([
    ['left', [0, 0]],
    ['center', [35, 40]],
    ['right', [70, 80]],
  ])('places plain lines in a 100 unit box aligned %s', (align, starts) => {
    const lines = editingTextLines(evenCanvas(), text({ content: 'abc\nde', align }));
    expect(lines.map((line) => [line.start, line.end, line.top, line.baseline, line.height, line.width])).toEqual([
      [0, 3, 0, 20, 24, 30],
      [4, 6, 24, 44, 24, 20],
    ]);
    expect(lines.map((line) => line.spans[0].x)).toEqual(starts);
    expect(lines[0].spans[0].metrics).toEqual({ width: 30, ascent: 20, descent: 4 });
  });

  it('cuts a mixed-direction plain line into visual runs', () => {
    const [line] = editingTextLines(evenCanvas(), text({ content: 'ab \u05d0\u05d1' }));
    expect(line.spans.map((span) => [span.text, span.direction, span.x])).toEqual([
      ['ab ', 'ltr', 0],
      ['\u05d0\u05d1', 'rtl', 30],
    ]);
  });
});

describe('caret and hit geometry', () => {
  const shape = text({ content: 'abc\nde' });
  const lines = editingTextLines(evenCanvas(), shape);

  it.each<[number, { x: number; y: number; height: number }]>([
    [0, { x: 0, y: 0, height: 24 }],
    [2, { x: 20, y: 0, height: 24 }],
    [3, { x: 30, y: 0, height: 24 }],
    [4, { x: 0, y: 24, height: 24 }],
    [6, { x: 20, y: 24, height: 24 }],
  ])('the caret at %i', (offset, box) => {
    expect(textCaretBox(evenCanvas(), shape, lines, offset)).toEqual(box);
  });

  it.each<[string, { x: number; y: number }, number]>([
    ['nearer the left of a character', { x: 14, y: 5 }, 1],
    ['nearer its right', { x: 16, y: 5 }, 2],
    ['beyond the line end', { x: 100, y: 5 }, 3],
    ['left of the second line', { x: -5, y: 30 }, 4],
    ['above the text', { x: 13, y: -50 }, 1],
    ['below the text', { x: 100, y: 500 }, 6],
  ])('the offset at a point %s', (_case, point, offset) => {
    expect(textOffsetAt(evenCanvas(), shape, lines, point)).toBe(offset);
  });

  it('an empty line answers its start and places the caret by alignment', () => {
    const empty = text({ content: 'ab\n\ncd', align: 'center' });
    const emptyLines = editingTextLines(evenCanvas(), empty);
    expect(textOffsetAt(evenCanvas(), empty, emptyLines, { x: 70, y: 30 })).toBe(3);
    expect(textCaretBox(evenCanvas(), empty, emptyLines, 3)).toEqual({ x: 50, y: 24, height: 24 });
  });

  it.each<[string, Shape, number, number, { x: number; y: number; width: number; height: number }[]]>([
    ['across two lines', shape, 1, 5, [{ x: 10, y: 0, width: 20, height: 24 }, { x: 0, y: 24, width: 10, height: 24 }]],
    ['given backwards', shape, 5, 1, [{ x: 10, y: 0, width: 20, height: 24 }, { x: 0, y: 24, width: 10, height: 24 }]],
    ['empty', shape, 2, 2, []],
    ['right to left', text({ content: '\u05d0\u05d1\u05d2', direction: 'rtl' }), 0, 1, [{ x: 20, y: 0, width: 10, height: 24 }]],
  ])('selection boxes %s', (_case, target, start, end, boxes) => {
    expect(textSelectionBoxes(evenCanvas(), target, editingTextLines(evenCanvas(), target), start, end)).toEqual(boxes);
  });

  it('runs carets from the right edge in right-to-left text and hits them back', () => {
    const rtl = text({ content: '\u05d0\u05d1\u05d2', direction: 'rtl' });
    const rtlLines = editingTextLines(evenCanvas(), rtl);
    expect([0, 1, 3].map((offset) => textCaretBox(evenCanvas(), rtl, rtlLines, offset).x)).toEqual([30, 20, 0]);
    expect(textOffsetAt(evenCanvas(), rtl, rtlLines, { x: 21, y: 5 })).toBe(1);
  });

  it('uses a shaped group caret map where it has the offset, else the member share of the measured advance', () => {
    const member: PositionedSpan = {
      start: 4, end: 7, text: 'cde', style: {}, direction: 'ltr', x: 50, baseline: 16, metrics: { width: 24, ascent: 16, descent: 4 }, isolatedWidth: 30,
      shaped: { text: 'abcdefg', x: 30, metrics: { width: 60, ascent: 16, descent: 4 }, carets: [[4, 21]] },
    };
    expect(textCaretX(evenCanvas(), shape, member, 4)).toBe(51);
    expect(textCaretX(evenCanvas(), shape, member, 5)).toBeCloseTo(50 + (24 * 10) / 30, 9);
    expect(textCaretX(evenCanvas(), shape, member, 7)).toBe(74);
    expect(textCaretX(evenCanvas(), shape, { ...member, isolatedWidth: 0, shaped: { ...member.shaped!, carets: undefined } }, 5)).toBe(58);
  });

  it('places carets in styled text by its runs', () => {
    const styled = text({ content: 'abcd', runs: [{ start: 1, end: 2, style: { size: 40 } }] });
    const styledLines = editingTextLines(evenCanvas(), styled);
    expect([0, 1, 2, 4].map((offset) => textCaretBox(evenCanvas(), styled, styledLines, offset).x)).toEqual([0, 10, 30, 50]);
    expect(textOffsetAt(evenCanvas(), styled, styledLines, { x: 22, y: 10 })).toBe(2);
  });
});

describe('wordRangeAt', () => {
  it.each<[string, number, { start: number; end: number }]>([
    ['hello world', 2, { start: 0, end: 5 }],
    ['hello world', 6, { start: 6, end: 11 }],
    ['hello world', 5, { start: 5, end: 6 }],
    ['hello world', 11, { start: 11, end: 11 }],
    ['', 0, { start: 0, end: 0 }],
  ])('in %j at %i', (content, offset, range) => {
    expect(wordRangeAt(content, offset)).toEqual(range);
  });
});

describe('selectionFormatting', () => {
  const styled = text({ content: 'abcd', runs: [bold(0, 2), { start: 3, end: 4, style: { color: '#ff0000' } }] });
  const own = { font: 'Arial', size: 20, italic: false, color: '#112233', letterSpacing: 0, wordSpacing: 0, kerning: 'auto' };
  it.each<[string, Shape, number, number, TypingStyle | undefined, object]>([
    ['after a bold character at the end of its run', styled, 2, 2, undefined, { ...own, bold: true }],
    ['at the start, from the first character', styled, 0, 0, undefined, { ...own, bold: true }],
    ['after a plain character', styled, 3, 3, undefined, { ...own, bold: false }],
    ['with the typing style turning bold off', styled, 2, 2, { bold: false }, { ...own, bold: false }],
    ['with a typing key without value taking the base value', styled, 2, 2, { bold: undefined, size: 50 }, { ...own, bold: false, size: 50 }],
    ['over the bold run', styled, 0, 2, undefined, { ...own, bold: true }],
    ['over mixed weights and colours', styled, 1, 4, undefined, { font: 'Arial', size: 20, italic: false, letterSpacing: 0, wordSpacing: 0, kerning: 'auto' }],
    ['of a text filled with a gradient', text({}, { gradient: { kind: 'linear', stops: [] } as never }), 1, 1, undefined, { font: 'Arial', size: 20, bold: false, italic: false, letterSpacing: 0, wordSpacing: 0, kerning: 'auto' }],
  ])('%s', (_case, shape, start, end, typing, formatting) => {
    expect(selectionFormatting(shape, start, end, typing)).toEqual(formatting);
  });
});

describe('insertTypedText', () => {
  // The last column is the fitted height: 24 per line of size 20, 36 for a line holding size 30.
  it.each<[string, Partial<TextSettings>, number, number, string, TypingStyle | undefined, string, TextRun[] | undefined, number]>([
    ['after a bold character', { content: 'ab', runs: [bold(0, 2)] }, 2, 2, 'c', undefined, 'abc', [bold(0, 3)], 24],
    ['with bold off on a plain base', { content: 'ab', runs: [bold(0, 2)] }, 2, 2, 'c', { bold: false }, 'abc', [bold(0, 2)], 24],
    ['with bold off on a bold base', { content: 'ab', bold: true }, 2, 2, 'c', { bold: false }, 'abc', [{ start: 2, end: 3, style: { bold: false } }], 24],
    ['with the typing style into plain text', { content: 'ab' }, 1, 1, 'X', { size: 30, color: '#00ff00' }, 'aXb', [{ start: 1, end: 2, style: { size: 30, color: '#00ff00' } }], 36],
    ['over a selection, in the style of its first grapheme', { content: 'abcd', runs: [{ start: 1, end: 2, style: { italic: true } }] }, 1, 3, 'XY', undefined, 'aXYd', [{ start: 1, end: 3, style: { italic: true } }], 24],
    ['with line breaks turned into line feeds', { content: '' }, 0, 0, 'x\r\ny\rz', undefined, 'x\ny\nz', undefined, 72],
  ])('%s', (_case, settings, start, end, typed, typing, content, runs, height) => {
    const next = insertTypedText(evenCanvas(), text(settings), start, end, typed, typing);
    expect(next.text!.content).toBe(content);
    expect(next.text!.runs).toEqual(runs);
    expect(next.height).toBeCloseTo(height, 9);
  });

  it('fits the box to the longer text', () => {
    expect(insertTypedText(evenCanvas(), text({ content: 'ab' }), 2, 2, 'cd').width).toBe(40);
  });

  it('refuses text beyond 10,000 characters, counting what the selection removes', () => {
    const long = text({ content: 'x'.repeat(9_999) });
    expect(() => insertTypedText(evenCanvas(), long, 0, 0, '\r\nab')).toThrow('Text is limited to 10,000 characters.');
    expect(insertTypedText(evenCanvas(), long, 0, 1, '\r\na').text!.content).toHaveLength(10_000);
  });
});

describe('replaceTextContent', () => {
  it.each<[string, Partial<TextSettings>, string, string, TextRun[] | undefined]>([
    ['keeps the runs of the text that stayed', { content: 'Hello world', runs: [bold(0, 5)] }, 'Hello, world', 'Hello, world', [bold(0, 5)]],
    ['drops the runs of removed text', { content: 'Hello world', runs: [bold(6, 11)] }, 'Hello ', 'Hello ', undefined],
    ['normalises line breaks of plain text', { content: 'a' }, 'a\r\nb\rc', 'a\nb\nc', undefined],
  ])('%s', (_case, settings, content, expected, runs) => {
    const next = replaceTextContent(evenCanvas(), text(settings), content);
    expect(next.text!.content).toBe(expected);
    expect(next.text!.runs).toEqual(runs);
  });

  it('fits the box and refuses more than 10,000 characters', () => {
    expect(replaceTextContent(evenCanvas(), text({}), 'a\nb').height).toBeCloseTo(48, 9);
    expect(() => replaceTextContent(evenCanvas(), text({}), 'y'.repeat(10_001))).toThrow('Text is limited to 10,000 characters.');
  });
});

describe('editPlainTextRange', () => {
  it.each<[string, number, number, string, { content: string; start: number; end: number }]>([
    ['Hello world', 0, 5, 'uppercase', { content: 'HELLO world', start: 0, end: 5 }],
    ['Hello WORLD', 6, 11, 'lowercase', { content: 'Hello world', start: 6, end: 11 }],
    ['ab', 0, 1, 'duplicate', { content: 'aab', start: 0, end: 2 }],
    ['abc', 1, 2, 'delete', { content: 'ac', start: 1, end: 1 }],
    ['abc', 1, 2, 'anything else', { content: 'ac', start: 1, end: 1 }],
    ['stra\u00dfe', 3, 5, 'uppercase', { content: 'strASSe', start: 3, end: 6 }],
    ['e\u0301x', 1, 1, 'uppercase', { content: 'e\u0301x', start: 1, end: 1 }],
    ['ae\u0301x', 1, 2, 'duplicate', { content: 'ae\u0301e\u0301x', start: 1, end: 5 }],
  ])('%j [%i, %i) %s', (content, start, end, operation, answer) => {
    expect(editPlainTextRange(content, start, end, operation)).toEqual(answer);
  });

  it('refuses a result beyond 10,000 characters', () => {
    expect(() => editPlainTextRange('z'.repeat(6_000), 0, 6_000, 'duplicate')).toThrow('Text is limited to 10,000 characters.');
  });
});
