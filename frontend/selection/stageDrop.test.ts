import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import { createProject, keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { beginLibraryDrag, LIBRARY_DRAG_TYPE } from './libraryDrag';
import type { ImportedItem } from './libraryImport';
import { dropOnStage, type StageDropEnvironment } from './stageDrop';
import { svgArtwork, SVG_NAMESPACE, type SvgNode } from './svgArtwork';

const PNG_URL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR4nGNgYPj/nwEZEBIAAPnGA/0+9uUXAAAAAElFTkSuQmCC';

function project(mode: 'object' | 'merge', extra: Partial<Project> = {}): Project {
  const base = createProject('Drops');
  base.layers[0].drawingMode = mode;
  return { ...base, ...extra };
}

const element = (localName: string, attributes: Record<string, string>, children: SvgNode[] = []): SvgNode => ({
  namespaceURI: SVG_NAMESPACE,
  localName,
  attributeNames: Object.keys(attributes),
  attribute: (name) => (Object.hasOwn(attributes, name) ? attributes[name] : null),
  children,
});

/** Reads "name.svg" as a 20 × 10 symbol, anything else as a 4 × 2 bitmap. */
async function readFile(file: File): Promise<ImportedItem> {
  if (file.name.endsWith('.svg')) {
    const artwork = svgArtwork(element('svg', { width: '20', height: '10' }, [element('rect', { width: '20', height: '10', rx: '3' })]));
    return { kind: 'symbol', symbol: { id: `symbol-${file.name}`, name: file.name.slice(0, -4), width: artwork.width, height: artwork.height, shapes: artwork.shapes } };
  }
  return { kind: 'bitmap', asset: { id: `bitmap-${file.name}`, path: `assets/bitmaps/bitmap-${file.name}.json`, bitmap: { name: file.name, width: 4, height: 2, dataUrl: PNG_URL } } };
}

function environment(extra: Partial<StageDropEnvironment> = {}) {
  const chosen: string[] = [];
  const env: StageDropEnvironment = { blocked: false, working: false, libraryFolder: '', selectTool: () => chosen.push('select'), readFile, ...extra };
  return { env, chosen };
}

function fileDrop(...names: string[]): DragEvent {
  const files = names.map((name) => new File(['x'], name));
  return { dataTransfer: { types: ['Files'], files, getData: () => '' }, preventDefault() {} } as unknown as DragEvent;
}

function libraryDrop(token: string): DragEvent {
  return { dataTransfer: { types: [LIBRARY_DRAG_TYPE], files: [], getData: (type: string) => (type === LIBRARY_DRAG_TYPE ? token : '') }, preventDefault() {} } as unknown as DragEvent;
}

const centres = (shapes: readonly Shape[]) => shapes.map((shape) => [shape.x + shape.width / 2, shape.y + shape.height / 2]);

describe('dropping onto the stage', () => {
  it('imports three dropped images into the library and centres them on the drop point, +16 and +32', async () => {
    const store = createEditorStore(project('object'));
    const { env, chosen } = environment();
    expect(await dropOnStage(fileDrop('a.png', 'b.svg', 'c.png'), store, { x: 100, y: 50 }, env)).toBe(true);
    const document = store.state.document.value;
    const placed = document.layers[0].keys[0].shapes;
    expect(centres(placed)).toEqual([[100, 50], [116, 66], [132, 82]]);
    expect(placed.map((shape) => shape.kind)).toEqual(['rectangle', 'symbol', 'rectangle']);
    expect(placed[0].bitmap).toEqual({ assetId: 'bitmap-a.png', x: 0, y: 0, width: 4, height: 2 });
    expect(document.libraryLinks?.map((link) => link.name)).toEqual(['a', 'b', 'c']);
    expect(store.state.selection.value).toEqual(placed.map((shape) => shape.id));
    expect(store.state.undoLabel.value).toBe('Import and place images');
    expect(chosen).toEqual(['select']);
    validateProject(document);
  });

  it('puts artwork dropped onto a merge layer on a new "Placed artwork" layer above it, at a new key of the frame', async () => {
    const store = createEditorStore(project('merge', { duration: 10, layers: [{ ...createProject().layers[0], id: 'below', name: 'Below' }, { ...createProject().layers[0], id: 'paint', name: 'Paint', drawingMode: 'merge' }] }));
    const { env } = environment();
    setActiveLayer(store, 'paint');
    setCurrentFrame(store, 4);
    await dropOnStage(fileDrop('a.png'), store, { x: 10, y: 10 }, env);
    const layers = store.state.document.value.layers;
    expect(layers.map((layer) => layer.name)).toEqual(['Below', 'Paint', 'Placed artwork']);
    expect(layers[2]).toMatchObject({ drawingMode: 'object' });
    expect(keyAtFrame(layers[2], 4).frame).toBe(4);
    expect(keyAtFrame(layers[2], 4).shapes).toHaveLength(1);
    expect(store.state.activeLayerId.value).toBe(layers[2].id);
  });

  it('places dragged library items as an instance, a bitmap and an audio clip', async () => {
    const art = { id: 'art', kind: 'rectangle' as const, x: 0, y: 0, width: 10, height: 20, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
    const symbol = { id: 'hero', name: 'Hero', width: 10, height: 20, shapes: [art], defaultPlayback: 'movie' as const };
    const assets = [
      { id: 'paper', path: 'assets/bitmaps/paper.json', bitmap: { name: 'Paper', width: 4, height: 2, dataUrl: PNG_URL } },
      { id: 'beep', path: 'assets/audio/beep.wav', audio: { name: 'Beep', format: 'pcm16-wav' as const, sampleRate: 8000, channels: 1 as const, frames: 8 } },
    ];
    const store = createEditorStore(project('object', { symbols: [symbol], assets, duration: 10 }));
    const state = store.state;
    const token = beginLibraryDrag(['symbol:hero', 'bitmap:paper', 'audio:beep'], state.document.value.id, state.revision.value);
    await dropOnStage(libraryDrop(token), store, { x: 50, y: 50 }, environment().env);
    const document = state.document.value;
    expect(state.notice.value).toBe('');
    const shapes = document.layers[0].keys[0].shapes;
    expect(shapes.map((shape) => [shape.kind, shape.x, shape.y])).toEqual([['symbol', 45, 40], ['rectangle', 64, 65]]);
    expect(shapes[0].symbolPlayback).toEqual({ mode: 'movie', firstFrame: 0 });
    expect(document.audioClips).toEqual([{ id: document.audioClips![0].id, assetId: 'beep', startFrame: 0, offsetSamples: 0, gain: 1 }]);
    expect(state.undoLabel.value).toBe('Place Library items');
  });

  it.each([
    ['a locked layer', (store: ReturnType<typeof createEditorStore>) => createEditorStore({ ...store.state.document.value, layers: [{ ...store.state.document.value.layers[0], locked: true }] }), 'Choose an editable frame and layer before dropping artwork.'],
    ['a hidden layer', (store: ReturnType<typeof createEditorStore>) => createEditorStore({ ...store.state.document.value, layers: [{ ...store.state.document.value.layers[0], visible: false }] }), 'Choose an editable frame and layer before dropping artwork.'],
  ])('refuses a drop onto %s', async (_case, make, message) => {
    const store = make(createEditorStore(project('object')));
    await expect(dropOnStage(fileDrop('a.png'), store, { x: 0, y: 0 }, environment().env)).rejects.toThrow(message);
  });

  it('refuses a drop while the stage is held, and a library drag made at another revision', async () => {
    const store = createEditorStore(project('object', { symbols: [{ id: 'hero', name: 'Hero', width: 1, height: 1, shapes: [] }] }));
    await expect(dropOnStage(fileDrop('a.png'), store, { x: 0, y: 0 }, environment({ blocked: true }).env)).rejects.toThrow('Choose an editable frame and layer before dropping artwork.');
    const token = beginLibraryDrag(['symbol:hero'], store.state.document.value.id, store.state.revision.value + 1);
    await expect(dropOnStage(libraryDrop(token), store, { x: 0, y: 0 }, environment().env)).rejects.toThrow('The dragged Library items changed.');
  });

  it('refuses to place files when the destination changed while they were read', async () => {
    const store = createEditorStore(project('object', { duration: 10 }));
    const { env } = environment({
      readFile: async (file) => {
        setCurrentFrame(store, 3);
        return readFile(file);
      },
    });
    await expect(dropOnStage(fileDrop('a.png'), store, { x: 0, y: 0 }, env)).rejects.toThrow('The canvas drop destination changed. Drop the artwork again.');
    expect(store.state.document.value.assets).toEqual([]);
  });
});
