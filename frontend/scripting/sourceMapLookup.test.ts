import { describe, expect, it } from 'vitest';
import { mappedSourcePosition, positionAt, sourceLocation } from './sourceMapLookup';

/** Base64 VLQ of one value. */
function vlq(value: number): string {
  const digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  let rest = value < 0 ? (-value << 1) | 1 : value << 1;
  let text = '';
  do {
    let digit = rest & 31;
    rest >>>= 5;
    if (rest > 0) digit |= 32;
    text += digits[digit];
  } while (rest > 0);
  return text;
}
const segment = (...fields: number[]) => fields.map(vlq).join('');

const WRAPPED = 'function f() {\nconst a = 1;\n    throw a;\n}\n';
const map = (mappings: string, extra: Record<string, unknown> = {}) => JSON.stringify({ version: 3, sources: ['frame.ts'], sourcesContent: [WRAPPED], mappings, names: [], ...extra });
// Generated line 3 column 0 maps to wrapped line 2 column 4; column 6 back to column 4 + 6.
const THREE_LINES = map(`${segment(0, 0, 0, 0)};${segment(0, 0, 1, 0)};${segment(0, 0, 1, 4)},${segment(6, 0, 0, 6)}`);

describe('source map lookup', () => {
  it.each([
    ['the first segment of a line', THREE_LINES, 3, 1, { line: 2, column: 4 }],
    ['the last segment at or before the column', THREE_LINES, 3, 9, { line: 2, column: 10 }],
    ['a column before every segment of the line', map(`;;${segment(4, 0, 2, 4)}`), 3, 2, undefined],
    ['a one-field segment that clears the position', map(`${segment(0, 0, 2, 4)},${segment(3)}`), 1, 5, undefined],
    ['a line past the mappings', THREE_LINES, 5, 1, undefined],
    ['a second source', map(segment(0, 0, 0, 0), { sources: ['frame.ts', 'other.ts'], sourcesContent: [WRAPPED, ''] }), 1, 1, undefined],
    ['another source name', map(segment(0, 0, 0, 0), { sources: ['api.d.ts'] }), 1, 1, undefined],
    ['version 2', map(segment(0, 0, 0, 0), { version: 2 }), 1, 1, undefined],
    ['no source text', map(segment(0, 0, 0, 0), { sourcesContent: undefined }), 1, 1, undefined],
    ['mappings that are no text', map('', { mappings: 5 }), 1, 1, undefined],
    ['text that is not JSON', '{', 1, 1, undefined],
    ['a map text over 4 MiB', map(segment(0, 0, 0, 0), { padding: 'x'.repeat(4_194_304) }), 1, 1, undefined],
    ['a source index other than 0', map(segment(0, 1, 0, 0)), 1, 1, undefined],
    ['a segment of two fields', map(segment(0, 0)), 1, 1, undefined],
    ['a segment of three fields', map(segment(0, 0, 0)), 1, 1, undefined],
    ['a source line past the text', map(segment(0, 0, 5, 0)), 1, 1, undefined],
    ['a source column past its line', map(segment(0, 0, 1, 13)), 1, 1, undefined],
    ['a group wider than 30 bits', map('ggggggA'), 1, 1, undefined],
    ['a group that does not end', map('g'), 1, 1, undefined],
    ['a character outside base64', map('A*AA'), 1, 1, undefined],
    ['more than 100,000 segments', map(`${Array(100_001).fill('A').join(',')};${segment(0, 0, 0, 0)}`), 2, 1, undefined],
  ])('reads %s', (_name, text, line, column, expected) => {
    const found = mappedSourcePosition(text, line, column);
    expect(found && { line: found.line, column: found.column }).toEqual(expected);
  });

  it('accepts a group of exactly 30 bits', () => {
    // Six digits of five bits: the generated column 31 * 2^24.
    expect(mappedSourcePosition(map('gggggfAAA'), 1, 520_093_697)).toMatchObject({ line: 0, column: 0 });
    expect(mappedSourcePosition(map('gggggfAAA'), 1, 520_093_696)).toBeUndefined();
  });

  it('places a failure on compiled line 3 on source line 2, column 5, below the wrapper line', () => {
    expect(sourceLocation(THREE_LINES, { line: 3, column: 1 }, { lineOffset: 1 })).toEqual({ line: 2, column: 5 });
    expect(sourceLocation(THREE_LINES, { line: 1, column: 1 }, { lineOffset: 1 })).toBeUndefined();
  });

  describe('through the spans of a stepping compile', () => {
    const saved = 'a();\r\nb();\u2028  c();';
    // The rewritten text copies the saved body after a head of 6 characters, with an inserted pause before b.
    const rewritten = `head;\n${saved.slice(0, 6)};yield 0;${saved.slice(6)}`;
    const spans: [number, number, number][] = [[6, 0, 6], [21, 6, saved.length - 6]];
    const mapOf = (line: number, column: number) => JSON.stringify({ version: 3, sources: ['frame.ts'], sourcesContent: [rewritten], mappings: segment(0, 0, line, column) });
    it.each([
      ['a place in the first span', 1, 0, { line: 1, column: 1 }],
      ['a place after a CR LF and the inserted pause', 2, 9, { line: 2, column: 1 }],
      ['a place after a line separator', 3, 2, { line: 3, column: 3 }],
      ['a place inside the inserted pause', 2, 2, undefined],
    ])('maps %s', (_name, line, column, expected) => {
      expect(sourceLocation(mapOf(line, column), { line: 1, column: 1 }, { spans, source: saved })).toEqual(expected);
    });

    it('gives no place when the span texts disagree', () => {
      expect(sourceLocation(mapOf(1, 0), { line: 1, column: 1 }, { spans, source: `x${saved.slice(1)}` })).toBeUndefined();
    });
  });

  it('counts CR LF, CR, LF, U+2028 and U+2029 as line breaks', () => {
    expect(['a\r\nb', 'a\rb', 'a\nb', 'a\u2028b', 'a\u2029b'].map((text) => positionAt(text, text.length - 1))).toEqual(Array(5).fill({ line: 2, column: 1 }));
  });
});
