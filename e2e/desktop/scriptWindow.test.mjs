// The floating script editor of the desktop program: a native window of its
// own that talks to the main window over the session's broadcast channel.
// Typed with real X keys, applied with Ctrl+S from the window, deaf to a
// same-origin page that posts on its channel without the window's secret, and
// closed like a window manager closes a window: the draft comes back to the
// main window, and a draft the window could not save stays until the window is
// gone, when the main window docks the last draft it was told about.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { chooseMenu, hasCommand, launchEditor, pressKeys, saveScreenshot, skipReason, windowTitles } from './harness.mjs';

const skip = skipReason() || (!hasCommand('xdotool') && 'xdotool is not installed; real X input tests skipped.');
if (skip) console.log(`# ${skip}`);

const TITLE = 'Script Editor · Tavrin Animator';
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8', timeout: 10_000 });
const scriptWindowIds = () => {
  try {
    return xdotool('search', '--name', '^Script Editor').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

/** Asks the window to close as a window manager does: a WM_DELETE_WINDOW client message. */
function requestWindowClose(id) {
  execFileSync('python3', ['-c', `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class Message(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong), ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [('message', Message), ('pad', ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = Event()
event.message.type = 33
event.message.window = window
event.message.message_type = x.XInternAtom(display, b'WM_PROTOCOLS', 0)
event.message.format = 32
event.message.data[0] = x.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
`, id]);
}

describe('the floating script window of the desktop program', { skip }, () => {
  let program;
  let session;
  before(async () => {
    program = await launchEditor();
    session = program.session;
  });
  after(async () => {
    await program?.close();
  });

  const read = (script, args = []) => session.execute(script, args);
  const heard = () => read('return window.__heard');
  const mainPanelText = () =>
    read(`const content = document.querySelector('.script-panel .cm-content');
      return content ? [...content.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\\n') : null;`);
  const statusText = () => read(`return document.querySelector('.status-text')?.textContent ?? ''`);
  /** Clicks into the window's code editor (the middle of the window) and types there with real keys. */
  const typeInWindow = async (text) => {
    const [id] = scriptWindowIds();
    const geometry = Object.fromEntries(
      xdotool('getwindowgeometry', '--shell', id).split('\n').filter(Boolean).map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]),
    );
    xdotool('windowfocus', id);
    xdotool('mousemove', geometry.X + Math.round(geometry.WIDTH * 0.6), geometry.Y + Math.round(geometry.HEIGHT * 0.3));
    xdotool('click', 1);
    xdotool('key', 'ctrl+End');
    text.split('\n').forEach((line, index) => {
      if (index > 0) xdotool('key', 'Return');
      if (line) xdotool('type', '--delay', 40, line);
    });
  };

  const lastDraft = async () => (await heard()).filter((message) => message.type === 'draft').at(-1)?.source;
  /** Opens the editor on frame 1, types at its start and moves it to the floating place: a window of its own. */
  async function popOut(typed) {
    assert.equal(await chooseMenu(session, 'Control', 'Edit current frame source…'), false);
    await session.until(() => read(`return document.querySelector('.script-panel .cm-content') !== null`), 'the script editor');
    await read(`document.querySelector('.script-panel .cm-content').focus();`);
    const before = await mainPanelText();
    await pressKeys(session, [...typed]);
    const text = typed + before;
    await session.until(async () => (await mainPanelText()) === text, 'the typed draft');
    // The page records each session it draws and hears everything on that session's channel.
    await read(`
      window.__heard = [];
      const draw = crypto.randomUUID.bind(crypto);
      crypto.randomUUID = () => {
        const id = draw();
        if (!window.__session) {
          window.__session = id;
          const channel = new BroadcastChannel('tavrin-script-' + id);
          channel.onmessage = (event) => window.__heard.push(event.data);
        }
        return id;
      };
      const select = document.querySelector('.script-panel select[aria-label="Script editor location"]');
      select.value = 'floating';
      select.dispatchEvent(new Event('change', { bubbles: true }));`);
    await session.until(async () => (await heard()).some((message) => message.type === 'draft' && message.source === text), 'the window\'s first draft', 60_000);
    await session.until(() => windowTitles()?.includes(TITLE), 'the native script window');
    assert.equal(await mainPanelText(), null);
  }

  it('opens the editor in a native window, takes real keys there and applies with Ctrl+S from the window', async () => {
    await popOut('state.a = 1;');
    // The window announced itself with a secret of its own.
    const ready = (await heard()).filter((message) => message.type === 'ready');
    assert.equal(ready.length, 1);
    assert.match(ready[0].secret, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    await session.until(async () => (await scriptWindowIds()).length > 0, 'the window on the display');
    // The window's code editor loads after its panel: a space typed into it shows when it takes keys.
    await session.until(async () => {
      await typeInWindow(' ');
      const started = Date.now();
      while (Date.now() - started < 2000) {
        if ((await lastDraft()) === 'state.a = 1; ') return true;
        await new Promise((done) => setTimeout(done, 100));
      }
      return false;
    }, 'the window\'s code editor taking keys', 60_000);
    xdotool('key', 'BackSpace');
    await session.until(async () => (await lastDraft()) === 'state.a = 1;', 'the space removed');
    await typeInWindow('\nlet b = 2;');
    await session.until(async () => (await lastDraft()) === 'state.a = 1;\nlet b = 2;', 'the typed draft reported');
    xdotool('key', 'ctrl+s');
    await session.until(async () => (await statusText()) === 'Apply frame source', 'the frame script applied by the main window');
    // The answer to the window crosses the channel after the status line shows the step.
    await session.until(async () => (await heard()).some((message) => message.type === 'result' && message.error === undefined), 'the window told that the script applied');
  });

  it('ignores commits and file writes that do not carry the window\'s secret', async () => {
    const before = await statusText();
    await read(`
      const forged = new BroadcastChannel('tavrin-script-' + window.__session);
      const secret = crypto.randomUUID();
      forged.postMessage({ type: 'commit', id: 91, text: 'forged();', source: '', secret });
      forged.postMessage({ type: 'commit', id: 92, text: 'forged();', source: '' });
      forged.postMessage({ type: 'file', id: 93, command: { op: 'save', path: 'Frames/Frame 2', expected: null, text: 'forged();' }, secret });
      forged.postMessage({ type: 'ready', secret });
      forged.postMessage({ type: 'closed', source: 'forged();', workspace: { active: '', tabs: [], explorer: { visible: true, width: 248, collapsed: [], search: '' } }, secret });`);
    // A real file command of the window, posted after the forged ones, shows when they were handled.
    await typeInWindow(' ');
    await session.until(async () => (await heard()).some((message) => message.type === 'draft' && message.source.endsWith(' ')), 'the window\'s next draft');
    const answers = (await heard()).filter((message) => (message.type === 'result' || message.type === 'fileResult') && [91, 92, 93].includes(message.id));
    assert.deepEqual(answers, []);
    assert.deepEqual([await statusText(), await mainPanelText()], [before, null]);
  });

  it('hands the draft back when the native window is closed and docks the panel in the main window', async () => {
    await typeInWindow('\n// handed back');
    await session.until(async () => (await heard()).some((message) => message.type === 'draft' && message.source.endsWith('// handed back')), 'the draft reported');
    requestWindowClose(scriptWindowIds()[0]);
    await session.until(async () => (await heard()).some((message) => message.type === 'return'), 'the main window asking for the editor back');
    const handed = await lastDraft();
    assert.match(handed, /\/\/ handed back$/);
    await session.until(async () => (await mainPanelText()) === handed, 'the panel docked with the draft', 30_000);
    await session.until(() => !windowTitles()?.includes(TITLE), 'the native window to go');
    const types = (await heard()).map((message) => message.type);
    assert.ok(types.lastIndexOf('closed') > types.lastIndexOf('return'), types.join());
    assert.ok(types.lastIndexOf('shutdown') > types.lastIndexOf('closed'), types.join());
  });

  it('keeps a draft the window could not save until the window is gone, then docks the last draft', async () => {
    await read(`window.__session = null;`);
    // Close the docked editor, then pop it out again.
    await read(`document.querySelector('.script-panel .script-panel-close').click();`);
    await session.until(() => read(`return document.querySelector('.script-panel') === null`), 'the editor closed');
    await popOut('x');
    // Undo in the main window replaces the document: the window's next save is refused.
    await read(`window.__heard.length = 0;`);
    assert.equal(await chooseMenu(session, 'Edit', 'Undo Apply frame source'), false);
    await typeInWindow('y');
    await session.until(async () => (await lastDraft())?.includes('y'), 'the window\'s draft');
    requestWindowClose(scriptWindowIds()[0]);
    await session.until(async () => (await heard()).some((message) => message.type === 'result' && typeof message.error === 'string'), 'the refused save');
    const refusal = (await heard()).find((message) => message.type === 'result' && typeof message.error === 'string');
    assert.equal(refusal.error, 'Error: Frame source changed. Close and reopen this editor before saving.');
    assert.equal((await heard()).some((message) => message.type === 'closed'), false);
    // The host destroys the unanswering window after its grace period; the main window docks the last draft.
    const last = await lastDraft();
    await session.until(async () => (await mainPanelText()) === last, 'the last draft docked', 30_000);
    assert.equal(windowTitles()?.includes(TITLE), false);
    await saveScreenshot(session, 'script-window-docked.png');
  });
});
