// The page side of the bounded script engine on its own, for browser tests
// and benchmarks: `runScriptFrame` with the real engine worker, and script
// sessions with placed symbol scripts compiled by the real compile worker.
import { preparePlacedSymbolScripts } from '../../frontend/scripting/placedScripts';
import { runScriptFrame } from '../../frontend/scripting/runScriptFrame';
import { createScriptSession } from '../../frontend/scripting/scriptSession';

(globalThis as { __tavrinEngine?: unknown }).__tavrinEngine = { runScriptFrame, preparePlacedSymbolScripts, createScriptSession };
