// The editor side of the geometry worker: one worker per request, a deadline, cancellation.
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';

/** What the client needs of a worker; the browser's Worker satisfies it. */
export interface GeometryWorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessageerror: ((event: unknown) => void) | null;
}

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
  create: () => GeometryWorkerLike = createGeometryWorker,
): Promise<unknown> {
  if (signal?.aborted) return Promise.reject(cancelledError());
  return new Promise((resolve, reject) => {
    let active: GeometryWorkerLike;
    try {
      active = worker ?? create();
    } catch (error) {
      reject(error);
      return;
    }
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onAbort = () => settle(() => reject(cancelledError()));
    function settle(finish: () => void) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      active.onmessage = null;
      active.onerror = null;
      active.onmessageerror = null;
      active.terminate();
      finish();
    }
    timer = setTimeout(() => settle(() => reject(new Error(TIMEOUT_MESSAGE))), GEOMETRY_DEADLINE_MS);
    signal?.addEventListener('abort', onAbort, { once: true });
    active.onmessage = (event) => {
      const data = event.data as Partial<GeometryResponse & { error: unknown; result: unknown }> | null;
      if (!data || data.id !== 1) return;
      settle(() => {
        if (data.error) reject(new Error(String(data.error)));
        else if (data.result === undefined) reject(new Error('Geometry worker returned no result.'));
        else resolve(data.result);
      });
    };
    active.onerror = () => settle(() => reject(new Error('Geometry worker failed; the original drawing is unchanged.')));
    active.onmessageerror = () => settle(() => reject(new Error('Geometry worker response could not be read.')));
    try {
      active.postMessage(request);
    } catch (error) {
      settle(() => reject(error));
    }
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
