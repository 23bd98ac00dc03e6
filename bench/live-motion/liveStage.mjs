// Live stage benchmark in headless Chromium: preparing and painting a frame
// inside a 200-shape live span, and a 420 px live preview frame as PNG.
//   node bench/live-motion/liveStage.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./liveStageBench.ts', import.meta.url), '__tavrinLiveStageBench');
const f = await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinLiveStageBench.runLiveStageBench();`));
console.log(
  `Headless Chromium, ${f.shapes}-shape live span: preparing a frame inside it median ${f.prepareMs.toFixed(2)} ms, ` +
    `painting it on a 960 × 540 stage median ${f.paintMs.toFixed(2)} ms (${f.rounds} frames); ` +
    `a 420 × 300 live preview frame as PNG median ${f.previewMs.toFixed(2)} ms (${f.previewRounds} frames), ` +
    `tasks over 50 ms while previewing: ${f.longTasks}${f.longTasks > 0 ? `, the longest ${f.longestTaskMs.toFixed(0)} ms` : ''}`,
);
