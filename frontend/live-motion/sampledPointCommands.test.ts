import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { shapesAt } from './fixtures/promotionTracks';
import { movingPath, movingPolygon } from './fixtures/sampledPaths';
import { captureSampledRoots } from '../motion/sampledCapture';
import { createSampledPointCommands, type SampledPointCommands } from './sampledPointCommands';
import type { SampledPosePick } from './sampledPoseCommands';

interface Harness {
  store: EditorStore;
  commands: SampledPointCommands;
  shown: ReturnType<typeof signal<boolean>>;
  pick: ReturnType<typeof signal<SampledPosePick | null>>;
  errors: string[];
  tools: string[];
}

/** The stage shown at frame 4 over the project with its only root picked. */
function harness(project: Project): Harness {
  const store = createEditorStore(project);
  setCurrentFrame(store, 4);
  const capture = captureSampledRoots(() => ({ project, revision: 0 }), 4);
  const scene = capture.scene;
  capture.dispose();
  const shapeId = scene[0].key.shapes[0].id;
  const shown = signal(true);
  const pick = signal<SampledPosePick | null>({ stamp: 'stamp', layerId: 'track', shapeId });
  const errors: string[] = [];
  const tools: string[] = [];
  const commands = createSampledPointCommands({
    store: () => store,
    stage: {
      shown,
      options: signal({ multiple: false, groups: false }),
      pick,
      presentation: signal({ stamp: 'stamp', scene }),
      handleSessionOpen: signal(false),
      leave: () => (shown.value = false),
      listen: () => () => {},
    },
    blocked: () => false,
    playing: () => false,
    sample: (candidate, frame) => ({ scene: [], choices: [], rendered: shapesAt(candidate, 'track', frame) }),
    showError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
    clearError: () => void errors.splice(0),
    discardPoseProposal: () => {},
    chooseSubselect: () => void tools.push('subselect'),
    otherDragsOff: () => void tools.push('other drags off'),
    cancelHandleSession: () => {},
  });
  return { store, commands, shown, pick, errors, tools };
}

describe('promoting a sampled point', () => {
  it('moves a Bezier anchor at frame 4 as one undo step and subselects it', () => {
    const h = harness(movingPath());
    const before = h.store.state.document.value;
    const node = h.commands.twins.node;
    expect(h.commands.offered.value).toEqual(['node', 'tangent']);
    node.select(2);
    expect(node.drafts.value).toEqual({ x: 50, y: 0 });
    expect(node.usable.value).toBe(false);
    node.setDraft('y', 4);
    node.commit();
    const state = h.store.state;
    expect(h.errors).toEqual([]);
    expect([state.undoLabel.value, h.shown.value, h.tools, state.selection.value]).toEqual(['Promote and position sampled Bezier node', false, ['subselect'], ['p']]);
    expect(state.nodeSelection.value).toEqual({ shapeId: 'p', indices: [1], picked: { index: 1, part: 'anchor' } });
    expect(shapesAt(state.document.value, 'track', 4)[0].nodes![1]).toEqual({ x: 10, y: 4, in: { x: 5, y: -1 }, out: { x: 15, y: 9 } });
    undoEdit(h.store);
    expect(state.document.value).toEqual(before);
  });

  it('moves a compound handle, addressing the subselection by its flat index', () => {
    const h = harness(movingPolygon());
    const compound = h.commands.twins.compound;
    expect(h.commands.offered.value).toEqual(['compound-anchor', 'compound']);
    compound.select(1, 2);
    expect(compound.selection.value?.handles).toEqual(['in', 'out']);
    compound.chooseHandle('in');
    expect(compound.drafts.value).toEqual({ x: 50, y: 5 });
    compound.setDraft('x', 45);
    compound.setDraft('y', 10);
    compound.setCoupled(true);
    compound.commit();
    const state = h.store.state;
    expect(h.errors).toEqual([]);
    expect(state.undoLabel.value).toBe('Promote and position sampled compound tangent');
    expect(state.nodeSelection.value).toEqual({ shapeId: 'c', indices: [4], picked: { index: 4, part: 'in' } });
    expect(shapesAt(state.document.value, 'track', 4)[0].contours![1][0]).toEqual({ x: 10, y: 10, in: { x: 5, y: 10 }, out: { x: 15, y: 10 } });
  });

  it('previews a proposal that lasts while the drafts stay', () => {
    const h = harness(movingPath());
    const node = h.commands.twins.node;
    node.select(3);
    node.setDraft('x', 61);
    node.preview();
    expect(node.proposal.value?.pose.rendered[0].nodes![2]).toEqual({ x: 21, y: 0 });
    expect(h.store.state.undoLabel.value).toBeUndefined();
    node.setDraft('x', 62);
    expect(node.proposal.value).toBeNull();
  });
});

