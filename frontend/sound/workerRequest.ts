// One request to a module worker that handles one message: settles exactly
// once on the first of answer, deadline, abort, worker error or unreadable
// message, and then always ends the worker.

export interface WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
}

export interface WorkerRequestTexts {
  timedOut: string;
  failed: string;
  unreadable: string;
  cancelled: string;
}

export function abortReason(signal: AbortSignal | undefined, cancelled: string): unknown {
  return signal?.reason !== undefined ? signal.reason : new DOMException(cancelled, 'AbortError');
}

export function runWorkerRequest(
  start: () => WorkerLike,
  message: unknown,
  transfer: Transferable[],
  deadline: number,
  signal: AbortSignal | undefined,
  texts: WorkerRequestTexts,
): Promise<unknown> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(abortReason(signal, texts.cancelled));
      return;
    }
    const worker = start();
    let settled = false;
    const settle = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      worker.onmessage = null;
      worker.onerror = null;
      worker.onmessageerror = null;
      worker.terminate();
      outcome();
    };
    const onAbort = () => settle(() => reject(abortReason(signal, texts.cancelled)));
    const timer = setTimeout(() => settle(() => reject(new Error(texts.timedOut))), Math.max(0, deadline - Date.now()));
    signal?.addEventListener('abort', onAbort);
    worker.onmessage = (event) => settle(() => resolve(event.data));
    worker.onerror = (event) => {
      event.preventDefault();
      settle(() => reject(new Error(texts.failed)));
    };
    worker.onmessageerror = () => settle(() => reject(new Error(texts.unreadable)));
    try {
      worker.postMessage(message, transfer);
    } catch (error) {
      settle(() => reject(error));
    }
  });
}
