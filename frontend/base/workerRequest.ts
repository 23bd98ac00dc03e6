// One request to a module worker: it settles exactly once, on the first of
// answer, deadline, abort, worker error, unreadable message or a failed check of
// what the worker sent, and then always ends the worker. A request may be a
// conversation: its reader answers messages through `post` until it finishes.
import { settleOnce, type SettleLimits } from './settleOnce';
import { detachWorker, endWorker } from './workerEnd';

/** What a request needs of a worker; the browser's Worker satisfies it. */
export interface WorkerLike {
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { preventDefault?(): void }) => void) | null;
  onmessageerror: ((event: unknown) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
  terminate(): void;
}

/** The sentences of the failures the helper itself detects. */
export interface WorkerRequestTexts {
  timedOut: string;
  failed: string;
  unreadable: string;
  cancelled: string;
}

export interface WorkerExchange<T> {
  readonly settled: boolean;
  post(message: unknown, transfer?: Transferable[]): void;
  finish(answer: T): void;
  fail(error: unknown): void;
}

export interface WorkerRequest<T> {
  start: () => WorkerLike;
  message: unknown;
  transfer?: Transferable[];
  /** The `Date.now()` time by which the request must have settled. */
  deadline: number;
  signal?: AbortSignal;
  texts: WorkerRequestTexts;
  /** The error an abort rejects with; by default the signal's reason. */
  abortError?: (signal: AbortSignal) => unknown;
  /** Checks one message from the worker; throwing (or rejecting) fails the request. By default the first message is the answer. */
  receive?: (data: unknown, exchange: WorkerExchange<T>) => void | Promise<void>;
  /** Runs once when the request fails, before its promise rejects. */
  onFailure?: (error: unknown) => void;
  /** Takes the worker back once it has answered, instead of ending it; a failed, timed-out or cancelled worker is always ended. */
  reuse?: (worker: WorkerLike) => void;
}

export function abortReason(signal: AbortSignal | undefined, cancelled: string): unknown {
  return signal?.reason !== undefined ? signal.reason : new DOMException(cancelled, 'AbortError');
}

export function runWorkerRequest<T = unknown>(request: WorkerRequest<T>): Promise<T> {
  const { signal, texts } = request;
  const aborted = (): unknown => (request.abortError && signal ? request.abortError(signal) : abortReason(signal, texts.cancelled));
  if (signal?.aborted) return Promise.reject(aborted());
  let worker: WorkerLike;
  let answered = false;
  try {
    worker = request.start();
  } catch (error) {
    return Promise.reject(error);
  }
  const limits: SettleLimits = {
    deadline: request.deadline,
    signal,
    timedOut: () => new Error(texts.timedOut),
    aborted,
    cleanup: () => {
      if (answered && request.reuse) request.reuse(detachWorker(worker));
      else endWorker(worker);
    },
    onFailure: request.onFailure,
  };
  return settleOnce<T>(limits, (settlement) => {
    const exchange: WorkerExchange<T> = {
      get settled() {
        return settlement.settled;
      },
      post: (message, transfer = []) => worker.postMessage(message, transfer),
      finish: (answer) => {
        answered = !settlement.settled;
        settlement.finish(answer);
      },
      fail: settlement.fail,
    };
    const receive = request.receive ?? ((data: unknown) => exchange.finish(data as T));
    worker.onmessage = (event) => {
      if (settlement.settled) return;
      try {
        const reading = receive(event.data, exchange);
        if (reading) reading.catch((error: unknown) => exchange.fail(error));
      } catch (error) {
        exchange.fail(error);
      }
    };
    worker.onerror = (event) => {
      event?.preventDefault?.();
      exchange.fail(new Error(texts.failed));
    };
    worker.onmessageerror = () => exchange.fail(new Error(texts.unreadable));
    try {
      worker.postMessage(request.message, request.transfer ?? []);
    } catch (error) {
      exchange.fail(error);
    }
  });
}
