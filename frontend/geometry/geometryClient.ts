// The editor side of the geometry worker: one worker per request, a deadline, cancellation.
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
  create: () => GeometryWorkerLike = () => warmWorkers().take(),
): Promise<unknown> {
  return runWorkerRequest({
    start: () => worker ?? create(),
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
      holder.take()?.terminate();
    },
  };
  return holder;
}

export interface WarmGeometryWorkers {
  /** Starts a spare worker unless one is started. */
  start(): void;
  /** A started worker (a new one when none is ready); the next spare starts in the background. */
  take(): GeometryWorkerLike;
}

/**
 * Each request still gets a worker of its own, but one that was started
 * beforehand: a worker's start-up (loading the geometry code) is paid between
 * requests instead of on the way to an answer. The spare goes after 15 s unused.
 */
export function warmGeometryWorkers(create: () => GeometryWorkerLike = createGeometryWorker): WarmGeometryWorkers {
  const spare = prewarmGeometryWorker(create);
  return {
    start: () => spare.start(),
    take() {
      const worker = spare.take() ?? create();
      spare.start();
      return worker;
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
