// Live frame capture benchmark (100 frames of a 10,000-shape document) in
// headless Chromium and Node, and with --desktop in the desktop web view
// (needs the automation build and a display:
// xvfb-run -a node bench/motion/capture.mjs --desktop).
//   node bench/motion/capture.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

function print(engine, f) {
  console.log(
    `${engine}: live capture of ${f.frames} frames of a ${f.shapes.toLocaleString('en')}-shape document: built in ${f.buildMs.toFixed(1)} ms, ` +
      `${f.totalMs.toFixed(0)} ms for all frames, median ${f.medianMs.toFixed(2)} ms per frame (95th percentile ${f.p95Ms.toFixed(2)} ms); ` +
      `for comparison, one stamp of the whole document ${f.stampMs.toFixed(2)} ms and one whole-document validation ${f.validateMs.toFixed(2)} ms`,
  );
}

const script = await bundleScript(new URL('./captureBench.ts', import.meta.url), '__tavrinCaptureBench');
const run = '__tavrinCaptureBench.runCaptureBench()';
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n${run};`)));
print('Node', new Function(`${script}\nreturn ${run};`)());
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => print('Desktop web view', await session.execute(`${script}\nreturn ${run};`)));
}
