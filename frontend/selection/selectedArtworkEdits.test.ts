import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Gradient, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { addGradientStop, removeGradientStop, updateGradientStop } from '../geometry/gradientGeometry';
import { reversePressureProfile } from '../geometry/brushGeometry';
import {
  alignSelection,
  changeFocusedBrush,
  changeStrokeOpacityProfile,
  changeGroupEffect,
  changeInstanceEffects,
  changeSelectedField,
  distributeSelection,
  fillTypePatch,
} from './selectedArtworkEdits';

const rect = (id: string, x: number, extra: Partial<Shape> = {}): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, ...extra });

function storeWith(shapes: Shape[], selected: string[], extra: (project: Project) => void = () => {}): EditorStore {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  extra(project);
  const store = createEditorStore(project);
  setSelection(store, selected);
  return store;
}

const shapes = (store: EditorStore) => store.state.document.value.layers[0].keys[0].shapes;

describe('fields of selected artwork', () => {
  it('rescales a path\u2019s own geometry to a new width, keeping its placement; a negative width stores 0', () => {
    const path = makeShape({ id: 'p', kind: 'path', x: 5, y: 6, width: 50, height: 20, points: [{ x: 0, y: 0 }, { x: 50, y: 20 }], transform: [1, 0, 0.5, 1] });
    const store = storeWith([path], ['p']);
    changeSelectedField(store, 'width', 100);
    expect(shapes(store)[0]).toMatchObject({ x: 5, y: 6, width: 100, transform: [1, 0, 0.5, 1], points: [{ x: 0, y: 0 }, { x: 100, y: 20 }] });
    expect(store.state.undoLabel.value).toBe('Change width');
    changeSelectedField(store, 'width', -5);
    expect(shapes(store)[0].width).toBe(0);
  });

  it.each([
    { field: 'strokeWidth' as const, value: 500, stored: 200 },
    { field: 'x' as const, value: -1e9, stored: -100_000 },
    { field: 'height' as const, value: Number.NaN, stored: 10 },
  ])('limits $field: $value is stored as $stored', ({ field, value, stored }) => {
    const store = storeWith([rect('a', 0)], ['a']);
    changeSelectedField(store, field, value);
    expect(shapes(store)[0][field]).toBe(stored);
  });

  it('a fill colour removes gradient and bitmap paint', () => {
    const gradient: Gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 10, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] };
    const store = storeWith([rect('a', 0, { gradient })], ['a']);
    changeSelectedField(store, 'fill', '#123456');
    expect(shapes(store)[0].fill).toBe('#123456');
    expect(shapes(store)[0].gradient).toBeUndefined();
    expect(store.state.undoLabel.value).toBe('Change fill');
  });

  it('refuses paint changes of a symbol instance', () => {
    const store = storeWith([makeShape({ id: 's', kind: 'symbol', symbolId: 'x' })], ['s']);
    expect(changeSelectedField(store, 'fill', '#000000')).toBe(false);
    expect(store.state.status.value).toBe('Break apart the symbol before changing its paint.');
  });
});

describe('gradient paint', () => {
  it('a radial gradient from a solid fill has the old fill at 0 and white at 1', () => {
    const patch = fillTypePatch(rect('a', 0, { fill: '#ff0000', width: 40, height: 20 }), 'radial');
    expect(patch.gradient).toEqual({ kind: 'radial', from: { x: 20, y: 10 }, to: { x: 40, y: 10 }, stops: [{ offset: 0, color: '#ff0000' }, { offset: 1, color: '#ffffff' }] });
  });

  it('keeps two stops at least and refuses a 33rd', () => {
    const two: Gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] };
    expect(() => removeGradientStop(two, 0)).toThrow('A gradient needs at least two stops');
    const full = { ...two, stops: Array.from({ length: 32 }, (_value, index) => ({ offset: index / 31, color: '#000000' })) };
    expect(() => addGradientStop(full)).toThrow('A gradient supports up to 32 stops');
    expect(addGradientStop(two).stops).toEqual([two.stops[0], { offset: 0.5, color: '#808080' }, two.stops[1]]);
  });

  it('clamps a moved stop and sorts the stops again', () => {
    const gradient: Gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 0.5, color: '#ff0000' }, { offset: 1, color: '#ffffff' }] };
    expect(updateGradientStop(gradient, 0, { offset: 7, opacity: -1 }).stops.map((stop) => [stop.color, stop.offset, stop.opacity])).toEqual([
      ['#ff0000', 0.5, undefined],
      ['#000000', 1, 0],
      ['#ffffff', 1, undefined],
    ]);
  });
});

