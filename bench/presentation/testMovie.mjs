// Test Movie frame rate in headless Chromium (software Canvas 2D stage: the
// GPU stage is not available headless) and, with --desktop, in the desktop
// program's web view in the same run, with each engine's time to the first
// presented frame (new played frames and a new stage: the first present,
// paint and a pixel read) and the desktop's rate as a share of Chromium's.
// The desktop rows need the automation build and a display:
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/presentation/testMovie.mjs --desktop
//   node bench/presentation/testMovie.mjs [--frames=N] [--profile] [--desktop] [symbolHeavy|frozenSymbolHeavy|frozenSymbolHeavy40k|mostlyPlain|allChanging|clipInstances|frozenClipInstances|liveMovie|liveSpans400 ...]
// --profile samples each row with the DevTools profiler from its fourth frame
// on (past the first, whole paints) and prints the functions with the most
// self time and with the most time including their callees, by row. Each
// row's profile is written to /tmp/testMovie-<row>.cpuprofile (DevTools opens
// it) and the bundled page to /tmp/testMovieBench.js, where the profile's line
// numbers can be looked up.
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { withChromiumPage, withDesktopPage } from '../../e2e/desktop/engines.mjs';
import { loadavg } from 'node:os';
import { writeFileSync } from 'node:fs';
import { topFunctions } from '../cpuProfile.mjs';

const rows = ['symbolHeavy', 'frozenSymbolHeavy', 'frozenSymbolHeavy40k', 'mostlyPlain', 'allChanging', 'clipInstances', 'frozenClipInstances', 'liveMovie', 'liveSpans400'];
const args = process.argv.slice(2);
const chosen = args.filter((arg) => rows.includes(arg));
const framesArg = args.find((arg) => arg.startsWith('--frames='));
const profiling = args.includes('--profile');
const desktop = args.includes('--desktop');
const options = { rows: chosen.length > 0 ? chosen : rows, frames: framesArg ? Number(framesArg.slice('--frames='.length)) : undefined, profile: profiling };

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
  const result = await page.evaluate((o) => window.__tavrinTestMovieBench.runTestMovieBench(o), options);
  // The profiles arrive as events after the page's script has answered.
  await cdp.send('Profiler.disable');
  return result;
});
const load = () => loadavg()[0].toFixed(1);
const chromiumLoad = load();

/** One line per row of an engine's figures. */
function print(engine, figures, atLoad) {
  for (const [name, f] of Object.entries(figures)) {
    console.log(
      `${engine}, ${name}: ${f.frames} ${name.startsWith('live') ? 'Test live movie ticks' : 'Test Movie frames'} of ${f.shapes} shapes (${f.buttons} buttons): first presented frame ${f.firstMs.toFixed(1)} ms${f.firstPresentMs != null ? ` (presenting ${f.firstPresentMs.toFixed(1)} ms, the rest painting)` : ''}; median ${f.medianMs.toFixed(2)} ms per frame ` +
        `(${f.fps.toFixed(1)} fps; drawing alone ${f.drawMedianMs.toFixed(2)} ms), ${f.p95Ms != null ? `p95 ${f.p95Ms.toFixed(2)} ms, ` : ''}slowest ${f.worstMs.toFixed(2)} ms${f.worstTick != null ? ` (tick ${f.worstTick})` : ''}` +
        (f.repaints ? `; repaints ${Object.entries(f.repaints).map(([kind, n]) => `${kind} ${n}`).join(', ')}` : '') +
        (f.freshMs != null ? `; a fresh full paint of the same frames ${f.freshMs.toFixed(2)} ms (${(1000 / f.freshMs).toFixed(1)} fps)` : '') +
        ` (load ${atLoad})`,
    );
  }
}
print('Headless Chromium', figures, chromiumLoad);
if (desktop) {
  const desktopFigures = await withDesktopPage(async (session) => {
    await session.execute(`${script}\nwindow.__tavrinTestMovieBench = __tavrinTestMovieBench;\nreturn true;`);
    return session.executeAsync(
      `const [options, done] = arguments;
       window.__tavrinTestMovieBench.runTestMovieBench(options).then((value) => done({ value }), (error) => done({ error: String(error?.stack ?? error) }));`,
      [{ ...options, profile: false }],
      600_000,
    );
  });
  if (desktopFigures?.error) throw new Error(desktopFigures.error);
  if (desktopFigures) {
    print('Desktop web view', desktopFigures.value, load());
    for (const [name, f] of Object.entries(desktopFigures.value)) {
      const c = figures[name];
      console.log(`Desktop / Chromium, ${name}: frame rate ${(f.fps / c.fps).toFixed(2)}× (goal ≥ 0.8×); first presented frame ${f.firstMs.toFixed(0)} ms against ${c.firstMs.toFixed(0)} ms (goal ≤ 100 ms)`);
    }
  }
}
