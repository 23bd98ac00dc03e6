import { describe, expect, it } from 'vitest';
import { buttonBlockReason, fieldFrameRange } from './exportDialogModel';
import type { ExportButton, ExportOpener } from './exportRunners';

describe('the frame range of the Start and End fields', () => {
  it.each([
    ['the whole timeline', 1, 10, { start: 0, end: 9 }],
    ['one frame', 4, 4, { start: 3, end: 3 }],
    ['a start before frame 1', 0, 5, null],
    ['an end past the timeline', 2, 11, null],
    ['an end before the start', 6, 5, null],
    ['a fractional frame', 1.5, 5, null],
    ['an empty field', Number.NaN, 5, null],
  ])('%s', (_name, start, end, expected) => {
    expect(fieldFrameRange({ start, end }, 10)).toEqual(expected);
  });
});
