import { describe, expect, it } from 'vitest';
import { freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import { box, document, instance, layer, movie, spin } from './fixtures/presentationFixtures';
import { createMoviePoseClock } from './moviePoseClock';

/** A movie clip of the four-frame "spin" on layer "l" over eight frames, and a plain square. */
const original = (): Project => document([layer('l', [{ frame: 0, shapes: [instance('clip', 'spin', movie()), box('square', '#123456')] }])], [spin()], 8);

/** The original with the square moved: the artwork changes, the clocks do not. */
function moved(): Project {
  const project = original();
  project.layers[0].keys[0].shapes[1] = box('square', '#123456', 50);
  return project;
}

describe('createMoviePoseClock', () => {
  it('runs the original clocks for poses that keep them, and replays a position from the start', () => {
    const project = original();
    const clock = createMoviePoseClock(() => ({ project, revision: 3 }));
    const pose = clock.capture(moved());
    expect(Object.isFrozen(pose.project)).toBe(true);
    for (let position = 0; position < 3; position += 1) clock.sample(pose, position, position / 10, position);
    const paused = clock.sample(pose, 2, 0.5, 2);
    expect(paused.frames).toEqual({ 'l/clip/spin': 5 });
    expect(clock.replay(pose, 5)).toEqual({ frames: { 'l/clip/spin': 5 }, origins: { 'l/clip/spin': 0 } });
  });

  it('refuses readers, poses and clock positions it cannot trust', () => {
    const project = original();
    const readers: [reader: unknown, error: string][] = [
      ['reader', 'Choose an original movie source reader.'],
      [() => 'project', 'Choose original movie source data.'],
      [() => ({ project }), 'Choose original movie source fields and revision.'],
      [() => ({ project, revision: -1 }), 'Choose original movie source fields and revision.'],
    ];
    for (const [reader, error] of readers) expect(() => createMoviePoseClock(reader as () => { project: Project; revision: number })).toThrow(error);

    const withoutClip = original();
    withoutClip.layers[0].keys[0].shapes.shift();
    const slower = moved();
    slower.fps = 5;
    const otherPose = createMoviePoseClock(() => ({ project, revision: 0 })).capture(moved());
    const calls: [call: (clock: ReturnType<typeof createMoviePoseClock>) => unknown, error: string][] = [
      [(clock) => clock.capture(withoutClip), 'Movie pose must preserve original clocks, library and exposure lifetimes.'],
      [(clock) => clock.capture(slower), 'Movie pose must preserve original clocks, library and exposure lifetimes.'],
      [(clock) => clock.sample(otherPose, 0, 0, 0), 'Choose unchanged privately captured movie artwork.'],
      [(clock) => clock.sample(clock.capture(moved()), 1, 0, 2), 'Choose exact movie frame, time and root position.'],
      [(clock) => clock.sample(clock.capture(moved()), 8, 0, 8), 'Choose exact movie frame, time and root position.'],
      [(clock) => clock.sample(clock.capture(moved()), 0, -1, 0), 'Choose exact movie frame, time and root position.'],
    ];
    for (const [call, error] of calls) {
      const clock = createMoviePoseClock(() => ({ project, revision: 0 }));
      expect(() => call(clock)).toThrow(error);
    }
  });

  it('tells poses apart that share frozen keys with a pose it accepted', () => {
    const keys = (clipAtFour: boolean) => [
      { frame: 0, shapes: [instance('clip', 'spin', movie()), box('square', '#123456')] },
      { frame: 4, shapes: clipAtFour ? [instance('clip', 'spin', movie(), 9)] : [box('square', '#123456')] },
    ];
    const project = document([layer('l', keys(true))], [spin()], 8);
    const accepted = freezeSnapshot(document([layer('l', keys(true))], [spin()], 8));
    const [first, second] = accepted.layers[0].keys;
    const withLayer = (change: Partial<Project['layers'][number]>): Project => freezeSnapshot({ ...accepted, layers: [{ ...accepted.layers[0], ...change }] });
    const refused: [name: string, pose: Project][] = [
      ['a later key without the clip', withLayer({ keys: [first, freezeSnapshot(keys(false)[1])] })],
      ['the keys on a hidden layer', withLayer({ visible: false })],
      ['the keys on another layer', withLayer({ id: 'other' })],
    ];
    for (const [name, pose] of refused) {
      const clock = createMoviePoseClock(() => ({ project, revision: 0 }));
      expect(clock.capture(accepted).project).toBe(accepted);
      expect(() => clock.capture(pose), name).toThrow('Movie pose must preserve original clocks, library and exposure lifetimes.');
    }
    const clock = createMoviePoseClock(() => ({ project, revision: 0 }));
    clock.capture(accepted);
    expect(clock.capture(withLayer({ keys: [first, second] })).project.layers[0].keys[1]).toBe(second);
  });

  it('closes after a failure until reset, and when the source changes', () => {
    const project = original();
    let revision = 0;
    const clock = createMoviePoseClock(() => ({ project, revision }));
    const pose = clock.capture(moved());
    expect(() => clock.sample(pose, 1, 0, 2)).toThrow('Choose exact movie frame, time and root position.');
    expect(() => clock.sample(pose, 0, 0, 0)).toThrow('Movie pose clock closed. Capture again.');
    clock.reset();
    expect(clock.sample(pose, 0, 0, 0).frames).toEqual({ 'l/clip/spin': 0 });
    revision = 1;
    expect(() => clock.sample(pose, 0, 0, 0)).toThrow('Original movie source changed. Capture again.');

    // A reader that calls the clock back refuses the outer call.
    const holder: { clock?: ReturnType<typeof createMoviePoseClock>; pose?: ReturnType<ReturnType<typeof createMoviePoseClock>['capture']>; inside: boolean } = { inside: false };
    holder.clock = createMoviePoseClock(() => {
      if (holder.inside) {
        holder.inside = false;
        holder.clock!.sample(holder.pose!, 0, 0, 0);
      }
      return { project, revision: 0 };
    });
    holder.pose = holder.clock.capture(moved());
    holder.inside = true;
    expect(() => holder.clock!.sample(holder.pose!, 0, 0, 0)).toThrow('Movie pose preparation cannot reenter.');
  });
});
