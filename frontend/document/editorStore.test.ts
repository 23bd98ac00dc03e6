import { sourceFiles } from '../base/frontendSourceFiles';
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { createEditorStore, INITIAL_STATUS } from './editorStore';
import { applyEdit } from './editPipeline';
import { holdEditor, setActiveLayer, setCurrentFrame, showNotice } from './editorView';

const frontendRoot = join(__dirname, '..');
/** The edit pipeline and the commands built on it: the only writers of the editor state. */
const writers = new Set([
  'document/editorStore.ts',
  'document/editPipeline.ts',
  'document/editorView.ts',
  'document/sceneEdits.ts',
  'document/documentSettings.ts',
  'document/documentFiles.ts',
]);


describe('editor store', () => {
  it('starts clean with the first layer active and the initial status', () => {
    const store = createEditorStore();
    const { state } = store;
    expect([state.revision.value, state.dirty.value, state.status.value, state.notice.value]).toEqual([0, false, INITIAL_STATUS, '']);
    expect(state.activeLayerId.value).toBe(state.document.value.layers[0].id);
    expect(state.document.value.layers[0].drawingMode).toBe('merge');
  });

  it('derives the undo label from the history', () => {
    const store = createEditorStore();
    expect(store.state.undoLabel.value).toBeUndefined();
    applyEdit(store, 'Rename document', (document) => void (document.name = 'A'));
    expect(store.state.undoLabel.value).toBe('Rename document');
  });

  it('changes the view and the notice through its setters', () => {
    const store = createEditorStore();
    setCurrentFrame(store, 500);
    expect(store.state.frame.value).toBe(47);
    setActiveLayer(store, 'missing');
    expect(store.state.activeLayerId.value).toBe(store.state.document.value.layers[0].id);
    showNotice(store, new Error('Broken.'));
    expect(store.state.notice.value).toBe('Error: Broken.');
    const release = holdEditor(store, 'save');
    expect(() => holdEditor(store, 'open')).toThrow('The editor is busy with save.');
    expect(applyEdit(store, 'X', (document) => void (document.name = 'X'))).toBeUndefined();
    release();
    expect(store.state.busy.value).toBe('');
  });

  it('only the edit pipeline and its commands write the editor state', () => {
    const offenders = sourceFiles(frontendRoot)
      .map((file) => relative(frontendRoot, file).split('\\').join('/'))
      .filter((file) => !writers.has(file) && /\beditorWrites\b/.test(readFileSync(join(frontendRoot, file), 'utf8')));
    // Outside the pipeline, change the view, the busy state, the status and the notice through editorView.ts.
    expect(offenders, 'use the setters of document/editorView.ts instead of editorWrites').toEqual([]);
  });
});
