// Stand-ins for the scripting workers in tests: each answers a message through
// `reply` on the next turn (or holds it when `reply` answers undefined) and
// counts how many workers were started and ended.
import type { WorkerLike } from '../base/workerRequest';

export interface WorkerLog {
  started: number;
  terminated: number;
  messages: unknown[];
}

/** A start function for `{ start }` and its log; `greeting` is posted as soon as a worker starts. */
export function scriptedWorkers(reply: (message: any) => unknown, greeting?: unknown): { start: () => WorkerLike; log: WorkerLog } {
  const log: WorkerLog = { started: 0, terminated: 0, messages: [] };
  const start = () => {
    log.started++;
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message) {
        log.messages.push(message);
        const answer = reply(message);
        if (answer !== undefined) setTimeout(() => worker.onmessage?.({ data: answer }), 0);
      },
      terminate: () => void log.terminated++,
    };
    if (greeting !== undefined) setTimeout(() => worker.onmessage?.({ data: greeting }), 0);
    return worker;
  };
  return { start, log };
}
