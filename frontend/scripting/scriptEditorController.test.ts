import { describe, expect, it } from 'vitest';
import { restoreStep } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { addSceneAction, runSceneEdit } from '../document/sceneEdits';
import { createScriptEditorController } from './scriptEditorController';

function setUp() {
  const store = createEditorStore();
  const errors: string[] = [];
  const statuses: string[] = [];
  const editor = createScriptEditorController({
    current: () => store,
    editing: () => false,
    showError: (text) => errors.push(text),
    showStatus: (text) => statuses.push(text),
    closeDialogs: () => undefined,
  });
  store.services.beforeSceneSwitch = (tab, previous, next) => editor.switchScene(tab, previous, next);
  return { store, editor, errors, statuses, scripts: () => store.state.document.value.frameScripts, tabs: () => editor.workspaceOf(store).value.tabs };
}

/** A panel whose flush applies the draft, or fails to when `refuse` is set, as the frame source editor does. */
function attachPanel(editor: ReturnType<typeof setUp>['editor'], refuse = { value: false }) {
  editor.panel.current = {
    isComposing: () => false,
    close: async () => undefined,
    flush: () => {
      if (editor.draft.value === (editor.savedSource.value ?? '')) return true;
      if (refuse.value) return false;
      editor.commitFrameSource(editor.draft.value);
      return true;
    },
  };
  return refuse;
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

  it.each([
    ['applied', false, { path: 'Frames/Frame 4', original: 'b = 2;', text: 'b = 2;' }],
    ['refused', true, { path: 'Frames/Frame 4', original: 'a = 1;', text: 'b = 2;' }],
  ])('keeps the draft of the frame it leaves as a workspace tab, %s on the way, and takes it back on return', (_, refused, tab) => {
    const { store, editor, tabs } = setUp();
    attachPanel(editor, { value: refused });
    editor.openFrameScript(3);
    editor.commitFrameSource('a = 1;');
    editor.draft.value = 'b = 2;';
    editor.openFrameScript(5);
    expect(tabs()).toEqual([tab]);
    expect([editor.frame.value, editor.draft.value, editor.savedSource.value]).toEqual([5, '', null]);
    editor.openFrameScript(3);
    expect(tabs()).toEqual([{ path: 'Frames/Frame 6', original: null, text: '' }]);
    expect([editor.frame.value, editor.draft.value, editor.savedSource.value]).toEqual([3, 'b = 2;', tab.original]);
    expect(store.state.document.value.frameScripts).toEqual([{ frame: 3, source: tab.original }]);
  });

  it('skips a saved source location when it opens an unapplied draft and says so', () => {
    const { editor, statuses } = setUp();
    attachPanel(editor, { value: true });
    editor.openFrameScript(1);
    editor.commitFrameSource('x = 1;');
    editor.draft.value = 'x = 2;';
    editor.openFrameScript(2);
    editor.openFrameScript(1, { line: 1, column: 1, source: 'x = 1;' });
    expect([editor.draft.value, editor.selection.value]).toEqual(['x = 2;', null]);
    expect(statuses).toEqual(['Opened the unapplied draft. The saved source location was skipped.']);
  });

  it('gives an attached script to an open frame tab of that frame that had none', () => {
    const { editor, tabs } = setUp();
    attachPanel(editor);
    editor.openFrameScript(2);
    editor.openFrameScript(4);
    expect(tabs()).toEqual([{ path: 'Frames/Frame 3', original: null, text: '' }]);
    editor.openFrameScript(2, null, true);
    expect([editor.frame.value, editor.draft.value, editor.savedSource.value]).toEqual([2, '// Code goes here.\n', '// Code goes here.\n']);
  });

  it('keeps each scene\'s frame tabs while another scene is shown and restores them on return', () => {
    const { store, editor, tabs } = setUp();
    attachPanel(editor);
    const first = store.state.document.value.scenes?.activeId ?? 'main';
    editor.openFrameScript(1);
    editor.draft.value = 'one();';
    editor.openFrameScript(2);
    editor.workspaceOf(store).value = { ...editor.workspaceOf(store).value, tabs: [...tabs(), { path: 'scripts/a.ts', text: '', original: null }] };
    const add = addSceneAction();
    expect(runSceneEdit(store, add)).toBe('');
    expect(runSceneEdit(store, { kind: 'open', id: add.id })).toBe('');
    expect(editor.open.value).toBe(false);
    expect(tabs().map((tab) => tab.path)).toEqual(['scripts/a.ts']);
    expect(runSceneEdit(store, { kind: 'open', id: first })).toBe('');
    expect(tabs().map((tab) => tab.path)).toEqual(['scripts/a.ts', 'Frames/Frame 2', 'Frames/Frame 3']);
  });
});
