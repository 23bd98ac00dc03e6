import { describe, expect, it } from 'vitest';
import type { Point } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { fakeStage } from './sampledTargetFixture';
import { createTargetDrag, markerAt, targetPress, type CanvasBox, type TargetDragHost } from './sampledSymbolTargetDrag';
import { SampledTargetEditors } from './sampledSymbolTargets';
import type { TargetKind, TargetRef } from './sampledSymbolTargetRows';
import { canvasPointOf } from '../motion/selectionSetHandles';
import { sampledStageView } from './sampledSymbolView';

const B: [string, string] = ['@base', 'b'];
const P: [string, string] = ['@base', 'p'];
// The 100 × 50 symbol shows at scale 5 in a canvas displayed at its logical 540 × 330 size.
const VIEW = sampledStageView({ width: 100, height: 50 }, 540, 330);
const element = (point: Point) => canvasPointOf(VIEW, point);

/** A drag over the fixture stage with the target chosen and its drag option on; frames run when `frames()` is called. */
function dragOn(pick: [string, string], kind: TargetKind, ref: TargetRef, options: { author?: boolean; paired?: boolean; coupled?: boolean } = {}) {
  const stage = fakeStage(pick);
  const editors = new SampledTargetEditors(stage);
  editors.choose(kind, ref);
  editors.setOption(kind, 'drag', true);
  for (const [option, on] of Object.entries(options)) editors.setOption(kind, option as 'author', on);
  let box: CanvasBox = { left: 0, top: 0, width: 540, height: 330 };
  const captured = new Set<number>();
  const queue: (() => void)[] = [];
  const gestures: boolean[] = [];
  const world = { owns: true };
  const host: TargetDragHost = {
    editors,
    box: () => box,
    viewOf: () => VIEW,
    capturePointer: (id) => captured.add(id),
    releasePointer: (id) => captured.delete(id),
    hasPointer: (id) => captured.has(id),
    ownsPoint: () => world.owns,
    gesture: (active) => gestures.push(active),
    requestFrame: (callback) => queue.push(callback),
    cancelFrame: (handle) => (queue[handle - 1] = () => {}),
  };
  const drag = createTargetDrag(host);
  const original = editors.editor(kind).target!.original;
  const at = element({ x: original.x, y: original.y });
  const pointer = (dx: number, dy: number, shiftKey = false) => ({ pointerId: 1, clientX: at.x + dx, clientY: at.y + dy, shiftKey });
  const frames = () => queue.splice(0).forEach((callback) => callback());
  return {
    stage,
    editors,
    drag,
    world,
    gestures,
    captured,
    frames,
    press: () => drag.start(kind, pointer(0, 0), box),
    pointer,
    moveBox: () => (box = { ...box, top: box.top + 1 }),
  };
}

