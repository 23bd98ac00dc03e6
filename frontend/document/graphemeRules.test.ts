import { describe, expect, it } from 'vitest';
import { createGraphemeRules } from './graphemeRules';

const rules = createGraphemeRules();
const flag = '\u{1F1EB}\u{1F1F7}';
const family = '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}';
const hangul = '\u1100\u1161\u11A8'; // one syllable of three jamo

describe('grapheme rules', () => {
  it.each<[string, string, number[]]>([
    ['plain letters, digits, spaces and punctuation each stand alone', 'a1 ,\t\n', [0, 1, 2, 3, 4, 5, 6]],
    ['a combining mark joins the letter before it', 'ae\u0301x', [0, 1, 3, 4]],
    ['a flag is one grapheme of four code units', `a${flag}b`, [0, 1, 5, 6]],
    ['a joined family is one grapheme', `${family}!`, [0, family.length, family.length + 1]],
    ['Hangul jamo join into one syllable', `${hangul}a`, [0, 3, 4]],
    ['CR LF is one grapheme', 'a\r\nb', [0, 1, 3, 4]],
    ['an empty text has only its end', '', [0]],
  ])('%s', (_case, text, starts) => {
    expect(rules.graphemeStarts(text)).toEqual(starts);
    for (let at = 0; at <= text.length; at += 1) expect(rules.isGraphemeBoundary(text, at)).toBe(starts.includes(at));
  });

  it.each<[string, string, number, number, number]>([
    ['inside a flag', `a${flag}b`, 3, 1, 5],
    ['between a letter and its mark', 'ae\u0301x', 2, 1, 3],
    ['on a boundary', 'abc', 1, 1, 1],
  ])('the boundaries around an offset %s', (_case, text, at, before, after) => {
    expect([rules.boundaryAtOrBefore(text, at), rules.boundaryAtOrAfter(text, at)]).toEqual([before, after]);
  });

  it('refuses offsets outside the text as boundaries', () => {
    expect([rules.isGraphemeBoundary('ab', -1), rules.isGraphemeBoundary('ab', 3)]).toEqual([false, false]);
  });
});
