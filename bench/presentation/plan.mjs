// Presentation plan benchmark (a document of 1,000 root nodes with buttons,
// movie clips and graphics nesting both) in headless Chromium and in Node,
// and with --desktop in the desktop web view (needs the automation build and
// a display: xvfb-run -a node bench/presentation/plan.mjs --desktop).
//   node bench/presentation/plan.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

const ms = (timing) => `median ${timing.medianMs.toFixed(2)} ms (min ${timing.minMs.toFixed(2)}, max ${timing.maxMs.toFixed(2)})`;

function printPlan(engine, figures) {
  console.log(`${engine}: plan and button lifetimes of ${figures.nodes} root nodes (${figures.buttons} button tokens): ${ms(figures.plan)}, ${figures.rounds} rounds; target ≤ 16 ms in Chromium`);
  console.log(`${engine}: one presented frame (discovery, state clocks, resolved presentation): ${ms(figures.frame)}, ${figures.rounds} frames`);
}

const script = await bundleScript(new URL('./planBench.ts', import.meta.url), '__tavrinPlanBench');
const run = `${script}\n__tavrinPlanBench.runPlanBench();`;
printPlan('Headless Chromium', await withChromiumPage((page) => page.evaluate(run)));
printPlan('Node', new Function(`${script}\nreturn __tavrinPlanBench.runPlanBench();`)());
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => printPlan('Desktop web view', await session.execute(`${script}\nreturn __tavrinPlanBench.runPlanBench();`)));
}
