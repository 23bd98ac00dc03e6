import { afterEach, describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { runGeometryRequest } from './geometryClient';
import type { GeometryRequest } from './geometryProtocol';
import { requestSymbolSimplify, setGeometryRunner } from './geometryRequests';
import { nodeCount } from './shapeNodes';
import { simplifySymbolArtwork, type SymbolSimplifyAnswer } from './symbolSimplification';
import { makeShape } from './testShapes';

const arc = makeShape({
  kind: 'path',
  id: 'arc',
  width: 40,
  height: 40,
  strokeWidth: 1,
  fillEnabled: false,
  points: Array.from({ length: 33 }, (_, k) => ({ x: 20 + 20 * cos((Math.PI * k) / 32), y: 20 + 20 * sin((Math.PI * k) / 32) })),
});
const samples = Array.from({ length: 40 }, (_, k) => ({ x: k * 2, y: 0.01 * (k % 2), pressure: 0.8 }));
const stroke = makeShape({ kind: 'brush', id: 'stroke', width: 80, height: 1, strokeWidth: 10, points: samples, brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0 } });
const straight = makeShape({ kind: 'path', id: 'straight', strokeWidth: 1, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });

/** A static symbol "sym" holding an arc, a Brush stroke and a straight line. */
function project(): Project {
  const document = createProject('Symbols');
  document.symbols = [{ id: 'sym', name: 'Sym', width: 80, height: 40, shapes: [structuredClone(arc), structuredClone(stroke), structuredClone(straight)] }];
  return document;
}

const request = (selected = ['arc', 'stroke']) => ({ project: project(), symbolId: 'sym', selected });

/** Answers what the worker answers, after the test's tampering. */
function workerAnswering(tamper: (answer: SymbolSimplifyAnswer) => unknown = (answer) => answer): void {
  setGeometryRunner(async (payload: GeometryRequest) => tamper(simplifySymbolArtwork(payload.symbolSimplify)) as never);
}

const shapes = (answer: SymbolSimplifyAnswer) => answer.project.symbols![0].shapes;

/** A tampering that changes the answer in place. */
const edit = (change: (answer: SymbolSimplifyAnswer) => unknown) => (answer: SymbolSimplifyAnswer) => {
  change(answer);
  return answer;
};

describe('requestSymbolSimplify', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  it('accepts an answer that only thins the selected units and leaves the request as it was', async () => {
    workerAnswering();
    const sent = request();
    const before = JSON.stringify(sent);
    const answer = await requestSymbolSimplify(sent);
    const [simpler, brush, line] = shapes(answer);
    expect(simpler).toMatchObject({ id: 'arc', kind: 'bezier', points: [] });
    expect(brush.points.length).toBeLessThan(samples.length);
    expect(line).toEqual(straight);
    expect(answer.selected).toEqual(['arc', 'stroke']);
    expect(answer.removed).toBe(33 - nodeCount(simpler) + 40 - brush.points.length);
    expect(JSON.stringify(sent)).toBe(before);
  });

  it.each([
    ['an extra field', (a: SymbolSimplifyAnswer) => ({ ...a, note: 1 }), 'Invalid symbol simplification response.'],
    ['a negative count', (a: SymbolSimplifyAnswer) => ({ ...a, removed: -1 }), 'Invalid symbol simplification response.'],
    ['a different selection', (a: SymbolSimplifyAnswer) => ({ ...a, selected: ['arc'] }), 'Original symbol selection changed.'],
    ['a shape gone from the symbol', edit((a) => shapes(a).pop()), 'Original symbol artwork changed.'],
    ['a renamed project', (a: SymbolSimplifyAnswer) => ({ ...a, project: { ...a.project, name: 'Other' } }), 'Unrelated symbol project data changed.'],
    ['a symbol given a timeline', edit((a) => (a.project.symbols![0].timeline = { duration: 2, keys: [] })), 'Choose original static artwork or an explicit frame location.'],
    ['a moved unselected line', edit((a) => (shapes(a)[2].points = [{ x: 0, y: 0 }])), 'Original symbol artwork metadata changed.'],
    ['a recoloured selected shape', edit((a) => (shapes(a)[0].fill = '#ff0000')), 'Original symbol artwork metadata changed.'],
    ['a refit that stays a path', edit((a) => Object.assign(shapes(a)[0], { kind: 'path', points: [{ x: 0, y: 0 }, { x: 40, y: 0 }], nodes: undefined })), 'Original symbol artwork kind changed.'],
    ['a curve that keeps its points', edit((a) => (shapes(a)[0].points = [{ x: 0, y: 0 }])), 'Unexpected symbol curve storage.'],
    ['a moved end anchor', edit((a) => (shapes(a)[0].nodes![0].x += 1)), 'Original line endpoints changed.'],
    ['a Brush sample that moved', edit((a) => (shapes(a)[1].points[1].y += 1)), 'Original Brush samples changed.'],
    ['a Brush that lost its last sample', edit((a) => shapes(a)[1].points.pop()), 'Original Brush endpoints changed.'],
    ['a miscounted reduction', (a: SymbolSimplifyAnswer) => ({ ...a, removed: a.removed + 1 }), 'Symbol vertex reduction count changed.'],
  ])('refuses %s', async (_case, tamper, message) => {
    workerAnswering(tamper);
    await expect(requestSymbolSimplify(request())).rejects.toThrow(message);
  });

  it('refuses a Brush whose nodes changed', async () => {
    workerAnswering(edit((a) => (shapes(a)[1].nodes = [{ x: 0, y: 0 }])));
    await expect(requestSymbolSimplify(request())).rejects.toThrow('Inactive symbol geometry changed.');
  });

  it('refuses a changed shape that kept its vertex count', async () => {
    workerAnswering((answer) => {
      const line = shapes(answer)[2];
      Object.assign(line, { kind: 'bezier', points: [], nodes: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });
      return { ...answer, selected: answer.selected };
    });
    await expect(requestSymbolSimplify(request(['arc', 'stroke', 'straight']))).rejects.toThrow('Symbol simplification did not reduce its changed artwork.');
  });

  it('refuses a request on an animated symbol without a location, and an already cancelled one, before the worker runs', async () => {
    let asked = 0;
    setGeometryRunner(async () => {
      asked += 1;
      return {} as never;
    });
    const animated = request();
    animated.project.symbols![0].timeline = { duration: 2, keys: [] };
    await expect(requestSymbolSimplify(animated)).rejects.toThrow('Choose original static library artwork; timeline and button edits need separate ownership.');
    const controller = new AbortController();
    controller.abort();
    await expect(requestSymbolSimplify(request(), controller.signal)).rejects.toThrow('Geometry operation cancelled.');
    await expect(requestSymbolSimplify({ ...request(), extra: true })).rejects.toThrow('Invalid symbol simplification request.');
    expect(asked).toBe(0);
  });
});

