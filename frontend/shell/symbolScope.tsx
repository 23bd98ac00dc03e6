// In-place symbol editing on the main stage: the open document is parked,
// the symbol's scene takes its place in the tab and is edited with the whole
// editor, and "Save and return to scene" turns the scene back into the
// definition and applies it through the session's timeline road. Nested
// instances open as child scopes, one level at a time, with their parent
// suspended; a child's edits go back into its parent's scene, or the whole
// chain is saved at once. The surrounding scene is drawn dimmed around the
// symbol. While a scope is open the recovery cache holds the parked
// document with the edits of the whole chain merged in, so a reload keeps
// them.
import { useMemo } from 'preact/hooks';
import { effect, signal, type Signal } from '@preact/signals';
import { adoptFrozenSnapshot, cloneJson, contentStamp } from '../base/plainData';
import { captureTabDocument, loadDocument, restoreTabState, type TabDocumentState } from '../document/editPipeline';
import { setCurrentFrame, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Asset, Project, SymbolDefinition } from '../document/records';
import type { EditingStage, EnclosingMask } from '../stage/editingStage';
import { drawLayersWithMasks, effectiveMasks } from '../stage/layerMasks';
import { drawShapeList } from '../stage/overlayPainter';
import type { Context2D } from '../stage/scratchCanvas';
import { stageViewMatrix } from '../stage/stageView';
import { multiplyMatrix } from '../geometry/shapeMatrix';
import { SURROUNDING_ALPHA, scopeComposition, surroundingLevels, type SurroundingItem } from '../symbols/scopeSurroundings';
import { CHOOSE_NESTED_INSTANCE, nestedInstanceContext, plainSymbolContext, sameGroups, wholeStageReference } from '../symbols/symbolEditContext';
import { applySymbolTimeline, mergeSymbolDrafts, type SymbolEditSession, type SymbolSessionHost } from '../symbols/symbolSession';
import {
  applyDefinitionToSymbolScene,
  definitionFromSymbolScene,
  mergeNestedDrafts,
  ownedSceneDrafts,
  sceneChanged,
  stageMapping,
  symbolSceneFromDefinition,
  type StageMapping,
  type SymbolSceneProject,
} from '../symbols/symbolScene';
import { provideSymbolTimeline } from '../timeline/timelineEdits';
import { ADVANCED_DRAFT_CHANGED, applyAdvancedScene, applyChildDrafts, CHILD_DRAFT_CHANGED, provideScopeChainCheck, setButtonStateFrame } from '../symbols/symbolScopeEdits';
import { SymbolTimelineLoader } from './SymbolTimelineLoader';
import type { EditorStore } from '../document/editorStore';
import { shellStageView } from './DocumentSettingsPanel';
import { provideScopeRecovery, provideScopeSave, writeRecoveryCache } from './projectFiles';
import type { ShellState } from './shellState';
import { provideInPlaceEditing, provideScopeSwitch, symbolSessionHost } from './symbolSessions';
import { shellStageTools } from './stageTools';
import { sharedDrawing } from './SymbolSessionView';

export const NESTED_PLACEMENT_REFUSED = 'This nested placement cannot open in the shared editor.';
export const PLACEMENT_UNREPRESENTABLE = 'The nested symbol placement cannot be represented on this stage.';
export const NESTED_PICK_CHANGED = 'The original nested symbol pick changed. Try opening it again.';
export const SELF_CONTAINING = 'A symbol cannot contain itself or an enclosing symbol.';
export const PARENT_DRAFT_CHANGED = 'The enclosing symbol draft changed while editing the child.';
export const CHAIN_CHANGED_WHILE_SAVING = 'A nested symbol draft changed while preparing the save.';
export const DRAFT_CHANGED_BEFORE_SAVING = 'The symbol draft changed before saving.';
export const NESTED_DRAFT_CHANGED_BEFORE_SAVING = 'The nested symbol draft changed before saving.';
export const SAVE_OR_CANCEL_FIRST = 'Save or cancel the current symbol edits before opening another symbol.';
export const SCOPE_SWITCH_FAILED = 'This symbol could not open in the shared editor.';
export const ADVANCED_DEFINITION_CHANGED = 'The original Advanced Timeline definition changed.';
export const ADVANCED_REENTRY = 'Advanced Timeline Apply cannot reenter.';
export const ADVANCED_CLOSED = 'The original Advanced Timeline closed.';
export const ADVANCED_INVALIDATED = 'Advanced Timeline Apply was invalidated.';

interface ParkedView {
  zoom: number;
  pan: { x: number; y: number };
  rotation: number;
  aspect: number;
  shear: number;
}

/** The space a scope's placement matrix maps into: the main stage's document and the view it was shown with. */
interface Placement {
  view: ParkedView;
  width: number;
  height: number;
}

/** The enclosing scope of a child scope, suspended with its scene while the child is open. */
export interface SuspendedParent {
  scope: SymbolScope;
  state: TabDocumentState;
  view: ParkedView;
}

