// Sampled group promotion benchmark: a 50-member complete outer group promoted
// at an interior frame of its remembered span and moved, or turned, there; in
// headless Chromium and Node.
//   node bench/live-motion/promotion.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';

function print(engine, f) {
  console.log(
    `${engine}: promotion of a ${f.members}-member sampled group with a move median ${f.moveMs.toFixed(2)} ms, ` +
      `with a rotation about the joint pivot median ${f.rotateMs.toFixed(2)} ms (${f.rounds} rounds each)`,
  );
}

const script = await bundleScript(new URL('./promotionBench.ts', import.meta.url), '__tavrinPromotionBench');
const run = '__tavrinPromotionBench.runPromotionBench()';
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n${run};`)));
print('Node', new Function(`${script}\nreturn ${run};`)());
