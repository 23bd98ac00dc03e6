import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setGroupScope, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { placeBitmap } from './bitmapPlacement';

const PNG_URL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR4nGNgYPj/nwEZEBIAAPnGA/0+9uUXAAAAAElFTkSuQmCC';
const shape = (id: string, extra: Partial<Shape> = {}): Shape => ({ id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 0.5, rotation: 0, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [], ...extra });

function document(shapes: Shape[], extra: Partial<Project> = {}): Project {
  const base = createProject('Bitmaps');
  return {
    ...base,
    width: 200,
    height: 100,
    layers: [{ ...base.layers[0], drawingMode: 'object', keys: [{ frame: 0, shapes }] }],
    assets: [{ id: 'paper', path: 'assets/bitmaps/paper.json', bitmap: { name: 'Paper', width: 4, height: 2, dataUrl: PNG_URL } }],
    ...extra,
  };
}

const environment = () => {
  const tools: string[] = [];
  return { tools, env: { busy: false, symbolEditing: false, selectTool: () => tools.push('select') } };
};

describe('placing a library bitmap', () => {
  it('places it at the stage centre inside the entered group, above the group\'s topmost member, selected', () => {
    const store = createEditorStore(document([shape('a', { groups: ['g'] }), shape('b', { groups: ['g'] }), shape('c')]));
    setGroupScope(store, ['g']);
    const { env, tools } = environment();
    expect(placeBitmap(store, 'paper', true, env)).toBe(true);
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    expect(shapes.map((s) => s.id).slice(0, 2)).toEqual(['a', 'b']);
    expect(shapes[2]).toMatchObject({ kind: 'rectangle', x: 98, y: 49, width: 4, height: 2, groups: ['g'], fill: '#ffffff', strokeWidth: 0, bitmap: { assetId: 'paper', x: 0, y: 0, width: 4, height: 2 } });
    expect(shapes[3].id).toBe('c');
    expect(store.state.selection.value).toEqual([shapes[2].id]);
    expect(store.state.undoLabel.value).toBe('Place bitmap');
    expect(tools).toEqual(['select']);
  });

  it('fills every selected shape that takes a fill with the bitmap at its own size, at least 1', () => {
    const store = createEditorStore(document([shape('box', { gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] }, fillEnabled: false }), shape('line', { kind: 'line' })]));
    setSelection(store, ['box', 'line']);
    expect(placeBitmap(store, 'paper', false, environment().env)).toBe(true);
    const [box, line] = store.state.document.value.layers[0].keys[0].shapes;
    expect(box).toMatchObject({ fillEnabled: true, bitmap: { assetId: 'paper', x: 0, y: 0, width: 10, height: 1 } });
    expect(box.gradient).toBeUndefined();
    expect(line.bitmap).toBeUndefined();
    expect(store.state.undoLabel.value).toBe('Apply bitmap fill');
  });

  it('asks to break apart a selected symbol instance first', () => {
    const art = shape('art');
    const store = createEditorStore(document([shape('hero-1', { kind: 'symbol', symbolId: 'hero' })], { symbols: [{ id: 'hero', name: 'Hero', width: 10, height: 1, shapes: [art] }] }));
    setSelection(store, ['hero-1']);
    expect(() => placeBitmap(store, 'paper', false, environment().env)).toThrow('Break apart the symbol before changing its paint.');
  });

  it('does nothing on a locked layer', () => {
    const project = document([]);
    project.layers[0].locked = true;
    expect(placeBitmap(createEditorStore(project), 'paper', true, environment().env)).toBe(false);
  });
});
