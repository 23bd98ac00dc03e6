import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { movingGroup, sampleRememberedFrames, shapesAt, twoTracks } from './fixtures/promotionTracks';
import { captureSampledGroups, captureSampledSelection, type SampledSelection } from '../motion/sampledCapture';
import type { PivotedSampledSelection, ResolvedSampledSelection } from '../motion/sampledUnits';
import { prepareSelectionEdit, type SelectionEdit, type SelectionEditSource } from '../motion/sampledSelectionEdits';

const requests = [
  { layerId: 'a', shapeId: 'p' },
  { layerId: 'b', shapeId: 'q' },
];

/** The selection capture of the project at the frame, handed to `run` and disposed after. */
function withSelection<T>(project: Project, frame: number, run: (selection: SampledSelection) => T): T {
  const selection = captureSampledSelection(() => ({ project, revision: 0, frame }));
  try {
    return run(selection);
  } finally {
    selection.dispose();
  }
}

/** Squares "p" (layer "a", span 0–10) and "q" (layer "b", span 2–12) resolved at frame 6 with their joint pivot. */
const pairSelection = (project: Project): PivotedSampledSelection => withSelection(project, 6, (selection) => selection.resolveRotation(requests));

interface Overrides {
  resolve?: (call: number, selection: ResolvedSampledSelection) => ResolvedSampledSelection;
  sampledKey?: (layerId: string) => readonly Shape[];
  assertCurrent?: () => void;
}

/** A capture stand-in over the project: it answers the selection on every resolution and the stored key as the sampled key. */
function source(project: Project, selection: ResolvedSampledSelection, overrides: Overrides = {}): SelectionEditSource {
  let calls = 0;
  return {
    project,
    sampledKey: overrides.sampledKey ?? ((layerId: string) => shapesAt(project, layerId, selection.frame)),
    resolve: () => (overrides.resolve ?? ((_call, value) => value))(calls++, structuredClone(selection)),
    assertCurrent: overrides.assertCurrent ?? (() => {}),
    validate: () => {},
  };
}

const place = (project: Project, layerId: string, frame: number) => shapesAt(project, layerId, frame).map((shape) => [shape.id, shape.x, shape.y, shape.rotation]);

