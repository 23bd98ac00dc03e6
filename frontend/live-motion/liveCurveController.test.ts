import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { createLiveCurveController } from './liveCurveController';
import type { HandleDraft, HandlePointerEvent } from './liveHandleTypes';
import route from './fixtures/cubicRoute.json';

// The canvas box starts at (100, 50) on screen, one CSS pixel per canvas
// pixel and zoom 2 with the stage origin at (20, 100): b's start control
// (50, -40) shows at client (220, 70).
const HANDLE = { x: 220, y: 70 };

function setup(options: { enabled?: boolean; authoring?: boolean; publish?: boolean; foreground?: boolean } = {}) {
  const project = structuredClone(route) as unknown as Project;
  const context = { readSource: () => ({ project, revision: 0, frame: 4 }), validate: () => undefined };
  const inputs = {
    context,
    pick: Object.freeze({ layerId: 'route', spanId: 's', shapeId: 'b', role: 'start' }),
    target: { x: 50, y: -40 },
    revision: 0,
    enabled: options.enabled ?? true,
    policy: 0,
    authoring: options.authoring ?? false,
    authoringPolicy: 0,
    preview: null as HandleDraft | null,
  };
  const state = { ...inputs };
  let current: unknown = state;
  const frames: (() => void)[] = [];
  let captured: number | undefined;
  const canvas = {
    getBoundingClientRect: () => ({ left: 100, top: 50, width: 400, height: 300 }),
    focus: () => undefined,
    setPointerCapture: (id: number) => void (captured = id),
    releasePointerCapture: () => void (captured = undefined),
    hasPointerCapture: (id: number) => captured === id,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  };
  const view = { origin: { x: 20, y: 100 }, zoom: 2, width: 400, height: 300 };
  const shown: [HandleDraft | null, boolean][] = [];
  const errors: string[] = [];
  const published: unknown[][] = [];
  const controller = createLiveCurveController({
    canvas,
    state: () => current,
    view: () => view,
    foreground: () => options.foreground ?? true,
    preview: (draft, live) => {
      state.preview = draft;
      shown.push([draft, live]);
    },
    active: () => undefined,
    error: (error) => errors.push((error as Error).message),
    ...(options.publish ? { publish: (...args: unknown[]) => void published.push(args) } : {}),
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => undefined,
  });
  const event = (x: number, y: number, extra: Partial<HandlePointerEvent> = {}): HandlePointerEvent => ({
    pointerId: 1,
    pointerType: 'mouse',
    isPrimary: true,
    button: 0,
    clientX: x,
    clientY: y,
    shiftKey: false,
    preventDefault: () => undefined,
    ...extra,
  });
  const flush = () => frames.splice(0).forEach((frame) => frame());
  /** Makes the state callback answer another record from now on. */
  const answer = (record: unknown) => void (current = record);
  return { controller, state, view, shown, errors, published, event, flush, project, answer };
}

describe('pressing a live curve handle', () => {
  const cases: [string, Parameters<typeof setup>[0], Partial<HandlePointerEvent> & { x: number; y: number }, boolean, string[]][] = [
    ['exactly 9 CSS pixels away', {}, { x: HANDLE.x + 9, y: HANDLE.y }, true, []],
    ['9.01 CSS pixels away', {}, { x: HANDLE.x + 9.01, y: HANDLE.y }, false, []],
    ['with dragging not opted in', { enabled: false }, HANDLE, false, []],
    ['with the right button', {}, { ...HANDLE, button: 2 }, false, []],
    ['with a secondary pointer', {}, { ...HANDLE, isPrimary: false }, false, []],
    ['with a touch', {}, { ...HANDLE, pointerType: 'touch' }, false, []],
    ['outside the canvas box', {}, { x: 99, y: HANDLE.y }, false, []],
    ['on foreground artwork of another track', { foreground: false }, HANDLE, false, ['Foreground artwork owns this live curve handle.']],
    ['with authoring on release but no publisher', { authoring: true }, HANDLE, false, ['Root curve authoring requires an original publisher.']],
  ];
  it.each(cases)('%s: taken %#', (_name, options, at, taken, errors) => {
    const run = setup(options);
    const { x, y, ...extra } = at;
    expect(run.controller.down(run.event(x, y, extra))).toBe(taken);
    expect(run.errors).toEqual(errors);
  });
});

