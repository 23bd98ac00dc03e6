// The bounded script engine's module worker: it takes one request with the
// port to answer on, serves it in a fresh QuickJS runtime and ends its part.
import { newQuickJSWASMModuleFromVariant } from 'quickjs-emscripten-core';
import { serveEngineRequest, type EnginePort } from './boundedEngine';
import { engineVariant } from './engineBuild';

const scope = globalThis as unknown as { onmessage: ((event: MessageEvent) => void) | null };
scope.onmessage = (event) => {
  scope.onmessage = null;
  const port = event.ports[0];
  if (!port) return;
  const given = (event.data as { engine?: unknown } | null)?.engine;
  const module = given instanceof WebAssembly.Module ? given : undefined;
  void serveEngineRequest(event.data, port as unknown as EnginePort, async () => newQuickJSWASMModuleFromVariant(await engineVariant(module)));
};
