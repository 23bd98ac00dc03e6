// The buttons of the "Shared motion endpoint" panel: each edits the selected
// artwork of the active layer's key at the current frame, where one remembered
// span ends and the next starts, and records one undo step.
import { cloneJson } from '../base/plainData';
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hasSharedEndpoint, rotateSharedEndpoint, scaleSharedEndpoint, skewSharedEndpoint, translateSharedEndpoint } from '../motion/sharedEndpoints';

export interface EndpointFields {
  moveX: number;
  moveY: number;
  degrees: number;
  scaleX: number;
  scaleY: number;
  skewAxis: 'x' | 'y';
  skewDegrees: number;
}

export const INITIAL_ENDPOINT_FIELDS: Readonly<EndpointFields> = Object.freeze({ moveX: 0, moveY: 0, degrees: 0, scaleX: 100, scaleY: 100, skewAxis: 'x', skewDegrees: 0 });

export type EndpointAction = 'translate' | 'rotate' | 'scale' | 'skew';

export const ENDPOINT_LABELS: Record<EndpointAction, string> = {
  translate: 'Translate shared motion endpoint',
  rotate: 'Rotate shared motion endpoint',
  scale: 'Scale shared motion endpoint',
  skew: 'Skew shared motion endpoint',
};

/** Whether the panel applies: the active layer has a remembered span ending at the current frame and one starting there. */
export function sharedEndpointShown(store: EditorStore): boolean {
  const state = store.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  return hasSharedEndpoint(layer, state.frame.value);
}

/**
 * Runs one button. Nothing happens without a stage selection, on a hidden,
 * locked or merge-mode layer, or while the editor is busy; a refusal is shown
 * in the status line. Answers whether an undo step was recorded.
 */
export function runSharedEndpointAction(store: EditorStore, action: EndpointAction, fields: EndpointFields, busy: boolean): boolean {
  const state = store.state;
  const document = state.document.value;
  const layer = document.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const selected = state.selection.value;
  if (busy || selected.length === 0 || !layer || !layer.visible || layer.locked || layer.drawingMode === 'merge') return false;
  const frame = state.frame.value;
  const tracks = [{ layerId: layer.id, shapeIds: [...selected] }];
  let result: Project;
  try {
    const copy = cloneJson(document);
    validateProject(copy);
    if (action === 'translate') translateSharedEndpoint(copy, frame, tracks, fields.moveX, fields.moveY);
    else if (action === 'rotate') rotateSharedEndpoint(copy, frame, tracks, fields.degrees);
    else if (action === 'scale') scaleSharedEndpoint(copy, frame, tracks, fields.scaleX / 100, fields.scaleY / 100);
    else skewSharedEndpoint(copy, frame, tracks, fields.skewAxis, fields.skewDegrees);
    validateProject(copy);
    result = copy;
  } catch (error) {
    setStatus(store, error instanceof Error ? error.message : String(error));
    return false;
  }
  return applyValidatedEdit(store, ENDPOINT_LABELS[action], () => result) !== undefined;
}
