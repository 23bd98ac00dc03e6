import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserScriptBridgePlatform, openScriptBridge, type ScriptBridgeHandlers, type ScriptBridgePlatform } from './scriptWindowBridge';
import { openScriptWindowClient, type ScriptWindowClient, type ScriptWindowPlatform } from './scriptWindowClient';
import { emptyScriptWorkspace, type ScriptWorkspace } from './scriptWorkspace';

const SESSION = '0f0e0d0c-0b0a-4908-8706-050403020100';
const WINDOW_SECRET = '11111111-2222-4333-8444-555555555555';
const FOREIGN_SECRET = '99999999-8888-4777-8666-555555555555';

/** Lets the channels deliver what was posted. */
async function settle(rounds = 20) {
  for (let round = 0; round < rounds; round++) await new Promise((done) => setImmediate(done));
}

const opened: { close(): void }[] = [];
afterEach(() => {
  for (const item of opened.splice(0)) item.close();
  vi.useRealTimers();
});

function desktop() {
  const listeners = new Map<string, (payload: unknown) => void>();
  const invoked: string[] = [];
  const platform: ScriptBridgePlatform = {
    ...browserScriptBridgePlatform(),
    randomUUID: () => SESSION,
    openChannel: (name) => {
      const channel = new BroadcastChannel(name);
      opened.push(channel);
      return channel as never;
    },
    invokeWindow: async (_session, action) => void invoked.push(action),
    listen: async (event, handler) => {
      listeners.set(event, handler);
      return async () => void listeners.delete(event);
    },
    pageAddress: () => 'tavrin://localhost/index.html',
    onPageHidden: () => () => undefined,
  };
  return { platform, listeners, invoked };
}

function mainWindow(overrides: Partial<ScriptBridgeHandlers> = {}) {
  const log: unknown[][] = [];
  const handlers: ScriptBridgeHandlers = {
    initialState: () => ({ workspace: emptyScriptWorkspace(), frameFiles: [{ path: 'Frames/Frame 1' }], timelineName: 'main', source: 'timeline.stop();', savedSource: 'timeline.stop();', frameNumber: 1, selection: null }),
    onDraft: (source, workspace) => log.push(['draft', source, workspace]),
    onCommit: (text) => log.push(['commit', text]),
    onClosed: (where) => log.push(['closed', where]),
    onError: (message) => log.push(['error', message]),
    operate: async (command) => {
      log.push(['file', command]);
      return null;
    },
    onLateSave: (command) => log.push(['late', command]),
    ...overrides,
  };
  const host = desktop();
  const bridge = openScriptBridge(handlers, 'desktop', host.platform);
  return { bridge, log, ...host, kinds: () => log.map((entry) => entry[0]) };
}

function scriptWindow(secret = WINDOW_SECRET): ScriptWindowClient & { closedWindow: () => boolean } {
  let closedWindow = false;
  const platform: ScriptWindowPlatform = {
    randomUUID: () => secret,
    openChannel: (name) => new BroadcastChannel(name) as never,
    closeWindow: () => void (closedWindow = true),
    onPageHidden: () => () => undefined,
  };
  const client = openScriptWindowClient(SESSION, platform);
  opened.push({ close: client.dispose });
  return Object.assign(client, { closedWindow: () => closedWindow });
}

/** A panel whose flush answers what the test says. */
function fakePanel(client: ScriptWindowClient, answer: () => boolean | Promise<boolean>, composing = () => false) {
  const shown: string[] = [];
  client.panel.current = {
    flush: answer,
    isComposing: composing,
    close: async () => {
      if (await answer()) client.close();
      else shown.push('Frame changes still need to be saved. Retry closing or discard this draft.');
    },
  };
  return shown;
}

/** A page of the same origin that learned the session and posts on its channel. */
function foreignPoster() {
  const channel = new BroadcastChannel(`tavrin-script-${SESSION}`);
  opened.push(channel);
  return channel;
}