export interface SymbolScope {
  /** The parked editor state of the document, or of the enclosing scope's scene for a child scope. */
  source: TabDocumentState;
  /** The view to return to. */
  view: ParkedView;
  /** Where the session's context matrix places the symbol, for the camera of child scopes. */
  placement: Placement;
  session: SymbolEditSession;
  extent: { width: number; height: number };
  entryZoom: number;
  /** The scene as built. */
  initial: Project;
  stage?: StageMapping;
  /** The scene document installed in the tab, and its revision, when the scope opened. */
  scene: { document: Project; revision: number };
  suspendedParent?: SuspendedParent;
}

declare module './shellState' {
  interface WindowSymbols {
    /** The open in-place symbol scope, or null. */
    scope?: Signal<SymbolScope | null>;
    /** The symbol timeline editor opened from a scope, or null. */
    advancedTimeline?: Signal<AdvancedTimeline | null>;
  }
}

export function symbolScopeOf(shell: ShellState): Signal<SymbolScope | null> {
  return (shell.window.symbols.scope ??= signal(null));
}

function parkedView(shell: ShellState): ParkedView {
  const view = shellStageView(shell);
  return { zoom: view.zoom.peek(), pan: { ...view.pan.peek() }, rotation: view.rotation.peek(), aspect: view.aspect.peek(), shear: view.shear.peek() };
}

function restoreView(shell: ShellState, parked: ParkedView): void {
  const view = shellStageView(shell);
  view.zoom.value = parked.zoom;
  view.pan.value = { ...parked.pan };
  view.rotation.value = parked.rotation;
  view.aspect.value = parked.aspect;
  view.shear.value = parked.shear;
}

const NEAR = 1e-9;

/** A value within rounding noise of `exact` becomes `exact`. */
const settle = (value: number, exact: number) => (Math.abs(value - exact) < NEAR ? exact : value);

/**
 * The camera that shows the scene's origin where the instance's origin was:
 * the view's matrix after the placement's, taken apart into zoom, rotation,
 * aspect and shear, and the pan that keeps the origin's screen point.
 * Nothing when that matrix has no such form; throws when it is not finite.
 */
function inPlaceCamera(view: ParkedView, document: { width: number; height: number }, extent: { width: number; height: number }, stage: StageMapping): ParkedView | null {
  // Without a viewport the view's translation is the pan less half the extent's image; both views share the viewport.
  const none = { width: 0, height: 0 };
  const screen = multiplyMatrix(stageViewMatrix(none, document, view.zoom, view.pan, view.rotation, view.aspect, view.shear).matrix, stage.matrix);
  if (!screen.every(Number.isFinite)) throw new Error(PLACEMENT_UNREPRESENTABLE);
  const mapping = stageMapping([screen[0], screen[1], screen[2], screen[3], 0, 0]);
  if (!mapping) return null;
  const quarter = Math.round(mapping.rotation / 90) * 90;
  const rotation = ((settle(mapping.rotation, quarter) % 360) + 360) % 360;
  const camera = { zoom: mapping.scale, rotation, aspect: settle(mapping.aspect, 1), shear: settle(mapping.shear, 0) };
  const placed = stageViewMatrix(none, extent, camera.zoom, { x: 0, y: 0 }, camera.rotation, camera.aspect, camera.shear).matrix;
  const pan = { x: screen[4] - placed[4], y: screen[5] - placed[5] };
  if (![pan.x, pan.y].every(Number.isFinite)) return null;
  return { ...camera, pan };
}

/** The scope chain from the open scope outwards. */
function scopeChain(open: SymbolScope): SymbolScope[] {
  const chain: SymbolScope[] = [];
  for (let scope: SymbolScope | undefined = open; scope; scope = scope.suspendedParent?.scope) chain.push(scope);
  return chain;
}

/**
 * Installs a built scene in the tab for the session and records the scope;
 * the camera shows the symbol where its instance was, or the stage is
 * fitted when the placement cannot be shown that way. Answers the refusal
 * (shown in the status line, nothing changed) when the placement's screen
 * matrix overflows.
 */
