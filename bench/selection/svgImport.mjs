// Benchmark: importing a 1 MB SVG file (parse, map onto shapes) in headless
// Chromium, and with --desktop also in the desktop web view.
// Usage (from the repository root): node bench/selection/svgImport.mjs [--desktop]
// The desktop run needs the automation build (cmake --build build) and a display.
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./svgImportBench.ts', import.meta.url), '__tavrinSvgBench');
const chromium = await withChromiumPage(async (page) => {
  await page.addScriptTag({ content: script });
  return page.evaluate(() => window.__tavrinSvgBench.measure());
});
console.log(JSON.stringify({ engine: 'chromium', ...chromium }));
if (process.argv.includes('--desktop')) {
  const desktop = await withDesktopPage(async (session) => {
    await session.execute(`${script}\nwindow.__tavrinSvgBench = __tavrinSvgBench; return true;`);
    return session.executeAsync('const done = arguments[0]; window.__tavrinSvgBench.measure().then(done, (error) => done({ error: String(error) }));');
  });
  if (desktop) console.log(JSON.stringify({ engine: 'desktop web view', ...desktop }));
}
