import { describe, expect, it } from 'vitest';
import { rectangle, trackProject } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createRememberedMotion, refreshRememberedMotion } from './rememberedMotion';
import { reverseRememberedMotion } from './rememberedReversal';

/** Layer "track" with a rectangle at x = 10 × frame on each of the key frames. */
function documentWith(frames: number[]): Project {
  return trackProject(frames.map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10, rotation: frame })] })));
}

const track = (document: Project) => document.layers[1];

describe('reversing a remembered span', () => {
  it('mirrors the keys, reverses the ease and holds the old end pose after the span', () => {
    const document = documentWith([0, 10]);
    createRememberedMotion(document, ['track'], 0, 10, 'in', { rotation: { direction: 'clockwise', turns: 0 } });
    const before = track(document).keys.map((key) => key.shapes[0].x);
    const id = track(document).motionSpans![0].id;
    reverseRememberedMotion(document, ['track'], 0, 10);
    const span = track(document).motionSpans![0];
    expect(span).toMatchObject({ id, start: 0, end: 10, ease: 'out', rotation: { direction: 'counterclockwise', turns: 0 } });
    const keys = track(document).keys;
    expect(keys.map((key) => key.frame)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
    // Frame f now holds the old pose of frame 10 − f; the old frame-10 pose is held at 11.
    expect(keys.slice(0, 11).map((key) => key.shapes[0].x)).toEqual([...before].reverse());
    expect(keys[11].shapes[0].x).toBe(100);
    expect(span.baseline).toBe(JSON.stringify(keys.slice(1, 10)));
    expect(() => validateProject(document)).not.toThrow();
  });

  it('refuses a span with extra turns, whose generated angles lie a whole turn from its end key', () => {
    const document = documentWith([0, 10]);
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { rotation: { direction: 'clockwise', turns: 1 } });
    const before = JSON.stringify(track(document));
    expect(() => reverseRememberedMotion(document, ['track'], 0, 10)).toThrow('Reversed recipe could not reconstruct the original artwork.');
    expect(JSON.stringify(track(document))).toBe(before);
  });

  it('refuses a span that touches another one, one with a hand-edited key and a range past the timeline', () => {
    const chained = documentWith([0, 10, 20]);
    createRememberedMotion(chained, ['track'], 0, 10, 'linear');
    createRememberedMotion(chained, ['track'], 10, 20, 'linear');
    expect(() => reverseRememberedMotion(chained, ['track'], 0, 10)).toThrow('Reverse one isolated remembered span.');

    const edited = documentWith([0, 10]);
    createRememberedMotion(edited, ['track'], 0, 10, 'linear');
    track(edited).keys[3].shapes[0].y = 1;
    expect(() => reverseRememberedMotion(edited, ['track'], 0, 10)).toThrow('Reversal requires unchanged generated motion and endpoints.');

    expect(() => reverseRememberedMotion(edited, ['track'], 0, 48)).toThrow('Choose a remembered range within the existing timeline.');
  });

  it('moves channel keys to the mirrored offsets', () => {
    const document = documentWith([0, 4]);
    // x keys: 0 → 100 at offset 1 → 40 at 4; reversed: 40 → 100 at offset 3 → 0.
    const layer = track(document);
    layer.keys[1].shapes[0].x = 40;
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    const span = layer.motionSpans![0];
    Object.assign(span, { xKeys: [{ offset: 1, value: 100 }] });
    // Regenerate the stored keys for the keyed recipe before reversing it.
    refreshRememberedMotion(document, ['track'], 0, 4);
    reverseRememberedMotion(document, ['track'], 0, 4);
    expect(track(document).motionSpans![0].xKeys).toEqual([{ offset: 3, value: 100 }]);
    expect(track(document).keys.slice(0, 5).map((key) => key.shapes[0].x)).toEqual([40, 60, 80, 100, 0]);
  });
});