describe('refusing a sampled point edit', () => {
  it.each<[string, Project, (c: SampledPointCommands, h: Harness) => void, string[]]>([
    ['a node number beyond the count selects nothing', movingPath(), (c) => c.twins.node.select(4), []],
    ['compound numbers outside the rings (anchor)', movingPolygon(), (c) => c.twins['compound-anchor'].select(1, 3), ['Choose an original compound contour and anchor.']],
    ['compound numbers outside the nodes (tangent)', movingPolygon(), (c) => c.twins.compound.select(4, 2), ['Choose an original compound contour and node.']],
    ['drafts equal to the anchor', movingPath(), (c) => (c.twins.node.select(1), c.twins.node.commit()), ['Choose an original sampled node and a changed finite position.']],
    ['a tangent without a handle', movingPath(), (c) => (c.twins.tangent.select(2), c.twins.tangent.commit()), ['Choose an existing original tangent and a changed finite position.']],
    ['a non-finite compound draft', movingPolygon(), (c) => (c.twins['compound-anchor'].select(1, 1), c.twins['compound-anchor'].setDraft('x', NaN), c.twins['compound-anchor'].commit()), ['Choose an original compound anchor and changed finite position.']],
    ['a compound tangent without a handle', movingPolygon(), (c) => (c.twins.compound.select(2, 1), c.twins.compound.commit()), ['Choose an existing compound tangent and a changed finite position.']],
  ])('%s', (_name, project, run, errors) => {
    const h = harness(project);
    const before = h.store.state.document.value;
    run(h.commands, h);
    expect(h.errors).toEqual(errors);
    expect(h.store.state.document.value).toBe(before);
  });

  it('a coupling switched on for a node with one handle stays off', () => {
    const h = harness(movingPath());
    const tangent = h.commands.twins.tangent;
    tangent.select(1);
    tangent.chooseHandle('out');
    tangent.setCoupled(true);
    expect(tangent.coupled.value).toBe(false);
  });

  it('refuses a document that changed since the point was chosen', () => {
    const h = harness(movingPath());
    const node = h.commands.twins.node;
    node.select(2);
    node.setDraft('y', 4);
    applyEdit(h.store, 'Rename', (document) => void (document.layers[0].name = 'Renamed'));
    node.commit();
    expect(h.errors).toEqual(['The sampled node or target changed.']);
    expect(h.store.state.undoLabel.value).toBe('Rename');
  });
});

describe('dragging a sampled point', () => {
  it.each<[string, Project, (c: SampledPointCommands) => void, keyof SampledPointCommands['twins'], { x: number; y: number }, string]>([
    ['an anchor', movingPath(), (c) => c.twins.node.select(2), 'node', { x: 50, y: 4 }, 'Promote and position sampled node on release'],
    ['a tangent', movingPath(), (c) => (c.twins.tangent.select(2), c.twins.tangent.chooseHandle('in')), 'tangent', { x: 45, y: -1 }, 'Promote and position sampled tangent on release'],
    ['a coupled tangent', movingPath(), (c) => (c.twins.tangent.select(2), c.twins.tangent.chooseHandle('in'), c.twins.tangent.setCoupled(true)), 'tangent', { x: 45, y: 0 }, 'Promote and position paired sampled tangent on release'],
    ['a compound anchor', movingPolygon(), (c) => c.twins['compound-anchor'].select(2, 1), 'compound-anchor', { x: 80, y: 1 }, 'Promote and position sampled compound anchor on release'],
    ['a compound tangent', movingPolygon(), (c) => (c.twins.compound.select(1, 2), c.twins.compound.chooseHandle('out')), 'compound', { x: 50, y: 20 }, 'Promote and position sampled compound tangent on release'],
  ])('authors %s on release as one undo step', (_name, project, choose, twin, point, label) => {
    const h = harness(project);
    const before = h.store.state.document.value;
    const commands = h.commands.twins[twin];
    choose(h.commands);
    commands.setOption('drag', true);
    commands.setOption('author', true);
    const drag = commands.beginDrag()!;
    commands.dragTo(drag, point);
    commands.endDrag(drag);
    expect(h.errors).toEqual([]);
    expect([h.store.state.undoLabel.value, h.tools]).toEqual([label, ['other drags off', 'subselect']]);
    undoEdit(h.store);
    expect(h.store.state.document.value).toEqual(before);
  });

  it('keeps the dragged drafts without authoring, and restores them on cancel', () => {
    const h = harness(movingPath());
    const node = h.commands.twins.node;
    node.select(2);
    node.setOption('drag', true);
    const kept = node.beginDrag()!;
    node.dragTo(kept, { x: 51, y: 3 });
    node.endDrag(kept);
    expect([node.drafts.value, h.store.state.undoLabel.value]).toEqual([{ x: 51, y: 3 }, undefined]);
    const cancelled = node.beginDrag()!;
    node.dragTo(cancelled, { x: 60, y: 9 });
    node.cancelDrag(cancelled);
    expect(node.drafts.value).toEqual({ x: 51, y: 3 });
  });

  it('refuses a release whose drafts were typed over meanwhile and keeps the typed value', () => {
    const h = harness(movingPath());
    const node = h.commands.twins.node;
    node.select(2);
    node.setOption('drag', true);
    node.setOption('author', true);
    const drag = node.beginDrag()!;
    node.dragTo(drag, { x: 50, y: 4 });
    node.setDraft('y', 7);
    node.endDrag(drag);
    expect(h.errors).toEqual(['The sampled node release changed. Pick it again before authoring.']);
    expect([node.drafts.value, h.store.state.undoLabel.value]).toEqual([{ x: 50, y: 7 }, undefined]);
    expect(() => node.dragTo(drag, { x: NaN, y: 0 })).toThrow('Invalid anchor preview request.');
  });

  it('lets one kind of point drag at a time', () => {
    const h = harness(movingPath());
    h.commands.twins.node.setOption('drag', true);
    h.commands.twins.node.setOption('author', true);
    h.commands.twins.tangent.setOption('drag', true);
    expect([h.commands.twins.node.options.value.drag, h.commands.twins.node.options.value.author, h.commands.twins.tangent.options.value.drag]).toEqual([false, false, true]);
    expect(h.tools).toEqual(['other drags off', 'other drags off']);
  });
});
