import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { applyEdit } from '../document/editPipeline';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Layer, Point } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import type { GestureBehaviour, StageGesture } from '../tools/stageGestures';
import { selectFrames } from '../timeline/timelineState';
import { multiFrameToken } from './multiFrameEditing';
import { multiFrameSession, setMultiFrameEditing } from './multiFrameSession';
import { createMultiFrameTool } from './multiFrameTool';

/** One layer whose keys at 0 and 5 hold a rectangle each at the same place, a second one apart at 0; frames 0..6 selected. */
function setup() {
  const project = minimalProject();
  project.duration = 10;
  const rect = (id: string, x: number) => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10 });
  const layer: Layer = { id: 'one', name: 'one', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [rect('a', 0), rect('far', 100)] }, { frame: 5, shapes: [rect('b', 0)] }] };
  project.layers = [layer];
  const store = createEditorStore(project);
  selectFrames(store, { layerIds: ['one'], start: 0, end: 6 });
  setMultiFrameEditing(store, true);
  multiFrameSession(store).picks.value = [];
  const tool = createMultiFrameTool({ store: () => store, tool: () => 'select', zoom: () => 1, crossLayer: () => false, gesture: () => 'box' });
  let begun: { behaviour: GestureBehaviour; gesture: StageGesture } | undefined;
  const press = (point: Point, modifiers: { shiftKey?: boolean; altKey?: boolean } = {}) => {
    begun = undefined;
    const event = { shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...modifiers } as never;
    const taken = tool.press({ event, tool: 'select', point, store, temporarySelection: false, penEraser: false, eyedropper: false, drawing: false }, (kind, behaviour, data = {}) => {
      const gesture = { kind, data, start: point, last: point } as unknown as StageGesture;
      begun = { behaviour, gesture };
      return gesture;
    });
    return { taken, release: (at: Point) => begun?.behaviour.release?.(begun.gesture, at, {} as never) };
  };
  return { store, press, picks: () => multiFrameSession(store).picks.value };
}

describe('picking and dragging across frames', () => {
  it('picks the latest key\u2019s unit at the pointer, Alt cycles to the one below it, and a drag moves the picks in every key as one step', () => {
    const { store, press, picks } = setup();
    press({ x: 5, y: 5 }, { altKey: true });
    expect(picks()).toEqual([multiFrameToken('one', 5, 'b')]);
    press({ x: 5, y: 5 }, { altKey: true });
    expect(picks()).toEqual([multiFrameToken('one', 0, 'a')]);
    press({ x: 5, y: 5 }, { shiftKey: true });
    expect(picks()).toEqual([multiFrameToken('one', 0, 'a'), multiFrameToken('one', 5, 'b')]);
    const drag = press({ x: 5, y: 5 });
    drag.release({ x: 25, y: 5 });
    expect(store.state.undoLabel.value).toBe('Move multi-frame artwork');
    const keys = store.state.document.value.layers[0].keys;
    expect(keys.map((key) => key.shapes.map((shape) => [shape.id, shape.x]))).toEqual([[['a', 20], ['far', 100]], [['b', 20]]]);
  });

  it('selects by marquee over the range and cancels a drag whose document changed meanwhile', () => {
    const { store, press, picks } = setup();
    press({ x: -5, y: -5 }).release({ x: 15, y: 15 });
    expect(picks()).toEqual([multiFrameToken('one', 0, 'a'), multiFrameToken('one', 5, 'b')]);
    const drag = press({ x: 5, y: 5 });
    applyEdit(store, 'Rename layer', (document) => void (document.layers[0].name = 'renamed'));
    drag.release({ x: 25, y: 5 });
    expect(store.state.status.value).toBe('Multi-frame context changed; movement cancelled.');
    expect(store.state.undoLabel.value).toBe('Rename layer');
  });
});
