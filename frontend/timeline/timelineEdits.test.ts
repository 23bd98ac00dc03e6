import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame, setLiveMotionView } from '../document/editorView';
import type { Project } from '../document/records';
import { ids, timelineProject } from './fixtures';
import {
  copyFramesEdit,
  cutFramesEdit,
  deleteFramesEdit,
  deleteLayerEdit,
  duplicateLayerEdit,
  folderLayersEdit,
  insertFrameEdit,
  keyframeEdit,
  moveFrameBlockEdit,
  removeKeyframesEdit,
  moveLayerToEdgeEdit,
  pasteFramesEdit,
  renameLayerEdit,
  reorderLayersEdit,
  setLayerMaskTypeEdit,
  stackFolderEdit,
  preparedTimelineEdit,
  type TimelineEditKind,
} from './timelineEdits';
import { framesClipboard, selectedFrames, selectFrames } from './timelineState';

function storeOf(project: Project): EditorStore {
  return createEditorStore(project);
}

const three = () =>
  timelineProject(
    [
      { id: 'a', keys: { 0: ['r'], 4: [] } },
      { id: 'b', folderId: 'f', locked: true },
      { id: 'c', folderId: 'f' },
    ],
    { folders: [{ id: 'f', name: 'F' }], duration: 10 },
  );

const tweened = () => {
  const project = timelineProject(
    [
      { id: 'a', keys: { 0: ['r'], 4: ['r'] } },
      { id: 'c', keys: { 0: [] } },
    ],
    { duration: 10 },
  );
  return { ...project, layers: [{ ...project.layers[0], liveMotionSpans: [{ id: 't', start: 0, end: 4, ease: 'linear' as const }] }, project.layers[1]] };
};

