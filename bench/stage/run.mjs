// Editing-stage repaint benchmark in headless Chromium: the built editor page
// at the desktop window's size, "Open editor" pressed, then generated
// documents of 1,000 and 10,000 filled shapes on a stage in the editor's stage
// area: ms per full repaint, ms per pan repaint (timed without frame pacing)
// and fps over 5 s of continuous pan. Figures go to stdout and
// bench/results/stage.json. Needs the built front end (frontend/dist).
//   node bench/stage/run.mjs
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { distDirectory, startServer } from '../../e2e/server.mjs';
import { printFigures, WINDOW } from './figures.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

if (!existsSync(`${distDirectory}index.html`)) throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
const script = await bundleScript(new URL('./stageBench.ts', import.meta.url), '__tavrinStageBench');
const server = await startServer();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking'] });
const figures = [];
try {
  // The page's policy refuses inline scripts; the benchmark's own script is let in.
  const context = await browser.newContext({ viewport: WINDOW, deviceScaleFactor: 1, bypassCSP: true });
  const page = await context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.addScriptTag({ content: script });
  await page.evaluate(() => window.__tavrinStageBench.openEditor());
  for (const count of [1000, 10000]) {
    const result = await page.evaluate((n) => window.__tavrinStageBench.measure(n), count);
    figures.push(result);
    printFigures(result);
  }
} finally {
  await browser.close();
  await server.close();
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('stage.json', results), `${JSON.stringify({ engine: 'headless Chromium', window: WINDOW, figures }, null, 2)}\n`);
