import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { interiorKeys } from '../motion/rememberedMotion';
import { movingGroup, movingSquare, shapesAt, twoTracks } from './fixtures/promotionTracks';
import { captureSampledGroups } from '../motion/sampledCapture';
import { checkPoseEdit, GROUP_EDIT_SENTENCES, promoteSampledGroup, promoteSampledPose, sampledPoseEditor, type SampledPoseEdit } from '../motion/sampledPosePromotion';

const square = (frame: number) => ({ layerId: 'track', shapeId: 's', start: 0, end: 10, frame, spanId: 'span', revision: 0 });
const group = (project: Project) => ({ ...square(4), shapeId: 'm0', groupId: 'g', shapeIds: shapesAt(project, 'track', 0).map((shape) => shape.id) });

/** The group capture of the project at frame 4 promoting group "g" with the edit. */
function promoteGroup(project: Project, edit: SampledPoseEdit): Project {
  const capture = captureSampledGroups(() => ({ project, revision: 0, frame: 4 }));
  try {
    return capture.prepareGroupPromotion('track', 'm1', edit);
  } finally {
    capture.dispose();
  }
}
const place = (shapes: readonly Shape[]) => shapes.map((shape) => [shape.id, shape.x, shape.y]);

/** Every span of the layer stores as its baseline exactly the interior keys it has. */
function expectRefreshed(project: Project): void {
  const layer = project.layers[0];
  for (const span of layer.motionSpans!) expect(JSON.parse(span.baseline)).toEqual(JSON.parse(JSON.stringify(interiorKeys(layer, span.start, span.end))));
}

describe('promoting one sampled root', () => {
  it('splits the span at the frame into two spans that reproduce the motion', () => {
    const project = movingSquare();
    const [original] = project.layers[0].motionSpans!;
    const promoted = promoteSampledPose(project, square(4));
    const [left, right] = promoted.layers[0].motionSpans!;
    expect([left.id, left.start, left.end, left.ease]).toEqual([original.id, 0, 4, 'linear']);
    expect([right.start, right.end, right.ease]).toEqual([4, 10, 'linear']);
    expect(right.id).not.toBe(original.id);
    expect(promoted.layers[0].keys.map((key) => place(key.shapes))).toEqual(project.layers[0].keys.map((key) => place(key.shapes)));
    expectRefreshed(promoted);
    expect(project.layers[0].motionSpans).toEqual([original]);
  });

  it('moves the new key and bends both spans towards it', () => {
    const promoted = promoteSampledPose(movingSquare(), square(4), { offset: { x: 0, y: 10 } });
    expect([0, 2, 4, 7, 10].map((frame) => place(shapesAt(promoted, 'track', frame))[0])).toEqual([
      ['s', 0, 0],
      ['s', 20, 5],
      ['s', 40, 10],
      ['s', 70, 5],
      ['s', 100, 0],
    ]);
    expectRefreshed(promoted);
  });

  it('turns the root about its own pivot', () => {
    const promoted = promoteSampledPose(movingSquare(), square(4), { degrees: 90 });
    const [turned] = shapesAt(promoted, 'track', 4);
    expect(turned.rotation).toBe(90);
    expect(shapesAt(promoted, 'track', 7)[0].rotation).toBeCloseTo(45, 12);
  });

  it.each<[string, number, SampledPoseEdit, string | null]>([
    ['two frames after the start', 2, {}, null],
    ['one frame after the start', 1, {}, 'Promotion requires at least three frames in each half.'],
    ['one frame before the end', 9, {}, 'Promotion requires at least three frames in each half.'],
    ['an offset of (0, 0)', 4, { offset: { x: 0, y: 0 } }, 'Enter a finite, nonzero offset.'],
    ['a rotation of 360 degrees', 4, { degrees: 360 }, 'Enter a finite rotation that changes the endpoint.'],
    ['a scale of 100 % by 100 %', 4, { scale: { x: 1, y: 1 } }, 'Enter finite nonzero scales that change the endpoint.'],
    ['a skew of 180 degrees', 4, { skew: { axis: 'x', degrees: 180 } }, 'Choose a skew axis and a finite angle that changes the endpoint.'],
  ])('at %s', (_name, frame, edit, message) => {
    const run = () => promoteSampledPose(movingSquare(), square(frame), edit);
    if (message === null) expect(run().layers[0].motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, frame], [frame, 10]]);
    else expect(run).toThrow(message);
  });
});

