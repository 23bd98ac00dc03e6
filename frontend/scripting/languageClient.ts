// The page side of the language worker: id-tagged requests, at most eight in
// flight, each with a 4-second deadline. A late answer from a worker that was
// cancelled can never resolve a newer request: answers are matched by id and
// by worker.
import { endWorker } from '../base/workerEnd';
import type { WorkerLike } from '../base/workerRequest';
import { DIAGNOSTIC_LIMIT, DIAGNOSTIC_MESSAGE_LIMIT } from './frameRecords';
import { checkLanguageRequest, COMPLETION_LIMIT, COMPLETION_TEXT_LIMIT, HOVER_LIMIT, type SourceLanguageRequest, type SourceLanguageResult } from './languageProtocol';

export const LANGUAGE_PENDING_LIMIT = 8;
export const LANGUAGE_DEADLINE_MS = 4_000;
/** How long a new worker may take to load the compiler and its declarations before it says it is ready. */
export const LANGUAGE_START_MS = 30_000;

/** Where language workers come from; tests start them otherwise. */
export const languageWorkers = {
  start: (): WorkerLike =>
    new Worker(new URL('./languageWorker.ts', import.meta.url), { type: 'module', name: 'tavrin-source-language' }) as unknown as WorkerLike,
};

/**
 * A loaded language worker that no editor uses: an editor that closes leaves
 * its worker here, and the next editor takes it instead of loading the
 * compiler again (an editor is rebuilt whenever its frame changes from
 * outside). The page keeps at most one.
 */
let idle: { worker: WorkerLike; ready: boolean } | undefined;

function leaveIdle(worker: WorkerLike, ready: boolean): void {
  if (idle) endWorker(idle.worker);
  const entry = { worker, ready };
  idle = entry;
  worker.onmessage = (event) => {
    if ((event.data as { ready?: unknown } | null)?.ready === true) entry.ready = true;
  };
  const fail = (event?: { preventDefault?(): void }) => {
    event?.preventDefault?.();
    if (idle === entry) idle = undefined;
    endWorker(worker);
  };
  worker.onerror = fail;
  worker.onmessageerror = () => fail();
}

/** Ends the page's idle language worker, if there is one. */
export function endIdleLanguageWorker(): void {
  endWorker(idle?.worker);
  idle = undefined;
}

