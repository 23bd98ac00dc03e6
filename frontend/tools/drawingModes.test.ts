import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { changeDrawingMode, pencilSimplifyRefusal, shownDrawingMode } from './drawingModes';
import { createPencilOptions } from './pencilTool';
import { createToolState } from './toolState';

function host(shapes = 0) {
  const project = minimalProject();
  project.layers[0].drawingMode = 'merge';
  project.layers[0].keys = [{ frame: 0, shapes: Array.from({ length: shapes }, (_, i) => rectangle(`r${i}`)) }];
  return { store: createEditorStore(project), tools: createToolState(), pencil: createPencilOptions(), brushObjects: signal(false) };
}

describe('drawing modes', () => {
  it('switches an empty layer as one undo step', () => {
    const h = host();
    changeDrawingMode(h, 'object');
    expect(h.store.state.document.value.layers[0].drawingMode).toBe('object');
    expect([h.pencil.objects.value, h.brushObjects.value]).toEqual([true, true]);
    expect(h.store.state.undoLabel.value).toBe('Change drawing mode');
    expect(shownDrawingMode(h)).toBe('object');
    undoEdit(h.store);
    expect(h.store.state.document.value.layers[0].drawingMode).toBe('merge');
  });

  it('refuses a layer with artwork and keeps its mode', () => {
    const h = host(1);
    changeDrawingMode(h, 'object');
    expect(h.store.state.document.value.layers[0].drawingMode).toBe('merge');
    expect(h.store.state.notice.value).toBe('Use a new empty layer to switch drawing modes. Existing artwork is preserved.');
  });

  it('with the Pencil only sets Separate Pencil objects', () => {
    const h = host();
    h.tools.tool.value = 'path';
    changeDrawingMode(h, 'object');
    expect([h.pencil.objects.value, h.brushObjects.value, h.store.state.document.value.layers[0].drawingMode]).toEqual([true, false, 'merge']);
    expect(shownDrawingMode(h)).toBe('object');
  });

  it.each([
    ['path', 'smooth', 201, 'Choose Pencil simplify from 0 to 200 percent.'],
    ['path', 'smooth', Number.NaN, 'Choose Pencil simplify from 0 to 200 percent.'],
    ['path', 'smooth', 200, undefined],
    ['path', 'ink', 500, undefined],
    ['brush', 'smooth', 500, undefined],
  ])('Pencil simplify for %s in %s at %s', (tool, mode, smoothing, expected) => {
    expect(pencilSimplifyRefusal(tool, mode, smoothing)).toBe(expected);
  });
});
