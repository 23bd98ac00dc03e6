import { describe, expect, it, vi } from 'vitest';
import { applyDrawingJobEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore, type EditServices } from '../document/editorStore';
import { setActiveLayer } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createDrawingJobQueue, type DrawingJob, type DrawingJobHandler, type DrawingJobQueueHost } from './drawingJobQueue';

/** A worker answer that arrives when the test says so. */
function deferred<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

function twoLayers(): Project {
  const project = minimalProject();
  project.layers.push({ ...project.layers[0], id: 'layer-2', name: 'Layer 2', keys: [{ frame: 0, shapes: [] }] });
  return project;
}

const shapeJob = (id: string): DrawingJob => ({ kind: 'shape', shape: rectangle(id), removeCoveredStrokes: false });

/** A "shape" handler that waits for the worker, checks, and adds the shape as one step. */
function addingHandler(answers: Map<string, Promise<void>>, seen: string[]): DrawingJobHandler {
  return async (job, run) => {
    if (job.kind !== 'shape') throw new Error('unexpected');
    seen.push(job.shape.id);
    await answers.get(job.shape.id);
    run.check();
    applyDrawingJobEdit(run.store, `Draw ${job.shape.id}`, (draft) => {
      keyAtFrame(draft.layers.find((layer) => layer.id === run.context.layerId)!, run.context.frame).shapes.push(job.shape as Shape);
    });
  };
}

function setUp(handler: DrawingJobHandler, services: EditServices = {}, project = twoLayers()) {
  const store = createEditorStore(project, services);
  const events: string[] = [];
  const committed: [Project, Project][] = [];
  const host: DrawingJobQueueHost = {
    store: () => store,
    handler: (kind) => (kind === 'shape' ? handler : undefined),
    environmentHolds: (owner: EditorStore, layerId) => {
      const layer = owner.state.document.value.layers.find((candidate) => candidate.id === layerId);
      return layer !== undefined && layer.visible && !layer.locked;
    },
    setQueued: (queued) => events.push(queued ? 'busy' : 'free'),
    jobQueued: () => events.push('queued behind'),
    cancelDrawingGesture: () => events.push('cancel gesture'),
    releaseSpareWorker: () => events.push('release worker'),
    nextTask: () => Promise.resolve(),
    nextFrame: () => Promise.resolve(),
    jobCommitted: (from, to) => void committed.push([from, to]),
  };
  return { store, events, committed, queue: createDrawingJobQueue(host) };
}

const shapeIds = (store: EditorStore, layer = 0) => keyAtFrame(store.state.document.value.layers[layer], 0).shapes.map((shape) => shape.id);

