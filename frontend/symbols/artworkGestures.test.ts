import { describe, expect, it } from 'vitest';
import type { Point, Shape, SymbolDefinition } from '../document/records';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import { artworkDraft, createArtworkGestures, pencilSamples, pressArtwork, type ArtworkGestureScope, type ArtworkToolId } from './artworkGestures';
import type { SymbolCanvasTool } from './symbolCanvasTool';
import { SymbolArtworkModel } from './symbolArtworkModel';

function rect(id: string, x: number, groups?: string[]): Shape {
  const shape: Shape = { id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] };
  if (groups) shape.groups = groups;
  return shape;
}

/** "a" at 0..10, "b" and "c" in group "g" at 20..40; client pixels are definition units. */
function editor(lineWidth = 2) {
  const definition: SymbolDefinition = { id: 'box', name: 'Box', width: 60, height: 20, shapes: [rect('a', 0), rect('b', 20, ['g']), rect('c', 30, ['g'])] };
  const model = new SymbolArtworkModel({ validate: () => {}, apply: () => null, cancel: () => {} }, definition);
  let redraws = 0;
  const scope: ArtworkGestureScope = {
    model,
    paint: () => ({ fill: '#00ff00', stroke: '#0000ff', lineWidth }),
    pickAt: (point) => [...model.artwork.peek()].reverse().find((shape) => point.x >= shape.x && point.x <= shape.x + shape.width && point.y >= shape.y && point.y <= shape.y + shape.height),
    customPivot: () => null,
    pointer: (event) => ({ point: { x: event.clientX, y: event.clientY }, screen: { x: event.clientX, y: event.clientY }, shift: event.shiftKey, alt: event.altKey, command: false }),
    view: () => ({ matrix: [1, 0, 0, 1, 0, 0] }),
  };
  const gestures = createArtworkGestures(scope, { capture: { capture: () => true, release: () => {} }, redraw: () => (redraws += 1) });
  const event = (type: string, at: Point, shiftKey = false): StagePointerEvent => ({
    type, pointerId: 1, pointerType: 'mouse', button: 0, buttons: type === 'pointerup' ? 0 : 1, clientX: at.x, clientY: at.y, altKey: false, shiftKey, ctrlKey: false, metaKey: false,
  });
  /** A press, moves and a release with the tool; answers the model's pending mark during the drag. */
  const drag = (tool: ArtworkToolId, points: Point[], options: { canvasTool?: SymbolCanvasTool; shift?: boolean; release?: boolean } = {}) => {
    const [first, ...rest] = points;
    pressArtwork({ event: event('pointerdown', first), tool, point: first, pan: { x: 0, y: 0 }, canvasTool: options.canvasTool }, scope, gestures);
    const pending = model.pending;
    for (const point of rest.slice(0, -1)) gestures.move(event('pointermove', point), point);
    const last = rest[rest.length - 1] ?? first;
    if (options.release !== false) gestures.release(event('pointerup', last, options.shift), last);
    return pending;
  };
  return { model, scope, gestures, drag, redraws: () => redraws };
}

const added = (model: SymbolArtworkModel) => model.artwork.value.slice(3);

describe('drawing drags', () => {
  it.each([
    ['rectangle', 'rectangle', { x: 5, y: 5, width: 10, height: 8 }],
    ['ellipse', 'ellipse', { x: 5, y: 5, width: 10, height: 8 }],
    ['line', 'line', { x: 5, y: 5, width: 10, height: 8 }],
    // The Pencil's release adds no sample: its stroke ends at the last move.
    ['pencil', 'path', { x: 5, y: 5, width: 4, height: 8 }],
  ] as const)('a %s drag adds one %s as one local step and selects it', (tool, kind, box) => {
    const { model, gestures, drag } = editor();
    const pending = drag(tool, [{ x: 5, y: 5 }, { x: 9, y: 13 }, { x: 15, y: 13 }]);
    expect(pending).toBe(true);
    const [shape] = added(model);
    expect(shape).toMatchObject({ kind, ...box });
    expect(model.past.value).toHaveLength(1);
    expect(model.selected.value).toBe(shape.id);
    expect(model.pending).toBe(false);
    expect(gestures.gesture).toBeNull();
  });

  it('the Pencil keeps the press and every move as samples, and the release adds none', () => {
    const { model, drag } = editor();
    drag('pencil', [{ x: 0, y: 0 }, { x: 4, y: 2 }, { x: 8, y: 0 }, { x: 50, y: 50 }]);
    expect(added(model)[0].points).toEqual([{ x: 0, y: 0 }, { x: 4, y: 2 }, { x: 8, y: 0 }]);
  });

  it('shows the shape being dragged and the Pencil samples so far', () => {
    const { gestures, drag, scope } = editor();
    drag('rectangle', [{ x: 5, y: 5 }, { x: 25, y: 15 }, { x: 30, y: 30 }], { release: false });
    expect(artworkDraft(gestures.gesture, scope.paint())).toMatchObject({ kind: 'rectangle', x: 5, y: 5, width: 20, height: 10 });
    expect(pencilSamples(gestures.gesture)).toBeNull();
  });

  it('a release on the press point adds nothing', () => {
    const { model, drag } = editor();
    drag('rectangle', [{ x: 5, y: 5 }, { x: 9, y: 9 }, { x: 5, y: 5 }]);
    expect(model.artwork.value).toHaveLength(3);
    expect(model.past.value).toHaveLength(0);
  });

  it('a cancel mid-drag adds nothing and ends the gesture', () => {
    const { model, gestures, drag, scope } = editor();
    drag('line', [{ x: 5, y: 5 }, { x: 20, y: 5 }, { x: 30, y: 5 }], { release: false });
    gestures.cancel();
    expect(gestures.gesture).toBeNull();
    expect(model.pending).toBe(false);
    expect(artworkDraft(gestures.gesture, scope.paint())).toBeNull();
    expect(model.artwork.value).toHaveLength(3);
  });

  it('a refused drawing ends the gesture and shows the sentence', () => {
    const { model, gestures, drag } = editor(0);
    drag('line', [{ x: 5, y: 5 }, { x: 30, y: 5 }]);
    expect(model.message.value).toBe('Line width must be greater than zero and at most 1000.');
    expect(gestures.gesture).toBeNull();
    expect(model.pending).toBe(false);
    expect(model.artwork.value).toHaveLength(3);
  });
});

