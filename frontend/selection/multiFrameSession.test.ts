import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { selectFrames } from '../timeline/timelineState';
import { multiFrameToken } from './multiFrameEditing';
import {
  centreMultiFramePivot,
  deleteMultiFrame,
  forgetMultiFramePivot,
  moveMultiFrame,
  moveMultiFrameAnchorsOf,
  multiFramePivot,
  multiFrameSession,
  rememberMultiFramePivot,
  setMultiFrameEditing,
  transformMultiFrame,
} from './multiFrameSession';

const rect = (id: string, x: number): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10 });
const path = (id: string): Shape => makeShape({ id, kind: 'path', x: 0, y: 0, width: 20, height: 0, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 20, y: 0 }] });

/** One layer with keys at 0 and 5, another with one key; the timeline selects frames 0..6 of both. */
function storeInScope(change: (project: Project) => void = () => undefined) {
  const project = minimalProject();
  project.duration = 10;
  const layer = (id: string, keys: Layer['keys']): Layer => ({ id, name: id, visible: true, locked: false, drawingMode: 'object', keys });
  project.layers = [layer('one', [{ frame: 0, shapes: [rect('a', 0)] }, { frame: 5, shapes: [rect('b', 100)] }]), layer('two', [{ frame: 0, shapes: [path('p')] }])];
  change(project);
  const store = createEditorStore(project);
  selectFrames(store, { layerIds: ['one', 'two'], start: 0, end: 6 });
  setMultiFrameEditing(store, true);
  return store;
}

const shapesOf = (store: ReturnType<typeof storeInScope>) => store.state.document.value.layers.flatMap((layer) => layer.keys.flatMap((key) => key.shapes));

describe('multi-frame editing commands', () => {
  it('moves the chosen artwork in every key of the range as one step', () => {
    const store = storeInScope();
    multiFrameSession(store).picks.value = [multiFrameToken('one', 0, 'a'), multiFrameToken('one', 5, 'b')];
    expect(moveMultiFrame(store, 5, 7)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Move multi-frame artwork');
    expect(shapesOf(store).map((shape) => [shape.id, shape.x, shape.y])).toEqual([
      ['a', 5, 7],
      ['b', 105, 7],
      ['p', 0, 0],
    ]);
  });

  it('rotates and scales about the shared pivot, which starts at the centre of the scope and can be remembered and forgotten', () => {
    const store = storeInScope();
    multiFrameSession(store).picks.value = [multiFrameToken('one', 0, 'a')];
    centreMultiFramePivot(store);
    expect(multiFramePivot(store)).toEqual({ x: 5, y: 5 });
    expect(rememberMultiFramePivot(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Remember multi-frame pivot');
    expect(store.state.document.value.multiFramePivot).toEqual({ x: 5, y: 5 });
    expect(transformMultiFrame(store, 0, 200)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Transform multi-frame artwork');
    const a = shapesOf(store)[0];
    expect([a.x, a.y, a.width * (a.transform?.[0] ?? 1)]).toEqual([-5, -5, 20]);
    expect(forgetMultiFramePivot(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Forget multi-frame pivot');
    expect(store.state.document.value.multiFramePivot).toBeUndefined();
  });

  it('moves the given anchor of each chosen path and refuses a number no path has', () => {
    const store = storeInScope();
    expect(moveMultiFrameAnchorsOf(store, 2, 0, 4)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Move multi-frame anchors');
    const moved = shapesOf(store).find((shape) => shape.id === 'p')!;
    expect(JSON.stringify(moved)).toContain('"y":4');
    expect(moveMultiFrameAnchorsOf(store, 9, 0, 4)).toBe(false);
    expect(store.state.notice.value).toBe('Error: The multi-frame artwork or anchor inputs changed. Try again.');
  });

  it('deletes the chosen artwork from every key and clears the picks', () => {
    const store = storeInScope();
    multiFrameSession(store).picks.value = [multiFrameToken('one', 5, 'b')];
    expect(deleteMultiFrame(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Delete multi-frame artwork');
    expect(shapesOf(store).map((shape) => shape.id)).toEqual(['a', 'p']);
    expect(multiFrameSession(store).picks.value).toEqual([]);
  });

  it('refuses to edit artwork a live tween samples inside the range', () => {
    const store = storeInScope((project) => void (project.layers[0].liveMotionSpans = [{ start: 0, end: 5 } as never]));
    expect(moveMultiFrame(store, 1, 0)).toBe(false);
    expect(store.state.notice.value).toBe('Error: Insert a preserved live tween key before editing sampled artwork.');
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});