describe('script window bridge', () => {
  it('answers the window\'s first "ready" with the editor\'s state and ignores a second one', async () => {
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    expect(main.invoked).toEqual(['open']);
    expect(client.opened.value).toMatchObject({ kind: 'desktop', frameNumber: 1, timelineName: 'main', frameFiles: [{ path: 'Frames/Frame 1' }] });
    expect(client.draft.value).toBe('timeline.stop();');
    const again = scriptWindow('22222222-3333-4444-8555-666666666666');
    await settle();
    expect(again.opened.value).toBeNull();
  });

  it.each([
    ['a commit', { type: 'commit', id: 1, text: 'state.hacked = true;', source: '' }],
    ['a file save', { type: 'file', id: 1, command: { op: 'save', path: 'scripts/main.ts', expected: null, text: 'x' } }],
    ['a close', { type: 'closed', source: 'lost', workspace: emptyScriptWorkspace() }],
  ])('hears %s only from the window of the session', async (_name, message) => {
    const main = mainWindow();
    scriptWindow();
    await settle();
    const foreign = foreignPoster();
    foreign.postMessage({ ...message, secret: FOREIGN_SECRET });
    foreign.postMessage(message);
    foreign.postMessage({ type: 'ready', secret: FOREIGN_SECRET });
    await settle();
    expect(main.kinds()).toEqual(['draft']);
  });

  it('commits and writes files for its own window and sends refusals back as the window\'s error', async () => {
    const refusal = 'Frame source changed. Close and reopen this editor before saving.';
    let refuse = false;
    const main = mainWindow({
      onCommit: (text) => {
        if (refuse) throw new Error(refusal);
        main.log.push(['commit', text]);
      },
    });
    const client = scriptWindow();
    await settle();
    await client.apply('timeline.play();');
    expect(client.savedSource.value).toBe('timeline.play();');
    await expect(client.operate({ op: 'save', path: 'scripts/main.ts', expected: null, text: 'export {};' })).resolves.toBeNull();
    refuse = true;
    await expect(client.apply(null)).rejects.toThrow(`Error: ${refusal}`);
    expect(client.savedSource.value).toBe('timeline.play();');
    expect(main.log.filter((entry) => entry[0] !== 'draft')).toEqual([
      ['commit', 'timeline.play();'],
      ['file', { op: 'save', path: 'scripts/main.ts', expected: null, text: 'export {};' }],
    ]);
  });

  it('keeps the window and its draft when the flush on a return is not acknowledged', async () => {
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    let saves = false;
    const shown = fakePanel(client, () => saves);
    client.draft.value = 'state.count = 2;';
    main.bridge.requestReturn();
    await settle();
    expect(main.kinds()).not.toContain('closed');
    expect(shown).toEqual(['Frame changes still need to be saved. Retry closing or discard this draft.']);
    expect(main.log.at(-1)?.[1]).toBe('state.count = 2;');

    saves = true;
    await client.panel.current!.close();
    await settle();
    expect(main.log.slice(-2)).toEqual([['draft', 'state.count = 2;', emptyScriptWorkspace()], ['closed', undefined]]);
  });

  it('reports its close once: a second close of the panel, or one after the shutdown, posts nothing', async () => {
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    const heard: string[] = [];
    const listener = new BroadcastChannel(`tavrin-script-${SESSION}`);
    opened.push(listener);
    listener.onmessage = (event) => heard.push((event.data as { type: string }).type);
    let saved: () => void = () => undefined;
    fakePanel(client, () => new Promise<boolean>((done) => (saved = () => done(true))));
    // The main window's return request and the window's own close both close the panel; the main
    // window shuts the session on the first report.
    main.bridge.requestReturn();
    await settle();
    const own = client.panel.current!.close();
    saved();
    await settle();
    main.bridge.dispose();
    await settle();
    saved();
    await own;
    client.close();
    await settle();
    expect(heard.filter((type) => type === 'closed' || type === 'shutdown')).toEqual(['closed', 'shutdown']);
    expect(main.kinds().filter((kind) => kind === 'closed')).toHaveLength(1);
  });

  it('asks to finish a composition before returning and returns once it ends', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    let composing = true;
    fakePanel(client, () => true, () => composing);
    main.listeners.get('script-panel-close-requested')!(SESSION);
    await settle();
    expect(client.notice.value).toBe('Finish entering text to return to the workspace.');
    composing = false;
    vi.advanceTimersByTime(200);
    await settle();
    expect(main.kinds().at(-1)).toBe('closed');
    expect(client.notice.value).toBe('');
  });

  it('docks at the chosen dock with the window\'s draft and workspace', async () => {
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    fakePanel(client, () => true);
    const workspace: ScriptWorkspace = { ...emptyScriptWorkspace(), tabs: [{ path: 'scripts/a.ts', text: 'b', original: 'a' }] };
    client.workspace.value = workspace;
    await client.move('timeline');
    await settle();
    expect(main.log.slice(-2)).toEqual([['draft', 'timeline.stop();', workspace], ['closed', 'timeline']]);
  });

  it('reports a window that never announces itself after 15 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const main = mainWindow();
    vi.advanceTimersByTime(14_999);
    expect(main.log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(main.log).toEqual([['error', 'The script window did not open. Your draft is back in the workspace.']]);
  });

  it('docks with the last reported draft 250 ms after the host destroyed an unanswering window', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    client.draft.value = 'typed last';
    await settle();
    main.listeners.get('script-panel-closed')!('another-session');
    main.listeners.get('script-panel-closed')!(SESSION);
    vi.advanceTimersByTime(249);
    expect(main.kinds()).not.toContain('closed');
    vi.advanceTimersByTime(1);
    expect(main.log.slice(-2)).toEqual([['draft', 'typed last', emptyScriptWorkspace()], ['closed', undefined]]);
  });

  it('marks a script tab saved when its save completes after the window closed', async () => {
    let finish: (value: null) => void = () => undefined;
    const main = mainWindow({ operate: () => new Promise((done) => (finish = done)) });
    const client = scriptWindow();
    await settle();
    void client.operate({ op: 'save', path: 'scripts/main.ts', expected: 'old', text: 'new' });
    await settle();
    main.bridge.dispose();
    finish(null);
    await settle();
    expect(main.log.at(-1)).toEqual(['late', { op: 'save', path: 'scripts/main.ts', expected: 'old', text: 'new' }]);
    expect(main.invoked).toEqual(['open', 'close']);
    expect(client.opened.value).toBeNull();
    expect(client.closedWindow()).toBe(true);
  });

  it('brings the window\'s tabs up to date with saves the main window has seen complete', async () => {
    const main = mainWindow();
    const client = scriptWindow();
    await settle();
    await client.operate({ op: 'save', path: 'Frames/Frame 2', expected: null, text: 'timeline.stop();' });
    await client.operate({ op: 'save', path: 'scripts/a.ts', expected: 'a', text: 'b' });
    // The window's own report lags behind the answers it received.
    client.workspace.value = {
      ...emptyScriptWorkspace(),
      tabs: [
        { path: 'Frames/Frame 2', text: 'timeline.stop();', original: null },
        { path: 'scripts/a.ts', text: 'b', original: 'a' },
      ],
    };
    await settle();
    expect(main.log.at(-1)?.[2]).toEqual({
      ...emptyScriptWorkspace(),
      tabs: [
        { path: 'Frames/Frame 2', text: 'timeline.stop();', original: 'timeline.stop();' },
        { path: 'scripts/a.ts', text: 'b', original: 'b' },
      ],
    });
  });
});

describe('the script window', () => {
  it('hears only the main window that answered its announcement', async () => {
    mainWindow();
    const client = scriptWindow();
    await settle();
    fakePanel(client, () => true);
    const forged = foreignPoster();
    let saved: unknown = 'pending';
    const save = client.apply('timeline.stop();').then(() => (saved = 'saved'), () => (saved = 'refused'));
    for (const message of [{ type: 'return' }, { type: 'shutdown' }, { type: 'frameFiles', frameFiles: [] }, { type: 'result', id: 1, error: 'forged' }]) {
      forged.postMessage(message);
      forged.postMessage({ ...message, secret: FOREIGN_SECRET });
    }
    await save;
    expect(saved).toBe('saved');
    expect(client.opened.value).not.toBeNull();
    expect(client.frameFiles.value).toEqual([{ path: 'Frames/Frame 1' }]);
    expect(client.closedWindow()).toBe(false);
  });
});
