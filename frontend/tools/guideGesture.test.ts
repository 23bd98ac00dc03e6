import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { completeMergeEdit, undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { setGesture } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Guide, Point } from '../document/records';
import { guideAt, guideAxisOfRuler, guidePressHook, moveGuideDrag, startGuideDrag, type GuideDrag, type GuidePressContext, type Ruler } from './guideGesture';
import type { BeginGesture, GestureBehaviour, StagePress } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import { stageViewMatrix } from '../stage/stageView';

/**
 * A stage at zoom 2 whose canvas point (cx, cy) is the stage point
 * ((cx − 100) / 2, (cy − 50) / 2); the top ruler is the band y < 20 and the
 * left ruler x < 22.
 */
function setUp(guides: Guide[] = [], available = true) {
  const document = minimalProject();
  if (guides.length > 0) document.guides = guides;
  const store = createEditorStore(document);
  const reports: string[] = [];
  const moving = signal<Guide | null>(null);
  const context: GuidePressContext = {
    guides: () => store.state.document.value.guides,
    zoom: () => 2,
    toStage: (point: Point) => ({ x: (point.x - 100) / 2, y: (point.y - 50) / 2 }),
    rulerAt: (point: Point): Ruler | undefined => (point.y < 20 ? 'top' : point.x < 22 ? 'left' : undefined),
    guideAxisOf: (ruler: Ruler) => (ruler === 'top' ? 'y' : 'x'),
    available: () => available,
    report: (message: string) => reports.push(message),
    canvasPoint: (event) => ({ x: event.clientX, y: event.clientY }),
    moving,
  };
  const hook = guidePressHook(context);
  /** A press, moves and a release through the hook, recorded as the gesture pipeline records a release. */
  const drag = (tool: 'select' | 'rectangle', ...points: Point[]): boolean => {
    const at = (point: Point) => ({ clientX: point.x, clientY: point.y }) as StagePointerEvent;
    let behaviour: GestureBehaviour | undefined;
    const begin = ((_kind: string, given: GestureBehaviour) => {
      behaviour = given;
      setGesture(store, true);
      return {};
    }) as unknown as BeginGesture;
    const taken = hook({ event: at(points[0]), tool, store } as StagePress, begin);
    if (!behaviour) return taken;
    const before = store.state.document.value;
    for (const point of points.slice(1, -1)) behaviour.move!(undefined as never, point, at(point));
    const label = behaviour.release!(undefined as never, points.at(-1)!, at(points.at(-1)!));
    setGesture(store, false);
    if (store.state.document.value !== before) completeMergeEdit(store, before, label as string);
    return taken;
  };
  const guidesOf = () => store.state.document.value.guides;
  return { store, context, drag, moving, reports, guidesOf };
}

