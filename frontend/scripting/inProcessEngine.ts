// The bounded engine served in this process for tests: the same request
// handling and QuickJS runtime as the worker, over a real message channel.
// Each request loads its own QuickJS module, as each worker does, so that a
// runtime stopped mid-run cannot affect the next one.
import { newQuickJSWASMModuleFromVariant, type QuickJSWASMModule } from 'quickjs-emscripten-core';
import RELEASE_SYNC from '@jitl/quickjs-wasmfile-release-sync';
import type { WorkerLike } from '../base/workerRequest';
import { serveEngineRequest, type EnginePort } from './boundedEngine';

export const loadEngine = (): Promise<QuickJSWASMModule> => newQuickJSWASMModuleFromVariant(RELEASE_SYNC);

/** An engine "worker" whose requests are served here; `log` counts starts and ends. */
export function inProcessEngine() {
  const log = { started: 0, terminated: 0, served: [] as Promise<void>[] };
  const start = (): WorkerLike => {
    log.started++;
    return {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message, transfer) {
        const port = transfer?.[0] as unknown as EnginePort | undefined;
        if (port) log.served.push(serveEngineRequest(message, port, loadEngine));
      },
      terminate: () => void log.terminated++,
    };
  };
  return { start, log };
}
