// The drawing job queue: strokes, shapes, paint and erasing reach the
// geometry worker one job at a time, in the order queued, each applied to
// the document as the previous job left it and committed as one undo step.
// The user may draw the next stroke while earlier ones are still in the
// worker; a job proves after every wait that nothing it depends on changed.
import { signal, type ReadonlySignal } from '@preact/signals';
import { pendingMerge } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { showNotice } from '../document/editorView';
import type { PathPoint, Point, Project, Shape } from '../document/records';

export type DrawingJob =
  | { kind: 'shape'; shape: Shape; removeCoveredStrokes: boolean; smoothPen?: boolean }
  | { kind: 'pencil'; shape: Shape; mode: string; smoothing: number; optimize: boolean; viewScale: number; objects: boolean }
  | {
      kind: 'brush';
      stroke: Shape;
      amount: number;
      optimize: boolean;
      mode: string;
      objects: boolean;
      selected: readonly string[];
      removeCoveredStrokes: boolean;
      viewScale: number;
    }
  | { kind: 'erase'; mode: string; radius: number; selection?: readonly string[]; trail: PathPoint[] }
  | { kind: 'paint'; tool: 'bucket' | 'ink'; point: Point; radius: number; fill: string; stroke: string; width: number; gap: number; inkScope: string }
  | { kind: 'paint-drop'; drop: unknown };

export type DrawingJobKind = DrawingJob['kind'];

export const DRAWING_CHANGED = 'Drawing changed before queued geometry finished.';

/** What the queue holds fixed while it runs: the document, frame, layer and group scope. */
export interface DrawingContext {
  /** The document as the last finished job (or the start) left it. */
  document: Project;
  frame: number;
  layerId: string;
  groupScope: string;
}

/** Thrown by a job that finds the drawing changed under it. */
export class DrawingChangedError extends Error {
  constructor() {
    super(DRAWING_CHANGED);
  }
}

/** What a job handler is given besides its job. */
export interface DrawingJobRun {
  readonly store: EditorStore;
  readonly context: Readonly<DrawingContext>;
  /** After every wait: throws `DrawingChangedError` when the context, the revision or the document's text moved. */
  check(): void;
  /**
   * After the job's edit: tells a drawing gesture pressed meanwhile that the
   * document moved on (see `jobCommitted`), then waits for the edit's merge
   * completion. A job waits for that completion only through this.
   */
  settled(): Promise<void>;
}

/** Carries out one kind of job: computes in the worker, then commits one undo step. */
export type DrawingJobHandler = (job: DrawingJob, run: DrawingJobRun) => Promise<void>;

export interface DrawingJobQueueHost {
  /** The document tab the queue draws into. */
  store(): EditorStore;
  /** The handler of each job kind; a kind without one fails with its message. */
  handler(kind: DrawingJobKind): DrawingJobHandler | undefined;
  /** No playback, no movie test, and the context's layer visible and unlocked. */
  environmentHolds(store: EditorStore, layerId: string): boolean;
  /** The editor is busy with queued drawing work, or free again. */
  setQueued(queued: boolean): void;
  /** A job was queued (the first or one behind others): its gesture has just ended. */
  jobQueued?(): void;
  /** Cancels a running draw, erase or pen gesture. */
  cancelDrawingGesture(): void;
  /** Lets go of the spare geometry worker unless a Brush or Pencil stroke is being drawn. */
  releaseSpareWorker(): void;
  /** Waits for the next animation frame (the Brush fast path) and the next task. */
  nextFrame?(): Promise<void>;
  nextTask?(): Promise<void>;
  /**
   * A job changed the document from `from` to `to`. A drawing gesture pressed
   * on `from` while the job was in the worker goes on from `to`, so that its
   * release sees only its own change.
   */
  jobCommitted?(from: Project, to: Project): void;
}

export interface DrawingJobQueue {
  queueDrawingJob(job: DrawingJob): void;
  /** Jobs waiting or running. */
  readonly size: number;
  /** Whether a job of one of the kinds is waiting or running. */
  holds(...kinds: DrawingJobKind[]): boolean;
  /** Resolves when the queue is empty (at once when it is). */
  idle(): Promise<void>;
  /** Drops the jobs that have not started; the running one finds its context gone. */
  drop(): void;
  /**
   * The drawn shapes and strokes of the jobs whose edit is not in the
   * document yet, in the order queued: the stage shows them as they will
   * look once committed until the job's own edit replaces them.
   */
  readonly shown: ReadonlySignal<readonly Shape[]>;
}

/** The shape or stroke a job adds, as the gesture drew it. */
export function drawnShapeOf(job: DrawingJob): Shape | undefined {
  if (job.kind === 'shape' || job.kind === 'pencil') return job.shape;
  if (job.kind === 'brush') return job.stroke;
  return undefined;
}

