// Runs the tools benchmark in headless Chromium and prints median
// milliseconds: 500 pen events turned into stroke samples, and a queued
// drawing job's way from queueing to its committed undo step on a layer of
// 1,000 strokes beside the same edit through the pipeline alone.
//   node bench/tools/run.mjs
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = (name) => import(pathToFileURL(frontendRequire.resolve(name)).href);

const { rolldown } = await load('rolldown');
const bundle = await rolldown({ input: fileURLToPath(new URL('toolsBench.ts', import.meta.url)), logLevel: 'silent' });
const { output } = await bundle.generate({ format: 'iife', name: '__toolsBench' });
await bundle.close();

const playwright = await load('playwright-core');
const chromium = playwright.chromium ?? playwright.default.chromium;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  await page.evaluate(`${output[0].code}\nwindow.__toolsBench = __toolsBench;`);
  const row = await page.evaluate('window.__toolsBench.runToolsBench()');
  console.log(`Headless Chromium: tools, median ms (layer of ${row.strokes} strokes)`);
  console.log(`  500 pen events → samples      ${row.samples500.toFixed(2)}`);
  console.log(`  queued job → undo step        ${row.queuedCommit.toFixed(2)}`);
  console.log(`  same edit through applyEdit   ${row.directCommit.toFixed(2)}`);
} finally {
  await browser.close();
}
