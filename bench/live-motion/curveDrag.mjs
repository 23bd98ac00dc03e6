// Curve-handle drag benchmark: the frame-task draft of each pointer move on a
// 200-shape live span and the stage preview of each draft, in headless Chromium and Node, and with --desktop in
// the desktop web view (needs the automation build and a display:
// xvfb-run -a node bench/live-motion/curveDrag.mjs --desktop).
//   node bench/live-motion/curveDrag.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

function print(engine, f) {
  console.log(
    `${engine}: curve-handle drag on a ${f.spanShapes}-shape live span (${f.documentShapes.toLocaleString('en')} shapes in the document): ` +
      `median ${f.medianMs.toFixed(2)} ms per pointer move with its frame-task draft (95th percentile ${f.p95Ms.toFixed(2)} ms; ${f.drafts} drafts for ${f.moves} moves; target ≤ 8 ms in Chromium)`,
  );
}

function printPreview(engine, still, f) {
  console.log(
    `${engine}: stage preview of each draft (${still > 0 ? `under ${still.toLocaleString('en')} still shapes` : 'the span alone'}): ` +
      `median ${f.medianMs.toFixed(2)} ms (95th percentile ${f.p95Ms.toFixed(2)} ms; ${f.drafts} drafts)`,
  );
}

const script = await bundleScript(new URL('./curveDragBench.ts', import.meta.url), '__tavrinCurveDragBench');
for (const still of [0, 1000]) {
  const run = `__tavrinCurveDragBench.runCurveDragBench(${still})`;
  const preview = `__tavrinCurveDragBench.runDraftPreviewBench(${still})`;
  print('Headless Chromium', await withChromiumPage((page) => page.evaluate(`${script}\n${run};`)));
  printPreview('Headless Chromium', still, await withChromiumPage((page) => page.evaluate(`${script}\n${preview};`)));
  print('Node', new Function(`${script}\nreturn ${run};`)());
  printPreview('Node', still, await new Function(`${script}\nreturn ${preview};`)());
  if (process.argv.includes('--desktop')) {
    await withDesktopPage(async (session) => print('Desktop web view', await session.execute(`${script}\nreturn ${run};`)));
  }
}
