// Runs the geometry benchmark page in headless Chromium and prints its figures.
// Usage (from the repository root): node bench/geometry/runBrowserBench.mjs
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const require = createRequire(here('../../frontend/package.json'));
const { createServer } = await import(require.resolve('vite'));
const { chromium } = require('playwright-core');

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
  await page.goto(`http://127.0.0.1:${address.port}/index.html`);
  await page.waitForFunction(() => 'benchResult' in window, null, { timeout: 60_000 });
  const result = await page.evaluate(() => window.benchResult);
  console.log(JSON.stringify({ browser: browser.version(), ...result }, null, 2));
} finally {
  await browser.close();
  await server.close();
}
