// The editor shell's own state: open document tabs, the current dialog and
// desktop screen, menus, the user's settings, the flags of work that other
// parts of the editor run, and the window's managers (`shell.window`).
// `editorBusy` reads the state and the flags.
import { batch, computed, effect, signal, type Signal } from '@preact/signals';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setStatus, showNotice } from '../document/editorView';
import { createEditorDocument } from '../document/project';
import type { ApplicationMenuName } from './applicationMenu';
import { loadEditorPreferences, storeEditorPreferences, type EditorPreferences } from './editorPreferences';
import { loadPanelLayout, storePanelLayout, type PanelLayout } from './panelLayout';
import { loadShortcutMap, storeShortcutMap, type ShortcutMap } from './shortcuts';
import { readSwatches } from './colorSwatches';
import { createDrawingWait, type DrawingWait } from './drawingWait';
import { editorBusyAllowing, type SessionKind } from './editorMode';
import { createEditorModeState, type EditorModeState } from './editorModeState';
import { createToolState, type ToolState } from '../tools/toolState';
import { refreshChangedRememberedMotion } from '../motion/rememberedMotion';
import type { SymbolEditSession } from '../symbols/symbolSession';
import { createTextPanelLink, type TextPanelLink } from '../text/textEditorLink';
import { createScriptEditorController, type ScriptEditorController } from '../scripting/scriptEditorController';

export type EditorDialogKind =
  | 'preferences' | 'scenes' | 'help' | 'export' | 'save' | 'open' | 'closeDocument' | 'convertSymbol'
  | 'fontImport' | 'audioImport' | 'audioClips' | 'audioPreview' | 'programCheck' | 'scriptPreview'
  | 'rememberedPreview' | 'livePreview' | 'maskPreview' | 'liveCreate' | 'liveEdit' | 'liveRemove'
  | 'liveMovie' | 'liveSplit' | 'timelineTween' | 'shapeHints' | 'layerProperties' | 'frameAnnotation' | 'traceBitmap'
  | 'ffmpegExport' | 'nativeFFmpeg' | 'videoAudioExport' | 'crossLayerGroup';

export type DesktopScreen = 'about' | 'plugins' | 'update';

export interface ContextMenuItem {
  label: string;
  disabled: boolean;
  /** The tooltip: why the item is disabled, or what it does. */
  title?: string;
  run: () => void;
}

export interface ContextMenuState {
  x: number;
  y: number;
  items: ContextMenuItem[];
  store: EditorStore;
  historyRevision: number;
  returnFocus: HTMLElement | null;
}

/** Settings of the open editor only; they are not stored. */
export interface ViewSettings {
  gridWidth: number;
  gridHeight: number;
  snapDistance: number;
  angleIncrement: number;
  guidesLocked: boolean;
  gridVisible: boolean;
  onionSkin: boolean;
}

export const defaultViewSettings: Readonly<ViewSettings> = Object.freeze({
  gridWidth: 20,
  gridHeight: 20,
  snapDistance: 6,
  angleIncrement: 0,
  guidesLocked: false,
  gridVisible: false,
  onionSkin: false,
});

/** The window's stage tools; the stage tools declare the fields. */
export interface WindowTools {}

/** The window's playback of the timeline and stage; the playback declares its field. */
export interface WindowPlayback {}

/** The window's symbol scopes and symbol session roads; the symbol parts declare the fields. */
export interface WindowSymbols {}

/** The sampled motion stage, the live route controls and their commands; their parts declare the fields. */
export interface WindowMotionControls {}

/** Save, open, recovery and close of the window's tabs; the project files declare the fields. */
export interface WindowFiles {}

/** Text editing on the canvas; the text editing declares its field. */
export interface WindowText {}

/** The stage's view, selection, subselection, path editing, transform mode, snapping and hints; their parts declare the fields. */
export interface WindowStage {}

/** Choices that panels and dialogs keep while the window is open; they declare the fields. */
export interface WindowPanels {}

/** The audio import and preview dialogs; they declare the fields. */
export interface WindowAudio {}

/** The fonts the window's tabs register and embed; the font parts declare the fields. */
export interface WindowFonts {}

/**
 * What the window keeps beside its mode, grouped by concern. The managers
 * start empty and each shell part fills its own field on first use; like the
 * window's mode they carry over a tab switch.
 */
export interface ShellWindow {
  readonly tools: WindowTools;
  readonly playback: WindowPlayback;
  readonly symbols: WindowSymbols;
  readonly motion: WindowMotionControls;
  readonly files: WindowFiles;
  readonly text: WindowText;
  readonly stage: WindowStage;
  readonly panels: WindowPanels;
  readonly audio: WindowAudio;
  readonly fonts: WindowFonts;
}

