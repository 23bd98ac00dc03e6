// The bounded script engine's worker: it takes one request with the port to
// answer on, serves it in a fresh QuickJS runtime and ends its part. A page
// that has only this worker's text asks one worker to compile the engine
// build, and hands the compiled module to the others.
import { newQuickJSWASMModuleFromVariant } from 'quickjs-emscripten-core';
import { COMPILE_ENGINE, serveEngineRequest, type EnginePort } from './boundedEngine';
import { compiledEngine, engineVariant } from './engineBuild';

const scope = globalThis as unknown as { onmessage: ((event: MessageEvent) => void) | null; postMessage(message: unknown): void };
scope.onmessage = (event) => {
  scope.onmessage = null;
  if (event.data === COMPILE_ENGINE) {
    void compiledEngine().then((module) => scope.postMessage(module), () => scope.postMessage(null));
    return;
  }
  const port = event.ports[0];
  if (!port) return;
  const given = (event.data as { engine?: unknown } | null)?.engine;
  const module = given instanceof WebAssembly.Module ? given : undefined;
  void serveEngineRequest(event.data, port as unknown as EnginePort, async () => newQuickJSWASMModuleFromVariant(await engineVariant(module)));
};
