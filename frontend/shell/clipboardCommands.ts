// The clipboard in the editor shell: the Edit menu's copy, cut, paste and
// duplicate items, the system clipboard items, and the page's copy, cut and
// paste events. A copy or cut on the stage marks the system clipboard with
// this page's token, so that the ordinary paste key brings back the tab's own
// clipboard; anything else on the clipboard is pasted as SVG artwork, an
// image or text.
import { isTextEntry } from './editorFocus';
import { showNotice } from '../document/editorView';
import { hostClipboardEntry, platformClipboard, type ClipboardAccess } from '../host/systemClipboard';
import { copySelection, pasteShapes, type ClipboardEnvironment, type PasteKind } from '../selection/artworkClipboardCommands';
import { renderSelectionPng } from '../selection/selectionPng';
import {
  copySelectionToClipboard,
  pasteFromSystemClipboard,
  SYSTEM_CLIPBOARD_MESSAGES,
  type CopyKind,
  type PastedContent,
  type PasteSource,
  type SystemClipboardSituation,
} from '../selection/systemClipboard';
import { paintRegionOf, selectionExtras } from '../selection/selectionState';
import { completePendingMerges } from '../selection/pendingMerges';
import { editCrossLayerArtwork } from '../selection/crossLayerSelection';
import { multiFrameSession } from '../selection/multiFrameSession';
import { errorMessage, reportError, stageGesture, working, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';
import { copyEventExclusion, pasteEventExclusion, pasteReadExclusion, systemClipboardExclusion } from './editorMode';

/** The system clipboard type that marks a copy made on this editor's stage. */
export const ARTWORK_MARKER_TYPE = 'application/x-tavrin-artwork-clipboard';
/** This editor page's token, created once per page. */
export const pageClipboardToken: string = globalThis.crypto.randomUUID();

const IMAGE_FILE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const SVG_TYPE = 'image/svg+xml';
const MARKER_WRITE_DELAY_MS = 50;
const SYMBOL_PASTE_REFUSAL = 'Copy a PNG, JPEG, WebP or plain text to paste into this symbol.';

const clipboardAccess: () => ClipboardAccess = platformClipboard;

function environment(shell: ShellState): ClipboardEnvironment {
  return { queuedWork: shell.mode.drawingShown.value, crossLayer: shell.mode.session('crossLayerSelection').value };
}

function layerUsable(shell: ShellState): boolean {
  const state = shell.current.value.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  return layer !== undefined && layer.visible && !layer.locked;
}

/** Copy or Cut of the stage; in cross-layer selection the picks go to the tab's cross-layer clipboard. */
export function stageCopy(shell: ShellState, cut: boolean): boolean {
  if (shell.mode.session('crossLayerSelection').value) return editCrossLayerArtwork(shell.current.value, { kind: cut ? 'cut' : 'copy' }) === true;
  return copySelection(shell.current.value, cut, environment(shell));
}

/** Something to copy: the cross-layer picks in that mode, else the selection or the paint region on a usable layer. */
function somethingToCopy(shell: ShellState): boolean {
  const store = shell.current.value;
  if (shell.mode.session('crossLayerSelection').value) return selectionExtras(store).crossLayerItems.value.length > 0;
  return layerUsable(shell) && (store.state.selection.value.length > 0 || paintRegionOf(store).value !== null);
}

/**
 * The Edit menu's Copy and Cut: run as the page's own copy or cut event, so
 * that the system clipboard carries this page's mark as after the keys; where
 * the platform fires no event, the stage copies directly.
 */
export function menuCopy(shell: ShellState, cut: boolean): void {
  shell.openMenu.value = null;
  const type = cut ? 'cut' : 'copy';
  let fired = false;
  const note = () => void (fired = true);
  document.addEventListener(type, note, true);
  try {
    document.execCommand(type);
  } catch {
    // No event: the direct copy below.
  } finally {
    document.removeEventListener(type, note, true);
  }
  if (!fired) stageCopy(shell, cut);
}

/**
 * Paste, Paste in place or Duplicate; on a merge layer floating artwork is
 * dropped into the paint first, and the Selection tool is chosen for the
 * pasted artwork, which floats in turn.
 */
export function stagePaste(shell: ShellState, kind: PasteKind): void {
  const store = shell.current.value;
  if (shell.mode.session('crossLayerSelection').value) {
    void editCrossLayerArtwork(store, kind === 'duplicate' ? { kind: 'duplicate' } : { kind: 'paste', inPlace: kind === 'inPlace' });
    return;
  }
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === store.state.activeLayerId.value);
  if (layer?.drawingMode === 'merge' && selectionExtras(store).pendingCompletions.peek().length > 0) {
    void completePendingMerges(store, () => {
      if (selectionExtras(store).pendingCompletions.peek().length === 0) stagePaste(shell, kind);
    });
    return;
  }
  const outcome = pasteShapes(store, kind, environment(shell));
  if (outcome?.merge) shellStageTools(shell).chooseTool('select');
}

