// The bitmap trace benchmark in the desktop web view: the same generated
// bitmap and figures as runTraceBench.mjs, measured inside the program's main
// window, once with the program's own geometry worker asset (found in the
// front end's build output, which the program packs) and once with the tracer
// on the page's thread.
// Needs the automation build and a display (run under xvfb-run otherwise):
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/geometry/traceDesktop.mjs
import { readdirSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const workerAsset = readdirSync(new URL('../../frontend/dist/assets/', import.meta.url)).find((name) => /^geometryWorker-.*\.js$/.test(name));
if (!workerAsset) throw new Error('The front end build has no geometry worker asset: build the program first.');
const script = await bundleScript(new URL('./browser/traceBench.ts', import.meta.url), '__tavrinTraceBench');
const program = await launchProgram();
try {
  const { session } = program;
  await session.call('POST', '/timeouts', { script: 300_000 });
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  // The page's policy refuses eval: the bundle runs as the body of the WebDriver script.
  await session.execute(`${script}\nwindow.__tavrinTraceBench = __tavrinTraceBench;\nreturn true;`);
  const measure = async (inPage) => {
    const result = await session.executeAsync(
      `const [inPage, asset, done] = arguments;
       window.__tavrinTraceBench.measureTrace(7, inPage, new URL('assets/' + asset, location.href).href)
         .then(done, (error) => done({ error: String(error && error.message || error) }));`,
      [inPage, workerAsset],
      300_000,
    );
    if (result.error) throw new Error(result.error);
    return result;
  };
  const withWorker = await measure(false);
  const onPageThread = await measure(true);
  console.log(JSON.stringify({ engine: 'desktop web view', withWorker, onPageThread }, null, 2));
} finally {
  await program.close();
}
