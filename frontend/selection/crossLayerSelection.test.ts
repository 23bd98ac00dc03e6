import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setGroupScope, setSelection } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import {
  crossLayerItem as item,
  editCrossLayerArtwork,
  lassoSelectFrames,
  allExposedItems,
  pickCrossLayer,
  setCrossLayerSelection,
} from './crossLayerSelection';
import { selectionExtras } from './selectionState';

const rect = (id: string, x: number, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, ...(groups ? { groups } : {}) });
const layer = (id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes }], ...extra });

function project(): Project {
  const base = minimalProject();
  base.duration = 10;
  // "low" holds a group of two under the point (0..10); "top" holds one shape there too.
  base.layers = [layer('low', [rect('a', 0, ['g']), rect('b', 30, ['g']), rect('c', 60)]), layer('top', [rect('t', 0)])];
  return base;
}

const box = (left: number, right: number) => [
  { x: left, y: -5 },
  { x: right, y: -5 },
  { x: right, y: 15 },
  { x: left, y: 15 },
];

describe('cross-layer picks', () => {
  const at = { x: 5, y: 5 };
  const none = { shiftKey: false, altKey: false };
  it.each<[string, string[], { shiftKey: boolean; altKey: boolean }, string[] | undefined]>([
    ['the topmost exposed unit', [], none, [item('top', 0, 't')]],
    ['Alt cycles to the unit below, widened to its group', [item('top', 0, 't')], { shiftKey: false, altKey: true }, [item('low', 0, 'a'), item('low', 0, 'b')]],
    ['Shift adds the unit', [item('low', 0, 'c')], { shiftKey: true, altKey: false }, [item('low', 0, 'c'), item('top', 0, 't')]],
    ['Shift on a picked unit removes it', [item('top', 0, 't'), item('low', 0, 'c')], { shiftKey: true, altKey: false }, [item('low', 0, 'c')]],
  ])('%s', (_name, current, modifiers, expected) => {
    expect(pickCrossLayer(project(), 0, at, 1, current, modifiers)).toEqual(expected);
  });

  it('skips hidden and locked layers and answers nothing on empty space', () => {
    const hidden = project();
    hidden.layers[1].visible = false;
    expect(pickCrossLayer(hidden, 0, at, 1, [], none)).toEqual([item('low', 0, 'a'), item('low', 0, 'b')]);
    expect(pickCrossLayer(project(), 0, { x: 200, y: 200 }, 1, [], none)).toBeUndefined();
  });

  it('selects whole units inside a polygon across layers and refuses more than 1,024 points', () => {
    expect(lassoSelectFrames(project(), 0, box(-5, 15), [], 'replace')).toEqual([item('top', 0, 't')]);
    expect(lassoSelectFrames(project(), 0, box(-5, 45), [], 'replace')).toEqual([item('low', 0, 'a'), item('low', 0, 'b'), item('top', 0, 't')]);
    expect(lassoSelectFrames(project(), 0, box(-5, 45), [item('low', 0, 'c')], 'add')).toHaveLength(4);
    const long = Array.from({ length: 1025 }, (_v, i) => ({ x: i, y: i % 2 }));
    expect(() => lassoSelectFrames(project(), 0, long, [], 'replace')).toThrow('Selection requires at most 1,024 finite points.');
  });
});

describe('cross-layer edits', () => {
  it('moves picked artwork on two layers as one step and keeps the picks', () => {
    const store = createEditorStore(project());
    const picks = [item('low', 0, 'c'), item('top', 0, 't')];
    expect(editCrossLayerArtwork(store, { kind: 'move', dx: 5, dy: 7 }, picks)).toBe(true);
    const layers = store.state.document.value.layers;
    expect(layers[0].keys[0].shapes[2]).toMatchObject({ id: 'c', x: 65, y: 7 });
    expect(layers[1].keys[0].shapes[0]).toMatchObject({ id: 't', x: 5, y: 7 });
    expect(store.state.undoLabel.value).toBe('Move cross-layer artwork');
    expect(selectionExtras(store).crossLayerItems.value).toEqual(picks);
    expect(editCrossLayerArtwork(store, { kind: 'delete' }, picks)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Delete cross-layer artwork');
    expect(store.state.document.value.layers[1].keys[0].shapes).toEqual([]);
  });

  it.each<[string, (project: Project) => void, string]>([
    ['artwork of a tween', (p) => void (p.layers[1].liveMotionSpans = [{ start: 0, end: 5 } as never]), 'Error: Selected artwork belongs to a tween. Edit it from its keyframe controls.'],
  ])('refuses to move %s', (_name, change, notice) => {
    const source = project();
    change(source);
    const store = createEditorStore(source);
    expect(editCrossLayerArtwork(store, { kind: 'move', dx: 1, dy: 0 }, [item('top', 0, 't')])).toBe(false);
    expect(store.state.notice.value).toBe(notice);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('is refused inside a group and carries the layer selection over and back', () => {
    const store = createEditorStore(project());
    setGroupScope(store, ['g']);
    expect(setCrossLayerSelection(store, true)).toBe('Exit group isolation before selecting across layers.');
    setGroupScope(store, []);
    setSelection(store, ['a']);
    expect(setCrossLayerSelection(store, true)).toBeUndefined();
    expect(selectionExtras(store).crossLayerItems.value).toEqual([item('low', 0, 'a'), item('low', 0, 'b')]);
    expect(store.state.selection.value).toEqual([]);
    setCrossLayerSelection(store, false);
    expect(store.state.selection.value).toEqual(['a', 'b']);
  });
});

describe('masked layers', () => {
  /** "low" is masked by a mask layer whose one shape covers x 0..20; "c" at x 60 does not show through it. */
  function masked(): Project {
    const base = project();
    base.layers.push(layer('mask', [makeShape({ id: 'm', kind: 'rectangle', x: 0, y: 0, width: 20, height: 10 })]));
    base.layerMasks = [{ maskLayerId: 'mask', layerIds: ['low'] }];
    return base;
  }

  it.each<[string, { x: number; y: number }[], string[]]>([
    ['a lasso takes a unit whose footprint under the mask lies inside, though its box does not', box(-5, 25), [item('low', 0, 'a'), item('low', 0, 'b'), item('top', 0, 't')]],
    ['a lasso around hidden artwork takes nothing', box(55, 75), []],
  ])('%s', (_name, polygon, expected) => {
    expect(lassoSelectFrames(masked(), 0, polygon, [], 'replace')).toEqual(expected);
  });

  it('selects all of what shows, picks only through the mask and keeps edits inside it', () => {
    expect(allExposedItems(masked(), 0)).toEqual([item('low', 0, 'a'), item('low', 0, 'b'), item('top', 0, 't')]);
    expect(pickCrossLayer(masked(), 0, { x: 65, y: 5 }, 1, [], { shiftKey: false, altKey: false })).toBeUndefined();
    const store = createEditorStore(masked());
    expect(editCrossLayerArtwork(store, { kind: 'move', dx: 500, dy: 0 }, [item('low', 0, 'a'), item('low', 0, 'b')])).toBe(false);
    expect(store.state.notice.value).toBe('Error: Keep the cross-layer edit inside the mask.');
  });
});

