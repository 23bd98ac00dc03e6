// The editing-stage benchmark in the desktop web view: the same generated
// documents and figures as run.mjs, measured the same way inside the
// program's main window ("Open editor" pressed, a stage in the editor's stage
// area), once with the program's automatic rendering choice and once with
// each forced choice (TAVRIN_RENDERING=cpu, =gpu). Needs the automation build
// and a display (run under xvfb-run otherwise):
//   xvfb-run -a -s "-screen 0 1920x1200x24" node bench/stage/desktop.mjs [automatic|cpu|gpu ...]
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';
import { printFigures, WINDOW } from './figures.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const choices = process.argv.length > 2 ? process.argv.slice(2) : ['automatic', 'cpu', 'gpu'];
for (const choice of choices) {
  if (!['automatic', 'cpu', 'gpu'].includes(choice)) throw new Error(`Unknown rendering choice "${choice}": automatic, cpu or gpu.`);
}
const renderNode = existsSync('/dev/dri') ? 'a render node may exist' : 'no /dev/dri: the automatic choice is cpu';
console.log(`Rendering choices: ${choices.join(', ')} (${renderNode}).`);

const script = await bundleScript(new URL('./stageBench.ts', import.meta.url), '__tavrinStageBench');
const runs = [];
for (const choice of choices) {
  const program = await launchProgram({ environment: { TAVRIN_RENDERING: choice === 'automatic' ? null : choice } });
  const figures = [];
  try {
    const { session } = program;
    // A full repaint of 10,000 shapes on a loaded machine can take seconds: scripts get 5 minutes.
    await session.call('POST', '/timeouts', { script: 300_000 });
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    // The page's policy refuses eval: the bundle runs as the body of the
    // WebDriver script and hands its module to the window.
    await session.execute(`${script}\nwindow.__tavrinStageBench = __tavrinStageBench;\nreturn true;`);
    const opened = await session.executeAsync(
      `const [done] = arguments;
       window.__tavrinStageBench.openEditor().then(() => done({ size: [innerWidth, innerHeight] }), (error) => done({ error: String(error && error.message || error) }));`,
      [],
    );
    if (opened.error) throw new Error(opened.error);
    for (const count of [1000, 10000]) {
      const result = await session.executeAsync(
        `const [count, done] = arguments;
         window.__tavrinStageBench.measure(count).then(done, (error) => done({ error: String(error && error.message || error) }));`,
        [count],
        300_000,
      );
      if (result.error) throw new Error(result.error);
      figures.push(result);
      printFigures(result, `[${choice}] `);
    }
    runs.push({ rendering: choice, window: opened.size, figures });
  } finally {
    await program.close();
  }
}
const results = new URL('../results/', import.meta.url);
mkdirSync(results, { recursive: true });
writeFileSync(new URL('stage-desktop.json', results), `${JSON.stringify({ engine: 'desktop web view', expectedWindow: WINDOW, runs }, null, 2)}\n`);
