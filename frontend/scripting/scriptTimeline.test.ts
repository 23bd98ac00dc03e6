import { describe, expect, it } from 'vitest';
import { createTimeline } from './scriptRuntime';

const config = { duration: 4, fps: 24, seed: 7, frameLabels: [{ frame: 2, name: 'intro' }] };
const draw = (count: number, host = createTimeline(config)) => Array.from({ length: count }, () => host.runtime.random());

describe('script timeline', () => {
  it('starts at frame 0, playing, and moves only on advance', () => {
    const host = createTimeline(config);
    expect([host.api.currentFrame, host.api.totalFrames, host.api.fps, host.api.playing]).toEqual([0, 4, 24, true]);
    host.api.stop();
    host.api.play();
    expect(host.api.currentFrame).toBe(0);
    host.advance(false);
    expect(host.checkpoint()).toMatchObject({ frame: 1, tick: 1, playing: true });
  });

  it.each([
    ['the value of totalFrames', 4, 'Script frame must be an integer within the timeline.'],
    ['1.5', 1.5, 'Script frame must be an integer within the timeline.'],
    ['-1', -1, 'Script frame must be an integer within the timeline.'],
    ['a label the timeline lacks', 'outro', 'Unknown script frame label.'],
    ['NaN', NaN, 'Script frame must be an integer within the timeline.'],
  ])('refuses gotoAndStop with %s', (_, target, message) => {
    expect(() => createTimeline(config).api.gotoAndStop(target as never)).toThrow(message);
  });

  it('keeps the last goto of a dispatch and holds the sought frame in entry dispatch', () => {
    const host = createTimeline(config);
    host.api.gotoAndPlay(3);
    host.api.gotoAndPlay('intro');
    expect([host.api.currentFrame, host.sought]).toEqual([2, true]);
    host.advance(true);
    expect(host.checkpoint()).toMatchObject({ frame: 2, tick: 1, playing: true });
  });

  it('wraps a playing timeline from its last frame and keeps a stopped one in place', () => {
    const host = createTimeline(config);
    host.api.gotoAndPlay(3);
    host.advance(false);
    expect(host.checkpoint()).toMatchObject({ frame: 0, tick: 1 });
    host.api.gotoAndStop(3);
    host.advance(false);
    expect(host.checkpoint()).toMatchObject({ frame: 3, tick: 2, playing: false });
  });

  it('refuses to count past the largest safe tick', () => {
    const host = createTimeline(config);
    host.restore({ ...host.checkpoint(), tick: Number.MAX_SAFE_INTEGER });
    expect(() => host.advance(false)).toThrow('Script tick exceeds numeric limits.');
  });

  it('draws the mulberry32 sequence of the seed and repeats it after a restore', () => {
    expect(draw(3)).toEqual(draw(3));
    expect(draw(1)[0]).toBe(0.011704753153026104);
    const host = createTimeline(config);
    draw(2, host);
    const saved = host.checkpoint();
    const after = draw(3, host);
    host.restore(saved);
    expect(draw(3, host)).toEqual(after);
    expect(Object.isFrozen(host.runtime) && Object.isFrozen(Object.getPrototypeOf(host.runtime))).toBe(true);
  });

  it.each([
    ['no object', 'checkpoint', 'Invalid script timeline checkpoint.'],
    ['another seed', { seed: 8 }, 'Invalid or incompatible script timeline checkpoint.'],
    ['other labels', { frameLabels: [{ frame: 1, name: 'intro' }] }, 'Invalid or incompatible script timeline checkpoint.'],
    ['a frame outside', { frame: 4 }, 'Invalid or incompatible script timeline checkpoint.'],
    ['a negative tick', { tick: -1 }, 'Invalid or incompatible script timeline checkpoint.'],
    ['a random state over 32 bits', { randomState: 2 ** 32 }, 'Invalid or incompatible script timeline checkpoint.'],
  ])('refuses a checkpoint with %s', (_, change, message) => {
    const host = createTimeline(config);
    const checkpoint = typeof change === 'string' ? change : { ...host.checkpoint(), ...change };
    expect(() => host.restore(checkpoint)).toThrow(message);
    expect(host.sought).toBe(false);
  });

  it.each([
    [{ ...config, duration: 0, frameLabels: undefined }, 'Invalid script timeline configuration.'],
    [{ ...config, fps: 0 }, 'Invalid script timeline configuration.'],
    [{ ...config, seed: -1 }, 'Invalid script timeline configuration.'],
    [{ ...config, frameLabels: [{ frame: 3, name: '' }] }, 'Choose a valid frame and a label of 1–80 characters.'],
  ])('refuses a configuration (%#)', (bad, message) => {
    expect(() => createTimeline(bad)).toThrow(message);
  });
});