export interface ShellState {
  tabs: Signal<EditorStore[]>;
  current: Signal<EditorStore>;
  dialog: Signal<EditorDialogKind | null>;
  desktopScreen: Signal<DesktopScreen | null>;
  workspacesOpen: Signal<boolean>;
  shortcutsOpen: Signal<boolean>;
  /** Where the focus goes when the open dialog or screen closes. */
  dialogReturn: Signal<HTMLElement | null>;
  openMenu: Signal<ApplicationMenuName | null>;
  contextMenu: Signal<ContextMenuState | null>;
  shortcuts: Signal<ShortcutMap>;
  preferences: Signal<EditorPreferences>;
  layout: Signal<PanelLayout>;
  dividerDrag: Signal<boolean>;
  view: Signal<ViewSettings>;
  swatches: Signal<string[]>;
  /** The drawing fill and stroke of new artwork (the tool state's). */
  drawingFill: Signal<string>;
  drawingStroke: Signal<string>;
  /** The window's tool state: current tool, paints, widths, the Space hand. */
  tools: ToolState;
  /** What the editor is doing: its sessions, gesture, playback, busy work and queued drawing. */
  mode: EditorModeState;
  /** When the controls show the wait for queued drawing work. */
  drawingWait: DrawingWait;
  /** The Library panel's current folder (empty for the root), where imports are filed. */
  libraryFolder: Signal<string>;
  /**
   * "Automatically refresh remembered endpoints this session": every unchanged remembered span follows edits of its
   * endpoint keys, not only those marked for it. Off at start and never saved.
   */
  refreshAllEndpoints: Signal<boolean>;
  /** The one open symbol edit session, or null. */
  symbolSession: Signal<SymbolEditSession | null>;
  /** The text panel's content-field range and, while a text is edited on the canvas, the editor's operations and report. */
  textPanel: TextPanelLink;
  /** The main window's script editor: its frame, draft and place. */
  scriptEditor: ScriptEditorController;
  /** The window's managers: its stage tools, playback, symbol scopes, files and the rest. */
  readonly window: ShellWindow;
}

export function createShellState(first: EditorStore = createEditorStore()): ShellState {
  first.services.refreshChangedRememberedMotion ??= refreshChangedRememberedMotion;
  const tools = createToolState();
  const mode = createEditorModeState();
  const shell: ShellState = {
    tabs: signal([first]),
    current: signal(first),
    dialog: signal(null),
    desktopScreen: signal(null),
    workspacesOpen: signal(false),
    shortcutsOpen: signal(false),
    dialogReturn: signal(null),
    openMenu: signal(null),
    contextMenu: signal(null),
    shortcuts: signal(loadShortcutMap()),
    preferences: signal(loadEditorPreferences()),
    layout: signal(loadPanelLayout()),
    dividerDrag: signal(false),
    view: signal({ ...defaultViewSettings }),
    swatches: signal(readSwatches()),
    drawingFill: tools.fill,
    drawingStroke: tools.stroke,
    tools,
    libraryFolder: signal(''),
    refreshAllEndpoints: signal(false),
    symbolSession: signal(null),
    textPanel: createTextPanelLink(),
    scriptEditor: createScriptEditorController({
      current: () => shell.current.value,
      editing: () => working(shell) || stageGesture(shell),
      showError: (text) => showNotice(shell.current.value, text),
      showStatus: (text) => setStatus(shell.current.value, text),
      editedSymbol: () => {
        const session = shell.symbolSession.value;
        return session ? { id: session.definition.id, name: session.definition.name } : null;
      },
      closeDialogs: () => {
        shell.dialog.value = null;
      },
    }),
    mode,
    drawingWait: createDrawingWait(mode),
    window: { tools: {}, playback: {}, symbols: {}, motion: {}, files: {}, text: {}, stage: {}, panels: {}, audio: {}, fonts: {} },
  };
  first.services.autoRefreshRememberedEndpoints ??= () => shell.refreshAllEndpoints.value;
  first.services.beforeSceneSwitch ??= (store, previous, next) => shell.scriptEditor.switchScene(store, previous, next);
  effect(() => {
    shell.mode.setSession('scriptEditor', shell.scriptEditor.open.value);
  });
  return shell;
}

/** Writes preference and layout changes through to storage; returns the remover. */
export function persistShellSettings(shell: ShellState): () => void {
  const stopPreferences = effect(() => storeEditorPreferences(shell.preferences.value));
  const stopLayout = effect(() => storePanelLayout(shell.layout.value));
  return () => {
    stopPreferences();
    stopLayout();
  };
}

