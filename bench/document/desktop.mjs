// The edit pipeline figures of run.mjs in the desktop web view, measured
// inside the program's main window. Needs the automation build and a display
// (run under xvfb-run otherwise):
//   xvfb-run -a node bench/document/desktop.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';
import { reportEdits } from './reportEdits.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const script = await bundleScript(new URL('./documentBench.ts', import.meta.url), '__documentBench');
const program = await launchProgram();
const rows = [];
try {
  const { session } = program;
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  await session.call('POST', '/timeouts', { script: 600_000 });
  await session.execute(`${script}\nwindow.__documentBench = __documentBench;\nreturn true;`);
  const cases = await session.execute('return window.__documentBench.EDIT_CASES;');
  for (let index = 0; index < cases; index += 1) {
    const row = await session.executeAsync(
      `const [index, done] = arguments;
       setTimeout(() => {
         try {
           done(window.__documentBench.runEditCase(index));
         } catch (error) {
           done({ error: String((error && error.message) || error) });
         }
       }, 0);`,
      [index],
    );
    if (row.error) throw new Error(row.error);
    rows.push(row);
  }
} finally {
  await program.close();
}
reportEdits('Desktop web view', rows);
