// Runs the frame grid benchmark in headless Chromium: frames per second and
// median paint while scrolling a 1200 × 400 grid of 200 and 1,000 layers ×
// 10,000 frames, and inserting or removing a keyframe with its repaint.
//   node bench/timeline/grid.mjs
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const frontend = new URL('../../frontend/', import.meta.url);
const frontendRequire = createRequire(new URL('package.json', frontend));
const load = (name) => import(pathToFileURL(frontendRequire.resolve(name)).href);

const { rolldown } = await load('rolldown');
const bundle = await rolldown({ input: fileURLToPath(new URL('gridBench.ts', import.meta.url)), logLevel: 'silent' });
const { output } = await bundle.generate({ format: 'iife', name: '__gridBench' });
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
  await page.evaluate(`${output[0].code}\nwindow.__gridBench = __gridBench;`);
  for (const layers of [200, 1000]) {
    const scroll = await page.evaluate(`window.__gridBench.runGridScroll(${layers})`);
    console.log(`Headless Chromium: timeline grid, ${layers} layers × 10,000 frames`);
    console.log(`  scrolling                         ${scroll.fps.toFixed(1)} fps (median paint ${scroll.paint.toFixed(2)} ms, worst ${scroll.worst.toFixed(2)} ms)`);
    const edit = await page.evaluate(`window.__gridBench.runGridEdit(${layers})`);
    console.log(`  insert keyframe + repaint        ${edit.insert.toFixed(2)} ms`);
    console.log(`  remove keyframe + repaint        ${edit.remove.toFixed(2)} ms`);
  }
} finally {
  await browser.close();
}
