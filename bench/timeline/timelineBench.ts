// Timings of timeline edits on a large document: inserting and removing a
// keyframe, deleting a frame range and duplicating a layer, each through the
// edit pipeline to its undo step, on `layers` layers of 10,000 frames with a
// key every 10 frames (one rectangle each).
import { createEditorStore } from '../../frontend/document/editorStore';
import type { Layer, Project } from '../../frontend/document/records';
import { deleteFramesEdit, duplicateLayerEdit, keyframeEdit, removeKeyframesEdit } from '../../frontend/timeline/timelineEdits';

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

export function runTimelineBench(layerCount = 200, rounds = 7) {
  const store = createEditorStore(largeTimeline(layerCount));
  const timed = (run: () => void) => {
    const start = performance.now();
    run();
    return performance.now() - start;
  };
  const insert: number[] = [];
  const remove: number[] = [];
  const range: number[] = [];
  const duplicate: number[] = [];
  for (let round = -1; round < rounds; round += 1) {
    const frame = 5005 + round * 10;
    const layerId = `layer-${(round + 1) % layerCount}`;
    const a = timed(() => keyframeEdit(store, 'key', layerId, frame));
    if (store.state.undoLabel.value !== 'Insert keyframe') throw new Error(`No keyframe step: ${store.state.notice.value}`);
    const b = timed(() => removeKeyframesEdit(store, { layerIds: [layerId], start: frame, end: frame }));
    if (store.state.undoLabel.value !== 'Remove keyframes') throw new Error(`No removal step: ${store.state.notice.value}`);
    const c = timed(() => deleteFramesEdit(store, { layerIds: [layerId], start: 100, end: 109 }));
    if (store.state.undoLabel.value !== 'Delete frames') throw new Error(`No deletion step: ${store.state.notice.value}`);
    const d = timed(() => duplicateLayerEdit(store, layerId));
    if (store.state.undoLabel.value !== 'Layer duplicate') throw new Error(`No duplication step: ${store.state.notice.value}`);
    if (round >= 0) {
      insert.push(a);
      remove.push(b);
      range.push(c);
      duplicate.push(d);
    }
  }
  return { layers: layerCount, insert: median(insert), remove: median(remove), range: median(range), duplicate: median(duplicate) };
}

/** A store over `layerCount` layers of the bench timeline, for profiles of key edits. */
export function keyEditStore(layerCount: number) {
  return createEditorStore(largeTimeline(layerCount));
}

/** Inserts and removes a keyframe `count` times on varying layers, each through the edit pipeline to its undo step. */
export function insertAndRemoveKeys(store: ReturnType<typeof createEditorStore>, count: number): void {
  const layers = store.state.document.value.layers;
  for (let i = 0; i < count; i += 1) {
    const layerId = layers[(i * 37) % layers.length].id;
    const frame = 5005 + (i % 50) * 10;
    keyframeEdit(store, 'key', layerId, frame);
    removeKeyframesEdit(store, { layerIds: [layerId], start: frame, end: frame });
  }
}
