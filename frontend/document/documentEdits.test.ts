import { describe, expect, it } from 'vitest';
import { LAYER_LIMIT, addLayer } from './documentEdits';
import { createEditorStore } from './editorStore';
import { createLayer, createProject } from './project';
import type { Project } from './records';

/** A document with layers of these names, bottom first. */
const withLayers = (names: string[]): Project => ({ ...createProject(), layers: names.map(createLayer) });

describe('Add layer', () => {
  it('puts a "merge" layer named after the new count on top and makes it current', () => {
    const store = createEditorStore(withLayers(['a', 'b']));
    addLayer(store);
    const layers = store.state.document.value.layers;
    expect(layers.map((layer) => [layer.name, layer.drawingMode])).toEqual([['a', undefined], ['b', undefined], ['Layer 3', 'merge']]);
    expect(store.state.activeLayerId.value).toBe(layers[2].id);
    expect(store.state.undoLabel.value).toBe('Add layer');
  });

  it('is refused on a document that already holds the most layers', () => {
    const full = withLayers(Array.from({ length: LAYER_LIMIT }, (_unused, index) => `l${index}`));
    const store = createEditorStore(full);
    addLayer(store);
    expect(store.state.document.value).toBe(full);
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(store.state.notice.value).toBe('Error: A document holds at most 1,000 layers.');
  });
});
