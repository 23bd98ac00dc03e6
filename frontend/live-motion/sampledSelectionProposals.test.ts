import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { shapesAt, twoTracks } from './fixtures/promotionTracks';
import type { SampledSelectionContext } from '../motion/sampledCapture';
import { proposeSelectionRotation, proposeSelectionScale, proposeSelectionSkew, proposeSelectionTranslation } from './sampledSelectionProposals';

/** The stage's selection context at frame 6 over the project; `fail` makes the n-th check throw the context sentence. */
function context(project: Project, fail = Infinity): SampledSelectionContext & { snapshots: number } {
  let checks = 0;
  const value = {
    frame: 6,
    revision: 0,
    stamp: 'stamp',
    snapshots: 0,
    snapshot: () => ((value.snapshots += 1), structuredClone(project)),
    sample: () => ({ scene: [], choices: [], rendered: [] }),
    validate: () => {
      checks += 1;
      if (checks >= fail) throw new Error('The original sampled selection context changed. Select it again.');
    },
  };
  return value;
}

const pair = [
  { layerId: 'a', shapeId: 'p' },
  { layerId: 'b', shapeId: 'q' },
];

describe('sampled selection proposals', () => {
  it('answer the snapshot, the candidate, the resolved owner and what they author', () => {
    const project = twoTracks();
    const rotation = proposeSelectionRotation(context(project), pair, 90);
    expect(rotation.snapshot).toEqual(project);
    expect(rotation.rotation).toEqual({ degrees: 90, pivot: { x: 55, y: 30 } });
    expect(rotation.owner.tracks.map((track) => [track.layerId, track.shapeIds])).toEqual([['a', ['p']], ['b', ['q']]]);
    expect(shapesAt(rotation.candidate, 'a', 6)[0].rotation).toBe(90);
    const move = proposeSelectionTranslation(context(project), pair.slice(1), { x: 0, y: 5 });
    expect([move.rotation, move.scaling, move.shearing]).toEqual([undefined, undefined, undefined]);
    expect(shapesAt(move.candidate, 'b', 6)[0].y).toBe(55);
    expect(proposeSelectionScale(context(project), pair, 2, 2).scaling).toEqual({ x: 2, y: 2, pivot: { x: 55, y: 30 } });
    expect(proposeSelectionSkew(context(project), pair, 'y', 10).shearing).toEqual({ axis: 'y', degrees: 10, pivot: { x: 55, y: 30 } });
  });

  it.each<[string, unknown, number, string]>([
    ['requests that are no list', { layerId: 'a', shapeId: 'p' }, Infinity, 'Choose actual original sampled unit requests.'],
    ['no requests', [], Infinity, 'Choose units within the original sampled selection.'],
    ['more requests than units', [...pair, pair[0]], Infinity, 'Choose units within the original sampled selection.'],
    ['a request without identities', [{ layerId: 'a' }], Infinity, 'Choose existing sampled track and artwork identities.'],
    ['a context that moved during the preparation', pair, 6, 'The original sampled selection context changed. Select it again.'],
  ])('refuse %s', (_name, requests, fail, message) => {
    expect(() => proposeSelectionRotation(context(twoTracks(), fail), requests, 45)).toThrow(message);
  });

  it('run the caller check with the context and take one snapshot', () => {
    let extra = 0;
    const source = context(twoTracks());
    const prepared = proposeSelectionTranslation(source, pair, { x: 1, y: 1 }, () => void (extra += 1));
    expect(source.snapshots).toBe(1);
    const before = extra;
    prepared.validate();
    expect(extra).toBe(before + 1);
  });
});
