// Text editing benchmark in headless Chromium: a text at the 10,000-character
// limit, plain and with 25 styled runs, wrapped at 600 units; median and
// quartiles in ms over 9 rounds of one typed character (with its box
// fitting), the editing lines, a hit test and the selection boxes of the
// whole text. Figures go to stdout and bench/results/textEditing.json.
// The typed character is fitted on a detached canvas, as the editor fits its
// box; the lines, hits and boxes use a canvas in the page.
// With --rounds N, N rounds instead of 9 (many rounds show the cost once the
// page's compiler has settled). With --profile, a CPU profile of typing into
// the styled text follows, summed by function.
//   node bench/text/editing.mjs [--rounds N] [--profile]
import { mkdirSync, writeFileSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';
import { cpuProfile, printTop } from './cpuProfile.mjs';

const script = await bundleScript(new URL('./editingBench.ts', import.meta.url), '__editingBench');
const roundsAt = process.argv.indexOf('--rounds');
const rounds = roundsAt < 0 ? 9 : Number(process.argv[roundsAt + 1]);
const result = await withChromiumPage(async (page) => {
  await page.evaluate(`${script}\nwindow.__editingBench = __editingBench;`);
  const figures = await page.evaluate((rounds) => [false, true].map((styled) => window.__editingBench.measureEditing(styled, rounds)), rounds);
  if (process.argv.includes('--profile')) {
    for (const styled of [false, true]) {
      const profile = await cpuProfile(page, () => page.evaluate((styled) => window.__editingBench.typeCharacters(styled, 40), styled));
      printTop(`Profile of 40 typed characters, ${styled ? 'styled' : 'plain'} text:`, profile);
    }
  }
  return figures;
});
const line = (name, figures) =>
  `  ${name}: median ${figures.median.toFixed(2)} ms (quartiles ${figures.low.toFixed(2)}–${figures.high.toFixed(2)} ms, fastest ${figures.fastest.toFixed(2)} ms)`;
for (const figures of result) {
  console.log(`Headless Chromium, ${figures.characters} characters, ${figures.runs} runs, ${figures.lines} lines:`);
  console.log(line('one typed character, fitted', figures.typing));
  console.log(line('editing lines', figures.layout));
  console.log(line('hit test', figures.hit));
  console.log(line('selection boxes of the whole text', figures.selection));
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('textEditing.json', results), `${JSON.stringify({ engine: 'headless Chromium', result }, null, 2)}\n`);
