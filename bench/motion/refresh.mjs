// Remembered motion refresh benchmark (100 spans regenerated after one edit
// of their end keys) in headless Chromium and Node, and with --desktop in the
// desktop web view (needs the automation build and a display:
// xvfb-run -a node bench/motion/refresh.mjs --desktop).
//   node bench/motion/refresh.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

function print(engine, figures) {
  console.log(
    `${engine}: refresh of ${figures.spans} remembered ${figures.frames}-frame spans after an end-key edit: median ${figures.medianMs.toFixed(1)} ms ` +
      `(min ${figures.minMs.toFixed(1)}, max ${figures.maxMs.toFixed(1)}, ${figures.rounds} rounds; target ≤ 200 ms in Chromium)`,
  );
}

const script = await bundleScript(new URL('./refreshBench.ts', import.meta.url), '__tavrinRefreshBench');
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinRefreshBench.runRefreshBench();`)));
print('Node', new Function(`${script}\nreturn __tavrinRefreshBench.runRefreshBench();`)());
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => print('Desktop web view', await session.execute(`${script}\nreturn __tavrinRefreshBench.runRefreshBench();`)));
}
