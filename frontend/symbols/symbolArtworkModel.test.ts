import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { librarySimplifyContext } from './simplificationSources';
import {
  hierarchyDepths,
  drawSymbolPrimitive,
  isolateGroupEditor,
  pasteSymbolArtwork,
  SymbolArtworkModel,
  symbolArtworkUnits,
  symbolPencilPath,
  type ArtworkEditorHost,
} from './symbolArtworkModel';

function rect(id: string, groups?: string[], x = 0): Shape {
  const shape: Shape = { id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] };
  if (groups) shape.groups = groups;
  return shape;
}

/** a, then b and c in group "g", then d. */
function editor(validate: (artwork: readonly Shape[]) => void = () => {}, extra: Partial<ArtworkEditorHost> = {}) {
  const definition: SymbolDefinition = { id: 'box', name: 'Box', width: 40, height: 20, shapes: [rect('a'), rect('b', ['g']), rect('c', ['g']), rect('d')] };
  const host: ArtworkEditorHost = { validate, apply: () => null, cancel: () => {}, ...extra };
  return new SymbolArtworkModel(host, definition);
}

const ids = (model: SymbolArtworkModel) => model.artwork.value.map((shape) => shape.id);

describe('units', () => {
  it.each([
    [['b'], [['b', 'c']]],
    [['a', 'c', 'b'], [['a'], ['b', 'c']]],
  ])('the units of %j are %j', (chosen, units) => {
    expect(symbolArtworkUnits(editor().artwork.value, chosen)).toEqual(units);
  });

  it.each([
    [[], 'Choose symbol artwork first.'],
    [['gone'], 'Choose current symbol artwork first.'],
  ])('refuses the choice %j', (chosen, message) => {
    expect(() => symbolArtworkUnits(editor().artwork.value, chosen)).toThrow(message);
  });
});

