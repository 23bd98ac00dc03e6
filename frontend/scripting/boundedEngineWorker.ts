// The bounded script engine's module worker: it takes one request with the
// port to answer on, serves it in a fresh QuickJS runtime and ends its part.
import { newQuickJSWASMModule, RELEASE_SYNC } from 'quickjs-emscripten';
import { serveEngineRequest, type EnginePort } from './boundedEngine';

const scope = globalThis as unknown as { onmessage: ((event: MessageEvent) => void) | null };
scope.onmessage = (event) => {
  scope.onmessage = null;
  const port = event.ports[0];
  if (!port) return;
  void serveEngineRequest(event.data, port as unknown as EnginePort, () => newQuickJSWASMModule(RELEASE_SYNC));
};
