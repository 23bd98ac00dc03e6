// The frame replay's rules against a fake player page: refusals, the step
// budget, reloading on backward seeks, one seek at a time, deadlines and the
// disposal after any failure.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { box, document, layer } from '../presentation/fixtures/presentationFixtures';
import { createFrameReplay, frameReplayPlatform, type CapturePage } from './frameReplay';

interface FakePlayer {
  /** Pages opened so far. */
  opened: number;
  /** Frames drawn, across every page. */
  drawn: number[];
}

/** A player page that is ready at once and draws each requested frame in turn; `broken` spoils one part of it. */
function fakePlayer(broken: 'never-ready' | 'media' | 'no-canvas' | 'wrong-answer' | 'no-pixels' | null = null): FakePlayer {
  const player: FakePlayer = { opened: 0, drawn: [] };
  vi.spyOn(frameReplayPlatform, 'open').mockImplementation(async (): Promise<CapturePage> => {
    player.opened += 1;
    let frame: number | undefined;
    let state = broken === 'never-ready' ? undefined : broken === 'media' ? 'error' : 'waiting';
    return {
      canvas: () =>
        broken === 'no-canvas'
          ? null
          : {
              state: () => state,
              frame: () => frame,
              next() {
                frame = (frame ?? -1) + (broken === 'wrong-answer' ? 2 : 1);
                player.drawn.push(frame);
                state = 'ready';
              },
              pixels() {
                if (broken === 'no-pixels') throw new Error('lost');
                return { width: 1, height: 1, data: [frame] } as unknown as ImageData;
              },
            },
      failed: () => broken === 'no-canvas',
      dispose: () => undefined,
    };
  });
  return player;
}

const project = (duration = 20, width = 100, height = 100) => ({ ...document([layer('a', [{ frame: 0, shapes: [box('s', '#ff0000')] }])], [], duration), width, height });

afterEach(() => vi.restoreAllMocks());

describe('frame replay', () => {
  it.each([
    ['a deadline of zero', () => createFrameReplay(project(), { timeoutMs: 0 }), 'Invalid frame replay deadline.'],
    ['a deadline over a minute', () => createFrameReplay(project(), { timeoutMs: 60_001 }), 'Invalid frame replay deadline.'],
    ['a frame over 128 MiB', () => createFrameReplay(project(20, 8192, 4097)), 'Frame replay exceeds the 128 MiB raster budget.'],
  ])('refuses %s when created', (_name, create, message) => {
    expect(create).toThrow(message);
  });

  it('accepts a deadline of a minute and a frame of exactly 128 MiB', () => {
    expect(() => createFrameReplay(project(20, 8192, 4096), { timeoutMs: 60_000 })).not.toThrow();
  });

  it.each([-1, 1.5, 20, Number.NaN])('refuses frame %s outside the timeline', async (frame) => {
    fakePlayer();
    await expect(createFrameReplay(project()).seek(frame)).rejects.toThrow('Invalid replay frame.');
  });

  it('steps a fresh replay to frame 10,000 but refuses 10,001', async () => {
    const player = fakePlayer();
    const replay = createFrameReplay(project(10_002));
    await expect(replay.seek(10_001)).rejects.toThrow('Frame replay seek exceeds 10001 frame steps.');
    expect(player.opened).toBe(0);
    const image = await replay.seek(10_000);
    expect(image.data[0]).toBe(10_000);
    expect(player.drawn).toHaveLength(10_001);
  });

  it('keeps the player for forward seeks and reloads it from frame 0 for a backward one', async () => {
    const player = fakePlayer();
    const replay = createFrameReplay(project());
    await replay.seek(5);
    await replay.seek(7);
    await replay.seek(7);
    expect(player.opened).toBe(1);
    await replay.seek(3);
    expect(player.opened).toBe(2);
    expect(player.drawn).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3]);
  });

  it('refuses a second seek while one is pending', async () => {
    fakePlayer();
    const replay = createFrameReplay(project());
    const first = replay.seek(4);
    await expect(replay.seek(5)).rejects.toThrow('Frame replay already has a pending seek.');
    await expect(first).resolves.toBeDefined();
  });

  it.each([
    ['never-ready', { timeoutMs: 50 }, 'Frame replay timed out.'],
    ['media', {}, 'Frame replay bitmap/font rendering failed.'],
    ['no-canvas', {}, 'Frame replay could not load.'],
    ['wrong-answer', {}, 'Frame replay failed.'],
    ['no-pixels', {}, 'Frame replay canvas unavailable.'],
  ] as const)('a %s player fails the seek and disposes the replay', async (broken, options, message) => {
    fakePlayer(broken);
    const replay = createFrameReplay(project(), options);
    await expect(replay.seek(2)).rejects.toThrow(message);
    await expect(replay.seek(2)).rejects.toThrow('Frame replay disposed.');
  });

  it('fails with the caller’s refusal or cancellation and is disposed afterwards', async () => {
    fakePlayer('never-ready');
    const abort = new AbortController();
    const cancelled = createFrameReplay(project(), { signal: abort.signal });
    const seeking = cancelled.seek(1);
    abort.abort(new Error('Stopped by the viewer.'));
    await expect(seeking).rejects.toThrow('Stopped by the viewer.');
    await expect(cancelled.seek(1)).rejects.toThrow('Frame replay disposed.');

    fakePlayer();
    const refused = createFrameReplay(project(), {
      validate: () => {
        throw new Error('Source changed.');
      },
    });
    await expect(refused.seek(1)).rejects.toThrow('Source changed.');
    await expect(refused.seek(1)).rejects.toThrow('Frame replay disposed.');
  });

  it('fails a seek that is pending when the replay is disposed', async () => {
    fakePlayer('never-ready');
    const replay = createFrameReplay(project());
    const seeking = replay.seek(3);
    replay.dispose();
    await expect(seeking).rejects.toThrow('Frame replay disposed.');
  });
});
