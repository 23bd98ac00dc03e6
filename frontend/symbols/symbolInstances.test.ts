import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import {
  breakApartSelected,
  freezeStaticInstances,
  placeLibrarySymbol,
  renameSymbolInstance,
  setInstancePlayback,
  swapSymbolInstance,
  type InstanceTarget,
} from './symbolInstances';

function rect(id: string, x: number, y: number, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x, y, width: 10, height: 20, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [], ...extra };
}

function instance(id: string, symbolId: string, playback?: SymbolPlayback, extra: Partial<Shape> = {}): Shape {
  const shape: Shape = { id, kind: 'symbol', symbolId, x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra };
  if (playback) shape.symbolPlayback = playback;
  return shape;
}

function symbol(id: string, shapes: Shape[], extra: Partial<SymbolDefinition> = {}): SymbolDefinition {
  return { id, name: id, width: 10, height: 10, shapes, ...extra };
}

/**
 * Layer "L" holds a, the instance "i" of the static "plain" and b at frame 0
 * and an empty key at 10; "walk" is a 30-frame graphic, "clip" a movie clip.
 */
function fixture(): Project {
  const project = createProject();
  project.width = 400;
  project.height = 300;
  project.duration = 40;
  project.layers[0].id = 'L';
  project.layers[0].keys = [
    { frame: 0, shapes: [rect('a', 0, 0), instance('i', 'plain', undefined, { x: 100, y: 50 }), rect('b', 5, 5)] },
    { frame: 10, shapes: [] },
  ];
  project.symbols = [
    symbol('plain', [rect('p', 0, 0, { groups: ['g'] }), rect('q', 5, 0, { groups: ['g'] })]),
    symbol('walk', [rect('w', 0, 0)], { timeline: { duration: 30, keys: [{ frame: 5, shapes: [rect('w5', 0, 0)] }] } }),
    symbol('clip', [rect('c', 0, 0)], { defaultPlayback: 'movie', timeline: { duration: 8, keys: [] } }),
  ];
  return project;
}

const at = (frame: number, selection: string[] = ['i'], scope: string[] = []): InstanceTarget => ({ layerId: 'L', frame, selection, scope });

describe('freezeStaticInstances', () => {
  const project = fixture();
  project.symbols!.push(
    symbol('button', [rect('u', 0, 0)], { buttonStates: { up: 0, over: 0, down: 0, hit: 0 }, timeline: { duration: 1, keys: [] } }),
    // Shown at its frame 3, where its base key (frame 0) has been shown for 3 frames.
    symbol('outer', [rect('o', 0, 0), instance('nestedWalk', 'walk', { mode: 'loop', firstFrame: 4 }), instance('nestedClip', 'clip', { mode: 'movie', firstFrame: 0 })], {
      timeline: { duration: 10, keys: [] },
    }),
  );

  it.each([
    ['a static graphic becomes its artwork', instance('s', 'plain'), ['s/p', 's/q']],
    ['an animated graphic that loops stays', instance('s', 'walk'), ['s']],
    ['a movie clip stays', instance('s', 'clip', { mode: 'movie', firstFrame: 0 }), ['s']],
    ['a button stays', instance('s', 'button'), ['s']],
    ['an animated graphic played "single" becomes the frame it shows', instance('s', 'walk', { mode: 'single', firstFrame: 6 }), ['s/w5']],
    ['plain artwork stays', rect('r', 0, 0), ['r']],
  ])('%s', (_case, shape, ids) => {
    expect(freezeStaticInstances(project, [shape]).map((piece) => piece.id)).toEqual(ids);
  });

  it('keeps nested movie clips and fixes nested animated graphics on the frame they show', () => {
    const frozen = freezeStaticInstances(project, [instance('s', 'outer', { mode: 'single', firstFrame: 3 })]);
    expect(frozen.map((piece) => [piece.id, piece.kind, piece.symbolPlayback])).toEqual([
      ['s/o', 'rectangle', undefined],
      ['s/nestedWalk', 'symbol', { mode: 'single', firstFrame: 7 }],
      ['s/nestedClip', 'symbol', { mode: 'movie', firstFrame: 0 }],
    ]);
  });
});

