// Bundled into one script for the instance artwork check: an editing stage
// showing several turned, scaled, half transparent and nested instances of an
// animated symbol, repainted over and over (other zooms, other frames, back
// again), against a stage given a fresh copy of the same document that
// paints it once; and a zoomed-in stage whose edges cut through instances,
// against the same artwork drawn shape by shape under the same view. The
// canvases are compared byte by byte.
import { rectangle } from '../../frontend/document/fixtures/fixtures';
import { createEditorStore } from '../../frontend/document/editorStore';
import { setCurrentFrame } from '../../frontend/document/editorView';
import type { Project, Shape, SymbolDefinition } from '../../frontend/document/records';
import { mountEditingStage } from '../../frontend/stage/editingStage';
import { frameArtwork } from '../../frontend/stage/frameArtwork';
import { drawShape } from '../../frontend/stage/renderShape';
import { stageViewMatrix } from '../../frontend/stage/stageView';

const COLOURS = ['#d9480f', '#2b8a3e', '#1864ab', '#862e9c', '#e67700', '#0b7285'];

function artwork(prefix: string, turn: number): Shape[] {
  return COLOURS.map((fill, index) =>
    rectangle(`${prefix}${index}`, {
      kind: index % 2 === 0 ? 'rectangle' : 'ellipse',
      x: 3 + index * 7.3,
      y: 2 + (index % 3) * 6.1,
      width: 14 + index,
      height: 11,
      rotation: turn + index * 17,
      fill,
      stroke: '#212529',
      strokeWidth: index % 3 === 0 ? 1.5 : 0,
      opacity: index % 2 === 0 ? 1 : 0.7,
    }),
  );
}

function instance(id: string, symbolId: string, x: number, y: number, extra: Partial<Shape> = {}): Shape {
  return { ...rectangle(id), kind: 'symbol', symbolId, x, y, width: 60, height: 36, strokeWidth: 0, ...extra };
}

function project(): Project {
  const clip: SymbolDefinition = { id: 'clip', name: 'Clip', width: 60, height: 36, shapes: artwork('a', 0), timeline: { duration: 10, keys: [{ frame: 4, shapes: artwork('b', 40) }] } };
  const nest: SymbolDefinition = { id: 'nest', name: 'Nest', width: 80, height: 50, shapes: [instance('deep', 'clip', 10, 8, { rotation: 25, opacity: 0.8 })] };
  const placed = [
    ...Array.from({ length: 8 }, (_, i) => instance(`i${i}`, 'clip', 10 + (i % 4) * 47.5, 12 + Math.floor(i / 4) * 44.25, { rotation: i * 9, width: 60 + i * 3, opacity: i % 3 === 0 ? 0.6 : 1 })),
    instance('n1', 'nest', 40, 110, { width: 120, height: 75 }),
    instance('n2', 'nest', 170, 100, { rotation: -30, width: 80, height: 50 }),
  ];
  return {
    schemaVersion: 60,
    id: 'instances',
    name: 'instances',
    width: 300,
    height: 200,
    fps: 24,
    background: '#f1f3f5',
    duration: 12,
    layers: [{ id: 'art', name: 'art', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes: placed }] }],
    assets: [],
    symbols: [clip, nest],
  };
}

function mount(document: Project) {
  const host = globalThis.document.createElement('div');
  host.style.cssText = 'position:fixed;left:0;top:0;width:420px;height:300px';
  globalThis.document.body.append(host);
  const store = createEditorStore(document);
  const stage = mountEditingStage(host, store);
  const pixels = () => {
    stage.repaint();
    if (stage.error.value) throw new Error(stage.error.value);
    return stage.canvas.getContext('2d')!.getImageData(0, 0, stage.canvas.width, stage.canvas.height).data;
  };
  const close = () => {
    stage.dispose();
    host.remove();
  };
  return { store, stage, pixels, close };
}

export interface InstanceFrameComparison {
  frame: number;
  differing: number;
  painted: number;
}

export async function runInstanceArtwork(): Promise<{ comparisons: InstanceFrameComparison[]; framesDiffer: boolean }> {
  const text = JSON.stringify(project());
  const kept = mount(JSON.parse(text));
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const comparisons: InstanceFrameComparison[] = [];
  const shown: Uint8ClampedArray[] = [];
  try {
    // Every frame shown once first, so the checked repaints are repaints.
    for (const frame of [0, 5, 0]) {
      setCurrentFrame(kept.store, frame);
      kept.pixels();
    }
    for (const frame of [0, 5]) {
      setCurrentFrame(kept.store, frame);
      kept.stage.view.zoom.value = 1.5;
      kept.pixels();
      kept.stage.view.zoom.value = 1;
      const a = kept.pixels();
      const fresh = mount(JSON.parse(text));
      try {
        setCurrentFrame(fresh.store, frame);
        const b = fresh.pixels();
        let differing = 0;
        let painted = 0;
        for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) differing += 1;
        for (let i = 0; i < b.length; i += 4) if (b[i] !== b[0] || b[i + 1] !== b[1] || b[i + 2] !== b[2]) painted += 1;
        comparisons.push({ frame, differing: a.length === b.length ? differing : -1, painted });
        shown.push(a);
      } finally {
        fresh.close();
      }
    }
  } finally {
    kept.close();
  }
  const framesDiffer = shown[0].some((value, i) => value !== shown[1][i]);
  return { comparisons, framesDiffer };
}

/**
 * Zoomed in three times and panned, so the stage fills the canvas and its
 * edges cut through some instances while others lie wholly outside: the
 * stage's pixels against the frame's artwork drawn shape by shape over the
 * background under the same view, away from the rulers.
 */
export async function runZoomedView(): Promise<{ differing: number; painted: number }> {
  const document = JSON.parse(JSON.stringify(project())) as Project;
  const kept = mount(document);
  await new Promise((resolve) => requestAnimationFrame(resolve));
  try {
    const zoom = 3;
    const pan = { x: 37.5, y: -61.25 };
    kept.stage.view.zoom.value = zoom;
    kept.stage.view.pan.value = pan;
    const a = kept.pixels();
    const { width, height } = kept.stage.canvas;
    const reference = new OffscreenCanvas(width, height);
    const context = reference.getContext('2d')!;
    context.setTransform(...(stageViewMatrix({ width, height }, document, zoom, pan, 0).matrix as [number, number, number, number, number, number]));
    context.fillStyle = document.background;
    context.fillRect(0, 0, document.width, document.height);
    for (const shape of frameArtwork(document, 0)) drawShape(context, shape, []);
    const b = context.getImageData(0, 0, width, height).data;
    let differing = 0;
    let painted = 0;
    const margin = 30;
    for (let y = margin; y < height; y += 1) {
      for (let x = margin; x < width; x += 1) {
        const at = (y * width + x) * 4;
        for (let k = 0; k < 4; k += 1) if (a[at + k] !== b[at + k]) differing += 1;
        if (b[at] !== 0xf1 || b[at + 1] !== 0xf3 || b[at + 2] !== 0xf5) painted += 1;
      }
    }
    return { differing, painted };
  } finally {
    kept.close();
  }
}
