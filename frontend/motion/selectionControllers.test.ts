import { describe, expect, it } from 'vitest';
import { stillCanvas } from './fixtures/stillCanvas';
import type { SampledSelectionContext } from './sampledCapture';
import {
  createSelectionMoveController,
  createSelectionRotationController,
  createSelectionScaleController,
  createSelectionSkewController,
  type SelectionControllerOptions,
  type SelectionControllerState,
  DEFAULT_SELECTION_DRAFTS,
  type SelectionDrafts,
  type SelectionMode,
  type SelectionResolution,
} from './selectionControllers';


const context: SampledSelectionContext = {
  frame: 5,
  revision: 0,
  stamp: 'stamp',
  snapshot: () => {
    throw new Error('not read');
  },
  sample: () => ({ scene: [], choices: [], rendered: [] }),
  validate: () => {},
};

const track = { layerId: 'a', spanId: 's', start: 0, end: 10, frame: 5, shapeIds: ['p'] };
/** One member "p" on layer "a" with its bounds 20–80 × 20–60 and the pivot at their centre; 200 × 100 canvas at zoom 1. */
const resolution: SelectionResolution = {
  selection: { frame: 5, revision: 0, units: [], tracks: [track], pivot: { x: 50, y: 40 } },
  box: { left: 20, top: 20, right: 80, bottom: 60 },
  members: [],
};

interface Rig {
  drafts: SelectionDrafts;
  previews: boolean[];
  published: number;
  errors: string[];
  frames: (() => void)[];
  context: SampledSelectionContext;
  resolution: SelectionResolution;
}

function rig(mode: SelectionMode, options: { author?: boolean; topmost?: string; publish?: (admit: () => void) => void } = {}) {
  const state: Rig = { drafts: { ...DEFAULT_SELECTION_DRAFTS }, previews: [], published: 0, errors: [], frames: [], context, resolution };
  const read = (): SelectionControllerState => ({
    context: state.context,
    mode: { mode, drag: true, author: options.author ?? false },
    units: [{ layerId: 'a', shapeId: 'p' }],
    choices: [{ layerId: 'a', shapeId: 'p' }],
    drafts: state.drafts,
    resolution: state.resolution,
    revision: 1,
    topmostAt: () => ({ layerId: 'a', shapeId: options.topmost ?? 'p' }),
  });
  const controllerOptions: SelectionControllerOptions = {
    canvas: stillCanvas({ left: 0, top: 0, width: 200, height: 100 }),
    view: () => ({ origin: { x: 0, y: 0 }, zoom: 1, width: 200, height: 100 }),
    state: read,
    draft: (values) => void (state.drafts = { ...state.drafts, ...values }),
    preview: (show) => void state.previews.push(show),
    active: () => {},
    error: (message) => void state.errors.push(message),
    publish: (admit) => {
      options.publish?.(admit);
      admit();
      state.published += 1;
    },
    requestFrame: (callback) => state.frames.push(callback),
    cancelFrame: () => {},
  };
  const make = { move: createSelectionMoveController, rotation: createSelectionRotationController, scale: createSelectionScaleController, skew: createSelectionSkewController }[mode];
  return { state, controller: make(controllerOptions) };
}

const pointer = (clientX: number, clientY: number, shiftKey = false) => ({ pointerId: 1, pointerType: 'mouse', button: 0, clientX, clientY, shiftKey });

/** Presses at the first point, moves through the others and releases at the last. */
function drag(controller: ReturnType<typeof rig>['controller'], points: [number, number][], shift = false): boolean {
  const taken = controller.down(pointer(...points[0]));
  for (const point of points.slice(1)) controller.move(pointer(...point, shift));
  controller.up(pointer(...points[points.length - 1], shift));
  return taken;
}