describe('the drawing job queue', () => {
  it('applies two quick strokes in the order queued, each as one undo step, while the first is still in the worker', async () => {
    const answers = new Map([['a', deferred()], ['b', deferred()]]);
    const seen: string[] = [];
    const { store, events, queue } = setUp(addingHandler(new Map([...answers].map(([id, d]) => [id, d.promise])), seen));
    const before = shapeIds(store);
    queue.queueDrawingJob(shapeJob('a'));
    queue.queueDrawingJob(shapeJob('b'));
    expect(queue.size).toBe(2);
    expect([queue.holds('shape'), queue.holds('brush', 'pencil')]).toEqual([true, false]);
    // The second answer comes first; the second job still waits for the first.
    answers.get('b')!.resolve();
    await Promise.resolve();
    expect(seen).toEqual(['a']);
    answers.get('a')!.resolve();
    await queue.idle();
    expect(seen).toEqual(['a', 'b']);
    expect(shapeIds(store)).toEqual([...before, 'a', 'b']);
    expect(store.state.undoLabel.value).toBe('Draw b');
    expect(store.state.history.value.undoLabel).toBe('Draw b');
    expect(events).toEqual(['busy', 'queued behind', 'free', 'release worker']);
    expect([queue.size, queue.holds('shape')]).toEqual([0, false]);
  });

  it('undoes one job at a time', async () => {
    const { store, queue } = setUp(addingHandler(new Map(), []));
    const before = shapeIds(store);
    queue.queueDrawingJob(shapeJob('a'));
    queue.queueDrawingJob(shapeJob('b'));
    await queue.idle();
    const { undoEdit } = await import('../document/editPipeline');
    undoEdit(store);
    expect(shapeIds(store)).toEqual([...before, 'a']);
    undoEdit(store);
    expect(shapeIds(store)).toEqual(before);
  });

  it('drops the queue with the notice when the layer is switched while a stroke is in the worker', async () => {
    const answer = deferred();
    const seen: string[] = [];
    const { store, events, queue } = setUp(addingHandler(new Map([['a', answer.promise]]), seen));
    const before = shapeIds(store);
    queue.queueDrawingJob(shapeJob('a'));
    queue.queueDrawingJob(shapeJob('b'));
    await Promise.resolve();
    setActiveLayer(store, 'layer-2');
    answer.resolve();
    await queue.idle();
    expect(seen).toEqual(['a']);
    expect(shapeIds(store)).toEqual(before);
    expect(shapeIds(store, 1)).toEqual([]);
    // The shapes waiting on the stage go with the queue.
    expect(queue.shown.value).toEqual([]);
    expect(store.state.notice.value).toBe('Drawing changed before queued geometry finished.');
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(events).toEqual(['busy', 'queued behind', 'cancel gesture', 'free', 'release worker']);
  });

  it.each([
    ['the layer is locked', (store: EditorStore) => applyDrawingJobEdit(store, 'Toggle layer lock', (draft) => void (draft.layers[0].locked = true))],
    ['another edit changes the document', (store: EditorStore) => applyDrawingJobEdit(store, 'Rename layer', (draft) => void (draft.layers[1].name = 'Ink'))],
  ])('drops the queue when %s before the next job starts', async (_name, change) => {
    const answer = deferred();
    const seen: string[] = [];
    const { store, queue } = setUp(addingHandler(new Map([['a', answer.promise]]), seen));
    queue.queueDrawingJob(shapeJob('a'));
    await Promise.resolve();
    change(store);
    answer.resolve();
    await queue.idle();
    expect(seen).toEqual(['a']);
    expect(shapeIds(store)).not.toContain('a');
    expect(store.state.notice.value).toBe('Drawing changed before queued geometry finished.');
  });

  it('shows a failing job’s message and goes on with the next job', async () => {
    const handler: DrawingJobHandler = async (job, run) => {
      if (job.kind === 'shape' && job.shape.id === 'a') throw new Error('Geometry worker returned invalid Brush artwork.');
      await addingHandler(new Map(), [])(job, run);
    };
    const { store, queue } = setUp(handler);
    queue.queueDrawingJob(shapeJob('a'));
    queue.queueDrawingJob(shapeJob('b'));
    await queue.idle();
    expect(store.state.notice.value).toBe('Error: Geometry worker returned invalid Brush artwork.');
    expect(shapeIds(store)).toContain('b');
    expect(shapeIds(store)).not.toContain('a');
  });

  it('waits for the merge normalisation of each job before the next one starts', async () => {
    const normalized = deferred<{ artwork: Shape[] }>();
    // The first normalisation waits for the test; later ones answer the key as it is.
    const normalizeMergeKey = vi.fn((request: { shapes: Shape[] }) => (normalizeMergeKey.mock.calls.length === 1 ? normalized.promise : Promise.resolve({ artwork: request.shapes })));
    const seen: string[] = [];
    const project = twoLayers();
    project.layers[0].drawingMode = 'merge';
    const { store, committed, queue } = setUp(addingHandler(new Map(), seen), { normalizeMergeKey }, project);
    const start = store.state.document.value;
    queue.queueDrawingJob(shapeJob('a'));
    queue.queueDrawingJob(shapeJob('b'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(normalizeMergeKey).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(['a']);
    // A gesture pressed meanwhile is told of the first edit while its normalisation is still in the worker.
    const installed = store.state.document.value;
    expect(installed).not.toBe(start);
    expect(committed).toEqual([[start, installed]]);
    const request = (normalizeMergeKey.mock.calls[0] as unknown as [{ shapes: Shape[] }])[0];
    normalized.resolve({ artwork: request.shapes });
    await queue.idle();
    expect(seen).toEqual(['a', 'b']);
    expect(normalizeMergeKey).toHaveBeenCalledTimes(2);
    expect(store.state.undoLabel.value).toBe('Draw b');
  });

  it('tells the gesture of a job\'s edit before the job itself waits for the edit\'s merge completion', async () => {
    const normalized = deferred<{ artwork: Shape[] }>();
    const normalizeMergeKey = vi.fn(() => normalized.promise);
    const project = twoLayers();
    project.layers[0].drawingMode = 'merge';
    const adding = addingHandler(new Map(), []);
    let waited = false;
    const { store, committed, queue } = setUp(
      async (job, run) => {
        await adding(job, run);
        await run.settled();
        waited = true;
      },
      { normalizeMergeKey },
      project,
    );
    const start = store.state.document.value;
    queue.queueDrawingJob(shapeJob('a'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(waited).toBe(false);
    expect(committed).toEqual([[start, store.state.document.value]]);
    const installed = store.state.document.value;
    const request = (normalizeMergeKey.mock.calls[0] as unknown as [{ shapes: Shape[] }])[0];
    normalized.resolve({ artwork: request.shapes });
    await queue.idle();
    expect(waited).toBe(true);
    expect(committed[0]).toEqual([start, installed]);
  });

  it('shows each drawn shape from its queueing until its own edit is in the document, and tells what each job changed', async () => {
    const answers = new Map([['a', deferred()], ['b', deferred()]]);
    const { store, committed, queue } = setUp(addingHandler(new Map([...answers].map(([id, d]) => [id, d.promise])), []));
    const start = store.state.document.value;
    const a = shapeJob('a');
    const b = shapeJob('b');
    queue.queueDrawingJob(a);
    queue.queueDrawingJob(b);
    const shownIds = () => queue.shown.value.map((shape) => shape.id);
    expect(shownIds()).toEqual(['a', 'b']);
    // Once each change of the document has settled (the stage paints on the next frame), each shape is there once: in the key or shown.
    const seen: string[][] = [];
    const stop = store.state.document.subscribe(() => queueMicrotask(() => seen.push([...shapeIds(store).filter((id) => id === 'a' || id === 'b'), ...shownIds()])));
    answers.get('a')!.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shownIds()).toEqual(['b']);
    answers.get('b')!.resolve();
    await queue.idle();
    stop();
    expect(shownIds()).toEqual([]);
    expect(seen).toEqual([['a', 'b'], ['a', 'b'], ['a', 'b']]);
    const afterA = committed[0][1];
    expect(committed).toEqual([[start, afterA], [afterA, store.state.document.value]]);
  });

});
