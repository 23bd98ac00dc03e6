// Symbol benchmarks in headless Chromium: entering and leaving in-place
// editing of a 5,000-shape symbol in a 10,000-shape document (target ≤ 100 ms
// each way), and the editing stage drawing 200 instances of a 100-shape
// movie clip (target 60 fps).
//   node bench/symbols/run.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./symbolBench.ts', import.meta.url), '__tavrinSymbolBench');
await withChromiumPage(async (page) => {
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.evaluate(script);
  const inPlace = await page.evaluate(() => window.__tavrinSymbolBench.inPlaceBench());
  console.log(
    `In place, a ${inPlace.symbolShapes}-shape symbol in a ${inPlace.documentShapes}-shape document (median of ${inPlace.rounds}): ` +
      `enter ${inPlace.enterMs.toFixed(1)} ms, save and return ${inPlace.saveMs.toFixed(1)} ms, cancel ${inPlace.cancelMs.toFixed(1)} ms; target ≤ 100 ms each way`,
  );
  const drawn = await page.evaluate(() => window.__tavrinSymbolBench.instanceBench());
  console.log(
    `${drawn.instances} instances of a ${drawn.shapesPerClip}-shape movie clip on a ${drawn.canvas} stage: ` +
      `${drawn.repaintMs.toFixed(2)} ms per full repaint, ${drawn.fps.toFixed(1)} fps over 5 s of full repaints; target 60 fps`,
  );
});
