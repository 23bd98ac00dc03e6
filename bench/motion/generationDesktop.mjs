// The motion key generation benchmark of generation.mjs in the desktop web
// view, inside the program's main window. Needs the automation build and a
// display (run under xvfb-run otherwise):
//   xvfb-run -a node bench/motion/generationDesktop.mjs
import { bundleScript } from '../../e2e/browser/stageBundle.mjs';
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

const skip = skipReason();
if (skip) {
  console.log(skip);
  process.exit(0);
}
const script = await bundleScript(new URL('./generationBench.ts', import.meta.url), '__tavrinGenerationBench');
const program = await launchProgram();
try {
  const { session } = program;
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  await session.call('POST', '/timeouts', { script: 600_000 });
  const figures = await session.execute(`${script}\nreturn __tavrinGenerationBench.runGenerationBench();`);
  console.log(
    `Desktop web view: generation of a ${figures.frames}-frame span on a curved path with easing: median ${figures.medianMs.toFixed(2)} ms ` +
      `(min ${figures.minMs.toFixed(2)}, max ${figures.maxMs.toFixed(2)}, ${figures.rounds} rounds)`,
  );
} finally {
  await program.close();
}
