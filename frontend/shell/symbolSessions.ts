// The editor shell's side of symbol edit sessions: the host the session roads
// work through, the commands that open a session (library "Edit", "Edit
// timeline", "Edit symbol in stage context"), and the callbacks each editor
// receives for its session.
import { effect } from '@preact/signals';
import { setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Matrix, Shape, SymbolDefinition } from '../document/records';
import { applyMatrix } from '../geometry/shapeMatrix';
import { editableSelection } from '../selection/selectionTransform';
import { viewMatrixOf } from '../stage/editingStage';
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';
import { anyDialogOpen, working } from './shellState';
import {
  applySymbolEditor,
  applySymbolTimeline,
  cancelSymbolSession,
  checkSessionStagePath,
  editInstanceInPlace,
  FINISH_OPERATION,
  openNestedSymbolSession,
  openSymbolSession,
  returnToParentSymbol,
  sessionOpenRefusal,
  validateSessionArtwork,
  validateSessionDefinition,
  type StageCamera,
  type SymbolEditSession,
  type SymbolSessionHost,
} from '../symbols/symbolSession';
import type { WorkspaceHost } from '../symbols/symbolWorkspaceModel';
import type { SymbolLocation } from '../symbols/symbolEditContext';
import { librarySimplifyContext } from '../symbols/simplificationSources';
import { dragExclusion } from './editorMode';

type InPlaceRoads = Partial<Pick<SymbolSessionHost, 'enterInPlace' | 'openNestedInScope'>>;
type ScopeSwitch = (open: (host: SymbolSessionHost) => SymbolEditSession | null) => void;

declare module './shellState' {
  interface WindowSymbols {
    /** The roads by which in-place editing on the main stage takes sessions. */
    inPlaceRoads?: InPlaceRoads;
    /** Closes the open in-place scope to let a library edit reach another symbol. */
    scopeSwitch?: ScopeSwitch;
  }
}

/**
 * Lets in-place editing on the main stage take sessions: `enterInPlace`
 * answers false when the symbol cannot be shown there.
 */
export function provideInPlaceEditing(shell: ShellState, roads: InPlaceRoads): void {
  shell.window.symbols.inPlaceRoads = roads;
}

/** The session host of the current document. */
export function symbolSessionHost(shell: ShellState): SymbolSessionHost {
  const roads = shell.window.symbols.inPlaceRoads ?? {};
  return {
    store: shell.current.value,
    session: shell.symbolSession,
    blocked: () => symbolEditHold(shell),
    inPlaceScope: () => shell.mode.session('symbolInPlace').value,
    ...roads,
  };
}

/** Work that holds the editor against a symbol edit, each with what the user does about it; the first that holds speaks. */
const HOLDS: readonly [(shell: ShellState) => boolean, string][] = [
  [(shell) => working(shell), FINISH_OPERATION],
  [(shell) => anyDialogOpen(shell), 'Close the open dialog before editing the symbol.'],
  [(shell) => shell.current.value.state.gesture.value, 'Finish the stage drag before editing the symbol.'],
  [(shell) => shell.mode.drawingShown.value, 'Wait for the drawing to finish, then edit the symbol.'],
  [(shell) => shell.mode.gesture('penPath').value, 'Finish or cancel the Pen path before editing the symbol.'],
  [(shell) => shell.mode.excludes(dragExclusion).value, 'Finish the drag before editing the symbol.'],
  [(shell) => shell.mode.gesture('textEdit').value, 'Finish the text edit before editing the symbol.'],
  [(shell) => shell.mode.timelinePlaying.value, 'Stop playback before editing the symbol.'],
  [(shell) => shell.mode.session('testMovie').value, 'Close Test Movie before editing the symbol.'],
  [(shell) => shell.mode.gesture('libraryRename').value, 'Finish renaming the library item before editing the symbol.'],
];

/** What holds the editor against opening a symbol edit, or null. */
function symbolEditHold(shell: ShellState): string | null {
  return HOLDS.find(([holds]) => holds(shell))?.[1] ?? null;
}

export const SELECT_ONE_INSTANCE = 'Select one symbol instance on an unlocked, visible layer to edit it in stage context.';

/**
 * Why "Edit symbol in stage context" cannot run now, or null: the selection
 * must be one symbol instance of the current frame on a visible, unlocked
 * layer, and no other work may hold the editor. The command's enabled
 * state and its run share this answer.
 */
export function instanceEditRefusal(shell: ShellState): string | null {
  if (selectedInstance(shell) === null) return SELECT_ONE_INSTANCE;
  return shell.mode.session('symbolInPlace').value ? null : sessionOpenRefusal(symbolSessionHost(shell));
}

/** The one selected symbol instance of the current layer and frame, or null. */
function selectedInstance(shell: ShellState): Shape | null {
  const place = editableSelection(shell.current.value);
  return place?.shapes.length === 1 && place.shapes[0].kind === 'symbol' ? place.shapes[0] : null;
}


