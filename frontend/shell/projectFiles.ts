// Documents between tabs and project folders: open, save, Save As, closing
// tabs, the 15-second autosave of the active document, the leave guard, and
// the recovery cache with its offers. Folders are reached only through the
// project store; the folder format lives in document/projectFolder.ts.
import { batch, signal, type Signal } from '@preact/signals';
import { loadDocument, markUnsaved, recordSave, RECOVERY_CACHE_FULL } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { clearNotice, holdEditor, setStatus, showNotice } from '../document/editorView';
import { freezeDocument, jsonText } from '../document/documentValues';
import { createEditorDocument } from '../document/project';
import type { Project } from '../document/records';
import {
  AUTOSAVE_MANIFEST_PATH,
  loadPreviousManifest,
  loadProjectFolder,
  MANIFEST_PATH,
  ProjectFileError,
  saveProjectFolder,
  type LoadProgress,
} from '../document/projectFolder';
import { listManifestSnapshots, openProjectStore, projectOperation, type ProjectStore } from '../document/projectStore';
import {
  isAutosaveDiscarded,
  joinRecoveryRecords,
  markAutosaveDiscarded,
  parseRecoveryRecords,
  RECOVERY_KEY,
  recoveryEntryText,
  type KeyValueStorage,
  type RecoveryEntry,
} from '../document/recoveryCache';
import { upgradeProject } from '../document/upgradeProject';
import { nextUpdateTick, restoreEditorFocus } from './dialogs';
import { desktopHost } from '../host/hostBridge';
import { errorMessage, working, type ShellState } from './shellState';
import { finishDrawingFirst } from './stageTools';
import { symbolEditingExclusion } from './editorMode';

export const AUTOSAVE_INTERVAL_MS = 15_000;
export const NAME_RULE = 'Use 1–81 letters, numbers, spaces, - or _ for the folder name.';
export const CHANGED_DURING_SAVE = 'The document changed during save.';
export const RECOVERY_UNREADABLE = 'Recovery cache could not be read. Saved project folders are unaffected.';
export const RECOVERY_FULL = 'Recovery cache is full; save the project folders.';
export const PRUNE_FAILED = 'Old revisions not removed (retried after the next save): ';

export interface CloseSubject {
  tab: EditorStore;
  name: string;
  origin: HTMLElement | null;
}

export interface ProjectFilesState {
  /** The recovery offer shown first, then the queued ones. */
  offers: Signal<RecoveryEntry[]>;
  closeSubject: Signal<CloseSubject | null>;
  /** The name field of the Save dialog. */
  saveName: Signal<string>;
  /** The back end's folders offered by the Open dialog. */
  openFolders: Signal<string[]>;
  /** The project being opened and how far its files have been read. */
  opening: Signal<LoadProgress | null>;
  closeAfterSave: EditorStore | null;
  releases: Promise<void>;
  storage: KeyValueStorage;
}

declare module '../document/editorStore' {
  interface EditorFiles {
    /** The manifest of the tab's last autosave, which the next autosave writes over. */
    autosaveManifest?: string | null;
  }
}

type ScopeRecovery = (shell: ShellState) => RecoveryEntry | null;
type ScopeSave = (shell: ShellState) => void;

declare module './shellState' {
  interface WindowFiles {
    /** The offers, dialogs and storage of the window's saves, opens and closes, made on first use. */
    state?: ProjectFilesState;
    /** While a symbol is edited in place, the active tab's recovery entry. */
    scopeRecovery?: ScopeRecovery;
    /** While a symbol is edited in place, Save applies the symbol edit to its document. */
    scopeSave?: ScopeSave;
    /** While the symbol workspace is open, Save publishes its draft. */
    workspaceSave?: () => void;
  }
}

export function projectFiles(shell: ShellState): ProjectFilesState {
  let state = shell.window.files.state;
  if (!state) {
    state = {
      offers: signal([]),
      closeSubject: signal(null),
      saveName: signal('Untitled'),
      openFolders: signal([]),
      opening: signal(null),
      closeAfterSave: null,
      releases: Promise.resolve(),
      storage: globalThis.localStorage,
    };
    shell.window.files.state = state;
  }
  return state;
}

