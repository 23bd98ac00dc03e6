import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { applyBitmapTrace, traceOpening, traceSource } from './traceBitmapApply';

const PNG_URL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR4nGNgYPj/nwEZEBIAAPnGA/0+9uUXAAAAAElFTkSuQmCC';
const placed: Shape = {
  id: 'photo', kind: 'rectangle', x: 10, y: 20, width: 4, height: 2, rotation: 0, strokeWidth: 0, fill: '#ffffff', stroke: '#000000', points: [], opacity: 0.8,
  bitmap: { assetId: 'paper', x: 0, y: 0, width: 4, height: 2 },
};
const below: Shape = { ...placed, id: 'below', bitmap: undefined, opacity: undefined };

function document(extra: Partial<Project> = {}, shapes: Shape[] = [below, placed], layer: Partial<Project['layers'][number]> = {}): Project {
  const base = createProject('Trace');
  return {
    ...base,
    layers: [{ ...base.layers[0], id: 'layer', drawingMode: 'object', keys: [{ frame: 0, shapes }], ...layer }],
    assets: [{ id: 'paper', path: 'assets/bitmaps/paper.json', bitmap: { name: 'Paper', width: 4, height: 2, dataUrl: PNG_URL } }],
    ...extra,
  };
}

function storeOf(project: Project, selected: string[] = ['photo']) {
  const store = createEditorStore(JSON.parse(JSON.stringify(project)));
  setSelection(store, selected);
  return store;
}

const environment = { symbolEditing: false, multiFrameEditing: false };
const trace = { width: 2, height: 1, paint: [{ fill: '#ff0000', opacity: 0.5, contours: [[{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: 2, y: 1 }, { x: 0, y: 1 }]] }] };

describe('Trace bitmap', () => {
  it('replaces the placed bitmap, in its place, with even-odd polygons scaled to the shape', () => {
    const store = storeOf(document());
    applyBitmapTrace(store, traceOpening(store), 'photo', trace);
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    expect(shapes.map((shape) => shape.id)).toEqual(['below', store.state.selection.value[0]]);
    expect(shapes[1]).toMatchObject({ kind: 'polygon', x: 10, y: 20, closed: true, fillRule: 'evenodd', fill: '#ff0000', opacity: 0.4, points: [] });
    expect(shapes[1].contours).toEqual([[{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 2 }, { x: 0, y: 2 }]]);
    expect(shapes[1].bitmap).toBeUndefined();
    expect(store.state.undoLabel.value).toBe('Trace bitmap');
    expect(store.state.status.value).toBe('Traced bitmap');
  });

  it('refuses to apply once the selection changed since the dialog opened', () => {
    const store = storeOf(document());
    const opening = traceOpening(store);
    setSelection(store, ['below']);
    expect(() => applyBitmapTrace(store, opening, 'photo', trace)).toThrow('The original bitmap selection changed. Reopen Trace bitmap.');
  });

  it.each([
    ['one selected placed bitmap', document(), ['photo'], environment, true],
    ['two selected shapes', document(), ['photo', 'below'], environment, false],
    ['a shape that is not a bitmap', document(), ['below'], environment, false],
    ['a locked layer', document({}, undefined, { locked: true }), ['photo'], environment, false],
    ['a bitmap without data', { ...document(), assets: [{ id: 'paper', path: 'assets/bitmaps/paper.json', bitmap: { name: 'Paper', width: 4, height: 2 } }] }, ['photo'], environment, false],
    ['an opacity binding on the shape', document({ duration: 10, opacityBindings: [{ layerId: 'layer', shapeId: 'photo', start: 0, end: 5, keys: [{ frame: 0, opacity: 1 }, { frame: 5, opacity: 0 }] }] }), ['photo'], environment, false],
    ['symbol editing', document(), ['photo'], { ...environment, symbolEditing: true }, false],
  ])('is offered for %s: %s', (_case, project, selected, env, offered) => {
    expect(traceSource(storeOf(project, selected), env) !== undefined).toBe(offered);
  });
});
