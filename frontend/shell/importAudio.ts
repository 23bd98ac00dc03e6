// "Import audio...": the menu opens the dialog (a new generation of it each
// time, stopping playback); its import runs while the dialog stays open and
// no other work holds the editor.
import { importAudioFile } from '../sound/audioImportEdit';
import { shellPlayback } from './playback';
import { stageGesture, working, type ShellState } from './shellState';
import { audioImportExclusion } from './editorMode';

declare module './shellState' {
  interface WindowAudio {
    /** Raised each time the "Import audio..." dialog opens. */
    importGeneration?: number;
    /** The file the open import dialog starts with. */
    importFile?: File | null;
  }
}

/** Opens the dialog, with `file` already chosen when one was dropped or picked into the library. */
export function openAudioImportDialog(shell: ShellState, origin: HTMLElement | null, file: File | null = null): void {
  const audio = shell.window.audio;
  audio.importGeneration = (audio.importGeneration ?? 0) + 1;
  audio.importFile = file;
  shellPlayback(shell).stop();
  shell.openMenu.value = null;
  shell.dialogReturn.value = origin;
  shell.dialog.value = 'audioImport';
}

/** The file the open dialog starts with, if one was dropped or picked into the library. */
export function audioImportChosenFile(shell: ShellState): File | null {
  return shell.window.audio.importFile ?? null;
}

function otherWorkRunning(shell: ShellState): boolean {
  return (
    working(shell) ||
    stageGesture(shell) ||
    shell.mode.excludes(audioImportExclusion).value ||
    shell.current.value.state.liveMotionView.value
  );
}

export function importAudio(shell: ShellState, file: File, signal: AbortSignal): Promise<void> {
  const generation = shell.window.audio.importGeneration;
  return importAudioFile(
    {
      store: () => shell.current.value,
      blocked: () => otherWorkRunning(shell),
      dialog: () => (shell.dialog.value === 'audioImport' ? shell.window.audio.importGeneration ?? generation : undefined),
      libraryFolder: () => shell.libraryFolder.value,
    },
    file,
    signal,
  );
}
