// Test Movie frame rate on a 10,000-shape document in headless Chromium
// (software Canvas 2D stage: the GPU stage is not available headless).
//   node bench/presentation/testMovie.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./testMovieBench.ts', import.meta.url), '__tavrinTestMovieBench');
const f = await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinTestMovieBench.runTestMovieBench();`));
console.log(
  `Headless Chromium: ${f.frames} Test Movie frames of ${f.shapes} shapes (${f.buttons} buttons): median ${f.medianMs.toFixed(2)} ms per frame ` +
    `(${f.fps.toFixed(1)} fps), slowest ${f.worstMs.toFixed(2)} ms (target 60 fps in Chromium)`,
);
