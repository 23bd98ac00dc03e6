// Motion key generation benchmark (a 1,000-frame span on a curved path with
// easing) in headless Chromium and in Node, and with --desktop in the desktop
// web view (needs the automation build and a display:
// xvfb-run -a node bench/motion/generation.mjs --desktop).
//   node bench/motion/generation.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

function printGeneration(engine, figures) {
  console.log(
    `${engine}: generation of a ${figures.frames}-frame span on a curved path with easing: median ${figures.medianMs.toFixed(2)} ms ` +
      `(min ${figures.minMs.toFixed(2)}, max ${figures.maxMs.toFixed(2)}, ${figures.rounds} rounds; target ≤ 50 ms in Chromium)`,
  );
}

const script = await bundleScript(new URL('./generationBench.ts', import.meta.url), '__tavrinGenerationBench');
const run = `${script}\n__tavrinGenerationBench.runGenerationBench();`;
printGeneration('Headless Chromium', await withChromiumPage((page) => page.evaluate(run)));
printGeneration('Node', new Function(`${script}\nreturn __tavrinGenerationBench.runGenerationBench();`)());
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => printGeneration('Desktop web view', await session.execute(`${script}\nreturn __tavrinGenerationBench.runGenerationBench();`)));
}
