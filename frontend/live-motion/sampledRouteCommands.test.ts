import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { shapesAt } from './fixtures/promotionTracks';
import { PIVOT_OPTIONS, pivotedGroup, routedSquare, WAYPOINT_ROUTE } from './fixtures/sampledRoutes';
import type { SampledPosePick } from './sampledPoseCommands';
import { createSampledRouteCommands, type SampledRouteCommands } from './sampledRouteCommands';

interface Harness {
  store: EditorStore;
  commands: SampledRouteCommands;
  shown: ReturnType<typeof signal<boolean>>;
  blocked: { value: boolean };
  errors: string[];
  tools: string[];
}

const GROUP_PICK: SampledPosePick = { stamp: 'stamp', layerId: 'track', shapeId: 'm0', groupId: 'g', shapeIds: ['m0', 'm1'] };
const ROOT_PICK: SampledPosePick = { stamp: 'stamp', layerId: 'track', shapeId: 's' };

/** The stage shown at frame 4 over the project, with complete groups on for a group pick. */
function harness(project: Project, pick: SampledPosePick = ROOT_PICK, groups = pick.groupId !== undefined): Harness {
  const store = createEditorStore(project);
  setCurrentFrame(store, 4);
  const shown = signal(true);
  const blocked = { value: false };
  const errors: string[] = [];
  const tools: string[] = [];
  const commands = createSampledRouteCommands({
    store: () => store,
    stage: {
      shown,
      options: signal({ multiple: false, groups }),
      pick: signal<SampledPosePick | null>(pick),
      presentation: signal({ stamp: 'stamp' }),
      handleSessionOpen: signal(false),
      leave: () => (shown.value = false),
      listen: () => () => {},
    },
    blocked: () => blocked.value,
    playing: () => false,
    sample: (candidate, frame) => ({ scene: [], choices: [], rendered: shapesAt(candidate, 'track', frame) }),
    showError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
    clearError: () => void errors.splice(0),
    cancelHandleSession: () => {},
    chooseSelectTool: () => void tools.push('select'),
    resetPoseDrafts: () => {},
  });
  return { store, commands, shown, blocked, errors, tools };
}

const spans = (project: Project) => project.layers[0].motionSpans!.map((span) => [span.start, span.end]);
const positions = (project: Project, frame: number) => shapesAt(project, 'track', frame).map((shape) => [shape.id, shape.x, shape.y]);

