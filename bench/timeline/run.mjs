// Runs the timeline edit benchmark in headless Chromium and prints median
// milliseconds of inserting and removing a keyframe, deleting a frame range
// and duplicating a layer on 200 and 990 layers (duplication needs room below the 1,000-layer limit) of 10,000 frames.
// With --profile, a CPU profile of inserting and removing keyframes on 990
// layers follows, summed by function.
//   node bench/timeline/run.mjs [--profile]
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { cpuProfile, printTop } from '../text/cpuProfile.mjs';

const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = (name) => import(pathToFileURL(frontendRequire.resolve(name)).href);

const { rolldown } = await load('rolldown');
const bundle = await rolldown({ input: fileURLToPath(new URL('timelineBench.ts', import.meta.url)), logLevel: 'silent' });
const { output } = await bundle.generate({ format: 'iife', name: '__timelineBench' });
await bundle.close();

const playwright = await load('playwright-core');
const chromium = playwright.chromium ?? playwright.default.chromium;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto('about:blank');
  await page.evaluate(`${output[0].code}\nwindow.__timelineBench = __timelineBench;`);
  for (const layers of process.argv.includes('--profile') ? [990] : [200, 990]) {
    const row = await page.evaluate(`window.__timelineBench.runTimelineBench(${layers})`);
    console.log(`Headless Chromium: timeline edits, median ms (${row.layers} layers × 10,000 frames, a key every 10 frames)`);
    console.log(`  insert keyframe → undo step      ${row.insert.toFixed(2)}`);
    console.log(`  remove keyframes → undo step     ${row.remove.toFixed(2)}`);
    console.log(`  delete 10 frames → undo step     ${row.range.toFixed(2)}`);
    console.log(`  duplicate layer → undo step      ${row.duplicate.toFixed(2)}`);
  }
  if (process.argv.includes('--profile')) {
    await page.evaluate('window.__keyStore = window.__timelineBench.keyEditStore(990)');
    const profile = await cpuProfile(page, () => page.evaluate('window.__timelineBench.insertAndRemoveKeys(window.__keyStore, 40)'));
    printTop('Profile of 40 keyframe insertions and removals on 990 layers:', profile, 15);
    if (process.env.TIMELINE_PROFILE) writeFileSync(process.env.TIMELINE_PROFILE, JSON.stringify(profile));
  }
} finally {
  await browser.close();
}
