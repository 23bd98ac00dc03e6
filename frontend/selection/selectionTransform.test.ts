import { describe, expect, it } from 'vitest';
import { undoEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { symbolsProject } from '../document/fixtures/fixtures';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { selectionExtras } from './selectionState';
import { placementOf } from './transformBox';
import {
  applySelectionTransform,
  applyTransformFields,
  changeSelectionPlacement,
  flipSelection,
  moveSelectionPivot,
  nudgeSelection,
  STROKE_RULE,
} from './selectionTransform';

const rect = (id: string, x: number): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10 });
const line = (id: string): Shape => makeShape({ id, kind: 'line', x: 0, y: 0, width: 10, height: 0, strokeWidth: 4, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });

function storeWith(shapes: Shape[], extra: (project: Project) => void = () => {}): EditorStore {
  const project = createProject();
  project.layers[0].keys[0].shapes = shapes;
  extra(project);
  return createEditorStore(project);
}

const keys = (store: EditorStore) => store.state.document.value.layers[0].keys;
const shape = (store: EditorStore, id: string, key = 0) => keys(store)[key].shapes.find((candidate) => candidate.id === id)!;

describe('selection transforms', () => {
  it('scales a line\u2019s box by 3 keeping its stroke width, while a filled rectangle changes its matrix only', () => {
    const store = storeWith([line('l'), rect('r', 20)]);
    setSelection(store, ['l', 'r']);
    expect(applySelectionTransform(store, [3, 0, 0, 1, 0, 0], 'Transform selection', STROKE_RULE)).toBe(true);
    const scaled = shape(store, 'l');
    expect(scaled.transform ?? [1, 0, 0, 1]).toEqual([1, 0, 0, 1]);
    expect(scaled.points).toEqual([{ x: 0, y: 0 }, { x: 30, y: 0 }]);
    expect(scaled.strokeWidth).toBe(4);
    const box = shape(store, 'r');
    expect([box.x, box.width, box.transform]).toEqual([60, 10, [3, 0, 0, 1]]);
    expect(store.state.undoLabel.value).toBe('Transform selection');
    undoEdit(store);
    expect(shape(store, 'r').x).toBe(20);
  });

  it('moves a selection on frame 5 of a layer keyed at 0 into a new key at frame 5', () => {
    const store = storeWith([rect('a', 0), rect('b', 50)], (project) => void (project.duration = 10));
    setCurrentFrame(store, 5);
    setSelection(store, ['a']);
    expect(nudgeSelection(store, 10, 0)).toBe(true);
    expect(keys(store).map((key) => key.frame)).toEqual([0, 5]);
    expect([shape(store, 'a', 0).x, shape(store, 'a', 1).x, shape(store, 'b', 1).x]).toEqual([0, 10, 50]);
    expect(store.state.undoLabel.value).toBe('Nudge selection');
  });

  it('sets the pivot in each shape\u2019s own coordinates and removes it for a reset', () => {
    const store = storeWith([rect('a', 100)]);
    setSelection(store, ['a']);
    moveSelectionPivot(store, { x: 102, y: 3 });
    expect(shape(store, 'a').pivot).toEqual({ x: 2, y: 3 });
    expect(store.state.undoLabel.value).toBe('Move transform pivot');
    moveSelectionPivot(store);
    expect(shape(store, 'a').pivot).toBeUndefined();
  });

  it('applies the Transform fields and flips about the pivot', () => {
    const store = storeWith([rect('a', 0)]);
    setSelection(store, ['a']);
    expect(applyTransformFields(store, { scaleX: 100, scaleY: 100, rotation: 0, skewX: 0, skewY: 0 })).toBe(false);
    applyTransformFields(store, { scaleX: 200, scaleY: 100, rotation: 0, skewX: 0, skewY: 0 });
    expect([shape(store, 'a').x, shape(store, 'a').transform]).toEqual([-5, [2, 0, 0, 1]]);
    flipSelection(store, 'horizontal');
    expect([shape(store, 'a').x, shape(store, 'a').transform]).toEqual([15, [-2, 0, 0, 1]]);
    expect(store.state.undoLabel.value).toBe('Flip horizontal');
  });

  it('leaves a moved selection of a merge layer on top of the key as floating artwork', () => {
    const store = storeWith([rect('a', 0), rect('b', 50)], (project) => void (project.layers[0].drawingMode = 'merge'));
    setSelection(store, ['a']);
    nudgeSelection(store, 0, 10);
    expect(keys(store)[0].shapes.map((candidate) => candidate.id)).toEqual(['b', 'a']);
    expect(selectionExtras(store).pendingCompletions.value.map((pending) => pending.selection)).toEqual([{ kind: 'objects', selected: ['a'] }]);
  });

  it('does nothing on a locked layer', () => {
    const store = storeWith([rect('a', 0)], (project) => void (project.layers[0].locked = true));
    setSelection(store, ['a']);
    expect(nudgeSelection(store, 1, 0)).toBe(false);
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

describe('moved ink on merge layers', () => {
  it('floats with the strokes as they were before the move, whose old places the drop may close', () => {
    const divider = makeShape({ id: 'divider', kind: 'path', x: 10, y: 0, width: 0, height: 10, strokeWidth: 1, fillEnabled: false, points: [{ x: 0, y: 0 }, { x: 0, y: 10 }] });
    const store = storeWith([rect('left', 0), rect('right', 10), divider], (project) => void (project.layers[0].drawingMode = 'merge'));
    setSelection(store, ['divider', 'left']);
    expect(nudgeSelection(store, 50, 0)).toBe(true);
    const [record] = selectionExtras(store).pendingCompletions.value;
    expect(record.vacatedInk.map((shape) => [shape.id, shape.x])).toEqual([['divider', 10]]);
  });
});

describe('a key made on the stage where a tween goes on', () => {
  const OPEN = { affine: true, ease: 'linear' as const };
  /** An object layer keyed at 0 with the rectangle at x 0, carrying an open motion tween unless `ended` gives a finished tween 0–4 to x 40. */
  function tweenStore(ended = false): EditorStore {
    return storeWith([rect('a', 0)], (project) => {
      project.duration = 48;
      const layer = project.layers[0];
      layer.drawingMode = 'object';
      if (!ended) layer.keys[0].openMotionTween = OPEN;
      else {
        layer.keys.push({ frame: 4, shapes: [rect('a', 40)] });
        layer.liveMotionSpans = [{ id: 'first', start: 0, end: 4, ease: 'in' }];
      }
    });
  }
  const spans = (store: EditorStore) => (store.state.document.value.layers[0].liveMotionSpans ?? []).map(({ start, end, ease, options }) => ({ start, end, ease, options }));

  it.each([
    ['a move', (store: EditorStore) => nudgeSelection(store, 100, 0), 'Nudge selection', 100],
    ['a transform', (store: EditorStore) => applySelectionTransform(store, [1, 0, 0, 1, 100, 0]), 'Transform selection', 100],
  ])('%s at frame 23 after an open motion tween ends that tween there, and one undo takes both back', (_name, run, label, x) => {
    const store = tweenStore();
    setCurrentFrame(store, 23);
    setSelection(store, ['a']);
    expect(run(store)).toBe(true);
    expect(keys(store).map((key) => [key.frame, key.openMotionTween ?? null, key.shapes[0].x])).toEqual([[0, null, 0], [23, null, x]]);
    expect(spans(store)).toEqual([{ start: 0, end: 23, ease: 'linear', options: { affine: true } }]);
    expect(store.state.undoLabel.value).toBe(label);
    undoEdit(store);
    expect(keys(store).map((key) => [key.frame, key.openMotionTween ?? null])).toEqual([[0, OPEN]]);
    expect(spans(store)).toEqual([]);
  });

  it('a move on the frame right after an open motion tween gives the new key a copy of it', () => {
    const store = tweenStore();
    setCurrentFrame(store, 1);
    setSelection(store, ['a']);
    nudgeSelection(store, 10, 0);
    expect(keys(store).map((key) => [key.frame, key.openMotionTween ?? null])).toEqual([[0, OPEN], [1, OPEN]]);
    expect(spans(store)).toEqual([]);
  });

  it('a move in the held frames after a tween continues it with a linear tween from its end key', () => {
    const store = tweenStore(true);
    setCurrentFrame(store, 10);
    setSelection(store, ['a']);
    nudgeSelection(store, 0, 30);
    expect(spans(store)).toEqual([
      { start: 0, end: 4, ease: 'in', options: undefined },
      { start: 4, end: 10, ease: 'linear', options: undefined },
    ]);
  });

  it('a transform on a frame that holds no key and joins no tween changes the key in effect', () => {
    const store = storeWith([rect('a', 0)], (project) => void (project.duration = 10));
    setCurrentFrame(store, 5);
    setSelection(store, ['a']);
    applySelectionTransform(store, [1, 0, 0, 1, 100, 0]);
    expect(keys(store).map((key) => [key.frame, key.shapes[0].x])).toEqual([[0, 100]]);
  });

  it('a dragged graphic symbol instance moves through the tween its new key ends', () => {
    const project = symbolsProject();
    project.layers[0].drawingMode = 'object';
    project.layers[0].keys[0].openMotionTween = OPEN;
    const store = createEditorStore(project);
    setCurrentFrame(store, 10);
    setSelection(store, ['inst']);
    expect(nudgeSelection(store, 200, 0)).toBe(true);
    const layer = store.state.document.value.layers[0];
    expect(layer.liveMotionSpans).toMatchObject([{ start: 0, end: 10, symbolContinuity: 'graphics' }]);
    const sampler = createLiveMotionSampler(store.state.document.value, layer.id, layer.liveMotionSpans![0]);
    try {
      expect(sampler.sample(5)[0].x).toBeCloseTo(200, 6);
    } finally {
      sampler.dispose();
    }
  });
});

describe('the position and size fields', () => {
  // A path drawn away from the origin keeps its points in stage coordinates and x, y at 0.
  const stroke = (): Shape => makeShape({ id: 'p', kind: 'path', x: 0, y: 0, width: 40, height: 20, controlBounds: true, strokeWidth: 2, points: [{ x: 300, y: 100 }, { x: 340, y: 120 }] });

  it.each([
    { what: 'a rectangle', shapes: () => [rect('a', 20)], ids: ['a'], placement: { x: 20, y: 0, width: 10, height: 10 } },
    { what: 'a path away from the origin', shapes: () => [stroke()], ids: ['p'], placement: { x: 300, y: 100, width: 40, height: 20 } },
    { what: 'two objects', shapes: () => [rect('a', 20), stroke()], ids: ['a', 'p'], placement: { x: 20, y: 0, width: 320, height: 120 } },
  ])('shows the stage bounds of $what', ({ shapes, ids, placement }) => {
    expect(placementOf(shapes().filter((candidate) => ids.includes(candidate.id)))).toEqual(placement);
  });

  it('follows a scale applied with the Transform fields', () => {
    const store = storeWith([rect('a', 20)]);
    setSelection(store, ['a']);
    applyTransformFields(store, { scaleX: 150, scaleY: 100, rotation: 0, skewX: 0, skewY: 0 });
    expect(placementOf([shape(store, 'a')])).toEqual({ x: 17.5, y: 0, width: 15, height: 10 });
  });

  it.each([
    { field: 'x' as const, value: 100, label: 'Change x', placement: { x: 100, y: 0, width: 320, height: 120 } },
    { field: 'y' as const, value: -50, label: 'Change y', placement: { x: 20, y: -50, width: 320, height: 120 } },
    { field: 'width' as const, value: 640, label: 'Change width', placement: { x: 20, y: 0, width: 640, height: 120 } },
    { field: 'height' as const, value: 60, label: 'Change height', placement: { x: 20, y: 0, width: 320, height: 60 } },
  ])('setting $field to $value places the whole selection, keeping the path’s stroke width', ({ field, value, label, placement }) => {
    const store = storeWith([rect('a', 20), stroke()]);
    setSelection(store, ['a', 'p']);
    expect(changeSelectionPlacement(store, field, value)).toBe(true);
    expect(placementOf([shape(store, 'a'), shape(store, 'p')])).toEqual(placement);
    expect(shape(store, 'p').strokeWidth).toBe(2);
    expect(store.state.undoLabel.value).toBe(label);
  });

  it.each([
    { what: 'a zero width', shapes: [rect('a', 20)], field: 'width' as const, value: 0, message: 'Enter a width and height greater than 0.' },
    { what: 'a vertical line’s width', shapes: [makeShape({ id: 'a', kind: 'line', x: 5, y: 0, width: 0, height: 10, points: [{ x: 0, y: 0 }, { x: 0, y: 10 }] })], field: 'width' as const, value: 10, message: 'The selection has no extent along this axis to resize. Rotate or redraw it first.' },
  ])('refuses $what', ({ shapes, field, value, message }) => {
    const store = storeWith(shapes);
    setSelection(store, ['a']);
    expect(() => changeSelectionPlacement(store, field, value)).toThrow(message);
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});
