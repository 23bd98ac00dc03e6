import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { shapesAt, twoTracks } from './fixtures/promotionTracks';
import type { SampledSelectionContext } from '../motion/sampledCapture';
import type { PreparedSelectionEdit } from './sampledPosePublication';
import { prepareSampledStage } from './sampledStage';
import { createSelectionSet, type SelectionSet } from './selectionSet';
import { proposalLine, selectionReadout } from './selectionSetModel';

/** The stage's selection context at frame 6 of two moving tracks; `onSample` runs inside every re-sampling. */
function contextOf(project: Project, onSample: () => void = () => {}): SampledSelectionContext {
  return {
    frame: 6,
    revision: 0,
    stamp: 'stamp',
    snapshot: () => structuredClone(project),
    sample: (candidate, frame) => {
      onSample();
      return prepareSampledStage(candidate, frame, false);
    },
    validate: () => {},
  };
}

const a = { layerId: 'a', shapeId: 'p' };
const b = { layerId: 'b', shapeId: 'q' };

function setUp(onSample?: () => void) {
  const context = signal<SampledSelectionContext | null>(contextOf(twoTracks(), () => onSample?.()));
  const published: PreparedSelectionEdit[] = [];
  let cancels = 0;
  const set = createSelectionSet({
    context,
    publish: (prepared) => {
      published.push(prepared);
      return { revision: 1 };
    },
    cancelGestures: () => void (cancels += 1),
  });
  const stop = set.install();
  return { set, context, published, cancels: () => cancels, stop };
}

const tickBoth = (set: SelectionSet) => {
  set.tick(a, true);
  set.tick(b, true);
};

describe('the sampled selection set', () => {
  it('offers the units of the frame and resolves the ticked ones', () => {
    const { set } = setUp();
    expect(set.choices.value).toEqual([a, b]);
    tickBoth(set);
    expect(set.ticked.value).toEqual([a, b]);
    expect(selectionReadout(set.resolution.value!.selection)).toBe('2 units · 2 tracks · 2 artwork members');
    expect(set.resolution.value!.box).toBeNull();
    set.switchMode('scale', true);
    expect(set.resolution.value!.selection).toMatchObject({ pivot: { x: 55, y: 30 } });
    expect(set.resolution.value!.box).not.toBeNull();
  });

  it('previews a typed move and commits it as one publication of every track', () => {
    const { set, published } = setUp();
    tickBoth(set);
    set.typeDraft('offsetX', 10);
    set.typeDraft('offsetY', 5);
    set.preview();
    const proposal = set.proposal.value!;
    expect(set.error.value).toBe('');
    expect(proposalLine(proposal.mode, proposal.drafts)).toBe('Proposed selection translation · 10, 5');
    expect(proposal.sample.rendered.map((shape) => [shape.id, shape.x, shape.y])).toEqual([
      ['p', 70, 5],
      ['q', 50, 55],
    ]);
    set.commit();
    expect(published).toHaveLength(1);
    expect(published[0].owner.tracks.map((track) => track.layerId)).toEqual(['a', 'b']);
    expect([shapesAt(published[0].candidate, 'a', 6)[0].x, shapesAt(published[0].candidate, 'b', 6)[0].x]).toEqual([70, 50]);
  });

  it.each<[string, (set: SelectionSet) => void]>([
    ['a typed draft', (set) => set.typeDraft('offsetX', 3)],
    ['a switch of mode', (set) => set.switchMode('rotation', true)],
    ['unticking a unit', (set) => set.tick(b, false)],
  ])('drops the proposal on %s and ends running gestures', (_name, change) => {
    const { set, cancels } = setUp();
    tickBoth(set);
    set.typeDraft('offsetX', 10);
    set.preview();
    expect(set.proposal.value).not.toBeNull();
    const before = cancels();
    change(set);
    expect(set.proposal.value).toBeNull();
    expect(cancels()).toBeGreaterThan(before);
  });

  it.each<[string, (set: SelectionSet) => void, string]>([
    ['a value that changes nothing', () => {}, 'Enter a finite nonzero document offset.'],
    ['an empty field', (set) => set.typeDraft('offsetX', NaN), 'Enter a finite nonzero document offset.'],
    ['a rotation by a whole turn', (set) => (set.switchMode('rotation', true), set.typeDraft('rotation', 360)), 'Enter a finite rotation that changes the sampled selection.'],
  ])('refuses %s with a sentence and shows nothing', (_name, type, message) => {
    const { set } = setUp();
    tickBoth(set);
    type(set);
    set.preview();
    expect(set.proposal.value).toBeNull();
    expect(set.error.value).toBe(message);
  });

  it('refuses a preview whose drafts moved while it was made', () => {
    let typing: (() => void) | undefined;
    const { set } = setUp(() => typing?.());
    tickBoth(set);
    set.typeDraft('offsetX', 10);
    typing = () => set.gestureDraft({ offsetX: 11 });
    set.preview();
    expect(set.proposal.value).toBeNull();
    expect(set.error.value).toBe('The original sampled selection or offsets changed.');
  });

  it.each<[string, (prepared: PreparedSelectionEdit) => void, string | null]>([
    ['publishes a release whose admission changed nothing', () => {}, null],
    ['refuses a release whose owner changed during its admission', (prepared) => void (prepared.owner = { ...prepared.owner, tracks: prepared.owner.tracks.slice(1) }), 'The prepared skew release ownership changed.'],
    ['refuses a release whose shear changed during its admission', (prepared) => void (prepared.shearing = { ...prepared.shearing!, degrees: 40 }), 'The prepared skew release candidate or metadata changed.'],
  ])('%s', (_name, admit, error) => {
    const { set, published } = setUp();
    tickBoth(set);
    set.switchMode('skew', true);
    set.gestureDraft({ skewDegrees: 20 });
    const release = () => set.publishRelease(admit);
    if (error === null) release();
    else expect(release).toThrow(error);
    expect(published).toHaveLength(error === null ? 1 : 0);
  });

  it('clears everything when the selection context changes', () => {
    const { set, context } = setUp();
    tickBoth(set);
    set.switchMode('skew', true);
    set.typeDraft('skewDegrees', 10);
    context.value = null;
    expect([set.choices.value, set.ticked.value, set.mode.value.mode, set.drafts.value.skewDegrees, set.resolution.value]).toEqual([[], [], 'move', 0, null]);
    context.value = contextOf(twoTracks());
    expect(set.choices.value).toEqual([a, b]);
  });
});