/** Lets library edits reach another symbol while an in-place scope is open: the scope closes to let the session road run. */
export function provideScopeSwitch(shell: ShellState, switchScope: ScopeSwitch): void {
  shell.window.symbols.scopeSwitch = switchScope;
}

/** Library "Edit" (timeline false) and "Edit timeline" (timeline true). */
export function openLibrarySymbol(shell: ShellState, symbolId: string, timeline: boolean): void {
  const open = (host: SymbolSessionHost) => openSymbolSession(host, symbolId, timeline);
  const switchScope = shell.mode.session('symbolInPlace').peek() ? shell.window.symbols.scopeSwitch : undefined;
  if (switchScope) switchScope(open);
  else open(symbolSessionHost(shell));
}

/** "Edit symbol in stage context" on the one selected instance. */
export function editSelectedInstanceInPlace(shell: ShellState): void {
  const instance = selectedInstance(shell);
  const refusal = instanceEditRefusal(shell);
  if (instance === null || refusal !== null) {
    setStatus(shell.current.value, refusal ?? SELECT_ONE_INSTANCE);
    return;
  }
  editInstanceInPlace(symbolSessionHost(shell), instance.id, instanceCamera(shell, instance.id));
}

/** Screen position of the instance's origin (CSS pixels of the stage element) and the stage zoom. */
function instanceCamera(shell: ShellState, instanceId: string): StageCamera {
  const view = shellStageView(shell);
  const store = shell.current.value;
  const document = store.state.document.value;
  const layer = document.layers.find((candidate) => candidate.id === store.state.activeLayerId.value);
  const instance = layer ? keyAtFrame(layer, store.state.frame.value).shapes.find((shape) => shape.id === instanceId) : undefined;
  const element = globalThis.document?.getElementById('drawing-stage');
  const size = element ? { width: element.clientWidth, height: element.clientHeight } : { width: 0, height: 0 };
  const { matrix } = viewMatrixOf(view, size, document, true);
  const origin = instance ? applyMatrix(matrix as Matrix, { x: instance.x, y: instance.y }) : { x: 0, y: 0 };
  return { x: origin.x, y: origin.y, zoom: view.zoom.peek() };
}

/** Keeps the shell's workspace flag on while a session is open outside the main stage. */
export function installSymbolSessions(shell: ShellState): () => void {
  return effect(() => {
    const open = shell.symbolSession.value !== null;
    shell.mode.setSession('symbolWorkspace', open);
  });
}

/** The workspace's callbacks: read source, validate, apply, stage check, navigate, return, cancel. */
export function workspaceCallbacks(shell: ShellState, session: SymbolEditSession): WorkspaceHost {
  const host = symbolSessionHost(shell);
  const store = host.store;
  return {
    readSource: () => ({ document: store.state.document.value, revision: store.state.revision.value }),
    validate: (definition: SymbolDefinition) => validateSessionDefinition(store, session, definition),
    apply: (definition, guard) => applySymbolTimeline(host, definition, {}, guard),
    stageCheck: session.stagePath ? () => checkSessionStagePath(store, host.session.peek() ?? session) : undefined,
    navigate: session.context ? (instanceId: string, location: SymbolLocation) => openNestedSymbolSession(host, instanceId, location) : undefined,
    returnTo: session.parent ? () => returnToParentSymbol(host) : undefined,
    cancel: () => cancelSymbolSession(host),
    refreshAll: () => shell.refreshAllEndpoints.value,
  };
}

/** The symbol timeline editor's callbacks when it serves a session by itself: apply commits as "Edit symbol timeline". */
export function timelineCallbacks(shell: ShellState, session: SymbolEditSession) {
  const host = symbolSessionHost(shell);
  const store = host.store;
  return {
    validate: (definition: SymbolDefinition) => validateSessionDefinition(store, session, definition),
    apply: (definition: SymbolDefinition, verify: () => void) => applySymbolTimeline(host, definition, {}, verify),
    cancel: () => cancelSymbolSession(host),
    navigate: session.context ? (instanceId: string) => openNestedSymbolSession(host, instanceId) : undefined,
    returnTo: session.parent ? () => returnToParentSymbol(host) : undefined,
    returnName: session.parent?.definition.name,
    /** A session opened on a stage instance lends its source for simplifying a stored key of the timeline. */
    stageSimplify: session.context ? () => simplifySource(shell) : undefined,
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
    simplify:
      !session.newDefinition && session.definition.timeline === undefined && session.definition.buttonStates === undefined
        ? (readArtwork: () => Shape[]) =>
            librarySimplifyContext(() => ({ ...simplifySource(shell), symbolId: session.id, context: '', eligible: true, artwork: readArtwork() }))
        : undefined,
  };
}

/** What the simplification contexts compare of the editor: the document, its history, the session and the revision. */
export function simplifySource(shell: ShellState) {
  const store = shell.current.value;
  return {
    project: store.state.document.value,
    history: store.state.history.value as unknown,
    session: shell.symbolSession.value as unknown,
    revision: store.state.revision.value,
  };
}
