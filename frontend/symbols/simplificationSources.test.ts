import { afterEach, describe, expect, it } from 'vitest';
import { runGeometryRequest } from '../geometry/geometryClient';
import type { GeometryRequest } from '../geometry/geometryProtocol';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { simplifySymbolArtwork } from '../geometry/symbolSimplification';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import {
  frameSimplifyContext,
  isolatedSimplifyContext,
  librarySimplifyContext,
  newSymbolSimplifyContext,
  resolveSimplifySource,
  simplifyInContext,
  type IsolatedSource,
  type LibrarySource,
  type SimplifyContext,
} from './simplificationSources';

function rect(id: string, groups?: string[]): Shape {
  return { id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [], ...(groups ? { groups } : {}) };
}

/** "still" is static with a, and b and c grouped in "g"; "anim" has a key at frame 0 and one at 4 of 8 frames. */
function project(): Project {
  const document = createProject();
  document.symbols = [
    { id: 'still', name: 'Still', width: 10, height: 10, shapes: [rect('a'), rect('b', ['g']), rect('c', ['g'])] },
    { id: 'anim', name: 'Anim', width: 10, height: 10, shapes: [rect('f0')], timeline: { duration: 8, keys: [{ frame: 4, shapes: [rect('f4'), rect('f4b')] }] } },
  ];
  return document;
}

describe('resolveSimplifySource', () => {
  const source = project();
  const resolver = () => resolveSimplifySource(() => ({ project: source, revision: 3 }));

  it('widens the selection to complete units in static, isolated and frame artwork', () => {
    const resolved = resolver();
    expect(resolved.resolve('still', ['b'])).toEqual({ symbolId: 'still', selected: ['b', 'c'] });
    expect(resolved.resolveIsolated('still', ['g'], ['c'])).toEqual({ symbolId: 'still', ancestry: ['g'], selected: ['c'] });
    const frame = resolved.resolveFrame('anim', { layerId: '@base', frame: 4 }, ['f4b']);
    expect(frame).toEqual({ symbolId: 'anim', location: { layerId: '@base', frame: 4 }, selected: ['f4b'] });
    expect(Object.isFrozen(frame)).toBe(true);
  });

  it.each([
    ['a repeated id', (r: ReturnType<typeof resolver>) => r.resolve('still', ['a', 'a']), 'Choose distinct original symbol artwork identities.'],
    ['an animated symbol', (r: ReturnType<typeof resolver>) => r.resolve('anim', ['f0']), 'Choose original static library artwork; timeline and button edits need separate ownership.'],
    ['a gone shape', (r: ReturnType<typeof resolver>) => r.resolve('still', ['z']), 'Original symbol selection changed.'],
    ['an isolation chain of 33 groups', (r: ReturnType<typeof resolver>) => r.resolveIsolated('still', Array.from({ length: 33 }, (_, i) => `g${i}`), ['b']), 'Choose original isolated ancestry and distinct artwork identities.'],
    ['an isolated group that is gone', (r: ReturnType<typeof resolver>) => r.resolveIsolated('still', ['h'], ['b']), 'The original isolated group no longer exists.'],
    ['a frame holding an earlier key', (r: ReturnType<typeof resolver>) => r.resolveFrame('anim', { layerId: '@base', frame: 5 }, ['f4']), 'Insert a keyframe before simplifying a held symbol exposure.'],
    ['a location with an extra field', (r: ReturnType<typeof resolver>) => r.resolveFrame('anim', { layerId: '@base', frame: 4, x: 1 }, ['f4']), 'Choose an original symbol layer and stored keyframe.'],
    ['a frame of a missing symbol', (r: ReturnType<typeof resolver>) => r.resolveFrame('gone', { layerId: '@base', frame: 4 }, ['f4']), 'Original symbol frame no longer exists.'],
    ['a frame past the timeline', (r: ReturnType<typeof resolver>) => r.resolveFrame('still', { layerId: '@base', frame: 0 }, ['a']), 'Choose an existing symbol timeline or button stored keyframe.'],
  ])('refuses %s', (_case, resolve, message) => {
    expect(() => resolve(resolver())).toThrow(message);
  });

  it('refuses once the source changed, was disposed, or is read from inside its reader', () => {
    let revision = 3;
    const changing = resolveSimplifySource(() => ({ project: source, revision }));
    revision = 4;
    expect(() => changing.resolve('still', ['a'])).toThrow('Original symbol library or revision changed.');
    const disposed = resolver();
    disposed.dispose();
    expect(() => disposed.resolve('still', ['a'])).toThrow('Symbol simplification source is stale or reentered.');
    let inner: (() => unknown) | undefined;
    const reentered = resolveSimplifySource(() => {
      inner?.();
      return { project: source, revision: 3 };
    });
    inner = () => reentered.resolve('still', ['a']);
    expect(() => reentered.resolve('still', ['a'])).toThrow('Symbol simplification source is stale or reentered.');
    expect(() => resolveSimplifySource(() => ({ project: source, revision: -1 }))).toThrow('Choose original symbol artwork and a valid revision.');
  });
});

