// First paint of a text-heavy document in headless Chromium: the built editor
// page, "Open editor" pressed, then 300 text shapes (a third with styled runs)
// mounted on a new editing stage, timed to the first readable pixel; median
// and quartiles in ms over 9 new documents after one warm-up. Figures go to
// stdout and bench/results/textFirstPaint.json. Needs the built front end.
//   node bench/text/firstPaint.mjs
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { distDirectory, startServer } from '../../e2e/server.mjs';
import { WINDOW } from '../stage/figures.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

if (!existsSync(`${distDirectory}index.html`)) throw new Error('The front end is not built: run "npm run build" in frontend/ first.');
const script = await bundleScript(new URL('./firstPaintBench.ts', import.meta.url), '__textFirstPaint');
const font = readFileSync(new URL('../../e2e/fonts/DejaVuSans-Bold.ttf', import.meta.url)).toString('base64');
const server = await startServer();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking'] });
let figures;
try {
  const context = await browser.newContext({ viewport: WINDOW, deviceScaleFactor: 1, bypassCSP: true });
  const page = await context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.addScriptTag({ content: script });
  await page.evaluate(() => window.__textFirstPaint.openEditor());
  await page.evaluate((base64) => window.__textFirstPaint.loadFont(base64), font);
  figures = await page.evaluate(() => window.__textFirstPaint.measureFirstPaint(300, 9));
} finally {
  await browser.close();
  await server.close();
}
console.log(
  `Headless Chromium, first paint of ${figures.texts} text shapes: median ${figures.median.toFixed(1)} ms ` +
    `(quartiles ${figures.low.toFixed(1)}–${figures.high.toFixed(1)} ms, fastest ${figures.fastest.toFixed(1)} ms)`,
);
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('textFirstPaint.json', results), `${JSON.stringify({ engine: 'headless Chromium', window: WINDOW, figures }, null, 2)}\n`);
