import { describe, expect, it } from 'vitest';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { MotionPath } from '../document/motionPath';
import type { Project } from '../document/records';
import { twoSquareTracks } from './fixtures/trajectoryTracks';
import { captureSampledSelection, type SampledSelectionContext } from '../motion/sampledCapture';
import { prepareSampledStage } from './sampledStage';
import {
  locateSelectionCubicControl,
  openSampledTrajectoryContext,
  prepareSelectionTrajectories,
  publishSelectionTrajectories,
  readSelectionTrajectoryHints,
  samplePreparedTrajectories,
  type SampledTrajectoryContext,
  type TrajectoryPublicationEditor,
} from './sampledTrajectories';

const both = [
  { layerId: 'a', shapeId: 'p' },
  { layerId: 'b', shapeId: 'q' },
];
const arc = { startX: 0, startY: -40, endX: 0, endY: -40 };
const controls = [
  { layerId: 'a', ...arc },
  { layerId: 'b', startX: 10, startY: 20, endX: -10, endY: 20 },
];
const allowed = () => {};

/** A trajectory context over a store's document at frame 5, invalid once the document is another object. */
function contextOf(store: EditorStore): SampledTrajectoryContext {
  const project = store.state.document.peek();
  const selection: SampledSelectionContext = {
    frame: 5,
    revision: store.state.revision.peek(),
    stamp: 'stage',
    snapshot: () => structuredClone(project),
    sample: (candidate, frame) => prepareSampledStage(candidate, frame, false),
    validate() {
      if (store.state.document.peek() !== project) throw new Error('The original sampled selection context changed. Select it again.');
    },
  };
  return openSampledTrajectoryContext(selection, () => ({ stamp: 'stage', project: store.state.document.peek() }))!;
}

const positions = (project: Project, layerId: string) =>
  project.layers.find((layer) => layer.id === layerId)!.keys.map((key) => [key.frame, key.shapes[0].x, key.shapes[0].y]);

