// The main window's script editor: which frame it edits (or the scratchpad),
// the draft text, the saved source it started from and where the panel is
// shown. Applying and removing a frame script are undoable document edits;
// the next project save stores them.
import { batch, effect, signal, type Signal } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import { desktopHost } from '../host/hostBridge';
import type { EditorStore } from '../document/editorStore';
import { setFrameScript } from '../document/timelineRecords';
import type { FlushAnswer, SourceLocation } from './FrameSourceEditor';
import {
  createScriptFileBridge,
  failureText,
  frameFilesOf,
  frameScriptPath,
  parseFrameScriptPath,
  type ScriptFileOperate,
} from './scriptFiles';
import { openScriptBridge, type ScriptBridge, type ScriptBridgePlatform, type ScriptWindowKind } from './scriptWindowBridge';
import { emptyScriptWorkspace, type FrameFile, type ScriptTab, type ScriptWorkspace } from './scriptWorkspace';

export type ScriptDock = 'canvas' | 'timeline';
export type ScriptLocation = ScriptDock | 'floating';

export const SCRIPT_DOCK_KEY = 'tavrin-script-dock';
export const NEW_FRAME_SCRIPT = '// Code goes here.\n';
const SCRATCHPAD_START = 'const count = state.count;\nstate.count = typeof count === "number" ? count + 1 : 1;\ntimeline.stop();';

/** What the controller needs of the editor around it. */
export interface ScriptEditorHost {
  current(): EditorStore;
  /** An edit or another operation is in progress. */
  editing(): boolean;
  /** Shows a failure in the main window's error line. */
  showError(text: string): void;
  closeDialogs(): void;
  /** Shows a sentence in the status bar. */
  showStatus?(text: string): void;
  /** The symbol whose timeline is open for editing, or null. */
  editedSymbol?(): { id: string; name: string } | null;
  /** Whether the desktop host runs the page (its floating editor is a window of its own). */
  desktop?: boolean;
  /** The page and host services of separate script windows (tests replace them). */
  windowPlatform?: ScriptBridgePlatform;
}

/** The open panel's save and composition state, as the controller asks it. */
export interface ScriptPanelHandle {
  flush(): FlushAnswer;
  isComposing(): boolean;
  /** The panel's close: flush, then close, or keep the panel open with the choice to discard the draft. */
  close(): Promise<void>;
}

export interface ScriptEditorController {
  open: Signal<boolean>;
  scratchpad: Signal<boolean>;
  frame: Signal<number>;
  draft: Signal<string>;
  savedSource: Signal<string | null>;
  selection: Signal<SourceLocation | null>;
  openedStore: Signal<EditorStore | null>;
  dock: Signal<ScriptDock>;
  floating: Signal<boolean>;
  scriptTabSelected: Signal<boolean>;
  windowError: Signal<string>;
  /** A separate script window holds the editor. */
  windowOpen: Signal<boolean>;
  /** Bumped whenever the panel must be rebuilt from the controller's state. */
  generation: Signal<number>;
  panel: { current: ScriptPanelHandle | null };
  openFrameScript(frame?: number, selection?: SourceLocation | null, attach?: boolean): void;
  openScratchpad(): void;
  moveScriptEditor(location: ScriptLocation): void;
  closeScriptEditor(): void;
  commitFrameSource(text: string | null): void;
  openScriptWindow(kind: ScriptWindowKind): void;
  /** Brings the open editor forward: selects its tab and focuses its separate window when it has one. */
  focusScriptEditor(): void;
  /** Opens the editor for the current frame if it is closed, selects its tab and hands it to a separate window. */
  popOutScriptEditor(kind: ScriptWindowKind): void;
  /** The script workspace of a document tab, made empty on first use. */
  workspaceOf(store: EditorStore): Signal<ScriptWorkspace>;
  /** Before the active scene of a document tab changes from `previous` to `next`. */
  switchScene(store: EditorStore, previous: string, next: string): void;
  /** The frame files of the current document tab. */
  frameFiles(): FrameFile[];
  /** A file bridge for the current document tab and folder. */
  fileBridge(): ScriptFileOperate;
}