export function validProjectName(name: string): boolean {
  return /^[A-Za-z0-9][A-Za-z0-9 _-]{0,80}$/.test(name);
}

const inIsolation = (shell: ShellState) => shell.mode.excludes(symbolEditingExclusion).value;
const messageOf = (error: unknown) => errorMessage(error, 'The operation failed.');

function focusStage(): void {
  void nextUpdateTick().then(() => document.getElementById('drawing-stage')?.focus({ preventScroll: true }));
}

function focusCurrentTab(): void {
  void nextUpdateTick().then(() => document.querySelector<HTMLElement>('.document-tab[aria-current="page"]')?.focus());
}

export function findTabByFolder(shell: ShellState, folder: string): EditorStore | undefined {
  return shell.tabs.value.find((tab) => tab.state.folder.value === folder);
}

// ------------------------------------------------------------ recovery cache

function tabEntry(tab: EditorStore): RecoveryEntry {
  return { project: tab.state.document.value, folder: tab.state.folder.value, manifest: tab.state.manifest.value };
}

/** The dirty parked tabs, then the offer shown, then the queued offers. */
export function dirtyRecoveryEntries(shell: ShellState): RecoveryEntry[] {
  const current = shell.current.value;
  const parked = shell.tabs.value.filter((tab) => tab !== current && tab.state.dirty.value).map(tabEntry);
  return [...parked, ...projectFiles(shell).offers.value];
}

/** While a symbol is edited in place, the active tab's recovery entry comes from its scope. */
export function provideScopeRecovery(shell: ShellState, entry: ScopeRecovery): void {
  shell.window.files.scopeRecovery = entry;
}

/** While a symbol is edited in place, Save applies the symbol edit to its document through this. */
export function provideScopeSave(shell: ShellState, save: ScopeSave): void {
  shell.window.files.scopeSave = save;
}

/**
 * While the symbol workspace is open, Save publishes its draft through this
 * ("Save and return to scene"); the answer takes it back when the workspace closes.
 */
export function provideWorkspaceSave(shell: ShellState, save: () => void): () => void {
  const files = shell.window.files;
  files.workspaceSave = save;
  return () => {
    if (files.workspaceSave === save) delete files.workspaceSave;
  };
}

/** The active document's recovery entry text: the tab's document when dirty, or the in-place scope's entry. */
function activeRecoveryText(shell: ShellState, store: EditorStore): string | null {
  const scoped = shell.mode.session('symbolInPlace').value ? shell.window.files.scopeRecovery : undefined;
  if (scoped) {
    const entry = scoped(shell);
    return entry ? recoveryEntryText(jsonText(entry.project) as string, entry.folder, entry.manifest) : null;
  }
  const state = store.state;
  return state.dirty.value ? recoveryEntryText(jsonText(state.document.value) as string, state.folder.value, state.manifest.value) : null;
}

/** Stores the cache with `first` as the active document's entry; a refused write throws. */
export function storeRecoveryCache(shell: ShellState, first: string | null): void {
  if (shell.mode.session('symbolWorkspace').value || (shell.mode.session('symbolInPlace').value && shell.window.files.scopeRecovery === undefined)) return;
  const text = joinRecoveryRecords(first, dirtyRecoveryEntries(shell));
  const storage = projectFiles(shell).storage;
  if (text === null) storage.removeItem(RECOVERY_KEY);
  else storage.setItem(RECOVERY_KEY, text);
}

/** Rewrites the cache from the editor's state; a full storage is reported in the status line. */
export function writeRecoveryCache(shell: ShellState): void {
  const current = shell.current.value;
  const first = activeRecoveryText(shell, current);
  try {
    storeRecoveryCache(shell, first);
  } catch {
    setStatus(current, RECOVERY_FULL);
  }
}

/** Reads the stored offers at start. */
export function readRecoveryOffers(shell: ShellState): void {
  let text: string | null;
  try {
    text = projectFiles(shell).storage.getItem(RECOVERY_KEY);
    if (text === null) return;
    projectFiles(shell).offers.value = parseRecoveryRecords(text);
  } catch {
    showNotice(shell.current.value, RECOVERY_UNREADABLE);
  }
}