describe('whole-track trajectories of a sampled selection', () => {
  it('reads each track with its leader and saved path, a span without one as straight', () => {
    const store = createEditorStore(twoSquareTracks({ startX: 5, startY: 6, endX: 7, endY: 8 }));
    const hints = readSelectionTrajectoryHints(contextOf(store), both, allowed);
    expect(hints.routes.map(({ spanId: _span, ...route }) => route)).toEqual([
      { layerId: 'a', shapeId: 'p', start: 0, end: 10, path: { startX: 5, startY: 6, endX: 7, endY: 8 } },
      { layerId: 'b', shapeId: 'q', start: 0, end: 10, path: { startX: 0, startY: 0, endX: 0, endY: 0 } },
    ]);
    expect(hints.owner.tracks.map((track) => track.shapeIds)).toEqual([['p'], ['q']]);
  });

  it('regenerates every span over its own frames along the new cubic path', () => {
    const store = createEditorStore(twoSquareTracks());
    const prepared = prepareSelectionTrajectories(contextOf(store), both, controls, allowed);
    const a = prepared.candidate.layers[0];
    expect(a.motionSpans!.map(({ start, end, path }) => ({ start, end, path }))).toEqual([{ start: 0, end: 10, path: arc }]);
    expect(prepared.candidate.layers[1].motionSpans![0].path).toEqual({ startX: 10, startY: 20, endX: -10, endY: 20 });
    // Cubic from (0,0) through (0,-40) and (100,-40) to (100,0): halfway (0 + 0 + 300 + 100)/8, (0 - 120 - 120 + 0)/8.
    const regenerated = positions(prepared.candidate, 'a');
    expect(regenerated.map(([frame]) => frame)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect([regenerated[0], regenerated[5], regenerated[10]]).toEqual([
      [0, 0, 0],
      [5, 50, -30],
      [10, 100, 0],
    ]);
    // (0,50), (10,70), (90,70), (100,50) halfway: (0 + 30 + 270 + 100)/8, (50 + 210 + 210 + 50)/8.
    expect(positions(prepared.candidate, 'b')[5]).toEqual([5, 50, 65]);
    expect(prepared.snapshot).toEqual(store.state.document.peek());
    const pose = samplePreparedTrajectories(prepared);
    expect(pose.scene.map((item) => [item.layerId, item.key.shapes[0].x, item.key.shapes[0].y])).toEqual([
      ['a', 50, -30],
      ['b', 50, 65],
    ]);
  });

  const wavy: MotionPath = { ...arc, waypoints: [{ x: 50, y: 10 }] };
  it.each<[string, Project, unknown, unknown, string]>([
    ['a track holding artwork outside the selection', twoSquareTracks(undefined, true), both, controls, 'Shared trajectory requires complete original artwork order and ancestry at every key.'],
    ['a span with waypoints', twoSquareTracks(wavy), both, controls, 'Use a waypoint editor for this saved trajectory; cubic controls cannot replace waypoint data.'],
    ['one track left at its saved path', twoSquareTracks(), both, [controls[0], { layerId: 'b', startX: 0, startY: 0, endX: 0, endY: 0 }], 'Enter changed cubic controls for every selected track.'],
    ['controls for one of two tracks', twoSquareTracks(), both, [controls[0]], 'Enter cubic controls for every original selected track.'],
    ['controls for an unselected track', twoSquareTracks(), [both[0]], [controls[1]], 'Enter cubic controls for every original selected track.'],
    ['a control that is not finite', twoSquareTracks(), both, [controls[0], { ...controls[1], endY: Infinity }], 'Enter one finite cubic path per original track.'],
    ['a control with another key', twoSquareTracks(), both, [controls[0], { ...controls[1], tangent: true }], 'Choose only explicit numeric cubic controls.'],
    ['controls that are not a list', twoSquareTracks(), both, controls[0], 'Choose actual per-track cubic controls.'],
    ['more controls than layers', twoSquareTracks(), both, [...controls, { ...controls[0], layerId: 'c' }], 'Choose one cubic path per original track.'],
    ['no units', twoSquareTracks(), [], controls, 'Choose complete original trajectory units.'],
    ['a unit without identity', twoSquareTracks(), [{ layerId: 'a' }], controls, 'Choose original trajectory identities.'],
    ['units that are not a list', twoSquareTracks(), 'a', controls, 'Choose actual original trajectory units.'],
  ])('refuses %s', (_name, project, units, given, message) => {
    const store = createEditorStore(project);
    expect(() => prepareSelectionTrajectories(contextOf(store), units, given, allowed)).toThrow(message);
  });

  it('refuses a straight path requested for a span that has none as no change', () => {
    const project = twoSquareTracks();
    const selection = captureSampledSelection(() => ({ project, revision: 0, frame: 5 }));
    try {
      const straight = { startX: 0, startY: 0, endX: 0, endY: 0 };
      expect(() => selection.prepareTrajectories([both[1]], [{ layerId: 'b', shapeId: 'q', path: straight }])).toThrow('Selection trajectory does not change the original recipe.');
    } finally {
      selection.dispose();
    }
  });

  it('refuses an admission that is missing or answers later, and a context that moved', () => {
    const store = createEditorStore(twoSquareTracks());
    const context = contextOf(store);
    expect(() => prepareSelectionTrajectories(context, both, controls, 'yes' as never)).toThrow('Trajectory input admission must be callable.');
    expect(() => prepareSelectionTrajectories(context, both, controls, (() => Promise.resolve()) as never)).toThrow('Trajectory input admission must be synchronous.');
    expect(() => prepareSelectionTrajectories({ ...context }, both, controls, allowed)).toThrow('Choose a live complete trajectory context.');
    applyEdit(store, 'Rename', (document) => void (document.name = 'Other'));
    expect(() => readSelectionTrajectoryHints(context, both, allowed)).toThrow('The original sampled selection context changed. Select it again.');
  });

  it('refuses an operation entered from inside another on the same context', () => {
    const store = createEditorStore(twoSquareTracks());
    const context = contextOf(store);
    let inner = '';
    const nested = () => {
      if (inner !== '') return;
      inner = 'tried';
      try {
        readSelectionTrajectoryHints(context, both, allowed);
      } catch (error) {
        inner = (error as Error).message;
      }
    };
    expect(() => readSelectionTrajectoryHints(context, both, nested)).toThrow('Trajectory context is invalidated.');
    expect(inner).toBe('Trajectory context cannot reenter.');
  });

  it('places the control circles at the leader plus the saved offsets; artwork of another track on top makes one unavailable', () => {
    const store = createEditorStore(twoSquareTracks({ startX: 55, startY: 55, endX: 20, endY: -5 }));
    const context = contextOf(store);
    const start = locateSelectionCubicControl(context, both, 'a', 'start', allowed, { x: 55, y: 55 });
    expect(start).toMatchObject({ layerId: 'a', role: 'start', shapeId: 'p', anchor: { x: 0, y: 0 }, offset: { x: 55, y: 55 }, point: { x: 55, y: 55 }, trackIds: ['a', 'b'] });
    // At frame 5 square "q" of track "b" covers (50..60, 50..60).
    expect(start.available).toBe(false);
    const end = locateSelectionCubicControl(context, both, 'a', 'end', allowed, { x: 120, y: -5 });
    expect([end.point, end.available]).toEqual([{ x: 120, y: -5 }, true]);
    expect(() => locateSelectionCubicControl(context, [both[1]], 'a', 'start', allowed)).toThrow('Choose an original selected trajectory track.');
    expect(() => locateSelectionCubicControl(context, both, 'a', 'middle', allowed)).toThrow('Choose an original cubic track and control.');
  });
});

describe('publishing whole-track trajectories', () => {
  function harness(store: EditorStore) {
    const calls: string[] = [];
    const editor: TrajectoryPublicationEditor = {
      store: () => store,
      selectionSetOpen: () => true,
      leaveSampledStage: () => void calls.push('stage off'),
      chooseSelectTool: () => void calls.push('select tool'),
      selectAcrossLayers: (tracks) => void calls.push(`select ${tracks.map((track) => `${track.layerId}:${track.shapeIds.join('+')}`).join(' ')}`),
      clearError: () => void calls.push('error cleared'),
      blocked: () => false,
      signature: () => 'policy 1',
    };
    return { editor, calls };
  }

  it('records one undo step that the undo restores', () => {
    const store = createEditorStore(twoSquareTracks());
    setCurrentFrame(store, 5);
    const original = store.state.document.peek();
    const { editor, calls } = harness(store);
    const readout = publishSelectionTrajectories(editor, prepareSelectionTrajectories(contextOf(store), both, controls, allowed), allowed);
    const state = store.state;
    expect([state.undoLabel.value, state.frame.value, state.activeLayerId.value]).toEqual(['Edit sampled selection trajectories', 5, 'a']);
    expect(readout).toEqual({ revision: state.revision.value, text: 'Trajectory · 2 units · 2 tracks · 2 artwork members' });
    expect(calls).toEqual(['stage off', 'select tool', 'select a:p b:q', 'error cleared']);
    expect(state.document.value.layers.map((layer) => layer.motionSpans![0].path)).toEqual([arc, { startX: 10, startY: 20, endX: -10, endY: 20 }]);
    undoEdit(store);
    expect(state.document.value).toEqual(original);
  });

  it.each<[string, (prepared: object) => object, () => void, string]>([
    ['an edit it did not prepare', (prepared) => ({ ...prepared }), allowed, 'Choose an original prepared trajectory edit.'],
    ['an admission that refuses', (prepared) => prepared, () => { throw new Error('Finish pending edits before choosing trajectories.'); }, 'Finish pending edits before choosing trajectories.'],
  ])('refuses %s, leaving the document as it was', (_name, change, admission, message) => {
    const store = createEditorStore(twoSquareTracks());
    const before = store.state.document.peek();
    const prepared = prepareSelectionTrajectories(contextOf(store), both, controls, allowed);
    expect(() => publishSelectionTrajectories(harness(store).editor, change(prepared) as never, admission)).toThrow(message);
    expect(store.state.document.peek()).toBe(before);
  });
});
