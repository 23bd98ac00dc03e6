import { describe, expect, it } from 'vitest';
import { restoreStep } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { createScriptEditorController } from './scriptEditorController';

function setUp() {
  const store = createEditorStore();
  const errors: string[] = [];
  const editor = createScriptEditorController({ current: () => store, editing: () => false, showError: (text) => errors.push(text), closeDialogs: () => undefined });
  return { store, editor, errors, scripts: () => store.state.document.value.frameScripts };
}

describe('script editor controller', () => {
  it('attaches the default text to a frame without a script as one undo step and opens it floating', () => {
    const { store, editor, scripts } = setUp();
    editor.openFrameScript(2, null, true);
    expect(scripts()).toEqual([{ frame: 2, source: '// Code goes here.\n' }]);
    expect(store.state.status.value).toBe('Attach frame source');
    expect([editor.open.value, editor.floating.value, editor.frame.value, editor.draft.value, editor.savedSource.value]).toEqual([true, true, 2, '// Code goes here.\n', '// Code goes here.\n']);
  });

  it('only opens a frame that already has a script', () => {
    const { store, editor, scripts } = setUp();
    editor.openFrameScript(1, null, true);
    const revision = store.state.revision.value;
    editor.closeScriptEditor();
    editor.openFrameScript(1, null, true);
    expect(store.state.revision.value).toBe(revision);
    expect(scripts()).toHaveLength(1);
  });

  it('applies and removes the frame script as labelled undo steps', () => {
    const { store, editor, scripts } = setUp();
    editor.openFrameScript(0);
    editor.commitFrameSource('timeline.stop();');
    expect(scripts()).toEqual([{ frame: 0, source: 'timeline.stop();' }]);
    expect(store.state.status.value).toBe('Apply frame source');
    const revision = store.state.revision.value;
    editor.commitFrameSource('timeline.stop();');
    expect(store.state.revision.value).toBe(revision);
    editor.commitFrameSource(null);
    expect(scripts()).toBeUndefined();
    expect(store.state.status.value).toBe('Remove frame source');
  });

  it('refuses to apply over a script that an undo changed, until the frame is reopened', () => {
    const { store, editor, scripts } = setUp();
    editor.openFrameScript(0);
    editor.commitFrameSource('state.a = 1;');
    restoreStep(store, false);
    expect(() => editor.commitFrameSource('state.a = 2;')).toThrow('Frame source changed. Close and reopen this editor before saving.');
    expect(scripts()).toBeUndefined();
    editor.closeScriptEditor();
    editor.openFrameScript(0);
    editor.commitFrameSource('state.a = 2;');
    expect(scripts()).toEqual([{ frame: 0, source: 'state.a = 2;' }]);
  });

  it('passes on the document refusal of a frame script that breaks the budget', () => {
    const { editor } = setUp();
    editor.openFrameScript(0);
    expect(() => editor.commitFrameSource('x'.repeat(262_145))).toThrow('Invalid project: frame script source');
  });

  it('keeps the scratchpad text between openings and never applies it', () => {
    const { editor } = setUp();
    editor.openScratchpad();
    expect(editor.draft.value).toBe('const count = state.count;\nstate.count = typeof count === "number" ? count + 1 : 1;\ntimeline.stop();');
    editor.draft.value = 'timeline.play();';
    expect(() => editor.commitFrameSource('x')).toThrow('Scratchpad has no frame target.');
    editor.closeScriptEditor();
    editor.openScratchpad();
    expect(editor.draft.value).toBe('timeline.play();');
  });
});
