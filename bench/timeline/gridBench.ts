// Timings of the painted frame grid on a large document: repainting while the
// grid scrolls through frames and rows (a 1200 × 400 canvas), and inserting and
// removing a keyframe through the edit pipeline followed by one repaint.
import { createEditorStore } from '../../frontend/document/editorStore';
import type { Layer, Project } from '../../frontend/document/records';
import { defaultCanvasThemeColors } from '../../frontend/stage/canvasThemeColors';
import { timelineRows } from '../../frontend/timeline/folders';
import { paintTimeline, type PaintContext } from '../../frontend/timeline/paintTimeline';
import { keyframeEdit, removeKeyframesEdit } from '../../frontend/timeline/timelineEdits';
import { visibleRows } from '../../frontend/timeline/timelineGrid';

const WIDTH = 1200;
const HEIGHT = 400;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function largeTimeline(layerCount: number): Project {
  const layers: Layer[] = Array.from({ length: layerCount }, (_, l) => ({
    id: `layer-${l}`,
    name: `Layer ${l + 1}`,
    visible: true,
    locked: false,
    keys: Array.from({ length: 1000 }, (_, k) => ({
      frame: k * 10,
      shapes: [{ id: `r-${l}-${k}`, kind: 'rectangle', x: k % 900, y: l % 500, width: 20, height: 10, rotation: 0, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [] }],
    })),
  })) as Layer[];
  return { schemaVersion: 59, id: 'bench', name: 'Timeline', width: 960, height: 540, fps: 24, background: '#ffffff', duration: 10_000, layers, assets: [] };
}

function painter(canvas: HTMLCanvasElement) {
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  const context = canvas.getContext('2d') as unknown as PaintContext;
  const shown = visibleRows(HEIGHT);
  return (project: Project, frameStart: number, layerStart: number) => {
    const rows = timelineRows(project).slice(layerStart, layerStart + shown);
    const byId = new Map(project.layers.map((layer) => [layer.id, layer]));
    paintTimeline(context, {
      width: WIDTH,
      height: HEIGHT,
      rows: rows.map((row) => ({ layer: row.layerId !== undefined ? byId.get(row.layerId) : undefined })),
      duration: project.duration,
      frame: frameStart + 3,
      frameLabels: [],
      frameComments: [],
      frameScripts: [],
      frameStart,
      cellWidth: 18,
      layerId: 'layer-0',
      start: frameStart + 3,
      end: frameStart + 3,
      selectedTracks: ['layer-0'],
      blockSelected: false,
      multiTrack: false,
      colors: defaultCanvasThemeColors,
    });
  };
}

/** Scrolls for `milliseconds` through animation frames, one step of frames and rows each, and answers frames per second and the median paint. */
export async function runGridScroll(layerCount: number, milliseconds = 2000) {
  const project = largeTimeline(layerCount);
  const paint = painter(document.createElement('canvas'));
  const paints: number[] = [];
  let frames = 0;
  const started = performance.now();
  await new Promise<void>((resolve) => {
    const step = () => {
      const t0 = performance.now();
      paint(project, (frames * 7) % 9_900, (frames * 3) % Math.max(1, layerCount - 10));
      paints.push(performance.now() - t0);
      frames += 1;
      if (performance.now() - started < milliseconds) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame(step);
  });
  const elapsed = performance.now() - started;
  return { layers: layerCount, fps: (frames * 1000) / elapsed, paint: median(paints), worst: Math.max(...paints) };
}

/**
 * Insert and remove a keyframe through the edit pipeline, each followed by one
 * repaint; also the edit alone, before its repaint. Medians and ranges.
 */
export function runGridEdit(layerCount: number, rounds = 21) {
  const store = createEditorStore(largeTimeline(layerCount));
  const paint = painter(document.createElement('canvas'));
  const times = { insert: [] as number[], remove: [] as number[], insertEdit: [] as number[], removeEdit: [] as number[] };
  for (let round = -3; round < rounds; round += 1) {
    const frame = 5005 + round * 10;
    const layerId = `layer-${(round + 3) % layerCount}`;
    let t0 = performance.now();
    keyframeEdit(store, 'key', layerId, frame);
    const insertEdit = performance.now() - t0;
    paint(store.state.document.value, 4990, 0);
    const insert = performance.now() - t0;
    if (store.state.undoLabel.value !== 'Insert keyframe') throw new Error(`No keyframe step: ${store.state.notice.value}`);
    t0 = performance.now();
    removeKeyframesEdit(store, { layerIds: [layerId], start: frame, end: frame });
    const removeEdit = performance.now() - t0;
    paint(store.state.document.value, 4990, 0);
    const remove = performance.now() - t0;
    if (store.state.undoLabel.value !== 'Remove keyframes') throw new Error(`No removal step: ${store.state.notice.value}`);
    if (round >= 0) {
      times.insert.push(insert);
      times.remove.push(remove);
      times.insertEdit.push(insertEdit);
      times.removeEdit.push(removeEdit);
    }
  }
  const figures = (values: number[]) => ({ median: median(values), min: Math.min(...values), max: Math.max(...values) });
  return {
    layers: layerCount,
    insert: median(times.insert),
    remove: median(times.remove),
    ranges: { insert: figures(times.insert), remove: figures(times.remove), insertEdit: figures(times.insertEdit), removeEdit: figures(times.removeEdit) },
  };
}
