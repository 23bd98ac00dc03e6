import { beforeEach, describe, expect, it, vi } from 'vitest';

const invokeHost = vi.fn();
vi.mock('../host/hostBridge', () => ({ invokeHost }));

const { checkForUpdate, desktopUpdateState, followDesktopUpdateState } = await import('./desktopUpdates');

const fresh = { installed: '0.2.3', checking: false, includePrereleases: false };

beforeEach(() => {
  invokeHost.mockReset();
  desktopUpdateState.value = { ...fresh };
});

describe('checkForUpdate', () => {
  it('joins a check that is already running: one host call', async () => {
    let answer!: (value: unknown) => void;
    invokeHost.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const first = checkForUpdate();
    const second = checkForUpdate();
    expect(second).toBe(first);
    expect(desktopUpdateState.value.checking).toBe(true);
    answer({ installed: '0.2.4', latest: '0.3.0', ticket: 't-1' });
    await first;
    expect(invokeHost).toHaveBeenCalledTimes(1);
    expect(invokeHost).toHaveBeenCalledWith('desktop_update_check', { includePrereleases: false });
    expect(desktopUpdateState.value).toEqual({
      installed: '0.2.4',
      checking: false,
      includePrereleases: false,
      release: { installed: '0.2.4', latest: '0.3.0', ticket: 't-1' },
    });
  });

  it.each([
    ['the host sentence unchanged', 'Could not check the release feed. Try again in a moment.', 'Could not check the release feed. Try again in a moment.'],
    ['a general sentence for anything else', new Error('socket closed'), 'An update operation failed. Try again.'],
  ])('a failed check keeps the installed version, drops the release and shows %s', async (_name, failure, error) => {
    desktopUpdateState.value = { ...fresh, installed: '0.2.4', release: { installed: '0.2.4', latest: '0.3.0', ticket: 't' } };
    invokeHost.mockRejectedValue(failure);
    await checkForUpdate();
    expect(desktopUpdateState.value).toEqual({ installed: '0.2.4', checking: false, includePrereleases: false, error });
  });

  it('keeps an answer without an announced version, as an unpackaged build gives', async () => {
    const unavailable = 'Install a packaged Tavrin Animator release to use automatic updates.';
    invokeHost.mockResolvedValue({ installed: '0.2.3', latest: null, ticket: null, unavailable });
    await checkForUpdate();
    expect(desktopUpdateState.value.release).toEqual({ installed: '0.2.3', unavailable });
    expect(desktopUpdateState.value.error).toBeUndefined();
  });

  it('treats an answer without versions as a failure', async () => {
    invokeHost.mockResolvedValue({ latest: 7 });
    await checkForUpdate();
    expect(desktopUpdateState.value.error).toBe('An update operation failed. Try again.');
    expect(desktopUpdateState.value.release).toBeUndefined();
  });
});

describe('followDesktopUpdateState', () => {
  it('reports the latest version only while the release carries a ticket', () => {
    const seen: Array<[string, string | undefined]> = [];
    const stop = followDesktopUpdateState((installed, latest) => seen.push([installed, latest]));
    desktopUpdateState.value = { ...fresh, release: { installed: '0.2.3', latest: '0.3.0', ticket: 't' } };
    desktopUpdateState.value = { ...fresh, release: { installed: '0.2.3', latest: '0.3.0' } };
    stop();
    desktopUpdateState.value = { ...fresh, installed: '9.9.9' };
    expect(seen).toEqual([
      ['0.2.3', undefined],
      ['0.2.3', '0.3.0'],
      ['0.2.3', undefined],
    ]);
  });
});
