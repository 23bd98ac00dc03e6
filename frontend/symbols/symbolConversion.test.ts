import { afterEach, describe, expect, it } from 'vitest';
import { undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { runGeometryRequest } from '../geometry/geometryClient';
import { paintRegionOf, selectionContextOf } from '../selection/selectionState';
import { applyRegionConversion, applySymbolConversion, captureConversionSource, convertWithSettings, type ConversionSettings } from './symbolConversion';

function rect(id: string, x: number, groups?: string[]): Shape {
  return { id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [], ...(groups ? { groups } : {}) };
}

/** Layer "L" with a, b, c at frame 4 (an empty key at 0 and at 9), above layer "T". */
function fixture(mode: 'merge' | 'object'): Project {
  const project = createProject();
  project.layers = [
    { id: 'L', name: 'Paint', visible: true, locked: false, drawingMode: mode, keys: [{ frame: 0, shapes: [] }, { frame: 4, shapes: [rect('a', 0), rect('b', 20), rect('c', 40)] }, { frame: 9, shapes: [] }] },
    { id: 'T', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] },
  ];
  return project;
}

const source = (ids: string[]) => ({ layerId: 'L', frame: 5, selectedIds: ids });

describe('convertWithSettings', () => {
  it('puts a graphic symbol on a new "Symbols" layer after the source, exposed from the key to the next key', () => {
    const project = fixture('object');
    const { instance, layerId } = convertWithSettings(project, source(['a', 'b']), { name: 'Pair', type: 'graphic', newLayer: true });
    expect(project.layers.map((layer) => layer.name)).toEqual(['Paint', 'Symbols', 'Top']);
    const target = project.layers[1];
    expect(target).toMatchObject({ id: layerId, drawingMode: 'object' });
    expect(target.keys.map((key) => [key.frame, key.shapes.map((s) => s.id)])).toEqual([[0, []], [4, [instance.id]], [9, []]]);
    expect(project.layers[0].keys[1].shapes.map((s) => s.id)).toEqual(['c']);
    expect(project.libraryLinks).toEqual([{ kind: 'symbol', id: instance.symbolId, name: 'Pair' }]);
  });

  it('makes a merge layer an object layer and keeps the instance where the topmost selected shape was', () => {
    const project = fixture('merge');
    const { instance, layerId } = convertWithSettings(project, source(['a', 'c']), { name: 'Ends', type: 'movie', newLayer: false });
    const layer = project.layers[0];
    expect(layerId).toBe('L');
    expect(layer.drawingMode).toBe('object');
    expect(layer.keys[1].shapes.map((s) => s.id)).toEqual(['b', instance.id]);
    expect(instance.symbolPlayback).toEqual({ mode: 'movie', firstFrame: 0 });
    expect(layer.keys[1].shapes[1].symbolPlayback).toEqual({ mode: 'movie', firstFrame: 0 });
    expect(project.symbols![0].defaultPlayback).toBe('movie');
  });

  it.each([
    ['a blank name', { name: ' ', type: 'graphic', newLayer: false }, ['a'], 'Enter a symbol name, type and layer placement.'],
    ['an unknown type', { name: 'S', type: 'button', newLayer: false }, ['a'], 'Enter a symbol name, type and layer placement.'],
    ['artwork that is gone', { name: 'S', type: 'graphic', newLayer: true }, ['a', 'gone'], 'The selected artwork changed.'],
    ['an empty selection', { name: 'S', type: 'graphic', newLayer: true }, [], 'No vector paint in this selection.'],
    ['half a group on a new layer', { name: 'S', type: 'graphic', newLayer: true }, ['grouped'], 'Select complete groups before creating a symbol.'],
  ])('refuses %s', (_case, settings, ids, message) => {
    const project = fixture('object');
    project.layers[0].keys[1].shapes.push(rect('grouped', 60, ['g']), rect('other', 80, ['g']));
    expect(() => convertWithSettings(project, source(ids), settings as ConversionSettings)).toThrow(message);
  });
});

