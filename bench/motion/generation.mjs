// Motion key generation benchmark (a 1,000-frame span on a curved path with
// easing) in headless Chromium and in Node. The desktop web view's figures:
// generationDesktop.mjs.
//   node bench/motion/generation.mjs
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

export function printGeneration(engine, figures) {
  console.log(
    `${engine}: generation of a ${figures.frames}-frame span on a curved path with easing: median ${figures.medianMs.toFixed(2)} ms ` +
      `(min ${figures.minMs.toFixed(2)}, max ${figures.maxMs.toFixed(2)}, ${figures.rounds} rounds; target ≤ 50 ms in Chromium)`,
  );
}

const script = await bundleScript(new URL('./generationBench.ts', import.meta.url), '__tavrinGenerationBench');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  printGeneration('Headless Chromium', await page.evaluate(`${script}\n__tavrinGenerationBench.runGenerationBench();`));
} finally {
  await browser.close();
}
printGeneration('Node', new Function(`${script}\nreturn __tavrinGenerationBench.runGenerationBench();`)());
