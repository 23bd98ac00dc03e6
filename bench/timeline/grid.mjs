// Frame grid benchmark: frames per second and median paint while scrolling a
// 1200 × 400 grid of 200 and 1,000 layers × 10,000 frames, and inserting or
// removing a keyframe with its repaint, in headless Chromium and with
// --desktop in the desktop web view (needs the automation build and a display:
// xvfb-run -a node bench/timeline/grid.mjs --desktop).
//   node bench/timeline/grid.mjs [--desktop]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';

const script = await bundleScript(new URL('./gridBench.ts', import.meta.url), '__tavrinGridBench');

function print(engine, layers, scroll, edit) {
  console.log(`${engine}: timeline grid, ${layers} layers × 10,000 frames`);
  console.log(`  scrolling                   ${scroll.fps.toFixed(1)} fps (median paint ${scroll.paint.toFixed(2)} ms, worst ${scroll.worst.toFixed(2)} ms; target 60 fps in Chromium)`);
  console.log(`  insert keyframe + repaint   ${edit.insert.toFixed(2)} ms (target ≤ 16 ms in Chromium)`);
  console.log(`  remove keyframe + repaint   ${edit.remove.toFixed(2)} ms`);
  const range = (r) => `${r.median.toFixed(2)} ms (${r.min.toFixed(2)}–${r.max.toFixed(2)})`;
  console.log(`    insert: edit alone ${range(edit.ranges.insertEdit)}, with repaint ${range(edit.ranges.insert)}`);
  console.log(`    remove: edit alone ${range(edit.ranges.removeEdit)}, with repaint ${range(edit.ranges.remove)}`);
}

await withChromiumPage(async (page) => {
  await page.evaluate(script);
  for (const layers of [200, 1000]) {
    const scroll = await page.evaluate(`__tavrinGridBench.runGridScroll(${layers})`);
    const edit = await page.evaluate(`__tavrinGridBench.runGridEdit(${layers})`);
    print('Headless Chromium', layers, scroll, edit);
  }
});
if (process.argv.includes('--desktop')) {
  await withDesktopPage(async (session) => {
    for (const layers of [200, 1000]) {
      const scroll = await session.executeAsync(`${script}\nconst done = arguments[arguments.length - 1]; __tavrinGridBench.runGridScroll(${layers}).then(done);`, [], 120_000);
      const edit = await session.execute(`${script}\nreturn __tavrinGridBench.runGridEdit(${layers});`);
      print('Desktop web view', layers, scroll, edit);
    }
  });
}
