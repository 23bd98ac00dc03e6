// The one way the front end ends a worker: its handlers are detached first,
// so that nothing the worker had already sent (an answer, an error) reaches
// the page once it has been let go, and then it is terminated. A worker kept
// for a later request is only detached.

type Handler = ((event: never) => void) | null;

/** What ending needs of a worker; the browser's Worker and the test stand-ins satisfy it. */
export interface EndableWorker {
  onmessage?: Handler;
  onerror?: Handler;
  onmessageerror?: Handler;
  terminate(): void;
}

/** Detaches the worker's handlers and answers the worker, still running. */
export function detachWorker<W extends EndableWorker>(worker: W): W {
  worker.onmessage = null;
  worker.onerror = null;
  worker.onmessageerror = null;
  return worker;
}

/** Detaches the worker's handlers, then terminates it; no worker, nothing to end. */
export function endWorker(worker: EndableWorker | null | undefined): void {
  if (!worker) return;
  detachWorker(worker).terminate();
}
