import { describe, expect, it } from 'vitest';
import { cloneJson, contentStamp, freezeSnapshot } from '../base/plainData';
import { rectangle, symbolsProject } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import {
  buttonStatePreviewProjects,
  compileMovieClockPlan,
  compileMovieTree,
  createButtonStateMovieClock,
  createMovieClockTracker,
  createNestedMovieClock,
  createProjectMovieClock,
  createSymbolRangeMovieClock,
  placedMovieClockProject,
  symbolPreviewClockProject,
  type MovieTimeline,
  type MovieTree,
} from './movieClock';

function movieInstance(id: string, symbolId = 'graphic', firstFrame = 0): Shape {
  return { ...rectangle(id), kind: 'symbol', symbolId, symbolPlayback: { mode: 'movie', firstFrame } };
}

function projectWithMovie(keys: Layer['keys']): Project {
  const project = symbolsProject();
  project.fps = 24;
  project.layers = [{ id: 'root', name: 'Root', visible: true, locked: false, keys }];
  return project;
}

/** A graphic whose movie clip shows on its frames 0 and 1 only (its key at frame 2 holds a plain rectangle). */
const movieHolder = (): SymbolDefinition => ({
  id: 'holder',
  name: 'Holder',
  width: 10,
  height: 10,
  shapes: [movieInstance('inner-movie')],
  timeline: { duration: 4, keys: [{ frame: 2, shapes: [rectangle('plain')] }] },
});

const timeline = (keys: MovieTimeline['layers'][number]['keys'], duration = 10): MovieTimeline => ({
  id: 't',
  duration,
  layers: [{ id: 'l', visible: true, keys }],
});
const leaf = (id: string) => ({ id, idPath: id, instancePath: `${id}/m`, symbolId: 'm', playback: { mode: 'movie' as const, firstFrame: 0 } });

describe('movie birth tracking', () => {
  it('at 24 fps a movie born at 1.0 s shows frame 12 at 1.5 s', () => {
    const tracker = createMovieClockTracker(24);
    const t = timeline([{ frame: 0, shapes: [leaf('a')] }]);
    tracker.sample(t, 0, 1.0, 24);
    const [sample] = tracker.sample(t, 0, 1.5, 36);
    expect(sample.frames).toBe(12);
  });

  it('at 25 fps a movie born at 0 shows frame 29 at 1.16 s', () => {
    expect(1.16 * 25).toBeLessThan(29);
    const tracker = createMovieClockTracker(25);
    const t = timeline([{ frame: 0, shapes: [leaf('a')] }]);
    tracker.sample(t, 0, 0, 0, 25);
    expect(tracker.sample(t, 0, 1.16, 29, 25)[0].frames).toBe(29);
  });

  it('a clip that leaves at a key and comes back later restarts', () => {
    const tracker = createMovieClockTracker(10);
    const t = timeline([{ frame: 0, shapes: [leaf('a')] }, { frame: 3, shapes: [] }, { frame: 6, shapes: [leaf('a')] }]);
    tracker.sample(t, 0, 0, 0);
    expect(tracker.sample(t, 2, 0.2, 2)[0].frames).toBe(2);
    expect(tracker.sample(t, 4, 0.4, 4)).toEqual([]);
    expect(tracker.sample(t, 6, 0.6, 6)[0].frames).toBe(0);
  });

  it('restarts a clip on the first key when playback loops and the last key lacks it', () => {
    const tracker = createMovieClockTracker(10);
    const t = timeline([{ frame: 0, shapes: [leaf('a')] }, { frame: 5, shapes: [] }], 10);
    tracker.sample(t, 0, 0, 0);
    tracker.sample(t, 8, 0.8, 8);
    const [sample] = tracker.sample(t, 1, 1.1, 11);
    expect(sample.frames).toBe(1);
  });

  it('seeking backwards resets every birth', () => {
    const tracker = createMovieClockTracker(10);
    const t = timeline([{ frame: 0, shapes: [leaf('a')] }]);
    tracker.sample(t, 0, 0, 0);
    expect(tracker.sample(t, 5, 0.5, 5)[0].frames).toBe(5);
    expect(tracker.sample(t, 2, 0.2, 2)[0].frames).toBe(0);
  });
});

