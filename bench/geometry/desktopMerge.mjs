// The merged-paint benchmark in the desktop web view: the same generated layer and figures as
// browser/mergeBench.ts, measured inside the program's main window. Needs the automation build
// and a display (run under xvfb-run otherwise):
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/geometry/desktopMerge.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const script = await bundleScript(new URL('./mergeFigures.ts', import.meta.url), '__tavrinMergeBench');
const program = await launchProgram();
try {
  const { session } = program;
  await session.call('POST', '/timeouts', { script: 1_200_000 });
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  // The page's policy refuses eval: the bundle runs as the body of the WebDriver script.
  await session.execute(`${script}\nwindow.__tavrinMergeBench = __tavrinMergeBench;\nreturn true;`);
  const result = await session.executeAsync(
    `const [done] = arguments;
     window.__tavrinMergeBench.measureMerge({ wholeRounds: 1, withPairs: false }).then(done, (error) => done({ error: String(error && error.message || error) }));`,
    [],
    1_200_000,
  );
  if (result.error) throw new Error(result.error);
  console.log(JSON.stringify({ engine: 'desktop web view', ...result }, null, 2));
} finally {
  await program.close();
}
