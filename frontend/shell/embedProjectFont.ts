// "Embed project font": the File menu opens the dialog (a new generation of
// it each time); its import embeds the file while the dialog stays the open
// one and no other editing runs, then closes it with the focus on the stage.
import { embedFontFile } from '../text/fontEmbedding';
import { restoreEditorFocus } from './dialogs';
import { stageGesture, working, type ShellState } from './shellState';
import { fontImportExclusion } from './editorMode';

declare module './shellState' {
  interface WindowFonts {
    /** Raised each time the "Embed project font" dialog opens. */
    embedGeneration?: number;
  }
}

/** Opens the font dialog, a new generation of it; closing it returns the focus to the File menu. */
export function openFontDialog(shell: ShellState): void {
  shell.window.fonts.embedGeneration = (shell.window.fonts.embedGeneration ?? 0) + 1;
  shell.openMenu.value = null;
  shell.dialogReturn.value = globalThis.document?.querySelector<HTMLElement>('button[data-application-menu="File"]') ?? null;
  shell.dialog.value = 'fontImport';
}

function otherWorkRunning(shell: ShellState): boolean {
  return (
    shell.dialog.value !== 'fontImport' ||
    working(shell) ||
    stageGesture(shell) ||
    shell.mode.excludes(fontImportExclusion).value ||
    shell.current.value.state.liveMotionView.value
  );
}

export async function embedProjectFont(shell: ShellState, file: File, name: string): Promise<void> {
  await embedFontFile(
    { store: () => shell.current.value, generation: () => shell.window.fonts.embedGeneration, blocked: () => otherWorkRunning(shell) },
    file,
    name,
  );
  shell.dialogReturn.value = null;
  shell.dialog.value = null;
  restoreEditorFocus(shell, null);
}