/** What the system clipboard commands need to know of the shell. */
export function clipboardSituation(shell: ShellState): SystemClipboardSituation {
  return {
    blocked:
      shell.mode.excludes(systemClipboardExclusion).value ||
      working(shell) ||
      stageGesture(shell) ||
      shell.openMenu.value !== null ||
      multiFrameSession(shell.current.value).on.value,
    fill: shell.tools.fill.value,
    stroke: shell.tools.stroke.value,
  };
}

/** Runs one system clipboard transfer; copies and pastes exclude each other while one runs. */
async function transfer<T>(shell: ShellState, run: () => Promise<T>): Promise<T | undefined> {
  if (shell.mode.busy('clipboardTransfer').value) return undefined;
  shell.mode.setBusy('clipboardTransfer', true);
  try {
    return await run();
  } catch (error) {
    reportError(shell, errorMessage(error, 'The clipboard transfer failed.'));
    return undefined;
  } finally {
    shell.mode.setBusy('clipboardTransfer', false);
  }
}

export function systemCopy(shell: ShellState, kind: CopyKind): Promise<void> {
  const store = shell.current.value;
  shell.openMenu.value = null;
  const situation = clipboardSituation(shell);
  return transfer(shell, () => copySelectionToClipboard(store, kind, situation, clipboardAccess(), renderSelectionPng)).then(() => undefined);
}

export function systemPaste(shell: ShellState, kind: PasteSource, content?: PastedContent): Promise<void> {
  const store = shell.current.value;
  shell.openMenu.value = null;
  const situation = clipboardSituation(shell);
  return transfer(shell, async () => {
    await pasteFromSystemClipboard(store, kind, situation, clipboardAccess(), content);
    shellStageTools(shell).chooseTool('select');
  }).then(() => undefined);
}

// ------------------------------------------------------------------ events

function isEditableField(target: EventTarget | null): boolean {
  return target instanceof Element && isTextEntry(target);
}

/** Copy and cut events: the stage's selection goes to the tab's clipboard and the system clipboard is marked with this page's token. */
export function handleCopyEvent(event: ClipboardEvent, shell: ShellState, cut: boolean): void {
  const store = shell.current.value;
  const state = store.state;
  if (
    isEditableField(event.target) ||
    working(shell) ||
    shell.mode.excludes(copyEventExclusion).value ||
    shell.dialog.value !== null ||
    stageGesture(shell) ||
    state.liveMotionView.value ||
    !somethingToCopy(shell)
  ) {
    return;
  }
  event.preventDefault();
  const writeMarker = clipboardAccess().writeMarker;
  if (writeMarker) {
    // The web view keeps custom types to itself and writes its own clipboard
    // once the event is over; the shell's marker, a type of its own, follows
    // that write.
    setTimeout(() => void writeMarker(pageClipboardToken).catch(() => undefined), MARKER_WRITE_DELAY_MS);
  } else {
    event.clipboardData?.setData(ARTWORK_MARKER_TYPE, pageClipboardToken);
  }
  stageCopy(shell, cut);
}

