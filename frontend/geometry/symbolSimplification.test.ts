import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { handleGeometryRequest } from './geometryDispatcher';
import './geometryOperations';
import type { GeometryResponse } from './geometryProtocol';
import { nodeCount } from './shapeNodes';
import { checkOwnContext, resolveContext, simplifySymbolArtwork } from './symbolSimplification';
import { makeShape } from './testShapes';

const arc = (id: string, fields: Partial<Shape> = {}): Shape =>
  makeShape({
    kind: 'path',
    id,
    width: 40,
    height: 40,
    strokeWidth: 1,
    fillEnabled: false,
    points: Array.from({ length: 33 }, (_, k) => ({ x: 20 + 20 * cos((Math.PI * k) / 32), y: 20 + 20 * sin((Math.PI * k) / 32) })),
    ...fields,
  });
const straight = makeShape({ kind: 'path', id: 'straight', strokeWidth: 1, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });

function projectWith(symbol: Partial<SymbolDefinition>): Project {
  const project = createProject('Symbols');
  project.symbols = [{ id: 'sym', name: 'Sym', width: 40, height: 40, shapes: [arc('a'), straight], ...symbol }];
  project.libraryLinks = [{ kind: 'symbol', id: 'sym', name: 'Sym' }];
  return project;
}

/** The symbol's base layer moves its arc in a remembered span from frame 0 to 4, whose in-between keys are stored. */
function remembered(): Project {
  const keys = [1, 2, 3, 4].map((frame) => ({ frame, shapes: [arc('a', { x: 10 * frame })] }));
  const baseline = JSON.stringify(keys.slice(0, 3));
  return projectWith({ shapes: [arc('a')], timeline: { duration: 6, keys, motionSpans: [{ id: 'span', start: 0, end: 4, ease: 'linear', baseline }] } });
}

describe('symbol simplification', () => {
  it('simplifies the selected shapes of a static symbol and changes nothing else', () => {
    const project = projectWith({});
    const answer = simplifySymbolArtwork({ project, symbolId: 'sym', selected: ['a'] });
    const [simpler, other] = answer.project.symbols![0].shapes;
    expect(simpler).toMatchObject({ id: 'a', kind: 'bezier', points: [] });
    expect(answer.removed).toBe(33 - nodeCount(simpler));
    expect(answer.removed).toBeGreaterThan(0);
    expect(other).toEqual(straight);
    expect({ ...answer.project, symbols: [] }).toEqual({ ...project, symbols: [] });
  });

  it('runs only on a context its own resolver made', () => {
    const project = projectWith({});
    const context = resolveContext(project, { project, symbolId: 'sym', selected: ['a'] });
    expect(() => checkOwnContext(context)).not.toThrow();
    expect(() => checkOwnContext({ ...context })).toThrow('Choose an original private symbol simplification owner.');
  });

  it('answers the project unchanged when nothing can be reduced', () => {
    const project = projectWith({});
    const answer = simplifySymbolArtwork({ project, symbolId: 'sym', selected: ['straight'] });
    expect(answer).toEqual({ project, selected: ['straight'], removed: 0 });
  });

  it('simplifies one stored keyframe of a symbol timeline', () => {
    const project = projectWith({ shapes: [straight], timeline: { duration: 10, keys: [{ frame: 4, shapes: [arc('a')] }] } });
    const answer = simplifySymbolArtwork({ project, symbolId: 'sym', selected: ['a'], location: { layerId: '@base', frame: 4 } });
    expect(answer.removed).toBeGreaterThan(0);
    expect(answer.project.symbols![0].timeline!.keys[0].shapes[0].kind).toBe('bezier');
    expect(answer.project.symbols![0].shapes).toEqual([straight]);
  });

  it('simplifies the end key of a remembered motion span, which the span does not generate', () => {
    const answer = simplifySymbolArtwork({ project: remembered(), symbolId: 'sym', selected: ['a'], location: { layerId: '@base', frame: 4 } });
    expect(answer.removed).toBeGreaterThan(0);
  });

  it.each([
    ['an extra key', { project: projectWith({}), symbolId: 'sym', selected: ['a'], frame: 2 }, 'Invalid symbol simplification request.'],
    [
      'a symbol with its own timeline and no location',
      { project: projectWith({ timeline: { duration: 2, keys: [] } }), symbolId: 'sym', selected: ['a'] },
      'Choose original static library artwork; timeline and button edits need separate ownership.',
    ],
    ['a selection that is gone', { project: projectWith({}), symbolId: 'sym', selected: ['zz'] }, 'Original symbol selection changed.'],
    ['a repeated selection', { project: projectWith({}), symbolId: 'sym', selected: ['a', 'a'] }, 'Choose distinct original symbol artwork identities.'],
    [
      'a frame that holds no key',
      { project: projectWith({ timeline: { duration: 10, keys: [] } }), symbolId: 'sym', selected: ['a'], location: { layerId: '@base', frame: 3 } },
      'Insert a keyframe before simplifying a held symbol exposure.',
    ],
    [
      'a key inside a remembered motion span',
      { project: remembered(), symbolId: 'sym', selected: ['a'], location: { layerId: '@base', frame: 2 } },
      'Generated symbol interiors need separate simplification ownership.',
    ],
  ])('refuses %s, through the worker', (_name, payload, message) => {
    const posted: GeometryResponse[] = [];
    handleGeometryRequest({ id: 1, shapes: [], symbolSimplify: payload as never }, (response) => posted.push(response));
    expect(posted).toEqual([{ id: 1, error: message }]);
  });
});
