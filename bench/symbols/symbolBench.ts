// Symbol benchmarks bundled into a page by run.mjs: entering and leaving the
// in-place editing of a symbol of 5,000 shapes inside a document of 10,000
// shapes (from the opened session: the scene built and installed in the tab
// with the document parked; saved back as the scope does: the change
// found, the definition and drafts taken from the scene and applied through
// the session's timeline road; or cancelled),
// and the editing stage drawing 200 instances of a 100-shape movie clip.
import { signal } from '../../frontend/node_modules/@preact/signals';
import { captureTabDocument, loadDocument, mutatedDocument, restoreTabState } from '../../frontend/document/editPipeline';
import { createEditorStore } from '../../frontend/document/editorStore';
import { setCurrentFrame } from '../../frontend/document/editorView';
import type { Project, Shape, SymbolDefinition } from '../../frontend/document/records';
import { mountEditingStage } from '../../frontend/stage/editingStage';
import { definitionFromSymbolScene, ownedSceneDrafts, sceneChanged, symbolSceneFromDefinition } from '../../frontend/symbols/symbolScene';
import { applySymbolTimeline, editInstanceInPlace, type SymbolEditSession, type SymbolSessionHost } from '../../frontend/symbols/symbolSession';

function seeded(): () => number {
  let seed = 12345;
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

function shapes(count: number, prefix: string, size: number): Shape[] {
  const random = seeded();
  return Array.from({ length: count }, (_, i) => ({
    id: `${prefix}${i}`,
    kind: (['rectangle', 'ellipse'] as const)[i % 2],
    x: random() * size,
    y: random() * size * 0.6,
    width: 4 + random() * 30,
    height: 4 + random() * 30,
    rotation: 0,
    strokeWidth: 0,
    fill: `#${Math.floor(random() * 0xffffff).toString(16).padStart(6, '0')}`,
    stroke: '#000000',
    points: [],
  }));
}

function instance(id: string, symbolId: string, x: number, y: number, size: number, movie: boolean): Shape {
  const shape: Shape = { id, kind: 'symbol', symbolId, x, y, width: size, height: size * 0.6, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] };
  if (movie) shape.symbolPlayback = { mode: 'movie', firstFrame: 0 };
  return shape;
}

function document(layers: Project['layers'], symbols: SymbolDefinition[]): Project {
  return { schemaVersion: 60, id: 'bench', name: 'bench', width: 960, height: 540, fps: 24, background: '#ffffff', duration: 1, layers, assets: [], symbols };
}

function median(values: number[]): number {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

export interface InPlaceFigures {
  documentShapes: number;
  symbolShapes: number;
  rounds: number;
  enterMs: number;
  saveMs: number;
  cancelMs: number;
}

/** 5,000 shapes on the stage and a symbol of 5,000 placed once; median ms of enter, save-and-return and cancel. */
export function inPlaceBench(rounds = 9): InPlaceFigures {
  const definition: SymbolDefinition = { id: 'big', name: 'Big', width: 600, height: 360, shapes: shapes(5000, 'b', 600) };
  const project = document(
    [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: [...shapes(4999, 's', 900), instance('placed', 'big', 100, 50, 600, false)] }] }],
    [definition],
  );
  const store = createEditorStore(project);
  const session = signal<SymbolEditSession | null>(null);
  const host: SymbolSessionHost = { store, session, blocked: () => null, inPlaceScope: () => false };
  const enter: number[] = [];
  const save: number[] = [];
  const cancel: number[] = [];
  for (let round = 0; round < rounds + 2; round += 1) {
    for (const leave of ['save', 'cancel'] as const) {
      store.state.selection.value = ['placed'];
      const open = editInstanceInPlace(host, 'placed', { x: 0, y: 0, zoom: 1 })!;
      const begin = performance.now();
      // Entering: the scene built from the definition and installed with the document parked.
      const document = store.state.document.peek();
      const scene = symbolSceneFromDefinition(document, open.definition, open.context)!;
      const parked = captureTabDocument(store);
      session.value = null;
      loadDocument(store, scene.project, null, null);
      setCurrentFrame(store, 0);
      const entered = performance.now();
      // One edit in the scene as the editor makes it (a mutation of the frozen scene): its first shape moved.
      const edited = mutatedDocument(store.state.document.peek(), (draft) => {
        draft.layers[0].keys[0].shapes[0].x += round + 1;
      });
      const leaving = performance.now();
      if (leave === 'save') {
        if (!sceneChanged(scene.initial, edited)) throw new Error('The edit did not change the scene.');
        const written = definitionFromSymbolScene(open.definition, scene.initial, edited);
        const drafts = ownedSceneDrafts(scene.initial, edited);
        restoreTabState(store, parked);
        session.value = open;
        const message = applySymbolTimeline(host, written, drafts);
        if (message !== null) throw new Error(message);
      } else {
        restoreTabState(store, parked);
      }
      const left = performance.now();
      if (round >= 2) {
        enter.push(entered - begin);
        (leave === 'save' ? save : cancel).push(left - leaving);
      }
    }
  }
  return { documentShapes: 10_000, symbolShapes: 5000, rounds, enterMs: median(enter), saveMs: median(save), cancelMs: median(cancel) };
}

export interface InstanceFigures {
  instances: number;
  shapesPerClip: number;
  canvas: string;
  repaintMs: number;
  fps: number;
  frames: number;
}

/**
 * 200 instances of a 100-shape movie clip on the editing stage, mounted in
 * a host element of the page: ms per full repaint (each with a new zoom, so
 * no raster is reused) and the frames drawn over 5 s when every animation
 * frame repaints everything.
 */
export async function instanceBench(seconds = 5): Promise<InstanceFigures> {
  const clip: SymbolDefinition = { id: 'clip', name: 'Clip', width: 60, height: 36, shapes: shapes(100, 'c', 60), defaultPlayback: 'movie', timeline: { duration: 24, keys: [{ frame: 12, shapes: shapes(100, 'd', 60) }] } };
  const placed = Array.from({ length: 200 }, (_, i) => instance(`i${i}`, 'clip', (i % 20) * 46, Math.floor(i / 20) * 52, 60, true));
  const store = createEditorStore(document([{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: placed }] }], [clip]));
  const host = globalThis.document.createElement('div');
  host.style.cssText = 'position:fixed;left:0;top:0;width:1440px;height:900px';
  globalThis.document.body.append(host);
  const stage = mountEditingStage(host, store);
  await new Promise((resolve) => requestAnimationFrame(resolve));
  try {
    stage.repaint();
    const rounds = 30;
    const start = performance.now();
    for (let i = 0; i < rounds; i += 1) {
      stage.view.zoom.value = i % 2 === 0 ? 1.0001 : 1;
      stage.repaint();
    }
    stage.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
    const repaintMs = (performance.now() - start) / rounds;
    if (stage.error.value) throw new Error(stage.error.value);
    const frames = await new Promise<number>((resolve) => {
      let count = 0;
      const began = performance.now();
      const step = (now: number) => {
        if (now - began >= seconds * 1000) {
          resolve(count);
          return;
        }
        count += 1;
        stage.view.zoom.value = count % 2 === 0 ? 1.0001 : 1;
        stage.repaint();
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    return { instances: 200, shapesPerClip: 100, canvas: `${stage.canvas.width} × ${stage.canvas.height}`, repaintMs, fps: frames / seconds, frames };
  } finally {
    stage.dispose();
    host.remove();
  }
}
