import { describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Point, Shape } from '../document/records';
import { testGestureEnvironment, testPointerEvent } from './gestureTestEnvironment';
import { createStageGestures, type StageGestureHooks } from './stageGestures';
import { beginTextGesture, textCreationTarget, textShapeIn } from './textTool';
import { createToolState } from './toolState';

const words: Shape = {
  id: 'words', kind: 'text', x: 100, y: 100, width: 50, height: 40, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
  text: { content: 'Hi', font: 'Arial', size: 32, bold: false, italic: false, align: 'left' },
};

function stage(zoom = 1) {
  const document = minimalProject();
  document.layers[0].keys[0].shapes = [words];
  const store = createEditorStore(document);
  editorWrites(store).activeLayerId.value = document.layers[0].id;
  const tools = createToolState();
  tools.tool.value = 'text';
  const opened: [string | undefined, Point, number | undefined][] = [];
  const released: number[] = [];
  const hooks: StageGestureHooks = {};
  const text = beginTextGesture(hooks, {
    store: () => store,
    zoom: () => zoom,
    defaultSize: () => 32,
    documentPoint: (event) => ({ x: event.clientX, y: event.clientY }),
    openTextSession: (existing, point, wrapWidth) => void opened.push([existing?.id, point, wrapWidth]),
    changed: () => {},
  });
  const environment = testGestureEnvironment(store);
  const gestures = createStageGestures({
    ...environment,
    capture: { capture: () => true, release: (id) => void released.push(id) },
    tools,
    busy: () => false,
    hooks,
  });
  const drag = (from: Point, to: Point) => {
    gestures.stagePointerDown(testPointerEvent('pointerdown', from), false);
    text.route.move(testPointerEvent('pointermove', to));
    text.route.up(testPointerEvent('pointerup', to));
  };
  return { store, text, gestures, opened, released, drag };
}

describe('textCreationTarget', () => {
  it.each<[string, Point, Point, number, Point, number | undefined]>([
    ['a click opens a growing text at the press', { x: 10, y: 20 }, { x: 10, y: 20 }, 1, { x: 10, y: 20 }, undefined],
    ['a drag of 3 screen pixels is still a click', { x: 10, y: 20 }, { x: 13, y: 40 }, 1, { x: 10, y: 20 }, undefined],
    ['a wider drag wraps at its width from its left edge', { x: 50, y: 20 }, { x: 10, y: 30 }, 1, { x: 10, y: 20 }, 40],
    ['the width counts in screen pixels at the zoom', { x: 10, y: 20 }, { x: 12, y: 20 }, 2, { x: 10, y: 20 }, 2],
  ])('%s', (_case, start, last, zoom, point, wrapWidth) => {
    expect(textCreationTarget({ start, last }, zoom)).toEqual({ point, wrapWidth });
  });
});

describe('the Text tool on the stage', () => {
  it('opens a session on the text under the press at that point', () => {
    const { gestures, opened, text } = stage();
    gestures.stagePointerDown(testPointerEvent('pointerdown', { x: 120, y: 110 }), false);
    expect(opened).toEqual([['words', { x: 120, y: 110 }, undefined]]);
    expect(text.drag.value).toBeNull();
  });

  it('keeps the pointer through a creation drag and opens a wrapped text on release', () => {
    const { gestures, opened, released, text, drag } = stage();
    gestures.stagePointerDown(testPointerEvent('pointerdown', { x: 10, y: 10 }), false);
    expect([text.drag.value?.start, released]).toEqual([{ x: 10, y: 10 }, []]);
    text.route.move(testPointerEvent('pointermove', { x: 60, y: 15 }));
    text.route.up(testPointerEvent('pointerup', { x: 60, y: 15 }));
    expect(opened).toEqual([[undefined, { x: 10, y: 10 }, 50]]);
    drag({ x: 300, y: 10 }, { x: 301, y: 10 });
    expect(opened[1]).toEqual([undefined, { x: 300, y: 10 }, undefined]);
  });

  it('shows "Text creation source changed." when the document moved during the drag', () => {
    const { store, gestures, opened, text } = stage();
    gestures.stagePointerDown(testPointerEvent('pointerdown', { x: 10, y: 10 }), false);
    editorWrites(store).document.value = { ...store.state.document.value, name: 'Changed' };
    text.route.up(testPointerEvent('pointerup', { x: 60, y: 10 }));
    expect([opened, store.state.status.value, text.drag.value]).toEqual([[], 'Text creation source changed.', null]);
  });

  it('drops the drag when the pointer is cancelled', () => {
    const { gestures, opened, text } = stage();
    gestures.stagePointerDown(testPointerEvent('pointerdown', { x: 10, y: 10 }), false);
    text.route.cancel(testPointerEvent('pointercancel', { x: 10, y: 10 }), false);
    expect([text.drag.value, text.route.up(testPointerEvent('pointerup', { x: 60, y: 10 })), opened]).toEqual([null, false, []]);
  });
});

describe('the text under a point', () => {
  const box: Shape = { id: 'box', kind: 'rectangle', x: 90, y: 90, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
  it.each([
    ['inside the text box, under another shape', [words, box], { x: 120, y: 120 }, [], 'words'],
    ['outside the text box', [words, box], { x: 95, y: 95 }, [], undefined],
    ['past the text box', [words, box], { x: 170, y: 120 }, [], undefined],
    ['a text outside the entered group', [words], { x: 120, y: 120 }, ['g'], undefined],
  ])('%s', (_name, shapes, point, scope, expected) => {
    expect(textShapeIn(shapes as Shape[], point, scope as string[])?.id).toBe(expected);
  });
});