/** What the main window keeps per document tab: its script workspace and the frame tabs of scenes not shown. */
interface TabScripts {
  workspace: Signal<ScriptWorkspace>;
  sceneTabs: Map<string, ScriptTab[]>;
}

declare module '../document/editorStore' {
  interface EditorSessions {
    /** The main window's script workspace of the tab. */
    scripts?: TabScripts;
  }
}

const SKIPPED_LOCATION = 'Opened the unapplied draft. The saved source location was skipped.';
/** A tab of the edited timeline's frames (symbol frame tabs belong to no scene). */
const isTimelineFrameTab = (tab: ScriptTab) => parseFrameScriptPath(tab.path)?.segment === null;
const activeSceneOf = (store: EditorStore) => store.state.document.value.scenes?.activeId ?? 'main';

function storedDock(): ScriptDock {
  try {
    return globalThis.localStorage?.getItem(SCRIPT_DOCK_KEY) === 'timeline' ? 'timeline' : 'canvas';
  } catch {
    return 'canvas';
  }
}

const frameScriptOf = (store: EditorStore, frame: number): string | null =>
  store.state.document.value.frameScripts?.find((entry) => entry.frame === frame)?.source ?? null;

const COMPOSING = 'Finish text composition in the script editor first.';

/** What the controller's operations share: the host, the controller's signals and the state no signal shows. */
interface ControllerContext {
  host: ScriptEditorHost;
  controller: ScriptEditorController;
  editedSymbol(): { id: string; name: string } | null;
  /** The scratchpad's text while the editor shows a frame. */
  scratchpadText: string;
  /** The id of the document whose frame the editor opened. */
  openedDocumentId: string | null;
  /** The separate script window, while one holds the editor. */
  bridge: { window: ScriptBridge; stopFrameFiles: () => void } | null;
  /** What to run once the separate window has returned the editor. */
  afterReturn: (() => void) | null;
}

const scriptsOf = (store: EditorStore): TabScripts => (store.editor.sessions.scripts ??= { workspace: signal(emptyScriptWorkspace()), sceneTabs: new Map() });
const composing = (context: ControllerContext) => context.controller.panel.current?.isComposing() === true;
const flushPanel = (context: ControllerContext) => void context.controller.panel.current?.flush();
const targetLocation = ({ controller }: ControllerContext): ScriptLocation => (controller.open.value && !controller.floating.value ? controller.dock.value : 'floating');

/**
 * Keeps the draft of the frame being left as a workspace tab of the document tab, unless one exists: only
 * while the editor is open on a frame of the current document tab whose document is still the opened one.
 */
function keepDraft({ controller, host, openedDocumentId }: ControllerContext, leavingScene?: string) {
  const store = controller.openedStore.value;
  if (!controller.open.value || controller.scratchpad.value || !store || store !== host.current()) return;
  const document = store.state.document.value;
  if (document.id !== openedDocumentId || (leavingScene !== undefined && activeSceneOf(store) !== leavingScene)) return;
  const workspace = scriptsOf(store).workspace;
  const path = frameScriptPath(controller.frame.value);
  if (workspace.value.tabs.some((tab) => tab.path === path)) return;
  workspace.value = { ...workspace.value, tabs: [...workspace.value.tabs, { path, original: controller.savedSource.value, text: controller.draft.value }] };
}

/** Takes the tab of a path out of the strip and shows the primary document. */
function takeTab(store: EditorStore, path: string | null): ScriptTab | undefined {
  const workspace = scriptsOf(store).workspace;
  const tab = path === null ? undefined : workspace.value.tabs.find((each) => each.path === path);
  workspace.value = { ...workspace.value, active: '', tabs: workspace.value.tabs.filter((each) => each !== tab) };
  return tab;
}

function switchScene(context: ControllerContext, store: EditorStore, previous: string, next: string) {
  const { controller } = context;
  if (controller.open.value && controller.openedStore.value === store) {
    keepDraft(context, previous);
    closeScriptEditor(context);
  }
  const scripts = scriptsOf(store);
  const { active, tabs } = scripts.workspace.value;
  const leaving = tabs.filter(isTimelineFrameTab);
  const staying = tabs.filter((tab) => !isTimelineFrameTab(tab));
  if (leaving.length > 0) scripts.sceneTabs.set(previous, leaving);
  else scripts.sceneTabs.delete(previous);
  const returning = scripts.sceneTabs.get(next) ?? [];
  scripts.sceneTabs.delete(next);
  scripts.workspace.value = {
    ...scripts.workspace.value,
    tabs: [...staying, ...returning],
    active: leaving.some((tab) => tab.path === active) ? '' : active,
  };
}

