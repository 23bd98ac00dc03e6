import { describe, expect, it } from 'vitest';
import { changedOverlayArea, type PixelBox, type RecordedDraw } from './overlayRecording';

const draw = (signature: string, box: PixelBox): RecordedDraw => ({ signature, box });
const guide = draw('stroke guide', [0, 50, 400, 52]);
const caret = draw('fillRect caret at 10', [8, 20, 12, 36]);
const movedCaret = draw('fillRect caret at 30', [28, 20, 32, 36]);
const handle = draw('fill handle', [100, 100, 110, 110]);

describe('area where two overlay recordings differ', () => {
  it.each([
    ['the same calls: nothing', [guide, caret, handle], [guide, caret, handle], null],
    ['a call that moved: its old and new boxes', [guide, caret, handle], [guide, movedCaret, handle], [8, 20, 32, 36]],
    ['a call added at the end: its box', [guide, caret], [guide, caret, handle], [100, 100, 110, 110]],
    ['a call removed from the end: its box', [guide, caret, handle], [guide, caret], [100, 100, 110, 110]],
    // Calls after an inserted one stand at other places: they are all painted again.
    ['a call put in before others: the boxes of the calls from there on', [guide, handle], [guide, caret, handle], [8, 20, 110, 110]],
    ['everything gone: every box', [guide, caret], [], [0, 20, 400, 52]],
    ['a changed call with an empty box: nothing', [draw('fill a', [0, 0, 0, 0])], [draw('fill b', [0, 0, 0, 0])], null],
  ] as [string, RecordedDraw[], RecordedDraw[], PixelBox | null][])('%s', (_name, before, after, expected) => {
    expect(changedOverlayArea(before, after)).toEqual(expected);
  });
});