describe('movie trees and nested clocks', () => {
  it('folds graphics away and keeps movie leaves with their instance paths', () => {
    const project = projectWithMovie([{ frame: 0, shapes: [movieInstance('m1')] }]);
    const tree = compileMovieTree(project);
    expect(tree.layers[0].keys).toHaveLength(1);
    expect(tree.layers[0].keys[0].shapes[0]).toMatchObject({ id: 'm1', instancePath: 'm1/graphic', symbolId: 'graphic' });
  });

  it('a movie inside a graphic is found through the graphic clock', () => {
    const project = projectWithMovie([{ frame: 0, shapes: [{ ...rectangle('g1'), kind: 'symbol', symbolId: 'holder' }] }]);
    (project.symbols as SymbolDefinition[]).push(movieHolder());
    const tree = compileMovieTree(project);
    const keys = tree.layers[0].keys;
    expect(keys.map((key) => [key.frame, key.shapes.map((shape) => shape.id)])).toEqual([
      [0, ['["g1","inner-movie"]']],
      [2, []],
      [4, ['["g1","inner-movie"]']],
      [6, []],
      [8, ['["g1","inner-movie"]']],
      [10, []],
      [12, ['["g1","inner-movie"]']],
      [14, []],
      [16, ['["g1","inner-movie"]']],
      [18, []],
    ]);
    expect(tree.definitions.has('holder')).toBe(true);
  });

  it('a symbol that contains itself through a graphic fails to clock', () => {
    const project = symbolsProject();
    (project.symbols as SymbolDefinition[])[0].shapes.push({ ...project.layers[0].keys[0].shapes[0], id: 'self' });
    expect(() => compileMovieTree(project)).toThrow('Nested movie cycle or depth limit.');
    expect(() => compileMovieTree(symbolsProject(), 2)).toThrow('Movie clock plan exceeds its compilation budget.');
  });

  it('the clock plan stamp changes only with the clock topology', () => {
    const plain = rectangle('plain');
    const base = () => projectWithMovie([{ frame: 0, shapes: [movieInstance('clip'), plain] }]);
    const stamp = (project: Project) => contentStamp(compileMovieClockPlan(project));
    const cases: [change: (project: Project) => void, same: boolean][] = [
      [(project) => project.layers[0].keys.push({ frame: 5, shapes: [{ ...movieInstance('clip'), x: 40 }, plain] }), true],
      [(project) => (project.layers[0].keys[0].shapes[1] = { ...plain, fill: '#123456' }), true],
      [(project) => project.layers[0].keys.push({ frame: 5, shapes: [plain] }), false],
      [(project) => (project.layers[0].keys[0].shapes[0] = movieInstance('clip', 'graphic', 3)), false],
    ];
    const original = stamp(base());
    for (const [change, same] of cases) {
      const project = base();
      change(project);
      expect(stamp(project) === original).toBe(same);
    }
    expect(Object.isFrozen(compileMovieClockPlan(base()))).toBe(true);
    const missing = projectWithMovie([{ frame: 0, shapes: [movieInstance('clip', 'nowhere')] }]);
    expect(() => compileMovieClockPlan(missing)).toThrow('Missing movie definition.');
  });

  it('documents sharing frozen shapes and library compile as fresh copies do, within the same budget', () => {
    const first = projectWithMovie([{ frame: 0, shapes: [movieInstance('clip'), { ...rectangle('g1'), kind: 'symbol', symbolId: 'holder' }, rectangle('plain')] }]);
    (first.symbols as SymbolDefinition[]).push(movieHolder());
    first.layers.push({ id: 'other', name: 'Other', visible: true, locked: false, keys: [{ frame: 0, shapes: [movieInstance('second')] }] });
    freezeSnapshot(first);
    // A pose keeps the first layer's shapes and the library; its other layer is new.
    const pose = freezeSnapshot({ ...first, layers: [{ ...first.layers[0], keys: [{ ...first.layers[0].keys[0] }] }, { ...first.layers[1], keys: [{ frame: 3, shapes: [movieInstance('moved')] }] }] });
    const fresh = (project: Project) => JSON.stringify(compileMovieTree(cloneJson(project)), (_, value) => (value instanceof Map ? [...value] : value));
    const compiled = (project: Project) => JSON.stringify(compileMovieTree(project), (_, value) => (value instanceof Map ? [...value] : value));
    for (const project of [first, pose, first, pose]) expect(compiled(project)).toBe(fresh(project));
    // Changing a compiled tree leaves the next compile alone.
    compileMovieTree(pose).layers[0].keys[0].shapes.length = 0;
    expect(compiled(pose)).toBe(fresh(pose));
    // A remembered compile counts the nodes a fresh one visits: the smallest budget that passes is the same.
    const smallest = (project: Project) => {
      let budget = 1;
      for (;;) {
        try {
          compileMovieTree(project, budget);
          return budget;
        } catch (error) {
          expect(String(error)).toContain('Movie clock plan exceeds its compilation budget.');
          budget += 1;
        }
      }
    };
    expect(smallest(pose)).toBe(smallest(cloneJson(pose)));
  });

  it('nested movies advance on their parent frame grid with full instance paths', () => {
    const project = projectWithMovie([{ frame: 0, shapes: [movieInstance('outer', 'outerMovie')] }]);
    (project.symbols as SymbolDefinition[]).push({
      id: 'outerMovie',
      name: 'Outer',
      width: 10,
      height: 10,
      shapes: [movieInstance('inner', 'graphic')],
      timeline: { duration: 5, keys: [] },
    });
    const clock = createNestedMovieClock(compileMovieTree(project));
    clock.sample(0, 0, 0);
    const frames = clock.sample(0, 0.5, 12);
    expect(frames).toEqual({ 'root/outer/outerMovie': 12, 'root/outer/inner/graphic': 12 });
    expect(clock.origins()['root/outer/outerMovie']).toBe(0);
  });

  it('the project clock follows layer visibility without a rebuild, and clips reappear born anew', () => {
    const project = projectWithMovie([{ frame: 0, shapes: [movieInstance('m1')] }]);
    const clock = createProjectMovieClock();
    clock.sample(project, 0, 0, 0);
    expect(clock.sample(project, 0, 0.5, 12)).toEqual({ 'root/m1/graphic': 12 });
    project.layers[0].visible = false;
    expect(clock.sample(project, 0, 0.6, 14)).toEqual({});
    project.layers[0].visible = true;
    expect(clock.sample(project, 0, 1.0, 24)).toEqual({ 'root/m1/graphic': 0 });
  });
});

