import { afterEach, describe, expect, it } from 'vitest';
import { undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { createScriptEditorController } from './scriptEditorController';
import { browserScriptBridgePlatform, type ScriptBridgePlatform } from './scriptWindowBridge';
import { openScriptWindowClient, type ScriptWindowClient } from './scriptWindowClient';

const SESSION = '1a2b3c4d-0000-4000-8000-000000000001';
const opened: { close(): void }[] = [];
afterEach(() => {
  for (const item of opened.splice(0)) item.close();
});

async function settle(rounds = 20) {
  for (let round = 0; round < rounds; round++) await new Promise((done) => setImmediate(done));
}

function setUp() {
  const store = createEditorStore();
  const invoked: string[] = [];
  const windowPlatform: ScriptBridgePlatform = {
    ...browserScriptBridgePlatform(),
    randomUUID: () => SESSION,
    openChannel: (name) => {
      const channel = new BroadcastChannel(name);
      opened.push(channel);
      return channel as never;
    },
    invokeWindow: async (_session, action) => void invoked.push(action),
    listen: async () => async () => undefined,
    pageAddress: () => 'tavrin://localhost/index.html',
    onPageHidden: () => () => undefined,
  };
  const editor = createScriptEditorController({
    current: () => store,
    editing: () => false,
    showError: () => undefined,
    closeDialogs: () => undefined,
    desktop: true,
    windowPlatform,
  });
  const scriptWindow = (): ScriptWindowClient => {
    const client = openScriptWindowClient(SESSION, {
      randomUUID: () => '5e5e5e5e-0000-4000-8000-000000000002',
      openChannel: (name) => new BroadcastChannel(name) as never,
      closeWindow: () => undefined,
      onPageHidden: () => () => undefined,
    });
    opened.push({ close: client.dispose });
    client.panel.current = { flush: () => true, isComposing: () => false, close: async () => client.close() };
    return client;
  };
  return { store, editor, invoked, scriptWindow };
}

describe('the script editor in a separate window', () => {
  it('opens a desktop window for the floating place and docks the window\'s draft back when it closes', async () => {
    const { editor, invoked, scriptWindow } = setUp();
    editor.openFrameScript(0);
    editor.moveScriptEditor('canvas');
    editor.draft.value = 'state.a = 1;';
    editor.moveScriptEditor('floating');
    expect([editor.windowOpen.value, editor.floating.value]).toEqual([true, true]);
    const client = scriptWindow();
    await settle();
    expect(invoked).toEqual(['open']);
    expect(client.draft.value).toBe('state.a = 1;');
    client.draft.value = 'state.a = 2;';
    client.workspace.value = { ...client.workspace.value, tabs: [{ path: 'scripts/a.ts', text: 'x', original: null }] };
    await settle();
    expect(editor.draft.value).toBe('state.a = 2;');
    await client.panel.current!.close();
    await settle();
    expect([editor.windowOpen.value, editor.open.value, editor.floating.value, editor.dock.value]).toEqual([false, true, false, 'canvas']);
    expect(editor.workspaceOf(editor.openedStore.value!).value.tabs).toEqual([{ path: 'scripts/a.ts', text: 'x', original: null }]);
    expect(invoked).toEqual(['open', 'close']);
  });

  it('pops a closed editor out on the current frame and hands the window that frame\'s script', async () => {
    const { editor, store, invoked, scriptWindow } = setUp();
    editor.openFrameScript(0, null, true);
    editor.closeScriptEditor();
    editor.popOutScriptEditor('desktop');
    expect([editor.open.value, editor.windowOpen.value, editor.scriptTabSelected.value, editor.frame.value]).toEqual([true, true, true, 0]);
    const client = scriptWindow();
    await settle();
    expect(invoked).toEqual(['open']);
    expect([client.opened.value?.frameNumber, client.draft.value]).toEqual([1, store.state.document.value.frameScripts![0].source]);
    editor.focusScriptEditor();
    expect(invoked).toEqual(['open', 'focus']);
  });

  it('asks the window back before opening another frame and opens it once the window returned', async () => {
    const { editor, store, scriptWindow } = setUp();
    editor.openFrameScript(0);
    editor.moveScriptEditor('floating');
    const client = scriptWindow();
    await settle();
    editor.openFrameScript(3);
    expect(editor.frame.value).toBe(0);
    await settle();
    expect([editor.windowOpen.value, editor.frame.value]).toEqual([false, 3]);
    expect(store.state.frame.value).toBe(0);
    expect(client.opened.value).toBeNull();
  });

  it('applies a commit from the window as one undo step and refuses one after an undo replaced the document', async () => {
    const { editor, store, scriptWindow } = setUp();
    editor.openFrameScript(0);
    editor.moveScriptEditor('floating');
    const client = scriptWindow();
    await settle();
    await client.apply('timeline.stop();');
    expect(store.state.document.value.frameScripts).toEqual([{ frame: 0, source: 'timeline.stop();' }]);
    expect(store.state.undoLabel.value).toBe('Apply frame source');
    undoEdit(store);
    await expect(client.apply('timeline.play();')).rejects.toThrow('Error: Frame source changed. Close and reopen this editor before saving.');
  });
});
