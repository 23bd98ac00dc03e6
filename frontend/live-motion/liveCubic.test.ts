import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { HANDLE_FAMILIES } from './handleFamily';
import { readOriginalSource } from './liveHandleCapture';
import { captureLiveCubic, prepareLiveCubicControls, type LiveCubicHandle } from './liveCubic';
import route from './fixtures/cubicRoute.json';
import { rectangle, symbolsProject } from '../document/fixtures/fixtures';
import { validateLinkedGuide } from '../document/motionRecords';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import edits from './fixtures/cubicEdits.json';

const routeProject = (): Project => structuredClone(route) as unknown as Project;
const sourceOf = (project: Project, frame = 4, revision = 0) => () => ({ project, revision, frame });

function resolved(project = routeProject(), pick: unknown[] = ['route', 's', 'b', 'start']): LiveCubicHandle {
  return captureLiveCubic(sourceOf(project)).resolve(...pick);
}

describe('capturing live cubic controls', () => {
  it('offers both controls of every start-key item of eligible spans, in document and key order', () => {
    const capture = captureLiveCubic(sourceOf(routeProject()));
    expect(capture.choices).toEqual([
      { layerId: 'route', spanId: 's', shapeId: 'a', role: 'start', point: { x: 0, y: -40 } },
      { layerId: 'route', spanId: 's', shapeId: 'a', role: 'end', point: { x: 100, y: -20 } },
      { layerId: 'route', spanId: 's', shapeId: 'b', role: 'start', point: { x: 50, y: -40 } },
      { layerId: 'route', spanId: 's', shapeId: 'b', role: 'end', point: { x: 150, y: -20 } },
    ]);
    capture.dispose();
  });

  it.each([
    ['the span start frame', 0, (project: Project) => project, 4],
    ['the span end frame', 10, (project: Project) => project, 4],
    ['a frame after the span', 11, (project: Project) => project, 0],
    ['a locked layer', 4, (project: Project) => ((project.layers[0].locked = true), project), 0],
    ['a waypoint route', 4, (project: Project) => ((project.layers[0].liveMotionSpans![0].path!.waypoints = [{ x: 5, y: 5 }]), project), 0],
  ])('at %s offers %#', (_name, frame, change, count) => {
    const capture = captureLiveCubic(sourceOf(change(routeProject()), frame));
    expect(capture.choices).toHaveLength(count);
  });

  it('resolves a frozen handle carrying the tween roots, frame and revision', () => {
    const handle = captureLiveCubic(sourceOf(routeProject(), 4, 7)).resolve('route', 's', 'a', 'end');
    expect(handle).toEqual({ layerId: 'route', spanId: 's', shapeId: 'a', role: 'end', point: { x: 100, y: -20 }, frame: 4, revision: 7, shapeIds: ['a', 'b'] });
    expect(Object.isFrozen(handle) && Object.isFrozen(handle.point)).toBe(true);
  });

  const accessorSource = () => {
    const record = { revision: 0, frame: 0 } as Record<string, unknown>;
    const project = routeProject();
    Object.defineProperty(record, 'project', { get: () => project, enumerable: true });
    return record;
  };
  const refusals: [string, () => unknown, string][] = [
    ['a reader that is no function', () => captureLiveCubic({}), 'Choose an original live cubic source reader.'],
    ['a reader answering no record', () => captureLiveCubic(() => null), 'Choose original live cubic source data.'],
    ['a source field behind an accessor', () => captureLiveCubic(accessorSource), 'Live cubic source requires original data fields.'],
    ['a frame past the timeline', () => captureLiveCubic(sourceOf(routeProject(), 24)), 'Invalid live cubic frame.'],
    ['a negative revision', () => captureLiveCubic(sourceOf(routeProject(), 4, -1)), 'Invalid live cubic revision.'],
    [
      'an end key that lacks a start-key item',
      () => {
        const project = routeProject();
        project.layers[0].keys[1].shapes[1].id = 'c';
        return captureLiveCubic(sourceOf(project)).choices;
      },
      'Original cubic membership changed.',
    ],
    ['a role that is neither start nor end', () => resolved(routeProject(), ['route', 's', 'b', 'middle']), 'Choose original string identities and an existing cubic control role.'],
    ['an empty identity', () => resolved(routeProject(), ['', 's', 'b', 'start']), 'Choose original string identities and an existing cubic control role.'],
    ['a control of a hidden layer', () => resolved(routeProject(), ['hidden', 't', 'h', 'start']), 'Choose an existing original single-cubic control on a visible unlocked root track.'],
    [
      'a disposed capture',
      () => {
        const capture = captureLiveCubic(sourceOf(routeProject()));
        capture.dispose();
        return capture.choices;
      },
      'Live cubic capture is stale or disposed.',
    ],
  ];
  it.each(refusals)('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it.each([
    ['another project object', (source: { project: Project; revision: number }) => (source.project = routeProject()), 'Live cubic original source changed.'],
    ['a new revision', (source: { project: Project; revision: number }) => (source.revision = 1), 'Live cubic original revision changed.'],
    ['an edit inside the same object', (source: { project: Project; revision: number }) => (source.project.layers[0].keys[0].shapes[0].x = 1), 'Live cubic original source changed.'],
  ])('refuses a source that now holds %s and disposes the capture', (_name, change, message) => {
    const source = { project: routeProject(), revision: 0, frame: 4 };
    const capture = captureLiveCubic(() => ({ ...source }));
    change(source);
    expect(() => capture.assertCurrent()).toThrow(message);
    expect(() => capture.assertCurrent()).toThrow('Live cubic capture is stale or disposed.');
  });

  it('guards a strict family reader against reentry and a first-generation reader not at all', () => {
    let nested: unknown;
    const reader = (): unknown => {
      if (nested === undefined) {
        nested = null;
        try {
          readOriginalSource(reader, HANDLE_FAMILIES.tree);
        } catch (error) {
          nested = (error as Error).message;
        }
      }
      return { project: routeProject(), revision: 0, frame: 0 };
    };
    expect(() => readOriginalSource(reader, HANDLE_FAMILIES.tree)).toThrow('Original nested movie cubic source reentered.');
    expect(nested).toBe('Original nested movie cubic source cannot reenter.');
    nested = undefined;
    expect(readOriginalSource(reader, HANDLE_FAMILIES.root).frame).toBe(0);
  });
});