function show(controller: ScriptEditorController, location: ScriptLocation) {
  batch(() => {
    controller.open.value = true;
    controller.scriptTabSelected.value = true;
    controller.floating.value = location === 'floating';
    if (location !== 'floating') controller.dock.value = location;
  });
}

/** Attaches a new frame source to a frame that has none, as one edit; answers whether it did. */
function attachFrameSource({ controller, host }: ControllerContext, store: EditorStore, frame: number, same: boolean): boolean {
  try {
    const text = NEW_FRAME_SCRIPT;
    const probe = structuredClone(store.state.document.value);
    setFrameScript(probe, frame, text);
    if (!applyEdit(store, 'Attach frame source', (document) => setFrameScript(document, frame, text))) return false;
    if (same && controller.savedSource.value === null) {
      controller.savedSource.value = text;
      if (controller.draft.value === '') controller.draft.value = text;
    }
    const workspace = scriptsOf(store).workspace;
    const path = frameScriptPath(frame);
    workspace.value = {
      ...workspace.value,
      tabs: workspace.value.tabs.map((tab) => (tab.path === path && tab.original === null ? { ...tab, original: text, text: tab.text === '' ? text : tab.text } : tab)),
    };
    return true;
  } catch (error) {
    host.showError(`Error: ${error instanceof Error ? error.message : String(error)}`);
    return false;
  }
}

/** Shows the frame's source in the editor: its kept tab if it has one, else its saved source. */
function loadFrame(context: ControllerContext, store: EditorStore, frame: number, selection: SourceLocation | null) {
  const { controller, host } = context;
  const tab = takeTab(store, frameScriptPath(frame));
  const stored = frameScriptOf(store, frame);
  const saved = tab ? tab.original : stored;
  const draft = tab ? tab.text : (saved ?? '');
  const keepsSelection = selection !== null && draft === (stored ?? '') && draft === selection.source;
  batch(() => {
    controller.open.value = false;
    controller.scratchpad.value = false;
    controller.frame.value = frame;
    controller.openedStore.value = store;
    context.openedDocumentId = store.state.document.value.id;
    controller.savedSource.value = saved;
    controller.draft.value = draft;
    controller.selection.value = keepsSelection ? selection : null;
    controller.generation.value++;
  });
  if (selection && !keepsSelection) host.showStatus?.(SKIPPED_LOCATION);
}

function openFrameScript(context: ControllerContext, frame = context.host.current().state.frame.value, selection: SourceLocation | null = null, attach = false) {
  const { controller, host } = context;
  const store = host.current();
  if (host.editing() || frame < 0 || frame >= store.state.document.value.duration) return;
  const same = controller.open.value && !controller.scratchpad.value && controller.openedStore.value === store && controller.frame.value === frame;
  const reopen = () => openFrameScript(context, frame, selection, attach);
  if (!same || selection || attach) {
    if (composing(context)) {
      host.showError(COMPOSING);
      return;
    }
    flushPanel(context);
  }
  if (attach && frameScriptOf(store, frame) === null) {
    if (returnFirst(context, reopen)) return;
    if (!attachFrameSource(context, store, frame, same)) return;
  }
  if (same && !selection) {
    scriptsOf(store).workspace.value = { ...scriptsOf(store).workspace.value, active: '' };
    host.closeDialogs();
    controller.scriptTabSelected.value = true;
    context.bridge?.window.focus();
    return;
  }
  if (returnFirst(context, reopen)) return;
  const location = targetLocation(context);
  keepDraft(context);
  loadFrame(context, store, frame, selection);
  host.closeDialogs();
  show(controller, location);
}

