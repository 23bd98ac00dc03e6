// The main window's script editor: which frame it edits (or the scratchpad),
// the draft text, the saved source it started from and where the panel is
// shown. Applying and removing a frame script are undoable document edits;
// the next project save stores them.
import { batch, signal, type Signal } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setFrameScript } from '../document/timelineRecords';
import type { FlushAnswer, SourceLocation } from './FrameSourceEditor';
import { frameScriptPath, parseFrameScriptPath } from './scriptFiles';
import { emptyScriptWorkspace, type ScriptTab, type ScriptWorkspace } from './scriptWorkspace';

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
}

/** The open panel's save and composition state, as the controller asks it. */
export interface ScriptPanelHandle {
  flush(): FlushAnswer;
  isComposing(): boolean;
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
  /** Bumped whenever the panel must be rebuilt from the controller's state. */
  generation: Signal<number>;
  panel: { current: ScriptPanelHandle | null };
  openFrameScript(frame?: number, selection?: SourceLocation | null, attach?: boolean): void;
  openScratchpad(): void;
  moveScriptEditor(location: ScriptLocation): void;
  closeScriptEditor(): void;
  commitFrameSource(text: string | null): void;
  /** The script workspace of a document tab, made empty on first use. */
  workspaceOf(store: EditorStore): Signal<ScriptWorkspace>;
  /** Before the active scene of a document tab changes from `previous` to `next`. */
  switchScene(store: EditorStore, previous: string, next: string): void;
}

/** What the main window keeps per document tab: its script workspace and the frame tabs of scenes not shown. */
interface TabScripts {
  workspace: Signal<ScriptWorkspace>;
  sceneTabs: Map<string, ScriptTab[]>;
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

export function createScriptEditorController(host: ScriptEditorHost): ScriptEditorController {
  let scratchpadText = SCRATCHPAD_START;
  let openedDocumentId: string | null = null;
  const perTab = new WeakMap<EditorStore, TabScripts>();
  const scriptsOf = (store: EditorStore): TabScripts => {
    let scripts = perTab.get(store);
    if (!scripts) perTab.set(store, (scripts = { workspace: signal(emptyScriptWorkspace()), sceneTabs: new Map() }));
    return scripts;
  };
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
    generation: signal(0),
    panel: { current: null },
    openFrameScript,
    openScratchpad,
    moveScriptEditor,
    closeScriptEditor,
    commitFrameSource,
    workspaceOf: (store) => scriptsOf(store).workspace,
    switchScene,
  };
  const composing = () => controller.panel.current?.isComposing() === true;
  const flushPanel = () => void controller.panel.current?.flush();
  const targetLocation = (): ScriptLocation => (controller.open.value && !controller.floating.value ? controller.dock.value : 'floating');

  /**
   * Keeps the draft of the frame being left as a workspace tab of the document tab, unless one exists: only
   * while the editor is open on a frame of the current document tab whose document is still the opened one.
   */
  function keepDraft(leavingScene?: string) {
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

  function switchScene(store: EditorStore, previous: string, next: string) {
    if (controller.open.value && controller.openedStore.value === store) {
      keepDraft(previous);
      closeScriptEditor();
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

  function show(location: ScriptLocation) {
    batch(() => {
      controller.open.value = true;
      controller.scriptTabSelected.value = true;
      controller.floating.value = location === 'floating';
      if (location !== 'floating') controller.dock.value = location;
    });
  }

  function openFrameScript(frame = host.current().state.frame.value, selection: SourceLocation | null = null, attach = false) {
    const store = host.current();
    if (host.editing() || frame < 0 || frame >= store.state.document.value.duration) return;
    const same = controller.open.value && !controller.scratchpad.value && controller.openedStore.value === store && controller.frame.value === frame;
    if (!same || selection || attach) {
      if (composing()) {
        host.showError(COMPOSING);
        return;
      }
      flushPanel();
    }
    if (attach && frameScriptOf(store, frame) === null) {
      try {
        const text = NEW_FRAME_SCRIPT;
        const probe = structuredClone(store.state.document.value);
        setFrameScript(probe, frame, text);
        if (!applyEdit(store, 'Attach frame source', (document) => setFrameScript(document, frame, text))) return;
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
      } catch (error) {
        host.showError(`Error: ${error instanceof Error ? error.message : String(error)}`);
        return;
      }
    }
    if (same && !selection) {
      scriptsOf(store).workspace.value = { ...scriptsOf(store).workspace.value, active: '' };
      host.closeDialogs();
      controller.scriptTabSelected.value = true;
      return;
    }
    const location = targetLocation();
    keepDraft();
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
      openedDocumentId = store.state.document.value.id;
      controller.savedSource.value = saved;
      controller.draft.value = draft;
      controller.selection.value = keepsSelection ? selection : null;
      controller.generation.value++;
    });
    if (selection && !keepsSelection) host.showStatus?.(SKIPPED_LOCATION);
    host.closeDialogs();
    show(location);
  }

  function openScratchpad() {
    if (composing()) {
      host.showError(COMPOSING);
      return;
    }
    const location = targetLocation();
    flushPanel();
    keepDraft();
    takeTab(host.current(), null);
    if (!controller.scratchpad.value) {
      batch(() => {
        controller.scratchpad.value = true;
        controller.draft.value = scratchpadText;
        controller.savedSource.value = null;
        controller.selection.value = null;
        controller.openedStore.value = host.current();
        controller.generation.value++;
      });
    }
    show(location);
  }

  function moveScriptEditor(location: ScriptLocation) {
    flushPanel();
    controller.windowError.value = '';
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

  function closeScriptEditor() {
    batch(() => {
      if (controller.scratchpad.value) {
        scratchpadText = controller.draft.value;
        controller.scratchpad.value = false;
      }
      controller.open.value = false;
      controller.floating.value = false;
      controller.scriptTabSelected.value = false;
      controller.windowError.value = '';
    });
  }

  function commitFrameSource(text: string | null) {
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

  return controller;
}
