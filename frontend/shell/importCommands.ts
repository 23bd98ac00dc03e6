// The shell's side of import and drop: what holds the stage or the Library,
// the file picker of File > Import, the stage's drag and drop handlers, and
// the Library's and Trace bitmap's hooks into the shell.
import { showNotice } from '../document/editorView';
import { multiFrameSession } from '../selection/multiFrameSession';
import { errorText, LIVE_VIEW_READ_ONLY } from '../document/editPipeline';
import { frameInMotion } from '../selection/artworkPlacement';
import { editorHeldReason, REASON_LAYER_HIDDEN, REASON_LAYER_LOCKED, REASON_NOT_NOW } from './commandReasons';
import type { Point } from '../document/records';
import { placeBitmap, type BitmapPlacementEnvironment } from '../selection/bitmapPlacement';
import { AUDIO_IMPORT_NEEDS_FOLDER, IMAGE_IMPORT_ACCEPT, importLibraryFiles } from '../selection/libraryImport';
import { dragOverStage, dropFilesOnStage, dropOnStage, importFilesToStage, stageTakesDrop, type StageDropEnvironment } from '../selection/stageDrop';
import { traceSource, type TraceEnvironment } from '../selection/traceBitmapApply';
import { anyDialogOpen, editorBusy, reportStatus, stageGesture, working, type ShellState } from './shellState';
import { runToolCommand } from './stageTools';
import { AUDIO_IMPORT_ACCEPT } from '../sound/audioImport';
import { openAudioImportDialog } from './importAudio';
import { libraryExclusion, stageDropExclusion, symbolEditingExclusion } from './editorMode';

const symbolEditing = (shell: ShellState) => shell.mode.excludes(symbolEditingExclusion).value;

/**
 * A gesture, queued drawing, Pen path, dialog, the symbol workspace, text
 * editing, Test Movie, playback, live, sampled or multi-frame editing. A
 * symbol edited in place takes drops: its scene is the stage's document.
 */
export function stageDropBlocked(shell: ShellState): boolean {
  return (
    stageGesture(shell) ||
    shell.mode.excludes(stageDropExclusion).value ||
    anyDialogOpen(shell) ||
    multiFrameSession(shell.current.value).on.value ||
    shell.current.value.state.liveMotionView.value
  );
}

export function stageDropEnvironment(shell: ShellState): StageDropEnvironment {
  return {
    blocked: stageDropBlocked(shell),
    working: working(shell),
    libraryFolder: shell.libraryFolder.value,
    selectTool: () => void runToolCommand(shell, 'select'),
  };
}

export function traceEnvironment(shell: ShellState): TraceEnvironment {
  return { symbolEditing: symbolEditing(shell), multiFrameEditing: shell.mode.session('crossLayerSelection').value || multiFrameSession(shell.current.value).on.value };
}

export function bitmapPlacementEnvironment(shell: ShellState): BitmapPlacementEnvironment {
  // The symbol workspace has its own stage; a symbol edited in place is the stage's document, and takes the bitmap there.
  return { busy: working(shell) || stageGesture(shell) || shell.mode.session('symbolWorkspace').value, symbolEditing: symbolEditing(shell), selectTool: () => void runToolCommand(shell, 'select') };
}

/** Shows a refusal in the error line under the document tabs. */
function report(shell: ShellState, error: unknown): void {
  showNotice(shell.current.value, new Error(errorText(error).replace(/^Error: /, '')));
}

/** Runs an import and shows its refusal. */
export function reportImport(shell: ShellState, work: Promise<unknown>): Promise<void> {
  return work.then(
    () => undefined,
    (error) => report(shell, error),
  );
}

/** Something else holds the editor: an operation, a gesture, drawing work, playback, a dialog or a symbol or live-motion session. */
export function libraryBlocked(shell: ShellState): boolean {
  return (
    working(shell) ||
    stageGesture(shell) ||
    shell.mode.excludes(libraryExclusion).value ||
    shell.dialog.value !== null ||
    shell.desktopScreen.value !== null ||
    shell.workspacesOpen.value ||
    shell.shortcutsOpen.value ||
    shell.current.value.state.liveMotionView.value
  );
}