describe('placeLibrarySymbol', () => {
  it('centres the instance on the stage on top of the current key', () => {
    const project = fixture();
    const { instance: placed, layerId } = placeLibrarySymbol(project, at(4, []), 'plain');
    expect(layerId).toBe('L');
    expect(placed).toMatchObject({ kind: 'symbol', symbolId: 'plain', x: 195, y: 145, width: 10, height: 10, rotation: 0, fill: '#000000', stroke: '#000000', strokeWidth: 0, points: [] });
    expect(placed.symbolPlayback).toBeUndefined();
    expect(project.layers[0].keys[0].shapes.at(-1)).toEqual(placed);
  });

  it('gives a movie clip movie playback and puts it on a new "Symbols" layer at the end when the layer merges', () => {
    const project = fixture();
    project.layers[0].keys[0].shapes = [rect('a', 0, 0)];
    project.layers[0].drawingMode = 'merge';
    const { instance: placed, layerId } = placeLibrarySymbol(project, at(4, []), 'clip');
    expect(placed.symbolPlayback).toEqual({ mode: 'movie', firstFrame: 0 });
    const added = project.layers.at(-1)!;
    expect([added.id, added.name, added.drawingMode]).toEqual([layerId, 'Symbols', 'object']);
    expect(added.keys.map((key) => [key.frame, key.shapes.map((shape) => shape.id)])).toEqual([[0, []], [4, [placed.id]]]);
  });

  it.each([
    ['a hidden layer', (p: Project) => void (p.layers[0].visible = false), [], 'walk', 'Choose a visible unlocked layer outside group isolation to place a symbol.'],
    ['a locked layer', (p: Project) => void (p.layers[0].locked = true), [], 'walk', 'Choose a visible unlocked layer outside group isolation to place a symbol.'],
    ['group isolation', () => {}, ['g'], 'walk', 'Choose a visible unlocked layer outside group isolation to place a symbol.'],
    ['a missing symbol', () => {}, [], 'gone', 'Missing symbol definition.'],
  ])('refuses %s', (_case, prepare, scope, symbolId, message) => {
    const project = fixture();
    prepare(project);
    const before = JSON.stringify(project);
    expect(() => placeLibrarySymbol(project, at(0, [], scope as string[]), symbolId)).toThrow(message);
    expect(JSON.stringify(project)).toBe(before);
  });
});

describe('breakApartSelected', () => {
  it('puts the artwork, at the frames since its key, where the instance stood in the paint order', () => {
    const project = fixture();
    project.layers[0].keys[0].shapes[1] = instance('i', 'walk', undefined, { x: 100, y: 50 });
    const ids = breakApartSelected(project, at(7));
    const shapes = project.layers[0].keys[0].shapes;
    expect(shapes.map((shape) => shape.id)).toEqual(['a', ...ids, 'b']);
    expect(ids).toHaveLength(1);
    expect(shapes[1]).toMatchObject({ kind: 'rectangle', x: 100, y: 50 });
    expect(ids[0]).not.toContain('w5');
    // Frame 7 shows the symbol's key at frame 5; frame 3 would show its first key.
    const early = fixture();
    early.layers[0].keys[0].shapes[1] = instance('i', 'walk');
    const earlyId = breakApartSelected(early, at(3))[0];
    expect(early.layers[0].keys[0].shapes[1].id).toBe(earlyId);
  });

  it.each([
    ['a locked layer', (p: Project) => void (p.layers[0].locked = true), at(0), 'Exit group isolation and choose an unlocked layer to break apart a symbol.'],
    ['group isolation', () => {}, at(0, ['i'], ['g']), 'Exit group isolation and choose an unlocked layer to break apart a symbol.'],
    ['two selected shapes', () => {}, at(0, ['i', 'a']), 'Select a symbol instance.'],
    ['a plain shape', () => {}, at(0, ['a']), 'Select a symbol instance.'],
  ])('refuses %s', (_case, prepare, target, message) => {
    const project = fixture();
    prepare(project);
    const before = JSON.stringify(project);
    expect(() => breakApartSelected(project, target)).toThrow(message);
    expect(JSON.stringify(project)).toBe(before);
  });
});

