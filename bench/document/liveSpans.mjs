// Live-span validation benchmark: one layer with 2,000 to 32,000 live spans,
// the layer's live-span rules and the whole document's validation, median
// and range of five rounds, in headless Chromium (and Node with --node).
//   node bench/document/liveSpans.mjs [--node] [--rounds N]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./liveSpansBench.ts', import.meta.url), '__liveSpanBench');
const roundsFlag = process.argv.indexOf('--rounds');
const rounds = roundsFlag > 0 ? Number(process.argv[roundsFlag + 1]) : 5;
const sizes = [2000, 8000, 32000];

function print(engine, f) {
  const range = (r) => `${r.median.toFixed(1)} ms (${r.min.toFixed(1)}–${r.max.toFixed(1)})`;
  console.log(`${engine}: ${f.spans.toLocaleString('en')} live spans: layer rules ${range(f.layer)}, whole document ${range(f.document)}; target ≤ 200 ms at 32,000`);
}

await withChromiumPage(async (page) => {
  await page.evaluate(`${script}\nwindow.__liveSpanBench = __liveSpanBench;`);
  for (const spans of sizes) print('Headless Chromium', await page.evaluate(`window.__liveSpanBench.runLiveSpanBench(${spans}, ${rounds})`));
});
if (process.argv.includes('--node')) {
  const bench = new Function(`${script}\nreturn __liveSpanBench;`)();
  for (const spans of sizes) print('Node', bench.runLiveSpanBench(spans, rounds));
}
