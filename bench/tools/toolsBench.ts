// Timings of the tools' own share of a stroke: turning 500 pointer events
// into stroke samples, and a queued drawing job from queueing to its
// committed undo step on a layer of 1,000 strokes (the job's geometry left
// out: the handler adds the stroke as it is).
import { cloneJson } from '../../frontend/base/plainData';
import { applyDrawingJobEdit } from '../../frontend/document/editPipeline';
import { createEditorStore } from '../../frontend/document/editorStore';
import { keyAtFrame } from '../../frontend/document/project';
import type { PathPoint, Project, Shape } from '../../frontend/document/records';
import { createDrawingJobQueue } from '../../frontend/tools/drawingJobQueue';
import { appendPathPoint, stagePointSample } from '../../frontend/tools/pointerInput';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** One layer holding `count` Pencil strokes of 60 samples each. */
function strokeLayer(count: number): Project {
  const shapes: Shape[] = Array.from({ length: count }, (_, index) => ({
    id: `stroke-${index}`,
    kind: 'path',
    x: (index * 7) % 900,
    y: (index * 13) % 500,
    width: 60,
    height: 20,
    rotation: 0,
    fill: '#6d5efc',
    stroke: '#292444',
    strokeWidth: 2,
    points: Array.from({ length: 60 }, (_, i) => ({ x: i, y: (i * 7) % 20, pressure: 0.5 + (i % 5) / 10 })),
  })) as Shape[];
  return {
    id: 'bench',
    name: 'Strokes',
    width: 960,
    height: 540,
    fps: 24,
    duration: 48,
    background: '#ffffff',
    layers: [{ id: 'layer-1', name: 'Layer 1', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes }] }],
  } as unknown as Project;
}

export interface ToolsBenchRow {
  strokes: number;
  /** 500 pen events to samples, appended. */
  samples500: number;
  /** queueDrawingJob → committed undo step. */
  queuedCommit: number;
  /** The same edit through the pipeline alone. */
  directCommit: number;
}

export async function runToolsBench(rounds = 15): Promise<ToolsBenchRow> {
  const document = strokeLayer(1000);
  const store = createEditorStore(cloneJson(document), {}, 512 * 1024 * 1024);
  const stroke = (index: number): Shape => ({ ...(document.layers[0].keys[0].shapes[0] as Shape), id: `new-${index}` });
  const queue = createDrawingJobQueue({
    store: () => store,
    handler: () => async (job, run) => {
      run.check();
      if (job.kind !== 'shape') return;
      applyDrawingJobEdit(run.store, 'Draw path', (draft) => {
        keyAtFrame(draft.layers[0], 0).shapes.push(job.shape);
      });
    },
    environmentHolds: () => true,
    setQueued: () => {},
    cancelDrawingGesture: () => {},
    releaseSpareWorker: () => {},
  });
  const samples: number[] = [];
  const queued: number[] = [];
  const direct: number[] = [];
  for (let round = -2; round < rounds; round += 1) {
    let start = performance.now();
    const points: PathPoint[] = [];
    let previous: PathPoint | undefined;
    for (let i = 0; i < 500; i += 1) {
      const event = { type: i === 499 ? 'pointerup' : 'pointermove', pointerType: 'pen', pressure: (i % 100) / 100, tiltX: i % 60, tiltY: -(i % 45), twist: i % 359 };
      previous = stagePointSample(event, { x: i * 0.7, y: (i * 3) % 200 }, previous);
      appendPathPoint(points, previous);
    }
    if (round >= 0) samples.push(performance.now() - start);

    start = performance.now();
    queue.queueDrawingJob({ kind: 'shape', shape: stroke(round + 10), removeCoveredStrokes: false });
    await queue.idle();
    if (round >= 0) queued.push(performance.now() - start);

    start = performance.now();
    applyDrawingJobEdit(store, 'Draw path', (draft) => {
      keyAtFrame(draft.layers[0], 0).shapes.push(stroke(round + 1000));
    });
    if (round >= 0) direct.push(performance.now() - start);
  }
  if (store.state.history.value.undoLabel !== 'Draw path') throw new Error('The benchmark recorded no undo step.');
  return { strokes: 1000, samples500: median(samples), queuedCommit: median(queued), directCommit: median(direct) };
}
