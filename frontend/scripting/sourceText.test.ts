import { describe, expect, it } from 'vitest';
import { detectIndentation, locationRange } from './sourceText';

describe('locationRange', () => {
  it.each([
    ['the first character', 'abc', 1, 1, { from: 0, to: 1 }],
    ['a character above U+FFFF', 'a😀b', 1, 2, { from: 1, to: 3 }],
    ['the very end of a line', 'ab\ncd', 1, 3, { from: 2, to: 2 }],
    ['a column past the end of its line', 'ab\ncd', 1, 4, null],
    ['a line beyond the text', 'ab', 2, 1, null],
    ['a line after CR LF', 'ab\r\ncd', 2, 2, { from: 5, to: 6 }],
    ['a line after a lone CR', 'ab\rcd', 2, 1, { from: 3, to: 4 }],
    ['a line after U+2028', 'ab\u2028cd', 2, 1, { from: 3, to: 4 }],
    ['a body starting with a byte-order mark', '\ufeffab', 1, 2, { from: 1, to: 2 }],
  ])('marks %s', (_name, text, line, column, expected) => {
    expect(locationRange(text, line, column)).toEqual(expected);
  });
});

describe('detectIndentation', () => {
  it.each([
    ['tabs', 'if (a) {\n\tb();\n}', { tabs: true }],
    ['the smallest space run', 'if (a) {\n    if (b) {\n        c();\n    }\n}', { tabs: false, size: 4 }],
    ['nothing in flat text', 'a();\nb();', null],
  ])('finds %s', (_name, text, expected) => {
    expect(detectIndentation(text)).toEqual(expected);
  });
});