/** Stores a new shortcut map and only then adopts it; a refused write keeps the old one. */
export function saveShortcuts(shell: ShellState, map: ShortcutMap): void {
  storeShortcutMap(map);
  shell.shortcuts.value = map;
}

/**
 * An editor operation (save, open, export, import…) holds the document. The
 * merge completion of queued drawing work counts once the controls show the
 * wait for it; until then `shell.mode.drawingPending` holds the editor.
 */
export function working(shell: ShellState): boolean {
  const busy = shell.current.value.state.busy.value;
  return busy !== '' && !(busy === 'merge' && shell.mode.drawingPending.value && !shell.mode.drawingShown.value);
}

export function stageGesture(shell: ShellState): boolean {
  return shell.current.value.state.gesture.value;
}

export function anyDialogOpen(shell: ShellState): boolean {
  return shell.dialog.value !== null;
}

export interface BusyOptions {
  allowScenes?: boolean;
  allowUpdate?: boolean;
  /** Work on the scene of an in-place symbol scope is allowed (it is the document being edited). */
  allowSymbolScope?: boolean;
  /** Open live route controls do not count (their own checks ask whether anything else holds the editor). */
  allowLiveControls?: boolean;
  /** The shown sampled motion stage does not count (its own controls ask whether anything else holds the editor). */
  allowSampledStage?: boolean;
}

/** The one test that menus, dialogs, tab switches, the timeline and the tools consult before they start work. */
export function editorBusy(shell: ShellState, options: BusyOptions = {}): boolean {
  const dialog = shell.dialog.value;
  const screen = shell.desktopScreen.value;
  const allowed: SessionKind[] = [];
  if (options.allowSymbolScope) allowed.push('symbolInPlace');
  if (options.allowSampledStage) allowed.push('sampledStage');
  if (options.allowLiveControls) allowed.push('liveCurves');
  return (
    working(shell) ||
    stageGesture(shell) ||
    shell.mode.excludes(editorBusyAllowing(allowed)).value ||
    shell.dividerDrag.value ||
    (dialog !== null && !(options.allowScenes && dialog === 'scenes')) ||
    (screen !== null && !(options.allowUpdate && screen === 'update')) ||
    shell.workspacesOpen.value ||
    shell.shortcutsOpen.value
  );
}

export const updateBlockMessages = {
  unsaved: 'Save your open projects before installing the update.',
  busy: 'Finish the active editor operation before installing the update.',
} as const;

/** Why installing an update must wait, or null when it may proceed. */
export function updateBlockReason(shell: ShellState): string | null {
  if (shell.tabs.value.some((tab) => tab.state.dirty.value)) return updateBlockMessages.unsaved;
  if (editorBusy(shell, { allowUpdate: true }) || shell.current.value.state.canvasResize.value !== null || shell.mode.busy('simplification').value) {
    return updateBlockMessages.busy;
  }
  return null;
}

/** "Untitled", or "Untitled" and the smallest number from 2 that no open tab uses. */
export function newDocumentName(taken: readonly string[]): string {
  if (!taken.includes('Untitled')) return 'Untitled';
  let number = 2;
  while (taken.includes(`Untitled ${number}`)) number += 1;
  return `Untitled ${number}`;
}

/** Opens a new tab with a new document and makes it current. */
export function openNewDocumentTab(shell: ShellState): EditorStore {
  const document = createEditorDocument();
  document.name = newDocumentName(shell.tabs.value.map((tab) => tab.state.document.value.name));
  const store = createEditorStore(document, shell.current.value.services);
  setStatus(store, 'New document');
  batch(() => {
    shell.tabs.value = [...shell.tabs.value, store];
    shell.current.value = store;
  });
  return store;
}

/** The saved state of a document as the tab strip shows it. */
export function savedStateText(store: EditorStore): string {
  const state = store.state;
  if (state.busy.value !== '') return 'Writing…';
  if (state.dirty.value) return 'Unsaved changes';
  return state.folder.value !== null ? 'Saved to folder' : 'New document';
}

/** A computed test over the shell, for components. */
export function shellComputed<T>(shell: ShellState, read: (shell: ShellState) => T) {
  return computed(() => read(shell));
}

/** The editor's error line: the current document's notice. */
export function reportError(shell: ShellState, message: string): void {
  showNotice(shell.current.value, message);
}

export function reportStatus(shell: ShellState, message: string): void {
  setStatus(shell.current.value, message);
}

export function errorMessage(error: unknown, fallback: string): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return fallback;
}
