import { describe, expect, it } from 'vitest';
import { createProject, newId } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { applyMatrix } from '../geometry/shapeMatrix';
import {
  breakApartInstance,
  convertSelectionToSymbol,
  duplicateSymbolDefinition,
  instanceMatrix,
  isSymbolUsed,
  makeSymbolInstanceUnique,
  replaceSymbolArtwork,
  setSymbolArtwork,
  writeSymbolDefinitions,
} from './symbolModel';

function rect(id: string, x: number, y: number, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x, y, width: 10, height: 20, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [], ...extra };
}

function instance(id: string, symbolId: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'symbol', symbolId, x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra };
}

function symbol(id: string, shapes: Shape[], extra: Partial<SymbolDefinition> = {}): SymbolDefinition {
  return { id, name: id, width: 10, height: 10, shapes, ...extra };
}

/** One layer "L" holding a, b, c (b and c grouped in "g") at frame 0 and an empty key at 10. */
function fixture(): Project {
  const project = createProject();
  project.layers[0].id = 'L';
  project.layers[0].keys = [
    { frame: 0, shapes: [rect('a', 5, 5), rect('b', 30, 40, { groups: ['g'] }), rect('c', 50, 10, { groups: ['g'] })] },
    { frame: 10, shapes: [] },
  ];
  project.symbols = [symbol('walk', [rect('w', 0, 0)], { timeline: { duration: 30, keys: [] } })];
  return project;
}

describe('convertSelectionToSymbol', () => {
  it('moves the selection into a definition at the origin and puts one instance at its top-left', () => {
    const project = fixture();
    const placed = convertSelectionToSymbol(project, 'L', 3, ['b', 'c'], '  Crate ');
    const definition = project.symbols!.at(-1)!;
    expect(definition).toMatchObject({ name: 'Crate', width: 30, height: 50 });
    expect(definition.shapes.map((s) => [s.id, s.x, s.y])).toEqual([['b', 0, 30], ['c', 20, 0]]);
    expect(definition.timeline).toBeUndefined();
    expect(placed).toMatchObject({ kind: 'symbol', symbolId: definition.id, x: 30, y: 10, width: 30, height: 50, symbolPlayback: { mode: 'loop', firstFrame: 0 } });
    expect(project.layers[0].keys[0].shapes.map((s) => s.id)).toEqual(['a', placed.id]);
  });

  it.each([
    ['a hidden layer', (p: Project) => void (p.layers[0].visible = false), ['a'], 'X', 'Choose a visible unlocked object layer.'],
    ['a locked layer', (p: Project) => void (p.layers[0].locked = true), ['a'], 'X', 'Choose a visible unlocked object layer.'],
    ['a merge layer', (p: Project) => void (p.layers[0].drawingMode = 'merge'), ['a'], 'X', 'Choose a visible unlocked object layer.'],
    ['a blank name', () => {}, ['a'], '   ', 'Enter a symbol name (up to 200 characters); library limit is 128.'],
    ['a 201-character name', () => {}, ['a'], 'n'.repeat(201), 'Enter a symbol name (up to 200 characters); library limit is 128.'],
    ['a full library', (p: Project) => void (p.symbols = Array.from({ length: 128 }, (_, i) => symbol(`s${i}`, [rect(`r${i}`, 0, 0)]))), ['a'], 'X', 'Enter a symbol name (up to 200 characters); library limit is 128.'],
    ['an empty selection', () => {}, [], 'X', 'Select artwork on this layer and frame.'],
    ['an id not on the key', () => {}, ['a', 'nope'], 'X', 'Select artwork on this layer and frame.'],
    ['half a group', () => {}, ['b'], 'X', 'Select complete groups before creating a symbol.'],
    ['a gap in the paint order', (p: Project) => void (p.layers[0].keys[0].shapes.forEach((s) => delete s.groups)), ['a', 'c'], 'X', 'Select consecutive artwork in the paint stack.'],
    ['the artwork budget', (p: Project) => void (p.symbols![0].shapes = new Array<Shape>(99_999).fill(rect('w', 0, 0))), ['b', 'c'], 'X', 'Symbol artwork budget exceeded.'],
  ])('refuses %s, leaving the document unchanged', (_case, prepare, ids, name, message) => {
    const project = fixture();
    prepare(project);
    const before = JSON.stringify(project);
    expect(() => convertSelectionToSymbol(project, 'L', 0, ids as string[], name as string)).toThrow(message as string);
    expect(JSON.stringify(project)).toBe(before);
  });

  it.each([
    ['a looping graphic instance sets the timeline to its duration', undefined, 30],
    ['an instance played "single" needs no timeline', { mode: 'single', firstFrame: 0 }, undefined],
    ['a movie clip instance needs no timeline', { mode: 'movie', firstFrame: 0 }, undefined],
  ] as const)('%s', (_case, playback, duration) => {
    const project = fixture();
    project.layers[0].keys[0].shapes.push(instance('i', 'walk', playback ? { symbolPlayback: { ...playback } } : {}));
    const placed = convertSelectionToSymbol(project, 'L', 0, ['i'], 'Outer');
    expect(project.symbols!.find((s) => s.id === placed.symbolId)!.timeline?.duration).toBe(duration);
  });

  it('stretches a nested animation to the frames the key is shown, capped at 10,000', () => {
    const project = fixture();
    project.layers[0].keys.pop();
    project.duration = 60;
    project.layers[0].keys[0].shapes.push(instance('i', 'walk'));
    const placed = convertSelectionToSymbol(project, 'L', 0, ['i'], 'Outer');
    expect(project.symbols!.find((s) => s.id === placed.symbolId)!.timeline).toEqual({ duration: 60, keys: [] });
  });

  it('refuses a selected instance whose definition is missing', () => {
    const project = fixture();
    project.layers[0].keys[0].shapes.push(instance('i', 'gone'));
    expect(() => convertSelectionToSymbol(project, 'L', 0, ['i'], 'Outer')).toThrow('Missing symbol definition.');
  });
});