describe('applySymbolConversion', () => {
  it('records one labelled step, selects the instance on its layer, and undoes in one step', () => {
    const store = createEditorStore(fixture('object'));
    setActiveLayer(store, 'L');
    setCurrentFrame(store, 5);
    setSelection(store, ['b']);
    const opened = captureConversionSource(store);
    expect(applySymbolConversion(store, opened, { name: 'Clip', type: 'movie', newLayer: true })).toBe('');
    expect(store.state.undoLabel.value).toBe('Convert selection to movie clip');
    expect(store.state.status.value).toBe('Converted selection to movie clip');
    const target = store.state.document.value.layers[1];
    expect(store.state.activeLayerId.value).toBe(target.id);
    expect(store.state.selection.value).toEqual([target.keys[1].shapes[0].id]);
    undoEdit(store);
    expect(store.state.document.value.layers).toHaveLength(2);
  });

  it('refuses once the selection differs from the one the dialog opened with', () => {
    const store = createEditorStore(fixture('object'));
    setActiveLayer(store, 'L');
    setSelection(store, ['b']);
    const opened = captureConversionSource(store);
    setSelection(store, ['a']);
    expect(applySymbolConversion(store, opened, { name: 'Clip', type: 'graphic', newLayer: false })).toBe(
      'The original selection changed. Reopen symbol conversion.',
    );
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

describe('applyRegionConversion', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  /** A merge store at frame 5 with a region selected over b; the worker cuts b into a left piece kept outside and a right piece inside. */
  function regionStore() {
    const store = createEditorStore(fixture('merge'));
    setActiveLayer(store, 'L');
    setCurrentFrame(store, 5);
    const square = [[[15, -5], [35, -5], [35, 15], [15, 15], [15, -5]]] as [number, number][][];
    paintRegionOf(store).value = { polygons: [square], mask: [square], separate: false, omitted: [], cutCandidates: ['b'], context: selectionContextOf(store) };
    return store;
  }
  const cut = { inside: [{ ...rect('b-in', 25), width: 5 }], outside: [0, { ...rect('b', 20), width: 5 }, 2] };

  it.each([
    ['on the same layer, on top of the rest', false, ['a', 'b', 'c'], 1],
    ['on a new layer', true, ['a', 'b', 'c'], 2],
  ])('turns the pieces inside the region into the symbol %s', async (_case, newLayer, outsideIds, layers) => {
    const store = regionStore();
    setGeometryRunner(async () => cut);
    const opened = captureConversionSource(store);
    expect(await applyRegionConversion(store, opened, { name: 'Piece', type: 'graphic', newLayer })).toBe('');
    const document = store.state.document.value;
    const definition = document.symbols![0];
    expect([definition.width, definition.height, definition.shapes.length]).toEqual([5, 10, 1]);
    expect(definition.shapes[0].id).toBe('b-in');
    const source = document.layers[0].keys[1].shapes;
    expect(source.filter((shape) => shape.kind !== 'symbol').map((shape) => shape.id)).toEqual(outsideIds);
    expect(document.layers).toHaveLength(layers + 1);
    const holder = document.layers.find((layer) => layer.id === store.state.activeLayerId.value)!;
    expect(holder.drawingMode).toBe('object');
    expect(keyShapesAt(holder, 5)).toEqual(store.state.selection.value);
    expect(paintRegionOf(store).value).toBeNull();
    expect(store.state.undoLabel.value).toBe('Convert selection to symbol');
  });

  it.each([
    ['nothing inside the region', async () => ({ inside: [], outside: [0, 1, 2] }), () => {}, 'No vector paint in this selection.'],
    ['a frame change while the worker cuts', async () => cut, (store: ReturnType<typeof regionStore>) => setCurrentFrame(store, 6), 'The original selection changed. Reopen symbol conversion.'],
  ])('refuses %s and changes nothing', async (_case, answer, meanwhile, message) => {
    const store = regionStore();
    setGeometryRunner(async () => {
      meanwhile(store);
      return answer();
    });
    const before = store.state.document.value;
    expect(await applyRegionConversion(store, captureConversionSource(store), { name: 'Piece', type: 'graphic', newLayer: false })).toBe(message);
    expect(store.state.document.value).toBe(before);
  });
});

function keyShapesAt(layer: Project['layers'][number], frame: number): string[] {
  const key = [...layer.keys].reverse().find((candidate) => candidate.frame <= frame)!;
  return key.shapes.filter((shape) => shape.kind === 'symbol').map((shape) => shape.id);
}