export function dismissRecoveryOffer(shell: ShellState): void {
  if (working(shell)) return;
  const files = projectFiles(shell);
  files.offers.value = files.offers.value.slice(1);
  writeRecoveryCache(shell);
  focusStage();
}

export async function recoverDocument(shell: ShellState, origin: HTMLElement | null = null): Promise<void> {
  const files = projectFiles(shell);
  const offer = files.offers.value[0];
  if (!offer || working(shell)) return;
  const release = holdEditor(shell.current.value, 'recovery');
  let recovered = false;
  try {
    const holder = offer.folder !== null ? findTabByFolder(shell, offer.folder) : undefined;
    if (holder?.state.dirty.value) throw new Error('Save or close this folder’s open tab before recovering an older copy.');
    if (desktopHost && offer.folder !== null && !holder) {
      await files.releases;
      const chosen = (await projectOperation('select')) as string | null;
      if (chosen === null) return;
      if (chosen !== offer.folder) {
        if (!findTabByFolder(shell, chosen)) releaseProjectFolder(shell, chosen);
        throw new Error('Select the original project folder to recover its changes.');
      }
    }
    let autosaveManifest: string | null = null;
    if (offer.folder !== null) {
      const store = openProjectStore(offer.folder);
      if (await store.exists(AUTOSAVE_MANIFEST_PATH)) autosaveManifest = await store.read(AUTOSAVE_MANIFEST_PATH);
    }
    const document = upgradeProject(offer.project);
    const current = shell.current.value;
    let tab: EditorStore;
    if (holder) {
      shell.current.value = holder;
      tab = holder;
    } else if (current.state.dirty.value || current.state.folder.value !== null || shell.tabs.value.length > 1) {
      tab = appendTab(shell, document);
    } else {
      tab = current;
    }
    loadDocument(tab, document, offer.folder, offer.manifest);
    tab.editor.files.autosaveManifest = autosaveManifest;
    markUnsaved(tab);
    files.offers.value = files.offers.value.filter((candidate) => candidate !== offer);
    setStatus(tab, 'Recovered changes · save to commit them');
    writeRecoveryCache(shell);
    recovered = true;
  } catch (error) {
    showNotice(shell.current.value, error instanceof Error ? error : new Error(messageOf(error)));
  } finally {
    release();
  }
  if (recovered) focusStage();
  else if (origin) void nextUpdateTick().then(() => origin.isConnected && origin.focus());
}

// ------------------------------------------------------------ tabs

function appendTab(shell: ShellState, document = createEditorDocument()): EditorStore {
  const store = createEditorStore(document, shell.current.value.services);
  batch(() => {
    shell.tabs.value = [...shell.tabs.value, store];
    shell.current.value = store;
  });
  return store;
}

/** Gives up the host's hold on a folder; releases reach the host one after another and their failures are ignored. */
export function releaseProjectFolder(shell: ShellState, folder: string): void {
  if (!desktopHost) return;
  const files = projectFiles(shell);
  files.releases = files.releases.then(() => projectOperation('release', { project: folder }).then(() => undefined, () => undefined));
}

export function switchDocumentTab(shell: ShellState, target: EditorStore): void {
  if (target === shell.current.value || working(shell) || !shell.tabs.value.includes(target)) return;
  if (finishDrawingFirst(shell, () => switchDocumentTab(shell, target))) return;
  shell.current.value = target;
  clearNotice(target);
  setStatus(target, `Editing ${target.state.document.value.name}`);
  writeRecoveryCache(shell);
}

export function requestCloseTab(shell: ShellState, tab: EditorStore, origin: HTMLElement | null): void {
  if (working(shell)) return;
  if (tab === shell.current.value && finishDrawingFirst(shell, () => requestCloseTab(shell, tab, origin))) return;
  if (!tab.state.dirty.value) {
    closeDocumentTab(shell, tab);
    return;
  }
  projectFiles(shell).closeSubject.value = { tab, name: tab.state.document.value.name, origin };
  shell.dialogReturn.value = origin;
  shell.dialog.value = 'closeDocument';
}

