// Runs the selection benchmark in headless Chromium and prints median
// milliseconds of a Selection-tool marquee and freehand lasso over a key of
// 10,000 shapes: the press on empty space, 30 pointer moves, and the release
// that selects the enclosed units.
//   node bench/selection/marquee.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./selectionBench.ts', import.meta.url), '__selectionBench');
const result = await withChromiumPage((page) => page.evaluate(`${script}\n__selectionBench.runSelectionBench();`));
console.log(`Headless Chromium: selection over ${result.count.toLocaleString('en-US')} shapes, median ms`);
for (const [kind, label] of [
  ['box', 'marquee'],
  ['lasso', 'lasso  '],
]) {
  const row = result.rows[kind];
  console.log(`  ${label}  press ${row.press.toFixed(2)}  30 moves ${row.moves.toFixed(2)}  release → selection ${row.release.toFixed(2)}  (${row.selected} selected)`);
}
