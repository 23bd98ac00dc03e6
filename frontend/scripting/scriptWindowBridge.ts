// The main window's side of a separate script window: it draws the session,
// opens the window (a native window in the desktop host, a pop-up or an
// always-on-top window in a browser), answers the window's requests over the
// session's broadcast channel and ends the window. The document, its history
// and the project folder stay here; the window only edits.
//
// The window draws a secret of its own and announces it with its first
// "ready". From then on both sides hear only messages that carry that secret,
// so a page that merely learns the session cannot commit frame scripts or
// write files through this window's channel, nor steer the window.
import { invokeHost, listenHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';
import { failureText, parseFrameScriptPath, type ScriptFileCommand, type ScriptFileOperate } from './scriptFiles';
import { copyScriptWorkspace, type FrameFile, type ScriptWorkspace } from './scriptWorkspace';
import type { SourceLocation } from './FrameSourceEditor';

type ScriptDock = 'canvas' | 'timeline';

export type ScriptWindowKind = 'desktop' | 'popup' | 'picture-in-picture';

/** The window's opening state, sent in "init". */
export interface ScriptWindowState {
  workspace: ScriptWorkspace;
  frameFiles: FrameFile[];
  timelineName: string;
  source: string;
  savedSource: string;
  frameNumber?: number;
  selection: SourceLocation | null;
}

export type WindowToMain =
  | { type: 'ready'; secret: string }
  | { type: 'draft'; secret: string; source: string; workspace: ScriptWorkspace }
  | { type: 'commit'; secret: string; id: number; text: string | null; source: string }
  | { type: 'file'; secret: string; id: number; command: ScriptFileCommand }
  | { type: 'dock'; secret: string; where: ScriptDock; source: string; workspace: ScriptWorkspace }
  | { type: 'closed'; secret: string; source: string; workspace: ScriptWorkspace };

export type MainToWindow =
  | ({ type: 'init'; kind: ScriptWindowKind } & ScriptWindowState)
  | { type: 'result'; id: number; error?: string }
  | { type: 'fileResult'; id: number; value?: unknown; error?: string }
  | { type: 'frameFiles'; frameFiles: FrameFile[] }
  | { type: 'return' }
  | { type: 'shutdown' };

export type ScriptWindowMessage = WindowToMain | MainToWindow;

export const scriptChannelName = (session: string) => `tavrin-script-${session}`;

const SECRET = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);
const isId = (value: unknown): value is number => typeof value === 'number' && Number.isSafeInteger(value) && value >= 1;

function readCommand(value: unknown): ScriptFileCommand | null {
  if (!isRecord(value)) return null;
  const { op, path, expected, text } = value;
  if (op === 'list') return { op };
  if (typeof path !== 'string') return null;
  if (op === 'read') return { op, path };
  if (expected !== null && typeof expected !== 'string') return null;
  if (op === 'remove') return { op, path, expected };
  if (op === 'save' && typeof text === 'string') return { op, path, expected, text };
  return null;
}

/** A checked copy of a message from the window, or null for anything malformed. */
export function readWindowMessage(data: unknown): WindowToMain | null {
  if (!isRecord(data) || typeof data.secret !== 'string' || !SECRET.test(data.secret)) return null;
  const { type, secret } = data;
  if (type === 'ready') return { type, secret };
  if (type === 'commit') {
    if (!isId(data.id) || (data.text !== null && typeof data.text !== 'string') || typeof data.source !== 'string') return null;
    return { type, secret, id: data.id, text: data.text, source: data.source };
  }
  if (type === 'file') {
    const command = readCommand(data.command);
    return isId(data.id) && command ? { type, secret, id: data.id, command } : null;
  }
  if (type !== 'draft' && type !== 'dock' && type !== 'closed') return null;
  const workspace = copyScriptWorkspace(data.workspace);
  if (!workspace || typeof data.source !== 'string') return null;
  if (type === 'dock') return data.where === 'canvas' || data.where === 'timeline' ? { type, secret, where: data.where, source: data.source, workspace } : null;
  return { type, secret, source: data.source, workspace };
}

export interface ScriptBridgeHandlers {
  initialState(): ScriptWindowState;
  onDraft(source: string, workspace: ScriptWorkspace): void;
  /** Applies or removes the frame script; throws to refuse. */
  onCommit(text: string | null): void;
  onClosed(where?: ScriptDock): void;
  onError(message: string): void;
  operate: ScriptFileOperate;
  /** A script-file save that completed after the bridge ended. */
  onLateSave(command: Extract<ScriptFileCommand, { op: 'save' }>): void;
}

