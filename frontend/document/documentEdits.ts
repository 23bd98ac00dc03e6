// Small named edits of the open document that the editor's commands and
// panels run: each is one labelled edit through the pipeline.
import { applyEdit } from './editPipeline';
import type { EditorStore } from './editorStore';
import { setActiveLayer } from './editorView';
import { createLayer } from './project';

/** A document holds at most this many layers. */
export const LAYER_LIMIT = 1000;
export const LAYER_LIMIT_REACHED = 'A document holds at most 1,000 layers.';

/** "Add layer": a new "merge" layer on top, made active; refused when the document is full. */
export function addLayer(store: EditorStore): void {
  let added: string | undefined;
  applyEdit(store, 'Add layer', (document) => {
    if (document.layers.length >= LAYER_LIMIT) throw new Error(LAYER_LIMIT_REACHED);
    const layer = createLayer(`Layer ${document.layers.length + 1}`);
    layer.drawingMode = 'merge';
    document.layers.push(layer);
    added = layer.id;
  });
  if (added !== undefined) setActiveLayer(store, added);
}

/** "Clear guides". */
export function clearGuides(store: EditorStore): void {
  applyEdit(store, 'Clear guides', (document) => {
    delete document.guides;
  });
}

/** A layer's outline colour, as the edit "Edit layer properties". */
export function changeLayerOutlineColor(store: EditorStore, layerId: string, color: string): void {
  applyEdit(store, 'Edit layer properties', (document) => {
    const layer = document.layers.find((candidate) => candidate.id === layerId);
    if (layer) layer.outlineColor = color;
  });
}
