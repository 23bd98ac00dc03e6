import { sourceFiles } from '../base/frontendSourceFiles';
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { createEditorStore } from './editorStore';
import { applyEdit } from './editPipeline';
import { holdEditor, setActiveLayer, setCurrentFrame, showNotice } from './editorView';

const frontendRoot = join(__dirname, '..');
/** The only files that may take the editor state's write access: the store, the pipeline and the view setters. */
const writers = new Set(['document/editorStore.ts', 'document/editPipeline.ts', 'document/editorView.ts']);

/** Every non-test source file with its text, by path from the front end's root. */
const sources = () =>
  sourceFiles(frontendRoot).map((file) => ({ file: relative(frontendRoot, file).split('\\').join('/'), text: readFileSync(file, 'utf8') }));

/** What only the pipeline itself may do, and what the editor shell leaves to the named edits below it. */
const pipelineOnly: [string, RegExp, (file: string) => boolean][] = [
  ['writes the document, its history, revision or dirty flag', /\.(document|history|historyRevision|revision|dirty)\.value\s*(=(?!=)|\+=|-=)/, (file) => file === 'document/editPipeline.ts'],
  ['changes the installed document in place', /(\bdelete\s+[\w.]*\.document\.value\b|\.document\.value(\.[\w$]+|\[[^\]]*\])+\s*(=(?!=)|\+=|-=))/, () => false],
  ['records an undo step past the pipeline\'s guards', /\b(recordEdit|commitEdit)\s*\(/, (file) => file === 'document/editPipeline.ts'],
  ['runs an edit inline in the editor shell', /\b(applyEdit|applyValidatedEdit|commitPreparedEdit|capturePreparedSource)\b/, (file) => !file.startsWith('shell/')],
];


describe('editor store', () => {
  it('starts clean with the first layer active and the initial status', () => {
    const store = createEditorStore();
    const { state } = store;
    expect([state.revision.value, state.dirty.value, state.status.value, state.notice.value]).toEqual([0, false, 'Ready · Draw your first shape', '']);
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
    const offenders = sources()
      .filter(({ file, text }) => !writers.has(file) && /\beditorWrites\b/.test(text))
      .map(({ file }) => file);
    // Outside the pipeline, change the view, the busy state, the status and the notice through editorView.ts.
    expect(offenders, 'use the setters of document/editorView.ts instead of editorWrites').toEqual([]);
  });

  it.each(pipelineOnly)('no file but the pipeline %s', (_what, pattern, allowed) => {
    const offenders = sources()
      .filter(({ file, text }) => !allowed(file) && pattern.test(text))
      .map(({ file }) => file);
    expect(offenders).toEqual([]);
  });

  it('an installed document cannot be changed in place', () => {
    const store = createEditorStore();
    applyEdit(store, 'Rename document', (document) => void (document.name = 'A'));
    const installed = store.state.document.value;
    expect(() => {
      (installed as { name: string }).name = 'B';
    }).toThrow(TypeError);
    expect(() => installed.layers.push(installed.layers[0])).toThrow(TypeError);
    expect(installed.name).toBe('A');
  });
});
