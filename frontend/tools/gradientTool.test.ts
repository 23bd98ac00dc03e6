import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { Gradient, Point, Project, Shape } from '../document/records';
import { draggedPaint, gradientPress, moveGradientStop } from './gradientTool';
import type { StageGesture, StagePress } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import { createToolState } from './toolState';

const gradient = (extra: Partial<Gradient> = {}): Gradient => ({
  kind: 'linear',
  from: { x: 0, y: 0 },
  to: { x: 100, y: 0 },
  stops: [
    { offset: 0, color: '#000000' },
    { offset: 0.5, color: '#888888' },
    { offset: 1, color: '#ffffff' },
  ],
  ...extra,
});

describe('gradient stop drags', () => {
  it.each([
    ['beyond the end of the axis gives offset 1', 1, { x: 180, y: 30 }, [0, 1, 1], 1],
    ['before the start gives offset 0', 1, { x: -40, y: 0 }, [0, 0, 1], 1],
    ['past another stop reorders the stops and follows the dragged one', 0, { x: 75, y: 0 }, [0.5, 0.75, 1], 1],
  ])('dragging a stop %s', (_name, index, pointer, offsets, newIndex) => {
    const moved = moveGradientStop(gradient(), index, pointer);
    expect(moved.gradient.stops.map((stop) => stop.offset)).toEqual(offsets);
    expect(moved.index).toBe(newIndex);
    expect(moved.gradient.stops[moved.index].color).toBe(gradient().stops[index].color);
  });

  it('leaves the gradient unchanged on a collapsed axis', () => {
    const collapsed = gradient({ to: { x: 0, y: 0 } });
    expect(moveGradientStop(collapsed, 1, { x: 50, y: 0 })).toEqual({ gradient: collapsed, index: 1 });
  });
});

describe('gradient and bitmap handle drags', () => {
  const shape = (paint: Partial<Shape>): Shape => ({ ...rectangle('s', { width: 100, height: 100 }), ...paint });

  it.each([
    ['from moves the start', { kind: 'gradient', part: 'from' } as const, { x: 10, y: 20 }, { from: { x: 10, y: 20 }, to: { x: 100, y: 0 } }],
    ['to moves the end under the pointer', { kind: 'gradient', part: 'to' } as const, { x: 50, y: 50 }, { from: { x: 0, y: 0 }, to: { x: 50, y: 50 } }],
  ])('%s', (_name, handle, local, expected) => {
    expect(draggedPaint(shape({ gradient: gradient() }), handle, local).shape.gradient).toMatchObject(expected);
  });

  it.each([
    ['a secondary axis on a zero-radius gradient', shape({ gradient: gradient({ to: { x: 0, y: 0 } }) }), { kind: 'gradient', part: 'axis' } as const, { x: 0, y: 10 }, 'Keep the gradient axis away from a collapsed line'],
    ['a secondary axis onto the main axis', shape({ gradient: gradient() }), { kind: 'gradient', part: 'axis' } as const, { x: 50, y: 0 }, 'Keep the gradient axis away from a collapsed line'],
    [
      'a bitmap axis onto the other axis',
      shape({ bitmap: { assetId: 'a', x: 0, y: 0, width: 10, height: 10 } }),
      { kind: 'bitmap', part: 'x' } as const,
      { x: 0, y: 10 },
      'Keep bitmap axes apart and within paint coordinate limits',
    ],
  ])('refuses %s', (_name, painted, handle, pointer, message) => {
    expect(() => draggedPaint(painted, handle, pointer)).toThrow(message);
  });
});

describe('the Gradient transform tool', () => {
  function setup() {
    const project: Project = minimalProject();
    project.layers[0].keys = [{ frame: 0, shapes: [{ ...rectangle('g', { width: 100, height: 100 }), gradient: gradient() }, rectangle('other', { x: 300, width: 10, height: 10 })] }];
    const store = createEditorStore(project);
    setSelection(store, ['g']);
    const press = gradientPress({ tools: createToolState(), toScreen: (p: Point) => p });
    const pressAt = (point: Point) => {
      let gesture: StageGesture | undefined;
      const event = { altKey: false, shiftKey: false, button: 0, pointerId: 1 } as unknown as StagePointerEvent;
      const taken = press({ event, tool: 'gradient', point, store } as unknown as StagePress, (kind, behaviour, data = {}) => {
        gesture = { kind, tool: 'gradient', pointerId: 1, before: store.state.document.value, start: point, last: point, basePan: { x: 0, y: 0 }, data, behaviour };
        return gesture;
      });
      return { taken, gesture, event };
    };
    return { store, pressAt };
  }

  it('drags the end handle and answers the step "Edit gradient"', () => {
    const { store, pressAt } = setup();
    const { gesture, event } = pressAt({ x: 100, y: 0 });
    expect(gesture?.kind).toBe('gradient');
    gesture!.behaviour.move!(gesture!, { x: 80, y: 40 }, event);
    expect(gesture!.behaviour.release!(gesture!, { x: 80, y: 40 }, event)).toBe('Edit gradient');
    expect(keyAtFrame(store.state.document.value.layers[0], 0).shapes[0].gradient!.to).toEqual({ x: 80, y: 40 });
  });

  it('selects the shape under a press away from the handles, and clears the selection in empty space', () => {
    const { store, pressAt } = setup();
    expect(pressAt({ x: 305, y: 5 }).gesture).toBeUndefined();
    expect(store.state.selection.value).toEqual(['other']);
    pressAt({ x: 600, y: 500 });
    expect(store.state.selection.value).toEqual([]);
  });
});
