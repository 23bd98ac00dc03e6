import { describe, expect, it } from 'vitest';
import { applyEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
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
    clean.work.playing.value = true;
    expect(updateBlockReason(clean)).toBe('Finish the active editor operation before installing the update.');
  });
});