describe('dragging guides', () => {
  it('drags a horizontal guide out of the top ruler as one step "Edit guide"', () => {
    const { store, context, drag, guidesOf } = setUp();
    const started = startGuideDrag(context, { x: 300, y: 10 }, false) as GuideDrag;
    expect(started).toMatchObject({ created: true, guide: { axis: 'y', position: -20 } });
    expect(moveGuideDrag(context, started, { x: 310, y: 250 }).guide).toMatchObject({ axis: 'y', position: 100 });
    expect(drag('rectangle', { x: 300, y: 10 }, { x: 310, y: 250 }, { x: 310, y: 250 })).toBe(true);
    expect(guidesOf()).toEqual([{ id: expect.any(String), axis: 'y', position: 100 }]);
    expect(store.state.undoLabel.value).toBe('Edit guide');
    undoEdit(store);
    expect(guidesOf()).toBeUndefined();
  });

  it('shows the dragged guide while it moves and forgets it on release', () => {
    const { context, moving } = setUp();
    const hook = guidePressHook(context);
    let behaviour: GestureBehaviour | undefined;
    hook({ event: { clientX: 300, clientY: 10 }, tool: 'select' } as StagePress, ((_kind: string, given: GestureBehaviour) => ((behaviour = given), {})) as unknown as BeginGesture);
    behaviour!.move!(undefined as never, { x: 0, y: 0 }, { clientX: 300, clientY: 150 } as StagePointerEvent);
    expect(moving.value).toMatchObject({ axis: 'y', position: 50 });
    behaviour!.cancel!(undefined as never);
    expect(moving.value).toBeNull();
  });

  it('drags a vertical guide out of the left ruler', () => {
    const { drag, guidesOf } = setUp();
    drag('rectangle', { x: 10, y: 300 }, { x: 180, y: 300 });
    expect(guidesOf()).toEqual([{ id: expect.any(String), axis: 'x', position: 40 }]);
  });

  it('moves a guide grabbed within 4 screen pixels, with the Selection tool only', () => {
    const { drag, guidesOf } = setUp([{ id: 'g', axis: 'x', position: 40 }]);
    expect(drag('rectangle', { x: 183.5, y: 300 }, { x: 250, y: 300 })).toBe(false);
    expect(drag('select', { x: 183.5, y: 300 }, { x: 250, y: 300 })).toBe(true);
    expect(guidesOf()).toEqual([{ id: 'g', axis: 'x', position: 75 }]);
  });

  it('does not grab a guide 5 screen pixels away', () => {
    const { context } = setUp([{ id: 'g', axis: 'x', position: 40 }]);
    expect(startGuideDrag(context, { x: 185, y: 300 }, true)).toBeUndefined();
  });

  it('removes a guide released over a ruler', () => {
    const { store, drag, guidesOf } = setUp([{ id: 'g', axis: 'y', position: 100 }, { id: 'h', axis: 'x', position: 5 }]);
    drag('select', { x: 300, y: 250 }, { x: 300, y: 5 });
    expect(guidesOf()).toEqual([{ id: 'h', axis: 'x', position: 5 }]);
    expect(store.state.undoLabel.value).toBe('Edit guide');
  });

  it('lets a new guide dropped back on a ruler disappear without a step', () => {
    const { store, drag, guidesOf } = setUp();
    drag('select', { x: 300, y: 10 }, { x: 300, y: 200 }, { x: 300, y: 12 });
    expect(guidesOf()).toBeUndefined();
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('clamps the position to ±100,000', () => {
    const { drag, guidesOf } = setUp();
    drag('select', { x: 10, y: 300 }, { x: 1e9, y: 300 });
    expect(guidesOf()![0].position).toBe(100_000);
  });

  it('refuses the 1,001st guide with a message and uses up the press', () => {
    const guides = Array.from({ length: 1000 }, (_unused, index): Guide => ({ id: `g${index}`, axis: 'x', position: 1000 + index * 10 }));
    const { drag, reports, guidesOf, store } = setUp(guides);
    expect(drag('select', { x: 300, y: 10 }, { x: 300, y: 200 })).toBe(true);
    expect(reports).toEqual(['A document holds at most 1,000 guides.']);
    expect(guidesOf()!.length).toBe(1000);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('starts nothing while guides are hidden or locked, or drawing work waits', () => {
    const { context } = setUp([], false);
    expect(startGuideDrag(context, { x: 300, y: 10 }, true)).toBeUndefined();
  });
});

describe('guideAt', () => {
  const guides: Guide[] = [
    { id: 'a', axis: 'x', position: 10 },
    { id: 'b', axis: 'x', position: 12 },
    { id: 'c', axis: 'y', position: 50 },
  ];
  const cases: Array<[string, Point, number, string | undefined]> = [
    ['the nearest of two', { x: 11.6, y: 0 }, 1, 'b'],
    ['on its own axis only', { x: 50, y: 10 }, 1, undefined],
    ['a horizontal guide', { x: 300, y: 53 }, 1, 'c'],
    ['4 pixels at zoom 4 is 1 unit', { x: 300, y: 51.5 }, 4, undefined],
  ];
  it.each(cases)('%s', (_name, point, zoom, id) => {
    expect(guideAt(guides, point, zoom)?.id).toBe(id);
  });
});

describe('the guide axis of each ruler under the view rotation', () => {
  const cases: Array<[number, 'x' | 'y', 'x' | 'y']> = [
    [0, 'y', 'x'],
    [15, 'y', 'x'],
    [45, 'y', 'x'],
    [60, 'x', 'y'],
    [90, 'x', 'y'],
    [120, 'x', 'y'],
    [150, 'y', 'x'],
    [180, 'y', 'x'],
    [270, 'x', 'y'],
    [345, 'y', 'x'],
  ];
  it.each(cases)('rotated %i°: the top ruler drops %s guides, the left ruler %s guides', (rotation, top, left) => {
    const { matrix } = stageViewMatrix({ width: 800, height: 550 }, { width: 960, height: 540 }, 0.8, { x: 0, y: 0 }, rotation);
    expect([guideAxisOfRuler(matrix, 'top'), guideAxisOfRuler(matrix, 'left')]).toEqual([top, left]);
  });
});
