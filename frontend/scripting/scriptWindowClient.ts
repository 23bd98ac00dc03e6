// The separate script window's side of the session channel: it announces
// itself with a secret of its own, takes the editor's state from "init",
// reports every change of the draft and the workspace, sends commits and file
// commands and waits for their answers, and hands the editor back when the
// main window asks. A return waits for the flush: a draft that could not be
// saved keeps the window open with the choice to retry or discard it.
import { effect, signal, type Signal } from '@preact/signals';
import type { FlushAnswer } from './FrameSourceEditor';
import type { ScriptFileCommand, ScriptFileOperate } from './scriptFiles';
import { emptyScriptWorkspace, type FrameFile, type ScriptWorkspace } from './scriptWorkspace';
import { scriptChannelName, type MainToWindow, type ScriptWindowKind, type ScriptWindowState, type WindowToMain } from './scriptWindowBridge';

/** What the client asks of the panel it shows. */
export interface ScriptWindowPanel {
  flush(): FlushAnswer;
  isComposing(): boolean;
  /** The panel's own close: flush, then close, or keep the panel open with the choice to discard the draft. */
  close(): Promise<void>;
}

export interface ScriptWindowClient {
  /** The opening state; null until "init" came and again after "shutdown". */
  opened: Signal<(ScriptWindowState & { kind: ScriptWindowKind }) | null>;
  draft: Signal<string>;
  savedSource: Signal<string>;
  workspace: Signal<ScriptWorkspace>;
  frameFiles: Signal<FrameFile[]>;
  /** A message for the panel's error line. */
  notice: Signal<string>;
  panel: { current: ScriptWindowPanel | null };
  operate: ScriptFileOperate;
  apply(text: string | null): Promise<void>;
  close(): void;
  move(where: 'canvas' | 'timeline' | 'floating'): Promise<void>;
  dispose(): void;
}

export interface ScriptWindowPlatform {
  randomUUID(): string;
  openChannel(name: string): { postMessage(message: unknown): void; close(): void; onmessage: ((event: MessageEvent) => void) | null };
  /** Closes the window when the page is a top-level window (a page inside the always-on-top window's frame stays). */
  closeWindow(): void;
  onPageHidden(callback: () => void): () => void;
}

export const browserScriptWindowPlatform = (): ScriptWindowPlatform => ({
  randomUUID: () => crypto.randomUUID(),
  openChannel: (name) => new BroadcastChannel(name),
  closeWindow: () => {
    if (window.top === window) window.close();
  },
  onPageHidden: (callback) => {
    window.addEventListener('pagehide', callback);
    return () => window.removeEventListener('pagehide', callback);
  },
});

/** A window message before the window signs it with its secret. */
type Unsigned = WindowToMain extends infer M ? (M extends unknown ? Omit<M, 'secret'> : never) : never;

export const RETURN_COMPOSING = 'Finish entering text to return to the workspace.';
const RETRY_MS = 200;

export function openScriptWindowClient(session: string, platform: ScriptWindowPlatform = browserScriptWindowPlatform()): ScriptWindowClient {
  const secret = platform.randomUUID();
  const channel = platform.openChannel(scriptChannelName(session));
  const waiting = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  let nextId = 0;
  let returnWanted = false;
  let moving = false;
  let retry: ReturnType<typeof setTimeout> | undefined;
  let stopDrafts: (() => void) | null = null;
  let closeReported = false;

  const client: ScriptWindowClient = {
    opened: signal(null),
    draft: signal(''),
    savedSource: signal(''),
    workspace: signal(emptyScriptWorkspace()),
    frameFiles: signal([]),
    notice: signal(''),
    panel: { current: null },
    operate: (command: ScriptFileCommand) => request((id) => ({ type: 'file', secret, id, command })),
    apply: async (text) => {
      await request((id) => ({ type: 'commit', secret, id, text, source: client.draft.value }));
      client.savedSource.value = text ?? '';
    },
    close: () => {
      returnWanted = false;
      // The main window docks the draft on the first "closed" and shuts the window's session: a
      // second close (the window's own and the main window's return request both closing the
      // panel) or one after the shutdown has nothing left to report.
      if (!initialised() || closeReported) return;
      closeReported = true;
      send({ type: 'closed', ...report() });
    },
    move,
    dispose,
  };

  const send = (message: Unsigned) => channel.postMessage({ ...message, secret });
  const report = () => ({ source: client.draft.value, workspace: client.workspace.value });
  const initialised = () => client.opened.value !== null;

  function request(message: (id: number) => Unsigned): Promise<unknown> {
    const id = ++nextId;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      send(message(id));
    });
  }

  function settle(id: number, error: string | undefined, value?: unknown) {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    if (error === undefined) entry.resolve(value);
    else entry.reject(new Error(error));
  }

  async function move(where: 'canvas' | 'timeline' | 'floating') {
    if (where === 'floating' || moving || returnWanted) return;
    moving = true;
    try {
      const answer = await (client.panel.current?.flush() ?? true);
      if (initialised() && !returnWanted && answer !== false) send({ type: 'dock', where, ...report() });
    } finally {
      moving = false;
    }
  }

  function handBack() {
    clearTimeout(retry);
    retry = undefined;
    if (!returnWanted || !initialised()) return;
    const panel = client.panel.current;
    if (!panel || moving || panel.isComposing()) {
      if (panel?.isComposing()) client.notice.value = RETURN_COMPOSING;
      retry = setTimeout(handBack, RETRY_MS);
      return;
    }
    if (client.notice.value === RETURN_COMPOSING) client.notice.value = '';
    // The panel posts "closed" only after its flush answered true; otherwise it offers to retry or discard.
    void panel.close();
  }

  channel.onmessage = (event) => {
    const message = event.data as MainToWindow & { secret?: unknown };
    if (typeof message !== 'object' || message === null || message.secret !== secret) return;
    switch (message.type) {
      case 'init': {
        if (initialised() || stopDrafts) return;
        const { type: _type, ...state } = message;
        client.draft.value = state.source;
        client.savedSource.value = state.savedSource;
        client.workspace.value = state.workspace;
        client.frameFiles.value = state.frameFiles;
        client.opened.value = state;
        stopDrafts = effect(() => {
          const source = client.draft.value;
          const workspace = client.workspace.value;
          if (client.opened.peek()) send({ type: 'draft', source, workspace });
        });
        if (returnWanted) handBack();
        return;
      }
      case 'frameFiles':
        if (initialised() && Array.isArray(message.frameFiles)) client.frameFiles.value = message.frameFiles;
        return;
      case 'result':
        settle(message.id, message.error);
        return;
      case 'fileResult':
        settle(message.id, message.error, message.value);
        return;
      case 'return':
        returnWanted = true;
        handBack();
        return;
      case 'shutdown':
        client.opened.value = null;
        stopDrafts?.();
        platform.closeWindow();
        return;
    }
  };

  const stopHidden = platform.onPageHidden(() => {
    if (!initialised()) return;
    void client.panel.current?.flush();
    client.close();
  });
  send({ type: 'ready' });

  function dispose() {
    clearTimeout(retry);
    stopDrafts?.();
    stopHidden();
    channel.close();
  }
  return client;
}
