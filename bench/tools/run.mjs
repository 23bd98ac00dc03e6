// Runs the tools benchmarks in headless Chromium and prints median
// milliseconds: 500 pen events turned into stroke samples, and a queued
// drawing job's way from queueing to its committed undo step on a layer of
// 1,000 strokes beside the same edit through the pipeline alone; then, on a
// merge layer of 1,000 committed brush strokes, a 500-sample Pencil stroke
// from its release to its committed undo step and the Brush's live preview
// frame by frame while dragging.
//   node bench/tools/run.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';
import { printDrawingFigures } from './figures.mjs';

const script = await bundleScript(new URL('./toolsBench.ts', import.meta.url), '__toolsBench');
const row = await withChromiumPage((page) => page.evaluate(`${script}\n__toolsBench.runToolsBench();`));
console.log(`Headless Chromium: tools, median ms (layer of ${row.strokes} strokes)`);
console.log(`  500 pen events → samples      ${row.samples500.toFixed(2)}`);
console.log(`  queued job → undo step        ${row.queuedCommit.toFixed(2)}`);
console.log(`  same edit through applyEdit   ${row.directCommit.toFixed(2)}`);

const drawing = await bundleScript(new URL('./drawingBench.ts', import.meta.url), '__drawingBench');
const figures = await withChromiumPage(async (page) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  return page.evaluate(`${drawing}
    (async () => {
      const pencil = await __drawingBench.measurePencilCommit();
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;left:0;top:0;width:1280px;height:720px';
      document.body.append(host);
      const brush = await __drawingBench.measureBrushPreview(host);
      return { pencil, brush };
    })()`);
});
printDrawingFigures('Headless Chromium', figures);
