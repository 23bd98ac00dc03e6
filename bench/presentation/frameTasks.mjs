// Frame task benchmark (one second at 60 fps of live preview tasks on a
// document with 50 nested symbols) in headless Chromium and Node, and with
// --desktop in the desktop web view (needs the automation build and a display:
// xvfb-run -a node bench/presentation/frameTasks.mjs --desktop).
//   node bench/presentation/frameTasks.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

function print(engine, f) {
  console.log(
    `${engine}: ${f.frames} frame tasks at 60 fps on ${f.symbols} nested symbols: median ${f.medianMs.toFixed(2)} ms per frame, ` +
      `slowest ${f.worstMs.toFixed(2)} ms (target ≤ 4 ms per frame in Chromium)`,
  );
}

const script = await bundleScript(new URL('./frameTaskBench.ts', import.meta.url), '__tavrinFrameTaskBench');
const run = '__tavrinFrameTaskBench.runFrameTaskBench()';
print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n${run};`)));
print('Node', await new Function(`${script}\nreturn ${run};`)());
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => print('Desktop web view', await session.executeAsync(`const done = arguments[arguments.length - 1];\n${script}\n${run}.then(done);`)));
}
