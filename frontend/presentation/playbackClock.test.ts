import { describe, expect, it } from 'vitest';
import { createPlaybackClock, editingStageSeconds } from './playbackClock';

describe('playback clock', () => {
  it.each<[string, number[], { current: number; resume?: number; audio?: { frame: number; position: number; firstFrame: number } }, [number, number][]]>([
    ['starts at the current frame and wraps at the duration', [1000, 1100, 1550, 2000], { current: 7 }, [[7, 7], [8, 8], [2, 12], [7, 17]]],
    ['continues Test Movie from its previous position', [0, 500], { current: 3, resume: 42 }, [[3, 42], [8, 47]]],
    ['follows the timeline audio', [0, 5000], { current: 3, audio: { frame: 4, position: 9, firstFrame: 2 } }, [[4, 9], [4, 9]]],
    ['never counts time before the anchor', [500, 100], { current: 0 }, [[0, 0], [0, 0]]],
  ])('%s', (_name, times, start, expected) => {
    const clock = createPlaybackClock();
    const ticks = times.map((t) => clock.tick(t, start.current, 10, 10, start.audio, start.resume));
    expect(ticks.map((tick) => [tick.frame, tick.position])).toEqual(expected);
  });

  it('anchors again after stopping and counts editing-stage seconds from the anchor', () => {
    const clock = createPlaybackClock();
    clock.tick(0, 0, 10, 10);
    const tick = clock.tick(300, 0, 10, 10);
    expect(editingStageSeconds(tick, 10)).toBeCloseTo(0.3, 10);
    clock.stop();
    expect(clock.anchor()).toBeUndefined();
    expect(clock.tick(9000, 5, 10, 10)).toMatchObject({ frame: 5, position: 5, anchor: { t0: 9000, f0: 5, p0: 5 } });
  });
});