describe('requestSymbolSimplify at a stored keyframe', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  /** The symbol keeps a straight line as its static artwork; its timeline holds the arc at frame 4. */
  const keyed = () => {
    const document = project();
    const symbol = document.symbols![0];
    symbol.shapes = [structuredClone(straight)];
    symbol.timeline = { duration: 10, keys: [{ frame: 4, shapes: [structuredClone(arc)] }] };
    return { project: document, symbolId: 'sym', selected: ['arc'], location: { layerId: '@base', frame: 4 } };
  };
  const keyShapes = (answer: SymbolSimplifyAnswer) => answer.project.symbols![0].timeline!.keys[0].shapes;

  it('accepts an answer that thins only the key at the location', async () => {
    workerAnswering();
    const answer = await requestSymbolSimplify(keyed());
    expect(keyShapes(answer)[0]).toMatchObject({ id: 'arc', kind: 'bezier' });
    expect(answer.removed).toBe(33 - nodeCount(keyShapes(answer)[0]));
    expect(answer.project.symbols![0].shapes).toEqual([straight]);
  });

  it.each([
    ['the static artwork changed too', edit((a) => (shapes(a)[0].points = [{ x: 0, y: 0 }, { x: 5, y: 0 }])), 'Unrelated symbol project data changed.'],
    ['a shape added to the key', edit((a) => keyShapes(a).push(structuredClone(straight))), 'Original symbol artwork changed.'],
    ['the key moved to another frame', edit((a) => (a.project.symbols![0].timeline!.keys[0].frame = 5)), 'Original symbol artwork changed.'],
    ['a miscounted reduction', (a: SymbolSimplifyAnswer) => ({ ...a, removed: a.removed - 1 }), 'Symbol vertex reduction count changed.'],
  ])('refuses an answer where %s', async (_case, tamper, message) => {
    workerAnswering(tamper);
    await expect(requestSymbolSimplify(keyed())).rejects.toThrow(message);
  });
});

describe('requestSymbolSimplify in an isolated group', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  /** The arc and the Brush stroke form group "g" of the static symbol; the straight line lies outside it. */
  const isolated = () => {
    const sent = request(['arc']);
    const [a, b] = sent.project.symbols![0].shapes;
    a.groups = ['g'];
    b.groups = ['g'];
    return { ...sent, ancestry: ['g'] };
  };

  it('accepts an answer that thins the selected shape inside the group', async () => {
    workerAnswering();
    const answer = await requestSymbolSimplify(isolated());
    expect(answer.selected).toEqual(['arc']);
    expect(shapes(answer)[0]).toMatchObject({ id: 'arc', kind: 'bezier', groups: ['g'] });
  });

  it.each([
    ['a changed line outside the group', edit((a) => Object.assign(shapes(a)[2], { kind: 'bezier', points: [], nodes: [{ x: 0, y: 0 }] })), 'Original symbol artwork metadata changed.'],
    ['a selection that names the whole group', (a: SymbolSimplifyAnswer) => ({ ...a, selected: ['arc', 'stroke'] }), 'Original symbol selection changed.'],
    ['a shape taken out of the group', edit((a) => delete shapes(a)[0].groups), 'Original symbol artwork metadata changed.'],
  ])('refuses %s', async (_case, tamper, message) => {
    workerAnswering(tamper);
    await expect(requestSymbolSimplify(isolated())).rejects.toThrow(message);
  });
});
