// Runs the bitmap trace benchmark page in headless Chromium and prints its figures.
// Usage (from the repository root): node bench/geometry/runTraceBench.mjs
// The page is built first, as the editor is, so the geometry worker starts from
// one bundled module rather than from the development server's module graph.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const require = createRequire(here('../../frontend/package.json'));
const { build, preview } = await import(require.resolve('vite'));
const { chromium } = require('playwright-core');

const outDir = mkdtempSync(join(tmpdir(), 'trace-bench-'));
await build({
  configFile: false,
  root: here('./browser'),
  base: './',
  logLevel: 'error',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: here('./browser/trace.html') } },
});
const server = await preview({ configFile: false, root: here('./browser'), build: { outDir }, preview: { host: '127.0.0.1', port: 0 }, logLevel: 'error' });
const address = server.httpServer.address();
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(error));
  await page.goto(`http://127.0.0.1:${address.port}/trace.html`);
  await page.waitForFunction(() => 'benchResult' in window, null, { timeout: 60_000 });
  const result = await page.evaluate(() => window.benchResult);
  console.log(JSON.stringify({ browser: browser.version(), ...result }, null, 2));
} finally {
  await browser.close();
  await new Promise((resolve) => server.httpServer.close(resolve));
  rmSync(outDir, { recursive: true, force: true });
}