describe('dragging a live curve handle', () => {
  it('drafts the latest pointer target on the next frame and keeps it unapplied on release', () => {
    const run = setup();
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.controller.move(run.event(HANDLE.x + 2, HANDLE.y));
    run.controller.move(run.event(HANDLE.x + 20, HANDLE.y + 10));
    expect(run.shown).toEqual([]);
    run.flush();
    expect(run.shown).toHaveLength(1);
    const [draft, live] = run.shown[0];
    expect(live).toBe(true);
    // 20 and 10 CSS pixels at zoom 2 are 10 and 5 document units.
    expect(draft!.target).toEqual({ x: 60, y: -35 });
    expect(draft!.project.layers[0].liveMotionSpans![0].path).toEqual({ startX: 10, startY: -35, endX: 0, endY: -40, distance: true });
    run.controller.up(run.event(HANDLE.x + 20, HANDLE.y + 10));
    expect(run.shown.at(-1)![1]).toBe(false);
    expect(run.state.preview!.target).toEqual({ x: 60, y: -35 });
    expect(() => run.state.preview!.validate()).not.toThrow();
    expect(run.published).toEqual([]);
    expect(run.errors).toEqual([]);
  });

  it.each([
    ['(+3, -3) moves only horizontally', 6, -6, { x: 53, y: -40 }],
    ['(+2, -3) moves only vertically', 4, -6, { x: 50, y: -43 }],
  ])('with Shift held, a drag of %s', (_name, dx, dy, target) => {
    const run = setup();
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.controller.up(run.event(HANDLE.x + dx, HANDLE.y + dy, { shiftKey: true }));
    expect(run.state.preview!.target).toEqual(target);
  });

  it.each([
    ['without movement', 0],
    ['returning exactly to the start', 30],
  ])('press and release %s leaves the earlier draft shown', (_name, away) => {
    const run = setup();
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.controller.up(run.event(HANDLE.x + 10, HANDLE.y));
    const earlier = run.state.preview;
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    if (away) {
      run.controller.move(run.event(HANDLE.x + away, HANDLE.y));
      run.flush();
      expect(run.state.preview).not.toBe(earlier);
      run.controller.move(run.event(HANDLE.x, HANDLE.y));
    }
    run.controller.up(run.event(HANDLE.x, HANDLE.y));
    expect(run.state.preview).toBe(earlier);
    expect(() => earlier!.validate()).not.toThrow();
    expect(run.errors).toEqual([]);
  });

  it('authors on release through the publisher when opted in, and records nothing itself', () => {
    const run = setup({ authoring: true, publish: true });
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.controller.up(run.event(HANDLE.x - 10, HANDLE.y + 4));
    expect(run.published).toHaveLength(1);
    const [pick, target, check] = run.published[0] as [unknown, unknown, () => void];
    expect(pick).toBe(run.state.pick);
    expect(target).toEqual({ x: 45, y: -38 });
    expect(typeof check).toBe('function');
    expect(run.state.preview).toBeNull();
  });

  // The earlier draft comes back only while the numeric inputs and, for root curves, the press's view still hold.
  it.each([
    ['the drag opt-in toggled', (run: ReturnType<typeof setup>) => (run.state.policy += 1), true],
    ['the release opt-in toggled off and on', (run: ReturnType<typeof setup>) => (run.state.authoringPolicy += 2), true],
    ['the stage zoomed', (run: ReturnType<typeof setup>) => (run.view.zoom = 3), false],
    ['X typed', (run: ReturnType<typeof setup>) => ((run.state.target = { x: 1, y: 2 }), (run.state.revision += 1)), false],
  ])('cancels a drag when %s', (_name, change, priorBack) => {
    const run = setup();
    const prior = { validate: () => undefined } as unknown as HandleDraft;
    run.state.preview = prior;
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.controller.move(run.event(HANDLE.x + 8, HANDLE.y));
    run.flush();
    const dragged = run.state.preview!;
    expect(dragged).not.toBe(prior);
    change(run);
    run.controller.changed();
    expect(run.state.preview).toBe(priorBack ? prior : null);
    expect(() => dragged.validate()).toThrow('Live curve draft was discarded.');
  });

  it('cancels on Escape through the stage hook and drops the dragged draft', () => {
    const run = setup();
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.controller.move(run.event(HANDLE.x + 8, HANDLE.y));
    run.flush();
    run.controller.cancel();
    expect(run.state.preview).toBeNull();
    run.controller.move(run.event(HANDLE.x + 16, HANDLE.y));
    run.flush();
    expect(run.state.preview).toBeNull();
  });

  it('ends the gesture when the document source changes underneath', () => {
    const run = setup();
    run.controller.down(run.event(HANDLE.x, HANDLE.y));
    run.project.layers[0].keys[0].shapes[0].x = 3;
    run.controller.move(run.event(HANDLE.x + 8, HANDLE.y));
    run.flush();
    expect(run.errors).toEqual(['Live cubic original source changed.']);
    expect(run.state.preview).toBeNull();
  });
});

