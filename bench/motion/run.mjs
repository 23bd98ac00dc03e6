// Runs the motion path benchmark in headless Chromium, in Node with --node
// and in the desktop web view with --desktop (needs the automation build and
// a display: xvfb-run -a node bench/motion/run.mjs --desktop), and prints the
// median milliseconds to build each sampler and to sample 1,000 eased frames.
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

function report(engine, rows) {
  console.log(`\n${engine}: median ms over 21 rounds`);
  for (const row of rows) {
    console.log(`  ${row.name.padEnd(42)} build ${row.build.toFixed(3)}  1,001 eased frames ${row.frames.toFixed(3)}  (${((row.frames * 1000) / 1001).toFixed(2)} µs per frame)`);
  }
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
  report('Headless Chromium', await page.evaluate(`${script}\n__motionBench.runMotionBench();`));
} finally {
  await browser.close();
}
if (process.argv.includes('--node')) report('Node', new Function(`${script}\nreturn __motionBench.runMotionBench();`)());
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
      report('Desktop web view', await session.execute(`${script}\nreturn __motionBench.runMotionBench();`));
    } finally {
      await program.close();
    }
  }
}
