// Sampled stage handle drag benchmark: the rotation knob of one root turned by
// 40 pointer moves, each with its previewed pose, on a stage of 100 sampled
// units; in headless Chromium and Node.
//   node bench/live-motion/sampledDrag.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

function print(engine, f) {
  console.log(
    `${engine}: rotation handle drag with ${f.units} sampled units: median ${f.medianMs.toFixed(2)} ms per pointer move with its preview${f.drawn ? ' prepared and drawn' : ' prepared'} ` +
      `(95th percentile ${f.p95Ms.toFixed(2)} ms; ${f.previews} previews for ${f.moves} moves; target ≤ 8 ms in Chromium)`,
  );
}

const script = await bundleScript(new URL('./sampledDragBench.ts', import.meta.url), '__tavrinSampledDragBench');
const run = '__tavrinSampledDragBench.runSampledDragBench()';
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n${run};`)));
print('Node', new Function(`${script}\nreturn ${run};`)());
