import { describe, expect, it } from 'vitest';
import { startCanvasResize } from '../document/documentSettings';
import { createEditorStore } from '../document/editorStore';
import { holdEditor } from '../document/editorView';
import { commandEnabled, editorCommand, runCommand } from './commands';
import { createShellState, type ShellState } from './shellState';

describe('Window > Scenes…', () => {
  const scenes = editorCommand('scenes');

  it.each<[string, (shell: ShellState) => void]>([
    ['an operation holds the editor', (shell) => void holdEditor(shell.current.value, 'Saving')],
    ['another dialog is open', (shell) => void (shell.dialog.value = 'preferences')],
    ['the stage size is being resized', (shell) => void startCanvasResize(shell.current.value, false)],
    ['artwork is being simplified', (shell) => shell.mode.setBusy('simplification', true)],
    ['playback runs', (shell) => shell.mode.setTimelinePlaying(true)],
  ])('is refused while %s', (_case, arrange) => {
    const shell = createShellState(createEditorStore());
    arrange(shell);
    expect(commandEnabled(scenes, { shell, origin: null })).toBe(false);
    expect(runCommand(scenes, { shell, origin: null })).toBe(false);
    expect(shell.dialog.value).not.toBe('scenes');
  });

  it('opens the dialog, closing the open menu and remembering where the focus returns', () => {
    const shell = createShellState(createEditorStore());
    shell.openMenu.value = 'Window';
    const origin = {} as HTMLElement;
    expect(runCommand(scenes, { shell, origin })).toBe(true);
    expect([shell.dialog.value, shell.openMenu.value, shell.dialogReturn.value]).toEqual(['scenes', null, origin]);
  });
});
