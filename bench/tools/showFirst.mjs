// Release → drawn rectangle visible on a merge layer of 100 pieces, in
// headless Chromium, with a geometry worker per request as in the editor.
//   node bench/tools/showFirst.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const worker = await bundleScript(new URL('../../frontend/geometry/geometryWorker.ts', import.meta.url), '__geometryWorker');
const bench = await bundleScript(new URL('./showFirstBench.ts', import.meta.url), '__showFirstBench');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;
const result = await withChromiumPage(async (page) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  return page.evaluate(
    async ([benchScript, workerScript]) => {
      (0, eval)(benchScript);
      const url = URL.createObjectURL(new Blob([workerScript], { type: 'text/javascript' }));
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;left:0;top:0;width:1280px;height:720px';
      document.body.append(host);
      return window.__showFirstBench.measureShowFirst(url, host);
    },
    [bench, worker],
  );
});
const rows = result.rounds;
console.log(`Headless Chromium: rectangle on a merge layer of ${result.pieces} pieces, ${rows.length} rounds, undo step "${result.label}"`);
for (const [name, key] of [['release → visible, frames', 'frames'], ['release → visible, ms', 'visibleMs'], ['release → undo step, ms', 'committedMs'], ['queue busy (editor held), ms', 'busyMs']]) {
  const values = rows.map((row) => row[key]);
  console.log(`  ${name.padEnd(38)} median ${median(values).toFixed(1)}  range ${range(values)}`);
}
for (const [kind, values] of Object.entries(result.requestMs)) console.log(`  worker request ${kind.padEnd(23)} median ${median(values).toFixed(1)}  range ${range(values)} (${values.length})`);