export function closeDocumentTab(shell: ShellState, tab: EditorStore): void {
  const files = projectFiles(shell);
  const folder = tab.state.folder.value;
  if (folder !== null) releaseProjectFolder(shell, folder);
  if (shell.dialog.value === 'closeDocument') shell.dialog.value = null;
  files.closeSubject.value = null;
  if (files.closeAfterSave === tab) files.closeAfterSave = null;
  const tabs = shell.tabs.value;
  const index = tabs.indexOf(tab);
  if (index < 0) return;
  const rest = tabs.filter((other) => other !== tab);
  batch(() => {
    if (rest.length === 0) {
      const document = createEditorDocument();
      const store = createEditorStore(document, tab.services);
      setStatus(store, 'New document');
      shell.tabs.value = [store];
      shell.current.value = store;
    } else {
      shell.tabs.value = rest;
      if (shell.current.value === tab) shell.current.value = rest[Math.min(index, rest.length - 1)];
    }
  });
  delete tab.editor.files.autosaveManifest;
  writeRecoveryCache(shell);
  focusCurrentTab();
}

export function cancelCloseTab(shell: ShellState): void {
  const subject = projectFiles(shell).closeSubject.value;
  projectFiles(shell).closeSubject.value = null;
  shell.dialog.value = null;
  shell.dialogReturn.value = null;
  restoreEditorFocus(shell, subject?.origin ?? null);
}

export function saveAndCloseTab(shell: ShellState): void {
  const files = projectFiles(shell);
  const subject = files.closeSubject.value;
  if (!subject) return;
  shell.dialog.value = null;
  files.closeSubject.value = null;
  if (shell.current.value !== subject.tab) shell.current.value = subject.tab;
  files.closeAfterSave = subject.tab;
  void saveDocument(shell, false, subject.origin);
}

export function discardAndCloseTab(shell: ShellState): void {
  const files = projectFiles(shell);
  const subject = files.closeSubject.value;
  if (!subject) return;
  const folder = subject.tab.state.folder.value;
  const autosave = subject.tab.editor.files.autosaveManifest ?? null;
  if (folder !== null) {
    if (autosave !== null) {
      try {
        markAutosaveDiscarded(files.storage, folder, autosave);
      } catch {
        // An autosave without a readable revision cannot be remembered; the tab still closes.
      }
    }
    files.offers.value = files.offers.value.filter((offer) => offer.folder !== folder);
  }
  closeDocumentTab(shell, subject.tab);
}

// ------------------------------------------------------------ open

