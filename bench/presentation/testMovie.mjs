// Test Movie frame rate on a 10,000-shape document in headless Chromium
// (software Canvas 2D stage: the GPU stage is not available headless).
//   node bench/presentation/testMovie.mjs [symbolHeavy|mostlyPlain|liveMovie ...]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const chosen = process.argv.length > 2 ? process.argv.slice(2) : ['symbolHeavy', 'mostlyPlain', 'liveMovie'];
const script = await bundleScript(new URL('./testMovieBench.ts', import.meta.url), '__tavrinTestMovieBench');
const figures = await withChromiumPage((page) => page.evaluate(`${script}\n__tavrinTestMovieBench.runTestMovieBench(${JSON.stringify(chosen)});`));
for (const [name, f] of Object.entries(figures)) {
  console.log(
    `Headless Chromium, ${name}: ${f.frames} ${name === 'liveMovie' ? 'Test live movie ticks' : 'Test Movie frames'} of ${f.shapes} shapes (${f.buttons} buttons): median ${f.medianMs.toFixed(2)} ms per frame ` +
      `(${f.fps.toFixed(1)} fps; drawing alone ${f.drawMedianMs.toFixed(2)} ms), slowest ${f.worstMs.toFixed(2)} ms (target 60 fps in Chromium)`,
  );
}
