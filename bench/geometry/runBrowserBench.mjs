// Runs the geometry benchmark page in headless Chromium and prints its figures.
// Usage (from the repository root): node bench/geometry/runBrowserBench.mjs [PAGE.html[?QUERY]] [--pairs-out FILE]
// PAGE.html is a page of bench/geometry/browser (default index.html), with its query if any
// (wholeKey.html?seeds=1000,1001).
// --pairs-out writes the polygon pairs of the Boolean bench as JSON, for the
// native Clipper bench (bench/geometry/runClipperComparison.mjs).
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const require = createRequire(here('../../frontend/package.json'));
const { createServer } = await import(require.resolve('vite'));
const { chromium } = require('playwright-core');

const pageName = process.argv.slice(2).find((arg) => /\.html(\?.*)?$/.test(arg)) ?? 'index.html';
const pairsOutIndex = process.argv.indexOf('--pairs-out');
const pairsOut = pairsOutIndex > 0 ? process.argv[pairsOutIndex + 1] : undefined;

const server = await createServer({
  configFile: false,
  root: here('./browser'),
  server: { host: '127.0.0.1', port: 0, fs: { allow: [here('../..')] } },
  logLevel: 'error',
});
await server.listen();
const address = server.httpServer.address();
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(error));
  // On a first run Vite may reload the page once after it has prepared the
  // dependencies; the bench then starts again in the reloaded page.
  let result;
  for (let attempt = 1; ; attempt += 1) {
    try {
      await page.goto(`http://127.0.0.1:${address.port}/${pageName}`);
      await page.waitForFunction(() => 'benchResult' in window, null, { timeout: 600_000 });
      result = await page.evaluate(() => window.benchResult);
      break;
    } catch (error) {
      if (attempt >= 3 || !/context was destroyed|navigat/i.test(String(error))) throw error;
    }
  }
  const { pairsJson, ...figures } = result;
  if (pairsOut) writeFileSync(pairsOut, pairsJson);
  console.log(JSON.stringify({ browser: browser.version(), ...figures }, null, 2));
} finally {
  await browser.close();
  await server.close();
}