/** Opens a folder into a tab; answers whether it is open. */
export async function openProjectFolder(shell: ShellState, folder: string, held = false): Promise<boolean> {
  if (inIsolation(shell) || (!held && working(shell))) return false;
  const files = projectFiles(shell);
  const holder = findTabByFolder(shell, folder);
  if (holder) {
    switchDocumentTab(shell, holder);
    if (shell.current.value !== holder) {
      shell.current.value = holder;
      setStatus(holder, `Editing ${holder.state.document.value.name}`);
    }
    if (shell.dialog.value === 'open') shell.dialog.value = null;
    return true;
  }
  const store = openProjectStore(folder);
  const folderName = folder.replace(/\/+$/, '').split('/').pop()!.replace(/\.tvn$/, '');
  files.opening.value = { done: 0, total: 1, name: folderName };
  try {
    const loaded = await loadProjectFolder(store, false, (step) => (files.opening.value = { ...step, name: step.name ?? folderName }));
    let autosave: Awaited<ReturnType<typeof loadProjectFolder>> | null = null;
    let autosaveProblem: string | null = null;
    let offered = false;
    if (await store.exists(AUTOSAVE_MANIFEST_PATH)) {
      try {
        autosave = await loadProjectFolder(store, true);
        const savedAt = (text: string) => String((JSON.parse(text) as { savedAt?: unknown }).savedAt ?? '');
        offered = savedAt(autosave.manifest) > savedAt(loaded.manifest) && !isAutosaveDiscarded(files.storage, folder, autosave.manifest);
      } catch (error) {
        autosaveProblem = `Autosave could not be opened: ${messageOf(error)}`;
      }
    }
    const current = shell.current.value;
    const replace =
      shell.tabs.value.length === 1 && !current.state.dirty.value && current.state.folder.value === null;
    const tab = replace ? current : appendTab(shell, loaded.document);
    loadDocument(tab, loaded.document, folder, loaded.manifest);
    tab.editor.files.autosaveManifest = autosave?.manifest ?? null;
    setStatus(tab, `Opened ${loaded.document.name}`);
    const problems = [...(loaded.missing.length > 0 ? [`Missing assets: ${loaded.missing.join(', ')}`] : []), ...(autosaveProblem ? [autosaveProblem] : [])];
    if (problems.length > 0) showNotice(tab, problems.join(' · '));
    else clearNotice(tab);
    if (offered && autosave && !files.offers.value.some((offer) => offer.folder === folder)) {
      files.offers.value = [...files.offers.value, { project: autosave.document, folder, manifest: loaded.manifest }];
    }
    writeRecoveryCache(shell);
    if (shell.dialog.value === 'open') shell.dialog.value = null;
    return true;
  } catch (error) {
    if (error instanceof ProjectFileError && error.path === MANIFEST_PATH && error.failure === 'parse') await offerPreviousManifest(shell, store);
    showNotice(shell.current.value, error instanceof Error ? error : new Error(messageOf(error)));
    return false;
  } finally {
    files.opening.value = null;
  }
}

/**
 * When "project.json" cannot be parsed, the newest earlier manifest that
 * still loads is offered like a recovery: taking it opens that version, and
 * its next save replaces the damaged manifest.
 */
async function offerPreviousManifest(shell: ShellState, store: ProjectStore): Promise<void> {
  const files = projectFiles(shell);
  try {
    const damaged = await store.read(MANIFEST_PATH);
    const previous = await loadPreviousManifest(store, await listManifestSnapshots(store.folder));
    if (!previous || files.offers.value.some((offer) => offer.folder === store.folder)) return;
    files.offers.value = [{ project: previous.document, folder: store.folder, manifest: damaged }, ...files.offers.value];
    writeRecoveryCache(shell);
  } catch {
    // Without a readable earlier manifest there is nothing to offer; the error notice stands.
  }
}

function focusAfterOpen(shell: ShellState, folder: string): void {
  if (projectFiles(shell).offers.value[0]?.folder === folder) {
    void nextUpdateTick().then(() => document.querySelector<HTMLElement>('.recovery-notice .recover-changes')?.focus());
  } else {
    focusStage();
  }
}

/** File > Open: the host's folder dialog on the desktop, the back end's folder list in a browser. */
export async function chooseProjectFolder(shell: ShellState, origin: HTMLElement | null): Promise<void> {
  if (working(shell)) return;
  const files = projectFiles(shell);
  shell.openMenu.value = null;
  const release = holdEditor(shell.current.value, 'open');
  let opened: string | null = null;
  let dialogShown = false;
  try {
    if (desktopHost) {
      await files.releases;
      const folder = (await projectOperation('select')) as string | null;
      if (folder === null) return;
      if (await openProjectFolder(shell, folder, true)) opened = folder;
      if (!findTabByFolder(shell, folder)) releaseProjectFolder(shell, folder);
    } else {
      const names = await projectOperation('list');
      files.openFolders.value = Array.isArray(names) ? names.filter((name): name is string => typeof name === 'string') : [];
      shell.dialogReturn.value = origin;
      shell.dialog.value = 'open';
      dialogShown = true;
    }
  } catch (error) {
    showNotice(shell.current.value, error instanceof Error ? error : new Error(messageOf(error)));
  } finally {
    release();
  }
  if (dialogShown) return;
  if (opened !== null) focusAfterOpen(shell, opened);
  else restoreEditorFocus(shell, origin);
}