describe('instanceMatrix', () => {
  it.each([
    ['scales by instance size over definition size', { width: 20, height: 5 }, { width: 10, height: 10 }, { x: 10, y: 10 }, { x: 120, y: 55 }],
    ['keeps a zero-size axis at scale 1', { width: 20, height: 5 }, { width: 0, height: 10 }, { x: 10, y: 10 }, { x: 110, y: 55 }],
    ['applies the instance transform after the scale', { width: 20, height: 10, transform: [0, 1, -1, 0] as [number, number, number, number] }, { width: 10, height: 10 }, { x: 1, y: 0 }, { x: 100, y: 52 }],
  ])('%s', (_case, own, definition, point, expected) => {
    const matrix = instanceMatrix(instance('i', 's', { x: 100, y: 50, ...own }), definition);
    const placed = applyMatrix(matrix, point);
    expect(placed.x).toBeCloseTo(expected.x);
    expect(placed.y).toBeCloseTo(expected.y);
  });
});

describe('ownership and copies', () => {
  it('finds instances on inactive scenes and inside other definitions', () => {
    const project = fixture();
    expect(isSymbolUsed(project, 'walk')).toBe(false);
    project.symbols!.push(symbol('holder', [instance('n', 'walk')]));
    expect(isSymbolUsed(project, 'walk')).toBe(true);
    expect(isSymbolUsed(project, 'holder')).toBe(false);
    const scene = { ...fixture(), layers: [{ ...fixture().layers[0], keys: [{ frame: 0, shapes: [instance('m', 'holder')] }] }] };
    project.scenes = { activeId: 'one', entries: [{ id: 'one', name: 'Scene 1' }, { id: 'two', name: 'Scene 2', data: { layers: scene.layers } }] } as unknown as Project['scenes'];
    expect(isSymbolUsed(project, 'holder')).toBe(true);
  });

  it('names a copy of a 200-character symbol with its first 195 characters and " copy"', () => {
    const project = fixture();
    project.symbols![0].name = 'n'.repeat(200);
    const copy = duplicateSymbolDefinition(project, 'walk');
    expect(copy.name).toBe(`${'n'.repeat(195)} copy`);
    expect(copy.id).not.toBe('walk');
    expect(copy.timeline).toEqual({ duration: 30, keys: [] });
    expect(project.symbols).toHaveLength(2);
  });

  it('points a unique instance at a fresh copy and refuses other shapes', () => {
    const project = fixture();
    project.layers[0].keys[0].shapes.push(instance('i', 'walk'));
    expect(() => makeSymbolInstanceUnique(project, 'L', 0, 'a')).toThrow('Select a symbol instance.');
    makeSymbolInstanceUnique(project, 'L', 0, 'i');
    const moved = project.layers[0].keys[0].shapes.at(-1)!;
    expect(moved.symbolId).not.toBe('walk');
    expect(project.symbols!.map((s) => s.id)).toEqual(['walk', moved.symbolId]);
  });
});

