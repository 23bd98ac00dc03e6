// A stand-in for a worker in tests that run without real workers: it runs
// `work` on a structured copy of each message on the next turn and answers
// with the result, as a worker that succeeded would.
import type { WorkerLike } from './workerRequest';

export const inProcessWorker =
  (work: (message: any) => unknown) =>
  (): WorkerLike => {
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message) {
        const copy = structuredClone(message);
        setTimeout(() => worker.onmessage?.({ data: { ok: true, result: work(copy) } }), 0);
      },
      terminate() {},
    };
    return worker;
  };