function installScene(
  shell: ShellState,
  session: SymbolEditSession,
  scene: NonNullable<ReturnType<typeof symbolSceneFromDefinition>>,
  placement: Placement,
  suspendedParent?: SuspendedParent,
): string | null {
  const store = shell.current.value;
  const view = parkedView(shell);
  let camera: ParkedView | null = null;
  try {
    camera = scene.stage ? inPlaceCamera(placement.view, placement, scene.extent, scene.stage) : null;
  } catch (error) {
    setStatus(store, messageOf(error));
    return messageOf(error);
  }
  const source = suspendedParent?.state ?? captureTabDocument(store);
  shell.symbolSession.value = null;
  loadDocument(store, scene.project, null, null);
  const duration = scene.project.duration;
  const startFrame = session.context?.initialFrame ?? session.definition.buttonStates?.up ?? 0;
  setCurrentFrame(store, Math.min(Math.max(0, startFrame), duration - 1));
  symbolScopeOf(shell).value = {
    source,
    view,
    placement,
    session,
    extent: scene.extent,
    entryZoom: camera?.zoom ?? view.zoom,
    initial: scene.initial,
    ...(scene.stage ? { stage: scene.stage } : {}),
    scene: { document: store.state.document.peek(), revision: store.state.revision.peek() },
    ...(suspendedParent ? { suspendedParent } : {}),
  };
  shell.mode.setSession('symbolInPlace', true);
  provideScopeChainCheck(store, (candidate) => checkScopeChain(shell, store, candidate));
  provideSymbolTimeline(store, () => {
    // The scene presents the timeline of the symbol its scope edits, when the library holds it.
    const open = symbolScopeOf(shell).peek();
    const symbolId = open?.session.definition.id;
    if (!open || shell.current.peek() !== store || !(store.state.document.peek().symbols ?? []).some((symbol) => symbol.id === symbolId)) return undefined;
    return { symbolId: symbolId! };
  });
  if (camera) restoreView(shell, camera);
  else {
    restoreView(shell, { ...view, aspect: 1, shear: 0 });
    void shellStageTools(shell).fitStage();
  }
  setStatus(store, `Editing ${session.definition.name}`);
  return null;
}

/**
 * Opens the session's symbol as a scene in place of the document; answers
 * false (the session stays for the symbol workspace) when the symbol
 * cannot be shown there.
 */
export function enterSymbolScope(shell: ShellState, session: SymbolEditSession): boolean {
  const store = shell.current.value;
  const scope = symbolScopeOf(shell);
  if (scope.peek() !== null || store.state.busy.peek() !== '' || store.state.gesture.peek()) return false;
  if (session.stagePath && contentStamp(session.stagePath.groups ?? []) !== contentStamp(store.state.groupScope.peek())) return false;
  const document = store.state.document.peek();
  let scene;
  try {
    scene = symbolSceneFromDefinition(document, session.definition, session.context);
  } catch {
    return false;
  }
  if (!scene) return false;
  return installScene(shell, session, scene, { view: parkedView(shell), width: document.width, height: document.height }) === null;
}

/** The definition and library drafts a scope's scene stands for now. */
function sceneResult(scope: SymbolScope, current: Project): { definition: SymbolDefinition; nested: SymbolDefinition[]; bitmaps: Asset[] } {
  const definition = definitionFromSymbolScene(scope.session.definition, scope.initial, current);
  const drafts = ownedSceneDrafts(scope.initial, current);
  return { definition, nested: drafts.nested, bitmaps: drafts.bitmaps };
}

/**
 * The drafts of the whole chain, merged from the innermost scope outwards
 * into each parent's scene: the outermost scope with the definition and
 * drafts its merged scene stands for, or no result when nothing changed.
 */
function chainResult(open: SymbolScope, current: Project): { top: SymbolScope; result: ReturnType<typeof sceneResult> | null } {
  let scope = open;
  let scene = current;
  while (scope.suspendedParent) {
    const parent = scope.suspendedParent;
    let parentScene = parent.state.document;
    if (sceneChanged(scope.initial, scene)) {
      const { definition, nested, bitmaps } = sceneResult(scope, scene);
      parentScene = mergeNestedDrafts(parentScene as SymbolSceneProject, [definition, ...nested], bitmaps);
    }
    scope = parent.scope;
    scene = parentScene;
  }
  return { top: scope, result: sceneChanged(scope.initial, scene) ? sceneResult(scope, scene) : null };
}

/**
 * A candidate scene of the open scope checked against the whole chain: its
 * rebuilt definition, the nested drafts and added bitmaps of every scope
 * merged into the parked root document, which must stay valid.
 */
