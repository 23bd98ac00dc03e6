import { describe, expect, it } from 'vitest';
import { parseEditorCodeList } from './editorCode';

describe('the list of the editor code files', () => {
  it.each([
    ['address and size pairs', 'assets/a-1.js 1200 assets/b-2.js 34', [{ address: 'assets/a-1.js', bytes: 1200 }, { address: 'assets/b-2.js', bytes: 34 }]],
    ['extra spaces between words', '  assets/a.js   5 ', [{ address: 'assets/a.js', bytes: 5 }]],
    ['an empty list', '', []],
    ['a size that is not a positive whole number', 'assets/a.js 0 assets/b.js -3 assets/c.js 2.5 assets/d.js many assets/e.js 7', [{ address: 'assets/e.js', bytes: 7 }]],
    ['an address without its size', 'assets/a.js 9 assets/b.js', [{ address: 'assets/a.js', bytes: 9 }]],
  ])('reads %s', (_, content, files) => {
    expect(parseEditorCodeList(content)).toEqual(files);
  });
});
