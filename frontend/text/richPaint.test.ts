import { describe, expect, it, vi } from 'vitest';
import type { TextRun } from '../document/records';
import { richRuntime } from '../document/richRuntime';
import { fontFamilyForRendering } from '../stage/renderShape';
import { richResolve } from './bidiLineResolver';
import { createRichTextPainter, type RichPaintParameters } from './richPaint';

interface Drawn {
  op: 'fill' | 'stroke';
  text: string;
  x: number;
  y: number;
  font: string;
  fill: unknown;
}

/** A 2D context that records what is drawn; every code unit is 10 px wide. */
function recordingContext() {
  const drawn: Drawn[] = [];
  const measured: string[] = [];
  const fields = ['font', 'direction', 'textAlign', 'textBaseline', 'letterSpacing', 'wordSpacing', 'fontKerning', 'fillStyle', 'strokeStyle'] as const;
  const stack: Record<string, unknown>[] = [];
  const context = {
    canvas: {},
    font: '10px sans-serif',
    direction: 'inherit',
    textAlign: 'start',
    textBaseline: 'alphabetic',
    letterSpacing: '0px',
    wordSpacing: '0px',
    fontKerning: 'auto',
    fillStyle: '#000000' as unknown,
    strokeStyle: '#000000' as unknown,
    save() {
      stack.push(Object.fromEntries(fields.map((field) => [field, context[field]])));
    },
    restore() {
      Object.assign(context, stack.pop());
    },
    measureText(text: string) {
      measured.push(text);
      const width = text.length * 10;
      return { width, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2, fontBoundingBoxAscent: 10, fontBoundingBoxDescent: 3, actualBoundingBoxLeft: 0, actualBoundingBoxRight: width };
    },
    fillText(text: string, x: number, y: number) {
      drawn.push({ op: 'fill', text, x, y, font: context.font, fill: context.fillStyle });
    },
    strokeText(text: string, x: number, y: number) {
      drawn.push({ op: 'stroke', text, x, y, font: context.font, fill: context.strokeStyle });
    },
    createLinearGradient(x0: number, _y0: number, x1: number) {
      const stops: [number, string][] = [];
      return { x0, x1, stops, addColorStop: (offset: number, colour: string) => stops.push([offset, colour]) };
    },
    beginPath() {},
    rect() {},
    clip() {},
  };
  return { context, drawn, measured, depth: () => stack.length };
}

const paint = createRichTextPainter(richRuntime, richResolve, fontFamilyForRendering);
const red = '#ff0000';
const base = (content: string, runs: TextRun[], extra: Partial<RichPaintParameters> = {}): RichPaintParameters => ({
  content, runs, font: 'Body', size: 16, bold: false, italic: false, width: 200, align: 'left', ...extra,
});
const draw = (parameters: RichPaintParameters) => {
  const recording = recordingContext();
  const layout = paint(recording.context as never, parameters);
  return { ...recording, layout };
};

