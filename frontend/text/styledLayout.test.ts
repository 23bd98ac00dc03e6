import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { TextRun, TextRunStyle } from '../document/records';
import { richRuntime as rt, type GlyphMetrics, type LineResolver, type StyledLine, type VisualRun } from '../document/richRuntime';
import bidiFactory from 'bidi-js';
import { createBidiLineResolver, richResolve } from './bidiLineResolver';

/** Every code unit is 10 wide except "W", which is 100. */
const measure = (text: string): number => [...text].reduce((sum, c) => sum + (c === 'W' ? 100 : 10), 0);
const metrics = (text: string): GlyphMetrics => ({ width: measure(text), ascent: 8, descent: 2 });
const settings = { width: 100, align: 'left' as const, lineHeight: 1, emptyAscent: 0, emptyDescent: 0 };
const ranges = (lines: StyledLine[]): [number, number][] => lines.map((line) => [line.start, line.end]);
const red = { color: '#ff0000' };

describe('breaking lines', () => {
  it.each<[string, string, number | undefined, boolean, [number, number][]]>([
    ['a line feed without wrapping', 'a\nb', 0, false, [[0, 1], [2, 3]]],
    ['CR LF is one break with a resolver', 'a\r\nb', 0, true, [[0, 1], [3, 4]]],
    ['CR stays on the line without a resolver', 'a\r\nb', 0, false, [[0, 2], [3, 4]]],
    ['two empty paragraphs give two empty lines', 'a\n\n\nb', undefined, false, [[0, 1], [2, 2], [3, 3], [4, 5]]],
    ['spaces at a wrap point end no line', 'ab   cd', 40, false, [[0, 2], [5, 7]]],
    ['a long word is cut between graphemes and its last piece continues', 'abcdef g', 45, false, [[0, 4], [4, 8]]],
    ['the same with a resolver', 'abcdef g', 45, true, [[0, 4], [4, 8]]],
    ['a grapheme wider than the line stands alone', 'aWb', 50, false, [[0, 1], [1, 2], [2, 3]]],
    ['a mark never leaves its letter', 'ae\u0301e\u0301', 25, true, [[0, 1], [1, 3], [3, 5]]],
    ['the last line keeps its trailing spaces', 'ab  ', 100, false, [[0, 4]]],
  ])('%s', (_name, content, wrap, withResolver, expected) => {
    const resolver = withResolver ? richResolve(content, 'ltr') : undefined;
    expect(ranges(rt.layoutStyledText(content, [], wrap, measure, resolver))).toEqual(expected);
  });

  it('gives each line its width and its spans clipped to it', () => {
    const lines = rt.layoutStyledText('ab cd', [{ start: 1, end: 4, style: red }], 30, measure);
    expect(lines).toEqual([
      { start: 0, end: 2, width: 20, spans: [{ start: 0, end: 1, style: {}, text: 'a' }, { start: 1, end: 2, style: red, text: 'b' }] },
      { start: 3, end: 5, width: 20, spans: [{ start: 3, end: 4, style: red, text: 'c' }, { start: 4, end: 5, style: {}, text: 'd' }] },
    ]);
  });

  it('measures joined pieces as one text in the first piece style', () => {
    const seen: string[] = [];
    rt.layoutStyledText('abcd', [{ start: 2, end: 4, style: red }], undefined, (text) => (seen.push(text), measure(text)), undefined, () => true);
    expect(seen).toEqual(['abcd']);
  });

  it.each<[string, (text: string) => number, string]>([
    ['a negative width', () => -1, 'Invalid text measurement.'],
    ['a width that is not a number', () => Number.NaN, 'Invalid text measurement.'],
  ])('refuses %s', (_name, bad, message) => {
    expect(() => rt.layoutStyledText('ab', [], undefined, bad)).toThrow(message);
  });

  it('stops a layout that measures more than 2,000,000 code units', () => {
    expect(() => rt.layoutStyledText('a'.repeat(10_000), [], 5, () => 10)).toThrow('Rich text measurement budget exceeded.');
  });
});

