import { afterEach, describe, expect, it, vi } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import * as movieClock from '../motion/movieClock';
import { kindDocument } from './fixtures/liveKindDocuments';
import { captureNestedMovieCubic, prepareNestedMovieCubicControls } from './liveCubic';
import { createNestedMovieCurveController } from './liveCurveController';
import type { HandleDraft, HandlePointerEvent } from './liveHandleTypes';

vi.mock('../motion/movieClock', async (original) => {
  const actual = await original<typeof import('../motion/movieClock')>();
  return { ...actual, compileMovieClockPlan: vi.fn(actual.compileMovieClockPlan) };
});

/**
 * Layer "track", span "track-live" (frames 0–10, "movie-trees"): movie clip
 * "a" (x 0 → 100) and rectangle "r" (x 50 → 150) share the route
 * {startX 10, startY −30, endX −10, endY −30}; layer "plain" holds a plain
 * span with its own route, which belongs to the root curve controls.
 */
function treeDocument(change: (project: Project) => void = () => undefined): Project {
  const project = kindDocument('movie-tree');
  const track = project.layers[0];
  track.keys[0].shapes.push(rectangle('r', { x: 50 }));
  track.keys[1].shapes.push(rectangle('r', { x: 150 }));
  track.liveMotionSpans![0].path = { startX: 10, startY: -30, endX: -10, endY: -30 };
  project.layers[1].liveMotionSpans![0].path = { startX: 5, startY: 5, endX: 5, endY: 5 };
  change(project);
  validateProject(project);
  return project;
}

const sourceOf = (project: Project, frame = 4) => () => ({ project, revision: 0, frame });
const span = (project: Project) => project.layers[0].liveMotionSpans![0];

afterEach(() => vi.mocked(movieClock.compileMovieClockPlan).mockClear());

