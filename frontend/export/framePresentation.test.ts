// The frame presentation's coalescing of requests and range playback, over a
// fake replay whose seeks finish when the test says.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { box, document, layer } from '../presentation/fixtures/presentationFixtures';
import { createFramePresentation, playFrameRange } from './framePresentation';

interface Seek {
  frame: number;
  finish(): void;
  fail(error: Error): void;
}

const replay = vi.hoisted(() => ({ seeks: [] as Seek[], disposed: 0, instant: false }));

vi.mock('./frameReplay', () => ({
  createFrameReplay: () => ({
    seek: (frame: number) =>
      new Promise((resolve, reject) => {
        const image = { frame };
        if (replay.instant) resolve(image);
        else replay.seeks.push({ frame, finish: () => resolve(image), fail: reject });
      }),
    dispose: () => void (replay.disposed += 1),
  }),
}));

const project = (duration = 20, fps = 24) => ({ ...document([layer('a', [{ frame: 0, shapes: [box('s', '#ff0000')] }])], [], duration), fps });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  replay.seeks = [];
  replay.disposed = 0;
  replay.instant = false;
});
afterEach(() => vi.useRealTimers());

describe('frame presentation', () => {
  it('shows the frame being sought, then only the latest request', async () => {
    const shown: number[] = [];
    const presentation = createFramePresentation(project(), (frame) => shown.push(frame), () => undefined);
    for (const frame of [5, 6, 7, 8]) presentation.request(frame);
    expect(replay.seeks.map((seek) => seek.frame)).toEqual([5]);
    replay.seeks[0].finish();
    await settle();
    expect(replay.seeks.map((seek) => seek.frame)).toEqual([5, 8]);
    replay.seeks[1].finish();
    await settle();
    expect(shown).toEqual([5, 8]);
  });

  it('does not seek again a frame asked for again while it was sought', async () => {
    const shown: number[] = [];
    const presentation = createFramePresentation(project(), (frame) => shown.push(frame), () => undefined);
    presentation.request(3);
    presentation.request(9);
    presentation.request(3);
    replay.seeks[0].finish();
    await settle();
    expect(shown).toEqual([3]);
    expect(replay.seeks).toHaveLength(1);
  });

  it('does nothing when the shown frame is asked for again', async () => {
    const shown: number[] = [];
    const presentation = createFramePresentation(project(), (frame) => shown.push(frame), () => undefined);
    presentation.request(4);
    replay.seeks[0].finish();
    await settle();
    presentation.request(4);
    await settle();
    expect(replay.seeks).toHaveLength(1);
    expect(shown).toEqual([4]);
  });

  it.each([-1, 2.5, 20])('refuses frame %s', (frame) => {
    const presentation = createFramePresentation(project(), () => undefined, () => undefined);
    expect(() => presentation.request(frame)).toThrow('Invalid presentation frame.');
  });

  it('reports a seek failure once, disposes itself and refuses later requests', async () => {
    const errors: string[] = [];
    const presentation = createFramePresentation(project(), () => undefined, (error) => errors.push((error as Error).message));
    presentation.request(2);
    presentation.request(3);
    replay.seeks[0].fail(new Error('Frame replay timed out.'));
    await settle();
    expect(errors).toEqual(['Frame replay timed out.']);
    expect(replay.disposed).toBe(1);
    expect(() => presentation.request(4)).toThrow('Frame presentation is disposed.');
  });

  it('reports nothing for a seek that fails after disposal', async () => {
    const errors: unknown[] = [];
    const presentation = createFramePresentation(project(), () => undefined, (error) => errors.push(error));
    presentation.request(2);
    presentation.dispose();
    presentation.dispose();
    replay.seeks[0].fail(new Error('Frame replay disposed.'));
    await settle();
    expect(errors).toEqual([]);
    expect(replay.disposed).toBe(1);
  });
});

describe('range playback', () => {
  it.each([
    ['a reversed range', 5, 4, 24],
    ['a range past the end', 0, 20, 24],
    ['a negative first frame', -1, 3, 24],
    ['a fractional frame', 0, 2.5, 24],
    ['241 fps', 0, 3, 241],
    ['0 fps', 0, 3, 0],
  ])('refuses %s', async (_name, first, last, fps) => {
    await expect(playFrameRange(project(20, fps), first, last, { present: () => undefined })).rejects.toThrow('Choose a valid playback range and frame rate.');
  });

  it.each([
    ['one frame', 7, 7, 24, [7]],
    ['three frames at 240 fps', 0, 2, 240, [0, 1, 2]],
  ])('presents %s in order and disposes the replay', async (_name, first, last, fps, frames) => {
    replay.instant = true;
    const presented: number[] = [];
    const count = await playFrameRange(project(20, fps), first, last, { present: (_image, frame) => presented.push(frame) });
    expect(count).toBe(frames.length);
    expect(presented).toEqual(frames);
    expect(replay.disposed).toBe(1);
  });

  it('rejects with the abort reason when aborted between frames, and disposes the replay', async () => {
    replay.instant = true;
    const abort = new AbortController();
    const reason = new Error('Preview closed.');
    const playing = playFrameRange(project(20, 1), 0, 5, { signal: abort.signal, present: () => abort.abort(reason) });
    await expect(playing).rejects.toBe(reason);
    expect(replay.disposed).toBe(1);
  });

  it('stops when the caller’s source check fails', async () => {
    replay.instant = true;
    let calls = 0;
    const validate = () => {
      calls += 1;
      if (calls > 3) throw new Error('Source changed.');
    };
    await expect(playFrameRange(project(20, 240), 0, 5, { validate, present: () => undefined })).rejects.toThrow('Source changed.');
    expect(replay.disposed).toBe(1);
  });
});
