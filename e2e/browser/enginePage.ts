// The page side of the bounded script engine on its own, for browser tests
// and benchmarks: `runScriptFrame` with the real engine worker.
import { runScriptFrame } from '../../frontend/scripting/runScriptFrame';

(globalThis as { __tavrinEngine?: unknown }).__tavrinEngine = { runScriptFrame };