/** The Open dialog's choice in a browser. */
export async function openFromDialog(shell: ShellState, name: string): Promise<void> {
  if (working(shell)) return;
  const release = holdEditor(shell.current.value, 'open');
  let opened = false;
  try {
    opened = await openProjectFolder(shell, name, true);
  } finally {
    release();
  }
  if (opened) {
    shell.dialogReturn.value = null;
    focusAfterOpen(shell, name);
  }
}

// ------------------------------------------------------------ save

/**
 * After a commit: asks the folder's store to remove the revisions and
 * snapshots that no kept manifest names any more. A failure never fails the
 * save; it answers the status-line text, and the next commit tries again.
 */
async function pruneAfterCommit(store: ProjectStore): Promise<string | null> {
  try {
    await store.prune();
    return null;
  } catch (error) {
    return `${PRUNE_FAILED}${messageOf(error)}`;
  }
}

export function openSaveDialog(shell: ShellState, origin: HTMLElement | null): void {
  const store = shell.current.value;
  const name = store.state.document.value.name;
  projectFiles(shell).saveName.value = store.state.folder.value !== null ? `${name} copy` : name;
  shell.openMenu.value = null;
  shell.dialogReturn.value = origin;
  shell.dialog.value = 'save';
}

/** The Save dialog closes without a save: a pending close-after-save is dropped. */
export function closeSaveDialog(shell: ShellState): void {
  if (working(shell)) return;
  const files = projectFiles(shell);
  files.closeAfterSave = null;
  const back = shell.dialogReturn.value;
  shell.dialog.value = null;
  shell.dialogReturn.value = null;
  restoreEditorFocus(shell, back);
}

export async function saveDocument(shell: ShellState, saveAs: boolean, origin: HTMLElement | null = null): Promise<void> {
  const files = projectFiles(shell);
  const store = shell.current.value;
  if (working(shell)) return;
  if (shell.mode.session('symbolInPlace').value) {
    // The symbol edit goes into its document; nothing is written to the folder.
    if (!saveAs) shell.window.files.scopeSave?.(shell);
    return;
  }
  if (shell.mode.session('symbolWorkspace').value) {
    if (!saveAs) shell.window.files.workspaceSave?.();
    return;
  }
  if (inIsolation(shell)) return;
  if (finishDrawingFirst(shell, () => void saveDocument(shell, saveAs, origin))) return;
  const folder = store.state.folder.value;
  if (folder === null && !saveAs) {
    openSaveDialog(shell, origin);
    return;
  }
  const release = holdEditor(store, 'save');
  const noted = { document: store.state.document.value, manifest: store.state.manifest.value };
  const check = () => {
    if (shell.current.value !== store || store.state.document.value !== noted.document || store.state.folder.value !== folder || store.state.manifest.value !== noted.manifest) {
      throw new Error(CHANGED_DURING_SAVE);
    }
  };
  let created: string | null = null;
  try {
    // The document is an immutable value: the save reads it as it is.
    let copy: Project = noted.document;
    let target = folder as string;
    let expected = noted.manifest;
    if (saveAs) {
      const name = files.saveName.value;
      if (!validProjectName(name)) throw new Error(NAME_RULE);
      const answer = (await projectOperation(folder !== null ? 'duplicate' : 'create', { project: `${name}.tvn`, source: folder ?? undefined })) as string | null;
      if (answer === null) return;
      created = answer;
      check();
      target = answer;
      copy = freezeDocument({ ...copy, name });
      if (folder === null) expected = null;
    }
    const targetStore = openProjectStore(target);
    const saved = await saveProjectFolder(targetStore, copy, expected, false);
    const pruneFailure = await pruneAfterCommit(targetStore);
    check();
    created = null;
    recordSave(store, { name: copy.name, folder: target, manifest: saved.manifest, savedJson: jsonText(copy) as string, warning: saved.warning });
    if (saveAs && folder !== null) releaseProjectFolder(shell, folder);
    writeRecoveryCache(shell);
    if (saved.warning !== null) showNotice(store, saved.warning);
    else clearNotice(store);
    setStatus(store, pruneFailure ?? (saved.warning !== null ? 'Project written · disk synchronization unconfirmed' : `Saved ${copy.name}.tvn · all vectors editable`));
    if (shell.dialog.value === 'save') {
      const back = shell.dialogReturn.value;
      shell.dialog.value = null;
      shell.dialogReturn.value = null;
      restoreEditorFocus(shell, back);
    }
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(messageOf(error)));
  } finally {
    release();
    // A folder made for this save that no tab took is not held on.
    if (created !== null && !findTabByFolder(shell, created)) releaseProjectFolder(shell, created);
  }
  if (files.closeAfterSave === store) {
    if (!store.state.dirty.value && store.state.folder.value !== null) closeDocumentTab(shell, store);
    else if (shell.dialog.value !== 'save') files.closeAfterSave = null;
  }
}

