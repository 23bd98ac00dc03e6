// The engine workers of a page that carries the bounded engine as worker text
// (the standalone runtime of interactive HTML): each dispatch starts a classic
// worker from the text's address, handed the engine build that one worker
// compiled for the page. A page's script bundle takes this module in place of
// the editor's engine workers, so no second engine build is bundled with it.
import { endWorker } from '../base/workerEnd';
import type { WorkerLike } from '../base/workerRequest';
import { COMPILE_ENGINE } from './boundedEngine';

const WORKER_NAME = 'Tavrin bounded standalone script';
let address: string | undefined;
let compiled: Promise<WebAssembly.Module | undefined> = Promise.resolve(undefined);
/** The worker the next dispatch takes: started ahead, so that loading the worker text is not part of a dispatch's deadline. */
let spare: WorkerLike | undefined;

const launch = (): WorkerLike => {
  if (address === undefined) throw new Error('This page has no script engine.');
  return new Worker(address, { name: WORKER_NAME }) as unknown as WorkerLike;
};

export const engineWorkers = {
  /** A fresh worker for each dispatch; the next one starts loading at once. */
  start: (): WorkerLike => {
    const worker = spare ?? launch();
    spare = launch();
    return worker;
  },
  /** The compiled engine build, or none when the page could not compile it (each worker then compiles its own). */
  engine: (): Promise<WebAssembly.Module | undefined> => compiled,
};

/** Starts engine workers from the worker text at `workerAddress` and has one of them compile the engine build. */
export function useEngineWorkers(workerAddress: string): void {
  address = workerAddress;
  compiled = new Promise((resolve) => {
    const worker = new Worker(workerAddress, { name: WORKER_NAME });
    const settle = (module: unknown) => {
      endWorker(worker);
      resolve(module instanceof WebAssembly.Module ? module : undefined);
    };
    worker.onmessage = (event) => settle(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      settle(undefined);
    };
    worker.postMessage(COMPILE_ENGINE);
  });
  spare = launch();
}

/** Ends the spare worker; no dispatch starts after this. */
export function stopEngineWorkers(): void {
  endWorker(spare);
  spare = undefined;
  address = undefined;
}
