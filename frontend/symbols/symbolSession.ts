// Symbol edit sessions: the one open edit of a symbol definition, opened
// from the library, from a stage instance or for a new symbol, navigated into
// nested instances and back, and applied to the document as one undo step
// only after proving that nothing it was opened on has changed.
import type { Signal } from '@preact/signals';
import { adoptFrozenSnapshot, assertPlainData, cloneJson, contentStamp } from '../base/plainData';
import { detachedCopy, sameJsonText } from '../document/documentValues';
import { capturePreparedSource, commitPreparedEdit, errorText } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import { setLibraryLink, uniqueLibraryLinkName } from '../document/library';
import type { Asset, Project, Shape, SymbolDefinition } from '../document/records';
import { keyAtFrame } from '../document/project';
import { validateProject } from '../document/validateProject';
import { refreshChangedSymbolMotion } from '../motion/symbolRememberedMotion';
import {
  nestedInstanceContext,
  nestedPick,
  sameGroups,
  stageInstanceContext,
  verifyStagePath,
  type StagePath,
  type SymbolEditContext,
  type SymbolLocation,
} from './symbolEditContext';
import { newSymbolDocument, newSymbolSimplifyContext } from './simplificationSources';
import { setSymbolArtwork, withSymbolDefinitions, writeSymbolDefinitions } from './symbolModel';

export const STAGE_SOURCE_CHANGED = 'Original stage symbol source changed. Cancel and reopen editing.';
export const STAGE_GROUP_CHANGED = 'The original symbol group changed. Cancel and reopen editing.';
export const PROJECT_CHANGED = 'The project changed. Cancel and reopen the symbol.';
export const MISSING_NESTED_DEFINITION = 'Missing nested symbol definition.';
export const SAVE_BEFORE_NESTED = 'Save current symbol edits before opening a nested definition.';
export const NO_ENCLOSING_SYMBOL = 'No enclosing symbol context.';
export const SESSION_ENDED = 'Symbol editing session has ended.';
export const CHANGED_DURING_EDITING = 'The project changed during symbol editing. Cancel and reopen the symbol.';
export const ARTWORK_REENTRY = 'Symbol artwork publication cannot reenter.';
export const ARTWORK_PROJECT_CHANGED = 'Project changed. Cancel and reopen the symbol.';
export const ARTWORK_SOURCE_CHANGED = 'Project or symbol source changed during preparation. Cancel and reopen the symbol.';
export const LIBRARY_CHANGED = 'The library changed. Cancel and create the symbol again.';
export const LIBRARY_CHANGED_WHILE_PREPARING = 'The library changed while preparing the new symbol.';
export const NEW_SYMBOL_REENTRY = 'New symbol publication cannot reenter.';
export const NEW_DRAFT_ENDED = 'The original new-symbol draft has ended.';
export const NEW_SYMBOL_INPUTS_CHANGED = 'Original project, new symbol or inputs changed. Cancel and recreate the symbol.';
export const ADD_INITIAL_ARTWORK = 'Add initial symbol artwork before continuing.';
export const TIMELINE_REENTRY = 'Symbol timeline publication cannot reenter.';
export const TIMELINE_PROJECT_CHANGED = 'Project changed. Cancel and reopen the symbol timeline.';
export const TIMELINE_SOURCE_CHANGED = 'Project or symbol source changed during preparation. Cancel and reopen the symbol timeline.';
export const ORIGINAL_SYMBOL_MISSING = 'The original symbol is missing.';
export const DUPLICATE_SCOPED_DRAFT = 'Duplicate scoped symbol draft.';
export const REFRESH_FAILED = 'Endpoint edit kept; automatic motion refresh failed: ';

export const EDIT_SHARED_ARTWORK = 'Edit shared symbol artwork';
export const EDIT_SYMBOL_TIMELINE = 'Edit symbol timeline';
export const ADD_LIBRARY_SYMBOL = 'Add library symbol';
export const ADDED_LIBRARY_SYMBOL = 'Added library symbol';

