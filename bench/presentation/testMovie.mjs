// Test Movie frame rate in headless Chromium (software Canvas 2D stage: the
// GPU stage is not available headless).
//   node bench/presentation/testMovie.mjs [--frames=N] [--profile] [symbolHeavy|mostlyPlain|allChanging|clipInstances|frozenClipInstances|liveMovie ...]
// --profile samples each row with the DevTools profiler from its fourth frame
// on (past the first, whole paints) and prints the functions with the most
// self time, by row; the bundled page is written to /tmp/testMovieBench.js
// so that the profile's line numbers can be looked up.
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage } from '../../e2e/desktop/engines.mjs';
import { writeFileSync } from 'node:fs';

const rows = ['symbolHeavy', 'mostlyPlain', 'allChanging', 'clipInstances', 'frozenClipInstances', 'liveMovie'];
const args = process.argv.slice(2);
const chosen = args.filter((arg) => rows.includes(arg));
const framesArg = args.find((arg) => arg.startsWith('--frames='));
const profiling = args.includes('--profile');
const options = { rows: chosen.length > 0 ? chosen : rows, frames: framesArg ? Number(framesArg.slice('--frames='.length)) : undefined, profile: profiling };

/** The functions with the most self time in a DevTools CPU profile, with their share. */
function topFunctions(profile, count = 15) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const total = profile.samples.length;
  for (const id of profile.samples) {
    const { callFrame } = byId.get(id);
    const file = callFrame.url.split('/').pop() || '(native)';
    const name = `${callFrame.functionName || '(anonymous)'} ${file}:${callFrame.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + 1);
  }
  return [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, n]) => `${((100 * n) / total).toFixed(1).padStart(5)} %  ${name}`);
}

const script = await bundleScript(new URL('./testMovieBench.ts', import.meta.url), '__tavrinTestMovieBench');
const figures = await withChromiumPage(async (page) => {
  await page.evaluate(script);
  if (!profiling) return page.evaluate((o) => window.__tavrinTestMovieBench.runTestMovieBench(o), options);
  writeFileSync('/tmp/testMovieBench.js', script);
  const cdp = await page.context().newCDPSession(page);
  cdp.on('Profiler.consoleProfileFinished', ({ title, profile }) => console.log(`Top self time (${title}):\n${topFunctions(profile).join('\n')}`));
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