/** A paste event where the shell reads the clipboard: the marker, an image or text as the event would have carried them. */
async function pasteFromShell(shell: ShellState, read: NonNullable<ClipboardAccess['readContent']>): Promise<void> {
  let content;
  try {
    content = await read();
  } catch (error) {
    reportError(shell, errorMessage(error, 'The clipboard could not be read.'));
    return;
  }
  if (content.marker === pageClipboardToken || content.types.length === 0) {
    stagePaste(shell, 'paste');
    return;
  }
  const entry = hostClipboardEntry(content);
  const imageType = IMAGE_FILE_TYPES.find((type) => entry.types.includes(type));
  if (entry.types.includes(SVG_TYPE)) {
    await systemPaste(shell, 'external', { svg: await (await entry.getType(SVG_TYPE)).text() });
  } else if (imageType) {
    await systemPaste(shell, 'external', { image: await entry.getType(imageType) });
  } else if (entry.types.includes('text/plain')) {
    await systemPaste(shell, 'external', { text: await (await entry.getType('text/plain')).text() });
  } else {
    showNotice(shell.current.value, shell.mode.session('symbolInPlace').value ? SYMBOL_PASTE_REFUSAL : SYSTEM_CLIPBOARD_MESSAGES.nothingUsable);
  }
}

/** The paste event: the tab's own clipboard after a copy on this page, else SVG, an image or text from another program. */
export function handlePasteEvent(event: ClipboardEvent, shell: ShellState): void {
  const target = event.target;
  const store = shell.current.value;
  if (
    (target instanceof Element && target.closest('.script-panel, .floating-script-panel, .timeline-grid')) ||
    isEditableField(target) ||
    store.state.canvasResize.value !== null ||
    shell.openMenu.value !== null ||
    shell.dialog.value !== null ||
    shell.mode.excludes(pasteEventExclusion).value
  ) {
    return;
  }
  event.preventDefault();
  if (working(shell) || stageGesture(shell) || shell.mode.excludes(pasteReadExclusion).value || store.state.liveMotionView.value) return;
  const readContent = clipboardAccess().readContent;
  if (readContent) {
    void pasteFromShell(shell, readContent);
    return;
  }
  const data = event.clipboardData;
  const types = data ? [...data.types] : [];
  if (types.length === 0 || (types.includes(ARTWORK_MARKER_TYPE) && data?.getData(ARTWORK_MARKER_TYPE) === pageClipboardToken)) {
    stagePaste(shell, 'paste');
    return;
  }
  const files = data ? [...data.files] : [];
  // A vector program's SVG goes before the image it renders beside it.
  const svg = data && types.includes(SVG_TYPE) ? data.getData(SVG_TYPE) : '';
  const svgFile = files.find((file) => file.type === SVG_TYPE);
  if (svg === '' && svgFile) {
    void svgFile.text().then((text) => systemPaste(shell, 'external', { svg: text }));
    return;
  }
  const image = files.find((file) => IMAGE_FILE_TYPES.includes(file.type));
  const text = data && types.includes('text/plain') ? data.getData('text/plain') : undefined;
  const content: PastedContent | undefined = svg !== '' ? { svg } : image ? { image } : text !== undefined ? { text } : undefined;
  if (!content) {
    showNotice(store, shell.mode.session('symbolInPlace').value ? SYMBOL_PASTE_REFUSAL : SYSTEM_CLIPBOARD_MESSAGES.nothingUsable);
    return;
  }
  void systemPaste(shell, 'external', content);
}

/** Listens for the page's copy, cut and paste events; answers the remover. */
export function installClipboardEvents(shell: ShellState): () => void {
  const onCopy = (event: ClipboardEvent) => handleCopyEvent(event, shell, false);
  const onCut = (event: ClipboardEvent) => handleCopyEvent(event, shell, true);
  const onPaste = (event: ClipboardEvent) => handlePasteEvent(event, shell);
  document.addEventListener('copy', onCopy);
  document.addEventListener('cut', onCut);
  document.addEventListener('paste', onPaste);
  return () => {
    document.removeEventListener('copy', onCopy);
    document.removeEventListener('cut', onCut);
    document.removeEventListener('paste', onPaste);
  };
}