describe('bidirectional lines', () => {
  const resolve = (content: string, direction: 'ltr' | 'rtl', spans = [{ start: 0, end: content.length, style: {}, text: content }]) =>
    richResolve(content, direction)({ start: 0, end: content.length, spans });

  it('keeps a trailing space after Hebrew at the paragraph level, at the right end', () => {
    const runs = resolve('abc \u05d0\u05d1\u05d2 ', 'ltr');
    expect(runs.map((run) => [run.start, run.end, run.direction])).toEqual([[0, 4, 'ltr'], [4, 7, 'rtl'], [7, 8, 'ltr']]);
  });

  it('puts ASCII in a right-to-left paragraph at the right', () => {
    expect(resolve('ab \u05d0', 'rtl').map((run) => [run.text, run.direction])).toEqual([[' \u05d0', 'rtl'], ['ab', 'ltr']]);
  });

  it('splits visual runs where the style changes', () => {
    const content = '\u05d0\u05d1\u05d2';
    const runs = resolve(content, 'ltr', [
      { start: 0, end: 1, style: {}, text: '\u05d0' },
      { start: 1, end: 3, style: red, text: '\u05d1\u05d2' },
    ]);
    expect(runs.map((run) => [run.start, run.end, run.style])).toEqual([[1, 3, red], [0, 1, {}]]);
  });

  it.each<[string, string, number, number, { start: number; end: number; style: TextRunStyle; text: string }[], string]>([
    ['a range past the end', 'ab', 0, 3, [], 'Invalid bidi line range.'],
    ['a line splitting a grapheme', 'e\u0301', 0, 1, [{ start: 0, end: 1, style: {}, text: 'e' }], 'Bidi line splits a grapheme.'],
    ['a gap between spans', 'abc', 0, 3, [{ start: 0, end: 1, style: {}, text: 'a' }, { start: 2, end: 3, style: {}, text: 'c' }], 'Invalid bidi style span.'],
    ['a span whose text is not the content', 'abc', 0, 3, [{ start: 0, end: 3, style: {}, text: 'abd' }], 'Invalid bidi style span.'],
    ['a span running past the line', 'abc', 0, 2, [{ start: 0, end: 3, style: {}, text: 'abc' }], 'Invalid bidi style span.'],
    ['spans that stop short of the line end', 'abcd', 0, 4, [{ start: 0, end: 2, style: {}, text: 'ab' }, { start: 2, end: 3, style: {}, text: 'c' }], 'Incomplete bidi style mapping.'],
    ['touching spans of one style', 'abcd', 0, 4, [{ start: 0, end: 2, style: red, text: 'ab' }, { start: 2, end: 4, style: red, text: 'cd' }], ''],
  ])('%s', (_name, content, start, end, spans, message) => {
    const run = () => richResolve(content, 'ltr')({ start, end, spans });
    if (message) expect(run).toThrow(message);
    else expect(run()).toEqual([{ start: 0, end: 4, text: 'abcd', style: red, direction: 'ltr' }]);
  });

  it('refers to nothing outside its own source', () => {
    const rebuilt = new Function(`return (${createBidiLineResolver.toString()})`)()(bidiFactory(), rt.canonicalTextRuns);
    const line = { start: 0, end: 3, spans: [{ start: 0, end: 3, style: {}, text: 'a\u05d0\u05d1' }] };
    expect(rebuilt('a\u05d0\u05d1', 'ltr')(line)).toEqual(richResolve('a\u05d0\u05d1', 'ltr')(line));
  });

  it('refuses a content above 10,000 units', () => {
    expect(() => richResolve('x'.repeat(10_001), 'ltr')).toThrow('Rich text complexity limit exceeded.');
  });

  // Lines of the Unicode bidi conformance data: the visual runs, read out
  // code unit by code unit, give the expected visual order and levels' directions.
  const sample = readFileSync(new URL('./fixtures/bidiCharacterSample.txt', import.meta.url), 'utf8')
    .split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'));
  it.each(sample.map((line) => [line]))('orders %s', (line) => {
    const [points, direction, , levelText, orderText] = line.split(';');
    const content = String.fromCharCode(...points.split(' ').map((hex) => parseInt(hex, 16)));
    const runs = resolve(content, direction === '1' ? 'rtl' : 'ltr');
    const visual: number[] = [];
    const parity: number[] = [];
    for (const run of runs) {
      const indices = Array.from({ length: run.end - run.start }, (_, i) => run.start + i);
      if (run.direction === 'rtl') indices.reverse();
      visual.push(...indices);
      for (const index of indices) parity[index] = run.direction === 'rtl' ? 1 : 0;
    }
    expect(visual).toEqual(orderText.split(' ').map(Number));
    expect(parity).toEqual(levelText.split(' ').map((level) => Number(level) & 1));
  });
});

