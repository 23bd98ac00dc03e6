// The script workspace: the tabs of open scripts beside the primary document
// (the frame the editor was opened for, or the scratchpad), which one is
// shown, and how tabs open, save and close. Its whole state is one plain
// record that the main window keeps per document tab and that travels to and
// from a separate script window.
import { batch, signal, type Signal } from '@preact/signals';
import type { FlushAnswer } from './FrameSourceEditor';
import { failureText, isProjectScriptPath, parseFrameScriptPath, type ScriptFileOperate } from './scriptFiles';

export interface ScriptTab {
  path: string;
  /** The editor's text. */
  text: string;
  /** The stored text, or null when the file or frame script does not exist yet. */
  original: string | null;
  /** The host wrote the text but could not confirm every step: the tab stays unsaved, as a project save with a warning does. */
  unconfirmed?: true;
}

export interface ScriptExplorerState {
  visible: boolean;
  width: number;
  collapsed: string[];
  search: string;
}

export interface ScriptWorkspace {
  /** The path of the tab shown, or "" for the primary document. */
  active: string;
  tabs: ScriptTab[];
  explorer: ScriptExplorerState;
}

/** A frame-script path the main window offers, with the symbol's name for a symbol's frames. */
export interface FrameFile {
  path: string;
  symbolName?: string;
}

export const emptyScriptWorkspace = (): ScriptWorkspace => ({
  active: '',
  tabs: [],
  explorer: { visible: true, width: 248, collapsed: [], search: '' },
});

export const isTabDirty = (tab: ScriptTab): boolean => tab.text !== tab.original || tab.unconfirmed === true;

const fileName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** How a path shows: "Walker / Frame 2" inside a symbol's frame folder, the symbol name for the folder itself, else the path. */
export function displayName(path: string, frameFiles: readonly FrameFile[]): string {
  for (const file of frameFiles) {
    if (file.symbolName === undefined) continue;
    const folder = file.path.slice(0, file.path.lastIndexOf('/'));
    if (path === folder) return file.symbolName;
    if (path.startsWith(`${folder}/`)) return `${file.symbolName} / ${fileName(path)}`;
  }
  return path;
}

