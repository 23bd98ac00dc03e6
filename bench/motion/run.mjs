// Runs the motion path benchmark in headless Chromium, in Node with --node
// and in the desktop web view with --desktop (needs the automation build and
// a display: xvfb-run -a node bench/motion/run.mjs --desktop), and prints the
// median milliseconds to build each sampler and to sample 1,000 eased frames,
// then the live sampling of 200 spans at one frame.
//   node bench/motion/run.mjs [--node] [--desktop]
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = (name) => import(pathToFileURL(frontendRequire.resolve(name)).href);

const { rolldown } = await load('rolldown');
const bundle = await rolldown({ input: fileURLToPath(new URL('motionBench.ts', import.meta.url)), logLevel: 'silent' });
const { output } = await bundle.generate({ format: 'iife', name: '__motionBench' });
await bundle.close();
const script = output[0].code;

function report(engine, rows, live) {
  console.log(`\n${engine}: median ms over 21 rounds`);
  for (const row of rows) {
    console.log(`  ${row.name.padEnd(42)} build ${row.build.toFixed(3)}  1,001 eased frames ${row.frames.toFixed(3)}  (${((row.frames * 1000) / 1001).toFixed(2)} µs per frame)`);
  }
  console.log(`  live sampling of ${live.spans} spans: samplers built in ${live.build.toFixed(1)} ms, median ${live.frame.toFixed(2)} ms per frame, 95th percentile ${live.p95.toFixed(2)} ms, slowest ${live.worst.toFixed(2)} ms`);
}

const playwright = await load('playwright-core');
const chromium = playwright.chromium ?? playwright.default.chromium;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  report('Headless Chromium', await page.evaluate(`${script}\n__motionBench.runMotionBench();`), await page.evaluate(`${script}\n__motionBench.runLiveBench();`));
} finally {
  await browser.close();
}
if (process.argv.includes('--node')) {
  const bench = new Function(`${script}\nreturn __motionBench;`)();
  report('Node', bench.runMotionBench(), bench.runLiveBench());
}
if (process.argv.includes('--desktop')) {
  const { launchProgram, skipReason } = await import('../../e2e/desktop/harness.mjs');
  const skip = skipReason();
  if (skip) {
    console.log(skip);
  } else {
    const program = await launchProgram();
    try {
      const { session } = program;
      await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
      await session.call('POST', '/timeouts', { script: 600_000 });
      await session.execute(`${script}\nwindow.__motionBench = __motionBench;\nreturn true;`);
      report('Desktop web view', await session.execute('return window.__motionBench.runMotionBench();'), await session.execute('return window.__motionBench.runLiveBench();'));
    } finally {
      await program.close();
    }
  }
}