describe('artwork commands', () => {
  it.each([
    ['front', ['c'], ['a', 'd', 'b', 'c']],
    ['back', ['d'], ['d', 'a', 'b', 'c']],
    ['delete', ['b'], ['a', 'd']],
  ] as const)('%s moves whole units', (name, chosen, order) => {
    const model = editor();
    expect(model.command(name, chosen)).toBe(true);
    expect(ids(model)).toEqual(order);
  });

  // Two red fills kept apart by a line down their shared edge: deleting a merge-drawn line merges them again.
  it.each([
    ['a merge-drawn line', 'merge', ['a']],
    ['an object line', 'object', ['a', 'b']],
  ] as const)('deleting %s (%s) leaves the fills %j', (_name, mode, left) => {
    const square = (id: string, x: number) => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, fill: '#ff0000', drawingMode: 'merge' });
    const line = makeShape({ id: 'line', kind: 'path', strokeWidth: 1, fillEnabled: false, drawingMode: mode, points: [{ x: 10, y: 0 }, { x: 10, y: 10 }] });
    const model = editor();
    model.artwork.value = [square('a', 0), square('b', 10), line];
    expect(model.command('delete', ['line'])).toBe(true);
    expect(ids(model)).toEqual(left);
  });

  it('groups two units and ungroups the top level again; one unit or a 32-deep member is refused', () => {
    const model = editor();
    model.command('group', ['a', 'b']);
    const top = model.artwork.value[0].groups![0];
    expect(model.artwork.value.slice(0, 3).map((shape) => shape.groups)).toEqual([[top], [top, 'g'], [top, 'g']]);
    model.command('ungroup', ['a']);
    expect(model.artwork.value.slice(0, 3).map((shape) => shape.groups)).toEqual([undefined, ['g'], ['g']]);
    expect(model.command('group', ['b', 'c'])).toBe(false);
    expect(model.message.value).toBe('Choose at least two complete units to group.');
    const deep = editor();
    deep.artwork.value = [rect('x', Array.from({ length: 32 }, (_, i) => `g${i}`)), rect('y')];
    expect(deep.command('group', ['x', 'y'])).toBe(false);
    expect(deep.message.value).toBe('Group nesting exceeds 32.');
  });

  it('duplicates after the last selected shape and selects the copy of the selected one', () => {
    const model = editor();
    model.selected.value = 'c';
    model.command('duplicate');
    expect(ids(model).slice(0, 3)).toEqual(['a', 'b', 'c']);
    expect(model.artwork.value).toHaveLength(6);
    expect(model.artwork.value[4]).toMatchObject({ x: 10 });
    expect(model.selected.value).toBe(model.artwork.value[4].id);
    expect(model.artwork.value[3].groups![0]).toBe(model.artwork.value[4].groups![0]);
  });

  it('pastes the same clipboard twice with distinct ids, each moved by 10, 10 from the copy', () => {
    const model = editor();
    expect(model.command('paste')).toBe(false);
    expect(model.message.value).toBe('Copy symbol artwork before pasting.');
    model.command('copy', ['b']);
    model.command('paste');
    model.command('paste');
    const pasted = model.artwork.value.slice(4);
    expect(pasted.map((shape) => [shape.x, shape.y])).toEqual([[10, 10], [10, 10], [10, 10], [10, 10]]);
    expect(new Set(pasted.map((shape) => shape.id)).size).toBe(4);
    expect(new Set(pasted.map((shape) => shape.groups![0])).size).toBe(2);
    expect(model.selected.value).toBe(pasted[2].id);
  });

  it.each([
    ['a repeated id', [rect('x'), rect('x')], 'Invalid clipboard artwork identity.'],
    ['an infinite position', [{ ...rect('x'), x: Infinity }], 'Invalid clipboard position.'],
    ['a malformed group id', [rect('x', ['bad id'])], 'Invalid clipboard group ancestry.'],
    ['a repeated group id', [rect('x', ['g', 'g'])], 'Invalid clipboard group ancestry.'],
  ])('refuses clipboard artwork with %s', (_name, clipboard, message) => {
    expect(() => pasteSymbolArtwork([], clipboard)).toThrow(message);
  });

  it('an edit the parent refuses restores the artwork and records no step', () => {
    const model = editor((artwork) => {
      if (artwork.length > 4) throw new Error('Symbol artwork budget exceeded.');
    });
    expect(model.quickAdd('rectangle', '#6366f1')).toBe(false);
    expect([ids(model), model.past.value.length, model.message.value]).toEqual([['a', 'b', 'c', 'd'], 0, 'Symbol artwork budget exceeded.']);
  });

  it('nested instances: a missing definition is refused; native size resets the placement size', () => {
    const dot: SymbolDefinition = { id: 'dot', name: 'Dot', width: 7, height: 9, shapes: [rect('z')] };
    const model = editor();
    expect(model.placeNested([dot], 'gone')).toBe(false);
    expect(model.message.value).toBe('Missing symbol definition.');
    model.placeNested([dot], 'dot');
    model.artwork.value = model.artwork.value.map((shape) => (shape.kind === 'symbol' ? { ...shape, width: 70 } : shape));
    model.editNested([dot], { nativeSize: true, mode: 'once', firstFrame: 2 });
    expect(model.artwork.value.at(-1)).toMatchObject({ width: 7, height: 9, symbolPlayback: { mode: 'once', firstFrame: 2 } });
  });
});