describe('dragging a target on the sampled stage', () => {
  it.each<[string, boolean, Point]>([
    ['free travel moves both coordinates', false, { x: 53, y: 11 }],
    ['Shift keeps the larger component only', true, { x: 53, y: 10 }],
  ])('%s', (_name, shift, drafts) => {
    const { drag, editors, pointer, press } = dragOn(B, 'node', { node: 1 });
    expect(press()).toBe(true);
    // 15 and 5 element pixels are 3 and 1 symbol units.
    drag.move(pointer(15, 5, shift));
    expect(editors.editor('node').drafts).toEqual(drafts);
  });

  it.each<[TargetKind, [string, string], TargetRef, string, string]>([
    ['node', B, { node: 1 }, 'Dragging an unapplied node. Release sets position; commit is explicit.', 'Unapplied node position. Release did not change history.'],
    ['tangent', B, { node: 1, part: 'out' }, 'Dragging an unapplied tangent. Release sets position; commit is explicit.', 'Unapplied tangent position. Release did not change history.'],
    ['compound-anchor', P, { contour: 1, node: 1 }, 'Dragging an unapplied compound anchor. Release sets position; commit is explicit.', 'Unapplied compound anchor position. Release did not change history.'],
    ['compound-tangent', P, { contour: 1, node: 0, part: 'out' }, 'Dragging an unapplied compound tangent. Release sets position; commit is explicit.', 'Unapplied compound tangent position. Release did not change history.'],
    ['pivot', B, {}, 'Dragging an unapplied pivot. Artwork stays fixed.', 'Unapplied pivot position. Release did not change history.'],
  ])('a %s drag shows its statuses and keeps an unapplied proposal after a release without authoring', (kind, pick, ref, dragging, released) => {
    const { drag, stage, editors, frames, pointer, press, gestures } = dragOn(pick, kind, ref);
    const dialogDraft = stage.definition;
    press();
    drag.move(pointer(10, 0));
    expect(stage.state.status).toBe(dragging);
    frames();
    expect(stage.state.proposal).toMatchObject({ kind, layerId: '@base' });
    drag.release(pointer(10, 0));
    expect(stage.state.status).toBe(released);
    expect(stage.state.alert).toBe('');
    expect(stage.admitted).toEqual([]);
    expect(stage.definition).toBe(dialogDraft);
    expect(editors.editor(kind).drafts.x).toBe(editors.editor(kind).target!.original.x + 2);
    expect(gestures).toEqual([true, false]);
  });

  it('previews at most once per animation frame, the latest position winning', () => {
    const { drag, stage, frames, pointer, press } = dragOn(B, 'node', { node: 1 });
    press();
    drag.move(pointer(5, 0));
    drag.move(pointer(10, 0));
    frames();
    const node = symbolLayers(stage.state.proposal!.definition)[0].keys.find((key) => key.frame === 4)!.shapes[0].nodes![1];
    expect(node.x).toBe(12);
  });

  it('returns everything from before the drag when the pointer comes back to the press or is released there', () => {
    const { drag, stage, editors, frames, pointer, press } = dragOn(B, 'node', { node: 1 });
    stage.state.status = 'Before';
    stage.state.alert = 'Earlier refusal';
    press();
    drag.move(pointer(10, 0));
    frames();
    drag.move(pointer(0, 0));
    expect([stage.state.proposal, stage.state.status, stage.state.alert, editors.editor('node').drafts]).toEqual([null, 'Before', 'Earlier refusal', { x: 50, y: 10 }]);
    drag.release(pointer(0, 0));
    expect([stage.state.proposal, stage.state.status, stage.admitted]).toEqual([null, 'Before', []]);
    expect(drag.active).toBe(false);
  });

  it('authors the release as one local edit when the author option is on', () => {
    const { drag, stage, pointer, press } = dragOn(B, 'node', { node: 1 }, { author: true });
    press();
    drag.move(pointer(15, 15));
    expect(stage.state.status).toBe('Dragging an unapplied node. Valid release authors one local edit.');
    drag.release(pointer(15, 15));
    expect(stage.admitted).toHaveLength(1);
    const node = symbolLayers(stage.admitted[0].definition)[0].keys.find((key) => key.frame === 4)!.shapes[0].nodes![1];
    expect(node).toEqual({ x: 13, y: 13, in: { x: 8, y: 13 }, out: { x: 18, y: 13 } });
  });

  it.each<[string, { author?: boolean; paired?: boolean; coupled?: boolean }, boolean]>([
    ['loose with the tangent author option', { author: true }, true],
    ['coupled with only the tangent author option', { author: true, coupled: true }, false],
    ['coupled with the paired author option', { paired: true, coupled: true }, true],
  ])('a tangent release %s authors: %s', (_name, options, authors) => {
    const { drag, stage, pointer, press } = dragOn(B, 'tangent', { node: 1, part: 'out' }, options);
    press();
    drag.release(pointer(0, 50));
    expect(stage.admitted).toHaveLength(authors ? 1 : 0);
    if (!authors) expect(stage.state.status).toBe('Unapplied tangent position. Release did not change history.');
  });

  it('refuses an authored release whose author option went off meanwhile and restores the drafts', () => {
    const { drag, stage, editors, pointer, press } = dragOn(B, 'node', { node: 1 }, { author: true });
    const promote = stage.promote;
    stage.promote = (owner, prepare) => {
      editors.state.value = { ...editors.state.value, node: { ...editors.state.value.node, options: { ...editors.state.value.node.options, author: false } } };
      promote(owner, prepare);
    };
    press();
    drag.release(pointer(15, 0));
    expect([stage.state.alert, stage.admitted, editors.editor('node').drafts]).toEqual(['Node release authoring changed.', [], { x: 50, y: 10 }]);
  });

  it.each<[string, (setup: ReturnType<typeof dragOn>) => void, string]>([
    ['the canvas box moved', (setup) => setup.moveBox(), 'Sampled symbol node drag changed or lost its view.'],
    ['the pointer capture was lost', (setup) => setup.captured.clear(), 'Sampled symbol node drag changed or lost its view.'],
    ['an option switched', (setup) => setup.editors.setOption('node', 'author', true), 'Sampled symbol node drag changed or lost its view.'],
    ['the pick changed', (setup) => (setup.stage.state.pick = JSON.stringify(P)), 'Sampled symbol node drag changed or lost its view.'],
    [
      'the target resolves to another original',
      (setup) => {
        const shape = setup.stage.sample.scene[0].key.shapes[0];
        shape.nodes![1] = { ...shape.nodes![1], y: 11 };
      },
      'The original sampled node changed.',
    ],
  ])('ends the drag when %s and restores the state from before it', (_name, change, message) => {
    const setup = dragOn(B, 'node', { node: 1 });
    const { drag, stage, editors, frames, pointer, press } = setup;
    press();
    drag.move(pointer(10, 0));
    frames();
    change(setup);
    drag.move(pointer(20, 0));
    expect([drag.active, stage.state.alert, stage.state.proposal, editors.editor('node').drafts]).toEqual([false, message, null, { x: 50, y: 10 }]);
  });

  it.each<[TargetKind, [string, string], TargetRef, string]>([
    ['node', B, { node: 1 }, 'Foreground artwork owns this node position.'],
    ['tangent', B, { node: 0, part: 'out' }, 'Foreground artwork owns this tangent position.'],
    ['compound-anchor', P, { contour: 0, node: 0 }, 'Foreground artwork owns this compound anchor position.'],
    ['compound-tangent', P, { contour: 1, node: 0, part: 'out' }, 'Foreground artwork owns this compound tangent position.'],
    ['pivot', B, {}, 'Foreground artwork owns this pivot position.'],
  ])('starts no %s drag under foreground artwork', (kind, pick, ref, status) => {
    const { world, stage, drag, press } = dragOn(pick, kind, ref);
    world.owns = false;
    expect(press()).toBe(false);
    expect([drag.active, stage.state.status]).toEqual([false, status]);
  });

  it('needs the chosen target and an unchanged canvas box at the press', () => {
    const fresh = dragOn(B, 'node', { node: 1 });
    fresh.editors.reset();
    expect(fresh.press()).toBe(false);
    expect(fresh.stage.state.alert).toBe('Pick the original node again before dragging.');
    const moved = dragOn(B, 'node', { node: 1 });
    expect(moved.drag.start('node', moved.pointer(0, 0), { left: 0, top: 5, width: 540, height: 330 })).toBe(false);
    expect(moved.stage.state.alert).toBe('The node view changed.');
  });

  it('cancels back to the state before the drag, keeping drafts typed meanwhile', () => {
    const { drag, stage, editors, frames, pointer, press } = dragOn(B, 'node', { node: 1 });
    press();
    drag.move(pointer(10, 0));
    frames();
    expect(drag.cancel()).toBe(true);
    expect([stage.state.proposal, editors.editor('node').drafts]).toEqual([null, { x: 50, y: 10 }]);
    press();
    drag.move(pointer(10, 0));
    editors.type('node', 'y', 12);
    drag.cancel();
    expect(editors.editor('node').drafts).toEqual({ x: 52, y: 12 });
  });
});

