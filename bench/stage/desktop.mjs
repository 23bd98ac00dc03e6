// The editing-stage benchmark in the desktop web view: the same generated
// documents and figures as run.mjs, measured inside the program's main window.
// Needs the automation build and a display (run under xvfb-run otherwise):
//   xvfb-run -a node bench/stage/desktop.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const script = await bundleScript(new URL('./stageBench.ts', import.meta.url), '__tavrinStageBench');
const program = await launchProgram();
const figures = [];
try {
  const { session } = program;
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  await session.execute(`${script}\nwindow.__tavrinStageBench = __tavrinStageBench;\nreturn true;`);
  for (const count of [1000, 10000]) {
    const result = await session.executeAsync(
      `const [count, done] = arguments;
       window.__tavrinStageBench.measure(count).then(done, (error) => done({ error: String(error && error.message || error) }));`,
      [count],
    );
    if (result.error) throw new Error(result.error);
    figures.push(result);
    console.log(`${count} shapes: ${result.repaintMs.toFixed(2)} ms per full repaint, ${result.panRepaintMs.toFixed(2)} ms per pan repaint, ${result.panFps.toFixed(1)} fps over 5 s of pan`);
  }
} finally {
  await program.close();
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('stage-desktop.json', results), `${JSON.stringify({ engine: 'desktop web view', figures }, null, 2)}\n`);
