// Commands through the real bridge: page script -> ipc scheme -> dispatcher
// -> answer, events back to the page, the origin check and the page policy.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { invoke, launchProgram, skipReason, windowTitles } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);


describe('desktop command bridge', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchProgram();
    session = program.session;
    await session.until(() => session.execute('return document.readyState === "complete"'), 'the page to load');
  });
  after(async () => {
    await program?.close();
  });

  // Runs first: this must be the web process's first media call.
  it('encodes video when a VideoEncoder is the page\'s first media call', async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[0];
      (async () => {
        let size = 0;
        const encoder = new VideoEncoder({ output: (chunk) => (size += chunk.byteLength), error: (e) => done({ error: String(e) }) });
        encoder.configure({ codec: 'vp8', width: 64, height: 64 });
        const canvas = new OffscreenCanvas(64, 64);
        const context = canvas.getContext('2d');
        context.fillStyle = '#3a7';
        context.fillRect(0, 0, 64, 64);
        const frame = new VideoFrame(canvas, { timestamp: 0 });
        encoder.encode(frame, { keyFrame: true });
        frame.close();
        await encoder.flush();
        done({ encoded: size > 0 });
      })().catch((error) => done({ error: String(error) }));`);
    assert.deepEqual(outcome, { encoded: true });
  });

  it('answers program commands, window commands and unknown names', async () => {
    const cases = [
      ['desktop_update_check', { includePrereleases: false }, { ok: { installed: '0.2.3', latest: null, ticket: null, unavailable: 'Install a packaged Tavrin Animator release to use automatic updates.' } }],
      ['desktop_update_check', {}, null],
      ['desktop_update_Check', { includePrereleases: false }, { error: 'Command desktop_update_Check not found' }],
      ['plugin:window|is_maximized', undefined, { ok: false }],
      ['plugin:window|set_title', { title: 'x' }, { error: 'plugin:window|set_title not allowed on window "main"' }],
    ];
    for (const [command, payload, expected] of cases) {
      const answer = await invoke(session, command, payload);
      if (expected) assert.deepEqual(answer, expected, command);
      else assert.match(answer.error, /includePrereleases/, command);
    }
  });

  it('carries raw bodies of 64 MiB and JSON payloads to the command', async () => {
    const answers = await session.executeAsync(`
      const done = arguments[0];
      const ipc = window.__TAVRIN_IPC__;
      const body = new Uint8Array(64 * 1024 * 1024);
      for (let i = 0; i < body.length; i += 4096) body[i] = i & 0xff;
      const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ error }));
      Promise.all([settle(ipc.invoke('ffmpeg_push_audio', body.buffer)), settle(ipc.invoke('ffmpeg_push_audio', {}))])
        .then(done);`);
    // Both reach the command, which finds no export to take them before it looks at the input.
    assert.deepEqual(answers, [{ error: 'Missing capture owner.' }, { error: 'Missing capture owner.' }]);
  });

  it('opens the documentation window on request of the main page', async () => {
    assert.deepEqual(await invoke(session, 'documentation_window'), { ok: null });
    const titles = windowTitles();
    if (titles === null) return; // xwininfo (x11-utils) is not installed: the answer above is all we see
    assert.ok(titles.includes('Documentation · Tavrin Animator'), `windows: ${titles.join(', ')}`);
    assert.ok(titles.includes('Tavrin Animator'), `windows: ${titles.join(', ')}`);
  });

  it('opens and closes a script editor window and tells the pages when it is gone', async () => {
    const scriptSession = '0f8e2a4c-1b3d-4e5f-9a7b-6c5d4e3f2a1b';
    const outcome = await session.executeAsync(`
      const [scriptSession, done] = arguments;
      const ipc = window.__TAVRIN_IPC__;
      (async () => {
        let closed;
        const closedEvent = new Promise((resolve) => (closed = resolve));
        const stop = await ipc.listen('script-panel-closed', (event) => closed(event.payload));
        await ipc.invoke('script_panel_window', { session: scriptSession, action: 'open' });
        const focusWhileOpen = await ipc.invoke('script_panel_window', { session: scriptSession, action: 'focus' });
        await ipc.invoke('script_panel_window', { session: scriptSession, action: 'close' });
        const payload = await closedEvent;
        await stop();
        const focusWhenClosed = await ipc.invoke('script_panel_window', { session: scriptSession, action: 'focus' })
          .then(() => 'focused', (error) => error);
        done({ focusWhileOpen, payload, focusWhenClosed });
      })().catch((error) => done({ failed: String(error) }));`, [scriptSession]);
    assert.deepEqual(outcome, { focusWhileOpen: null, payload: scriptSession, focusWhenClosed: 'Script panel is closed' });
  });

  it('delivers host events only to the page listeners still registered', async () => {
    const received = await session.executeAsync(`
      const done = arguments[0];
      const ipc = window.__TAVRIN_IPC__;
      const seen = [];
      (async () => {
        const stopFirst = await ipc.listen('test-first', (event) => seen.push([event.event, event.payload]));
        let last;
        const lastArrived = new Promise((resolve) => (last = resolve));
        await ipc.listen('test-last', (event) => { seen.push([event.event, event.payload]); last(); });
        await ipc.invoke('plugin:event|emit', { event: 'test-first', payload: { n: 1, text: 'Grüße' } });
        await stopFirst();
        await ipc.invoke('plugin:event|emit', { event: 'test-first', payload: { n: 2 } });
        await ipc.invoke('plugin:event|emit', { event: 'test-last', payload: null });
        await lastArrived;
        done(seen);
      })().catch((error) => done(['failed', String(error)]));`);
    assert.deepEqual(received, [
      ['test-first', { n: 1, text: 'Grüße' }],
      ['test-last', null],
    ]);
  });

  it('blocks an inline script with the page policy', async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[0];
      document.addEventListener('securitypolicyviolation', (event) => {
        done({ directive: event.effectiveDirective, ran: window.__inlineScriptRan === true });
      }, { once: true });
      const script = document.createElement('script');
      script.textContent = 'window.__inlineScriptRan = true;';
      document.head.append(script);`);
    assert.deepEqual(outcome, { directive: 'script-src-elem', ran: false });
  });

  it('lets the page connect to the command bridge only', async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[0];
      const violation = new Promise((resolve) =>
        document.addEventListener('securitypolicyviolation', (event) => resolve(event.effectiveDirective), { once: true }));
      fetch('tavrin-theme://localhost/theme.css')
        .then(() => done({ loaded: true }), async () => done({ directive: await violation }));`);
    assert.deepEqual(outcome, { directive: 'connect-src' });
  });

  it('refuses every command from a page that is not the editor', async () => {
    await session.navigate('about:blank');
    // Closing the window is granted to "main"; from this page it must not happen.
    const answer = await invoke(session, 'plugin:window|close');
    assert.deepEqual(answer, { error: 'The host did not answer the command plugin:window|close.' });
    await session.navigate('tavrin://localhost/index.html');
    assert.deepEqual(await invoke(session, 'plugin:window|is_maximized'), { ok: false });
  });

  // Last: the shutdown path with secondary windows open.
  it('closes the documentation and script windows with the main window, then exits with 0', async () => {
    const open = await invoke(session, 'script_panel_window', {
      session: 'aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee',
      action: 'open',
    });
    assert.deepEqual(open, { ok: null });
    const code = await program.close();
    program = null;
    assert.equal(code, 0);
  });
});