describe('the rich text painter', () => {
  it('fills a Latin word with a coloured middle letter once, with hard colour stops at the letter edges', () => {
    const { drawn } = draw(base('Kerning', [{ start: 3, end: 4, style: { color: red } }]));
    expect(drawn.map((d) => d.text)).toEqual(['Kerning']);
    const gradient = drawn[0].fill as { x0: number; x1: number; stops: [number, string][] };
    expect([gradient.x0, gradient.x1]).toEqual([0, 70]);
    expect(gradient.stops.map(([offset, colour]) => [Number(offset.toFixed(4)), colour])).toEqual([
      [0, '#000000'], [0.4286, '#000000'], [0.4286, red], [0.5714, red], [0.5714, '#000000'], [1, '#000000'],
    ]);
  });

  it.each<[string, RichPaintParameters['fillMode'], string[]]>([
    ['without a fill mode both pieces draw', undefined, ['ab:#000000', 'cd:#ff0000']],
    ['"inherited" draws only the uncoloured piece', 'inherited', ['ab:#000000']],
    ['"overrides" draws only the coloured piece', 'overrides', ['cd:#ff0000']],
  ])('%s', (_name, fillMode, expected) => {
    // Different sizes keep the two pieces apart.
    const runs: TextRun[] = [{ start: 0, end: 2, style: { size: 20 } }, { start: 2, end: 4, style: { color: red } }];
    const { drawn } = draw(base('abcd', runs, { fillMode }));
    expect(drawn.map((d) => `${d.text}:${String(d.fill)}`)).toEqual(expected);
  });

  it('leaves a coloured member of a joined word transparent in the inherited pass', () => {
    const { drawn } = draw(base('Kerning', [{ start: 3, end: 4, style: { color: red } }], { fillMode: 'inherited' }));
    const gradient = drawn[0].fill as { stops: [number, string][] };
    expect(gradient.stops.map(([, colour]) => colour)).toEqual(['#000000', '#000000', 'transparent', 'transparent', '#000000', '#000000']);
  });

  it('binds each piece style: font, spacing and kerning, the run keys over the base', () => {
    const runs: TextRun[] = [{ start: 0, end: 1, style: { bold: true, italic: true, font: 'Arial, serif', size: 20, letterSpacing: 3, kerning: 'none' } }];
    const recording = recordingContext();
    const fonts: string[] = [];
    const spacing: string[] = [];
    recording.context.fillText = (text: string) => {
      fonts.push(`${text}|${recording.context.font}`);
      spacing.push(`${recording.context.letterSpacing} ${recording.context.wordSpacing} ${recording.context.fontKerning}`);
    };
    paint(recording.context as never, base('a1', runs, { wordSpacing: 2 }));
    expect(fonts).toEqual(['a|italic bold 20px "Arial", serif', '1|16px "Body", sans-serif']);
    expect(spacing).toEqual(['3px 2px none', '0px 2px auto']);
  });

  it('strokes each piece when asked and draws no fill when fill is off', () => {
    const { drawn } = draw(base('ab', [{ start: 0, end: 1, style: { size: 30 } }], { stroke: true, fillEnabled: false }));
    expect(drawn.map((d) => `${d.op}:${d.text}`)).toEqual(['stroke:a', 'stroke:b']);
  });

  it('measures only when asked, and draws a prepared layout without measuring again', () => {
    const parameters = base('ab cd', [{ start: 0, end: 2, style: { color: red } }]);
    const first = draw({ ...parameters, measureOnly: true });
    expect(first.drawn).toEqual([]);
    // Line ascent 10 and descent 3 from the font box, leading 1.2: the baseline at 1.3 + 10.
    expect(first.layout.bounds).toEqual({ left: 0, right: 50, top: expect.closeTo(3.3, 9), bottom: expect.closeTo(13.3, 9) });
    const second = draw({ ...parameters, prepared: first.layout });
    expect(second.measured).toEqual([]);
    expect(second.drawn.map((d) => d.text)).toEqual(['ab cd']);
  });

  it.each<[string, string, 'ltr' | 'rtl', boolean]>([
    ['ASCII left to right skips bidi resolution', 'abc', 'ltr', false],
    ['ASCII right to left still goes through the resolver', 'abc', 'rtl', true],
    ['Hebrew in left-to-right text goes through the resolver', 'a \u05d0', 'ltr', true],
  ])('%s', (_name, content, direction, resolved) => {
    const factory = vi.fn(richResolve);
    createRichTextPainter(richRuntime, factory, fontFamilyForRendering)(recordingContext().context as never, base(content, [], { direction }));
    expect(factory.mock.calls.length > 0).toBe(resolved);
  });

  it('restores the context after a layout failure and draws nothing', () => {
    const recording = recordingContext();
    recording.context.font = '12px "Before"';
    expect(() => paint(recording.context as never, base('ab', [{ start: 0, end: 3, style: { bold: true } }]))).toThrow(
      'Text runs must be disjoint and end at grapheme boundaries.',
    );
    expect([recording.depth(), recording.context.font, recording.drawn]).toEqual([0, '12px "Before"', []]);
  });

  it('draws mixed-direction text in visual order', () => {
    const { drawn } = draw(base('ab \u05d0\u05d1 cd', [{ start: 3, end: 5, style: { color: red } }]));
    expect(drawn.map((d) => [d.text, d.x])).toEqual([['ab ', 0], ['\u05d0\u05d1', 30], [' cd', 50]]);
  });

  it('refers to nothing outside its own source', () => {
    const rebuilt = new Function(`return (${createRichTextPainter.toString()})`)()(richRuntime, richResolve, fontFamilyForRendering);
    const recording = recordingContext();
    rebuilt(recording.context, base('ab', [{ start: 0, end: 1, style: { color: red } }]));
    expect(recording.drawn.map((d) => d.text)).toEqual(['ab']);
  });
});
