// The editor page in headless Chromium with a benchmark's bundled script let
// in, for the benchmarks that measure the same page in both engines.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { startServer } from '../../e2e/server.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

/**
 * Runs `use(page)` on the built editor's page at `viewport` holding `script`;
 * closes browser and server after. BENCH_DIST names another built front end
 * to serve (for a comparison with an earlier build). With `keepPolicy`, the
 * page keeps its content security policy, as the desktop page does, and no
 * script is let in.
 */
export async function withChromiumEditorPage(script, viewport, use, { keepPolicy = false } = {}) {
  const server = await startServer(process.env.BENCH_DIST ? { root: process.env.BENCH_DIST } : {});
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking'] });
  try {
    // The page's policy refuses inline scripts; the benchmark's own script is let in.
    const context = await browser.newContext({ viewport, deviceScaleFactor: 1, bypassCSP: !keepPolicy });
    const page = await context.newPage();
    await page.goto(`${server.url}/index.html`);
    if (!keepPolicy) await page.addScriptTag({ content: script });
    return await use(page);
  } finally {
    await browser.close();
    await server.close();
  }
}