describe('positioning lines', () => {
  const lines = (content: string, runs: TextRun[] = [], resolver?: LineResolver) => rt.layoutStyledText(content, runs, undefined, measure, resolver);

  it('places the baseline with the leading shared above and below, and aligns each line', () => {
    const [line] = rt.positionStyledLines(lines('abc'), { ...settings, align: 'center', lineHeight: 1.5 }, metrics);
    expect(line).toMatchObject({ start: 0, end: 3, width: 30, top: 0, height: 15, baseline: 10.5 });
    expect(line.spans.map((span) => span.x)).toEqual([35]);
    const right = rt.positionStyledLines(lines('ab\nc'), { ...settings, align: 'right' }, metrics);
    expect(right.map((l) => [l.top, l.spans[0].x])).toEqual([[0, 80], [10, 90]]);
  });

  it('gives an empty line the empty ascent and descent', () => {
    const [first, empty] = rt.positionStyledLines(lines('a\n'), { ...settings, emptyAscent: 12, emptyDescent: 3 }, metrics);
    expect([first.height, empty.top, empty.height, empty.spans]).toEqual([15, 15, 15, []]);
  });

  it.each<[string, () => unknown, string]>([
    ['line height 0', () => rt.positionStyledLines(lines('a'), { ...settings, lineHeight: 0 }, metrics), 'Invalid rich text line metrics.'],
    ['a negative width', () => rt.positionStyledLines(lines('a'), { ...settings, width: -1 }, metrics), 'Invalid rich text line metrics.'],
    ['Hebrew without a resolver', () => rt.positionStyledLines(lines('a\u05d0'), settings, metrics), 'Bidirectional text requires a visual run resolver.'],
    ['Arabic without a resolver', () => rt.positionStyledLines(lines('\u0627'), settings, metrics), 'Bidirectional text requires a visual run resolver.'],
    ['an isolate control without a resolver', () => rt.positionStyledLines(lines('a\u2067b'), settings, metrics), 'Bidirectional text requires a visual run resolver.'],
    ['negative glyph width', () => rt.positionStyledLines(lines('a'), settings, () => ({ width: -1, ascent: 1, descent: 1 })), 'Invalid rich text glyph metrics.'],
    ['a negative font ascent', () => rt.positionStyledLines(lines('a'), settings, () => ({ width: 1, ascent: 1, descent: 1, fontAscent: -1 })), 'Invalid rich text glyph metrics.'],
    [
      'a resolver answering other text',
      () => rt.positionStyledLines(lines('ab'), settings, metrics, (line) => [{ ...line.spans[0], text: 'ax', direction: 'ltr' }]),
      'Invalid visual text run mapping.',
    ],
    [
      'a resolver answering another style',
      () => rt.positionStyledLines(lines('ab'), settings, metrics, (line) => [{ ...line.spans[0], style: red, direction: 'ltr' }]),
      'Invalid visual text run mapping.',
    ],
    [
      'a resolver stopping short',
      () => rt.positionStyledLines(lines('ab'), settings, metrics, () => [{ start: 0, end: 1, text: 'a', style: {}, direction: 'ltr' }]),
      'Incomplete visual text run mapping.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  describe('a right-to-left word in two colours drawn as one text', () => {
    const content = '\u0627\u0628\u062a\u062b'; // four Arabic letters, the last two red
    const runs: TextRun[] = [{ start: 2, end: 4, style: red }];
    const resolver = richResolve(content, 'rtl');
    const join = () => true;
    const laid = rt.layoutStyledText(content, runs, undefined, measure, resolver, join);

    it('measures the word once and splits it by the page caret positions', () => {
      const asked: number[][] = [];
      const positions = (_text: string, _style: TextRunStyle, _direction: string, offsets: number[], width: number) => {
        asked.push(offsets);
        return offsets.map((offset) => (offset === 4 ? 0 : width - offset * 5)); // two narrow letters, then two wide ones
      };
      const [line] = rt.positionStyledLines(laid, settings, metrics, resolver, join, { includeCarets: false, positions });
      expect(asked).toEqual([[0, 2, 4]]);
      expect(line.spans.map((span) => [span.start, span.end, span.x, span.metrics.width])).toEqual([[2, 4, 0, 30], [0, 2, 30, 10]]);
      expect(line.spans[0].shaped).toBe(line.spans[1].shaped);
      expect(line.spans[0].shaped!.carets).toEqual([[0, 40], [2, 30], [4, 0]]);
    });

    it.each<[string, (offsets: number[], width: number) => number[] | undefined]>([
      ['no answer', () => undefined],
      ['a wrong count', () => [40, 0]],
      ['the wrong edge first', (offsets, width) => offsets.map((offset) => (offset * width) / 4)],
      ['a value outside the word', (offsets) => offsets.map((o, i) => (i === 1 ? 41 : 40 - o * 10))],
    ])('falls back to measured shares on %s', (_name, answer) => {
      const [line] = rt.positionStyledLines(laid, settings, metrics, resolver, join, {
        includeCarets: true,
        positions: (_t, _s, _d, offsets, width) => answer(offsets, width),
      });
      expect(line.spans.map((span) => [span.x, span.metrics.width, span.isolatedWidth])).toEqual([[0, 20, 20], [20, 20, 20]]);
      expect(line.spans[1].x + line.spans[1].metrics.width).toBe(40);
    });
  });

  it('counts no white space in the ink bounds', () => {
    const positioned = rt.positionStyledLines(lines('a \n   '), settings, (text) => ({ ...metrics(text), left: 1, right: measure(text) + 2 }));
    expect(rt.styledInkBounds(positioned)).toEqual({ left: -1, right: 22, top: 0, bottom: 10 });
    expect(rt.styledInkBounds(rt.positionStyledLines(lines('   '), settings, metrics))).toBeUndefined();
  });

  it('hands the resolver copies of the spans and groups only neighbours', () => {
    const seen: VisualRun[][] = [];
    const resolver = richResolve('ab\u05d0\u05d1', 'ltr');
    rt.positionStyledLines(lines('ab\u05d0\u05d1', [], resolver), settings, metrics, (line) => {
      const runs = resolver(line);
      seen.push(runs);
      return runs;
    }, () => true);
    expect(seen[0].map((run) => run.direction)).toEqual(['ltr', 'rtl']);
  });
});