/** An edit blocks importing into the Library: the panel is held, or an item is being renamed or moved. */
export function libraryImportBlocked(shell: ShellState): boolean {
  return libraryBlocked(shell) || shell.mode.gesture('libraryRename').value;
}

export function importIntoLibrary(shell: ShellState, files: readonly File[]): Promise<void> {
  const store = shell.current.value;
  return reportImport(
    shell,
    importLibraryFiles(store, files, {
      blocked: libraryImportBlocked(shell),
      folderId: shell.libraryFolder.value,
      importAudio: (file) => openAudioImportDialog(shell, null, file),
    }),
  );
}

/** Opens the platform's file picker for images and SVG files (and, for the library, sound files). */
export function chooseImageFiles(onChosen: (files: File[]) => void, accept = IMAGE_IMPORT_ACCEPT): void {
  const input = document.createElement('input');
  input.type = 'file';
  input.multiple = true;
  input.accept = accept;
  input.hidden = true;
  // Kept in the page until the choice arrives: a web view may drop a detached picker, and its choice with it.
  document.body.append(input);
  const settle = () => input.remove();
  input.addEventListener('change', () => {
    settle();
    onChosen(Array.from(input.files ?? []));
  }, { once: true });
  input.addEventListener('cancel', settle, { once: true });
  input.click();
}

export function importToStage(shell: ShellState): void {
  chooseImageFiles((files) => {
    const store = shell.current.value;
    void reportImport(shell, importFilesToStage(store, files, stageDropEnvironment(shell), () => shell.libraryFolder.value));
  });
}

/**
 * File > Import to library: images, and sound files where the document has
 * a project folder to store them. Without one the picker offers images only,
 * and the status line says why before the user picks.
 */
export function importToLibrary(shell: ShellState): void {
  const takesAudio = shell.current.value.state.folder.value !== null;
  if (!takesAudio) reportStatus(shell, `Choose images to import. ${AUDIO_IMPORT_NEEDS_FOLDER}`);
  chooseImageFiles((files) => void importIntoLibrary(shell, files), takesAudio ? `${IMAGE_IMPORT_ACCEPT},${AUDIO_IMPORT_ACCEPT}` : IMAGE_IMPORT_ACCEPT);
}

export function importToStageBlocked(shell: ShellState): boolean {
  return !stageTakesDrop(shell.current.value, stageDropEnvironment(shell), false);
}

/** Why File › Import to stage… cannot place artwork now, or null when it can. */
export function importToStageRefusal(shell: ShellState): string | null {
  if (!importToStageBlocked(shell)) return null;
  const store = shell.current.value;
  const state = store.state;
  if (state.liveMotionView.value) return LIVE_VIEW_READ_ONLY;
  const held = editorHeldReason(shell);
  if (held !== null) return held;
  if (multiFrameSession(store).on.value) return 'Turn off "Move multiple frames" first.';
  if (state.groupScope.value.length > 0) return 'Leave the group you are editing first.';
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (!layer || layer.locked) return REASON_LAYER_LOCKED;
  if (!layer.visible) return REASON_LAYER_HIDDEN;
  if (frameInMotion(layer, state.frame.value)) return IMPORT_INSIDE_TWEEN;
  return REASON_NOT_NOW;
}

/** Why File › Import to library… must wait, for its tooltip while it shows disabled. */
export function libraryImportRefusal(shell: ShellState): string {
  if (shell.current.value.state.liveMotionView.value) return LIVE_VIEW_READ_ONLY;
  const held = editorHeldReason(shell);
  if (held !== null) return held;
  if (shell.mode.gesture('libraryRename').value) return 'Finish renaming the library item first.';
  if (shell.mode.gesture('libraryDrag').value || shell.mode.gesture('timelineDrag').value) return 'Finish the drag first.';
  return REASON_NOT_NOW;
}