function openScratchpad(context: ControllerContext) {
  const { controller, host } = context;
  if (composing(context)) {
    host.showError(COMPOSING);
    return;
  }
  if (context.bridge && controller.scratchpad.value) {
    context.bridge.window.focus();
    return;
  }
  if (returnFirst(context, () => openScratchpad(context))) return;
  const location = targetLocation(context);
  flushPanel(context);
  keepDraft(context);
  takeTab(host.current(), null);
  if (!controller.scratchpad.value) {
    batch(() => {
      controller.scratchpad.value = true;
      controller.draft.value = context.scratchpadText;
      controller.savedSource.value = null;
      controller.selection.value = null;
      controller.openedStore.value = host.current();
      controller.generation.value++;
    });
  }
  show(controller, location);
}

function moveScriptEditor(context: ControllerContext, location: ScriptLocation) {
  const { controller, host } = context;
  flushPanel(context);
  controller.windowError.value = '';
  if (location === 'floating' && (host.desktop ?? desktopHost)) {
    openScriptWindow(context, 'desktop');
    return;
  }
  endWindow(context);
  batch(() => {
    controller.floating.value = location === 'floating';
    controller.scriptTabSelected.value = true;
    if (location !== 'floating') {
      controller.dock.value = location;
      try {
        globalThis.localStorage?.setItem(SCRIPT_DOCK_KEY, location);
      } catch {
        // A storage that refuses writes keeps the dock for this page only.
      }
    }
  });
}

function closeScriptEditor(context: ControllerContext) {
  const { controller } = context;
  endWindow(context);
  context.afterReturn = null;
  batch(() => {
    if (controller.scratchpad.value) {
      context.scratchpadText = controller.draft.value;
      controller.scratchpad.value = false;
    }
    controller.open.value = false;
    controller.floating.value = false;
    controller.scriptTabSelected.value = false;
    controller.windowError.value = '';
  });
}

function commitFrameSource({ controller, host, openedDocumentId }: ControllerContext, text: string | null) {
  if (controller.scratchpad.value) throw new Error('Scratchpad has no frame target.');
  const store = controller.openedStore.value;
  if (!store || host.editing() || store.state.busy.value !== '') throw new Error('Wait for the current edit to finish.');
  const frame = controller.frame.value;
  const document = store.state.document.value;
  const saved = controller.savedSource.value;
  if (store !== host.current() || document.id !== openedDocumentId || frame >= document.duration || frameScriptOf(store, frame) !== saved)
    throw new Error('Frame source changed. Close and reopen this editor before saving.');
  if (text === saved) return;
  // The document's own checks run on a copy first, so a refusal reaches the panel as its sentence.
  setFrameScript(structuredClone(document), frame, text);
  if (!applyEdit(store, text === null ? 'Remove frame source' : 'Apply frame source', (draft) => setFrameScript(draft, frame, text)))
    throw new Error('Wait for the current edit to finish.');
  controller.savedSource.value = text;
}

/** With a separate window open, asks it to return and runs `call` once it has; answers whether it asked. */
function returnFirst(context: ControllerContext, call: () => void): boolean {
  if (!context.bridge) return false;
  context.afterReturn = call;
  context.bridge.window.requestReturn();
  return true;
}

function endWindow(context: ControllerContext) {
  if (!context.bridge) return;
  const ending = context.bridge;
  context.bridge = null;
  ending.stopFrameFiles();
  ending.window.dispose();
  context.controller.windowOpen.value = false;
}

