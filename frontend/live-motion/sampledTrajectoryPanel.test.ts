import { describe, expect, it } from 'vitest';
import { applyEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { twoSquareTracks } from './fixtures/trajectoryTracks';
import type { SampledSelectionContext } from '../motion/sampledCapture';
import { prepareSampledStage } from './sampledStage';
import { cubicControlCircles, trajectoryDraftsUsable, type TrajectoryTrack } from '../motion/selectionTrajectoryRoutes';
import { createSampledTrajectoryPanel } from './sampledTrajectoryPanel';

const route = (layerId: string) => ({ layerId, shapeId: 's', spanId: 'm', start: 0, end: 10, path: { startX: 1, startY: 2, endX: 3, endY: 4 } });
const track = (layerId: string): TrajectoryTrack => ({ route: route(layerId), anchors: { start: { x: 10, y: 20 }, end: { x: 110, y: 20 } }, members: 1 });
const saved = (layerId: string) => ({ layerId, startX: 1, startY: 2, endX: 3, endY: 4 });

describe('typed cubic offsets', () => {
  it.each([
    ['every track changed', [{ ...saved('a'), startX: 0 }, { ...saved('b'), endY: 5 }], true],
    ['one track at its saved path', [{ ...saved('a'), startX: 0 }, saved('b')], false],
    ['an offset that is not finite', [{ ...saved('a'), startX: NaN }, { ...saved('b'), endY: 5 }], false],
    ['a track missing', [{ ...saved('a'), startX: 0 }], false],
  ])('are usable only with %s → %s', (_name, drafts, usable) => {
    expect(trajectoryDraftsUsable([track('a'), track('b')], drafts)).toBe(usable);
  });

  it('draw each control at anchor + offset, refusing drafts that cannot be drawn', () => {
    expect(cubicControlCircles([track('a')], [{ ...saved('a'), endY: -30 }])).toEqual([
      { layerId: 'a', role: 'start', anchor: { x: 10, y: 20 }, point: { x: 11, y: 22 } },
      { layerId: 'a', role: 'end', anchor: { x: 110, y: 20 }, point: { x: 113, y: -10 } },
    ]);
    expect(() => cubicControlCircles([track('a')], [{ ...saved('a'), startX: Infinity }])).toThrow('Enter finite cubic offsets.');
    expect(() => cubicControlCircles([{ ...track('a'), anchors: { start: { x: Number.MAX_VALUE, y: 0 }, end: { x: 0, y: 0 } } }], [{ ...saved('a'), startX: Number.MAX_VALUE }])).toThrow('Cubic display overflow.');
    expect(() => cubicControlCircles([track('a')], [saved('b')])).toThrow('Original cubic display scope changed.');
  });
});

describe('the whole-track trajectories panel', () => {
  function harness(store: EditorStore) {
    const project = () => store.state.document.peek();
    const calls: string[] = [];
    let pending = false;
    const selection = (): SampledSelectionContext => {
      const seen = project();
      return {
        frame: 5,
        revision: 0,
        stamp: 'stage',
        snapshot: () => structuredClone(seen),
        sample: (candidate, frame) => prepareSampledStage(candidate, frame, false),
        validate() {
          if (project() !== seen) throw new Error('The original sampled selection context changed. Select it again.');
        },
      };
    };
    const panel = createSampledTrajectoryPanel({
      store: () => store,
      openSelectionContext: selection,
      stageStamp: () => JSON.stringify(project()),
      pending: () => pending,
      editor: {
        store: () => store,
        selectionSetOpen: () => true,
        leaveSampledStage: () => void calls.push('stage off'),
        chooseSelectTool: () => {},
        selectAcrossLayers: () => {},
        clearError: () => {},
        blocked: () => pending,
        signature: () => '',
      },
      announce: (readout) => void calls.push(readout.text),
      showError: () => {},
      clearError: () => {},
      cancelGesture: () => {},
    });
    return { panel, calls, setPending: (on: boolean) => void (pending = on) };
  }

  it('fills the offsets from the saved paths, previews a proposal and commits one step', () => {
    const store = createEditorStore(twoSquareTracks({ startX: 5, startY: 6, endX: 7, endY: 8 }));
    const { panel, calls } = harness(store);
    panel.toggleUnit({ layerId: 'a', shapeId: 'p' }, true);
    panel.toggleUnit({ layerId: 'b', shapeId: 'q' }, true);
    expect(panel.drafts.value).toEqual([
      { layerId: 'a', startX: 5, startY: 6, endX: 7, endY: 8 },
      { layerId: 'b', startX: 0, startY: 0, endX: 0, endY: 0 },
    ]);
    expect(panel.choice.value!.tracks.map((each) => each.anchors)).toEqual([
      { start: { x: 0, y: 0 }, end: { x: 100, y: 0 } },
      { start: { x: 0, y: 50 }, end: { x: 100, y: 50 } },
    ]);
    panel.previewSelectionTrajectories();
    expect([panel.proposal.value, panel.message.value]).toEqual([null, 'Enter finite changed cubic offsets for every selected track.']);
    panel.setDraft('a', 'startX', 0);
    panel.setDraft('b', 'startY', -20);
    panel.previewSelectionTrajectories();
    // Halfway along (0,0), (0,6), (107,8), (100,0) and (0,50), (0,30), (100,50), (100,50).
    expect(panel.proposal.value?.pose.scene.map((item) => item.key.shapes[0].y)).toEqual([(18 + 24) / 8, (50 + 90 + 150 + 50) / 8]);
    panel.setControlOffset('b', 'end', { x: 0, y: -20 });
    expect(panel.proposal.value).toBeNull();
    panel.commitSelectionTrajectories();
    expect(store.state.undoLabel.value).toBe('Edit sampled selection trajectories');
    expect(store.state.document.value.layers[1].motionSpans![0].path).toEqual({ startX: 0, startY: -20, endX: 0, endY: -20 });
    expect(calls).toEqual(['stage off', 'Trajectory · 2 units · 2 tracks · 2 artwork members']);
    expect(panel.choice.value).toBeNull();
  });

  it.each<[string, (h: ReturnType<typeof harness>, store: EditorStore) => void, string]>([
    ['another edit is pending', (h) => h.setPending(true), 'Finish pending edits before choosing trajectories.'],
    ['the document moved on', (_h, store) => applyEdit(store, 'Rename', (document) => void (document.name = 'Other')), 'The original trajectory selection changed.'],
  ])('refuses a commit when %s', (_name, change, message) => {
    const store = createEditorStore(twoSquareTracks());
    const h = harness(store);
    h.panel.toggleUnit({ layerId: 'a', shapeId: 'p' }, true);
    h.panel.setDraft('a', 'endY', 30);
    const before = store.state.document.peek();
    change(h, store);
    const after = store.state.document.peek();
    h.panel.commitSelectionTrajectories();
    expect([h.panel.message.value, store.state.document.peek()]).toEqual([message, after]);
    expect(store.state.undoLabel.value).toBe(after === before ? undefined : 'Rename');
  });
});
