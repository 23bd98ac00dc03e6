// Scene changes as prepared edits of the open document, one undo step each.
import { capturePreparedSource, commitPreparedEdit, resetSceneView } from './editPipeline';
import type { EditorStore } from './editorStore';
import { cloneJson } from '../base/plainData';
import { createEditorDocument, newId } from './project';
import type { Project } from './records';
import { applySceneAction, sceneDataOf, type SceneAction } from './scenes';
import { validateProject } from './validateProject';

export const SCENES_CHANGED = 'The project changed while editing scenes. Try again.';

const labels: Record<SceneAction['kind'], string> = {
  add: 'Add scene',
  open: 'Open scene',
  rename: 'Rename scene',
  move: 'Reorder scenes',
  delete: 'Delete scene',
};

/** The action "Add scene": a new id and the timeline of a new editor document. */
export function addSceneAction(): SceneAction {
  return { kind: 'add', id: newId(), data: cloneJson(sceneDataOf(createEditorDocument())) };
}

/**
 * Runs one scene action while the Scenes dialog is open. Answers the error
 * message for the dialog's alert line, or an empty text.
 */
export function runSceneEdit(store: EditorStore, action: SceneAction, dialogOpen: () => boolean = () => true): string {
  const { state } = store;
  try {
    if (state.busy.value !== '' || state.gesture.value) throw new Error(SCENES_CHANGED);
    const source = capturePreparedSource(store);
    const before = validateProject(source.document);
    const result = applySceneAction(before, action);
    if (result === before) return '';
    const label = labels[action.kind];
    if (!dialogOpen()) throw new Error(SCENES_CHANGED);
    const previousScene = before.scenes?.activeId ?? 'main';
    const nextScene = result.scenes?.activeId ?? 'main';
    if (previousScene !== nextScene) store.services.beforeSceneSwitch?.(store, previousScene, nextScene);
    const installed: Project = commitPreparedEdit(store, source, result, label, SCENES_CHANGED);
    if ((before.scenes?.activeId ?? 'main') !== installed.scenes?.activeId) resetSceneView(store, installed);
    return '';
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}
