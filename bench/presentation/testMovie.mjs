// Test Movie frame rate in headless Chromium (software Canvas 2D stage: the
// GPU stage is not available headless).
//   node bench/presentation/testMovie.mjs [--frames=N] [--profile] [symbolHeavy|mostlyPlain|allChanging|clipInstances|frozenClipInstances|liveMovie ...]
// --profile samples each row with the DevTools profiler from its fourth frame
// on (past the first, whole paints) and prints the functions with the most
// self time and with the most time including their callees, by row. Each
// row's profile is written to /tmp/testMovie-<row>.cpuprofile (DevTools opens
// it) and the bundled page to /tmp/testMovieBench.js, where the profile's line
// numbers can be looked up.
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';
import { writeFileSync } from 'node:fs';

const rows = ['symbolHeavy', 'mostlyPlain', 'allChanging', 'clipInstances', 'frozenClipInstances', 'liveMovie'];
const args = process.argv.slice(2);
const chosen = args.filter((arg) => rows.includes(arg));
const framesArg = args.find((arg) => arg.startsWith('--frames='));
const profiling = args.includes('--profile');
const options = { rows: chosen.length > 0 ? chosen : rows, frames: framesArg ? Number(framesArg.slice('--frames='.length)) : undefined, profile: profiling };

/**
 * The functions with the most self time in a DevTools CPU profile, with
 * their share; with `inclusive`, the time spent in them and what they called.
 */
function topFunctions(profile, count = 15, inclusive = false) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const nameOf = ({ callFrame }) => `${callFrame.functionName || '(anonymous)'} ${callFrame.url.split('/').pop() || '(native)'}:${callFrame.lineNumber + 1}`;
  const time = new Map();
  for (const id of profile.samples) {
    const names = new Set();
    for (let at = id; at !== undefined; at = inclusive ? parent.get(at) : undefined) names.add(nameOf(byId.get(at)));
    for (const name of names) time.set(name, (time.get(name) ?? 0) + 1);
  }
  const total = profile.samples.length;
  return [...time.entries()].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, n]) => `${((100 * n) / total).toFixed(1).padStart(5)} %  ${name}`);
}

const script = await bundleScript(new URL('./testMovieBench.ts', import.meta.url), '__tavrinTestMovieBench');
const figures = await withChromiumPage(async (page) => {
  await page.evaluate(script);
  if (!profiling) return page.evaluate((o) => window.__tavrinTestMovieBench.runTestMovieBench(o), options);
  writeFileSync('/tmp/testMovieBench.js', script);
  const cdp = await page.context().newCDPSession(page);
  cdp.on('Profiler.consoleProfileFinished', ({ title, profile }) => {
    writeFileSync(`/tmp/testMovie-${title}.cpuprofile`, JSON.stringify(profile));
    console.log(`Top self time (${title}):\n${topFunctions(profile).join('\n')}\nTop total time (${title}):\n${topFunctions(profile, 40, true).join('\n')}`);
  });
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  return page.evaluate((o) => window.__tavrinTestMovieBench.runTestMovieBench(o), options);
});
for (const [name, f] of Object.entries(figures)) {
  console.log(
    `Headless Chromium, ${name}: ${f.frames} ${name === 'liveMovie' ? 'Test live movie ticks' : 'Test Movie frames'} of ${f.shapes} shapes (${f.buttons} buttons): median ${f.medianMs.toFixed(2)} ms per frame ` +
      `(${f.fps.toFixed(1)} fps; drawing alone ${f.drawMedianMs.toFixed(2)} ms), slowest ${f.worstMs.toFixed(2)} ms` +
      (f.repaints ? `; repaints ${Object.entries(f.repaints).map(([kind, n]) => `${kind} ${n}`).join(', ')}` : '') +
      (f.freshMs !== undefined ? `; a fresh full paint of the same frames ${f.freshMs.toFixed(2)} ms (${(1000 / f.freshMs).toFixed(1)} fps)` : '') +
      ' (target 60 fps in Chromium)',
  );
}
