// The text panel's edits of the one selected text shape, each one undo step
// "Edit text" that refits the box; a refused change leaves the document as it
// was and shows its message.
import type { EditorStore } from '../document/editorStore';
import { applyEdit } from '../document/editPipeline';
import { showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Shape, TextSettings } from '../document/records';
import { selectionPlace } from '../selection/selectionTransform';
import { fitTextBox } from './textOperations';
import { applyTextProperties, heldTextPatch } from './textProperties';

export interface SelectedText {
  shape: Shape;
  locked: boolean;
}

/** The one selected text shape of the active layer's current key, or null. */
export function selectedText(store: EditorStore): SelectedText | null {
  const state = store.state;
  const place = selectionPlace(state.document.value, state.activeLayerId.value, state.frame.value, state.selection.value);
  if (!place || place.shapes.length !== 1 || place.shapes[0].kind !== 'text') return null;
  return { shape: place.shapes[0], locked: place.layer.locked };
}

function measuringContext(): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D {
  const context = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1).getContext('2d') : document.createElement('canvas').getContext('2d');
  if (!context) throw new Error('Text measuring needs a 2D canvas.');
  return context;
}

/** Lays a property patch over the selected text as one undo step. */
export function setTextProperties(store: EditorStore, patch: Partial<TextSettings>, context = measuringContext): void {
  const selected = selectedText(store);
  if (!selected || selected.locked) return;
  try {
    const held = heldTextPatch(patch);
    if (!held) return;
    const state = store.state;
    applyEdit(store, 'Edit text', (draft) => {
      const layer = draft.layers.find((candidate) => candidate.id === state.activeLayerId.value)!;
      const key = keyAtFrame(layer, state.frame.value);
      const index = key.shapes.findIndex((candidate) => candidate.id === selected.shape.id);
      const shape = key.shapes[index];
      key.shapes[index] = fitTextBox(context(), { ...shape, text: applyTextProperties(shape.text!, held) });
    });
  } catch (failure) {
    showNotice(store, failure instanceof Error ? failure.message : String(failure));
  }
}

/** The project's embedded families: font assets that carry their payload. */
export function embeddedFamilies(store: EditorStore): string[] {
  return store.state.document.value.assets.flatMap((asset) => (asset.font?.dataUrl !== undefined ? [asset.font.family] : []));
}