describe('arranging', () => {
  it('aligns left with two units, not with one unless to the stage', () => {
    const store = storeWith([rect('a', 10), rect('b', 40)], ['b']);
    expect(alignSelection(store, 'left')).toBe(false);
    expect(alignSelection(store, 'left', true)).toBe(true);
    expect(shapes(store)[1].x).toBe(0);
    setSelection(store, ['a', 'b']);
    alignSelection(store, 'right');
    expect(shapes(store).map((shape) => shape.x)).toEqual([10, 10]);
    expect(store.state.undoLabel.value).toBe('Align right');
  });

  it('distributes centres of three units', () => {
    const store = storeWith([rect('a', 0), rect('b', 10), rect('c', 100)], ['a', 'b', 'c']);
    expect(distributeSelection(store, 'x', false)).toBe(true);
    expect(shapes(store).map((shape) => shape.x)).toEqual([0, 50, 100]);
    expect(store.state.undoLabel.value).toBe('Distribute centers x');
  });
});

describe('instance effects', () => {
  it('adds and removes an effect of the selected instance', () => {
    const store = storeWith([makeShape({ id: 's', kind: 'symbol', symbolId: 'x' })], ['s'], (project) => {
      project.symbols = [{ id: 'x', name: 'Symbol', width: 10, height: 10, shapes: [rect('r', 0)] }];
    });
    changeInstanceEffects(store, 'Add blur effect', { instanceBlur: 4 });
    expect(store.state.notice.value).toBe('');
    expect(shapes(store)[0].instanceBlur).toBe(4);
    changeInstanceEffects(store, 'Change instance blur', { instanceBlur: undefined });
    expect('instanceBlur' in shapes(store)[0]).toBe(false);
  });
});

describe('group effects', () => {
  it('sets the blur of the one selected group on every member and removes the record at 0', () => {
    const store = storeWith([rect('a', 0, { groups: ['g'] }), rect('b', 20, { groups: ['g'] }), rect('c', 40)], ['a', 'b']);
    expect(changeGroupEffect(store, 'Change group blur', { radius: 40 })).toBe(true);
    expect(shapes(store).map((shape) => shape.groupBlur)).toEqual([{ group: 'g', radius: 32 }, { group: 'g', radius: 32 }, undefined]);
    expect(store.state.undoLabel.value).toBe('Change group blur');
    changeGroupEffect(store, 'Change group blur', { radius: 0 });
    expect(shapes(store).some((shape) => 'groupBlur' in shape)).toBe(false);
    setSelection(store, ['a', 'b', 'c']);
    expect(changeGroupEffect(store, 'Change group blur', { radius: 4 })).toBe(false);
  });
});

describe('brush strokes', () => {
  it('edits the focused Brush stroke as one step under its label', () => {
    const stroke = makeShape({
      id: 'brush', kind: 'brush', x: 0, y: 0, width: 10, height: 4, strokeWidth: 4,
      points: [{ x: 0, y: 2, pressure: 0.2 }, { x: 10, y: 2, pressure: 1 }],
      brush: { pressure: true, tilt: false, minimum: 0.1, aspect: 1, angle: 0 },
    });
    const store = storeWith([stroke], ['brush']);
    expect(changeFocusedBrush(store, 'Reverse pressure profile', reversePressureProfile)).toBe(true);
    expect(store.state.notice.value).toBe('');
    expect(shapes(store)[0].points.map((point) => point.pressure)).toEqual([1, 0.2]);
    expect(store.state.undoLabel.value).toBe('Reverse pressure profile');
  });

  it.each<[string, { minimum: number; response: number } | undefined, string | null]>([
    ['adds a profile within the contact-opacity rule', { minimum: 0.2, response: 2 }, null],
    ['removes the profile', undefined, null],
    ['refuses a minimum above 100 %', { minimum: 1.5, response: 1 }, 'Minimum brush opacity must be between 0 and 1'],
    ['refuses a response below 0.25', { minimum: 0.2, response: 0.1 }, 'Pressure response must be between 0.25 and 4'],
  ])('opacity profile: %s', (_name, profile, refusal) => {
    const stroke = makeShape({
      id: 'brush', kind: 'brush', x: 0, y: 0, width: 10, height: 4, strokeWidth: 4,
      points: [{ x: 0, y: 2, pressure: 0.2 }, { x: 10, y: 2, pressure: 1 }],
      brush: { pressure: true, tilt: false, minimum: 0.1, aspect: 1, angle: 0, opacityProfile: { minimum: 0.5, response: 1 } },
    });
    const store = storeWith([stroke], ['brush']);
    if (refusal) {
      expect(() => changeStrokeOpacityProfile(store, profile)).toThrow(refusal);
      expect(store.state.undoLabel.value).toBeUndefined();
      return;
    }
    expect(changeStrokeOpacityProfile(store, profile)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Change stroke opacity profile');
    expect(shapes(store)[0].brush?.opacityProfile).toEqual(profile);
  });
});
