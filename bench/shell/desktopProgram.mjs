// The desktop program for a benchmark: started, its page loaded, handed to
// `run`, and closed after, or a line saying why it cannot run here; and a
// stored document recovered into the desktop program or a Chromium page.
import { launchProgram, openEditorWindow, skipReason } from '../../e2e/desktop/harness.mjs';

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

/**
 * Stores `seed` as the editor's recovery record, reloads, opens the editor
 * and takes the recovered changes; resolves once the page script `recovered`
 * returns true. For the desktop program's session.
 */
export async function recoverInProgram(session, seed, recovered) {
  await session.execute(`localStorage.setItem('tavrin-recovery-v1', arguments[0]); window.__beforeReload = true; setTimeout(() => location.reload(), 0);`, [seed]);
  await session.until(() => session.execute('return !window.__beforeReload && document.readyState === "complete"').catch(() => false), 'the page to reload', 180_000);
  await openEditorWindow(session, 180_000);
  await session.until(() => session.execute(`return document.querySelector('.recovery-notice .recover-changes') !== null`), 'the recovery notice', 120_000);
  await session.execute(`document.querySelector('.recovery-notice .recover-changes').click();`);
  await session.until(() => session.execute(recovered), 'the recovered document', 120_000).catch(async (error) => {
    const seen = await session.execute(`return { rows: document.querySelectorAll('.timeline-layers .timeline-layer-row').length, notice: document.querySelector('.recovery-notice')?.textContent ?? null, stage: !!document.querySelector('#drawing-stage'), startup: !!document.querySelector('#startup-screen'), dialog: document.querySelector('dialog[open]')?.textContent?.slice(0, 200) ?? null }`);
    throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
  });
}

/** The same for a Chromium page of the built editor. */
export async function recoverInChromium(page, seed, recovered) {
  await page.evaluate((record) => localStorage.setItem('tavrin-recovery-v1', record), seed);
  await page.reload();
  await page.waitForFunction(() => document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open'), null, { timeout: 120_000 });
  await page.evaluate(() => document.querySelector('#startup-screen').shadowRoot.querySelector('#startup-open').click());
  await page.waitForSelector('.recovery-notice .recover-changes', { timeout: 120_000 });
  await page.click('.recovery-notice .recover-changes');
  await page.waitForFunction(new Function(recovered), null, { timeout: 120_000 });
}

/**
 * Runs a page bundle in the program's loaded page (the page's policy refuses eval: the bundle runs
 * as the body of a WebDriver script), keeps its `__tavrinResponsiveness` object on the window and
 * answers a caller of that object's functions by name.
 */
export async function responsivenessCaller(session, script) {
  await session.call('POST', '/timeouts', { script: 300_000 });
  // A loaded machine can take long to start the page.
  await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load', 180_000);
  await session.execute(`${script}\nwindow.__tavrinResponsiveness = __tavrinResponsiveness;\nreturn true;`);
  return (name, ...args) =>
    session
      .executeAsync(
        `const [name, args, done] = arguments;
         Promise.resolve().then(() => window.__tavrinResponsiveness[name](...args)).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error && error.message || error) }));`,
        [name, args],
        300_000,
      )
      .then((answer) => {
        if (answer.error) throw new Error(answer.error);
        return answer.value;
      });
}
