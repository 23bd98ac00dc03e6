// The preview sound output of scripts on its own, for browser tests: the
// real audio contexts and WAV workers of the page.
import { createScriptPreviewSound } from '../../frontend/scripting/scriptPreviewSound';

(globalThis as { __tavrinScriptSound?: unknown }).__tavrinScriptSound = { createScriptPreviewSound };