export interface ScriptBridge {
  updateFrameFiles(list: FrameFile[]): void;
  dispose(): void;
  focus(): void;
  requestReturn(): void;
}

interface ChannelLike {
  postMessage(message: unknown): void;
  close(): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

interface WindowLike {
  closed: boolean;
  close(): void;
  focus(): void;
}

/** What the bridge uses of the page and the host; tests replace parts of it. */
export interface ScriptBridgePlatform {
  randomUUID(): string;
  openChannel(name: string): ChannelLike;
  invokeWindow(session: string, action: 'open' | 'focus' | 'close'): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
  pageAddress(): string;
  openPopup(features: string): (WindowLike & { opener: unknown; location: { replace(url: string): void } }) | null;
  pictureInPicture(): { requestWindow(options: { width: number; height: number }): Promise<Window> } | null;
  /** Calls back when the main page is hidden for good; answers the remover. */
  onPageHidden(callback: () => void): () => void;
}

export const browserScriptBridgePlatform = (): ScriptBridgePlatform => ({
  randomUUID: () => crypto.randomUUID(),
  openChannel: (name) => new BroadcastChannel(name),
  invokeWindow: (session, action) => invokeHost(hostCommands.scriptPanelWindow, { session, action }),
  listen: (event, handler) => listenHost(event, (received) => handler(received.payload)),
  pageAddress: () => location.href.replace(/#.*$/, ''),
  openPopup: (features) => window.open('', '_blank', features) as never,
  pictureInPicture: () => (globalThis as { documentPictureInPicture?: never }).documentPictureInPicture ?? null,
  onPageHidden: (callback) => {
    window.addEventListener('pagehide', callback);
    return () => window.removeEventListener('pagehide', callback);
  },
});

export const NO_READY = 'The script window did not open. Your draft is back in the workspace.';
const READY_TIMEOUT_MS = 15_000;
const CLOSED_GRACE_MS = 250;
const WATCH_MS = 250;

/** Opens a separate script window and serves it until `dispose`. */
export function openScriptBridge(handlers: ScriptBridgeHandlers, kind: ScriptWindowKind = 'desktop', platform: ScriptBridgePlatform = browserScriptBridgePlatform()): ScriptBridge {
  const session = platform.randomUUID();
  const channel = platform.openChannel(scriptChannelName(session));
  let alive = true;
  let secret: string | null = null;
  let returnRequested = false;
  let frameFiles: FrameFile[] | null = null;
  let browserWindow: WindowLike | null = null;
  let watch: ReturnType<typeof setInterval> | undefined;
  const unlisteners: (() => Promise<void>)[] = [];
  // Saves the window's files went through, to bring its workspace up to date with what the main window has seen complete.
  const frameSaves = new Map<string, string | null>();
  const scriptSaves: Extract<ScriptFileCommand, { op: 'save' }>[] = [];

  // Answers carry the window's secret back, so the window hears only this main window.
  const post = (message: MainToWindow) => {
    if (alive) channel.postMessage(secret === null ? message : { ...message, secret });
  };
  const timer = setTimeout(() => {
    if (alive && secret === null) handlers.onError(NO_READY);
  }, READY_TIMEOUT_MS);
  const stopHidden = platform.onPageHidden(() => dispose());

  const upToDate = (workspace: ScriptWorkspace): ScriptWorkspace => ({
    ...workspace,
    tabs: workspace.tabs.map((tab) => {
      if (frameSaves.has(tab.path)) return { ...tab, original: frameSaves.get(tab.path)! };
      const save = scriptSaves.find((command) => command.path === tab.path && command.expected === tab.original);
      return save ? { ...tab, original: save.text } : tab;
    }),
  });

  async function runFile(id: number, command: ScriptFileCommand) {
    try {
      const value = await handlers.operate(command);
      if (command.op === 'save' && parseFrameScriptPath(command.path)) frameSaves.set(command.path, command.text);
      else if (command.op === 'remove') frameSaves.set(command.path, null);
      else if (command.op === 'save') {
        if (!alive) {
          handlers.onLateSave(command);
          return;
        }
        scriptSaves.push(command);
      }
      post({ type: 'fileResult', id, value: value ?? null });
    } catch (error) {
      post({ type: 'fileResult', id, error: failureText(error) });
    }
  }

  channel.onmessage = (event) => {
    if (!alive) return;
    const message = readWindowMessage(event.data);
    if (!message) return;
    if (message.type === 'ready') {
      if (secret !== null) return;
      secret = message.secret;
      clearTimeout(timer);
      post({ type: 'init', ...handlers.initialState(), ...(frameFiles ? { frameFiles } : {}), kind });
      if (returnRequested) post({ type: 'return' });
      return;
    }
    if (message.secret !== secret) return;
    switch (message.type) {
      case 'file':
        void runFile(message.id, message.command);
        return;
      case 'commit':
        try {
          handlers.onCommit(message.text);
          post({ type: 'result', id: message.id });
        } catch (error) {
          post({ type: 'result', id: message.id, error: failureText(error) });
        }
        return;
      default:
        handlers.onDraft(message.source, upToDate(message.workspace));
        if (message.type === 'closed') handlers.onClosed();
        else if (message.type === 'dock') handlers.onClosed(message.where);
    }
  };

  const watchWindow = (target: WindowLike) => {
    browserWindow = target;
    let closedChecks = 0;
    watch = setInterval(() => {
      closedChecks = target.closed ? closedChecks + 1 : 0;
      if (closedChecks >= 2 && alive) handlers.onClosed();
    }, WATCH_MS);
  };
  const address = `${platform.pageAddress()}#script-panel=${session}`;

  async function openDesktop() {
    // The caller holds the bridge before any answer reaches its handlers.
    await null;
    try {
      unlisteners.push(
        await platform.listen('script-panel-closed', (payload) => {
          if (payload === session) setTimeout(() => alive && handlers.onClosed(), CLOSED_GRACE_MS);
        }),
      );
      unlisteners.push(
        await platform.listen('script-panel-close-requested', (payload) => {
          if (payload === session && !returnRequested) requestReturn();
        }),
      );
      if (!alive) {
        for (const stop of unlisteners.splice(0)) void stop().catch(() => undefined);
        return;
      }
      await platform.invokeWindow(session, 'open');
      if (!alive) await platform.invokeWindow(session, 'close');
    } catch (error) {
      if (alive) handlers.onError(failureText(error));
    }
  }

  async function openPictureInPicture() {
    await null;
    const feature = platform.pictureInPicture();
    if (!feature) {
      handlers.onError('This browser does not support an always-on-top Script Editor.');
      return;
    }
    try {
      const target = await feature.requestWindow({ width: 900, height: 680 });
      if (!alive) {
        target.close();
        return;
      }
      watchWindow(target);
      target.document.title = 'Script Editor · Tavrin Animator';
      Object.assign(target.document.body.style, { margin: '0', background: '#252830' });
      const frame = target.document.createElement('iframe');
      frame.title = 'Script Editor';
      Object.assign(frame.style, { position: 'fixed', inset: '0', width: '100%', height: '100%', border: '0' });
      frame.src = address;
      target.document.body.append(frame);
    } catch {
      if (alive) handlers.onError('The always-on-top window could not open. Try the regular Pop Out window.');
    }
  }

  function requestReturn() {
    returnRequested = true;
    if (secret !== null) post({ type: 'return' });
  }

  function dispose() {
    if (!alive) return;
    post({ type: 'shutdown' });
    alive = false;
    clearTimeout(timer);
    clearInterval(watch);
    stopHidden();
    for (const stop of unlisteners.splice(0)) void stop().catch(() => undefined);
    channel.close();
    if (browserWindow) browserWindow.close();
    else if (kind === 'desktop') void platform.invokeWindow(session, 'close').catch(() => undefined);
  }

  if (kind === 'desktop') void openDesktop();
  else if (kind === 'picture-in-picture') void openPictureInPicture();
  else {
    const popup = platform.openPopup('popup,width=900,height=680,resizable=yes');
    if (!popup) {
      dispose();
      throw new Error('The browser blocked the Script Editor popup. Allow popups for Tavrin Animator and try again.');
    }
    watchWindow(popup);
    popup.opener = null;
    popup.location.replace(address);
  }

  return {
    updateFrameFiles(list) {
      frameFiles = list;
      if (secret !== null) post({ type: 'frameFiles', frameFiles: list });
    },
    dispose,
    focus() {
      if (browserWindow) browserWindow.focus();
      else if (kind === 'desktop') void platform.invokeWindow(session, 'focus').catch(() => undefined);
    },
    requestReturn,
  };
}
