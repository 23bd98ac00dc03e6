// Test live movie's player and renderer in Chromium: a live span moves a
// square tick by tick while a movie clip blinks on its own clock, also with
// the root paused; a hovered button shows Over; a layer mask clips the live
// layer as it is drawn.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { withChromiumPage } from '../desktop/engines.mjs';
import { bundleScript } from './stageBundle.mjs';

const script = await bundleScript(new URL('./liveMoviePage.ts', import.meta.url), '__tavrinLiveMovie');
const run = (mask, steps, points) => withChromiumPage((page) => page.evaluate(`${script}\n__tavrinLiveMovie.runLiveMovie(${JSON.stringify(mask)}, ${JSON.stringify(steps)}, ${JSON.stringify(points)});`));

const WHITE = '#ffffff';
const BLUE = '#0000ff';
const RED = '#ff0000';
const GREEN = '#00ff00';

describe('Test live movie rendering', () => {
  it('draws the live pose of each tick with movie clips on their own clock', async () => {
    // The square's left edge, the clip and the button face.
    const points = [[5, 5], [45, 5], [5, 65], [45, 65]];
    const steps = [{ kind: 'current' }, ...Array.from({ length: 4 }, () => ({ kind: 'advance', playing: true })), { kind: 'advance', playing: false }, { kind: 'current', hover: true }, { kind: 'restart' }];
    const result = await run(false, steps, points);
    assert.equal(result.notReady, 'Live movie resources are not ready.');
    assert.deepEqual(result.size, [100, 100]);
    assert.deepEqual(
      result.steps.map((step) => [step.tick, step.frame, ...step.colours]),
      [
        [0, 0, BLUE, WHITE, RED, '#808080'],
        [1, 1, WHITE, WHITE, GREEN, '#808080'],
        [2, 2, WHITE, WHITE, RED, '#808080'],
        [3, 3, WHITE, BLUE, GREEN, '#808080'],
        [4, 4, WHITE, BLUE, RED, '#808080'],
        // Root paused: the frame stays, the clip blinks on.
        [5, 4, WHITE, BLUE, GREEN, '#808080'],
        [5, 4, WHITE, BLUE, GREEN, '#ffff00'],
        [0, 0, BLUE, WHITE, RED, '#808080'],
      ],
    );
    assert.equal(result.invalidated, 0);
    assert.deepEqual(result.steps.map((step) => step.sameAsFresh), result.steps.map(() => true));
  });

  it('clips the live layer with its layer mask', async () => {
    const steps = [{ kind: 'current' }, ...Array.from({ length: 6 }, () => ({ kind: 'advance', playing: true }))];
    const ends = (result) => result.steps.map((step) => [step.frame, ...step.colours]).filter(([frame]) => frame === 0 || frame === 6);
    // At frame 6 the square lies outside the mask's left half.
    assert.deepEqual(ends(await run(false, steps, [[5, 5], [65, 5]])), [
      [0, BLUE, WHITE],
      [6, WHITE, BLUE],
    ]);
    assert.deepEqual(ends(await run(true, steps, [[5, 5], [65, 5]])), [
      [0, BLUE, WHITE],
      [6, WHITE, WHITE],
    ]);
  });
});
