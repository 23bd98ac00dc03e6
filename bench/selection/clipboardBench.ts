// Timings of copy and paste of 1,000 selected shapes (Brush-like paths of 40
// samples, every fourth pair grouped) on an object layer: the tab's own
// clipboard (Copy, then Paste as one undo step) and the system clipboard's
// Tavrin Artwork JSON (writing the text, then reading it back and pasting it
// as one undo step), and cross-layer Copy and Paste of the same shapes split
// over two layers, each run undone before the next.
import { undoEdit } from '../../frontend/document/editPipeline';
import { createEditorStore, type EditorStore } from '../../frontend/document/editorStore';
import { setSelection } from '../../frontend/document/editorView';
import type { Project, Shape } from '../../frontend/document/records';
import type { ClipboardAccess } from '../../frontend/host/systemClipboard';
import { copySelection, pasteShapes } from '../../frontend/selection/artworkClipboardCommands';
import { copySelectionToClipboard, pasteFromSystemClipboard } from '../../frontend/selection/systemClipboard';
import { allExposedItems, editCrossLayerArtwork } from '../../frontend/selection/crossLayerSelection';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function shapesOf(count: number): Shape[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `shape-${index}`,
    kind: 'path',
    x: (index * 7) % 900,
    y: (index * 13) % 500,
    width: 40,
    height: 20,
    rotation: 0,
    fill: '#6d5efc',
    stroke: '#292444',
    strokeWidth: 2,
    points: Array.from({ length: 40 }, (_, i) => ({ x: i, y: (i * 7) % 20, pressure: 0.5 })),
    ...(index % 4 < 2 ? { groups: [`group-${Math.floor(index / 4)}`] } : {}),
  })) as Shape[];
}

function storeOf(count: number): EditorStore {
  const project = {
    schemaVersion: 59,
    id: 'bench',
    name: 'Clipboard',
    width: 960,
    height: 540,
    fps: 24,
    duration: 48,
    background: '#ffffff',
    layers: [{ id: 'layer-1', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: shapesOf(count) }] }],
    assets: [],
  } as unknown as Project;
  const store = createEditorStore(project);
  setSelection(store, project.layers[0].keys[0].shapes.map((shape) => shape.id));
  return store;
}

export interface ClipboardBenchRow {
  count: number;
  runs: number;
  copy: number;
  paste: number;
  jsonCopy: number;
  jsonPaste: number;
  jsonCharacters: number;
  /** Cross-layer selection: the same shapes split over two object layers, all picked. */
  crossCopy: number;
  crossPaste: number;
}

/** Copy and Paste of cross-layer selection over the store's shapes split between two layers. */
function crossLayerTimings(count: number, runs: number): { crossCopy: number; crossPaste: number } {
  const store = storeOf(count);
  const project = structuredClone(store.state.document.value) as Project;
  const shapes = project.layers[0].keys[0].shapes;
  const half = Math.floor(shapes.length / 2) - (Math.floor(shapes.length / 2) % 4);
  project.layers = [
    { ...project.layers[0], keys: [{ frame: 0, shapes: shapes.slice(0, half) }] },
    { ...project.layers[0], id: 'layer-2', name: 'Layer 2', keys: [{ frame: 0, shapes: shapes.slice(half) }] },
  ];
  const split = createEditorStore(project);
  const items = allExposedItems(project, 0);
  const copy: number[] = [];
  const paste: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    let start = performance.now();
    editCrossLayerArtwork(split, { kind: 'copy' }, items);
    copy.push(performance.now() - start);
    start = performance.now();
    if (editCrossLayerArtwork(split, { kind: 'paste' }) !== true) throw new Error('The cross-layer paste did not run.');
    paste.push(performance.now() - start);
    undoEdit(split);
  }
  return { crossCopy: median(copy), crossPaste: median(paste) };
}

export async function runClipboardBench(count = 1000, runs = 9): Promise<ClipboardBenchRow> {
  const store = storeOf(count);
  const selection = store.state.selection.value;
  const copy: number[] = [];
  const paste: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    let start = performance.now();
    copySelection(store, false);
    copy.push(performance.now() - start);
    start = performance.now();
    const pasted = pasteShapes(store, 'paste');
    paste.push(performance.now() - start);
    if (pasted?.ids.length !== count) throw new Error('The paste did not add every shape.');
    undoEdit(store);
    setSelection(store, selection);
  }
  let text = '';
  const access: ClipboardAccess = { writeText: async (value) => void (text = value), readText: async () => text };
  const situation = { blocked: false, fill: '#000000', stroke: '#000000' };
  const jsonCopy: number[] = [];
  const jsonPaste: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    let start = performance.now();
    await copySelectionToClipboard(store, 'artwork', situation, access);
    jsonCopy.push(performance.now() - start);
    start = performance.now();
    const pasted = await pasteFromSystemClipboard(store, 'artwork', situation, access);
    jsonPaste.push(performance.now() - start);
    if (pasted.ids.length !== count) throw new Error('The Artwork JSON paste did not add every shape.');
    undoEdit(store);
    setSelection(store, selection);
  }
  return { count, runs, copy: median(copy), paste: median(paste), jsonCopy: median(jsonCopy), jsonPaste: median(jsonPaste), jsonCharacters: text.length, ...crossLayerTimings(count, runs) };
}
