// Styled text layout benchmark in headless Chromium: 10,000 characters of
// mixed-direction styled text laid out (line breaking, bidirectional runs,
// positioning) by the rich text painter without drawing; median and quartiles
// in ms over 31 rounds, for the painter on a canvas and for the layout alone. Figures go to stdout and bench/results/text.json.
//   node bench/text/run.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./textBench.ts', import.meta.url), '__textBench');
const font = readFileSync(new URL('../../e2e/fonts/DejaVuSans-Bold.ttf', import.meta.url)).toString('base64');
const result = await withChromiumPage(async (page) => {
  await page.evaluate(`${script}\nwindow.__textBench = __textBench;`);
  await page.evaluate((base64) => window.__textBench.loadFont(base64), font);
  return page.evaluate(() => window.__textBench.measureLayout());
});
for (const [what, figures] of [['rich text painter, measuring only', result.painter], ['layout and positioning alone', result.layout]]) {
  console.log(
    `Headless Chromium, ${what}: ${figures.characters} characters, ${figures.runs} runs, ${figures.lines} lines: ` +
      `median ${figures.median.toFixed(2)} ms (quartiles ${figures.low.toFixed(2)}–${figures.high.toFixed(2)} ms, fastest ${figures.fastest.toFixed(2)} ms; target ≤ 16 ms)`,
  );
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('text.json', results), `${JSON.stringify({ engine: 'headless Chromium', ...result }, null, 2)}\n`);