/** The next task, without the timer clamp of nested timeouts. */
const defaultTask = () =>
  new Promise<void>((resolve) => {
    if (typeof MessageChannel !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
/** Resolves on the next animation frame (a short timer where frames are not painted). */
export const nextAnimationFrame = () =>
  new Promise<void>((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 16)));

export function captureDrawingContext(store: EditorStore): DrawingContext {
  const state = store.state;
  return { document: state.document.value, frame: state.frame.value, layerId: state.activeLayerId.value, groupScope: JSON.stringify(state.groupScope.value) };
}

export function createDrawingJobQueue(host: DrawingJobQueueHost): DrawingJobQueue {
  const jobs: DrawingJob[] = [];
  let running = false;
  /** The job in the handler. */
  let active: DrawingJob | null = null;
  /** The context was given up: the running job finds it gone. */
  let dropped = false;
  let context: DrawingContext | null = null;
  let store: EditorStore | null = null;
  let waiters: (() => void)[] = [];
  /** The document a merged Brush stroke left; the next Brush job starts on the next frame after it. */
  let brushMerged: Project | null = null;
  const shown = signal<readonly Shape[]>([]);
  const hide = (job: DrawingJob) => {
    const drawn = drawnShapeOf(job);
    if (drawn && shown.peek().includes(drawn)) shown.value = shown.peek().filter((each) => each !== drawn);
  };

  const contextHolds = (): boolean => {
    if (!context || !store || dropped) return false;
    const state = store.state;
    return (
      host.store() === store &&
      state.document.value === context.document &&
      state.frame.value === context.frame &&
      state.activeLayerId.value === context.layerId &&
      JSON.stringify(state.groupScope.value) === context.groupScope &&
      host.environmentHolds(store, context.layerId)
    );
  };

  const fail = () => {
    jobs.length = 0;
    shown.value = [];
    host.cancelDrawingGesture();
    if (store) showNotice(store, DRAWING_CHANGED);
  };

  async function runOne(job: DrawingJob): Promise<boolean> {
    const owner = store!;
    const revision = owner.state.revision.value;
    // Documents are frozen values: the same document object is the same canonical text.
    const document = owner.state.document.value;
    let reported = document;
    const reportCommitted = () => {
      const now = owner.state.document.value;
      if (now === reported) return;
      host.jobCommitted?.(reported, now);
      reported = now;
    };
    const run: DrawingJobRun = {
      store: owner,
      context: context!,
      check() {
        if (!contextHolds() || owner.state.revision.value !== revision || owner.state.document.value !== document) throw new DrawingChangedError();
      },
      // A gesture released while the merge completion is in the worker must
      // already go on from the job's edit, or it would take that edit for its own.
      async settled() {
        reportCommitted();
        await pendingMerge(owner);
      },
    };
    // The drawn shape gives way in the same change that installs the job's edit: the stage never shows both, nor neither.
    const stopShowing = owner.state.document.subscribe((current) => {
      if (current !== document) hide(job);
    });
    try {
      const handler = host.handler(job.kind);
      if (!handler) throw new Error(`The ${job.kind} drawing job is not available in this editor.`);
      await handler(job, run);
      await run.settled();
    } catch (error) {
      if (error instanceof DrawingChangedError) return false;
      showNotice(owner, error instanceof Error ? error : new Error(String(error)));
    } finally {
      stopShowing();
      hide(job);
    }
    const after = owner.state.document.value;
    if (job.kind === 'brush' && after !== context!.document) brushMerged = after;
    reportCommitted();
    // The next job starts from what this one left.
    context!.document = after;
    return true;
  }

  async function runner(): Promise<void> {
    const first = jobs[0];
    const fast = first?.kind === 'brush' && brushMerged !== null && store!.state.document.value === brushMerged;
    await (fast ? (host.nextFrame ?? nextAnimationFrame)() : (host.nextTask ?? defaultTask)());
    while (jobs.length > 0) {
      if (!contextHolds()) {
        fail();
        break;
      }
      const job = jobs.shift()!;
      active = job;
      const finished = await runOne(job);
      active = null;
      if (!finished) {
        fail();
        break;
      }
    }
    jobs.length = 0;
    if (shown.peek().length > 0) shown.value = [];
    running = false;
    dropped = false;
    context = null;
    store = null;
    host.setQueued(false);
    host.releaseSpareWorker();
    const done = waiters;
    waiters = [];
    for (const resolve of done) resolve();
  }

  return {
    queueDrawingJob(job) {
      jobs.push(job);
      const drawn = drawnShapeOf(job);
      if (drawn) shown.value = [...shown.peek(), drawn];
      if (running) {
        host.jobQueued?.();
        return;
      }
      running = true;
      store = host.store();
      context = captureDrawingContext(store);
      host.setQueued(true);
      void runner();
    },
    get size() {
      return jobs.length + (active ? 1 : 0);
    },
    holds(...kinds) {
      return [...jobs, ...(active ? [active] : [])].some((job) => kinds.includes(job.kind));
    },
    idle() {
      return running ? new Promise<void>((resolve) => waiters.push(resolve)) : Promise.resolve();
    },
    drop() {
      jobs.length = 0;
      shown.value = active ? shown.peek().filter((each) => each === drawnShapeOf(active!)) : [];
      if (running) dropped = true;
    },
    shown,
  };
}
