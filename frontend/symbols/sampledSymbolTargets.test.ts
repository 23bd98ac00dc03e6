import { describe, expect, it } from 'vitest';
import type { SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { fakeStage } from './sampledTargetFixture';
import { SampledTargetEditors } from './sampledSymbolTargets';
import type { TargetKind, TargetRef } from './sampledSymbolTargetRows';

const B: [string, string] = ['@base', 'b'];
const P: [string, string] = ['@base', 'p'];

/** Editors over the fixture stage with `pick` picked and the target chosen. */
function editorsOn(pick: [string, string], kind: TargetKind, ref: TargetRef) {
  const stage = fakeStage(pick);
  const editors = new SampledTargetEditors(stage);
  editors.choose(kind, ref);
  return { stage, editors };
}

/** The key the admitted definition holds at the sampled frame, and its spans. */
function promotedKey(definition: SymbolDefinition) {
  const key = symbolLayers(definition)[0].keys.find((entry) => entry.frame === 4)!;
  return { b: key.shapes.find((shape) => shape.id === 'b')!, p: key.shapes.find((shape) => shape.id === 'p')!, spans: definition.timeline!.motionSpans!.map((span) => [span.start, span.end]) };
}

describe('choosing a target of the picked unit', () => {
  // At frame 4 both shapes sit 40 units right: "b" at (40, 0), "p" at (40, 20).
  it.each<[string, [string, string], TargetKind, TargetRef, { x: number; y: number }]>([
    ['a Bezier node', B, 'node', { node: 1 }, { x: 50, y: 10 }],
    ['a Bezier tangent', B, 'tangent', { node: 0, part: 'out' }, { x: 45, y: 0 }],
    ['a compound anchor of the inner ring', P, 'compound-anchor', { contour: 1, node: 1 }, { x: 55, y: 25 }],
    ['a compound tangent', P, 'compound-tangent', { contour: 1, node: 0, part: 'out' }, { x: 48, y: 25 }],
    ['the saved pivot', B, 'pivot', {}, { x: 45, y: 5 }],
  ])('reads the original of %s in symbol coordinates into the drafts', (_name, pick, kind, ref, original) => {
    const { stage, editors } = editorsOn(pick, kind, ref);
    expect(stage.state.alert).toBe('');
    expect(editors.editor(kind).target?.original).toEqual(original);
    expect(editors.editor(kind).drafts).toEqual(original);
    expect(editors.can(kind)).toBe(false);
  });

  it.each<[string, [string, string] | null, TargetKind, TargetRef, string]>([
    ['a node past the count', B, 'node', { node: 2 }, 'Choose an original sampled Bezier node.'],
    ['a node of the compound polygon', P, 'node', { node: 0 }, 'Choose an original sampled Bezier node.'],
    ['an absent Bezier handle', B, 'tangent', { node: 0, part: 'in' }, 'Choose an existing original single-contour Bezier handle.'],
    ['a ring past the count', P, 'compound-anchor', { contour: 2, node: 0 }, 'Choose an original compound contour and anchor.'],
    ['a compound node past the ring', P, 'compound-tangent', { contour: 1, node: 3, part: 'out' }, 'Choose an original compound contour and node.'],
    ['an absent compound handle', P, 'compound-tangent', { contour: 1, node: 1, part: 'out' }, 'Choose an existing original compound contour and Bezier handle.'],
    ['anything without a pick', null, 'node', { node: 0 }, 'Choose a current sampled symbol item.'],
  ])('refuses %s', (_name, pick, kind, ref, message) => {
    const stage = fakeStage(pick);
    const editors = new SampledTargetEditors(stage);
    expect(editors.choose(kind, ref)).toBe(false);
    expect(stage.state.alert).toBe(message);
    expect(editors.editor(kind).target).toBeNull();
  });

  it('refuses a unit target in group mode with the editor refusal', () => {
    const stage = fakeStage(B);
    stage.state.groups = true;
    const editors = new SampledTargetEditors(stage);
    expect(editors.choose('node', { node: 0 })).toBe(false);
    expect(stage.state.alert).toBe('Choose an original node and a changed finite document position.');
  });

  it('turns every canvas drag off when the pivot is chosen in the form, and not when a canvas press chooses it', () => {
    const stage = fakeStage(B);
    const editors = new SampledTargetEditors(stage);
    editors.setOption('node', 'drag', true);
    editors.setOption('pivot', 'drag', true);
    editors.choose('pivot', {}, 'canvas');
    expect([editors.editor('node').options.drag, stage.state.canvasOptionsCleared]).toEqual([true, 0]);
    editors.choose('pivot', {});
    expect([editors.editor('node').options.drag, editors.editor('pivot').options.drag, stage.state.canvasOptionsCleared]).toEqual([false, false, 1]);
  });
});

describe('the change check of Preview and publish', () => {
  it.each<[string, [string, string], TargetKind, TargetRef, Record<string, number>, boolean, string]>([
    ['unchanged drafts', B, 'node', { node: 1 }, {}, false, 'Choose an original node and a changed finite document position.'],
    ['a non-finite draft', B, 'node', { node: 1 }, { x: Number.NaN }, false, 'Choose an original node and a changed finite document position.'],
    ['one changed coordinate', B, 'node', { node: 1 }, { y: 11 }, false, ''],
    ['a loose handle of a node with one handle', B, 'tangent', { node: 0, part: 'out' }, { x: 46 }, false, ''],
    ['a coupled handle of a node with one handle', B, 'tangent', { node: 0, part: 'out' }, { x: 46 }, true, 'Choose an existing original tangent and a changed finite position.'],
    ['a coupled handle of a node with both handles', B, 'tangent', { node: 1, part: 'out' }, { x: 56 }, true, ''],
    ['a coupled compound handle without its pair', P, 'compound-tangent', { contour: 1, node: 0, part: 'out' }, { x: 49 }, true, 'Choose an original compound handle and a changed finite position.'],
  ])('%s', (_name, pick, kind, ref, typed, coupled, alert) => {
    const usable = alert === '';
    const { stage, editors } = editorsOn(pick, kind, ref);
    editors.setOption(kind, 'coupled', coupled);
    for (const [field, value] of Object.entries(typed)) editors.type(kind, field, value);
    expect(editors.can(kind)).toBe(usable);
    expect(editors.preview(kind)).toBe(usable);
    expect(stage.state.alert).toBe(alert);
  });
});

describe('previewing and publishing a target', () => {
  it('previews an unapplied proposal of the layer without admitting anything', () => {
    const { stage, editors } = editorsOn(B, 'node', { node: 1 });
    editors.type('node', 'x', 53);
    expect(editors.preview('node')).toBe(true);
    expect(stage.state.status).toBe('Unapplied node position. Picks retain original sampled artwork.');
    expect(stage.state.proposal).toMatchObject({ layerId: '@base', kind: 'node' });
    expect(promotedKey(stage.state.proposal!.definition).b.nodes![1]).toMatchObject({ x: 13, y: 10 });
    expect(stage.admitted).toEqual([]);
    // Typing drops the editor's own proposal.
    editors.type('node', 'y', 12);
    expect([stage.state.proposal, stage.state.status]).toEqual([null, 'Original sampled pose. Selection does not change artwork.']);
  });

  // The promoted key at frame 4 keeps the shapes 40 units right; positions convert back to each shape's own coordinates.
  it.each<[string, [string, string], TargetKind, TargetRef, Record<string, number>, boolean, (key: ReturnType<typeof promotedKey>) => unknown, unknown]>([
    ['a node keeps its handle offsets', B, 'node', { node: 1 }, { x: 53, y: 13 }, false, (key) => key.b.nodes![1], { x: 13, y: 13, in: { x: 8, y: 13 }, out: { x: 18, y: 13 } }],
    ['a loose tangent moves alone', B, 'tangent', { node: 1, part: 'out' }, { y: 20 }, false, (key) => key.b.nodes![1], { x: 10, y: 10, in: { x: 5, y: 10 }, out: { x: 15, y: 20 } }],
    ['a compound anchor of the inner ring', P, 'compound-anchor', { contour: 1, node: 1 }, { x: 57, y: 27 }, false, (key) => key.p.contours![1][1], { x: 17, y: 7 }],
    ['a compound tangent', P, 'compound-tangent', { contour: 1, node: 0, part: 'out' }, { y: 26 }, false, (key) => key.p.contours![1][0], { x: 5, y: 5, out: { x: 8, y: 6 } }],
    ['the pivot, artwork fixed', B, 'pivot', {}, { x: 47, y: 6 }, false, (key) => [key.b.x, key.b.pivot], [40, { x: 7, y: 6 }]],
  ])('publishes one edit: %s', (_name, pick, kind, ref, typed, coupled, read, expected) => {
    const { stage, editors } = editorsOn(pick, kind, ref);
    editors.setOption(kind, 'coupled', coupled);
    for (const [field, value] of Object.entries(typed)) editors.type(kind, field, value);
    expect(editors.publish(kind)).toBe(true);
    expect(stage.admitted).toHaveLength(1);
    const key = promotedKey(stage.admitted[0].definition);
    expect(read(key)).toEqual(expected);
    expect(key.spans).toEqual([[0, 4], [4, 8]]);
    expect(stage.admitted[0].owner).toMatchObject({ layerId: '@base', shapeId: pick[1], frame: 4 });
  });

  it('aligns the opposite handle of a coupled tangent, keeping its length', () => {
    const { stage, editors } = editorsOn(B, 'tangent', { node: 1, part: 'out' });
    editors.setOption('tangent', 'coupled', true);
    editors.type('tangent', 'y', 20);
    editors.publish('tangent');
    // The outgoing handle now points (5, 10) from the anchor (10, 10); the incoming one turns opposite, still 5 long.
    const node = promotedKey(stage.admitted[0].definition).b.nodes![1];
    expect(node.out).toEqual({ x: 15, y: 20 });
    expect(node.in!.x).toBeCloseTo(10 - Math.sqrt(5), 12);
    expect(node.in!.y).toBeCloseTo(10 - 2 * Math.sqrt(5), 12);
  });

  it.each<[string, (stage: ReturnType<typeof fakeStage>, editors: SampledTargetEditors) => void, string]>([
    ['selection-set mode switched on', (stage) => (stage.state.multiple = true), 'The sampled symbol editing mode changed.'],
    ['the editing mode counter raised', (stage) => (stage.state.mode += 1), 'The sampled symbol editing mode changed.'],
    ['another pick', (stage) => (stage.state.pick = JSON.stringify(P)), 'Sampled symbol node or target changed.'],
    ['a typed draft', (_stage, editors) => editors.type('node', 'x', 60), 'Sampled symbol node or target changed.'],
    ['the target chosen again', (_stage, editors) => editors.choose('node', { node: 0 }), 'Sampled symbol node or target changed.'],
  ])('refuses a publication when %s before the stage prepares it', (_name, change, message) => {
    const { stage, editors } = editorsOn(B, 'node', { node: 1 });
    editors.type('node', 'x', 53);
    const promote = stage.promote;
    stage.promote = (owner, prepare) => {
      change(stage, editors);
      promote(owner, prepare);
    };
    expect(editors.publish('node')).toBe(false);
    expect(stage.state.alert).toBe(message);
    expect(stage.admitted).toEqual([]);
  });

  it('refuses a publication whose target no longer resolves to the original it was chosen with', () => {
    const { stage, editors } = editorsOn(B, 'node', { node: 1 });
    editors.type('node', 'x', 53);
    const sampledB = stage.sample.scene[0].key.shapes.find((shape) => shape.id === 'b')!;
    const promote = stage.promote;
    stage.promote = (owner, prepare) => {
      sampledB.nodes![1] = { ...sampledB.nodes![1], x: 11 };
      promote(owner, prepare);
    };
    expect(editors.publish('node')).toBe(false);
    expect(stage.state.alert).toBe('The original sampled node owner changed.');
  });
});