describe('preparing live cubic controls', () => {
  it.each(edits.cases)('moves $name and keeps every other field', ({ pick, target, span }) => {
    const project = routeProject();
    const before = JSON.stringify(project);
    const capture = captureLiveCubic(sourceOf(project));
    const candidate = prepareLiveCubicControls([{ owner: capture.resolve(...pick), target }]);
    expect(candidate.layers[0].liveMotionSpans).toEqual([span]);
    expect({ ...candidate, layers: [{ ...candidate.layers[0], liveMotionSpans: [] }, candidate.layers[1]] }).toEqual({
      ...project,
      layers: [{ ...project.layers[0], liveMotionSpans: [] }, project.layers[1]],
    });
    expect(JSON.stringify(project)).toBe(before);
  });

  it('moves the shared offset, so every item of the span sees its first control move', () => {
    const project = routeProject();
    const candidate = prepareLiveCubicControls([{ owner: resolved(project, ['route', 's', 'a', 'start']), target: { x: 10, y: 5 } }]);
    const after = captureLiveCubic(sourceOf(candidate)).choices.filter((choice) => choice.role === 'start');
    expect(after.map((choice) => choice.point)).toEqual([
      { x: 10, y: 5 },
      { x: 60, y: 5 },
    ]);
  });

  const handle = () => resolved();
  const refusals: [string, () => unknown, string][] = [
    ['no request', () => prepareLiveCubicControls([]), 'Choose original live cubic controls.'],
    ['a request with another field', () => prepareLiveCubicControls([{ owner: handle(), target: { x: 1, y: 1 }, note: 1 }]), 'Invalid live cubic control request.'],
    ['a copied handle', () => prepareLiveCubicControls([{ owner: { ...handle() }, target: { x: 1, y: 1 } }]), 'Choose original private cubic ownership and document target data.'],
    ['a target with a third key', () => prepareLiveCubicControls([{ owner: handle(), target: { x: 1, y: 1, z: 1 } }]), 'Choose original private cubic ownership and document target data.'],
    ['a target given as text', () => prepareLiveCubicControls([{ owner: handle(), target: { x: '1', y: 1 } }]), 'Choose finite original document target coordinates.'],
    ['the control\'s own point', () => prepareLiveCubicControls([{ owner: handle(), target: { x: 50, y: -40 } }]), 'Live cubic control target is unchanged.'],
    [
      'two controls of one span',
      () => {
        const capture = captureLiveCubic(sourceOf(routeProject()));
        return prepareLiveCubicControls([
          { owner: capture.resolve('route', 's', 'a', 'start'), target: { x: 1, y: 1 } },
          { owner: capture.resolve('route', 's', 'a', 'end'), target: { x: 1, y: 1 } },
        ]);
      },
      'Choose each complete original live trajectory once.',
    ],
    ['options with another key', () => prepareLiveCubicControls([{ owner: handle(), target: { x: 1, y: 1 } }], { validate: undefined, coupling: 'aligned' }), 'Invalid live cubic control admission.'],
    ['a validate that is no function', () => prepareLiveCubicControls([{ owner: handle(), target: { x: 1, y: 1 } }], { validate: 1 }), 'Choose an original admission callback data field.'],
    ['an asynchronous validate', () => prepareLiveCubicControls([{ owner: handle(), target: { x: 1, y: 1 } }], { validate: async () => undefined }), 'Live cubic admission must be synchronous.'],
    [
      'a validate that prepares again',
      () => {
        const owner = handle();
        const again = () => prepareLiveCubicControls([{ owner, target: { x: 2, y: 2 } }]);
        return prepareLiveCubicControls([{ owner, target: { x: 1, y: 1 } }], { validate: again });
      },
      'Live cubic control preparation cannot reenter.',
    ],
    [
      'a disposed capture',
      () => {
        const capture = captureLiveCubic(sourceOf(routeProject()));
        const owner = capture.resolve('route', 's', 'a', 'start');
        capture.dispose();
        return prepareLiveCubicControls([{ owner, target: { x: 1, y: 1 } }]);
      },
      'Live cubic capture is stale or disposed.',
    ],
  ];
  it.each(refusals)('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('the route of a tween that moves a graphic symbol instance', () => {
  /** The fixture's graphic instance tweened from x 100 to x 300 over frames 0–10, keeping its clock; its route bends 150 units down. */
  function instanceTween(extra: Record<string, unknown> = {}): Project {
    const project = symbolsProject();
    const layer = project.layers[0];
    const [instance] = layer.keys[0].shapes;
    layer.keys.push({ frame: 10, shapes: [{ ...structuredClone(instance), x: 300 }] });
    layer.liveMotionSpans = [{ id: 'walk', start: 0, end: 10, ease: 'linear', symbolContinuity: 'graphics', path: { startX: 0, startY: 150, endX: 0, endY: 150 }, ...extra }];
    project.layers.push({ id: 'rail', name: 'Rail', visible: true, locked: false, keys: [{ frame: 0, shapes: [{ ...rectangle('line'), kind: 'path', points: [{ x: 100, y: 50 }, { x: 200, y: 250 }, { x: 300, y: 50 }] }] }] });
    return project;
  }

  it('offers its curve controls and moves them through an admitted edit', () => {
    const capture = captureLiveCubic(sourceOf(instanceTween(), 5));
    expect(capture.choices).toEqual([
      { layerId: 'root', spanId: 'walk', shapeId: 'inst', role: 'start', point: { x: 100, y: 200 } },
      { layerId: 'root', spanId: 'walk', shapeId: 'inst', role: 'end', point: { x: 300, y: 200 } },
    ]);
    const owner = capture.resolve('root', 'walk', 'inst', 'start');
    const candidate = prepareLiveCubicControls([{ owner, target: { x: 130, y: 260 } }], {});
    expect(candidate.layers[0].liveMotionSpans![0].path).toEqual({ startX: 30, startY: 210, endX: 0, endY: 150 });
    capture.dispose();
  });

  it.each([
    ['a graphic instance tween', 'graphics', undefined],
    ['a movie clip tween that keeps nested routes', 'movie-trees', 'A linked guide needs sole ownership of the ordinary tween trajectory.'],
  ])('links a stage guide to %s unless its routes are its own', (_name, continuity, refusal) => {
    const project = instanceTween({ symbolContinuity: continuity, path: undefined, guide: { layerId: 'rail', frame: 0, shapeId: 'line' } });
    if (refusal) expect(() => validateLinkedGuide(project.layers[0].liveMotionSpans![0], project.duration)).toThrow(refusal);
    else {
      validateProject(project);
      const sampler = createLiveMotionSampler(project, 'root', project.layers[0].liveMotionSpans![0]);
      try {
        expect(sampler.sample(5)[0]).toMatchObject({ x: 200, y: 250, symbolPlayback: { mode: 'loop', firstFrame: 8 } });
      } finally {
        sampler.dispose();
      }
    }
  });
});
