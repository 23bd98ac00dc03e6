import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import { setActiveLayer, setLiveMotionView } from '../document/editorView';
import type { Project } from '../document/records';
import { ids, timelineProject } from './fixtures';
import {
  copyFramesEdit,
  deleteFramesEdit,
  deleteLayerEdit,
  duplicateLayerEdit,
  folderLayersEdit,
  insertFrameEdit,
  keyframeEdit,
  removeKeyframesEdit,
  moveLayerToEdgeEdit,
  pasteFramesEdit,
  renameLayerEdit,
  reorderLayersEdit,
  setLayerMaskTypeEdit,
  stackFolderEdit,
} from './timelineEdits';
import { framesClipboard, selectFrames } from './timelineState';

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

  it('while live sampled artwork shows, rename still works but reordering is refused', () => {
    const store = storeOf(three());
    setLiveMotionView(store, true);
    moveLayerToEdgeEdit(store, 'a', 'top');
    expect(store.state.undoLabel.value).toBeUndefined();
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
});