describe('editing the route or pivot of the picked sampled unit', () => {
  it('moves a saved root waypoint as one step that regenerates the span and can be undone', () => {
    const h = harness(routedSquare(WAYPOINT_ROUTE));
    const before = h.store.state.document.value;
    h.commands.selectWaypoints();
    h.commands.chooseWaypointNumber('1');
    expect(h.commands.waypointDrafts.value).toEqual({ x: 50, y: 40 });
    h.commands.setWaypointDraft('y', -20);
    h.commands.commit('waypoint');
    const state = h.store.state;
    expect(h.errors).toEqual([]);
    expect([state.undoLabel.value, h.shown.value, h.tools]).toEqual(['Edit sampled root waypoint position', false, ['select']]);
    expect([spans(state.document.value), positions(state.document.value, 5)]).toEqual([[[0, 10]], [['s', 50, -20]]]);
    expect(state.document.value.layers[0].motionSpans![0].path!.waypoints).toEqual([{ x: 50, y: -20 }]);
    undoEdit(h.store);
    expect(state.document.value).toEqual(before);
  });

  it('replaces the cubic controls of a group without a path', () => {
    const h = harness(pivotedGroup(), GROUP_PICK);
    h.commands.selectTrajectory();
    expect(h.commands.cubicDrafts.value).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0 });
    h.commands.setCubicDraft('startY', 30);
    h.commands.setCubicDraft('endY', 30);
    h.commands.preview('trajectory');
    expect(h.commands.proposal.value?.kind).toBe('group-trajectory');
    h.commands.commit('trajectory');
    expect(h.errors).toEqual([]);
    expect([h.store.state.undoLabel.value, positions(h.store.state.document.value, 5)]).toEqual(['Edit sampled group translation trajectory', [['m0', 50, 22.5], ['m1', 70, 22.5]]]);
  });

  it.each<[string, () => Project, SampledPosePick, { x: number; y: number }, { x: number; y: number }, string, Record<string, { x: number; y: number }>]>([
    // At frame 4 the square stands at (40, 0): its default pivot is its centre, and (50, 5) is (10, 5) in its own coordinates.
    ['a root', () => routedSquare(undefined, {}, PIVOT_OPTIONS), ROOT_PICK, { x: 45, y: 5 }, { x: 50, y: 5 }, 'Promote and position sampled pivot', { s: { x: 10, y: 5 } }],
    // Members at (40, 0) and (60, 0): the joint centre is (55, 5); only m1 is not already turning about (55, 5).
    ['a group', () => pivotedGroup({ m0: { x: 15, y: 5 } }), GROUP_PICK, { x: 55, y: 5 }, { x: 55, y: 5 }, 'Promote and position sampled group pivot', { m0: { x: 15, y: 5 }, m1: { x: -5, y: 5 } }],
  ])('promotes %s and positions its pivot', (_name, make, pick, read, point, label, pivots) => {
    const h = harness(make(), pick);
    h.commands.selectPivot();
    expect(h.commands.pivotDrafts.value).toEqual(read);
    h.commands.setPivotDraft('x', point.x);
    h.commands.setPivotDraft('y', point.y);
    h.commands.commit('pivot');
    const document = h.store.state.document.value;
    expect(h.errors).toEqual([]);
    expect([h.store.state.undoLabel.value, spans(document)]).toEqual([label, [[0, 4], [4, 10]]]);
    expect(Object.fromEntries(shapesAt(document, 'track', 4).map((shape) => [shape.id, shape.pivot]))).toEqual(pivots);
  });

  it.each<[string, () => Harness, (h: Harness) => void, string]>([
    ['a waypoint edit of a span without waypoints', () => harness(routedSquare()), (h) => h.commands.selectWaypoints(), 'Choose an original saved waypoint path. Cubic routes are not converted.'],
    ['waypoint number 0', () => harness(routedSquare(WAYPOINT_ROUTE)), (h) => (h.commands.selectWaypoints(), h.commands.chooseWaypointNumber('0')), 'Choose an original saved waypoint number.'],
    ['a waypoint number above the count', () => harness(routedSquare(WAYPOINT_ROUTE)), (h) => (h.commands.selectWaypoints(), h.commands.chooseWaypointNumber('2')), 'Choose an original saved waypoint number.'],
    ['an unchanged waypoint', () => harness(routedSquare(WAYPOINT_ROUTE)), (h) => (h.commands.selectWaypoints(), h.commands.chooseWaypointNumber('1'), h.commands.commit('waypoint')), 'Choose an original waypoint and finite changed offsets.'],
    ['cubic controls of a waypoint route', () => harness(routedSquare(WAYPOINT_ROUTE)), (h) => h.commands.selectTrajectory(), 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.'],
    ['unchanged cubic controls', () => harness(routedSquare()), (h) => (h.commands.selectTrajectory(), h.commands.commit('trajectory')), 'Enter finite changed cubic root trajectory controls.'],
    ['a nonfinite group control', () => harness(pivotedGroup(), GROUP_PICK), (h) => (h.commands.selectTrajectory(), h.commands.setCubicDraft('endX', NaN), h.commands.commit('trajectory')), 'Enter finite changed cubic group trajectory controls.'],
    ['a group whose members move apart', () => harness(pivotedGroup({}, undefined, undefined, 50), GROUP_PICK), (h) => h.commands.selectTrajectory(), 'Group translation trajectories require equal endpoint displacement and no orbit rotation.'],
    ['a root route while the editor is busy', () => harness(routedSquare(WAYPOINT_ROUTE)), (h) => ((h.blocked.value = true), h.commands.selectWaypoints()), 'Finish the current edit before preparing a sampled root route.'],
    ['a group pivot without complete groups', () => harness(pivotedGroup(), ROOT_PICK, true), (h) => h.commands.selectPivot(), 'Choose an original complete sampled group.'],
    ['a root pivot with complete groups on', () => harness(routedSquare(undefined, {}, PIVOT_OPTIONS), GROUP_PICK, false), (h) => h.commands.selectPivot(), 'Choose one original sampled root pivot.'],
    ['an unchanged root pivot', () => harness(routedSquare(undefined, {}, PIVOT_OPTIONS)), (h) => (h.commands.selectPivot(), h.commands.commit('pivot')), 'Choose an original pivot and changed finite document coordinates.'],
    ['a shared group pivot unchanged', () => harness(pivotedGroup({ m0: { x: 15, y: 5 }, m1: { x: -5, y: 5 } }), GROUP_PICK), (h) => (h.commands.selectPivot(), h.commands.commit('pivot')), 'Choose a complete original group and finite changed pivot.'],
  ])('refuses %s', (_name, make, act, message) => {
    const h = make();
    const before = h.store.state.document.value;
    act(h);
    expect(h.errors).toEqual([message]);
    expect(h.store.state.document.value).toBe(before);
  });

  it('clears a typed waypoint number without a message when the field is emptied', () => {
    const h = harness(routedSquare(WAYPOINT_ROUTE));
    h.commands.selectWaypoints();
    h.commands.chooseWaypointNumber('1');
    h.commands.chooseWaypointNumber('');
    expect([h.commands.waypoint.value?.index, h.errors]).toEqual([null, []]);
  });

  it('authors a drag release only while authoring on release stays on and unchanged', () => {
    const h = harness(routedSquare());
    h.commands.selectTrajectory();
    const unarmed = h.commands.beginGesture('trajectory');
    h.commands.setCubicDraft('startY', 30);
    expect(() => h.commands.release(unarmed)).toThrow('The cubic control authoring release changed. Pick it again before authoring.');
    h.commands.setOption('trajectory', 'author', true);
    h.commands.release(h.commands.beginGesture('trajectory'));
    expect(h.store.state.undoLabel.value).toBe('Edit sampled root cubic control on release');
  });
});