/** A tab's label: the file name, or the display name inside a symbol's frame folder. */
export function tabLabel(path: string, frameFiles: readonly FrameFile[]): string {
  const shown = displayName(path, frameFiles);
  return shown === path ? fileName(path) : shown;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** A checked plain copy of a workspace record received from elsewhere; anything malformed answers null. */
export function copyScriptWorkspace(value: unknown): ScriptWorkspace | null {
  if (!isRecord(value) || typeof value.active !== 'string' || !Array.isArray(value.tabs) || !isRecord(value.explorer)) return null;
  const tabs: ScriptTab[] = [];
  for (const tab of value.tabs) {
    if (!isRecord(tab) || typeof tab.path !== 'string' || typeof tab.text !== 'string' || (tab.original !== null && typeof tab.original !== 'string')) return null;
    if (tabs.some((other) => other.path === tab.path)) return null;
    tabs.push({ path: tab.path, text: tab.text, original: tab.original, ...(tab.unconfirmed === true ? { unconfirmed: true as const } : {}) });
  }
  const { visible, width, collapsed, search } = value.explorer;
  if (typeof visible !== 'boolean' || typeof width !== 'number' || !Number.isFinite(width) || typeof search !== 'string') return null;
  if (!Array.isArray(collapsed) || !collapsed.every((path) => typeof path === 'string')) return null;
  return { active: value.active, tabs, explorer: { visible, width, collapsed: [...collapsed], search } };
}

export const COMPOSING_SWITCH = 'Finish entering text in the frame editor before switching files.';

/** What the workspace asks of the editor shown in the active pane. */
export interface ActiveEditor {
  /** Saves the active frame editor (the primary one or a frame tab's); true for other documents. */
  flush(): FlushAnswer;
  isComposing(): boolean;
}

export interface ScriptWorkspaceSession {
  workspace: Signal<ScriptWorkspace>;
  primaryPath: string;
  /** The workspace's message line. */
  message: Signal<string>;
  /** The path being opened, for "Opening <file name>…". */
  opening: Signal<string | null>;
  /** A save loop over TypeScript tabs is running. */
  saving: Signal<boolean>;
  /** Script paths saved in this workspace, for the explorer's list. */
  savedPaths: Signal<string[]>;
  /** The active path: the primary path when no tab is active. */
  activePath(): string;
  activate(path: string): boolean;
  openScriptFile(path: string): Promise<void>;
  addNewScriptTab(path: string): void;
  setTabText(path: string, text: string): void;
  saveScriptTab(path: string): void;
  persistFrameTab(path: string, text: string): Promise<void>;
  removeFrameTab(path: string): Promise<void>;
  closeTab(path: string, confirm: (question: string) => boolean): Promise<boolean>;
  compositionBlocksSwitch(message?: string): boolean;
}

/**
 * The workspace's rules over a bound record: activating, opening, saving and
 * closing tabs. The active editor is asked to flush before every switch.
 */
export function createScriptWorkspaceSession(
  workspace: Signal<ScriptWorkspace>,
  operate: ScriptFileOperate,
  primaryPath: string,
  activeEditor: ActiveEditor,
): ScriptWorkspaceSession {
  const message = signal('');
  const opening = signal<string | null>(null);
  const saving = signal(false);
  const savedPaths = signal<string[]>([]);
  let attempts = 0;
  const queue: { path: string; text: string }[] = [];
  const pending = new Map<string, { text: string; promise: Promise<void> }>();

  const tabOf = (path: string) => workspace.value.tabs.find((tab) => tab.path === path);
  const updateTab = (path: string, change: (tab: ScriptTab) => ScriptTab) => {
    const current = workspace.value;
    if (!current.tabs.some((tab) => tab.path === path)) return;
    workspace.value = { ...current, tabs: current.tabs.map((tab) => (tab.path === path ? change(tab) : tab)) };
  };
  const saved = (path: string, text: string) =>
    updateTab(path, (tab) => {
      const { unconfirmed: _unconfirmed, ...rest } = tab;
      return { ...rest, original: text };
    });
  const activePath = () => workspace.value.active || primaryPath;

  function compositionBlocksSwitch(text = COMPOSING_SWITCH): boolean {
    if (!activeEditor.isComposing()) return false;
    message.value = text;
    return true;
  }

  function activate(path: string): boolean {
    if (path !== activePath()) {
      if (compositionBlocksSwitch()) return false;
      void activeEditor.flush();
    }
    workspace.value = { ...workspace.value, active: path === primaryPath ? '' : path };
    return true;
  }

  function addTab(tab: ScriptTab) {
    batch(() => {
      workspace.value = { ...workspace.value, tabs: [...workspace.value.tabs, tab] };
      activate(tab.path);
    });
  }

  async function openScriptFile(path: string): Promise<void> {
    const attempt = ++attempts;
    message.value = '';
    if (path === primaryPath || tabOf(path)) {
      activate(path);
      return;
    }
    if (path.endsWith('.json')) {
      addTab({ path, text: '', original: '' });
      return;
    }
    opening.value = path;
    try {
      const text = await operate({ op: 'read', path });
      if (attempt !== attempts) return;
      if (typeof text !== 'string') throw new Error('The file contents were unavailable.');
      if (!tabOf(path)) addTab({ path, text, original: text });
      else activate(path);
    } catch (error) {
      if (attempt === attempts) message.value = `Could not open ${fileName(path)}. ${failureText(error)}`;
    } finally {
      if (attempt === attempts) opening.value = null;
    }
  }

  function addNewScriptTab(path: string) {
    if (tabOf(path)) {
      activate(path);
      return;
    }
    void activeEditor.flush();
    addTab({ path, text: '', original: null });
  }

  function setTabText(path: string, text: string) {
    updateTab(path, (tab) => ({ ...tab, text }));
  }

  async function runSaveLoop() {
    saving.value = true;
    try {
      for (let next = queue.shift(); next; next = queue.shift()) {
        const tab = tabOf(next.path);
        if (!tab || (next.text === tab.original && !tab.unconfirmed)) continue;
        try {
          const answer = await operate({ op: 'save', path: next.path, expected: tab.original, text: next.text });
          const warning = typeof answer === 'object' && answer !== null && typeof (answer as { warning?: unknown }).warning === 'string' ? (answer as { warning: string }).warning : null;
          if (warning === null) saved(next.path, next.text);
          else {
            updateTab(next.path, (current) => ({ ...current, original: next.text, unconfirmed: true }));
            message.value = warning;
          }
          if (!savedPaths.value.includes(next.path)) savedPaths.value = [...savedPaths.value, next.path];
        } catch (error) {
          message.value = failureText(error);
        }
      }
    } finally {
      saving.value = false;
    }
  }

  function saveScriptTab(path: string) {
    const tab = tabOf(path);
    if (!tab || !isProjectScriptPath(path)) return;
    queue.push({ path, text: tab.text });
    if (!saving.value) void runSaveLoop();
  }

  function persistFrameTab(path: string, text: string): Promise<void> {
    const earlier = pending.get(path);
    if (earlier?.text === text) return earlier.promise;
    const tab = tabOf(path);
    if (!earlier && (!tab || text === tab.original)) return Promise.resolve();
    const expected = earlier ? earlier.text : (tab?.original ?? null);
    const run = async () => {
      try {
        await operate({ op: 'save', path, expected, text });
      } catch (error) {
        if (!earlier) throw error;
        const earlierSaved = await earlier.promise.then(() => true, () => false);
        if (earlierSaved || pending.get(path)?.promise !== promise) throw error;
        await operate({ op: 'save', path, expected: tabOf(path)?.original ?? null, text });
      }
      saved(path, text);
    };
    const promise: Promise<void> = run().finally(() => {
      if (pending.get(path)?.promise === promise) pending.delete(path);
    });
    pending.set(path, { text, promise });
    return promise;
  }

  async function removeFrameTab(path: string): Promise<void> {
    await pending.get(path)?.promise.catch(() => undefined);
    await operate({ op: 'remove', path, expected: tabOf(path)?.original ?? null });
    updateTab(path, (tab) => ({ ...tab, original: null, text: '' }));
  }

  async function closeTab(path: string, confirm: (question: string) => boolean): Promise<boolean> {
    const wasActive = () => workspace.value.active === path;
    if (wasActive() && compositionBlocksSwitch()) return false;
    if (wasActive() && parseFrameScriptPath(path)) await activeEditor.flush();
    await pending.get(path)?.promise.catch(() => undefined);
    if (wasActive() && compositionBlocksSwitch()) return false;
    const tab = tabOf(path);
    if (!tab) return false;
    if (isTabDirty(tab) && !confirm(`Discard unsaved changes to ${path}?`)) return false;
    const tabs = workspace.value.tabs;
    const index = tabs.indexOf(tab);
    const rest = tabs.filter((other) => other !== tab);
    const active = wasActive() ? (rest[Math.min(index, rest.length - 1)]?.path ?? '') : workspace.value.active;
    workspace.value = { ...workspace.value, tabs: rest, active };
    return true;
  }

  return {
    workspace,
    primaryPath,
    message,
    opening,
    saving,
    savedPaths,
    activePath,
    activate,
    openScriptFile,
    addNewScriptTab,
    setTabText,
    saveScriptTab,
    persistFrameTab,
    removeFrameTab,
    closeTab,
    compositionBlocksSwitch,
  };
}