describe('instance settings', () => {
  it.each([
    ['loop from frame 5', 'loop', 4, true, { mode: 'loop', firstFrame: 4 }],
    ['a single frame', 'single', 0, true, { mode: 'single', firstFrame: 0 }],
    ['the playback it already has', 'loop', 0, false, { mode: 'loop', firstFrame: 0 }],
  ] as const)('sets playback: %s', (_case, mode, first, changed, expected) => {
    const project = fixture();
    project.layers[0].keys[0].shapes[1].symbolPlayback = { mode: 'loop', firstFrame: 0 };
    expect(setInstancePlayback(project, at(0), mode, first)).toBe(changed);
    expect(project.layers[0].keys[0].shapes[1].symbolPlayback).toEqual(expected);
  });

  it.each([
    ['an unknown mode', 'bounce', 0],
    ['a first frame past 9,999', 'loop', 10_000],
    ['a fractional first frame', 'once', 1.5],
  ])('refuses playback with %s', (_case, mode, first) => {
    expect(() => setInstancePlayback(fixture(), at(0), mode as 'loop', first)).toThrow('Choose loop, once, single or movie playback and a first frame from 1 to 10000.');
  });

  /** "i" of "plain" on keys 0 and 10 with a graphic-clock live span between them. */
  function spanned(endInstance: Shape): Project {
    const project = fixture();
    project.symbols!.push(symbol('other', [rect('o', 0, 0)]));
    project.layers[0].keys = [
      { frame: 0, shapes: [instance('i', 'plain')] },
      { frame: 10, shapes: [endInstance] },
    ];
    project.layers[0].liveMotionSpans = [{ id: 'live', start: 0, end: 10, ease: 'linear', symbolContinuity: 'graphics' } as never];
    return project;
  }

  it('cuts the graphic clock at the keys a graphic live span starts or ends on', () => {
    const project = spanned(instance('i', 'plain', undefined, { x: 20 }));
    setInstancePlayback(project, at(10), 'once', 2);
    expect(project.layers[0].keys[1].shapes[0].symbolPlayback).toEqual({ mode: 'once', firstFrame: 2, keyframeCut: true });
    const starting = spanned(instance('i', 'plain', undefined, { x: 20 }));
    setInstancePlayback(starting, at(0), 'single', 1);
    expect(starting.layers[0].keys.map((key) => key.shapes[0].symbolPlayback)).toEqual([
      { mode: 'single', firstFrame: 1 },
      { mode: 'loop', firstFrame: 0, keyframeCut: true },
    ]);
  });

  it('refuses a graphic clock change whose span ends on another symbol', () => {
    expect(() => setInstancePlayback(spanned(instance('i', 'other')), at(0), 'single', 1)).toThrow('The next graphic tween key changed.');
  });

  it.each([
    ['trims the name', '  hero  ', true, 'hero'],
    ['removes an empty name', '   ', true, undefined],
    ['keeps the same name', 'old', false, 'old'],
  ])('names an instance: %s', (_case, name, changed, expected) => {
    const project = fixture();
    project.layers[0].keys[0].shapes[1].instanceName = 'old';
    expect(renameSymbolInstance(project, at(0), name)).toBe(changed);
    expect(project.layers[0].keys[0].shapes[1].instanceName).toBe(expected);
  });

  it('refuses an instance name over 200 characters', () => {
    expect(() => renameSymbolInstance(fixture(), at(0), 'n'.repeat(201))).toThrow('Enter an instance name of at most 200 characters.');
  });

  it('swaps the definition only to an existing one', () => {
    const project = fixture();
    expect(() => swapSymbolInstance(project, at(0), 'gone')).toThrow('Missing symbol definition.');
    expect(swapSymbolInstance(project, at(0), 'plain')).toBe(false);
    expect(swapSymbolInstance(project, at(0), 'walk')).toBe(true);
    expect(project.layers[0].keys[0].shapes[1].symbolId).toBe('walk');
  });

  it('refuses instance edits on a hidden layer', () => {
    const project = fixture();
    project.layers[0].visible = false;
    expect(() => renameSymbolInstance(project, at(0), 'x')).toThrow('Choose a visible unlocked object layer.');
  });
});