describe('editing a sampled selection', () => {
  it('promotes every track at the frame and moves every member by the offset', () => {
    const project = twoTracks();
    const prepared = withSelection(project, 6, (selection) => selection.prepareTranslation(requests, { x: 5, y: -5 }));
    expect(place(prepared, 'a', 6)).toEqual([['p', 65, -5, 0]]);
    expect(place(prepared, 'b', 6)).toEqual([['q', 45, 45, 0]]);
    expect(prepared.layers.map((layer) => layer.motionSpans!.map((span) => [span.start, span.end]))).toEqual([
      [[0, 6], [6, 10]],
      [[2, 6], [6, 12]],
    ]);
    // Both halves bend towards the moved key: half way to it on each side.
    expect(place(prepared, 'a', 3)).toEqual([['p', 32.5, -2.5, 0]]);
    expect(place(prepared, 'b', 9)).toEqual([['q', 72.5, 47.5, 0]]);
  });

  it('turns all members of all tracks about the one joint pivot', () => {
    const project = twoTracks();
    expect(pairSelection(project).pivot).toEqual({ x: 55, y: 30 });
    const prepared = withSelection(project, 6, (selection) => selection.prepareRotation(requests, 90));
    // p (60, 0) and q (40, 50) turn a quarter about (55, 30).
    const [[, px, py, pr]] = place(prepared, 'a', 6) as [string, number, number, number][];
    const [[, qx, qy, qr]] = place(prepared, 'b', 6) as [string, number, number, number][];
    [px, py, qx, qy].forEach((value, index) => expect(value).toBeCloseTo([85, 35, 35, 15][index], 9));
    expect([pr, qr]).toEqual([90, 90]);
  });

  it('scales and shears about the joint pivot and keeps the recipes', () => {
    const project = twoTracks();
    const recipes = (value: Project) => value.layers.map((layer) => layer.motionSpans!.map(({ ease, options, rotation }) => JSON.stringify({ ease, options, rotation })));
    const scaled = withSelection(project, 6, (selection) => selection.prepareScale(requests, 2, 0.5));
    expect(shapesAt(scaled, 'a', 6)[0].transform).toEqual([2, 0, 0, 0.5]);
    const sheared = withSelection(project, 6, (selection) => selection.prepareSkew(requests, 'x', 45));
    expect(shapesAt(sheared, 'b', 6)[0].transform![2]).toBeCloseTo(1, 12);
    for (const prepared of [scaled, sheared]) expect(recipes(prepared).map((list) => new Set(list).size)).toEqual([1, 1]);
  });

  it('runs the caller check between the steps and leaves the source project alone', () => {
    const project = twoTracks();
    const before = JSON.stringify(project);
    let checks = 0;
    withSelection(project, 6, (selection) => selection.prepareRotation(requests, 30, { validate: () => void (checks += 1) }));
    expect(checks).toBeGreaterThanOrEqual(8);
    expect(JSON.stringify(project)).toBe(before);
  });

  const unchanged = (_call: number, value: ResolvedSampledSelection) => value;
  it.each<[string, SelectionEdit, Overrides, (selection: ResolvedSampledSelection) => ResolvedSampledSelection, string]>([
    ['an offset of (0, 0)', { kind: 'translation', offset: { x: 0, y: 0 } }, {}, (s) => s, 'Enter a finite nonzero document offset.'],
    ['a rotation of 360 degrees', { kind: 'rotation', degrees: 360 }, {}, (s) => s, 'Enter a finite rotation that changes the sampled selection.'],
    ['a scale of 100 % by 100 %', { kind: 'scaling', x: 1, y: 1 }, {}, (s) => s, 'Enter finite nonzero scales that change the sampled selection.'],
    ['a skew of 180 degrees', { kind: 'shearing', axis: 'y', degrees: 180 }, {}, (s) => s, 'Choose a skew axis and a finite angle that changes the sampled selection.'],
    ['a skew of 90 degrees', { kind: 'shearing', axis: 'x', degrees: 90 }, {}, (s) => s, 'Skew exceeds resolvable finite angles.'],
    ['an offset too small to move a member', { kind: 'translation', offset: { x: 1e-20, y: 0 } }, {}, (s) => s, 'Offset cannot be represented on every selected member.'],
    ['a track whose span is gone', { kind: 'rotation', degrees: 30 }, {}, (s) => ({ ...s, tracks: [{ ...s.tracks[0], spanId: 'gone' }, s.tracks[1]] }), 'Saved recipe options must already admit complete selection promotion.'],
    ['a unit whose members are not all there', { kind: 'rotation', degrees: 30 }, {}, (s) => ({ ...s, units: [{ ...s.units[0], shapeIds: ['p', 'x'] }, s.units[1]] }), 'Prepared rotation no longer owns its complete original artwork order.'],
    ['a move of a unit whose members are not all there', { kind: 'translation', offset: { x: 1, y: 0 } }, {}, (s) => ({ ...s, units: [{ ...s.units[0], shapeIds: ['x'] }, s.units[1]] }), 'Prepared selection no longer owns its original artwork order.'],
    ['a member whose ancestry differs from the sampled key', { kind: 'scaling', x: 2, y: 2 }, { sampledKey: () => [{ ...shapesAt(twoTracks(), 'a', 6)[0], groups: ['h'] }] }, (s) => s, 'Prepared scaling ancestry changed.'],
    ['a selection that resolves differently the second time', { kind: 'shearing', axis: 'x', degrees: 20 }, { resolve: (call, s) => (call === 0 ? s : { ...s, revision: 1 }) }, (s) => s, 'The original sampled shearing selection changed during preparation.'],
    ['a moved selection that resolves differently the second time', { kind: 'translation', offset: { x: 1, y: 0 } }, { resolve: (call, s) => (call === 0 ? s : { ...s, frame: 5 }) }, (s) => s, 'The original sampled selection changed during preparation.'],
    ['a source that changed before the final admission', { kind: 'scaling', x: 2, y: 1 }, { assertCurrent: () => { throw new Error('Sampled selection source changed. Sample the frame again.'); } }, (s) => s, 'Sampled selection source changed. Sample the frame again.'],
  ])('refuses %s', (_name, edit, overrides, shape, message) => {
    const project = twoTracks();
    expect(() => prepareSelectionEdit(source(project, shape(pairSelection(project)), { resolve: unchanged, ...overrides }), edit)).toThrow(message);
  });
});

describe('a group recipe with axis scaling and no axis shear', () => {
  const axisScaled = () => movingGroup(2, { transform: [2, 0, 0, 3] }, { axisGroupScale: true }, { options: { affine: true } });

  it('promotes to two spans that reproduce the same motion with the same recipe flags', () => {
    const project = axisScaled();
    const capture = captureSampledGroups(() => ({ project, revision: 0, frame: 4 }));
    const promoted = capture.prepareGroupPromotion('track', 'm0');
    capture.dispose();
    const frames = [1, 3, 4, 6, 9];
    const before = sampleRememberedFrames(project, 'track', frames);
    const after = sampleRememberedFrames(promoted, 'track', frames);
    after.forEach((shapes, index) =>
      shapes.forEach((shape, member) => {
        const expected = before[index][member];
        for (const field of ['x', 'y', 'rotation'] as const) expect(shape[field]).toBeCloseTo(expected[field], 9);
        shape.transform!.forEach((value, entry) => expect(value).toBeCloseTo(expected.transform![entry], 9));
      }),
    );
    const rotations = promoted.layers[0].motionSpans!.map((span) => span.rotation);
    expect(rotations).toEqual([project.layers[0].motionSpans![0].rotation, project.layers[0].motionSpans![0].rotation]);
    expect(rotations.some((rotation) => rotation?.axisGroupShear)).toBe(false);
  });

  it('is admitted for a selection edit', () => {
    const project = axisScaled();
    const prepared = withSelection(project, 4, (selection) => selection.prepareTranslation([{ layerId: 'track', shapeId: 'm0' }], { x: 0, y: 10 }));
    expect(shapesAt(prepared, 'track', 4).map((shape) => shape.y)).toEqual([10, 10]);
  });
});
