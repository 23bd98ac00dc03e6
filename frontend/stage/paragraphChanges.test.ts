import { describe, expect, it } from 'vitest';
import { changedParagraphs } from './paragraphChanges';

describe('changed paragraphs', () => {
  it.each([
    ['a letter typed in the middle paragraph', 'ab\ncd\nef', 'ab\ncxd\nef', { from: 3, stop: 5 }],
    ['a letter typed at the start', 'ab\ncd', 'xab\ncd', { from: 0, stop: 2 }],
    ['a letter typed at the end', 'ab\ncd', 'ab\ncdx', { from: 3, stop: 5 }],
    ['a paragraph split', 'ab\ncd', 'ab\nc\nd', { from: 3, stop: 5 }],
    ['a paragraph join', 'ab\ncd\nef', 'ab\ncdef', { from: 3, stop: 8 }],
    ['a line break typed after a line break', 'ab\n\ncd', 'ab\n\n\ncd', { from: 4, stop: 6 }],
    ['a repeated letter typed after itself', 'aa\nbb', 'aaa\nbb', { from: 0, stop: 2 }],
    ['everything deleted', 'ab\ncd', '', { from: 0, stop: 5 }],
    ['text typed into the empty text', '', 'ab', { from: 0, stop: 0 }],
    ['nothing changed', 'ab\ncd', 'ab\ncd', { from: 3, stop: 5 }],
  ])('%s', (_name, before, after, expected) => {
    const changed = changedParagraphs(before, after);
    expect(changed).toEqual(expected);
    // Outside the paragraphs both texts are the same.
    const stopAfter = changed.stop + after.length - before.length;
    expect(after.slice(0, changed.from)).toBe(before.slice(0, changed.from));
    expect(after.slice(stopAfter)).toBe(before.slice(changed.stop));
  });
});