export const IMPORT_INSIDE_TWEEN = 'The current frame lies inside a tween of the current layer. Import on a frame outside the tween or on another layer.';

export function traceBitmapUnavailable(shell: ShellState): boolean {
  return editorBusy(shell) || traceSource(shell.current.value, traceEnvironment(shell)) === undefined;
}

/** "Place bitmap on stage" or "Apply bitmap fill" of a library bitmap. */
export function placeLibraryBitmap(shell: ShellState, assetId: string, place: boolean): void {
  try {
    placeBitmap(shell.current.value, assetId, place, bitmapPlacementEnvironment(shell));
  } catch (error) {
    report(shell, error);
  }
}

/** Wires the stage area's drag and drop; answers the remover. */
export function installStageDrop(shell: ShellState, area: HTMLElement, documentPoint: (event: { clientX: number; clientY: number }) => Point): () => void {
  const over = (event: DragEvent) => dragOverStage(event, shell.current.value, stageDropEnvironment(shell));
  const drop = (event: DragEvent) => {
    const store = shell.current.value;
    const point = documentPoint(event);
    void reportImport(shell, dropOnStage(event, store, point, stageDropEnvironment(shell), () => shell.libraryFolder.value));
  };
  area.addEventListener('dragover', over);
  area.addEventListener('drop', drop);
  return () => {
    area.removeEventListener('dragover', over);
    area.removeEventListener('drop', drop);
  };
}

/** A file drop the desktop host delivers: the drop point in the page and each file's name and bytes. */
export interface HostFileDrop {
  x: number;
  y: number;
  files: { name: string; base64: string }[];
}

declare global {
  interface Window {
    __tavrinDroppedFiles?: (drop: HostFileDrop) => void;
  }
}

function fileOf(entry: { name: string; base64: string }): File {
  const text = atob(entry.base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  const type = /\.svg$/i.test(entry.name) ? 'image/svg+xml' : '';
  return new File([bytes], entry.name, { type });
}

/**
 * The sentence for files of a host drop that arrived without their bytes
 * (the host sends no bytes for a file it cannot read or of over 4,000,000
 * bytes), or null when every file came whole.
 */
export function unreadDropMessage(files: readonly { name: string; base64: string }[]): string | null {
  const unread = files.filter((entry) => entry.base64 === '').map((entry) => `"${entry.name}"`);
  if (unread.length === 0) return null;
  const names = unread.length === 1 ? unread[0] : `${unread.slice(0, -1).join(', ')} and ${unread.at(-1)}`;
  return `${names} could not be taken from the drop: a dropped file must be readable and at most 4 MB. Choose larger files with File › Import to library… instead.`;
}

/**
 * Receives the files the desktop host's drop target delivers: over the
 * Library they are imported into it, over the stage imported and placed at
 * the drop point. Answers the remover.
 */
export function receiveHostFileDrops(shell: ShellState, documentPoint: (event: { clientX: number; clientY: number }) => Point): () => void {
  const receive = (drop: HostFileDrop) => {
    const unread = unreadDropMessage(drop.files);
    if (unread) showNotice(shell.current.value, new Error(unread));
    const files = drop.files.filter((entry) => entry.base64 !== '').map(fileOf);
    if (files.length === 0) return;
    const over = document.elementFromPoint(drop.x, drop.y);
    if (over?.closest('.library-panel')) {
      void importIntoLibrary(shell, files);
      return;
    }
    if (!over?.closest('.drawing-stage-viewport')) return;
    const store = shell.current.value;
    const point = documentPoint({ clientX: drop.x, clientY: drop.y });
    void reportImport(shell, dropFilesOnStage(store, files, point, stageDropEnvironment(shell), () => shell.libraryFolder.value));
  };
  window.__tavrinDroppedFiles = receive;
  return () => {
    if (window.__tavrinDroppedFiles === receive) delete window.__tavrinDroppedFiles;
  };
}