describe('librarySimplifyContext', () => {
  const editing = (): LibrarySource => ({ project: project(), history: {}, session: {}, revision: 1, symbolId: 'still', context: 'library', eligible: true, artwork: [rect('edited')] });

  it('writes the edited artwork into a detached copy and stays poisoned after a change', () => {
    let source = editing();
    const context = librarySimplifyContext(() => source);
    expect(context.project.symbols![0].shapes.map((shape) => shape.id)).toEqual(['edited']);
    expect(context.project).not.toBe(source.project);
    expect(source.project.symbols![0].shapes).toHaveLength(3);
    expect(() => context.validate()).not.toThrow();
    const original = source;
    source = { ...source, revision: 2 };
    expect(() => context.validate()).toThrow('Original Library source changed. Cancel and reopen the symbol.');
    source = original;
    expect(() => context.validate()).toThrow('Original Library source changed. Cancel and reopen the symbol.');
  });

  it.each([
    ['an animated symbol', { symbolId: 'anim' }, 'Choose an existing static Library symbol.'],
    ['an ineligible editor', { eligible: false }, 'Choose an existing static Library symbol.'],
    ['a missing field', { artwork: undefined }, 'Original Library context requires data fields.'],
  ])('refuses %s', (_case, change, message) => {
    const source = { ...editing(), ...change } as LibrarySource;
    if ('artwork' in change) delete (source as Partial<LibrarySource>).artwork;
    expect(() => librarySimplifyContext(() => source)).toThrow(message);
  });

  it('refuses a prepared document that changed', () => {
    const source = editing();
    const context = librarySimplifyContext(() => source);
    (context.project as Project).name = 'Changed';
    expect(() => context.validate()).toThrow('Prepared Library input changed.');
  });
});

describe('frameSimplifyContext', () => {
  const frameSource = () => {
    const document = project();
    return { project: document, definition: structuredClone(document.symbols![1]), history: {}, session: {}, revision: 1, location: { layerId: '@base', frame: 4 }, context: 'frame', eligible: true, artwork: [rect('drawn')] };
  };

  it('extracts only the artwork at its location from a returned document', () => {
    const source = frameSource();
    const context = frameSimplifyContext(() => source);
    expect(context.location).toEqual({ layerId: '@base', frame: 4 });
    const returned = structuredClone(context.project);
    returned.symbols![1].timeline!.keys[0].shapes = [{ ...rect('drawn'), fill: '#00ff00' }];
    expect(context.extract(returned)).toEqual([{ ...rect('drawn'), fill: '#00ff00' }]);
    const unrelated = structuredClone(returned);
    unrelated.symbols![0].name = 'Renamed';
    expect(() => context.extract(unrelated)).toThrow('Unrelated frame project data changed.');
    const gone = structuredClone(returned);
    gone.symbols = gone.symbols!.slice(0, 1);
    expect(() => context.extract(gone)).toThrow('Original frame definition disappeared.');
  });

  it('refuses a definition that is not in the library', () => {
    const source = { ...frameSource(), definition: { id: 'new', name: 'New', width: 1, height: 1, shapes: [] } as SymbolDefinition };
    expect(() => frameSimplifyContext(() => source)).toThrow('Choose an existing Library definition.');
  });
});