/** Screen position of the instance's origin and the stage zoom when an in-place edit opened. */
export interface StageCamera {
  x: number;
  y: number;
  zoom: number;
}

export interface SymbolEditSession {
  id: string;
  projectId: string;
  revision: number;
  sourceStamp: string;
  definition: SymbolDefinition;
  workspace: boolean;
  timeline: boolean;
  newDefinition?: boolean;
  newLibraryFolder?: string;
  context?: SymbolEditContext;
  stagePath?: StagePath;
  stageCamera?: StageCamera;
  parent?: SymbolEditSession;
  location?: SymbolLocation;
}

/** What the editor shell lends the session roads. */
export interface SymbolSessionHost {
  readonly store: EditorStore;
  readonly session: Signal<SymbolEditSession | null>;
  /** What holds the editor so that no session may open, in a sentence the user can act on; null when nothing does. */
  blocked(): string | null;
  /** An in-place scope on the main stage is open. */
  inPlaceScope(): boolean;
  /** Opens the session in place on the main stage; false when the symbol cannot be shown there. */
  enterInPlace?(session: SymbolEditSession): boolean;
  /** Opens a nested instance of the open in-place scope; answers null or a message. */
  openNestedInScope?(instanceId: string, groups: readonly string[]): string | null;
}

/** A guard an editor adds to the roads; it throws its own message when its inputs changed. */
export type EditorGuard = () => void;

const operationRunning = (store: EditorStore) => store.state.busy.value !== '';

export const FINISH_OPERATION = 'Wait for the current operation to finish, then edit the symbol.';
export const SESSION_ALREADY_OPEN = 'Save or cancel the open symbol edit before editing another symbol.';

/**
 * Why no session may open now, in the user's words, or null. The in-place
 * scope answers null: inside it an instance opens as a nested scope.
 */
export function sessionOpenRefusal(host: SymbolSessionHost): string | null {
  if (operationRunning(host.store)) return FINISH_OPERATION;
  const held = host.blocked();
  if (held !== null) return held;
  return host.session.peek() !== null ? SESSION_ALREADY_OPEN : null;
}

function sessionOpenBlocked(host: SymbolSessionHost): boolean {
  return sessionOpenRefusal(host) !== null || host.inPlaceScope();
}

/**
 * The stamp of an editor document. The store's documents are deeply frozen,
 * so the first stamp of one is remembered and the repeated source checks of
 * a session and its apply cost a lookup; a document that can still change is
 * stamped afresh each time.
 */
function documentStamp(document: Project): string {
  adoptFrozenSnapshot(document);
  return contentStamp(document);
}

function currentDefinition(document: Project, id: string): SymbolDefinition | undefined {
  return document.symbols?.find((symbol) => symbol.id === id);
}

function baseSession(store: EditorStore, definition: SymbolDefinition): Pick<SymbolEditSession, 'id' | 'projectId' | 'revision' | 'sourceStamp' | 'definition'> {
  const document = store.state.document.value;
  return {
    id: definition.id,
    projectId: document.id,
    revision: store.state.revision.value,
    sourceStamp: documentStamp(document),
    definition: cloneJson(definition),
  };
}

/**
 * Library "Edit" (timeline flag off) and "Edit timeline" (on): opens a
 * session on a copy of the definition. With the flag off the symbol is
 * offered to in-place editing first; the session stays for the workspace
 * when that is not possible. Answers the session, or null when ignored.
 */
export function openSymbolSession(host: SymbolSessionHost, symbolId: string, timeline: boolean): SymbolEditSession | null {
  if (sessionOpenBlocked(host)) return null;
  const definition = currentDefinition(host.store.state.document.value, symbolId);
  if (!definition) return null;
  const session: SymbolEditSession = {
    ...baseSession(host.store, definition),
    workspace: true,
    timeline: timeline || definition.timeline !== undefined,
  };
  host.session.value = session;
  if (!timeline) host.enterInPlace?.(session);
  return session;
}

