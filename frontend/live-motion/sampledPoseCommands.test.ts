import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { movingGroup, movingSquare, shapesAt } from './fixtures/promotionTracks';
import { captureSampledGroups, captureSampledRoots } from '../motion/sampledCapture';
import type { SampledGroupOwner } from '../motion/sampledUnits';
import {
  createSampledPoseCommands,
  DEFAULT_POSE_DRAFTS,
  draftUsable,
  type SampledPoseCommands,
  type SampledPoseDrafts,
  type SampledPoseGesture,
  type SampledPoseKind,
  type SampledPosePick,
} from './sampledPoseCommands';

interface Harness {
  store: EditorStore;
  commands: SampledPoseCommands;
  shown: ReturnType<typeof signal<boolean>>;
  options: ReturnType<typeof signal<{ multiple: boolean; groups: boolean }>>;
  pick: ReturnType<typeof signal<SampledPosePick | null>>;
  session: ReturnType<typeof signal<boolean>>;
  blocked: { value: boolean };
  errors: string[];
  notify(change: string): void;
}

/** The stage shown at frame 4 over the project with "s" (or, with groups, group "g") picked. */
function harness(project: Project = movingSquare(), groups = false): Harness {
  const store = createEditorStore(project);
  setCurrentFrame(store, 4);
  const shown = signal(true);
  const options = signal({ multiple: false, groups });
  const pick = signal<SampledPosePick | null>(groups ? { stamp: 'stamp', layerId: 'track', shapeId: 'm0', groupId: 'g', shapeIds: ['m0', 'm1'] } : { stamp: 'stamp', layerId: 'track', shapeId: 's' });
  const session = signal(false);
  const blocked = { value: false };
  const errors: string[] = [];
  const listeners = new Set<(change: string) => void>();
  const commands = createSampledPoseCommands({
    store: () => store,
    stage: { shown, options, pick, presentation: signal({ stamp: 'stamp' }), handleSessionOpen: session, leave: () => (shown.value = false), listen: (listener) => (listeners.add(listener), () => listeners.delete(listener)) },
    blocked: () => blocked.value,
    playing: () => false,
    sample: (candidate, frame) => ({ scene: [], choices: [], rendered: shapesAt(candidate, 'track', frame) }),
    showError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
    clearError: () => void errors.splice(0),
  });
  const notify = (change: string) => listeners.forEach((listener) => listener(change));
  return { store, commands, shown, options, pick, session, blocked, errors, notify };
}