describe('newSymbolSimplifyContext', () => {
  const draft = (extra: Partial<SymbolDefinition> = {}): SymbolDefinition => ({ id: 'draft', name: 'Hero', width: 100, height: 100, shapes: [], ...extra });
  const source = (definition: SymbolDefinition, artwork: Shape[] = [rect('first')]) => ({ project: project(), definition, history: {}, session: {}, revision: 0, folder: '', context: 'new', eligible: true, artwork });

  it('publishes a static draft with a link name, and gives a movie clip its first base key as location', () => {
    const still = newSymbolSimplifyContext(() => source(draft()));
    expect(still.location).toBeUndefined();
    expect(still.project.symbols!.at(-1)!.shapes.map((shape) => shape.id)).toEqual(['first']);
    expect(still.project.libraryLinks).toEqual([{ kind: 'symbol', id: 'draft', name: 'Hero' }]);
    const movie = newSymbolSimplifyContext(() => source(draft({ defaultPlayback: 'movie', timeline: { duration: 10, keys: [] } })));
    expect(movie.location).toEqual({ layerId: '@base', frame: 0 });
  });

  it.each([
    ['no artwork', draft(), [], 'Add initial symbol artwork before continuing.'],
    ['a draft with artwork already', draft({ shapes: [rect('x')] }), [rect('first')], 'Choose the original unpublished static-symbol draft.'],
    ['a movie clip with keys', draft({ defaultPlayback: 'movie', timeline: { duration: 10, keys: [{ frame: 2, shapes: [] }] } }), [rect('first')], 'Choose the original blank unpublished movie/button initial frame.'],
    ['an id already in the library', draft({ id: 'still' }), [rect('first')], 'The pending symbol identity already exists.'],
  ])('refuses %s', (_case, definition, artwork, message) => {
    expect(() => newSymbolSimplifyContext(() => source(definition, artwork))).toThrow(message);
  });
});

describe('isolatedSimplifyContext', () => {
  const enclosingSource = project().symbols![0].shapes;
  const isolated = (ancestry: string[], admit: (artwork: Shape[]) => SimplifyContext): IsolatedSource => ({
    artwork: [rect('b'), rect('c')],
    source: enclosingSource,
    session: {},
    past: [],
    future: [],
    symbolId: 'still',
    group: 'g',
    selected: ['b'],
    revision: 0,
    context: 'isolated',
    eligible: true,
    enclosing: { ancestry, admit },
  });
  const admitted = (artwork: Shape[]): SimplifyContext => {
    const document = project();
    document.symbols![0].shapes = artwork;
    return { project: document, validate: () => {} };
  };

  it('asks the enclosing context to admit the merged artwork and extends its ancestry by the group', () => {
    let merged: Shape[] = [];
    const source = isolated([], (artwork) => ((merged = artwork), admitted(artwork)));
    const context = isolatedSimplifyContext(() => source);
    expect(context.ancestry).toEqual(['g']);
    expect(merged.map((shape) => [shape.id, shape.groups])).toEqual([['a', undefined], ['b', ['g']], ['c', ['g']]]);
    expect(() => context.validate()).not.toThrow();
  });

  it.each([
    ['an isolation chain of 33 groups', isolated(Array.from({ length: 32 }, (_, i) => `p${i}`), admitted), 'Invalid original isolation ancestry.'],
    ['an asynchronous admission', isolated([], (() => Promise.resolve()) as never), 'Isolated enclosing admission must be synchronous.'],
    ['changed membership', { ...isolated([], admitted), artwork: [rect('b')] }, 'Original isolated membership changed.'],
  ])('refuses %s', (_case, source, message) => {
    expect(() => isolatedSimplifyContext(() => source)).toThrow(message);
  });
});

describe('simplifyInContext', () => {
  afterEach(() => setGeometryRunner(runGeometryRequest));

  it('cancels when the editor changed while the worker ran', async () => {
    let revision = 1;
    const base: LibrarySource = { project: project(), history: {}, session: {}, revision, symbolId: 'still', context: 'library', eligible: true, artwork: [rect('edited')] };
    let source = base;
    const context = librarySimplifyContext(() => source);
    setGeometryRunner(async (payload: GeometryRequest) => {
      revision += 1;
      source = { ...base, revision };
      return simplifySymbolArtwork(payload.symbolSimplify) as never;
    });
    await expect(simplifyInContext(context, 'still', ['edited'])).rejects.toThrow('Symbol source or selection changed. Simplification cancelled.');
  });

  it('answers the checked result of an unchanged editor, removing nothing from plain rectangles', async () => {
    const source: LibrarySource = { project: project(), history: {}, session: {}, revision: 1, symbolId: 'still', context: 'library', eligible: true, artwork: [rect('edited')] };
    setGeometryRunner(async (payload: GeometryRequest) => simplifySymbolArtwork(payload.symbolSimplify) as never);
    const answer = await simplifyInContext(librarySimplifyContext(() => source), 'still', ['edited']);
    expect([answer.selected, answer.removed]).toEqual([['edited'], 0]);
  });
});