describe('hierarchy units', () => {
  it('picks complete units at the chosen depth, replacing or toggling', () => {
    const model = editor();
    expect(hierarchyDepths(model.artwork.value)).toEqual([[], ['g']]);
    model.pickHierarchyUnit('c', false);
    expect(model.checked.value).toEqual([['b', 'c']]);
    model.pickHierarchyUnit('d', true);
    model.pickHierarchyUnit('b', true);
    expect(model.checked.value).toEqual([['d']]);
    model.setHierarchyRoot(['g']);
    model.pickHierarchyUnit('c', false);
    model.pickHierarchyUnit('a', true);
    expect(model.checked.value).toEqual([['c']]);
  });

  it.each([
    ['a move', { dx: 5, dy: -2 }, undefined, [[5, -2], [5, -2]]],
    ['a half turn about the centre', { rotation: 180 }, undefined, [[10, 10], [10, 10]]],
    ['a doubling about a custom pivot', { scaleX: 2, scaleY: 2 }, { x: 0, y: 0 }, [[0, 0], [0, 0]]],
  ])('transforms the checked units: %s', (_name, change, pivot, positions) => {
    const model = editor();
    model.pickHierarchyUnit('b', false);
    expect(model.transformHierarchy(change, pivot)).toBe(true);
    const moved = model.artwork.value.filter((shape) => shape.id === 'b' || shape.id === 'c');
    expect(moved.map((shape) => [Math.round(shape.x), Math.round(shape.y)])).toEqual(positions);
    expect(model.artwork.value[0]).toMatchObject({ x: 0, y: 0 });
  });

  it.each([
    ['a zero scale', { scaleX: 0 }, undefined, 'Enter finite transform values and nonzero scales.'],
    ['an infinite move', { dx: Infinity }, undefined, 'Enter finite transform values and nonzero scales.'],
    ['a pivot that is not finite', { rotation: 10 }, { x: NaN, y: 0 }, 'Enter finite transform pivot coordinates.'],
  ])('refuses %s', (_name, change, pivot, message) => {
    const model = editor();
    model.pickHierarchyUnit('a', false);
    expect(model.transformHierarchy(change, pivot)).toBe(false);
    expect([model.message.value, model.past.value.length]).toEqual([message, 0]);
  });

  it('groups units inside the chosen group and ungroups them again', () => {
    const model = editor();
    model.setHierarchyRoot(['g']);
    model.pickHierarchyUnit('b', false);
    model.pickHierarchyUnit('c', true);
    expect(model.hierarchyCommand('group')).toBe(true);
    const inner = model.artwork.value[1].groups![1];
    expect(model.artwork.value.slice(1, 3).map((shape) => shape.groups)).toEqual([['g', inner], ['g', inner]]);
    expect(model.checked.value).toEqual([['b', 'c']]);
    model.hierarchyCommand('ungroup');
    expect(model.artwork.value.slice(1, 3).map((shape) => shape.groups)).toEqual([['g'], ['g']]);
  });

  it('refuses units that are gone, no units, and pending work; undo brings back the checked units', () => {
    const model = editor();
    expect(model.transformHierarchy({ dx: 1 })).toBe(false);
    expect(model.message.value).toBe('Choose current complete hierarchy units before placement.');
    model.pickHierarchyUnit('d', false);
    model.command('delete', ['d']);
    expect(model.hierarchyCommand('front')).toBe(false);
    expect(model.message.value).toBe('Choose current complete hierarchy units first.');
    model.history(false);
    expect(model.checked.value).toEqual([['d']]);
    model.pending = true;
    expect(model.hierarchyCommand('delete')).toBe(false);
    expect(model.message.value).toBe('Finish pending artwork work before using hierarchy artwork commands.');
  });

  it('moves units into the group of an anchor unit', () => {
    const model = editor();
    model.pickHierarchyUnit('d', false);
    expect(model.moveUnitsToGroup('b', true)).toBe(true);
    expect(model.artwork.value.map((shape) => [shape.id, shape.groups?.[0]])).toEqual([['a', undefined], ['b', 'g'], ['d', 'g'], ['c', 'g']]);
    model.pickHierarchyUnit('a', false);
    expect(model.moveUnitsToGroup('a', true)).toBe(false);
    expect(model.message.value).toBe('Destination group changed. Select an existing group.');
  });
});

describe('simplification', () => {
  /** An editor over the library symbol "box" whose simplification runs through the library context. */
  function simplifying() {
    const model = editor();
    const project: Project = { ...createProject(), symbols: [{ ...model.definition, shapes: [...model.artwork.value] }] };
    const source = { project, history: {}, session: {}, revision: 0 };
    (model.host as { simplify?: ArtworkEditorHost['simplify'] }).simplify = (readArtwork) =>
      librarySimplifyContext(() => ({ ...source, symbolId: 'box', context: '', eligible: true, artwork: readArtwork() }));
    return model;
  }
  const answer = (model: SymbolArtworkModel, removed: number) => async (request: unknown) => {
    const sent = request as { project: Project; selected: string[] };
    const project = structuredClone(sent.project);
    project.symbols![0].shapes = project.symbols![0].shapes.map((shape) => (sent.selected.includes(shape.id) ? { ...shape, x: 1 } : shape));
    return { project, selected: sent.selected, removed };
  };

  it('takes the worker answer as one local step and tells how many vertices went', async () => {
    const model = simplifying();
    model.selected.value = 'a';
    expect(await model.simplifySelection(answer(model, 3))).toBe('Removed 3 vertices.');
    expect([model.artwork.value[0].x, model.past.value.length, model.simplifying.value]).toEqual([1, 1, false]);
  });

  it('says when nothing was removed and keeps the artwork', async () => {
    const model = simplifying();
    model.selected.value = 'a';
    expect(await model.simplifySelection(answer(model, 0))).toBe('No removable vertices in this selection.');
    expect(model.past.value).toHaveLength(0);
  });

  it('cancels when the selection changes meanwhile, or on request', async () => {
    const model = simplifying();
    model.selected.value = 'a';
    const running = model.simplifySelection(async (request, signal) => {
      model.selected.value = 'd';
      return answer(model, 2)(request);
    });
    expect(await running).toBe('Symbol source or selection changed. Simplification cancelled.');
    const stopped = model.simplifySelection(
      (_request, signal) => new Promise((_resolve, reject) => signal!.addEventListener('abort', () => reject(new Error('Geometry operation cancelled.')))),
    );
    model.cancelSimplification();
    expect(await stopped).toBe('Simplification cancelled.');
    expect(model.past.value).toHaveLength(0);
  });

  it('is not offered without a simplification road', async () => {
    const model = editor();
    expect(await model.simplifySelection(answer(model, 1))).toBe('Available for existing static Library symbols');
  });
});