describe('the selection move controller', () => {
  it('adds the drag to the offsets, previews it once per frame and keeps it unapplied on release', () => {
    const { state, controller } = rig('move');
    expect(drag(controller, [[40, 40], [45, 42], [50, 47]])).toBe(true);
    expect([state.drafts.offsetX, state.drafts.offsetY]).toEqual([10, 7]);
    expect(state.frames).toHaveLength(1);
    expect([state.previews, state.published, state.errors]).toEqual([[true], 0, []]);
  });

  it.each([
    ['constrains the document axis with Shift', [[40, 40], [50, 47]] as [number, number][], true, { offsetX: 10, offsetY: 0 }, [true]],
    ['makes no proposal of a drag back to its start', [[40, 40], [50, 47], [40, 40]] as [number, number][], false, { offsetX: 0, offsetY: 0 }, [false, false]],
  ])('%s', (_name, points, shift, drafts, previews) => {
    const { state, controller } = rig('move');
    drag(controller, points, shift);
    expect({ offsetX: state.drafts.offsetX, offsetY: state.drafts.offsetY }).toEqual(drafts);
    expect(state.previews.slice(-previews.length)).toEqual(previews);
    expect(state.published).toBe(0);
  });

  it.each([
    ['cancelled (Escape)', (controller: ReturnType<typeof rig>['controller']) => controller.cancel()],
    ['ended by a changed option', (controller: ReturnType<typeof rig>['controller']) => controller.policyChanged()],
  ])('puts the offsets of the press back when the drag is %s, and drops its proposal', (_name, end) => {
    const { state, controller } = rig('move');
    state.drafts = { ...state.drafts, offsetX: 3, offsetY: 4 };
    controller.down(pointer(40, 40));
    controller.move(pointer(50, 47));
    expect([state.drafts.offsetX, state.drafts.offsetY]).toEqual([13, 11]);
    end(controller);
    expect([state.drafts.offsetX, state.drafts.offsetY]).toEqual([3, 4]);
    expect(state.previews.at(-1)).toBe(false);
    expect(state.published).toBe(0);
  });

  it('ignores a press on other artwork lying over a selected member', () => {
    const { state, controller } = rig('move', { topmost: 'cover' });
    expect(drag(controller, [[40, 40], [50, 47]])).toBe(false);
    expect([state.drafts.offsetX, state.previews]).toEqual([0, []]);
  });

  it('publishes on release when the mode authors on release', () => {
    const { state, controller } = rig('move', { author: true });
    drag(controller, [[40, 40], [50, 47]]);
    expect(state.published).toBe(1);
  });
});

describe('the selection handle controllers', () => {
  it('scale both axes equally when a corner is dragged with Shift', () => {
    const { state, controller } = rig('scale');
    // The south-east corner (80, 60) dragged to (110, 70): factors 2 and 1.5 before Shift.
    expect(drag(controller, [[80, 60], [110, 70]], true)).toBe(true);
    expect([state.drafts.scaleX, state.drafts.scaleY]).toEqual([200, 200]);
  });

  it('turn the selection by the knob about the pivot, snapping the change with Shift', () => {
    const { state, controller } = rig('rotation');
    // The knob sits 32 pixels above the pivot (50, 40); a quarter turn clockwise ends right of the pivot.
    expect(drag(controller, [[50, 8], [70, 15], [81, 43]], true)).toBe(true);
    expect(state.drafts.rotation).toBe(90);
  });

  it('shear along x from the top diamond', () => {
    const { state, controller } = rig('skew');
    expect(drag(controller, [[50, 20], [70, 20]])).toBe(true);
    expect(state.drafts.skewAxis).toBe('x');
    expect(state.drafts.skewDegrees).toBeCloseTo(-45, 9);
  });

  // The south-east scale corner (80, 60), the knob (50, 8) and the top diamond (50, 20), each dragged 20 pixels right.
  it.each<[SelectionMode, [number, number][], string]>([
    ['scale', [[80, 60], [100, 60]], 'The scale admission was superseded.'],
    ['rotation', [[50, 8], [70, 8]], 'The rotation admission was superseded.'],
    ['skew', [[50, 20], [70, 20]], 'The skew admission was superseded.'],
    ['move', [[40, 40], [60, 40]], 'The sampled selection target was superseded.'],
  ])('refuse a %s release whose admission a cancel overtook, and publish one that nothing overtook', (mode, points, error) => {
    const overtaken = rig(mode, { author: true, publish: () => void overtaken.controller.cancel() });
    drag(overtaken.controller, points);
    expect([overtaken.state.published, overtaken.state.errors]).toEqual([0, [error]]);
    const plain = rig(mode, { author: true });
    drag(plain.controller, points);
    expect([plain.state.published, plain.state.errors]).toEqual([1, []]);
  });

  it.each<[string, (state: Rig) => void, string]>([
    ['a new selection context supersedes the target', (state) => void (state.context = { ...context }), 'The selection skew target was superseded.'],
    ['a new resolution changes the target', (state) => void (state.resolution = { ...resolution }), 'The selection skew target changed.'],
  ])('end a drag when %s, saying so', (_name, change, error) => {
    const { state, controller } = rig('skew');
    controller.down(pointer(50, 20));
    controller.move(pointer(60, 20));
    change(state);
    controller.move(pointer(70, 20));
    expect(state.errors).toEqual([error]);
    controller.up(pointer(70, 20));
    expect(state.published).toBe(0);
  });

  it('ignore a press farther than 8 pixels from every handle', () => {
    const { state, controller } = rig('scale');
    expect(drag(controller, [[65, 45], [110, 70]])).toBe(false);
    expect([state.drafts.scaleX, state.drafts.scaleY]).toEqual([100, 100]);
  });
});
