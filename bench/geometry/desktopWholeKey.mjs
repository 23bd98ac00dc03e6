// The whole-layer normalisation in the desktop web view: times and answer digests for several seeds
// of the generated Brush layer (see wholeKeyFigures.ts), one request per WebDriver call. Needs the
// automation build and a display (run under xvfb-run otherwise). With --local, the local row of
// wholeKeyFigures.ts instead: one stroke added to the merged layer, the key normalised whole and
// around the stroke in alternate rounds.
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/geometry/desktopWholeKey.mjs [--local] [seed ...]
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const local = process.argv.includes('--local');
const seeds = process.argv.slice(2).filter((arg) => arg !== '--local').map(Number);
const script = await bundleScript(new URL('./wholeKeyFigures.ts', import.meta.url), '__tavrinWholeKeyBench');
const program = await launchProgram();
try {
  const { session } = program;
  await session.call('POST', '/timeouts', { script: 600_000 });
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  // The page's policy refuses eval: the bundle runs as the body of the WebDriver script.
  await session.execute(`${script}\nwindow.__tavrinWholeKeyBench = __tavrinWholeKeyBench;\nreturn true;`);
  const figures = [];
  for (const seed of seeds.length > 0 ? seeds : [1000, 1001, 1002]) {
    const [figure] = await session.executeAsync(
      `const [seed, local, done] = arguments;
       setTimeout(() => {
         try {
           const bench = window.__tavrinWholeKeyBench;
           done(local ? bench.measureLocalKey([seed]) : bench.measureWholeKey([seed]));
         } catch (error) {
           done([{ seed, error: String((error && error.message) || error) }]);
         }
       }, 0);`,
      [seed, local],
      600_000,
    );
    figures.push(figure);
  }
  console.log(JSON.stringify({ engine: 'desktop web view', figures }, null, 2));
} finally {
  await program.close();
}
