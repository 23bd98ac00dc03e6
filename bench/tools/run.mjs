// Runs the tools benchmark in headless Chromium and prints median
// milliseconds: 500 pen events turned into stroke samples, and a queued
// drawing job's way from queueing to its committed undo step on a layer of
// 1,000 strokes beside the same edit through the pipeline alone.
//   node bench/tools/run.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./toolsBench.ts', import.meta.url), '__toolsBench');
const row = await withChromiumPage((page) => page.evaluate(`${script}\n__toolsBench.runToolsBench();`));
console.log(`Headless Chromium: tools, median ms (layer of ${row.strokes} strokes)`);
console.log(`  500 pen events → samples      ${row.samples500.toFixed(2)}`);
console.log(`  queued job → undo step        ${row.queuedCommit.toFixed(2)}`);
console.log(`  same edit through applyEdit   ${row.directCommit.toFixed(2)}`);
