import { describe, expect, it } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { prepareLivePresentation } from './livePresentation';

/** Layer 1: a rectangle moving from (0, 0) at frame 2 to (100, 20) at frame 12 in a live span. */
function liveProject(): Project {
  return liveMotionProject();
}

describe('prepareLivePresentation', () => {
  it('writes the sampled frame as a key of a copy without live spans', async () => {
    const project = freezeDocument(liveProject());
    const prepared = await prepareLivePresentation(() => ({ project, revision: 4 }), 7);
    expect(prepared.layers[0].liveMotionSpans).toBeUndefined();
    expect(prepared.layers[0].keys.map((key) => [key.frame, key.shapes[0]?.x])).toEqual([[0, undefined], [2, 0], [7, 50], [12, 100]]);
    const atEnd = await prepareLivePresentation(() => ({ project, revision: 4 }), 12);
    expect(atEnd.layers[0].keys.map((key) => key.frame)).toEqual([0, 2, 12]);
  });

  it('refuses bad readers, options and frames', async () => {
    const project = liveProject();
    const reader = () => ({ project, revision: 0 });
    const cases: [reader: unknown, frame: number, options: unknown, error: string][] = [
      [null, 3, {}, 'Choose a live presentation source reader.'],
      [() => ({ project }), 3, {}, 'Live presentation requires original project/revision data fields.'],
      [reader, 3, { other: true }, 'Invalid live presentation options.'],
      [reader, 3, { validate: 'yes' }, 'Invalid live presentation ownership.'],
      [reader, 3, { validate: async () => {} }, 'Live presentation validation must be synchronous.'],
      [reader, 20, {}, 'Choose an exact live motion frame.'],
    ];
    for (const [source, frame, options, error] of cases) {
      await expect(prepareLivePresentation(source as () => { project: Project; revision: number }, frame, options as object)).rejects.toThrow(error);
    }
  });

  it('stops when the source changes or is read from inside its reader', async () => {
    const project = liveProject();
    let revision = 0;
    await expect(prepareLivePresentation(() => ({ project, revision: revision++ }), 3)).rejects.toThrow('Live presentation source changed.');
    let inner: Promise<Project> | undefined;
    const reentering = () => {
      inner ??= prepareLivePresentation(reentering, 3);
      return { project, revision: 0 };
    };
    await prepareLivePresentation(reentering, 3);
    await expect(inner).rejects.toThrow('Live presentation source cannot reenter.');
  });

  it('prepares the remembered motion of the symbols it shows when asked', async () => {
    const project = freezeDocument(liveProject());
    const prepared = await prepareLivePresentation(() => ({ project, revision: 0 }), 5, { rememberedChildren: true });
    expect(prepared.layers[0].keys.find((key) => key.frame === 5)?.shapes[0].x).toBe(30);
  });
});