describe('promoting the picked sampled pose', () => {
  it.each<[string, 'move' | 'rotation' | 'scale' | 'skew' | undefined, (h: Harness) => void, string, [number, number, number]]>([
    ['without an edit', undefined, () => {}, 'Promote sampled stage pose', [40, 0, 0]],
    ['with a move', 'move', (h) => h.commands.setDraft('y', 10), 'Promote and move sampled stage pose', [40, 10, 0]],
    // The square turns about its centre (45, 5), which carries its corner to 45 + R(30°)·(−5, −5).
    ['with a rotation', 'rotation', (h) => h.commands.setDraft('angle', 30), 'Promote and rotate sampled stage pose', [43.169872981, -1.830127019, 30]],
  ])('%s publishes one step, selects the artwork and leaves the stage', (_name, kind, type, label, [x, y, rotation]) => {
    const h = harness();
    const before = h.store.state.document.value;
    type(h);
    h.commands.promoteSampledStagePose(kind);
    const state = h.store.state;
    expect(h.errors).toEqual([]);
    expect([state.undoLabel.value, state.selection.value, state.activeLayerId.value, h.shown.value]).toEqual([label, ['s'], 'track', false]);
    const shape = shapesAt(state.document.value, 'track', 4)[0];
    [shape.x, shape.y, shape.rotation].forEach((value, index) => expect(value).toBeCloseTo([x, y, rotation][index], 9));
    expect(state.document.value.layers[0].motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 4], [4, 10]]);
    undoEdit(h.store);
    expect(state.document.value).toEqual(before);
  });

  it('promotes a picked complete group with its members selected', () => {
    const h = harness(movingGroup(2), true);
    h.commands.setDraft('x', 5);
    h.commands.promoteSampledStagePose('move');
    expect(h.store.state.selection.value).toEqual(['m0', 'm1']);
    expect(shapesAt(h.store.state.document.value, 'track', 4).map((shape) => shape.x)).toEqual([45, 65]);
  });

  it.each<[string, (h: Harness) => void, string]>([
    ['while the selection set is open', (h) => (h.options.value = { multiple: true, groups: false }), 'Finish the current edit before preparing a sampled pose.'],
    ['while the editor is busy', (h) => (h.blocked.value = true), 'Finish the current edit before preparing a sampled pose.'],
    ['while a handle session is open', (h) => (h.session.value = true), 'Finish the current edit before preparing a sampled pose.'],
    ['without a pick', (h) => (h.pick.value = null), 'Choose a sampled stage pose.'],
    ['with the stage off', (h) => (h.shown.value = false), 'Choose a sampled stage pose.'],
    ['when the group members differ from the pick', (h) => (h.options.value = { multiple: false, groups: true }, h.pick.value = { stamp: 'stamp', layerId: 'track', shapeId: 'm0', groupId: 'g', shapeIds: ['m0'] }), 'The complete sampled group changed. Pick it again.'],
  ])('refuses to prepare %s', (_name, change, message) => {
    const h = harness(movingGroup(2), false);
    h.pick.value = { stamp: 'stamp', layerId: 'track', shapeId: 'm0' };
    change(h);
    expect(() => h.commands.prepareSampledPose(['move'])).toThrow(message);
  });

  it.each<[string, (h: Harness) => void]>([
    ['the document changed', (h) => void applyEdit(h.store, 'Rename', (document) => void (document.name = 'Other'))],
    ['the draft was typed again', (h) => h.commands.setDraft('y', 10)],
    ['the frame moved', (h) => setCurrentFrame(h.store, 5)],
    ['the pick changed', (h) => (h.pick.value = { stamp: 'other', layerId: 'track', shapeId: 's' })],
  ])('refuses a preparation after %s', (_name, change) => {
    const h = harness();
    h.commands.setDraft('y', 10);
    const prepared = h.commands.prepareSampledPose(['move']);
    change(h);
    expect(() => prepared.validate()).toThrow('The sampled stage pose changed. Select it again before promoting.');
  });

  it('shows a refused promotion and keeps the document', () => {
    const h = harness();
    h.commands.setDraft('angle', 360);
    const before = h.store.state.document.value;
    h.commands.promoteSampledStagePose('rotation');
    expect(h.errors).toEqual(['Enter a finite rotation that changes the endpoint.']);
    expect(h.store.state.document.value).toBe(before);
    expect(h.shown.value).toBe(true);
  });
});