describe('the target part of the canvas press order', () => {
  const stageWith = (pick: [string, string], drags: TargetKind[]) => {
    const stage = fakeStage(pick);
    const editors = new SampledTargetEditors(stage);
    for (const kind of drags) editors.setOption(kind, 'drag', true);
    return { stage, editors, press: (point: Point, proposal = false) => targetPress(editors, stage.sample, stage.state.pick, VIEW, point, proposal) };
  };

  it('takes the nearest marker within 8 pixels; a marker that is not the chosen target is only chosen', () => {
    const { editors, press } = stageWith(B, ['node', 'tangent']);
    // Node 1 shows at (270, 70), its outgoing handle at (295, 70).
    expect(press({ x: 276, y: 70 })).toEqual({ kind: 'node', ref: { node: 1 }, start: false });
    expect(press({ x: 290, y: 70 })).toEqual({ kind: 'tangent', ref: { node: 1, part: 'out' }, start: false });
    expect(press({ x: 279, y: 70 })).toBeNull();
    editors.choose('node', { node: 1 });
    expect(press({ x: 276, y: 70 })).toEqual({ kind: 'node', ref: { node: 1 }, start: true });
  });

  it('offers only the kinds whose dragging is on', () => {
    const { press } = stageWith(B, ['tangent']);
    expect(press(element({ x: 50, y: 10 }))).toBeNull();
  });

  it('breaks ties by contour, then node', () => {
    const markers = [
      { kind: 'compound-anchor' as const, ref: { contour: 1, node: 0 }, point: { x: 10, y: 10 } },
      { kind: 'compound-anchor' as const, ref: { contour: 0, node: 2 }, point: { x: 10, y: 10 } },
      { kind: 'compound-anchor' as const, ref: { contour: 0, node: 1 }, point: { x: 10, y: 10 } },
    ];
    expect(markerAt(markers, VIEW, element({ x: 10, y: 10 }))?.ref).toEqual({ contour: 0, node: 1 });
  });

  it('starts a pivot drag near the pivot and swallows other presses while a proposal exists', () => {
    const { press } = stageWith(B, ['pivot', 'node']);
    expect(press(element({ x: 45, y: 5 }))).toEqual({ kind: 'pivot', ref: {}, start: true });
    expect(press(element({ x: 50, y: 10 }), true)).toEqual({ swallow: true });
    expect(press(element({ x: 50, y: 10 }), false)).toEqual({ kind: 'node', ref: { node: 1 }, start: false });
  });
});