// ------------------------------------------------------------ autosave

export async function autosaveDocument(shell: ShellState): Promise<void> {
  const files = projectFiles(shell);
  const store = shell.current.value;
  const folder = store.state.folder.value;
  if (!store.state.dirty.value || folder === null || working(shell) || shell.mode.drawingPending.value || inIsolation(shell)) return;
  const release = holdEditor(store, 'autosave');
  try {
    const folderStore = openProjectStore(folder);
    const saved = await saveProjectFolder(folderStore, store.state.document.value, store.editor.files.autosaveManifest ?? null, true);
    store.editor.files.autosaveManifest = saved.manifest;
    const pruneFailure = await pruneAfterCommit(folderStore);
    setStatus(store, saved.warning ?? pruneFailure ?? 'Recovery snapshot saved · project has unsaved changes');
  } catch (error) {
    showNotice(store, `Autosave failed: ${messageOf(error)}`);
  } finally {
    release();
  }
}

// ------------------------------------------------------------ start

/** How long the editor waits after the last edit before it writes the recovery cache. */
export const RECOVERY_WRITE_DELAY_MS = 400;

/**
 * Writes the recovery cache once edits pause: a burst of edits costs one
 * write, made within a second of the last one, or at once when the page
 * may go away.
 */
function recoveryWrites(shell: ShellState) {
  let pending: EditorStore | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    clearTimeout(timer);
    timer = undefined;
    const store = pending;
    pending = null;
    if (!store || !shell.tabs.value.includes(store)) return;
    if (store !== shell.current.value) {
      // The tab was parked meanwhile; parking wrote the cache with every dirty document.
      return;
    }
    try {
      storeRecoveryCache(shell, activeRecoveryText(shell, store));
    } catch {
      setStatus(store, RECOVERY_CACHE_FULL);
    }
  };
  const schedule = (store: EditorStore) => {
    if (pending !== null && pending !== store) flush();
    pending = store;
    clearTimeout(timer);
    timer = setTimeout(flush, RECOVERY_WRITE_DELAY_MS);
  };
  return { schedule, flush };
}

/** Recovery offers, the cache write after every edit, the autosave timer and the leave guard; answers the remover. */
export function installProjectFiles(shell: ShellState): () => void {
  const services = shell.current.value.services;
  const writes = recoveryWrites(shell);
  services.scheduleRecoveryCache = writes.schedule;
  readRecoveryOffers(shell);
  const timer = setInterval(() => void autosaveDocument(shell), AUTOSAVE_INTERVAL_MS);
  const guard = (event: BeforeUnloadEvent) => {
    writes.flush();
    if (!shell.tabs.value.some((tab) => tab.state.dirty.value)) return;
    writeRecoveryCache(shell);
    event.preventDefault();
    event.returnValue = '';
  };
  const hidden = () => {
    if (document.visibilityState === 'hidden') writes.flush();
  };
  window.addEventListener('beforeunload', guard);
  window.addEventListener('pagehide', writes.flush);
  document.addEventListener('visibilitychange', hidden);
  return () => {
    writes.flush();
    clearInterval(timer);
    window.removeEventListener('beforeunload', guard);
    window.removeEventListener('pagehide', writes.flush);
    document.removeEventListener('visibilitychange', hidden);
    delete services.scheduleRecoveryCache;
  };
}
