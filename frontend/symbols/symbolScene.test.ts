import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { definitionFromSymbolScene, ownedSceneDrafts, stageMapping, symbolSceneFromDefinition, type SymbolSceneProject } from './symbolScene';

function rect(id: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [], ...extra };
}

function documentWith(definition: SymbolDefinition): Project {
  const document = createProject();
  document.fps = 30;
  document.symbols = [definition];
  return document;
}

const still = (extra: Partial<SymbolDefinition> = {}): SymbolDefinition => ({ id: 'sym', name: 'Crate', width: 40.2, height: 20, shapes: [rect('a')], ...extra });

describe('symbolSceneFromDefinition', () => {
  it('makes a document of the symbol: its layers, a whole-unit stage and copies of the library', () => {
    const document = documentWith(still());
    const scene = symbolSceneFromDefinition(document, document.symbols![0])!;
    expect(scene.project).toMatchObject({ name: 'Crate', width: 41, height: 20, fps: 30, duration: 1 });
    expect(scene.project.id).not.toBe(document.id);
    expect(scene.project.layers.map((layer) => [layer.id, layer.name, layer.drawingMode])).toEqual([['@base', 'Artwork', 'merge']]);
    expect(scene.project.symbols).toEqual(document.symbols);
    expect(scene.initial).toEqual(scene.project);
  });

  it.each([
    ['a symbol 10,000 units wide opens a scene 8,192 wide', still({ width: 10_000 }), 8192],
    ['an empty symbol still has a stage of 1', still({ width: 0 }), 1],
  ])('%s', (_case, definition, width) => {
    expect(symbolSceneFromDefinition(documentWith(definition), definition)!.project.width).toBe(width);
  });

  it('draws layers holding instances, text or groups as objects', () => {
    const definition = still({ shapes: [rect('a', { groups: ['g'] })] });
    expect(symbolSceneFromDefinition(documentWith(definition), definition)!.project.layers[0].drawingMode).toBe('object');
  });

  it.each([
    ['a negative size', still({ width: -1 }), undefined],
    ['a singular placement', still(), [0, 0, 0, 1, 5, 5]],
  ])('cannot show %s', (_case, definition, matrix) => {
    const context = matrix ? { initialFrame: 0, artworkFrame: 0, matrix, under: [], over: [], underOutline: [], overOutline: [], width: 100, height: 100, background: '#ffffff', opacity: 1 } : undefined;
    expect(symbolSceneFromDefinition(documentWith(definition), definition, context as never)).toBeNull();
  });
});

describe('stageMapping', () => {
  it.each([
    ['a uniform scale and quarter turn', [0, 2, -2, 0, 10, 20], { scale: 2, aspect: 1, shear: 0, rotation: 90 }],
    ['a stretch', [1, 0, 0, 3, 0, 0], { scale: 1, aspect: 3, shear: 0, rotation: 0 }],
    ['a shear', [1, 0, 0.5, 1, 0, 0], { scale: 1, aspect: 1, shear: 0.5, rotation: 0 }],
  ] as const)('takes apart %s', (_case, matrix, expected) => {
    const mapping = stageMapping([...matrix])!;
    for (const [field, value] of Object.entries(expected)) expect(mapping[field as keyof typeof expected]).toBeCloseTo(value);
    expect(mapping.inverse[4]).toBeCloseTo(matrix[0] === 0 ? -10 : 0);
  });
});

