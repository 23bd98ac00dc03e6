// Runs the motion path benchmark in headless Chromium, in Node with --node
// and in the desktop web view with --desktop (needs the automation build and
// a display: xvfb-run -a node bench/motion/run.mjs --desktop), and prints the
// median milliseconds to build each sampler and to sample 1,000 eased frames,
// then the live sampling of 200 spans at one frame.
//   node bench/motion/run.mjs [--node] [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./motionBench.ts', import.meta.url), '__motionBench');

function report(engine, rows, live) {
  console.log(`\n${engine}: median ms over 21 rounds`);
  for (const row of rows) {
    console.log(`  ${row.name.padEnd(42)} build ${row.build.toFixed(3)}  1,001 eased frames ${row.frames.toFixed(3)}  (${((row.frames * 1000) / 1001).toFixed(2)} µs per frame)`);
  }
  console.log(`  live sampling of ${live.spans} spans: samplers built in ${live.build.toFixed(1)} ms, median ${live.frame.toFixed(2)} ms per frame, 95th percentile ${live.p95.toFixed(2)} ms, slowest ${live.worst.toFixed(2)} ms`);
}

await withChromiumPage(async (page) => {
  report('Headless Chromium', await page.evaluate(`${script}\n__motionBench.runMotionBench();`), await page.evaluate(`${script}\n__motionBench.runLiveBench();`));
});
if (process.argv.includes('--node')) {
  const bench = new Function(`${script}\nreturn __motionBench;`)();
  report('Node', bench.runMotionBench(), bench.runLiveBench());
}
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => {
    await session.execute(`${script}\nwindow.__motionBench = __motionBench;\nreturn true;`);
    report('Desktop web view', await session.execute('return window.__motionBench.runMotionBench();'), await session.execute('return window.__motionBench.runLiveBench();'));
  });
}
