// "Embed project font": the File menu opens the dialog; its import reads the
// chosen file into a font asset on a copy of the document and, when nothing
// moved during the file read and the face load, commits it as one undo step.
import { cloneJson } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import { newId } from '../document/project';
import type { Project } from '../document/records';
import { importFontFile } from '../text/projectFonts';
import { restoreEditorFocus } from './dialogs';
import { stageGesture, working, type ShellState } from './shellState';

const generations = new WeakMap<ShellState, number>();

/** Opens the font dialog, a new generation of it; closing it returns the focus to the File menu. */
export function openFontDialog(shell: ShellState): void {
  generations.set(shell, (generations.get(shell) ?? 0) + 1);
  shell.openMenu.value = null;
  shell.dialogReturn.value = globalThis.document?.querySelector<HTMLElement>('button[data-application-menu="File"]') ?? null;
  shell.dialog.value = 'fontImport';
}

function otherWorkRunning(shell: ShellState): boolean {
  const work = shell.work;
  return (
    shell.dialog.value !== 'fontImport' ||
    working(shell) ||
    stageGesture(shell) ||
    work.queuedDrawing.value ||
    work.penPath.value ||
    work.symbolInPlace.value ||
    work.symbolWorkspace.value ||
    work.libraryRename.value ||
    work.sampledMotion.value ||
    work.liveSession.value ||
    work.testMovie.value ||
    work.playing.value ||
    shell.current.value.state.liveMotionView.value
  );
}

export async function embedProjectFont(shell: ShellState, file: File, name: string): Promise<void> {
  if (otherWorkRunning(shell)) throw new Error('Finish the current edit before embedding a font.');
  const store = shell.current.value;
  const source = capturePreparedSource(store);
  const generation = generations.get(shell);
  const folder = store.state.folder.value;
  const manifest = store.state.manifest.value;
  const copy = cloneJson(source.document) as Project;
  const asset = await importFontFile(file, name, newId());
  copy.assets = [...copy.assets, asset];
  const changed = 'The project or font dialog changed. Open the font import again.';
  if (
    shell.current.value !== store ||
    generations.get(shell) !== generation ||
    store.state.folder.value !== folder ||
    store.state.manifest.value !== manifest ||
    otherWorkRunning(shell)
  ) {
    throw new Error(changed);
  }
  commitPreparedEdit(store, source, copy, 'Embed project font', changed);
  shell.dialogReturn.value = null;
  shell.dialog.value = null;
  restoreEditorFocus(shell, null);
}
