import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { applyEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { movingSquare, shapesAt, twoTracks } from './fixtures/promotionTracks';
import { promoteSampledPose } from '../motion/sampledPosePromotion';
import {
  publishSampledPose,
  publishSampledSelection,
  selectionEditLabel,
  selectionReadoutText,
  type PreparedSampledPose,
  type PreparedSelectionEdit,
  type SampledPublicationEditor,
} from './sampledPosePublication';
import { captureSampledRoots, captureSampledSelection } from '../motion/sampledCapture';

interface Harness {
  editor: SampledPublicationEditor;
  store: EditorStore;
  calls: string[];
  setOpen(open: boolean): void;
}

function harness(project: Project): Harness {
  const store = createEditorStore(project);
  const calls: string[] = [];
  let open = false;
  return {
    store,
    calls,
    setOpen: (value) => void (open = value),
    editor: {
      store: () => store,
      selectionSetOpen: () => open,
      leaveSampledStage: () => void calls.push('stage off'),
      chooseSelectTool: () => void calls.push('select tool'),
      selectAcrossLayers: (tracks) => void calls.push(`select ${tracks.map((track) => `${track.layerId}:${track.shapeIds.join('+')}`).join(' ')}`),
      clearError: () => void calls.push('error cleared'),
    },
  };
}

/** The square promoted at frame 4 and moved down by 10, prepared from the store's document. */
function preparedMove(store: EditorStore, validate: () => void = () => {}): PreparedSampledPose {
  const snapshot = cloneJson(store.state.document.value);
  const capture = captureSampledRoots(() => ({ project: snapshot, revision: 0 }), 4);
  const owner = capture.resolve('track', 's');
  capture.dispose();
  return { snapshot, candidate: promoteSampledPose(snapshot, owner, { offset: { x: 0, y: 10 } }), owner, pick: { layerId: 'track', shapeId: 's' }, validate };
}

describe('publishing a sampled pose', () => {
  it('makes the candidate the document as one undo step that restores the original', () => {
    const h = harness(movingSquare());
    setCurrentFrame(h.store, 4);
    const original = h.store.state.document.value;
    publishSampledPose(h.editor, preparedMove(h.store), 'Promote and move sampled stage pose');
    const state = h.store.state;
    expect([state.undoLabel.value, state.activeLayerId.value, state.frame.value, state.selection.value]).toEqual(['Promote and move sampled stage pose', 'track', 4, ['s']]);
    expect(shapesAt(state.document.value, 'track', 4)[0]).toMatchObject({ x: 40, y: 10 });
    expect(h.calls).toEqual(['stage off', 'error cleared']);
    undoEdit(h.store);
    expect(state.document.value).toEqual(original);
    expect(state.undoLabel.value).toBeUndefined();
  });

  it.each<[string, (h: Harness) => PreparedSampledPose, string]>([
    ['while the selection set is open', (h) => (h.setOpen(true), preparedMove(h.store)), 'Close the sampled selection set before editing an individual pose.'],
    [
      'when its source check fails',
      (h) => preparedMove(h.store, () => { throw new Error('The sampled stage pose changed. Select it again before promoting.'); }),
      'The sampled stage pose changed. Select it again before promoting.',
    ],
    [
      'when the document changed after the preparation',
      (h) => {
        const prepared = preparedMove(h.store);
        applyEdit(h.store, 'Rename', (document) => void (document.name = 'Other'));
        return prepared;
      },
      'The sampled stage pose changed. Select it again before promoting.',
    ],
  ])('is refused %s, leaving the document as it was', (_name, prepare, message) => {
    const h = harness(movingSquare());
    const prepared = prepare(h);
    const before = h.store.state.document.value;
    expect(() => publishSampledPose(h.editor, prepared, 'Promote sampled stage pose')).toThrow(message);
    expect(h.store.state.document.value).toBe(before);
    expect(h.calls).toEqual([]);
  });
});

describe('publishing a sampled selection edit', () => {
  function preparedRotation(store: EditorStore): PreparedSelectionEdit {
    const snapshot = cloneJson(store.state.document.value);
    const capture = captureSampledSelection(() => ({ project: snapshot, revision: 0, frame: 6 }));
    const requests = [
      { layerId: 'a', shapeId: 'p' },
      { layerId: 'b', shapeId: 'q' },
    ];
    try {
      const owner = capture.resolveRotation(requests);
      return { snapshot, candidate: capture.prepareRotation(requests, 90), owner, validate: () => {}, rotation: { degrees: 90, pivot: owner.pivot } };
    } finally {
      capture.dispose();
    }
  }

  it('records one step, stands on the first track and selects every member across layers', () => {
    const h = harness(twoTracks());
    const readout = publishSampledSelection(h.editor, preparedRotation(h.store));
    const state = h.store.state;
    expect([state.undoLabel.value, state.frame.value, state.activeLayerId.value]).toEqual(['Promote and rotate sampled selection', 6, 'a']);
    expect(h.calls).toEqual(['stage off', 'select tool', 'select a:p b:q', 'error cleared']);
    expect(readout).toEqual({ revision: state.revision.value, rotation: { degrees: 90, pivot: { x: 55, y: 30 } } });
    expect(selectionReadoutText(readout)).toBe('Rotation · 90.00° · Pivot 55.00, 30.00');
    undoEdit(h.store);
    expect(state.document.value.layers.map((layer) => layer.motionSpans!.length)).toEqual([1, 1]);
  });

  it('refuses a prepared whole-trajectory edit', () => {
    const h = harness(twoTracks());
    const prepared = { ...preparedRotation(h.store), kind: 'selection-trajectories' };
    expect(() => publishSampledSelection(h.editor, prepared)).toThrow('Whole trajectories require their dedicated publication path.');
    expect(h.store.state.undoLabel.value).toBeUndefined();
  });

  const pivot = { x: 1.5, y: -2 };
  it.each<[Pick<PreparedSelectionEdit, 'rotation' | 'scaling' | 'shearing'>, string, string]>([
    [{}, 'Promote and translate sampled selection', ''],
    [{ rotation: { degrees: -12.345, pivot } }, 'Promote and rotate sampled selection', 'Rotation · -12.35° · Pivot 1.50, -2.00'],
    [{ scaling: { x: 1.5, y: 0.25, pivot } }, 'Promote and scale sampled selection', 'Scale · 150.00%, 25.00% · Pivot 1.50, -2.00'],
    [{ shearing: { axis: 'y', degrees: 30, pivot } }, 'Promote and skew sampled selection', 'Skew · Y · 30.00° · Pivot 1.50, -2.00'],
    [{ rotation: { degrees: 5, pivot }, shearing: { axis: 'x', degrees: 30, pivot } }, 'Promote and skew sampled selection', 'Skew · X · 30.00° · Pivot 1.50, -2.00'],
  ])('labels %o as "%s"', (edit, label, text) => {
    expect(selectionEditLabel(edit)).toBe(label);
    expect(selectionReadoutText({ revision: 1, ...edit })).toBe(text);
  });
});
