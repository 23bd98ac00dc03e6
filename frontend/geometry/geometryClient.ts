// The editor side of the geometry worker: a ready worker per request (kept warm between requests), a deadline, cancellation.
import { endWorker } from '../base/workerEnd';
import { runWorkerRequest, type WorkerLike } from '../base/workerRequest';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';

/** What the client needs of a worker; the browser's Worker satisfies it. */
export type GeometryWorkerLike = WorkerLike;

export const GEOMETRY_DEADLINE_MS = 15_000;
export const PREWARM_IDLE_MS = 15_000;

export const CANCELLED_MESSAGE = 'Geometry operation cancelled.';
export const TIMEOUT_MESSAGE = 'Geometry operation timed out. Split the artwork across layers.';

export function createGeometryWorker(): GeometryWorkerLike {
  return new Worker(new URL('./geometryWorker.ts', import.meta.url), { type: 'module', name: 'geometry' }) as unknown as GeometryWorkerLike;
}

function cancelledError(): DOMException {
  return new DOMException(CANCELLED_MESSAGE, 'AbortError');
}

export function runGeometryRequest(
  request: GeometryRequest,
  signal?: AbortSignal,
  worker?: GeometryWorkerLike,
  create?: () => GeometryWorkerLike,
  reuse?: (worker: GeometryWorkerLike) => void,
): Promise<unknown> {
  // The editor's own workers serve one request after another, their compiled code kept warm.
  const own = !worker && !create;
  return runWorkerRequest({
    start: () => worker ?? (create ?? (() => warmWorkers().take()))(),
    ...(own ? { reuse: (answered: GeometryWorkerLike) => warmWorkers().give(answered) } : reuse ? { reuse } : {}),
    message: request,
    deadline: Date.now() + GEOMETRY_DEADLINE_MS,
    signal,
    texts: {
      timedOut: TIMEOUT_MESSAGE,
      failed: 'Geometry worker failed; the original drawing is unchanged.',
      unreadable: 'Geometry worker response could not be read.',
      cancelled: CANCELLED_MESSAGE,
    },
    abortError: cancelledError,
    receive(message, exchange) {
      const data = message as Partial<GeometryResponse & { error: unknown; result: unknown }> | null;
      if (!data || data.id !== 1) return;
      if (data.error) throw new Error(String(data.error));
      if (data.result === undefined) throw new Error('Geometry worker returned no result.');
      exchange.finish(data.result);
    },
  });
}

export interface PrewarmedGeometryWorker {
  start(): void;
  take(): GeometryWorkerLike | undefined;
  cancel(): void;
}

/** Holds one spare worker, created off the pointer handler and dropped after 15 s unused. */
export function prewarmGeometryWorker(create: () => GeometryWorkerLike = createGeometryWorker): PrewarmedGeometryWorker {
  let worker: GeometryWorkerLike | undefined;
  let creating: ReturnType<typeof setTimeout> | undefined;
  let idle: ReturnType<typeof setTimeout> | undefined;
  const holder: PrewarmedGeometryWorker = {
    start() {
      if (worker || creating !== undefined) return;
      creating = setTimeout(() => {
        creating = undefined;
        try {
          worker = create();
        } catch {
          return;
        }
        worker.onerror = () => holder.cancel();
        idle = setTimeout(() => holder.cancel(), PREWARM_IDLE_MS);
      }, 0);
    },
    take() {
      clearTimeout(idle);
      idle = undefined;
      clearTimeout(creating);
      creating = undefined;
      const taken = worker;
      worker = undefined;
      if (taken) taken.onerror = null;
      return taken;
    },
    cancel() {
      endWorker(holder.take());
    },
  };
  return holder;
}

export interface WarmGeometryWorkers {
  /** Starts a spare worker unless one is started or one that answered waits. */
  start(): void;
  /** A worker that answered before, else a started one (a new one when none is ready); the next spare starts in the background. */
  take(): GeometryWorkerLike;
  /** Keeps a worker that answered for the next request; it is ended after a minute unused. */
  give(worker: GeometryWorkerLike): void;
}

export const REUSED_WORKER_IDLE_MS = 60_000;

/**
 * A request gets a worker that is ready for it: one that answered an earlier
 * request (its compiled geometry code warm), else one started beforehand, so
 * that a worker's start-up is paid between requests instead of on the way
 * to an answer. A worker that failed, timed out or was cancelled is ended.
 */
export function warmGeometryWorkers(create: () => GeometryWorkerLike = createGeometryWorker): WarmGeometryWorkers {
  const spare = prewarmGeometryWorker(create);
  let answered: GeometryWorkerLike | undefined;
  let idle: ReturnType<typeof setTimeout> | undefined;
  return {
    start() {
      if (!answered) spare.start();
    },
    take() {
      clearTimeout(idle);
      const worker = answered ?? spare.take() ?? create();
      if (worker === answered) answered = undefined;
      else spare.start();
      return worker;
    },
    give(worker) {
      if (answered) {
        endWorker(worker);
        return;
      }
      answered = worker;
      spare.cancel();
      idle = setTimeout(() => {
        endWorker(answered);
        answered = undefined;
      }, REUSED_WORKER_IDLE_MS);
    },
  };
}

let warm: WarmGeometryWorkers | undefined;
/** The editor's warm workers, made on first use. */
function warmWorkers(): WarmGeometryWorkers {
  warm ??= warmGeometryWorkers();
  return warm;
}

/** Starts the editor's spare geometry worker (a gesture whose release will ask for geometry). */
export function startGeometryWorker(): void {
  warmWorkers().start();
}