export interface SourceLanguageClient {
  request(request: SourceLanguageRequest): Promise<SourceLanguageResult>;
  /** Starts the worker now (or takes the page's idle one), so that it has loaded the compiler by the first request. */
  warm(): void;
  cancel(reason?: unknown): void;
  /** Rejects every pending request but keeps the worker and its loaded compiler for the next one. */
  drop(reason?: unknown): void;
  dispose(): void;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const shortText = (value: unknown, limit: number): boolean => typeof value === 'string' && value.length <= limit;

/** Checks a worker's result against the request's kind and the protocol's limits. */
export function checkLanguageResult(kind: string, result: unknown): SourceLanguageResult {
  const ok =
    isRecord(result) &&
    result.kind === kind &&
    (kind === 'complete'
      ? Array.isArray(result.items) && result.items.length <= COMPLETION_LIMIT &&
        result.items.every((item) => isRecord(item) && shortText(item.label, COMPLETION_TEXT_LIMIT) && shortText(item.kind, COMPLETION_TEXT_LIMIT))
      : kind === 'hover'
        ? shortText(result.text, HOVER_LIMIT)
        : Array.isArray(result.diagnostics) && result.diagnostics.length <= DIAGNOSTIC_LIMIT &&
          result.diagnostics.every((entry) => isRecord(entry) && Number.isSafeInteger(entry.code) && Number.isSafeInteger(entry.line) && (entry.line as number) >= 1 &&
            Number.isSafeInteger(entry.column) && (entry.column as number) >= 1 && shortText(entry.message, DIAGNOSTIC_MESSAGE_LIMIT)));
  if (!ok) throw new Error('Invalid source language response.');
  return result as unknown as SourceLanguageResult;
}

interface Pending {
  kind: string;
  timer?: ReturnType<typeof setTimeout>;
  resolve(result: SourceLanguageResult): void;
  reject(error: unknown): void;
}

export function createSourceLanguageClient(): SourceLanguageClient {
  let worker: WorkerLike | null = null;
  let ready = false;
  let startTimer: ReturnType<typeof setTimeout> | undefined;
  let closed = false;
  let nextId = 1;
  const pending = new Map<number, Pending>();

  const timeOut = () => cancel(new Error('Source language request timed out.'));
  const arm = (entry: Pending) => {
    entry.timer ??= setTimeout(timeOut, LANGUAGE_DEADLINE_MS);
  };

  const drop = (reason: unknown = new Error('Source language request cancelled.')) => {
    const waiting = [...pending.values()];
    pending.clear();
    for (const entry of waiting) {
      clearTimeout(entry.timer);
      entry.reject(reason);
    }
  };

  const cancel = (reason: unknown = new Error('Source language request cancelled.')) => {
    const ended = worker;
    worker = null;
    ready = false;
    clearTimeout(startTimer);
    endWorker(ended);
    drop(reason);
  };

  const startWorker = (): WorkerLike => {
    const taken = idle;
    idle = undefined;
    const started = taken?.worker ?? languageWorkers.start();
    if (closed) {
      endWorker(started);
      throw new Error('Source language editor is closed.');
    }
    ready = taken?.ready === true;
    if (!ready) startTimer = setTimeout(timeOut, LANGUAGE_START_MS);
    started.onmessage = (event) => {
      if (worker !== started) return;
      const { id, result, error } = (event.data ?? {}) as { id?: number; result?: unknown; error?: unknown; ready?: unknown };
      if ((event.data as { ready?: unknown } | null)?.ready === true) {
        // Deadlines count from here: loading the compiler is not a request's time.
        ready = true;
        clearTimeout(startTimer);
        for (const entry of pending.values()) arm(entry);
        return;
      }
      const entry = typeof id === 'number' ? pending.get(id) : undefined;
      if (!entry) return;
      pending.delete(id as number);
      clearTimeout(entry.timer);
      if (typeof error === 'string') entry.reject(new Error(error.slice(0, 2_000)));
      else {
        try {
          entry.resolve(checkLanguageResult(entry.kind, result));
        } catch (failure) {
          entry.reject(failure);
        }
      }
    };
    started.onerror = (event) => {
      event?.preventDefault?.();
      if (worker === started) cancel(new Error('Source language worker failed.'));
    };
    started.onmessageerror = () => worker === started && cancel(new Error('Source language worker failed.'));
    return started;
  };

  return {
    request(request) {
      if (closed) return Promise.reject(new Error('Source language editor is closed.'));
      if (pending.size >= LANGUAGE_PENDING_LIMIT) return Promise.reject(new Error('Source language requests are busy.'));
      try {
        checkLanguageRequest(request);
      } catch {
        return Promise.reject(new Error('Invalid source language request.'));
      }
      if (request.kind !== 'diagnostics' && request.offset === undefined) return Promise.reject(new Error('Invalid source language request.'));
      const id = nextId++;
      return new Promise<SourceLanguageResult>((resolve, reject) => {
        const entry: Pending = { kind: request.kind, resolve, reject };
        pending.set(id, entry);
        try {
          worker ??= startWorker();
          if (ready) arm(entry);
          const message = { kind: request.kind, source: request.source, ...(request.offset !== undefined ? { offset: request.offset } : {}) };
          worker.postMessage({ id, request: message });
        } catch (error) {
          cancel(error);
        }
      });
    },
    warm() {
      if (closed || worker) return;
      try {
        worker = startWorker();
      } catch (error) {
        cancel(error);
      }
    },
    cancel,
    drop,
    dispose() {
      if (closed) return;
      closed = true;
      // The worker keeps its loaded compiler for the next editor; answers still on their way are let go.
      const kept = worker;
      if (kept) {
        worker = null;
        clearTimeout(startTimer);
        leaveIdle(kept, ready);
      }
      cancel(new Error('Source language editor is closed.'));
    },
  };
}