describe('publishing a handle gesture release', () => {
  const owner = (project: Project, groups: boolean) => {
    const capture = groups ? captureSampledGroups(() => ({ project, revision: 0, frame: 4 })) : captureSampledRoots(() => ({ project, revision: 0 }), 4);
    try {
      return 'resolveGroup' in capture ? capture.resolveGroup('track', 'm0') : capture.resolve('track', 's');
    } finally {
      capture.dispose();
    }
  };

  it.each<[string, boolean, SampledPoseKind, (h: Harness) => void, string]>([
    ['a root move', false, 'move', (h) => h.commands.setDraft('x', 5), 'Promote and move sampled stage pose'],
    ['a root rotation', false, 'rotation', (h) => h.commands.setDraft('angle', 45), 'Promote and rotate sampled stage pose'],
    ['a group move', true, 'move', (h) => h.commands.setDraft('y', -5), 'Promote and move sampled group on release'],
    ['a group rotation', true, 'rotation', (h) => h.commands.setDraft('angle', 90), 'Promote and rotate sampled group on release'],
  ])('labels %s', (_name, groups, kind, type, label) => {
    const project = groups ? movingGroup(2) : movingSquare();
    const h = harness(project, groups);
    h.session.value = true;
    type(h);
    h.commands.releaseSampledPose({ kind, group: groups, owner: owner(project, groups) });
    expect(h.store.state.undoLabel.value).toBe(label);
  });

  it.each<[string, boolean, (project: Project, groups: boolean) => SampledPoseGesture, string]>([
    ['a root gesture while complete groups are on', true, (p) => ({ kind: 'move', group: false, owner: owner(p, true) }), 'Choose the original complete sampled group.'],
    ['a group gesture that captured another span', true, (p) => ({ kind: 'move', group: true, owner: { ...owner(p, true), spanId: 'other' } }), 'The dragged sampled group changed.'],
    ['a root gesture that captured another item', false, (p) => ({ kind: 'rotation', group: false, owner: { ...owner(p, false), shapeId: 'other' } }), 'The original rotation membership changed.'],
    ['a group gesture that captured other members', true, (p) => ({ kind: 'move', group: true, owner: { ...owner(p, true), shapeIds: ['m0'] } as SampledGroupOwner }), 'The original sampled translation membership changed.'],
  ])('refuses %s', (_name, groups, gesture, message) => {
    const project = groups ? movingGroup(2) : movingSquare();
    const h = harness(project, groups);
    h.commands.setDraft('x', 5);
    h.commands.setDraft('angle', 10);
    expect(() => h.commands.releaseSampledPose(gesture(project, groups))).toThrow(message);
    expect(h.store.state.undoLabel.value).toBeUndefined();
  });
});

describe('previewing a sampled pose edit', () => {
  it('stands with the re-sampled pose until a draft, the pick or the stage changes', () => {
    const h = harness();
    const stop = h.commands.install();
    h.commands.setDraft('x', 10);
    h.commands.previewSampledPose('move');
    expect(h.commands.proposal.value).toMatchObject({ kind: 'move', x: 10, y: 0, stamp: 'stamp' });
    expect(h.commands.proposal.value!.pose.rendered[0]).toMatchObject({ x: 50, y: 0 });
    expect(h.store.state.undoLabel.value).toBeUndefined();
    h.commands.setDraft('x', 11);
    expect(h.commands.proposal.value).toBeNull();
    h.commands.setDraft('x', 10);
    expect(h.commands.proposal.value).toBeNull();
    h.commands.previewSampledPose('move');
    h.shown.value = false;
    expect(h.commands.proposal.value).toBeNull();
    stop();
  });

  it.each<[string, (h: Harness) => void, boolean]>([
    ['a new pick', (h) => (h.pick.value = { stamp: 'stamp', layerId: 'track', shapeId: 't' }), true],
    ['a switch of complete groups', (h) => h.notify('groups'), true],
    ['a switch of nested artwork', (h) => h.notify('nested'), false],
  ])('drops the proposal on %s', (_name, change, reset) => {
    const h = harness();
    const stop = h.commands.install();
    h.commands.setDraft('angle', 30);
    h.commands.previewSampledPose('rotation');
    expect(h.commands.proposal.value?.kind).toBe('rotation');
    change(h);
    expect(h.commands.proposal.value).toBeNull();
    expect(h.commands.drafts.value.angle).toBe(reset ? 0 : 30);
    stop();
  });
});

describe('which typed drafts make an edit', () => {
  const typed = (change: Partial<SampledPoseDrafts>): SampledPoseDrafts => ({ ...DEFAULT_POSE_DRAFTS, ...change });
  it.each<[SampledPoseKind, Partial<SampledPoseDrafts>, boolean]>([
    ['move', {}, false],
    ['move', { y: -0.5 }, true],
    ['move', { x: NaN, y: 3 }, false],
    ['rotation', { angle: 720 }, false],
    ['rotation', { angle: -90 }, true],
    ['scale', { sx: 100, sy: 100 }, false],
    ['scale', { sx: 0, sy: 50 }, false],
    ['scale', { sx: -100 }, true],
    ['skew', { skewAngle: 180 }, false],
    ['skew', { skewAxis: 'y', skewAngle: 30 }, true],
    ['skew', { skewAngle: Infinity }, false],
  ])('%s with %o: %s', (kind, change, usable) => {
    expect(draftUsable(kind, typed(change))).toBe(usable);
  });
});