describe('definitionFromSymbolScene', () => {
  function edited(definition: SymbolDefinition, change: (scene: Project) => void) {
    const document = documentWith(definition);
    const scene = symbolSceneFromDefinition(document, definition)!;
    const current = cloneJson(scene.project);
    change(current);
    return () => definitionFromSymbolScene(definition, scene.initial, current);
  }

  it('takes the base layer\'s first key as artwork and gives a timeline only when needed', () => {
    expect(edited(still(), (scene) => scene.layers[0].keys[0].shapes.push(rect('b')))()).toEqual({ ...still(), shapes: [rect('a'), rect('b')] });
    const animated = edited(still(), (scene) => {
      scene.duration = 5;
      scene.layers[0].keys.push({ frame: 3, shapes: [rect('c')] });
      scene.layers.push({ id: 'top', name: 'Top', visible: true, locked: false, drawingMode: 'merge', keys: [{ frame: 0, shapes: [] }] });
    })();
    expect(animated.timeline).toEqual({
      duration: 5,
      keys: [{ frame: 3, shapes: [rect('c')] }],
      layers: [{ id: 'top', name: 'Top', visible: true, locked: false, drawingMode: 'merge', keys: [{ frame: 0, shapes: [] }] }],
    });
  });

  it('writes a base layer only when the definition had one or it differs from the default', () => {
    expect(edited(still(), () => {})().baseLayer).toBeUndefined();
    expect(edited(still(), (scene) => void (scene.layers[0].name = 'Ink'))().baseLayer).toEqual({ name: 'Ink', visible: true, locked: false });
  });

  it.each([
    ['a changed frame rate', (scene: Project) => void (scene.fps = 12), 'This edit changes scene-level data. Undo it before saving the symbol.'],
    ['a layer in a folder', (scene: Project) => void (scene.layers[0].folderId = 'f'), 'The symbol needs its Artwork base layer, supported layer settings and at most 10,000 frames.'],
    ['a base layer moved down', (scene: Project) => scene.layers.unshift({ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] }), 'The symbol needs its Artwork base layer, supported layer settings and at most 10,000 frames.'],
    ['10,001 frames', (scene: Project) => void (scene.duration = 10_001), 'The symbol needs its Artwork base layer, supported layer settings and at most 10,000 frames.'],
  ])('refuses %s', (_case, change, message) => {
    expect(edited(still(), change)).toThrow(message);
  });

  it('refuses button states outside the timeline', () => {
    const button = still({ buttonStates: { up: 0, over: 0, down: 0, hit: 3 }, timeline: { duration: 4, keys: [] } });
    expect(edited(button, (scene) => void (scene.duration = 3))).toThrow('Keep all mapped Button state frames within the timeline.');
  });
});

describe('ownedSceneDrafts', () => {
  const scene = () => symbolSceneFromDefinition(documentWith(still()), still())!;

  it('answers the symbols made inside the scene and the bitmaps appended to it', () => {
    const built = scene();
    const current = cloneJson(built.project);
    current.symbols!.push({ id: 'inner', name: 'Inner', width: 10, height: 10, shapes: [rect('i')] });
    current.libraryLinks = [{ kind: 'symbol', id: 'inner', name: 'Inner' }];
    current.assets.push({ id: 'img', path: 'assets/img.png', bitmap: { width: 1, height: 1, dataUrl: 'data:image/png;base64,AA==' } } as never);
    const drafts = ownedSceneDrafts(built.initial, current);
    expect(drafts.nested.map((symbol) => symbol.id)).toEqual(['inner']);
    expect(drafts.bitmaps.map((asset) => asset.id)).toEqual(['img']);
  });

  it('answers the drafts of listed symbols, whose artwork and timeline may change', () => {
    const built = scene();
    const current = cloneJson(built.project) as SymbolSceneProject;
    current.symbols![0].shapes = [rect('z')];
    current.symbols![0].timeline = { duration: 2, keys: [] };
    current.symbolSceneNestedIds = ['sym'];
    expect(ownedSceneDrafts(built.initial, current).nested.map((symbol) => symbol.shapes[0].id)).toEqual(['z']);
  });

  it.each([
    ['an empty list', []],
    ['a repeated id', ['sym', 'sym']],
    ['a missing symbol', ['gone']],
  ])('refuses a nested ownership list with %s', (_case, ids) => {
    const built = scene();
    const current = { ...built.project, symbolSceneNestedIds: ids };
    expect(() => ownedSceneDrafts(built.initial, current)).toThrow('Invalid nested symbol draft ownership.');
  });

  it.each([
    ['an edit of a library symbol', (p: Project) => void (p.symbols![0].name = 'Other'), 'This edit changes unowned library data.'],
    ['a renamed listed symbol', (p: SymbolSceneProject) => void ((p.symbols![0].name = 'Other'), (p.symbolSceneNestedIds = ['sym'])), 'This edit changes unowned library data.'],
    ['a new library folder', (p: Project) => void (p.libraryFolders = [{ id: 'f', name: 'F' }]), 'This edit changes unowned library data.'],
    ['an appended sound', (p: Project) => void p.assets.push({ id: 'snd', path: 'assets/a.wav', audio: {} } as never), 'The symbol draft changes unowned bitmap data.'],
  ])('refuses %s', (_case, change, message) => {
    const built = scene();
    const current = cloneJson(built.project);
    change(current);
    expect(() => ownedSceneDrafts(built.initial, current)).toThrow(message);
  });
});
