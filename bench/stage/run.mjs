// Editing-stage repaint benchmark in headless Chromium: generated documents of
// 1,000 and 10,000 filled shapes, ms per full repaint and fps over 5 s of
// continuous pan (and ms per pan repaint, timed without frame pacing). Figures go to stdout and bench/results/stage.json.
//   node bench/stage/run.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

const script = await bundleScript(new URL('./stageBench.ts', import.meta.url), '__tavrinStageBench');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking'] });
const figures = [];
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 720 }, deviceScaleFactor: 1 });
  await page.goto('about:blank');
  await page.addScriptTag({ content: script });
  for (const count of [1000, 10000]) {
    const result = await page.evaluate((n) => window.__tavrinStageBench.measure(n), count);
    figures.push(result);
    console.log(`${count} shapes: ${result.repaintMs.toFixed(2)} ms per full repaint, ${result.panRepaintMs.toFixed(2)} ms per pan repaint, ${result.panFps.toFixed(1)} fps over 5 s of pan`);
  }
} finally {
  await browser.close();
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('stage.json', results), `${JSON.stringify({ engine: 'headless Chromium', figures }, null, 2)}\n`);