describe('breakApartInstance', () => {
  it('places the artwork with new ids and maps every old group id to one new id', () => {
    const project = fixture();
    project.symbols = [symbol('s', [rect('p', 0, 0, { groups: ['g'] }), rect('q', 5, 0, { groups: ['g'] })])];
    const shapes = breakApartInstance(project, instance('i', 's', { x: 100, y: 50, width: 20 }), 0);
    expect(shapes.map((s) => [s.x, s.y])).toEqual([[100, 50], [110, 50]]);
    expect(new Set(shapes.map((s) => s.id)).size).toBe(2);
    expect(shapes.map((s) => s.id)).not.toContain('i/p');
    expect(shapes[0].groups).toEqual(shapes[1].groups);
    expect(shapes[0].groups![0]).not.toMatch(/g$/);
  });

  it('refuses an instance nested inside itself', () => {
    const project = fixture();
    project.symbols = [symbol('loop', [instance('again', 'loop')])];
    expect(() => breakApartInstance(project, instance('i', 'loop'), 0)).toThrow('Nested symbol cycle or depth limit.');
  });
});

describe('writing definitions back', () => {
  it('replaces static artwork keeping the id and the button states, and refuses animated or nested replacements', () => {
    const project = fixture();
    project.symbols!.push(symbol('btn', [rect('old', 0, 0)], { buttonStates: { up: 0, over: 0, down: 0, hit: 0 } }));
    project.layers[0].keys[0].shapes.push(instance('i', 'btn'));
    expect(() => replaceSymbolArtwork(project, 'walk', 'L', 0, ['a'])).toThrow('Edit animated artwork through the symbol timeline.');
    expect(() => replaceSymbolArtwork(project, 'btn', 'L', 0, ['i'])).toThrow('Replace nested symbols through the symbol artwork editor.');
    replaceSymbolArtwork(project, 'btn', 'L', 0, ['b', 'c']);
    const written = project.symbols!.find((s) => s.id === 'btn')!;
    expect(written).toMatchObject({ name: 'btn', width: 10, height: 10, buttonStates: { up: 0, over: 0, down: 0, hit: 0 } });
    expect(written.shapes.map((s) => s.id)).toEqual(['b', 'c']);
    // The 30 × 50 selection is fitted to the symbol's 10 × 10 bounds.
    const fitted = written.shapes.map((s) => [s.x, s.y, ...s.transform!]);
    [[0, 6, 1 / 3, 0, 0, 0.2], [20 / 3, 0, 1 / 3, 0, 0, 0.2]].forEach((row, i) => row.forEach((value, j) => expect(fitted[i][j]).toBeCloseTo(value)));
    expect(project.layers[0].keys[0].shapes.map((s) => s.id)).toEqual(['a', 'b', 'c', 'i']);
    expect(project.symbols).toHaveLength(2);
  });

  it('sets artwork only on an existing definition', () => {
    const project = fixture();
    expect(() => setSymbolArtwork(project, 'gone', [])).toThrow('Missing symbol definition.');
    setSymbolArtwork(project, 'walk', [rect('z', 1, 2)]);
    expect(project.symbols![0].shapes.map((s) => s.id)).toEqual(['z']);
  });

  it.each([
    ['a missing definition', [['gone']], 'Missing symbol definition.'],
    ['the same definition twice', [['walk'], ['walk']], 'Duplicate symbol definition edit.'],
  ])('refuses to write %s', (_case, ids, message) => {
    const project = fixture();
    const before = JSON.stringify(project);
    const edits = ids.map(([id]) => [id, symbol(id, [])] as const);
    expect(() => writeSymbolDefinitions(project, edits)).toThrow(message);
    expect(JSON.stringify(project)).toBe(before);
  });

  it('keeps the other fields and drops edited fields the edit lacks', () => {
    const project = fixture();
    project.symbols![0].multiFramePivot = { x: 1, y: 1 };
    writeSymbolDefinitions(project, [['walk', symbol('ignored', [rect('n', 0, 0)], { width: 99 })]]);
    expect(project.symbols![0]).toEqual({ id: 'walk', name: 'walk', width: 10, height: 10, shapes: [rect('n', 0, 0)] });
    writeSymbolDefinitions(project, []);
    expect(project.symbols![0].shapes).toHaveLength(1);
    expect(newId()).not.toBe(project.symbols![0].id);
  });
});
