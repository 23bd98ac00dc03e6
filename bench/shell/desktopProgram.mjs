// The desktop program for a benchmark: started, its page loaded, handed to
// `run`, and closed after, or a line saying why it cannot run here.
import { launchProgram, skipReason } from '../../e2e/desktop/harness.mjs';

/** Starts the program, waits for its page to load and runs `run(session)`; closes the program after. */
export async function withLoadedProgram(run) {
  const skip = skipReason();
  if (skip) {
    console.log(`Desktop program: ${skip}`);
    return;
  }
  const program = await launchProgram();
  try {
    const { session } = program;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load', 180_000);
    await run(session);
  } finally {
    await program.close();
  }
}
