// The program on the real display: the main window, the page from the asset
// table, the startup screen, and a clean end when the window closes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { invoke, launchProgram, saveScreenshot, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const startupOpenButton = `return document.querySelector('#startup-screen')?.shadowRoot?.querySelector('#startup-open') ?? null;`;

describe('desktop start-up', { skip }, () => {
  let program;
  before(async () => {
    program = await launchProgram();
  });
  after(async () => {
    await program?.close();
  });

  it('loads the editor page from the asset table with the host bridge in place', async () => {
    const { session } = program;
    assert.equal(await session.url(), 'tavrin://localhost/index.html');
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
    assert.equal(await session.execute('return document.title'), 'Tavrin Animator');
    assert.deepEqual(
      await session.execute(
        'const ipc = window.__TAVRIN_IPC__; return [typeof ipc.invoke, typeof ipc.listen, typeof ipc.Channel, Object.isFrozen(ipc)];',
      ),
      ['function', 'function', 'function', true],
    );
  });

  it('opens the main window frameless at 1440 × 960', async () => {
    const { session } = program;
    assert.deepEqual(await invoke(session, 'plugin:window|inner_size'), { ok: { width: 1440, height: 960 } });
    assert.deepEqual(await invoke(session, 'plugin:window|is_decorated'), { ok: false });
    assert.deepEqual(await invoke(session, 'plugin:window|title'), { ok: 'Tavrin Animator' });
  });

  it('shows the startup screen with "Open editor" once the editor is ready', async () => {
    const { session } = program;
    const button = await session.until(() => session.execute(startupOpenButton), 'the "Open editor" button');
    const [reference] = Object.values(button);
    assert.equal(await session.execute('return arguments[0].textContent', [button]), 'Open editor');
    // Xvfb has no GPU render node: the editor shows through the ready screen
    // without the backdrop blur, which software compositing would work out
    // again over the whole window on every frame.
    assert.deepEqual(
      await session.execute(`const screen = getComputedStyle(document.querySelector('#startup-screen'));
        return [document.documentElement.dataset.compositing ?? null, screen.backgroundColor, screen.webkitBackdropFilter ?? screen.backdropFilter];`),
      ['software', 'rgba(17, 21, 28, 0.75)', 'none'],
    );
    await session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await saveScreenshot(session, 'desktop-startup-screen.png');
    await session.click(reference);
    await session.until(
      () => session.execute('return document.querySelector("#startup-screen") === null'),
      'the startup screen to close',
    );
  });

  it('closes the window when the session ends, and the program exits with 0', async () => {
    const code = await program.close();
    program = null;
    assert.equal(code, 0);
  });
});
