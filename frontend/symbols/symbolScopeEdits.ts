// The edits an in-place symbol scope makes to its scene document, each one
// step of the scene's own history: a button state mapped to another frame,
// and the drafts of a child scope applied into its parent's scene.
import { sameJsonText } from '../document/documentValues';
import { applyValidatedEdit, capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame, setGroupScope, setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Asset, ButtonStates, Project, SymbolDefinition } from '../document/records';
import { BUTTON_FRAME_OUTSIDE, CHANGE_BUTTON_STATE_FRAME, mergeNestedDrafts, withButtonStateFrame, type SymbolSceneProject } from './symbolScene';

export const APPLY_CHILD_SYMBOL_EDITS = 'Apply child symbol edits';
export const CHILD_DRAFT_CHANGED = 'A nested symbol draft changed before applying the child edit.';

/**
 * "Change Button state frame": the scene's button state shows another frame,
 * an integer inside the scene's duration. Answers null or the refusal, which
 * the status line shows.
 */
export function setButtonStateFrame(store: EditorStore, state: keyof ButtonStates, frame: number): string | null {
  const scene = store.state.document.peek() as SymbolSceneProject;
  let states: ButtonStates;
  try {
    states = withButtonStateFrame(scene, state, frame).symbolSceneButtonStates!;
  } catch {
    setStatus(store, BUTTON_FRAME_OUTSIDE);
    return BUTTON_FRAME_OUTSIDE;
  }
  if (scene.symbolSceneButtonStates?.[state] === frame) return null;
  applyValidatedEdit(store, CHANGE_BUTTON_STATE_FRAME, (draft) => {
    (draft as SymbolSceneProject).symbolSceneButtonStates = states;
  });
  return null;
}

/**
 * Writes a child scope's definition, the drafts it owns and its bitmaps
 * into the scene in the store (the parent's), as one step "Apply child
 * symbol edits" when the library changed. Answers whether it recorded.
 */
export function applyChildDrafts(store: EditorStore, definitions: readonly SymbolDefinition[], bitmaps: readonly Asset[]): boolean {
  const source = capturePreparedSource(store, (document) => document.id);
  const scene = source.document as SymbolSceneProject;
  const candidate = mergeNestedDrafts(scene, definitions, bitmaps);
  if (sameJsonText(candidate.symbols, scene.symbols) && sameJsonText(candidate.assets, scene.assets)) return false;
  commitPreparedEdit(store, source, candidate, APPLY_CHILD_SYMBOL_EDITS, CHILD_DRAFT_CHANGED);
  return true;
}

/** Checks a candidate scene against the whole scope chain; throws the first broken rule. */
export type ScopeChainCheck = (scene: Project) => void;

declare module '../document/editorStore' {
  interface EditorSessions {
    /** The check of the tab's open symbol scope chain. */
    scopeChainCheck?: ScopeChainCheck;
  }
}

/**
 * Lends the store the check of its open scope chain: the candidate scene's
 * rebuilt definition, every nested draft and every added bitmap merged into
 * the parked root document and validated there.
 */
export function provideScopeChainCheck(store: EditorStore, check: ScopeChainCheck): void {
  store.editor.sessions.scopeChainCheck = check;
}

/** The store's scope chain check, or nothing outside a scope. */
export function scopeChainCheck(store: EditorStore): ScopeChainCheck | undefined {
  return store.editor.sessions.scopeChainCheck;
}

export const APPLY_ADVANCED_TIMELINE = 'Apply advanced symbol timeline';
export const APPLIED_ADVANCED_TIMELINE = 'Applied advanced symbol timeline';
export const ADVANCED_DRAFT_CHANGED = 'The shared symbol draft changed. Reopen Advanced Timeline.';

/**
 * Installs the scene the Advanced Timeline made as one step "Apply advanced
 * symbol timeline" of the scene's history (none when it equals the scene);
 * the frame is clamped to the new duration, the current layer kept when it
 * still exists (else the first), and the group scope and the selection keep
 * what still exists.
 */
export function applyAdvancedScene(store: EditorStore, candidate: SymbolSceneProject): void {
  const state = store.state;
  const source = capturePreparedSource(store, (document) => document.id);
  if (!sameJsonText(candidate, source.document)) commitPreparedEdit(store, source, candidate, APPLY_ADVANCED_TIMELINE, ADVANCED_DRAFT_CHANGED);
  const scene = state.document.peek();
  setCurrentFrame(store, Math.min(state.frame.peek(), scene.duration - 1));
  const layer = scene.layers.find((each) => each.id === state.activeLayerId.peek()) ?? scene.layers[0];
  setActiveLayer(store, layer.id);
  const shapes = keyAtFrame(layer, state.frame.peek()).shapes;
  const groups = new Set(shapes.flatMap((shape) => shape.groups ?? []));
  const scope = state.groupScope.peek();
  if (!scope.every((group) => groups.has(group))) setGroupScope(store, []);
  const ids = new Set(shapes.map((shape) => shape.id));
  setSelection(store, state.selection.peek().filter((id) => ids.has(id)));
  setStatus(store, APPLIED_ADVANCED_TIMELINE);
}