describe('selection and hierarchy gestures', () => {
  it.each([
    ['a drag of more than 2 pixels moves the picked unit', { x: 25, y: 5 }, { x: 29, y: 8 }, { b: 24, c: 34 }],
    ['a drag of 2 pixels or less moves nothing', { x: 25, y: 5 }, { x: 26, y: 6 }, { b: 20, c: 30 }],
  ])('%s', (_name, from, to, xs) => {
    const { model, drag } = editor();
    drag('select', [from, to]);
    expect(model.selected.value).toBe('b');
    const x = (id: string) => model.artwork.value.find((shape) => shape.id === id)!.x;
    expect({ b: x('b'), c: x('c') }).toEqual(xs);
  });

  it('a press on nothing clears the selection and starts no gesture', () => {
    const { model, gestures, drag } = editor();
    drag('select', [{ x: 55, y: 15 }], { release: false });
    expect(model.selected.value).toBe('');
    expect(gestures.gesture).toBeNull();
  });

  it.each([
    ['a click picks the unit under it', { x: 33, y: 5 }, [['b', 'c']]],
    ['a drag of more than 4 pixels picks nothing', { x: 38, y: 5 }, []],
  ])('%s', (_name, to, checked) => {
    const { model, drag } = editor();
    drag('hierarchy', [{ x: 33, y: 5 }, to]);
    expect(model.checked.value).toEqual(checked);
  });

  it('a unit drag moves the checked units once the gesture has ended', () => {
    const { model, drag } = editor();
    model.pickHierarchyUnit('a', false);
    drag('unitMove', [{ x: 5, y: 5 }, { x: 8, y: 5 }, { x: 12, y: 9 }]);
    expect(model.message.value).toBe('');
    expect(model.artwork.value[0]).toMatchObject({ id: 'a', x: 7, y: 4 });
    expect(model.past.value).toHaveLength(1);
  });
});

describe('canvas tools', () => {
  const recording = (drags = true) => {
    const calls: string[] = [];
    const tool: SymbolCanvasTool = {
      press: () => (calls.push('press'), drags),
      move: (pointer) => void calls.push(`move ${pointer.point.x}`),
      release: (pointer) => void calls.push(`release ${pointer.point.x}`),
      cancel: () => (calls.push('cancel'), true),
      key: () => false,
      shown: (artwork) => artwork,
      paint: () => {},
      leave: () => {},
    };
    return { tool, calls };
  };

  it('a tool runs its own press, moves and release, the release reading its own pointer', () => {
    const { drag } = editor();
    const { tool, calls } = recording();
    drag('brush', [{ x: 1, y: 1 }, { x: 2, y: 1 }, { x: 3, y: 1 }], { canvasTool: tool });
    expect(calls).toEqual(['press', 'move 2', 'release 3']);
  });

  it('a press the tool declines starts no gesture', () => {
    const { gestures, drag, model } = editor();
    const { tool } = recording(false);
    drag('brush', [{ x: 1, y: 1 }], { canvasTool: tool, release: false });
    expect(gestures.gesture).toBeNull();
    expect(model.pending).toBe(false);
  });

  it.each([
    ['cancels the tool', false, ['press', 'cancel']],
    ['keeps the open work of a tool that keeps it', true, ['press']],
  ])('a cancelled drag %s', (_name, keeps, expected) => {
    const { gestures, scope } = editor();
    const { tool, calls } = recording();
    const event = { type: 'pointerdown', pointerId: 1, pointerType: 'pen', button: 0, buttons: 1, clientX: 1, clientY: 1, altKey: false, shiftKey: false, ctrlKey: false, metaKey: false };
    pressArtwork({ event, tool: 'pen', point: { x: 1, y: 1 }, pan: { x: 0, y: 0 }, canvasTool: tool, keepsWorkOnCancel: keeps }, scope, gestures);
    gestures.cancel();
    expect(calls).toEqual(expected);
    expect(gestures.gesture).toBeNull();
  });
});