/** What a separate window is told and how its answers reach the controller and the tab's workspace. */
function windowOptions(context: ControllerContext, store: EditorStore, kind: ScriptWindowKind): Parameters<typeof openScriptBridge>[0] {
  const { controller, host } = context;
  const returnLocation: ScriptLocation = kind !== 'desktop' && controller.open.value && controller.floating.value ? 'floating' : controller.dock.value;
  const workspace = controller.workspaceOf(store);
  const operate = controller.fileBridge();
  const dockBack = (where: ScriptLocation) => {
    endWindow(context);
    if (kind !== 'desktop' && host.current() !== store) closeScriptEditor(context);
    else show(controller, where);
    const waiting = context.afterReturn;
    context.afterReturn = null;
    waiting?.();
  };
  return {
    initialState: () => ({
      workspace: workspace.value,
      frameFiles: controller.frameFiles(),
      timelineName: context.editedSymbol()?.name ?? 'main',
      source: controller.draft.value,
      savedSource: controller.savedSource.value ?? '',
      ...(controller.scratchpad.value ? {} : { frameNumber: controller.frame.value + 1 }),
      selection: controller.selection.value,
    }),
    onDraft: (source, received) => {
      if (kind !== 'desktop' && host.current() !== store) return;
      controller.draft.value = source;
      workspace.value = received;
    },
    onCommit: (text) => commitFrameSource(context, text),
    onClosed: (where) => dockBack(where ?? returnLocation),
    onError: (message) => {
      dockBack(returnLocation);
      controller.windowError.value = message;
    },
    operate,
    onLateSave: (command) => {
      if (host.current() !== store) return;
      workspace.value = {
        ...workspace.value,
        tabs: workspace.value.tabs.map((tab) => (tab.path === command.path && tab.original === command.expected ? { ...tab, original: command.text } : tab)),
      };
    },
  };
}

function openScriptWindow(context: ControllerContext, kind: ScriptWindowKind) {
  const { controller, host } = context;
  controller.windowError.value = '';
  if (context.bridge) {
    context.bridge.window.focus();
    return;
  }
  flushPanel(context);
  const store = host.current();
  try {
    const window = openScriptBridge(windowOptions(context, store, kind), kind, host.windowPlatform);
    context.bridge = { window, stopFrameFiles: () => undefined };
    let first = true;
    const stopFrameFiles = effect(() => {
      void store.state.document.value;
      const files = controller.frameFiles();
      if (!first) window.updateFrameFiles(files);
      first = false;
    });
    if (context.bridge?.window === window) context.bridge.stopFrameFiles = stopFrameFiles;
    else stopFrameFiles();
    batch(() => {
      controller.windowOpen.value = true;
      controller.open.value = true;
      controller.floating.value = true;
      controller.scriptTabSelected.value = true;
    });
  } catch (error) {
    controller.windowError.value = failureText(error);
  }
}

function popOutScriptEditor(context: ControllerContext, kind: ScriptWindowKind) {
  const { controller, host } = context;
  if (host.editing()) return;
  if (!controller.open.value) openFrameScript(context);
  if (!controller.open.value) return;
  controller.scriptTabSelected.value = true;
  openScriptWindow(context, kind);
}

export function createScriptEditorController(host: ScriptEditorHost): ScriptEditorController {
  const editedSymbol = () => host.editedSymbol?.() ?? null;
  const fileHost = { current: host.current, editing: host.editing, showError: host.showError, editedSymbol };
  const controller: ScriptEditorController = {
    open: signal(false),
    scratchpad: signal(false),
    frame: signal(0),
    draft: signal(''),
    savedSource: signal<string | null>(null),
    selection: signal<SourceLocation | null>(null),
    openedStore: signal<EditorStore | null>(null),
    dock: signal(storedDock()),
    floating: signal(false),
    scriptTabSelected: signal(false),
    windowError: signal(''),
    windowOpen: signal(false),
    generation: signal(0),
    panel: { current: null },
    openFrameScript: (frame, selection, attach) => openFrameScript(context, frame, selection, attach),
    openScratchpad: () => openScratchpad(context),
    moveScriptEditor: (location) => moveScriptEditor(context, location),
    closeScriptEditor: () => closeScriptEditor(context),
    commitFrameSource: (text) => commitFrameSource(context, text),
    openScriptWindow: (kind) => openScriptWindow(context, kind),
    focusScriptEditor() {
      controller.scriptTabSelected.value = true;
      context.bridge?.window.focus();
    },
    popOutScriptEditor: (kind) => popOutScriptEditor(context, kind),
    workspaceOf: (store) => scriptsOf(store).workspace,
    switchScene: (store, previous, next) => switchScene(context, store, previous, next),
    frameFiles: () => frameFilesOf(host.current().state.document.value, editedSymbol()),
    fileBridge: () => createScriptFileBridge(fileHost),
  };
  const context: ControllerContext = { host, controller, editedSymbol, scratchpadText: SCRATCHPAD_START, openedDocumentId: null, bridge: null, afterReturn: null };
  return controller;
}
