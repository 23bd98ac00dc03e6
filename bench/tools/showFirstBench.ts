// From a shape tool's release to the drawn rectangle on the stage, on a merge
// layer of 100 pieces, as the editor runs it: the "shape" job through the
// drawing job queue, its geometry and the key's normalisation in a geometry
// worker per request (the worker script bundled by showFirst.mjs), and the
// editing stage with the queue's shown drawings over it. Per round: animation
// frames and ms from the release to the first frame that shows the shape's
// fill, ms to the recorded undo step, and how long the queue held the editor
// busy (the editor held; its controls grey only on a large layer or when reached for).
import { cloneJson } from '../../frontend/base/plainData';
import { createEditorStore } from '../../frontend/document/editorStore';
import { pendingMerge } from '../../frontend/document/editPipeline';
import type { Shape } from '../../frontend/document/records';
import * as geometryClient from '../../frontend/geometry/geometryClient';
import { requestPlanarNormalize, setGeometryRunner } from '../../frontend/geometry/geometryRequests';
import { createStageView, mountEditingStage } from '../../frontend/stage/editingStage';
import { stageViewMatrix } from '../../frontend/stage/stageView';
import { createDrawingJobQueue } from '../../frontend/tools/drawingJobQueue';
import { commitShapeGesture } from '../../frontend/tools/shapeTools';
import { shownDrawingsOverlay } from '../../frontend/tools/shownDrawings';
import { mergeDocument } from './drawingBench';

const FILL = '#00ff7f';

export interface ShowFirstRound {
  /** Animation frames from the release to the first one showing the fill (1: the next frame). */
  frames: number;
  visibleMs: number;
  committedMs: number;
  busyMs: number;
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

export async function measureShowFirst(workerUrl: string, container: HTMLElement, rounds = 7): Promise<{ pieces: number; rounds: ShowFirstRound[]; label?: string; requestMs: Record<string, number[]> }> {
  // One worker per request, as the editor's geometry client makes them: started ahead where the client starts them so.
  const create = () => new Worker(workerUrl) as never;
  const warm = 'warmGeometryWorkers' in geometryClient ? (geometryClient as unknown as { warmGeometryWorkers(make: typeof create): { start(): void; take(): never; give?(worker: never): void } }).warmGeometryWorkers(create) : undefined;
  const requestMs: Record<string, number[]> = {};
  setGeometryRunner(async (request, signal) => {
    const kind = Object.keys(request as object).filter((key) => key !== 'id' && key !== 'shapes').join('+') || 'normalise';
    const start = performance.now();
    try {
      return (await geometryClient.runGeometryRequest(request as never, signal, undefined, warm ? warm.take : create, warm?.give)) as never;
    } finally {
      (requestMs[kind] ??= []).push(performance.now() - start);
    }
  });
  const document = mergeDocument(100);
  document.width = 960;
  document.height = 540;
  const pieces = document.layers[0].keys[0].shapes.length;
  const services = { normalizeMergeKey: (request: { shapes: Shape[]; selectedIds?: readonly string[]; preserveStrokeCurves?: boolean }) => requestPlanarNormalize(request.shapes, [...(request.selectedIds ?? [])], request.preserveStrokeCurves) };
  const store = createEditorStore(cloneJson(document), services as never, 512 * 1024 * 1024);
  const view = createStageView();
  const stage = mountEditingStage(container, store, { view });
  await frame();
  let busySince = 0;
  let busyMs = 0;
  const queue = createDrawingJobQueue({
    store: () => store,
    handler: () => commitShapeGesture,
    environmentHolds: () => true,
    setQueued: (queued) => {
      if (queued) busySince = performance.now();
      else busyMs = performance.now() - busySince;
    },
    cancelDrawingGesture: () => {},
    releaseSpareWorker: () => {},
  });
  const shown = (queue as { shown?: Parameters<typeof shownDrawingsOverlay>[0] }).shown;
  if (shown) {
    stage.addOverlay(shownDrawingsOverlay(shown));
    shown.subscribe(() => stage.requestRepaint());
  }
  const probe = stage.canvas.getContext('2d')!;
  const results: ShowFirstRound[] = [];
  for (let round = -1; round < rounds; round += 1) {
    const at = { x: 80 + ((round + 1) % 8) * 100, y: 100 + Math.floor((round + 1) / 8) * 120 };
    const shape = { id: `drawn-${round + 1}`, kind: 'rectangle', x: at.x, y: at.y, width: 60, height: 40, rotation: 0, fill: FILL, stroke: '#000000', strokeWidth: 0, points: [] } as Shape;
    const size = { width: stage.canvas.clientWidth, height: stage.canvas.clientHeight };
    const [a, b, c, d, e, f] = stageViewMatrix(size, { width: 960, height: 540 }, view.zoom.value, view.pan.value, view.rotation.value).matrix;
    const ratio = stage.canvas.width / size.width;
    const centre = { x: at.x + 30, y: at.y + 20 };
    const px = Math.floor((a * centre.x + c * centre.y + e) * ratio);
    const py = Math.floor((b * centre.x + d * centre.y + f) * ratio);
    // The press starts a worker; the drag takes ten frames.
    warm?.start();
    for (let k = 0; k < 10; k += 1) await frame();
    const start = performance.now();
    queue.queueDrawingJob({ kind: 'shape', shape, removeCoveredStrokes: true });
    let frames = 0;
    let visibleMs = Number.NaN;
    while (frames < 600) {
      await frame();
      frames += 1;
      const [r, g, b] = probe.getImageData(px, py, 1, 1).data;
      if (r === 0 && g === 255 && b === 127) {
        visibleMs = performance.now() - start;
        break;
      }
    }
    await queue.idle();
    await pendingMerge(store);
    const committedMs = performance.now() - start;
    if (store.state.notice.value) throw new Error(store.state.notice.value);
    if (round >= 0) results.push({ frames, visibleMs, committedMs, busyMs });
  }
  stage.dispose();
  return { pieces, rounds: results, label: store.state.undoLabel.value, requestMs };
}
