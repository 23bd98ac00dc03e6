// Sampled stage benchmark: the presentation of a frame with 100 sampled units
// on ten remembered tracks, and the capture of all 100 units as one sampled
// selection; in headless Chromium and Node.
//   node bench/live-motion/sampledStage.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

function print(engine, f) {
  console.log(
    `${engine}: ${f.units} sampled units on ${f.tracks} tracks: stage presentation median ${f.presentationMs.toFixed(2)} ms, ` +
      `capture of all units as one selection median ${f.captureMs.toFixed(2)} ms (${f.rounds} rounds each)`,
  );
}

const script = await bundleScript(new URL('./sampledStageBench.ts', import.meta.url), '__tavrinSampledStageBench');
const run = '__tavrinSampledStageBench.runSampledStageBench()';
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n${run};`)));
print('Node', new Function(`${script}\nreturn ${run};`)());