function checkScopeChain(shell: ShellState, store: EditorStore, candidate: Project): void {
  const open = symbolScopeOf(shell).peek();
  if (!open || shell.current.peek() !== store) return;
  const { top, result } = chainResult(open, candidate);
  if (result) mergeSymbolDrafts(top.source.document, [result.definition, ...result.nested], result.bitmaps);
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The tab shows the scope's scene again after a failed step: its state, view and scope. */
function reinstate(shell: ShellState, open: SymbolScope, state: TabDocumentState, view: ParkedView, message: string): string {
  const store = shell.current.value;
  shell.symbolSession.value = null;
  restoreTabState(store, state);
  restoreView(shell, view);
  symbolScopeOf(shell).value = open;
  shell.mode.setSession('symbolInPlace', true);
  setStatus(store, message);
  return message;
}

/**
 * "Save and return to scene" (save) or "Cancel symbol editing": the parked
 * document comes back; a save applies the scene's definition, with the
 * drafts of every scope of the chain, as one undo step of the document. A
 * child scope's cancel returns to its parent unchanged. A failed save
 * keeps the scope open with its sentence, so no work is lost. Answers null
 * or the sentence.
 */
export function closeSymbolScope(shell: ShellState, save: boolean): string | null {
  const scope = symbolScopeOf(shell);
  const open = scope.peek();
  if (!open) return null;
  const store = shell.current.value;
  if (store.state.busy.peek() !== '' || store.state.gesture.peek()) return null;
  if (!save && open.suspendedParent) return returnToParentScope(shell);
  const current = store.state.document.peek();
  const revision = store.state.revision.peek();
  let chain: ReturnType<typeof chainResult> = { top: scopeChain(open).at(-1)!, result: null };
  if (save) {
    if (!scopeChain(open).every((scope) => !scope.suspendedParent || scope.suspendedParent.state.document === scope.source.document)) {
      setStatus(store, CHAIN_CHANGED_WHILE_SAVING);
      return CHAIN_CHANGED_WHILE_SAVING;
    }
    try {
      chain = chainResult(open, current);
    } catch (error) {
      const message = messageOf(error);
      setStatus(store, message);
      return message;
    }
  }
  const { top, result } = chain;
  // The drafts were taken from the scene as it stood; a scene that moved on meanwhile is not what gets applied.
  if (result && (store.state.document.peek() !== current || store.state.revision.peek() !== revision)) {
    const message = open.suspendedParent ? NESTED_DRAFT_CHANGED_BEFORE_SAVING : DRAFT_CHANGED_BEFORE_SAVING;
    setStatus(store, message);
    return message;
  }
  const sceneState = captureTabDocument(store);
  const sceneView = parkedView(shell);
  restoreTabState(store, top.source);
  restoreView(shell, top.view);
  scope.value = null;
  shell.mode.setSession('symbolInPlace', false);
  if (!result) {
    // The cache held the scene's edits merged in; it follows the parked document again.
    writeRecoveryCache(shell);
    setStatus(store, save ? 'Symbol unchanged' : 'Symbol editing cancelled');
    return null;
  }
  shell.symbolSession.value = top.session;
  const message = applySymbolTimeline(symbolSessionHost(shell), result.definition, { nested: result.nested, bitmaps: result.bitmaps });
  if (message === null) return null;
  // The apply failed: the scope and its scene come back as they were.
  return reinstate(shell, open, sceneState, sceneView, message);
}

/**
 * A child scope's cancel, or its breadcrumb to the parent: the parent's
 * scene comes back as it was suspended. Answers null or the refusal.
 */
export function returnToParentScope(shell: ShellState): string | null {
  const open = symbolScopeOf(shell).peek();
  const parent = open?.suspendedParent;
  if (!open || !parent) return null;
  const store = shell.current.value;
  if (store.state.busy.peek() !== '' || store.state.gesture.peek()) return null;
  if (parent.state.document !== open.source.document || parent.state.history.revision !== open.source.history.revision) {
    setStatus(store, PARENT_DRAFT_CHANGED);
    return PARENT_DRAFT_CHANGED;
  }
  restoreTabState(store, parent.state);
  restoreView(shell, parent.view);
  symbolScopeOf(shell).value = parent.scope;
  setStatus(store, `Editing ${parent.scope.session.definition.name}`);
  return null;
}

/**
 * "Apply child edits and return to parent": the child's definition and the
 * drafts it owns go into the parent's scene as one step of the parent's
 * history, and the parent becomes the open scope. Answers null or the
 * refusal.
 */
export function applyChildScope(shell: ShellState): string | null {
  const open = symbolScopeOf(shell).peek();
  const parent = open?.suspendedParent;
  if (!open || !parent) return null;
  const store = shell.current.value;
  if (store.state.busy.peek() !== '' || store.state.gesture.peek()) return null;
  const chain = scopeChain(open);
  const top = chain.at(-1)!;
  const chainHolds = chain.every((scope) => !scope.suspendedParent || scope.suspendedParent.state.document === scope.source.document);
  adoptFrozenSnapshot(top.source.document);
  if (!chainHolds || contentStamp(top.source.document) !== top.session.sourceStamp) {
    setStatus(store, CHILD_DRAFT_CHANGED);
    return CHILD_DRAFT_CHANGED;
  }
  const current = store.state.document.peek();
  if (!sceneChanged(open.initial, current)) return returnToParentScope(shell);
  let result: ReturnType<typeof sceneResult>;
  try {
    result = sceneResult(open, current);
  } catch (error) {
    const message = messageOf(error);
    setStatus(store, message);
    return message;
  }
  const childState = captureTabDocument(store);
  const childView = parkedView(shell);
  restoreTabState(store, parent.state);
  try {
    applyChildDrafts(store, [result.definition, ...result.nested], result.bitmaps);
  } catch (error) {
    return reinstate(shell, open, childState, childView, messageOf(error));
  }
  restoreView(shell, parent.view);
  symbolScopeOf(shell).value = parent.scope;
  setStatus(store, `Editing ${parent.scope.session.definition.name}`);
  return null;
}

/**
 * Opens a nested instance of the open scope's scene as a child scope: the
 * instance at the current layer and frame, a direct member of the group
 * scope, whose symbol is neither the scope's nor an enclosing one's. The
 * parent is suspended with its scene. Answers null or the refusal.
 */
export function openNestedScope(shell: ShellState, instanceId: string, groups: readonly string[]): string | null {
  const open = symbolScopeOf(shell).peek();
  if (!open) return NESTED_PLACEMENT_REFUSED;
  const store = shell.current.value;
  if (store.state.busy.peek() !== '' || store.state.gesture.peek()) return null;
  const scene = store.state.document.peek() as SymbolSceneProject;
  const location = { layerId: store.state.activeLayerId.peek(), frame: store.state.frame.peek() };
  const layer = scene.layers.find((candidate) => candidate.id === location.layerId);
  const key = layer && layer.keys.length > 0 ? keyAtFrame(layer, location.frame) : undefined;
  const instance = key?.shapes.find((shape) => shape.id === instanceId);
  const nested = instance?.kind === 'symbol' ? scene.symbols?.find((symbol) => symbol.id === instance.symbolId) : undefined;
  if (!instance || !nested || !sameGroups(instance.groups, groups)) return CHOOSE_NESTED_INSTANCE;
  if (scopeChain(open).some((scope) => scope.session.id === nested.id)) return SELF_CONTAINING;
  let child: SymbolEditSession;
  let built: ReturnType<typeof symbolSceneFromDefinition>;
  let placement = open.placement;
  try {
    const definition = definitionFromSymbolScene(open.session.definition, open.initial, scene);
    let context = open.session.context;
    if (!context) {
      // Opened from the library: the parent scene itself is the stage the child is placed on.
      context = plainSymbolContext(definition);
      placement = { view: parkedView(shell), width: scene.width, height: scene.height };
    }
    const childContext = nestedInstanceContext(context, definition, instanceId, scene.symbols ?? [], location);
    child = {
      id: nested.id,
      projectId: open.session.projectId,
      revision: open.session.revision,
      sourceStamp: open.session.sourceStamp,
      definition: cloneJson(nested),
      workspace: true,
      timeline: nested.timeline !== undefined,
      context: childContext,
      parent: open.session,
      location,
    };
    built = symbolSceneFromDefinition(scene, child.definition, childContext);
  } catch (error) {
    return messageOf(error);
  }
  if (!built) return NESTED_PLACEMENT_REFUSED;
  if (store.state.document.peek() !== scene) return NESTED_PICK_CHANGED;
  const suspendedParent: SuspendedParent = { scope: open, state: captureTabDocument(store), view: parkedView(shell) };
  return installScene(shell, child, built, placement, suspendedParent);
}

/**
 * The breadcrumb to an enclosing scope: refused while the open scene has
 * changes; otherwise the scopes in between close back to it unchanged.
 */
export function switchToEnclosingScope(shell: ShellState, target: SymbolScope): string | null {
  const open = symbolScopeOf(shell).peek();
  if (!open || open === target) return null;
  const store = shell.current.value;
  if (sceneChanged(open.initial, store.state.document.peek())) {
    setStatus(store, SAVE_OR_CANCEL_FIRST);
    return SAVE_OR_CANCEL_FIRST;
  }
  for (let scope = open; scope !== target && scope.suspendedParent; scope = scope.suspendedParent.scope) {
    const message = returnToParentScope(shell);
    if (message !== null) return message;
    if (symbolScopeOf(shell).peek() !== target && sceneChanged(scope.suspendedParent.scope.initial, store.state.document.peek())) {
      setStatus(store, SAVE_OR_CANCEL_FIRST);
      return SAVE_OR_CANCEL_FIRST;
    }
  }
  return null;
}

/**
 * Library "Edit" or "Edit timeline" of a symbol while a scope is open:
 * refused while the scope chain has changes; otherwise the scopes close to
 * the document, the session road opens the symbol, and the new session
 * enters in place. When it cannot, the old scope comes back with the
 * road's message or "This symbol could not open in the shared editor.".
 */
export function switchScopeSymbol(shell: ShellState, open: (host: SymbolSessionHost) => SymbolEditSession | null): string | null {
  const scope = symbolScopeOf(shell).peek();
  if (!scope) return null;
  const store = shell.current.value;
  if (store.state.busy.peek() !== '' || store.state.gesture.peek()) return null;
  let changed: boolean;
  try {
    changed = chainResult(scope, store.state.document.peek()).result !== null;
  } catch {
    changed = true;
  }
  if (changed) {
    setStatus(store, SAVE_OR_CANCEL_FIRST);
    return SAVE_OR_CANCEL_FIRST;
  }
  const sceneState = captureTabDocument(store);
  const sceneView = parkedView(shell);
  const top = scopeChain(scope).at(-1)!;
  restoreTabState(store, top.source);
  restoreView(shell, top.view);
  symbolScopeOf(shell).value = null;
  shell.mode.setSession('symbolInPlace', false);
  const status = store.state.status.peek();
  const session = open(symbolSessionHost(shell));
  if (session !== null && symbolScopeOf(shell).peek() !== null) return null;
  const roadMessage = store.state.status.peek() !== status ? store.state.status.peek() : null;
  return reinstate(shell, scope, sceneState, sceneView, roadMessage ?? SCOPE_SWITCH_FAILED);
}

/**
 * The recovery cache's entry while a scope is open: the parked document
 * with the definition and drafts of the whole chain merged in, or the
 * parked document alone while a scene cannot be turned back into a
 * definition; nothing when neither holds unsaved changes.
 */
export function scopeRecoveryEntry(shell: ShellState): { project: Project; folder: string | null; manifest: string | null } | null {
  const open = symbolScopeOf(shell).peek();
  if (!open) return null;
  const current = shell.current.value.state.document.peek();
  const top = scopeChain(open).at(-1)!;
  const parked = top.source;
  const entry = (project: Project) => ({ project, folder: parked.folder, manifest: parked.manifest });
  try {
    const { result } = chainResult(open, current);
    if (result) return entry(mergeSymbolDrafts(parked.document, [result.definition, ...result.nested], result.bitmaps));
  } catch {
    // A scene holds an edit that does not make a definition yet: keep the parked document.
  }
  return parked.dirty ? entry(parked.document) : null;
}

/** Lets the session roads open symbols in place on the main stage. */
export function installSymbolScopes(shell: ShellState): void {
  provideInPlaceEditing(shell, {
    enterInPlace: (session) => enterSymbolScope(shell, session),
    openNestedInScope: (instanceId, groups) => openNestedScope(shell, instanceId, groups),
  });
  provideScopeRecovery(shell, scopeRecoveryEntry);
  provideScopeSave(shell, (each) => void closeSymbolScope(each, true));
  provideScopeSwitch(shell, (open) => void switchScopeSymbol(shell, open));
}

/** The Advanced Timeline open over a scope's shared draft, with everything its apply proves unchanged. */
export interface AdvancedTimeline {
  scope: SymbolScope;
  scene: Project;
  history: TabDocumentState['history'];
  historyRevision: number;
  revision: number;
  frame: number;
  layer: string;
  root: Project;
  /** The root document with the whole chain merged in: the timeline editor's source. */
  merged: Project;
  definition: SymbolDefinition;
  applying: boolean;
}

export function advancedTimelineOf(shell: ShellState): Signal<AdvancedTimeline | null> {
  return (shell.window.symbols.advancedTimeline ??= signal(null));
}

/**
 * "Advanced symbol timeline tools…": with changes or a suspended parent the
 * symbol timeline editor opens over the shared draft (the definition
 * rebuilt from the scene, the root document with the whole chain merged as
 * its source); otherwise the scope closes, the parked document comes back
 * and the symbol workspace serves the session. Answers null or the refusal.
 */
export function openAdvancedTimeline(shell: ShellState): string | null {
  const open = symbolScopeOf(shell).peek();
  if (!open) return null;
  const store = shell.current.value;
  const state = store.state;
  if (state.busy.peek() !== '' || state.gesture.peek()) return null;
  const current = state.document.peek();
  if (!open.suspendedParent && !sceneChanged(open.initial, current)) {
    restoreTabState(store, open.source);
    restoreView(shell, open.view);
    symbolScopeOf(shell).value = null;
    shell.mode.setSession('symbolInPlace', false);
    writeRecoveryCache(shell);
    shell.symbolSession.value = { ...open.session, workspace: true };
    return null;
  }
  try {
    const definition = definitionFromSymbolScene(open.session.definition, open.initial, current);
    const { top, result } = chainResult(open, current);
    const root = top.source.document;
    const merged = result ? mergeSymbolDrafts(root, [result.definition, ...result.nested], result.bitmaps) : root;
    advancedTimelineOf(shell).value = {
      scope: open,
      scene: current,
      history: state.history.peek(),
      historyRevision: state.history.peek().revision,
      revision: state.revision.peek(),
      frame: state.frame.peek(),
      layer: state.activeLayerId.peek(),
      root,
      merged,
      definition,
      applying: false,
    };
    return null;
  } catch (error) {
    const message = messageOf(error);
    setStatus(store, message);
    return message;
  }
}

/** The Advanced Timeline's source is still what it opened on. */
function advancedHolds(shell: ShellState, advanced: AdvancedTimeline): boolean {
  const open = symbolScopeOf(shell).peek();
  const state = shell.current.value.state;
  return (
    open === advanced.scope &&
    state.document.peek() === advanced.scene &&
    state.history.peek() === advanced.history &&
    advanced.history.revision === advanced.historyRevision &&
    state.revision.peek() === advanced.revision &&
    state.frame.peek() === advanced.frame &&
    state.activeLayerId.peek() === advanced.layer &&
    scopeChain(open).at(-1)!.source.document === advanced.root &&
    scopeChain(open).every((scope) => !scope.suspendedParent || scope.suspendedParent.state.document === scope.source.document)
  );
}

/**
 * The scene a candidate definition of the Advanced Timeline makes: same id,
 * valid in a copy of the merged source, and turned back into a definition
 * as a check. Throws the refusal.
 */
export function validateAdvancedTimeline(shell: ShellState, candidate: SymbolDefinition): SymbolSceneProject {
  const advanced = advancedTimelineOf(shell).peek();
  if (!advanced) throw new Error(ADVANCED_CLOSED);
  if (!advancedHolds(shell, advanced)) throw new Error(ADVANCED_DRAFT_CHANGED);
  if (candidate.id !== advanced.definition.id) throw new Error(ADVANCED_DEFINITION_CHANGED);
  mergeSymbolDrafts(advanced.merged, [candidate]);
  const next = applyDefinitionToSymbolScene(advanced.scene as SymbolSceneProject, candidate);
  definitionFromSymbolScene(advanced.scope.session.definition, advanced.scope.initial, next);
  return next;
}

/** Applies a candidate of the Advanced Timeline to the scene and closes it. Answers null or the refusal. */
export function applyAdvancedTimeline(shell: ShellState, candidate: SymbolDefinition, verify: () => void = () => {}): string | null {
  const advanced = advancedTimelineOf(shell).peek();
  if (!advanced) return ADVANCED_CLOSED;
  if (advanced.applying) return ADVANCED_REENTRY;
  advanced.applying = true;
  try {
    verify();
    if (advancedTimelineOf(shell).peek() !== advanced) return ADVANCED_INVALIDATED;
    const next = validateAdvancedTimeline(shell, candidate);
    verify();
    if (advancedTimelineOf(shell).peek() !== advanced || !advancedHolds(shell, advanced)) return ADVANCED_INVALIDATED;
    applyAdvancedScene(shell.current.value, next);
    advancedTimelineOf(shell).value = null;
    return null;
  } catch (error) {
    return messageOf(error);
  } finally {
    advanced.applying = false;
  }
}

/** Closes the Advanced Timeline; the scene stays as it is. */
export function closeAdvancedTimeline(shell: ShellState): void {
  advancedTimelineOf(shell).value = null;
}

function AdvancedTimelineView({ shell, advanced }: { shell: ShellState; advanced: AdvancedTimeline }) {
  const store = shell.current.value;
  // A scope opened on a stage instance lends the merged source for simplifying a stored key of the timeline.
  const stageSimplify = useMemo(
    () =>
      advanced.scope.session.context
        ? () => ({ project: advanced.merged, history: store.state.history.value as unknown, session: advanced as unknown, revision: store.state.revision.peek() })
        : undefined,
    [advanced, store],
  );
  return (
    <SymbolTimelineLoader
      definition={advanced.definition}
      symbols={advanced.merged.symbols ?? []}
      assets={advanced.merged.assets}
      fps={advanced.merged.fps}
      validate={(candidate) => void validateAdvancedTimeline(shell, candidate)}
      apply={(candidate, verify) => applyAdvancedTimeline(shell, candidate, verify)}
      cancel={() => closeAdvancedTimeline(shell)}
      context={advanced.scope.session.context}
      stageSimplify={stageSimplify}
      hierarchyOwner={`${advanced.revision}`}
      readSourceProject={() => ({ project: advanced.merged, revision: store.state.revision.peek() })}
      readFolder={() => store.state.folder.value}
      drawing={sharedDrawing(shell)}
    />
  );
}

let enclosingMaskGeneration = 0;

/**
 * The scene around an in-place scope, composited with the symbol's artwork
 * in symbol space: the parent's stage rectangle filled with its background
 * as the backdrop, then, layer by layer, the dimmed surroundings below the
 * instance, the symbol's artwork and the dimmed surroundings above it,
 * through the masks of the stage and of each enclosing symbol timeline that
 * has them. Without masks the stage is one layer, its items in paint order.
 * Nothing for a scope without a placement, or one opened from the library
 * with nothing around it.
 */
function scopeEnclosingMask(open: SymbolScope): EnclosingMask | null {
  const context = open.session.context;
  if (!context || !open.stage) return null;
  const top = scopeChain(open).at(-1)!;
  const root = top.source.document;
  // A chain opened from the library has no stage around it: its levels are the enclosing symbols' timelines alone.
  const onStage = top.session.context !== undefined;
  if (!onStage && context.under.length === 0 && context.over.length === 0) return null;
  const stageMasks = onStage ? effectiveMasks(root.layers, root.layerMasks) : [];
  const placed = context.referenceLayers ? context : { ...context, referenceLayers: wholeStageReference(context) };
  const compositions = surroundingLevels(placed, stageMasks)!.map((level) => {
    const composition = scopeComposition(level.passes, level.instanceLayerId, SURROUNDING_ALPHA);
    return { ...composition, byId: new Map(composition.layers.map((layer) => [layer.id, layer])) };
  });
  const inverse = open.stage.inverse;
  const scale = open.stage.scale;
  // Bitmaps added in an enclosing scope are in its scene, which this scope's scene was built from.
  const assets = [...root.assets, ...open.initial.assets];
  return {
    key: `${++enclosingMaskGeneration}`,
    ...(onStage && {
      backdrop(target: Context2D) {
        target.save();
        target.transform(...inverse);
        target.fillStyle = root.background;
        target.fillRect(0, 0, root.width, root.height);
        target.restore();
      },
    }),
    paint(target, artwork, { passes: included, pixel, reservedPixels, redraw }) {
      const surrounding = (into: Context2D, items: readonly SurroundingItem[], alpha: number) => {
        if (items.length === 0) return;
        into.save();
        into.transform(...inverse);
        into.globalAlpha *= alpha;
        drawShapeList(into, items, assets, pixel * scale, redraw);
        into.restore();
      };
      const drawLevel = (into: Context2D, depth: number) => {
        const composition = compositions[depth];
        drawLayersWithMasks(
          into,
          composition.layers.map(({ id }) => ({ id, visible: true })),
          composition.masks,
          (layerContext, id) => {
            const layer = composition.byId.get(id)!;
            // Mask layers mask with all their artwork, whichever part of the scene is drawn.
            const mask = composition.masks.some((each) => each.maskLayerId === id);
            if (included.under || mask) surrounding(layerContext, layer.under, layer.alpha);
            if (layer.artwork) {
              if (depth + 1 < compositions.length) drawLevel(layerContext, depth + 1);
              else artwork(layerContext);
            }
            if (included.over || mask) surrounding(layerContext, layer.over, layer.alpha);
          },
          reservedPixels,
          (topMask) => composition.groupAlpha.get(topMask) ?? 1,
        );
      };
      drawLevel(target, 0);
    },
  };
}

/** Lets the stage composite the scene around the open scope with the symbol's artwork, while the stage is mounted. */
export function installScopeSurroundings(shell: ShellState, stage: EditingStage): () => void {
  const stopMask = effect(() => {
    const open = symbolScopeOf(shell).value;
    stage.view.enclosingMask.value = open ? scopeEnclosingMask(open) : null;
  });
  return () => {
    stopMask();
    stage.view.enclosingMask.value = null;
  };
}

/** The main stage toolbar's controls while a scope is open: breadcrumbs, save, cancel, apply to the parent and the button state frames. */
const STATE_NAMES = { up: 'Up', over: 'Over', down: 'Down', hit: 'Hit' } as const;

export function SymbolScopeBar({ shell }: { shell: ShellState }) {
  const scope = symbolScopeOf(shell).value;
  if (!scope) return null;
  const store = shell.current.value;
  const chain = scopeChain(scope);
  const rootName = chain.at(-1)!.source.document.name;
  const enclosing = chain.slice(1).reverse();
  const definition = scope.session.definition;
  const scene = store.state.document.value as SymbolSceneProject;
  const duration = scene.duration;
  const states = scene.symbolSceneButtonStates;
  const childChanged = scope.suspendedParent !== undefined && sceneChanged(scope.initial, scene);
  const advanced = advancedTimelineOf(shell).value;
  return (
    <div class="symbol-scope-bar" role="group" aria-label="Symbol scope">
      <nav class="symbol-breadcrumbs" aria-label="Symbol edit breadcrumbs">
        <button type="button" title="Save symbol changes and return to the scene" onClick={() => closeSymbolScope(shell, true)}>
          {rootName}
        </button>
        {enclosing.map((parent) => (
          <>
            <span aria-hidden="true">/</span>
            <button type="button" onClick={() => switchToEnclosingScope(shell, parent)}>
              {parent.session.definition.name}
            </button>
          </>
        ))}
        <span aria-hidden="true">/</span>
        <span class="symbol-breadcrumb-current">{definition.name}</span>
      </nav>
      <button type="button" class="symbol-scope-save" onClick={() => closeSymbolScope(shell, true)}>Save and return to scene</button>
      <button type="button" class="symbol-scope-cancel" onClick={() => closeSymbolScope(shell, false)}>Cancel symbol editing</button>
      <button type="button" class="symbol-scope-advanced" onClick={() => openAdvancedTimeline(shell)}>
        Advanced symbol timeline tools…
      </button>
      {childChanged && (
        <button type="button" class="symbol-scope-apply-child" onClick={() => applyChildScope(shell)}>
          Apply child edits and return to parent
        </button>
      )}
      {states && (
        <div class="symbol-button-states" role="group" aria-label="Button states">
          {(['up', 'over', 'down', 'hit'] as const).map((state) => (
            <button
              key={state}
              type="button"
              title={`Frame ${states[state] + 1}`}
              disabled={states[state] >= duration}
              onClick={() => setCurrentFrame(store, states[state])}
            >
              {STATE_NAMES[state]}
            </button>
          ))}
          <select
            aria-label="Map the current frame to a button state"
            value=""
            onChange={(event) => {
              const state = event.currentTarget.value as keyof typeof STATE_NAMES;
              event.currentTarget.value = '';
              if (state in STATE_NAMES) setButtonStateFrame(store, state, store.state.frame.peek());
            }}
          >
            <option value="">Map frame {store.state.frame.value + 1} to…</option>
            {(['up', 'over', 'down', 'hit'] as const).map((state) => (
              <option key={state} value={state}>
                {STATE_NAMES[state]}
              </option>
            ))}
          </select>
        </div>
      )}
      {advanced && advanced.scope === scope && <AdvancedTimelineView shell={shell} advanced={advanced} />}
    </div>
  );
}
