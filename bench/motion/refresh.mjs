// Remembered motion refresh benchmark (100 spans regenerated after one edit
// of their end keys) in headless Chromium and Node, and with --desktop in the
// desktop web view (needs the automation build and a display:
// xvfb-run -a node bench/motion/refresh.mjs --desktop).
//   node bench/motion/refresh.mjs [--desktop]
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';

const frontendRequire = createRequire(new URL('../../frontend/package.json', import.meta.url));
const playwright = await import(pathToFileURL(frontendRequire.resolve('playwright-core')).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

function print(engine, figures) {
  console.log(
    `${engine}: refresh of ${figures.spans} remembered ${figures.frames}-frame spans after an end-key edit: median ${figures.medianMs.toFixed(1)} ms ` +
      `(min ${figures.minMs.toFixed(1)}, max ${figures.maxMs.toFixed(1)}, ${figures.rounds} rounds; target ≤ 200 ms in Chromium)`,
  );
}

const script = await bundleScript(new URL('./refreshBench.ts', import.meta.url), '__tavrinRefreshBench');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  print('Headless Chromium', await page.evaluate(`${script}\n__tavrinRefreshBench.runRefreshBench();`));
} finally {
  await browser.close();
}
print('Node', new Function(`${script}\nreturn __tavrinRefreshBench.runRefreshBench();`)());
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
      print('Desktop web view', await session.execute(`${script}\nreturn __tavrinRefreshBench.runRefreshBench();`));
    } finally {
      await program.close();
    }
  }
}
