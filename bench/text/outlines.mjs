// Text to outlines benchmark in headless Chromium: 1,000 glyphs of basic Latin
// in an embedded Liberation Sans face converted to a proven compound outline;
// median and quartiles in ms over 7 rounds, also for 40, 20 and 10 glyphs.
// Figures go to stdout and bench/results/textOutlines.json.
//   node bench/text/outlines.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./outlineBench.ts', import.meta.url), '__outlineBench');
const font = readFileSync('/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf').toString('base64');
const result = await withChromiumPage(async (page) => {
  await page.evaluate(`${script}\nwindow.__outlineBench = __outlineBench;`);
  await page.evaluate((base64) => window.__outlineBench.loadFace(base64), font);
  return page.evaluate(() => [1_000, 40, 20, 10].map((glyphs) => window.__outlineBench.measureOutlines(glyphs, 50, 7)));
});
for (const figures of result) {
  if (figures.refused) console.log(`Headless Chromium, text to outlines of ${figures.glyphs} glyphs: refused with "${figures.refused}"`);
  else {
    console.log(
      `Headless Chromium, text to outlines of ${figures.glyphs} glyphs (${figures.contours} contours): median ${figures.median.toFixed(1)} ms ` +
        `(quartiles ${figures.low.toFixed(1)}–${figures.high.toFixed(1)} ms, fastest ${figures.fastest.toFixed(1)} ms)`,
    );
  }
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('textOutlines.json', results), `${JSON.stringify({ engine: 'headless Chromium', result }, null, 2)}\n`);