/**
 * "Edit symbol in stage context" on one selected instance of the current
 * layer: builds its context and stage path, checks them and opens in place
 * (or, inside an in-place scope, opens the nested instance). Failures go to
 * the status line; answers the session or null.
 */
export function editInstanceInPlace(host: SymbolSessionHost, instanceId: string, camera: StageCamera): SymbolEditSession | null {
  const store = host.store;
  const groups = [...store.state.groupScope.value];
  if (host.inPlaceScope()) {
    const message = host.openNestedInScope?.(instanceId, groups) ?? null;
    if (message !== null) setStatus(store, message);
    return null;
  }
  const refusal = sessionOpenRefusal(host);
  if (refusal !== null) {
    setStatus(store, refusal);
    return null;
  }
  const document = store.state.document.value;
  const layerId = store.state.activeLayerId.value;
  const frame = store.state.frame.value;
  let session: SymbolEditSession;
  try {
    const context = stageInstanceContext(document, layerId, instanceId, frame);
    const layer = document.layers.find((candidate) => candidate.id === layerId)!;
    const instance = keyAtFrame(layer, frame).shapes.find((shape) => shape.id === instanceId)!;
    if (!sameGroups(instance.groups, groups)) throw new Error(STAGE_GROUP_CHANGED);
    const definition = currentDefinition(document, instance.symbolId!)!;
    session = {
      ...baseSession(store, definition),
      workspace: true,
      timeline: definition.timeline !== undefined,
      context,
      stageCamera: { ...camera },
      stagePath: { layerId, instanceId, frame, ...(groups.length > 0 ? { groups } : {}), children: [] },
    };
    const message = checkSessionStagePath(store, session);
    if (message !== null) throw new Error(message);
  } catch (error) {
    setStatus(store, error instanceof Error ? error.message : String(error));
    return null;
  }
  host.session.value = session;
  host.enterInPlace?.(session);
  return session;
}

/** A session for a new library symbol's draft, filed in the folder when applied. */
export function openNewSymbolSession(host: SymbolSessionHost, draft: SymbolDefinition, folderId: string): SymbolEditSession | null {
  if (sessionOpenBlocked(host)) return null;
  const session: SymbolEditSession = {
    ...baseSession(host.store, draft),
    workspace: false,
    timeline: false,
    newDefinition: true,
    newLibraryFolder: folderId,
  };
  host.session.value = session;
  return session;
}

/** Drops the session; the document is untouched. */
export function cancelSymbolSession(host: SymbolSessionHost): void {
  host.session.value = null;
}

function sourceMatches(store: EditorStore, session: SymbolEditSession, stamp = true): boolean {
  const document = store.state.document.value;
  return (
    document.id === session.projectId &&
    store.state.revision.value === session.revision &&
    (!stamp || documentStamp(document) === session.sourceStamp)
  );
}

/**
 * The stage check of an in-place session: the same source, the same group
 * scope, and a stage path that still leads to the captured context. Answers
 * null or the failure.
 */
