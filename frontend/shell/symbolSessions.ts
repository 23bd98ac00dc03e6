// The editor shell's side of symbol edit sessions: the host the session roads
// work through, the commands that open a session (library "Edit", "Edit
// timeline", "Edit symbol in stage context"), and the callbacks each editor
// receives for its session.
import { effect } from '@preact/signals';
import { setStatus } from '../document/editorView';
import type { Shape, SymbolDefinition } from '../document/records';
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';
import { anyDialogOpen, working } from './shellState';
import {
  applySymbolEditor,
  applySymbolTimeline,
  cancelSymbolSession,
  checkSessionStagePath,
  editInstanceInPlace,
  openNestedSymbolSession,
  openSymbolSession,
  returnToParentSymbol,
  validateSessionArtwork,
  validateSessionDefinition,
  type SymbolEditSession,
  type SymbolSessionHost,
} from '../symbols/symbolSession';
import type { WorkspaceHost } from '../symbols/symbolWorkspaceModel';
import type { SymbolLocation } from '../symbols/symbolEditContext';

const hosts = new WeakMap<ShellState, Partial<Pick<SymbolSessionHost, 'enterInPlace' | 'openNestedInScope'>>>();

/**
 * Lets in-place editing on the main stage take sessions: `enterInPlace`
 * answers false when the symbol cannot be shown there.
 */
export function provideInPlaceEditing(shell: ShellState, roads: Partial<Pick<SymbolSessionHost, 'enterInPlace' | 'openNestedInScope'>>): void {
  hosts.set(shell, roads);
}

/** The session host of the current document. */
export function symbolSessionHost(shell: ShellState): SymbolSessionHost {
  const roads = hosts.get(shell) ?? {};
  const work = shell.work;
  return {
    store: shell.current.value,
    session: shell.symbolSession,
    blocked: () =>
      working(shell) ||
      anyDialogOpen(shell) ||
      shell.current.value.state.gesture.value ||
      work.queuedDrawing.value ||
      work.penPath.value ||
      work.timelineDrag.value ||
      work.libraryDrag.value ||
      work.textEditing.value ||
      work.playing.value ||
      work.testMovie.value ||
      work.libraryRename.value,
    inPlaceScope: () => work.symbolInPlace.value,
    ...roads,
  };
}

/** Library "Edit" (timeline false) and "Edit timeline" (timeline true). */
export function openLibrarySymbol(shell: ShellState, symbolId: string, timeline: boolean): void {
  openSymbolSession(symbolSessionHost(shell), symbolId, timeline);
}

/** "Edit symbol in stage context" on the one selected instance. */
export function editSelectedInstanceInPlace(shell: ShellState): void {
  const store = shell.current.value;
  const selection = store.state.selection.value;
  if (selection.length !== 1) return;
  const view = shellStageView(shell);
  const zoom = view.zoom.peek();
  editInstanceInPlace(symbolSessionHost(shell), selection[0], { x: 0, y: 0, zoom });
}

/** Keeps the shell's workspace flag on while a session is open outside the main stage. */
export function installSymbolSessions(shell: ShellState): () => void {
  return effect(() => {
    const open = shell.symbolSession.value !== null;
    if (shell.work.symbolWorkspace.peek() !== open) shell.work.symbolWorkspace.value = open;
  });
}

/** The enclosing session's name for a nested session's breadcrumb. */
export function parentName(session: SymbolEditSession): string | undefined {
  return session.parent?.definition.name;
}

/** The callbacks of Part of the workspace: read source, validate, apply, stage check, navigate, return, cancel. */
export function workspaceCallbacks(shell: ShellState, session: SymbolEditSession): WorkspaceHost {
  const host = symbolSessionHost(shell);
  const store = host.store;
  return {
    readSource: () => ({ document: store.state.document.value, revision: store.state.revision.value }),
    validate: (definition: SymbolDefinition) => validateSessionDefinition(store, session, definition),
    apply: (definition, guard) => applySymbolTimeline(host, definition, {}, guard),
    stageCheck: session.stagePath ? () => checkSessionStagePath(store, host.session.peek() ?? session) : undefined,
    navigate: session.context || session.workspace ? (instanceId: string, location: SymbolLocation) => openNestedSymbolSession(host, instanceId, location) : undefined,
    returnTo: session.parent ? () => returnToParentSymbol(host) : undefined,
    cancel: () => cancelSymbolSession(host),
    refreshAll: () => shell.refreshAllEndpoints.value,
  };
}

/** The artwork editor's callbacks when it serves a session by itself (a dialog). */
export function artworkCallbacks(shell: ShellState, session: SymbolEditSession) {
  const host = symbolSessionHost(shell);
  const store = host.store;
  return {
    validate: (artwork: readonly Shape[]) => validateSessionArtwork(store, session, artwork),
    apply: (artwork: Shape[], guard: () => void) => applySymbolEditor(host, artwork, guard),
    cancel: () => cancelSymbolSession(host),
    navigate: session.context ? (instanceId: string) => openNestedSymbolSession(host, instanceId) : undefined,
  };
}

/** Shows a session road's refusal in the status line. */
export function reportSessionMessage(shell: ShellState, message: string | null): void {
  if (message !== null) setStatus(shell.current.value, message);
}
