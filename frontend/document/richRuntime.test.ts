import { describe, expect, it } from 'vitest';
import type { TextRun } from './records';
import { createRichRuntime, richRuntime } from './richRuntime';

const rt = richRuntime;
const bold = { bold: true };
const red = { color: '#ff0000' };
const flag = '\u{1F1EB}\u{1F1F7}'; // two code points, four code units, one grapheme

describe('canonical runs', () => {
  it.each<[string, string, TextRun[], TextRun[] | string]>([
    ['touching runs of equal style merge', 'abcdef', [{ start: 0, end: 3, style: bold }, { start: 3, end: 6, style: bold }], [{ start: 0, end: 6, style: bold }]],
    ['runs are sorted by start', 'abcdef', [{ start: 3, end: 6, style: red }, { start: 0, end: 2, style: bold }], [{ start: 0, end: 2, style: bold }, { start: 3, end: 6, style: red }]],
    ['an empty style is dropped', 'abcdef', [{ start: 0, end: 2, style: {} }, { start: 2, end: 4, style: { bold: undefined } }], []],
    ['a dropped run still counts for disjointness', 'abcdef', [{ start: 0, end: 4, style: {} }, { start: 2, end: 5, style: bold }], 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['a run ending between a letter and its mark', 'e\u0301x', [{ start: 0, end: 1, style: bold }], 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['a run ending inside a flag', `${flag}x`, [{ start: 0, end: 2, style: bold }], 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['a run around a whole flag', `${flag}x`, [{ start: 0, end: 4, style: bold }], [{ start: 0, end: 4, style: bold }]],
    ['an empty run', 'abc', [{ start: 1, end: 1, style: bold }], 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['a fractional offset', 'abc', [{ start: 0.5, end: 2, style: bold }], 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['a run past the end', 'abc', [{ start: 0, end: 4, style: bold }], 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['letter spacing above 100', 'abc', [{ start: 0, end: 1, style: { letterSpacing: 101 } }], 'Invalid text run style.'],
    ['a colour without hash', 'abc', [{ start: 0, end: 1, style: { color: 'ff0000' } }], 'Invalid text run style.'],
    ['a size below 1', 'abc', [{ start: 0, end: 1, style: { size: 0.5 } }], 'Invalid text run style.'],
    ['a font with a quote', 'abc', [{ start: 0, end: 1, style: { font: 'A"B' } }], 'Invalid text run style.'],
    ['kerning outside its names', 'abc', [{ start: 0, end: 1, style: { kerning: 'on' as never } }], 'Invalid text run style.'],
  ])('%s', (_name, content, runs, expected) => {
    if (typeof expected === 'string') expect(() => rt.canonicalTextRuns(content, runs)).toThrow(expected);
    else expect(rt.canonicalTextRuns(content, runs)).toEqual(expected);
  });

  it('refuses 257 runs even when they would merge, and content above 10,000 units', () => {
    const content = 'a'.repeat(300);
    const runs = Array.from({ length: 257 }, (_, i) => ({ start: i, end: i + 1, style: bold }));
    expect(() => rt.canonicalTextRuns(content, runs)).toThrow('Rich text complexity limit exceeded.');
    expect(rt.canonicalTextRuns(content, runs.slice(0, 256))).toEqual([{ start: 0, end: 256, style: bold }]);
    expect(() => rt.canonicalTextRuns('a'.repeat(10_001), [])).toThrow('Rich text complexity limit exceeded.');
  });

  it('keeps only the eight style keys', () => {
    const runs = [{ start: 0, end: 1, style: { bold: true, underline: true } as never }];
    expect(rt.canonicalTextRuns('ab', runs)).toEqual([{ start: 0, end: 1, style: bold }]);
  });

  it('fills the gaps between runs with unstyled spans; an empty content has none', () => {
    expect(rt.styledSpans('abcde', [{ start: 1, end: 3, style: bold }])).toEqual([
      { start: 0, end: 1, style: {}, text: 'a' },
      { start: 1, end: 3, style: bold, text: 'bc' },
      { start: 3, end: 5, style: {}, text: 'de' },
    ]);
    expect(rt.styledSpans('', [])).toEqual([]);
  });

  it('refers to nothing outside its own source', () => {
    const rebuilt = new Function(`return (${createRichRuntime.toString()})`)()();
    expect(rebuilt.styledSpans('ab', [{ start: 0, end: 1, style: bold }])).toEqual(rt.styledSpans('ab', [{ start: 0, end: 1, style: bold }]));
  });
});

describe('the embedded module', () => {
  it('lays out, positions and remembers styled text as the page does, from its own source alone', () => {
    const rebuilt = new Function(`return (${createRichRuntime.toString()})`)()() as typeof rt;
    const measure = (text: string) => 10 * text.length;
    const metrics = (text: string) => ({ width: measure(text), ascent: 8, descent: 2 });
    const settings = { width: 60, align: 'center' as const, lineHeight: 1.5, emptyAscent: 0, emptyDescent: 0 };
    const runs = [{ start: 3, end: 6, style: bold }];
    const laidOut = (module: typeof rt) => {
      const lines = module.layoutStyledText('one two\nthree', runs, 50, measure, undefined, undefined, module.createLayoutMemory());
      const positioned = module.positionStyledLines(lines, settings, metrics);
      return { lines, positioned, ink: module.styledInkBounds(positioned), edited: module.editStyledRange('one two', runs, 0, 3, 'uppercase') };
    };
    expect(laidOut(rebuilt)).toEqual(laidOut(rt));
    expect(rebuilt.measureBudget).toBe(rt.measureBudget);
  });
});

describe('selections and formatting', () => {
  it.each<[string, string, number, number, { start: number; end: number } | string]>([
    ['an empty selection stays put', 'e\u0301x', 1, 1, { start: 1, end: 1 }],
    ['a selection inside a grapheme widens to it', 'ae\u0301x', 2, 3, { start: 1, end: 3 }],
    ['inside a flag', `a${flag}b`, 2, 4, { start: 1, end: 5 }],
    ['end before start', 'abc', 2, 1, 'Invalid text selection.'],
    ['past the end', 'abc', 0, 4, 'Invalid text selection.'],
    ['a fraction', 'abc', 0.5, 1, 'Invalid text selection.'],
  ])('snapping: %s', (_name, content, start, end, expected) => {
    if (typeof expected === 'string') expect(() => rt.snapTextSelection(content, start, end)).toThrow(expected);
    else expect(rt.snapTextSelection(content, start, end)).toEqual(expected);
  });

  it.each<[string, string, TextRun[], number, number, Record<string, unknown>, TextRun[] | string]>([
    ['an empty selection changes nothing', 'abcd', [{ start: 0, end: 2, style: bold }], 1, 1, red, [{ start: 0, end: 2, style: bold }]],
    ['the patch wins over the run', 'abcd', [{ start: 0, end: 4, style: { ...bold, ...red } }], 1, 3, { color: '#00ff00' }, [
      { start: 0, end: 1, style: { ...bold, ...red } },
      { start: 1, end: 3, style: { ...bold, color: '#00ff00' } },
      { start: 3, end: 4, style: { ...bold, ...red } },
    ]],
    ['an absent value clears the key', 'abcd', [{ start: 0, end: 4, style: bold }], 0, 2, { bold: undefined }, [{ start: 2, end: 4, style: bold }]],
    ['a selection ending inside a grapheme styles the whole grapheme', 'ae\u0301x', [], 0, 2, bold, [{ start: 0, end: 3, style: bold }]],
    ['an invalid patch value', 'abcd', [], 0, 2, { size: 2000 }, 'Invalid text run style.'],
  ])('formatting: %s', (_name, content, runs, start, end, patch, expected) => {
    if (typeof expected === 'string') expect(() => rt.formatTextRange(content, runs, start, end, patch)).toThrow(expected);
    else expect(rt.formatTextRange(content, runs, start, end, patch)).toEqual(expected);
  });
});

describe('replacing and reconciling', () => {
  const boldRun = [{ start: 2, end: 4, style: bold }];
  it.each<[string, string, TextRun[], number, number, string, { content: string; runs: TextRun[]; start: number; end: number }]>([
    ['typing at the end of a bold run gets no style', 'abcdef', boldRun, 4, 4, 'X', { content: 'abcdXef', runs: boldRun, start: 4, end: 5 }],
    ['typing at the start of a bold run is bold', 'abcdef', boldRun, 2, 2, 'X', { content: 'abXcdef', runs: [{ start: 2, end: 5, style: bold }], start: 2, end: 3 }],
    ['replacing a whole run by nothing removes it', 'abcdef', boldRun, 2, 4, '', { content: 'abef', runs: [], start: 2, end: 2 }],
    ['runs after the selection move', 'abcdef', [{ start: 4, end: 6, style: red }], 0, 2, 'XYZ', { content: 'XYZcdef', runs: [{ start: 5, end: 7, style: red }], start: 0, end: 3 }],
    ['a caret inside a grapheme moves to its start', 'ae\u0301x', [{ start: 1, end: 3, style: bold }], 2, 2, 'Q', { content: 'aQe\u0301x', runs: [{ start: 1, end: 4, style: bold }], start: 1, end: 2 }],
    ['a mark typed after a styled letter joins its grapheme and style', 'ab', [{ start: 0, end: 1, style: bold }], 1, 1, '\u0301', { content: 'a\u0301b', runs: [{ start: 0, end: 2, style: bold }], start: 1, end: 2 }],
  ])('%s', (_name, content, runs, start, end, text, expected) => {
    expect(rt.replaceStyledRange(content, runs, start, end, text)).toEqual(expected);
  });

  it('refuses a result above 10,000 units', () => {
    expect(() => rt.replaceStyledRange('a'.repeat(9_999), [], 0, 0, 'bc')).toThrow('Rich text complexity limit exceeded.');
  });

  it.each<[string, string, TextRun[], string, TextRun[]]>([
    ['unchanged content keeps the runs', 'hello', [{ start: 0, end: 5, style: bold }], 'hello', [{ start: 0, end: 5, style: bold }]],
    ['a word typed in the middle takes the style there', 'hello world', [{ start: 0, end: 5, style: bold }], 'helXlo world', [{ start: 0, end: 6, style: bold }]],
    ['a deleted styled word drops its run', 'ab XY cd', [{ start: 3, end: 5, style: red }], 'ab cd', []],
    ['an edit shares its prefix with the old text by code units', 'one two three', [{ start: 4, end: 7, style: red }], 'one three', [{ start: 4, end: 5, style: red }]],
    ['text appended after a run stays plain', 'ab', [{ start: 0, end: 2, style: bold }], 'abc', [{ start: 0, end: 2, style: bold }]],
    ['a mark added to a plain letter keeps runs on grapheme boundaries', 'ab', [{ start: 1, end: 2, style: bold }], 'a\u0301b', [{ start: 2, end: 3, style: bold }]],
  ])('reconciling: %s', (_name, content, runs, next, expected) => {
    expect(rt.reconcileStyledText(content, runs, next)).toEqual({ content: next, runs: expected });
  });
});

describe('editing a range', () => {
  it.each<[string, string, TextRun[], number, number, 'duplicate' | 'delete' | 'uppercase' | 'lowercase', { content: string; runs: TextRun[]; start: number; end: number }]>([
    ['duplicating two styled graphemes repeats their styles', 'xaby', [{ start: 1, end: 2, style: bold }, { start: 2, end: 3, style: red }], 1, 3, 'duplicate', {
      content: 'xababy',
      runs: [{ start: 1, end: 2, style: bold }, { start: 2, end: 3, style: red }, { start: 3, end: 4, style: bold }, { start: 4, end: 5, style: red }],
      start: 1,
      end: 5,
    }],
    ['deleting', 'abcdef', [{ start: 2, end: 4, style: bold }], 1, 3, 'delete', { content: 'adef', runs: [{ start: 1, end: 2, style: bold }], start: 1, end: 1 }],
    ['uppercasing ß gives two capitals in its style', 'straße', [{ start: 4, end: 5, style: red }], 0, 6, 'uppercase', {
      content: 'STRASSE', runs: [{ start: 4, end: 6, style: red }], start: 0, end: 7,
    }],
    ['lowercasing a Greek word uses the final sigma', 'ΟΔΟΣ', [{ start: 3, end: 4, style: bold }], 0, 4, 'lowercase', {
      content: 'οδος', runs: [{ start: 3, end: 4, style: bold }], start: 0, end: 4,
    }],
  ])('%s', (_name, content, runs, start, end, operation, expected) => {
    expect(rt.editStyledRange(content, runs, start, end, operation)).toEqual(expected);
  });

  it('refuses a duplicate that passes 10,000 units', () => {
    expect(() => rt.editStyledRange('a'.repeat(6_000), [], 0, 6_000, 'duplicate')).toThrow('Rich text complexity limit exceeded.');
  });
});