describe('local history', () => {
  it('undoes and redoes local steps, and uses the workspace history when the local list is empty', () => {
    const calls: boolean[] = [];
    const model = editor(undefined, { historyCommand: (redo) => calls.push(redo) });
    model.history(false);
    expect(calls).toEqual([false]);
    model.command('delete', ['a']);
    model.history(false);
    expect(ids(model)).toEqual(['a', 'b', 'c', 'd']);
    model.history(true);
    expect(ids(model)).toEqual(['b', 'c', 'd']);
  });
});

describe('group isolation', () => {
  it('edits the group alone and merges it back at its first shape', () => {
    const model = editor();
    model.selected.value = 'b';
    const isolated = isolateGroupEditor(model);
    expect(isolated.model.definition.name).toBe('Isolated group');
    expect(isolated.model.artwork.value.map((shape) => [shape.id, shape.groups])).toEqual([['b', undefined], ['c', undefined]]);
    isolated.model.command('front', ['b']);
    expect(isolated.apply()).toBeNull();
    expect(model.artwork.value.map((shape) => [shape.id, shape.groups?.[0]])).toEqual([['a', undefined], ['c', 'g'], ['b', 'g'], ['d', undefined]]);
    expect(model.past.value).toHaveLength(1);
  });

  it('refuses to apply after the enclosing artwork changed', () => {
    const model = editor();
    model.selected.value = 'b';
    const isolated = isolateGroupEditor(model);
    model.command('delete', ['d']);
    expect(isolated.apply()).toBe('Original isolated parent source changed. Cancel and reopen the group.');
  });
});

describe('drawing', () => {
  it('Shift squares a rectangle and Alt draws from the centre; lines snap to 45 degrees', () => {
    expect(drawSymbolPrimitive({ kind: 'rectangle', from: { x: 10, y: 10 }, to: { x: 20, y: 14 }, shift: true, alt: true }, '#111111', '#000000', 2))
      .toMatchObject({ x: 0, y: 0, width: 20, height: 20, fill: '#111111' });
    const line = drawSymbolPrimitive({ kind: 'line', from: { x: 0, y: 0 }, to: { x: 10, y: 9 }, shift: true }, '#111111', '#000000', 2);
    expect(line.width).toBeCloseTo(line.height);
    expect(line).toMatchObject({ strokeWidth: 2, fillEnabled: false });
  });

  it('a pencil stroke needs 2 to 100000 finite samples; the straight mode keeps the end points', () => {
    expect(() => symbolPencilPath([{ x: 0, y: 0 }], 2, '#000000')).toThrow('A symbol stroke requires 2-100000 finite samples.');
    expect(() => symbolPencilPath([{ x: 0, y: 0 }, { x: NaN, y: 0 }], 2, '#000000')).toThrow('A symbol stroke requires 2-100000 finite samples.');
    const straight = symbolPencilPath([{ x: 5, y: 5 }, { x: 9, y: 2 }, { x: 15, y: 7 }], 2, '#000000', true);
    expect(straight).toMatchObject({ x: 5, y: 5, points: [{ x: 0, y: 0 }, { x: 10, y: 2 }] });
  });
});
