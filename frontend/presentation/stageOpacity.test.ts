import { describe, expect, it } from 'vitest';
import type { OpacityBinding, OpacityKey, Project } from '../document/records';
import { box, document, instance, layer, movie, spin, spinButton } from './fixtures/presentationFixtures';
import { createMaskPresentationSession } from './maskSession';
import { applyStageOpacityBindings, bindingOpacityAt } from '../motion/stageOpacity';

function bound(keys: OpacityKey[], start = 0, end = 19, duration = 20): Project {
  const project = document([layer('l', [{ frame: 0, shapes: [box('a', '#ff0000'), box('b', '#00ff00')] }])], [], duration);
  project.opacityBindings = [{ layerId: 'l', shapeId: 'a', start, end, keys }];
  return project;
}

const opacityOf = (project: Project, frame: number, id = 'a') => applyStageOpacityBindings(project)(frame).layers[0].keys[0].shapes.find((shape) => shape.id === id)!.opacity;

describe('stage opacity bindings', () => {
  it.each<[string, OpacityKey[], number, number | undefined]>([
    ['halfway along a linear pair', [{ frame: 0, opacity: 0 }, { frame: 10, opacity: 1 }], 5, 0.5],
    ['after the last key while the binding still covers the frame', [{ frame: 0, opacity: 0 }, { frame: 10, opacity: 1 }], 12, undefined],
    ['before the first key', [{ frame: 4, opacity: 0.25 }, { frame: 10, opacity: 1 }], 2, 0.25],
    ['on a hold key until the next key', [{ frame: 0, opacity: 0.2, ease: 'hold' }, { frame: 10, opacity: 1 }], 9, 0.2],
    ['on the next key after a hold', [{ frame: 0, opacity: 0.2, ease: 'hold' }, { frame: 10, opacity: 0.6 }], 10, 0.6],
    ['between keys of equal opacity', [{ frame: 0, opacity: 0.3, ease: 'in' }, { frame: 10, opacity: 0.3 }], 4, 0.3],
    ['past the middle of an eased pair, counted from the far key', [{ frame: 0, opacity: 0, ease: { kind: 'cubic', x1: 0, y1: 0, x2: 1, y2: 1 } }, { frame: 10, opacity: 0.5 }], 8, 0.4],
  ])('gives the opacity %s', (_name, keys, frame, expected) => {
    const value = opacityOf(bound(keys), frame);
    if (expected === undefined) expect(value).toBeUndefined();
    else expect(value).toBeCloseTo(expected, 12);
  });

  it('leaves a shape whose binding ended before the frame, and every unbound shape, as they are', () => {
    const project = bound([{ frame: 2, opacity: 0.5 }], 2, 5);
    const at = applyStageOpacityBindings(project);
    expect(at(3).layers[0].keys[0].shapes[0].opacity).toBe(0.5);
    expect(at(3).layers[0].keys[0].shapes[1]).toBe(project.layers[0].keys[0].shapes[1]);
    expect(at(8)).toBe(project);
    expect(at(1)).toBe(project);
  });

  it('answers the project itself without bindings and skips hidden layers', () => {
    const plain = document([layer('l', [{ frame: 0, shapes: [box('a', '#ff0000')] }])], [], 5);
    expect(applyStageOpacityBindings(plain)(4)).toBe(plain);
    const hidden = bound([{ frame: 0, opacity: 0.5 }]);
    hidden.layers[0].visible = false;
    expect(applyStageOpacityBindings(hidden)(3)).toBe(hidden);
  });

  it.each<[string, () => unknown, string]>([
    ['a frame past the timeline', () => applyStageOpacityBindings(bound([{ frame: 0, opacity: 1 }]))(20), 'Invalid stage opacity frame.'],
    ['a fractional frame', () => applyStageOpacityBindings(bound([{ frame: 0, opacity: 1 }]))(1.5), 'Invalid stage opacity frame.'],
    ['a sample frame outside the timeline', () => bindingOpacityAt({ layerId: 'l', shapeId: 'a', start: 0, end: 3, keys: [{ frame: 0, opacity: 1 }] } as OpacityBinding, -1, 4), 'Choose an integer opacity sample frame inside the timeline.'],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('mask presentation session', () => {
  function moving(duration = 48): Project {
    const project = document([layer('l', [{ frame: 0, shapes: [instance('m', 'spin', movie()), instance('b', 'btn', undefined, 50)] }])], [spin(), spinButton()], duration, 24);
    return project;
  }

  it('steps exact ticks from the start frame, wrapping the timeline', () => {
    const session = createMaskPresentationSession(moving(), 47);
    const phases = [session.current(), session.step(), session.step()];
    expect(phases.map((phase) => [phase.tick, phase.frame, phase.seconds, phase.position])).toEqual([
      [0, 47, 0, 47],
      [1, 0, 1 / 24, 48],
      [2, 1, 2 / 24, 49],
    ]);
    expect(session.current()).toBe(phases[2]);
    expect(Object.isFrozen(phases[1]) && Object.isFrozen(phases[1].presentation)).toBe(true);
    // The movie clip advances one frame per tick: its blade moves at its frame 2.
    expect(phases.map((phase) => phase.presentation.layers[0].shapes[0].x)).toEqual([0, 0, 5]);
    expect(phases[2].presentation.layers[0].shapes.map((shape) => shape.id)).toEqual(['m/blade', 'b/face', 'b/m/blade']);
    const again = session.restart();
    expect([again.tick, again.frame]).toEqual([0, 47]);
    expect(session.step().presentation.layers[0].shapes[0].x).toBe(0);
  });

  it('presents the opacity of bound shapes at each tick', () => {
    const project = bound([{ frame: 0, opacity: 0 }, { frame: 10, opacity: 1 }]);
    const session = createMaskPresentationSession(project, 4);
    expect(session.current().presentation.layers[0].shapes[0].opacity).toBeCloseTo(0.4, 12);
    expect(session.step().presentation.layers[0].shapes[0].opacity).toBeCloseTo(0.5, 12);
  });

  it.each<[string, () => unknown, string]>([
    ['a start frame past the timeline', () => createMaskPresentationSession(moving(), 48), 'Choose an exact starting mask frame.'],
    ['a validation that is not a function', () => createMaskPresentationSession(moving(), 0, { validate: 5 as never }), 'Invalid mask session validation.'],
    [
      'a closed session',
      () => {
        const session = createMaskPresentationSession(moving(), 0);
        session.dispose();
        return session.step();
      },
      'Mask presentation session closed.',
    ],
    ['an asynchronous validation', () => createMaskPresentationSession(moving(), 0, { validate: async () => undefined }).current(), 'Mask session validation must be synchronous.'],
    [
      'a source changed after the session began',
      () => {
        const project = moving();
        const session = createMaskPresentationSession(project, 0);
        project.layers[0].keys[0].shapes[0].x = 3;
        return session.current();
      },
      'Mask presentation source changed. Reopen the preview.',
    ],
    [
      'a call from inside its validation',
      () => {
        let session: ReturnType<typeof createMaskPresentationSession> | undefined;
        session = createMaskPresentationSession(moving(), 0, { validate: () => session?.step() });
        return session.current();
      },
      'Mask session cannot reenter.',
    ],
    [
      'a call from inside its validation that the validation swallowed',
      () => {
        let session: ReturnType<typeof createMaskPresentationSession> | undefined;
        session = createMaskPresentationSession(moving(), 0, {
          validate: () => {
            try {
              session?.step();
            } catch {
              // The session must notice the attempt itself.
            }
          },
        });
        return session.current();
      },
      'Mask session reentered. Restart the session.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it('accepts only a restart after a failed phase', () => {
    let fail = true;
    const session = createMaskPresentationSession(moving(), 0, {
      validate: () => {
        if (fail) throw new Error('Mask preview closed.');
      },
    });
    expect(() => session.step()).toThrow('Mask preview closed.');
    fail = false;
    expect(() => session.step()).toThrow('Restart the mask session after a failed clock phase.');
    expect(() => session.current()).toThrow('Restart the mask session after a failed clock phase.');
    expect(session.restart().tick).toBe(0);
    expect(session.step().tick).toBe(1);
  });
});
