// Engine "workers" for tests. `portWorkers` hands each request and its answer
// port to a function; `inProcessEngine` serves requests here with the same
// request handling and QuickJS runtime as the worker, over a real message
// channel. Its requests share one QuickJS module until one fails: a runtime
// stopped mid-run may leave its module unusable, so the next request loads a
// fresh one, as a fresh worker would.
import { newQuickJSWASMModuleFromVariant, type QuickJSWASMModule } from 'quickjs-emscripten-core';
import RELEASE_SYNC from '@jitl/quickjs-wasmfile-release-sync';
import type { WorkerLike } from '../base/workerRequest';
import { serveEngineRequest, type EnginePort } from './boundedEngine';

export const loadEngine = (): Promise<QuickJSWASMModule> => newQuickJSWASMModuleFromVariant(RELEASE_SYNC);

/** Workers whose requests go to `serve` with the port they carry; `log` counts starts and ends. */
export function portWorkers(serve: (request: any, port: MessagePort) => void) {
  const log = { started: 0, terminated: 0 };
  const start = (): WorkerLike => {
    log.started++;
    return {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage(message, transfer) {
        const port = transfer?.[0] as MessagePort | undefined;
        if (port) serve(message, port);
      },
      terminate: () => void log.terminated++,
    };
  };
  return { start, log };
}

export function inProcessEngine() {
  let module: Promise<QuickJSWASMModule> | undefined;
  return portWorkers((request, port) => {
    const answers: EnginePort = {
      get onmessage() {
        return port.onmessage as EnginePort['onmessage'];
      },
      set onmessage(handler) {
        port.onmessage = handler as MessagePort['onmessage'];
      },
      postMessage(message) {
        if ((message as { ok?: unknown } | null)?.ok === false) module = undefined;
        port.postMessage(message);
      },
      close: () => port.close(),
    };
    void serveEngineRequest(request, answers, () => (module ??= loadEngine()));
  });
}
