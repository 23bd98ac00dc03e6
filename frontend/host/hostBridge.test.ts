import { afterEach, describe, expect, it, vi } from 'vitest';

async function loadBridge(ipc?: object) {
  vi.resetModules();
  if (ipc) vi.stubGlobal('__TAVRIN_IPC__', ipc);
  return import('./hostBridge');
}

afterEach(() => vi.unstubAllGlobals());

describe('hostBridge in a browser', () => {
  it('has no desktop host and refuses host calls with a sentence', async () => {
    const bridge = await loadBridge();
    expect(bridge.desktopHost).toBe(false);
    await expect(bridge.invokeHost('desktop_update_check', {})).rejects.toThrow(
      'The command "desktop_update_check" is available only in the desktop editor.',
    );
    await expect(bridge.listenHost('script-panel-closed', () => {})).rejects.toThrow(
      'The host event "script-panel-closed" is available only in the desktop editor.',
    );
  });
});

describe('hostBridge under the desktop host', () => {
  it('fixes the host flag at load, even if the bridge object goes away later', async () => {
    const bridge = await loadBridge({ invoke: vi.fn(), listen: vi.fn(), Channel: class {} });
    vi.unstubAllGlobals();
    expect(bridge.desktopHost).toBe(true);
  });

  it('passes commands through and keeps the host sentence of a refusal unchanged', async () => {
    const invoke = vi.fn((command: string) =>
      command === 'plugin:window|is_maximized' ? Promise.resolve(true) : Promise.reject('Updates belong to the local editor.'),
    );
    const bridge = await loadBridge({ invoke, listen: vi.fn(), Channel: class {} });
    await expect(bridge.invokeHost('desktop_update_check', { includePrereleases: true }, { 'x-tavrin-job': 'j' })).rejects.toBe(
      'Updates belong to the local editor.',
    );
    expect(invoke).toHaveBeenCalledWith('desktop_update_check', { includePrereleases: true }, { 'x-tavrin-job': 'j' });
    await expect(bridge.isWindowMaximized()).resolves.toBe(true);
    expect(invoke).toHaveBeenLastCalledWith('plugin:window|is_maximized', undefined, undefined);
  });

  it('refuses a maximised state that is not a boolean', async () => {
    const bridge = await loadBridge({ invoke: () => Promise.resolve('yes'), listen: vi.fn(), Channel: class {} });
    await expect(bridge.isWindowMaximized()).rejects.toThrow('The window did not report whether it is maximized.');
  });
});