describe('capturing nested movie cubic controls', () => {
  it('offers the movie clip controls of "movie-trees" spans only, start then end', () => {
    expect(captureNestedMovieCubic(sourceOf(treeDocument())).choices).toEqual([
      { layerId: 'track', spanId: 'track-live', shapeId: 'a', role: 'start', point: { x: 10, y: -30 } },
      { layerId: 'track', spanId: 'track-live', shapeId: 'a', role: 'end', point: { x: 90, y: -30 } },
    ]);
  });

  it.each([
    ['continuity "movies"', (project: Project) => (span(project).symbolContinuity = 'movies')],
    ['waypoints', (project: Project) => (span(project).path!.waypoints = [{ x: 5, y: 5 }])],
    ['a locked layer', (project: Project) => (project.layers[0].locked = true)],
  ])('offers nothing on a span with %s', (_name, change) => {
    expect(captureNestedMovieCubic(sourceOf(treeDocument(change))).choices).toEqual([]);
  });

  const accessorSource = () => {
    const record = { revision: 0, frame: 0 } as Record<string, unknown>;
    Object.defineProperty(record, 'project', { get: () => treeDocument(), enumerable: true });
    return record;
  };
  it.each<[string, () => unknown, string]>([
    ['a reader that is no function', () => captureNestedMovieCubic({}), 'Choose an original nested movie cubic source reader.'],
    ['a reader answering no record', () => captureNestedMovieCubic(() => 7), 'Invalid live nested movie cubic source.'],
    ['a source field behind an accessor', () => captureNestedMovieCubic(accessorSource), 'Live nested movie cubic source requires original data fields.'],
    ['a project that is a list', () => captureNestedMovieCubic(() => ({ project: [], revision: 0, frame: 0 })), 'Invalid live nested movie cubic project.'],
    ['a frame past the timeline', () => captureNestedMovieCubic(sourceOf(treeDocument(), 40)), 'Invalid live nested movie cubic frame.'],
    ['a rectangle control', () => captureNestedMovieCubic(sourceOf(treeDocument())).resolve('track', 'track-live', 'r', 'start'), 'Choose an existing original single-cubic control on a visible unlocked nested movie track.'],
    ['a role that is neither start nor end', () => captureNestedMovieCubic(sourceOf(treeDocument())).resolve('track', 'track-live', 'a', 'mid'), 'Choose original string identities and an existing cubic control role.'],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it('refuses a changed source with the nested sentences and disposes', () => {
    const source = { project: treeDocument(), revision: 0, frame: 4 };
    const capture = captureNestedMovieCubic(() => ({ ...source }));
    source.revision = 3;
    expect(() => capture.assertCurrent()).toThrow('Nested movie cubic original revision changed.');
    expect(() => capture.choices).toThrow('Nested movie cubic capture is stale or disposed.');
  });

  it('cannot capture a document whose movie clocks cannot be planned', () => {
    vi.mocked(movieClock.compileMovieClockPlan).mockImplementationOnce(() => {
      throw new Error('Nested movie cycle or depth limit.');
    });
    expect(() => captureNestedMovieCubic(sourceOf(treeDocument()))).toThrow('Nested movie cycle or depth limit.');
  });
});

describe('preparing nested movie cubic controls', () => {
  const owner = (project = treeDocument(), role = 'end') => captureNestedMovieCubic(sourceOf(project)).resolve('track', 'track-live', 'a', role);

  it('replaces the end pair with target − origin and keeps every other field', () => {
    const project = treeDocument();
    const before = JSON.stringify(project);
    // The end-key origin of "a" is (100, 0): the target (120, 10) stores (20, 10).
    const candidate = prepareNestedMovieCubicControls([{ owner: owner(project), target: { x: 120, y: 10 } }]);
    expect(span(candidate)).toEqual({ id: 'track-live', start: 0, end: 10, ease: 'linear', symbolContinuity: 'movie-trees', path: { startX: 10, startY: -30, endX: 20, endY: 10 } });
    expect(JSON.stringify(project)).toBe(before);
  });

  const holed = () => {
    const list: unknown[] = [];
    list[1] = { owner: owner(), target: { x: 1, y: 1 } };
    return list;
  };
  const extraKey = () => Object.assign([{ owner: owner(), target: { x: 1, y: 1 } }], { note: 'x' });
  const inherited = () => {
    Object.defineProperty(Object.prototype, 'validate', { value: () => undefined, configurable: true });
    try {
      return prepareNestedMovieCubicControls([{ owner: owner(), target: { x: 1, y: 1 } }], {});
    } finally {
      delete (Object.prototype as Record<string, unknown>).validate;
    }
  };
  it.each<[string, () => unknown, string]>([
    ['an empty list', () => prepareNestedMovieCubicControls([]), 'Choose original nested movie cubic controls.'],
    ['a list with a hole', () => prepareNestedMovieCubicControls(holed()), 'Choose dense original nested cubic requests.'],
    ['a list with an extra own key', () => prepareNestedMovieCubicControls(extraKey()), 'Choose dense original nested cubic requests.'],
    ['a request with a third field', () => prepareNestedMovieCubicControls([{ owner: owner(), target: { x: 1, y: 1 }, more: 1 }]), 'Invalid nested movie cubic control request.'],
    ['an unchanged target', () => prepareNestedMovieCubicControls([{ owner: owner(), target: { x: 90, y: -30 } }]), 'Nested movie cubic control target is unchanged.'],
    ['options with another key', () => prepareNestedMovieCubicControls([{ owner: owner(), target: { x: 1, y: 1 } }], { other: 1 }), 'Invalid nested movie cubic control admission.'],
    ['an inherited validate', inherited, 'Choose an own admission field.'],
    [
      'a validate that answers a promise',
      () => prepareNestedMovieCubicControls([{ owner: owner(), target: { x: 1, y: 1 } }], { validate: () => Promise.resolve() }),
      'Nested movie cubic admission must be synchronous.',
    ],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it.each([
    ['candidate', 1, 'Nested cubic candidate clock topology changed.'],
    ['output', 2, 'Nested cubic output clock topology changed.'],
  ])('refuses an edit whose %s changes the movie clock plan', (_name, call, message) => {
    const handle = owner();
    const compile = vi.mocked(movieClock.compileMovieClockPlan);
    const actual = compile.getMockImplementation()!;
    compile.mockClear();
    compile.mockImplementation((project) => (compile.mock.calls.length === call ? { changed: true } : actual(project)) as ReturnType<typeof actual>);
    try {
      expect(() => prepareNestedMovieCubicControls([{ owner: handle, target: { x: 1, y: 1 } }])).toThrow(message);
    } finally {
      compile.mockImplementation(actual);
    }
  });
});

// The canvas box starts at (100, 50), zoom 2 with the stage origin at
// (20, 100): a's start control (10, −30) shows at client (140, 90).
function controllerSetup(inputs: Record<string, unknown> = {}, options: { foreground?: boolean; publish?: boolean } = {}) {
  const project = treeDocument();
  const context = { readSource: () => ({ project, revision: 0, frame: 4 }), validate: () => undefined };
  const state: Record<string, unknown> = {
    context,
    pick: Object.freeze({ layerId: 'track', spanId: 'track-live', shapeId: 'a', role: 'start' }),
    target: { x: 10, y: -30 },
    revision: 0,
    enabled: true,
    policy: 0,
    authoring: false,
    authoringPolicy: 0,
    preview: null as HandleDraft | null,
    ...inputs,
  };
  for (const key of Object.keys(inputs)) if (inputs[key] === undefined) delete state[key];
  const errors: string[] = [];
  const published: unknown[][] = [];
  const controller = createNestedMovieCurveController({
    canvas: {
      getBoundingClientRect: () => ({ left: 100, top: 50, width: 400, height: 300 }),
      focus: () => undefined,
      setPointerCapture: () => undefined,
      releasePointerCapture: () => undefined,
      hasPointerCapture: () => true,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    },
    state: () => state,
    view: () => ({ origin: { x: 20, y: 100 }, zoom: 2, width: 400, height: 300 }),
    foreground: () => options.foreground ?? true,
    preview: (draft: HandleDraft | null) => void (state.preview = draft),
    active: () => undefined,
    error: (error: unknown) => errors.push((error as Error).message),
    ...(options.publish ? { publish: (...args: unknown[]) => void published.push(args) } : {}),
    requestFrame: () => undefined,
    cancelFrame: () => undefined,
  } as unknown as Parameters<typeof createNestedMovieCurveController>[0]);
  const event = (x: number, y: number): HandlePointerEvent =>
    ({ pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, clientX: x, clientY: y, shiftKey: false, preventDefault: () => undefined }) as HandlePointerEvent;
  return { controller, errors, published, event };
}

describe('the nested movie curve controller', () => {
  it('authors the released target through the publisher when opted in', () => {
    const run = controllerSetup({ authoring: true }, { publish: true });
    expect(run.controller.down(run.event(140, 90))).toBe(true);
    run.controller.up(run.event(160, 94));
    expect(run.errors).toEqual([]);
    expect(run.published.map(([pick, target]) => [pick, target])).toEqual([[{ layerId: 'track', spanId: 'track-live', shapeId: 'a', role: 'start' }, { x: 20, y: -28 }]]);
  });

  it.each<[string, Record<string, unknown>, { foreground?: boolean }, string]>([
    ['authoring without a publisher', { authoring: true }, {}, 'Nested movie curve authoring requires an original publisher.'],
    ['foreground artwork over the handle', {}, { foreground: false }, 'Foreground artwork owns this nested movie curve handle.'],
    ['a release counter without its opt-in (an absent field)', { authoring: undefined }, {}, 'Choose an explicit nested authoring policy pair.'],
    ['a pick with an empty identity', { pick: { layerId: 'track', spanId: 'track-live', shapeId: '', role: 'start' } }, {}, 'Choose finite original nested movie curve inputs and policy revisions.'],
  ])('refuses %s on a press', (_name, inputs, options, message) => {
    const run = controllerSetup(inputs, options);
    expect(run.controller.down(run.event(140, 90))).toBe(false);
    expect(run.errors).toEqual([message]);
  });
});