export function checkSessionStagePath(store: EditorStore, session: SymbolEditSession): string | null {
  if (!session.workspace || session.newDefinition || !session.stagePath || !session.context || !sourceMatches(store, session)) {
    return STAGE_SOURCE_CHANGED;
  }
  if (!sameGroups(session.stagePath.groups, store.state.groupScope.value)) return STAGE_GROUP_CHANGED;
  const document = store.state.document.value;
  // The session's own path and context are detached copies; their JSON text tells whether they changed since the last proof.
  const stamps = { path: JSON.stringify(session.stagePath), context: JSON.stringify(session.context) };
  const verified = verifiedStagePaths.get(session);
  if (verified?.document === document && verified.path === stamps.path && verified.context === stamps.context) return null;
  try {
    verifyStagePath(document, session.stagePath, session.id, session.context);
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  if (Object.isFrozen(document)) verifiedStagePaths.set(session, { document, ...stamps });
  return null;
}

/**
 * The last stage path each session proved, with the frozen document it was
 * proved on and the JSON text of its path and captured context: the same path
 * and context in the same document lead to the same instance.
 */
const verifiedStagePaths = new WeakMap<SymbolEditSession, { document: Project; path: string; context: string }>();

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/**
 * An editor opens a nested instance of its session's definition: at a
 * layer and frame, or among the base shapes. Answers null or a message.
 */
export function openNestedSymbolSession(
  host: SymbolSessionHost,
  instanceId: string,
  location?: SymbolLocation,
  groups?: readonly string[],
): string | null {
  const session = host.session.peek();
  if (!session || !sourceMatches(host.store, session, false)) return PROJECT_CHANGED;
  if (session.context) {
    const failure = checkSessionStagePath(host.store, session);
    if (failure !== null) return failure;
  }
  const instance = nestedPick(session.definition, instanceId, location);
  if (!instance || instance.kind !== 'symbol') return MISSING_NESTED_DEFINITION;
  if (groups !== undefined && !sameGroups(instance.groups, groups)) return MISSING_NESTED_DEFINITION;
  const symbols = host.store.state.document.value.symbols ?? [];
  const nested = symbols.find((symbol) => symbol.id === instance.symbolId);
  if (!nested) return MISSING_NESTED_DEFINITION;
  const child: SymbolEditSession = {
    id: nested.id,
    projectId: session.projectId,
    revision: session.revision,
    sourceStamp: session.sourceStamp,
    definition: cloneJson(nested),
    workspace: session.workspace,
    timeline: nested.timeline !== undefined,
    parent: session,
  };
  if (location) child.location = { ...location };
  if (session.stageCamera) child.stageCamera = { ...session.stageCamera };
  if (session.stagePath) {
    const step: StagePath['children'][number] = { instanceId };
    if (location) step.location = { ...location };
    if (groups && groups.length > 0) step.groups = [...groups];
    child.stagePath = { ...cloneJson(session.stagePath), children: [...cloneJson(session.stagePath.children), step] };
  }
  if (session.context) {
    try {
      child.context = nestedInstanceContext(session.context, session.definition, instanceId, symbols, location);
    } catch (error) {
      return message(error);
    }
  }
  host.session.value = child;
  return null;
}

/** A nested session's breadcrumb: the parent session, with its own unapplied draft, becomes current. */
export function returnToParentSymbol(host: SymbolSessionHost): string | null {
  const session = host.session.peek();
  if (!session?.parent) return NO_ENCLOSING_SYMBOL;
  if (!sourceMatches(host.store, session)) return PROJECT_CHANGED;
  host.session.value = session.parent;
  return null;
}

// ------------------------------------------------------------- apply roads

/** Everything a road depends on, compared before and after each step. */
interface RoadSnapshot {
  session: SymbolEditSession;
  document: Project;
  history: unknown;
  revision: number;
  frame: number;
  layer: string;
  folder: string | null;
  manifest: string | null;
  refresh: boolean;
  stamps: string[];
}

/**
 * What a road depends on now. The parts' stamps are taken only when
 * `stampParts`: a road without an editor guard runs only its own code, on
 * detached copies, so its parts cannot change between its steps.
 */
function snapshotRoad(host: SymbolSessionHost, session: SymbolEditSession, parts: readonly unknown[], stampParts = true): RoadSnapshot {
  const state = host.store.state;
  return {
    session,
    document: state.document.value,
    history: state.history.value,
    revision: state.revision.value,
    frame: state.frame.value,
    layer: state.activeLayerId.value,
    folder: state.folder.value,
    manifest: state.manifest.value,
    refresh: host.store.services.autoRefreshRememberedEndpoints?.() ?? false,
    stamps: [documentStamp(state.document.value), ...(stampParts ? parts.map((part) => contentStamp(part)) : [])],
  };
}

/** The store and session are the same objects as when the road started (no content compared). */
function roadSame(host: SymbolSessionHost, snapshot: RoadSnapshot): boolean {
  const state = host.store.state;
  return (
    host.session.peek() === snapshot.session &&
    state.document.value === snapshot.document &&
    state.history.value === snapshot.history &&
    state.revision.value === snapshot.revision &&
    state.frame.value === snapshot.frame &&
    state.activeLayerId.value === snapshot.layer &&
    state.folder.value === snapshot.folder &&
    state.manifest.value === snapshot.manifest &&
    (host.store.services.autoRefreshRememberedEndpoints?.() ?? false) === snapshot.refresh &&
    !operationRunning(host.store)
  );
}

function roadUnchanged(host: SymbolSessionHost, snapshot: RoadSnapshot, parts: readonly unknown[]): boolean {
  if (!roadSame(host, snapshot)) return false;
  const session = snapshot.session;
  const stamps = [documentStamp(host.store.state.document.value), ...(snapshot.stamps.length > 1 ? parts.map((part) => contentStamp(part)) : [])];
  if (stamps.some((stamp, index) => stamp !== snapshot.stamps[index])) return false;
  if (session.sourceStamp !== stamps[0]) return false;
  return session.stagePath === undefined || session.newDefinition === true || checkSessionStagePath(host.store, session) === null;
}

/**
 * The check a road runs before and after each of its steps; throws `stale`
 * when anything it depends on changed. Without an editor guard only the
 * road's own code runs between the steps, on detached copies, so the whole
 * comparison (contents, stage path) runs once and later steps compare the
 * store's objects, which are frozen; a guard may change anything, so each
 * call of it is enclosed by whole comparisons.
 */
function roadCheck(host: SymbolSessionHost, run: RoadRun, snapshot: RoadSnapshot, parts: readonly unknown[], stale: string, guard?: EditorGuard): () => void {
  let compared = false;
  const whole = () => {
    if (run.poisoned || !roadUnchanged(host, snapshot, parts)) throw new Error(stale);
  };
  return () => {
    if (guard) {
      whole();
      guard();
      whole();
    } else if (!compared) {
      whole();
      compared = true;
    } else if (run.poisoned || !roadSame(host, snapshot)) {
      throw new Error(stale);
    }
  };
}

/** One running call per road and store; a second call poisons the first. */
interface RoadRun {
  poisoned: boolean;
}
declare module '../document/editorStore' {
  interface EditorWork {
    /** The running calls of the symbol session roads, by road. */
    symbolRoads?: Map<string, RoadRun>;
  }
}

function enterRoad(store: EditorStore, road: string): RoadRun | undefined {
  const roads = (store.editor.work.symbolRoads ??= new Map());
  const running = roads.get(road);
  if (running) {
    running.poisoned = true;
    return undefined;
  }
  const run = { poisoned: false };
  roads.set(road, run);
  return run;
}

function leaveRoad(store: EditorStore, road: string, run: RoadRun): void {
  const roads = store.editor.work.symbolRoads;
  if (roads?.get(road) === run) roads.delete(road);
}

/** Runs a road under its re-entry rule; errors become its answer. */
function runRoad(store: EditorStore, road: string, reentry: string, body: (run: RoadRun) => string | null): string | null {
  const run = enterRoad(store, road);
  if (!run) return reentry;
  try {
    return body(run);
  } catch (error) {
    return message(error);
  } finally {
    leaveRoad(store, road, run);
  }
}

/** Refreshes the definition's remembered motion after its edit; a failure keeps the edit and answers the status text. */
function refreshDefinition(host: SymbolSessionHost, previous: SymbolDefinition, edited: SymbolDefinition, library: readonly SymbolDefinition[]): [SymbolDefinition, string | null] {
  const automatic = host.store.services.autoRefreshRememberedEndpoints?.() ?? false;
  try {
    return [refreshChangedSymbolMotion(previous, edited, library, !automatic), null];
  } catch (error) {
    return [edited, `${REFRESH_FAILED}${errorText(error)}`];
  }
}

/** Commits a prepared document as one step unless it equals the source; answers whether it recorded. */
function commitCandidate(host: SymbolSessionHost, source: ReturnType<typeof capturePreparedSource>, candidate: Project, label: string, stale: string, refreshStatus: string | null): boolean {
  if (sameJsonText(candidate, source.document)) return false;
  commitPreparedEdit(host.store, source, candidate, label, stale);
  if (refreshStatus !== null) setStatus(host.store, refreshStatus);
  return true;
}

/**
 * The artwork editor's apply: existing definitions publish their artwork,
 * new movie clips and buttons publish their draft, new static drafts are
 * added to the library. Answers null on success (the session ends) or the
 * message to show.
 */
export function applySymbolEditor(host: SymbolSessionHost, artwork: readonly Shape[], guard?: EditorGuard): string | null {
  const session = host.session.peek();
  if (!session) return SESSION_ENDED;
  if (!sourceMatches(host.store, session, false) || operationRunning(host.store)) return CHANGED_DURING_EDITING;
  if (!session.newDefinition) return publishSymbolArtwork(host, artwork, guard);
  if (session.definition.timeline !== undefined || session.definition.buttonStates !== undefined) {
    return publishNewSymbolDraft(host, artwork, guard);
  }
  return runRoad(host.store, 'new', NEW_SYMBOL_REENTRY, () => {
    const source = capturePreparedSource(host.store);
    guard?.();
    const candidate = prepareNewSymbol(host.store, session, artwork);
    guard?.();
    commitPreparedEdit(host.store, source, candidate, ADD_LIBRARY_SYMBOL, LIBRARY_CHANGED_WHILE_PREPARING);
    setStatus(host.store, ADDED_LIBRARY_SYMBOL);
    host.session.value = null;
    return null;
  });
}

/** The artwork of an existing static definition, applied as "Edit shared symbol artwork". */
export function publishSymbolArtwork(host: SymbolSessionHost, artwork: readonly Shape[], guard?: EditorGuard): string | null {
  return runRoad(host.store, 'artwork', ARTWORK_REENTRY, (run) => {
    const session = host.session.peek();
    if (!session || !sourceMatches(host.store, session, false) || operationRunning(host.store)) return ARTWORK_PROJECT_CHANGED;
    const document = host.store.state.document.value;
    assertPlainData(document);
    assertPlainData(artwork);
    validateProject(document);
    const parts = [artwork, session.stagePath ?? null, session.context ?? null];
    const snapshot = snapshotRoad(host, session, parts);
    const guarded = roadCheck(host, run, snapshot, parts, ARTWORK_SOURCE_CHANGED, guard);
    guarded();
    const source = capturePreparedSource(host.store);
    const copy = cloneJson(document);
    const previous = currentDefinition(copy, session.id);
    if (!previous) throw new Error(ARTWORK_SOURCE_CHANGED);
    const before = cloneJson(previous);
    setSymbolArtwork(copy, session.id, cloneJson(artwork as Shape[]));
    guarded();
    const [refreshed, refreshStatus] = refreshDefinition(host, before, currentDefinition(copy, session.id)!, copy.symbols ?? []);
    copy.symbols = copy.symbols!.map((symbol) => (symbol.id === session.id ? refreshed : symbol));
    const candidate = validateProject(copy);
    guarded();
    commitCandidate(host, source, candidate, EDIT_SHARED_ARTWORK, ARTWORK_SOURCE_CHANGED, refreshStatus);
    host.session.value = null;
    return null;
  });
}

/**
 * The document with a new static draft added: its artwork as `shapes`, filed
 * in the draft's folder, with a link named from the symbol name, validated.
 */
export function prepareNewSymbol(store: EditorStore, session: SymbolEditSession, artwork: readonly Shape[]): Project {
  const document = store.state.document.value;
  if (
    !session.newDefinition ||
    !sourceMatches(store, session) ||
    currentDefinition(document, session.id) !== undefined
  ) {
    throw new Error(LIBRARY_CHANGED);
  }
  const stamp = documentStamp(document);
  const candidate = newSymbolDocument(document, session.definition, artwork, session.newLibraryFolder ?? '');
  if (documentStamp(store.state.document.value) !== stamp) throw new Error(LIBRARY_CHANGED_WHILE_PREPARING);
  return candidate;
}

/** A new movie clip or button: only its initial frame was drawn. */
export function publishNewSymbolDraft(host: SymbolSessionHost, artwork: readonly Shape[], guard?: EditorGuard): string | null {
  return runRoad(host.store, 'new', NEW_SYMBOL_REENTRY, (run) => {
    const session = host.session.peek();
    if (!session?.newDefinition) return NEW_DRAFT_ENDED;
    const draft = session.definition;
    const folder = session.newLibraryFolder ?? '';
    const parts = [draft, artwork];
    const snapshot = snapshotRoad(host, session, parts);
    const check = () => {
      if (
        run.poisoned ||
        !roadUnchanged(host, snapshot, parts) ||
        session.definition !== draft ||
        session.id !== draft.id ||
        (session.newLibraryFolder ?? '') !== folder
      ) {
        throw new Error(NEW_SYMBOL_INPUTS_CHANGED);
      }
    };
    check();
    guard?.();
    check();
    const source = capturePreparedSource(host.store);
    const context = newSymbolSimplifyContext(() => ({
      project: source.document,
      definition: draft,
      history: source.history,
      session,
      revision: source.revision,
      folder,
      context: session.context ? JSON.stringify(session.context) : '',
      eligible: true,
      artwork: artwork as Shape[],
    }));
    check();
    context.validate();
    const candidate = context.project;
    commitPreparedEdit(host.store, source, candidate, ADD_LIBRARY_SYMBOL, NEW_SYMBOL_INPUTS_CHANGED);
    setStatus(host.store, ADDED_LIBRARY_SYMBOL);
    host.session.value = null;
    return null;
  });
}

/**
 * The document with edited definitions and new bitmaps written in, not yet
 * validated: existing ids are rewritten, new ones appended with library
 * links, bitmaps appended with links. The answer shares the document's
 * unchanged records (see `withSymbolDefinitions`) and the frozen records
 * the drafts took over from the editor's documents.
 */
export function draftsMerged<T extends Project>(document: T, definitions: readonly SymbolDefinition[], bitmaps: readonly Asset[]): T {
  const ids = new Set<string>();
  for (const definition of definitions) {
    if (ids.has(definition.id)) throw new Error(DUPLICATE_SCOPED_DRAFT);
    ids.add(definition.id);
  }
  const existing = definitions.filter((definition) => currentDefinition(document, definition.id) !== undefined);
  const added = definitions.filter((definition) => currentDefinition(document, definition.id) === undefined);
  const copy = withSymbolDefinitions(
    document,
    existing.map((definition) => [definition.id, detachedCopy(definition)] as const),
  );
  if (copy.schemaVersion === 59 && definitions.some((definition) => (definition.timeline?.layerMasks?.length ?? 0) > 0)) {
    copy.schemaVersion = 60;
  }
  if (added.length > 0) copy.symbols = [...(copy.symbols ?? []), ...detachedCopy(added as SymbolDefinition[])];
  if (bitmaps.length > 0) copy.assets = [...copy.assets, ...cloneJson(bitmaps as Asset[])];
  for (const definition of added) setLibraryLink(copy, 'symbol', definition.id, uniqueLibraryLinkName(copy, definition.name));
  for (const bitmap of bitmaps) setLibraryLink(copy, 'bitmap', bitmap.id, uniqueLibraryLinkName(copy, bitmap.path.split('/').pop() || bitmap.id));
  return copy;
}

/**
 * Writes edited definitions and new bitmaps into a copy of the document:
 * existing ids are rewritten, new ones appended with library links, bitmaps
 * appended with links; the copy is validated.
 */
export function mergeSymbolDrafts(document: Project, definitions: readonly SymbolDefinition[], bitmaps: readonly Asset[] = []): Project {
  return validateProject(draftsMerged(document, definitions, bitmaps));
}

/** Further drafts an apply carries: nested definitions and new bitmaps of an in-place scope. */
export interface ScopedDrafts {
  nested?: readonly SymbolDefinition[];
  bitmaps?: readonly Asset[];
}

/**
 * The workspace's and timeline editor's apply (and the in-place scope's,
 * with its nested drafts and bitmaps): the edited definition merged into the
 * document as "Edit symbol timeline". Answers null on success or a message.
 */
export function applySymbolTimeline(host: SymbolSessionHost, definition: SymbolDefinition, drafts: ScopedDrafts = {}, guard?: EditorGuard): string | null {
  return runRoad(host.store, 'timeline', TIMELINE_REENTRY, (run) => {
    const session = host.session.peek();
    if (!session || !sourceMatches(host.store, session) || operationRunning(host.store) || definition.id !== session.id) {
      return TIMELINE_PROJECT_CHANGED;
    }
    const nested = drafts.nested ?? [];
    const bitmaps = drafts.bitmaps ?? [];
    const parts = [definition, nested, bitmaps];
    const snapshot = snapshotRoad(host, session, parts, guard !== undefined);
    const guarded = roadCheck(host, run, snapshot, parts, TIMELINE_SOURCE_CHANGED, guard);
    guarded();
    // The store's document is valid; the merged candidate is validated once, when it is committed.
    // The road has proved the whole document against the session's stamp; the pipeline proves it is still the same frozen document.
    const source = capturePreparedSource(host.store, (document) => document.id);
    const previous = currentDefinition(source.document, session.id);
    if (!previous) throw new Error(ORIGINAL_SYMBOL_MISSING);
    const merged = draftsMerged(source.document, [definition, ...nested], bitmaps);
    guarded();
    const [refreshed, refreshStatus] = refreshDefinition(host, previous, currentDefinition(merged, session.id)!, merged.symbols ?? []);
    merged.symbols = merged.symbols!.map((symbol) => (symbol.id === session.id ? refreshed : symbol));
    guarded();
    commitCandidate(host, source, merged, EDIT_SYMBOL_TIMELINE, TIMELINE_SOURCE_CHANGED, refreshStatus);
    host.session.value = null;
    return null;
  });
}

/** The validation a session's editors run on a candidate definition: written into a copy of the document. */
export function validateSessionDefinition(store: EditorStore, session: SymbolEditSession, candidate: SymbolDefinition): void {
  const document = store.state.document.value;
  if (session.newDefinition) {
    newSymbolDocument(document, candidate, candidate.shapes, session.newLibraryFolder ?? '');
    return;
  }
  const copy = cloneJson(document);
  writeSymbolDefinitions(copy, [[session.id, cloneJson(candidate)]]);
}

/** The artwork editor's validation: the artwork put into a copy of the definition and the document. */
export function validateSessionArtwork(store: EditorStore, session: SymbolEditSession, artwork: readonly Shape[]): void {
  const document = store.state.document.value;
  if (session.newDefinition) {
    newSymbolDocument(document, session.definition, artwork, session.newLibraryFolder ?? '');
    return;
  }
  const copy = cloneJson(document);
  setSymbolArtwork(copy, session.id, artwork);
}