describe('clocks of trees whose layers hold one key', () => {
  // Two layers of movie clips under one key each.
  const still = (): MovieTree => {
    const project = projectWithMovie([{ frame: 0, shapes: [movieInstance('a'), movieInstance('b', 'graphic', 2)] }]);
    project.layers.push({ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [movieInstance('c')] }] });
    project.duration = 6;
    return compileMovieTree(project);
  };

  it.each<[string, [frame: number, seconds: number, position?: number, hideTop?: boolean][]]>([
    ['playing with positions', [[0, 0, 0], [1, 0.04, 1], [2, 0.1, 2], [5, 0.26, 5], [0, 0.3, 6], [1, 0.33, 7]]],
    ['paused on a frame while time runs', [[3, 0.2], [3, 0.5], [3, 0.51], [3, 1.25]]],
    ['time going back', [[0, 1, 24], [0, 1.5, 36], [0, 0.25, 6], [0, 0.5, 12]]],
    ['the position going back at the same time', [[0, 1, 24], [0, 1, 10], [0, 1.5, 11]]],
    ['a layer hidden and shown again', [[0, 0, 0], [0, 0.5, 12, true], [0, 0.75, 18], [0, 1, 24]]],
    ['negative seconds and frames', [[0, -1, 0], [-1, 0.2, 1], [0, 0.3, 2]]],
  ])('answer what tracking every key answers: %s', (_name, samples) => {
    const [quick, tracked] = [still(), still()];
    const clocks = [createNestedMovieClock(quick), createNestedMovieClock(tracked, createMovieClockTracker)];
    for (const [frame, seconds, position, hideTop] of samples) {
      for (const tree of [quick, tracked]) tree.layers[1].visible = hideTop !== true;
      const [fast, slow] = clocks.map((clock) => [clock.sample(frame, seconds, position), clock.origins()]);
      expect(fast).toEqual(slow);
    }
  });
});

describe('symbol range and button clocks', () => {
  it('re-bases a symbol range tree and refuses a bad range', () => {
    const project = symbolsProject();
    const graphic = (project.symbols as SymbolDefinition[])[0];
    const tree = symbolPreviewClockProject(graphic, project.symbols as SymbolDefinition[], 24, 2, 6);
    expect(tree.id).toBe('symbol-preview-clock');
    expect(tree.duration).toBe(5);
    expect(() => symbolPreviewClockProject(graphic, [], 24, 3, 10)).toThrow('Invalid symbol preview range.');
    expect(placedMovieClockProject(graphic, [], 24, 0).layers[0].keys[0].shapes[0]).toMatchObject({ id: 'preview', symbolId: 'graphic' });
    const clock = createSymbolRangeMovieClock(graphic, [], 24, 2, 6);
    expect(clock.sample(2, 0, 2)).toEqual({});
  });

  it('a button whose Up and Over share a frame keeps its movies running; Down restarts them', () => {
    const button: SymbolDefinition = {
      id: 'btn',
      name: 'Button',
      width: 10,
      height: 10,
      shapes: [movieInstance('spinner', 'graphic')],
      timeline: { duration: 3, keys: [] },
      buttonStates: { up: 0, over: 0, down: 2, hit: 0 },
    };
    const library = symbolsProject().symbols as SymbolDefinition[];
    const trees = buttonStatePreviewProjects(button, library, 10);
    expect([...trees.keys()]).toEqual([0, 2]);
    const clock = createButtonStateMovieClock(button, library, 10, trees);
    clock.sample(0, 0);
    expect(clock.sample(0, 0.5)).toEqual({ 'root/preview/spinner/graphic': 5 });
    expect(clock.sample(2, 0.6)).toEqual({ 'root/preview/spinner/graphic': 0 });
    expect(clock.entrySeconds()).toBe(0.6);
    expect(() => clock.sample(1, 0.7)).toThrow('Unknown button display frame.');
  });
});
