// Where the page's bounded engine workers come from: a module worker of the
// engine per dispatch, handed the engine build the page compiled once. Tests
// replace `start`; an exported page builds without this module and supplies
// its own workers (see pageEngineWorkers.ts).
import type { WorkerLike } from '../base/workerRequest';
import { compiledEngine } from './engineBuild';

export const engineWorkers = {
  start: (): WorkerLike =>
    new Worker(new URL('./boundedEngineWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin bounded script engine' }) as unknown as WorkerLike,
  /** The compiled engine build handed to each worker; none where the page cannot compile it. */
  engine: (): Promise<WebAssembly.Module | undefined> => compiledEngine().catch(() => undefined),
};