describe('promoting one sampled root for a run of edits, as a drag previews them', () => {
  const owner = (frame: number) => ({ layerId: 'a', shapeId: 'p', start: 0, end: 10, frame, spanId: 'span', revision: 0 });

  /** The JSON text with the spans numbered in order: a split names its new span afresh each time. */
  const text = (project: Project) =>
    JSON.stringify({ ...project, layers: project.layers.map((layer) => ({ ...layer, motionSpans: layer.motionSpans?.map((span, index) => ({ ...span, id: `span ${index}` })) })) });

  it('answers for every edit what a promotion of its own answers, and leaves the other track shared', () => {
    const project = twoTracks();
    const before = JSON.stringify(project);
    const editor = sampledPoseEditor(project, owner(4));
    const answers = (
      [
        { degrees: 30 },
        { degrees: -75.5 },
        { offset: { x: 3.25, y: -2 } },
        { scale: { x: 1.5, y: 0.8 } },
        { skew: { axis: 'y', degrees: 20 } },
        { offset: { x: -1, y: 4 }, degrees: 12 },
      ] as SampledPoseEdit[]
    ).map((change) => {
      const answer = editor.edit(change);
      expect(text(answer)).toBe(text(promoteSampledPose(project, owner(4), change)));
      return answer;
    });
    expect(answers[1].layers[1]).toBe(answers[0].layers[1]);
    expect(answers[1].layers[1]).toBe(editor.split()!.layers[1]);
    expect(shapesAt(answers[0], 'a', 4)[0].rotation).toBe(30);
    expect(JSON.stringify(project)).toBe(before);
  });

  it.each<[string, number, SampledPoseEdit, string]>([
    ['an offset of (0, 0)', 4, { offset: { x: 0, y: 0 } }, 'Enter a finite, nonzero offset.'],
    ['a rotation of 360 degrees', 4, { degrees: 360 }, 'Enter a finite rotation that changes the endpoint.'],
    ['a frame one after the start', 1, { degrees: 30 }, 'Promotion requires at least three frames in each half.'],
  ])('refuses %s with the sentence of a promotion of its own, and the next edit still works', (_name, frame, change, message) => {
    const project = twoTracks();
    const editor = sampledPoseEditor(project, owner(frame));
    expect(() => promoteSampledPose(project, owner(frame), change)).toThrow(message);
    expect(() => editor.edit(change)).toThrow(message);
    if (frame === 4) expect(shapesAt(editor.edit({ degrees: 45 }), 'a', 4)[0].rotation).toBe(45);
  });
});

describe('promoting a complete outer group', () => {
  it('moves every member and turns them about their joint pivot', () => {
    const project = movingGroup(2);
    const moved = promoteGroup(project, { offset: { x: 0, y: 10 } });
    expect(place(shapesAt(moved, 'track', 4))).toEqual([['m0', 40, 10], ['m1', 60, 10]]);
    const turned = promoteGroup(project, { degrees: 180 });
    const [a, b] = shapesAt(turned, 'track', 4);
    // The members swap places about the centre of their joint box (55, 5) and keep their distance.
    expect([a.rotation, b.rotation]).toEqual([180, 180]);
    expect(b.x - a.x).toBeCloseTo(-20, 9);
    expect(a.y).toBeCloseTo(b.y, 9);
    expectRefreshed(turned);
  });

  it('with no edit answers the bare promotion', () => {
    const project = movingGroup(3);
    const promoted = promoteGroup(project, {});
    expect(promoted.layers[0].motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 4], [4, 10]]);
    expect(promoted.layers[0].keys).toEqual(project.layers[0].keys);
  });

  it.each<[string, (project: Project) => Parameters<typeof promoteSampledGroup>, string]>([
    ['a member missing from the sampled key', (p) => [p, group(p), shapesAt(p, 'track', 4).slice(1), {}, () => {}], 'Prepared group no longer contains the complete original unit.'],
    ['a member list in another order', (p) => [p, { ...group(p), shapeIds: ['m1', 'm0'] }, shapesAt(p, 'track', 4), {}, () => {}], 'Prepared group no longer contains the complete original unit.'],
    [
      'a group that no longer resolves',
      (p) => [p, group(p), shapesAt(p, 'track', 4), {}, () => { throw new Error('Sampled group source changed. Sample the frame again.'); }],
      'Sampled group source changed. Sample the frame again.',
    ],
  ])('refuses %s', (_name, args, message) => {
    expect(() => promoteSampledGroup(...args(movingGroup(2)))).toThrow(message);
  });

  it.each<[string, SampledPoseEdit, string]>([
    ['an offset too small to move a member', { offset: { x: 1e-20, y: 0 } }, 'Offset cannot be represented on every group member.'],
    ['a rotation of 360 degrees', { degrees: 360 }, 'Enter a finite rotation that changes the group pose.'],
    ['a skew of 180 degrees', { skew: { axis: 'x', degrees: 180 } }, 'Choose a skew axis and a finite angle that changes the group pose.'],
  ])('refuses %s through the group capture', (_name, edit, message) => {
    expect(() => promoteGroup(movingGroup(2), edit)).toThrow(message);
  });
});

describe('pose edit values', () => {
  it.each<[string, SampledPoseEdit, string | null]>([
    ['a finite offset', { offset: { x: 0, y: -3 } }, null],
    ['an offset of (0, 0)', { offset: { x: 0, y: 0 } }, 'Enter a finite, nonzero offset.'],
    ['an infinite offset', { offset: { x: Infinity, y: 0 } }, 'Enter a finite, nonzero offset.'],
    ['a rotation of -720 degrees', { degrees: -720 }, 'Enter a finite rotation that changes the group pose.'],
    ['a rotation too small for radians', { degrees: Number.MIN_VALUE }, 'Enter a finite rotation that changes the group pose.'],
    ['a scale to zero', { scale: { x: 0, y: 2 } }, 'Enter finite nonzero scales that change the group pose.'],
    ['a scale of 100 % by 100 %', { scale: { x: 1, y: 1 } }, 'Enter finite nonzero scales that change the group pose.'],
    ['a mirror', { scale: { x: -1, y: 1 } }, null],
    ['a skew along a missing axis', { skew: { axis: 'z' as 'x', degrees: 10 } }, 'Choose a skew axis and a finite angle that changes the group pose.'],
    ['a skew of 0 degrees', { skew: { axis: 'y', degrees: 0 } }, 'Choose a skew axis and a finite angle that changes the group pose.'],
  ])('%s', (_name, edit, message) => {
    if (message === null) expect(() => checkPoseEdit(edit, GROUP_EDIT_SENTENCES)).not.toThrow();
    else expect(() => checkPoseEdit(edit, GROUP_EDIT_SENTENCES)).toThrow(message);
  });
});