describe('timeline edits', () => {
  const steps: [string, (store: EditorStore) => void, string][] = [
    ['delete layer', (s) => deleteLayerEdit(s, 'c'), 'Delete layer'],
    ['duplicate layer', (s) => duplicateLayerEdit(s, 'a'), 'Layer duplicate'],
    ['move to the top', (s) => moveLayerToEdgeEdit(s, 'a', 'top'), 'Layer top'],
    ['rename', (s) => renameLayerEdit(s, 'a', 'Walk'), 'Rename layer'],
    ['reorder by drag', (s) => reorderLayersEdit(s, 'a', 'c', 'above'), 'Reorder layers'],
    ['hide a folder', (s) => folderLayersEdit(s, 'f', 'hide'), 'Folder hide'],
    ['insert a frame', (s) => insertFrameEdit(s, 'a', 0), 'Insert frame'],
    ['delete frames', (s) => deleteFramesEdit(s, { layerIds: ['a'], start: 0, end: 1 }), 'Delete frames'],
    ['make a mask', (s) => setLayerMaskTypeEdit(s, 'c', true), 'Edit layer properties'],
    ['insert a keyframe', (s) => keyframeEdit(s, 'key', 'a', 2), 'Insert keyframe'],
    ['insert a blank keyframe', (s) => keyframeEdit(s, 'blank', 'a', 2), 'Insert blank keyframe'],
    ['remove keyframes', (s) => removeKeyframesEdit(s, { layerIds: ['a'], start: 1, end: 5 }), 'Remove keyframes'],
    ['drag a key', (s) => moveFrameBlockEdit(s, [{ sourceId: 'a', targetId: 'a' }], 4, 4, 6), 'Move frame block'],
    ['drag a copy of a key to another layer', (s) => moveFrameBlockEdit(s, [{ sourceId: 'a', targetId: 'c' }], 0, 0, 2, true), 'Copy frame block'],
  ];
  it.each(steps)('%s is one undo step with its label, and undo restores the document', (_name, run, label) => {
    const store = storeOf(three());
    const before = store.state.document.value;
    run(store);
    expect(store.state.undoLabel.value).toBe(label);
    expect(store.state.status.value).toBe(label);
    expect(store.state.document.value).not.toBe(before);
    undoEdit(store);
    expect(JSON.stringify(store.state.document.value)).toBe(JSON.stringify(before));
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  const refusals: [string, (store: EditorStore) => void, string][] = [
    ['deleting a locked layer', (s) => deleteLayerEdit(s, 'b'), 'Error: Choose an unlocked layer and keep at least one layer.'],
    ['stacking a folder with a locked layer', (s) => stackFolderEdit(s, 'f', 'top'), 'Error: Unlock all folder layers before changing their stack order.'],
    ['deleting frames of a locked layer', (s) => deleteFramesEdit(s, { layerIds: ['b'], start: 0, end: 1 }), 'Error: Select existing, unlocked timeline layers.'],
    ['a copy dragged onto its own frames', (s) => moveFrameBlockEdit(s, [{ sourceId: 'a', targetId: 'a' }], 0, 4, 2, true), 'Error: The copy overlaps its source frames. Choose a separate destination.'],
    ['a mask without a layer below in its folder', (s) => setLayerMaskTypeEdit(s, 'b', true), 'Error: A mask needs a layer directly below it in the same folder.'],
  ];
  it.each(refusals)('%s changes nothing and shows the sentence', (_name, run, notice) => {
    const store = storeOf(three());
    const before = store.state.document.value;
    run(store);
    expect(store.state.document.value).toBe(before);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(store.state.notice.value).toBe(notice);
  });

  it('while live sampled artwork shows, rename still works but reordering and mask conversion are refused', () => {
    const store = storeOf(three());
    setLiveMotionView(store, true);
    moveLayerToEdgeEdit(store, 'a', 'top');
    expect(store.state.undoLabel.value).toBeUndefined();
    setLayerMaskTypeEdit(store, 'c', true);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(store.state.notice.value).toBe('This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….');
    renameLayerEdit(store, 'a', 'Walk');
    expect(store.state.undoLabel.value).toBe('Rename layer');
  });

  it('deleting a layer makes the top layer current; a duplicate becomes current', () => {
    const store = storeOf(three());
    setActiveLayer(store, 'c');
    deleteLayerEdit(store, 'c');
    expect(store.state.activeLayerId.value).toBe('b');
    duplicateLayerEdit(store, 'a');
    expect(store.state.activeLayerId.value).toBe(store.state.document.value.layers[1].id);
  });

  it('a new keyframe becomes the current frame with its shapes selected', () => {
    const store = storeOf(three());
    keyframeEdit(store, 'key', 'a', 2);
    expect(store.state.frame.value).toBe(2);
    expect(store.state.selection.value).toEqual(['r']);
  });

  it('copies frames to the clipboard and inserts them as one step', () => {
    const store = storeOf(three());
    selectFrames(store, { layerIds: ['a'], start: 0, end: 1 });
    copyFramesEdit(store);
    expect(store.state.status.value).toBe('Copied frames');
    expect(framesClipboard.value?.tracks).toHaveLength(1);
    selectFrames(store, { layerIds: ['c'], start: 2, end: 2 });
    pasteFramesEdit(store);
    expect(store.state.undoLabel.value).toBe('Insert copied frames');
    expect(store.state.document.value.duration).toBe(12);
    expect(ids(store.state.document.value)).toEqual(['a', 'b', 'c']);
  });

  it('a dropped block becomes the selection, its first target current and its start the current frame', () => {
    const store = storeOf(three());
    expect(moveFrameBlockEdit(store, [{ sourceId: 'a', targetId: 'c' }], 4, 4, 7)).toBe(true);
    expect([store.state.activeLayerId.value, store.state.frame.value]).toEqual(['c', 7]);
    expect(selectedFrames(store)).toEqual({ layerIds: ['c'], start: 7, end: 7 });
    const before = store.state.document.value;
    expect(moveFrameBlockEdit(store, [{ sourceId: 'c', targetId: 'c' }], 7, 7, 7)).toBe(false);
    expect(store.state.document.value).toBe(before);
  });

  it('frames with a tween are cut as an animated block and pasted at the current frame onto the rows from the current layer down', () => {
    const store = storeOf(tweened());
    cutFramesEdit(store, { layerIds: ['a'], start: 0, end: 4 });
    expect(store.state.undoLabel.value).toBe('Cut frames');
    expect(framesClipboard.value).toBeNull();
    expect(store.state.document.value.layers[0].liveMotionSpans).toBeUndefined();
    setActiveLayer(store, 'c');
    setCurrentFrame(store, 3);
    pasteFramesEdit(store);
    expect(store.state.undoLabel.value).toBe('Paste animated frame block');
    expect(store.state.document.value.layers[1].liveMotionSpans?.map((span) => [span.start, span.end])).toEqual([[3, 7]]);
    expect(selectedFrames(store)).toEqual({ layerIds: ['c'], start: 3, end: 7 });
    copyFramesEdit(store, { layerIds: ['c', 'a'], start: 3, end: 7 });
    setActiveLayer(store, 'a');
    const before = store.state.document.value;
    pasteFramesEdit(store);
    expect(store.state.notice.value).toBe('Error: Choose enough destination layers for the copied frame block.');
    expect(store.state.document.value).toBe(before);
  });
});

describe('a prepared timeline edit', () => {
  // Each row changes one thing the edit was prepared on while it prepares.
  const cases: { change: string; kind: TimelineEditKind; during: (store: EditorStore) => void; message: string }[] = [
    { change: 'the frame', kind: 'edit', during: (store) => setCurrentFrame(store, 3), message: 'The original timeline edit source or context changed. Try again.' },
    { change: 'the current layer', kind: 'edit', during: (store) => setActiveLayer(store, 'c'), message: 'The original timeline edit source or context changed. Try again.' },
    { change: 'the document', kind: 'movement', during: (store) => renameLayerEdit(store, 'a', 'Walk'), message: 'Timeline movement snapshot changed.' },
    { change: 'the frame selection', kind: 'movement', during: (store) => selectFrames(store, { layerIds: ['a'], start: 1, end: 2 }), message: 'Prepared timeline movement changed before publication.' },
    { change: 'the document', kind: 'deletion', during: (store) => renameLayerEdit(store, 'a', 'Walk'), message: 'The frame deletion snapshot changed.' },
    { change: 'the frame selection', kind: 'deletion', during: (store) => selectFrames(store, { layerIds: ['a'], start: 1, end: 2 }), message: 'The selected frames changed. Try deleting them again.' },
  ];
  it.each(cases)('is refused when $change changes while a $kind edit prepares', ({ kind, during, message }) => {
    const store = storeOf(three());
    const prepared = preparedTimelineEdit(store, kind, (project) => {
      during(store);
      return { ...project, duration: 12 };
    });
    expect(() => prepared(store.state.document.value)).toThrow(message);
  });

  it('lets one edit prepare at a time and answers the candidate when nothing changed', () => {
    const store = storeOf(three());
    let inner: unknown;
    const prepared = preparedTimelineEdit(store, 'edit', (project) => {
      try {
        preparedTimelineEdit(store, 'movement', (again) => again)(project);
      } catch (error) {
        inner = error;
      }
      return { ...project, duration: 12 };
    });
    expect(prepared(store.state.document.value).duration).toBe(12);
    expect((inner as Error).message).toBe('Timeline movement is already preparing.');
    const keyframe = preparedTimelineEdit(store, 'edit', (project) => preparedTimelineEdit(store, 'keyframe', (again) => again)(project));
    expect(() => keyframe(store.state.document.value)).toThrow('Keyframe command is already preparing.');
    // The flag is released also when a preparation fails.
    expect(() => preparedTimelineEdit(store, 'edit', () => { throw new Error('refused'); })(store.state.document.value)).toThrow('refused');
    expect(preparedTimelineEdit(store, 'edit', (project) => project)(store.state.document.value)).toBe(store.state.document.value);
  });
});
