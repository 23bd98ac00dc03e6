// A CPU profile of the selection benchmark's transform drag (1,000 selected
// shapes: 60 full repaints, 60 unpaced drag frames, then 5 s of paced drag
// frames) in headless Chromium, for a checkout given by --tree (its own
// benchmark files over its own built front end): the figures and the
// functions with the most self time, and with the most time spent in them and
// what they called. Needs the checkout's frontend/dist.
// With --under NAME, also the time inside the samples whose stack holds a
// function of that name (dragTo: the drag frames alone).
//   node bench/shape/transformProfile.mjs [--tree DIR] [--top N] [--under NAME]
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { topFunctions, topInside } from '../cpuProfile.mjs';
import { treeArgument } from './frontendTree.mjs';

const tree = treeArgument();
const at = (path) => pathToFileURL(resolve(tree, path)).href;
const topAt = process.argv.indexOf('--top');
const top = topAt >= 0 ? Number(process.argv[topAt + 1]) : 20;
const underAt = process.argv.indexOf('--under');
const under = underAt >= 0 ? process.argv[underAt + 1] : undefined;

const { bundleScript } = await import(at('e2e/browser/stageBundle.mjs'));
const { withChromiumEditorPage } = await import(at('bench/stage/chromiumPage.mjs'));
const { WINDOW } = await import(at('bench/stage/figures.mjs'));

const script = await bundleScript(new URL(at('bench/selection/transformBench.ts')), '__tavrinTransformBench');
await withChromiumEditorPage(script, WINDOW, async (page) => {
  await page.evaluate(() => window.__tavrinTransformBench.openEditor());
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  const figures = await page.evaluate(() => window.__tavrinTransformBench.measure(1000));
  const { profile } = await cdp.send('Profiler.stop');
  console.log(`${tree}: ${JSON.stringify(figures)}`);
  console.log('self time:');
  for (const line of topFunctions(profile, top)) console.log(line);
  console.log('time in the function and what it called:');
  for (const line of topFunctions(profile, top, true)) console.log(line);
  if (under) for (const line of topInside(profile, under, top)) console.log(line);
});