describe('reading the live curve inputs', () => {
  type Inputs = ReturnType<typeof setup>['state'];
  const refusals: [string, (state: Inputs) => unknown, string][] = [
    ['no input record', () => null, 'Choose original live curve inputs.'],
    ['a field behind an accessor', (state) => Object.defineProperty({ ...state }, 'revision', { get: () => 0, enumerable: true }), 'Live curve inputs require original enumerable data fields.'],
    ['a policy counter that is no whole number', (state) => ({ ...state, authoringPolicy: 0.5 }), 'Choose finite original live curve inputs and policy revisions.'],
    [
      'a release counter without its opt-in',
      (state) => {
        const copy: Record<string, unknown> = { ...state };
        delete copy.authoring;
        return copy;
      },
      'Choose an explicit root authoring policy pair.',
    ],
    ['a pick with an empty identity', (state) => ({ ...state, pick: { ...state.pick, shapeId: '' } }), 'Choose finite original live curve inputs and policy revisions.'],
    ['a context without its reader', (state) => ({ ...state, context: { validate: () => undefined } }), 'Choose original live curve source callbacks.'],
  ];
  it.each(refusals)('refuses %s on a press', (_name, change, message) => {
    const run = setup();
    run.answer(change({ ...run.state }));
    expect(run.controller.down(run.event(HANDLE.x, HANDLE.y))).toBe(false);
    expect(run.errors).toEqual([message]);
  });

  it('refuses a publisher that is not a function when it is made', () => {
    const options = { publish: 1 } as unknown as Parameters<typeof createLiveCurveController>[0];
    expect(() => createLiveCurveController(options)).toThrow('Live curve authoring requires an original publisher data field.');
  });

  it('refuses an asynchronous publisher on release and shows the earlier draft again', () => {
    const run = setup({ authoring: true, publish: true });
    const prior = { validate: () => undefined } as unknown as HandleDraft;
    run.state.preview = prior;
    const asynchronous = setupWithPublisher(run, () => Promise.reject(new Error('late')));
    asynchronous.down(run.event(HANDLE.x, HANDLE.y));
    asynchronous.up(run.event(HANDLE.x + 10, HANDLE.y));
    expect(run.errors).toEqual(['Live curve admission must be synchronous.']);
    expect(run.state.preview).toBe(prior);
  });
});

/** A second controller on the same inputs and canvas with the given publisher. */
function setupWithPublisher(run: ReturnType<typeof setup>, publish: () => unknown) {
  let captured: number | undefined;
  return createLiveCurveController({
    canvas: {
      getBoundingClientRect: () => ({ left: 100, top: 50, width: 400, height: 300 }),
      focus: () => undefined,
      setPointerCapture: (id: number) => void (captured = id),
      releasePointerCapture: () => void (captured = undefined),
      hasPointerCapture: (id: number) => captured === id,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    },
    state: () => run.state,
    view: () => run.view,
    foreground: () => true,
    preview: (draft) => void (run.state.preview = draft),
    active: () => undefined,
    error: (error) => void run.errors.push((error as Error).message),
    publish,
    requestFrame: () => 1,
    cancelFrame: () => undefined,
  });
}
