import { describe, expect, it } from 'vitest';
import { applyEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { createShellState, editorBusy, newDocumentName, openNewDocumentTab, updateBlockReason } from './shellState';

describe('newDocumentName', () => {
  it.each([
    [[], 'Untitled'],
    [['Untitled'], 'Untitled 2'],
    [['Untitled', 'Untitled 2', 'Untitled 4'], 'Untitled 3'],
    [['Untitled 2'], 'Untitled'],
  ])('%j → %s', (taken, name) => {
    expect(newDocumentName(taken)).toBe(name);
  });
});

describe('updateBlockReason', () => {
  it('refuses while a background tab has unsaved changes, then while the editor is busy', () => {
    const shell = createShellState(createEditorStore());
    const background = shell.current.value;
    openNewDocumentTab(shell);
    expect(updateBlockReason(shell)).toBeNull();

    applyEdit(background, 'Rename', (document) => void (document.name = 'Changed'));
    expect(updateBlockReason(shell)).toBe('Save your open projects before installing the update.');

    const clean = createShellState(createEditorStore());
    clean.desktopScreen.value = 'update';
    expect(editorBusy(clean)).toBe(true);
    expect(updateBlockReason(clean)).toBeNull();
    clean.mode.setTimelinePlaying(true);
    expect(updateBlockReason(clean)).toBe('Finish the active editor operation before installing the update.');
  });
});

describe('"Automatically refresh remembered endpoints this session"', () => {
  it('is off at start; turned on, an end-key edit regenerates a span not marked for automatic refresh', () => {
    const document = minimalProject();
    document.layers = [
      {
        id: 'track',
        name: 'Track',
        visible: true,
        locked: false,
        keys: [
          { frame: 0, shapes: [rectangle('a', { x: 0 })] },
          { frame: 4, shapes: [rectangle('a', { x: 40 })] },
        ],
      },
    ];
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    const shell = createShellState(createEditorStore(document));
    const store = shell.current.value;
    const middle = () => store.state.document.value.layers[0].keys.find((key) => key.frame === 2)!.shapes[0].x;
    const moveEnd = (x: number) => applyEdit(store, 'Move end', (draft) => void (draft.layers[0].keys.find((key) => key.frame === 4)!.shapes[0].x = x));
    expect(shell.refreshAllEndpoints.value).toBe(false);
    moveEnd(80);
    expect(middle()).toBe(20);
    shell.refreshAllEndpoints.value = true;
    moveEnd(120);
    expect(middle()).toBe(60);
  });
});
