// Closing the desktop window with unsaved work. The page tells the host
// whether any tab holds unsaved changes; while one does, the host holds the
// window manager's close and sends "main-window-close-requested" instead.
// Either way (that event, or the window's own ×) each tab with unsaved
// changes is asked about in turn with the tab's own "Save changes to …?"
// dialog; Cancel, or a Save that does not end clean, keeps the window. When
// no unsaved tab is left, the guard is lifted and the window closes.
import { effect } from '@preact/signals';
import { invokeHost, invokeWindowCommand, listenHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';
import { projectFiles, requestCloseTab } from './projectFiles';
import { errorMessage, reportError, working, type ShellState } from './shellState';

export const CLOSE_REQUESTED_EVENT = 'main-window-close-requested';

declare module './shellState' {
  interface WindowFiles {
    /** The window is asking about its unsaved tabs before it closes. */
    closingWindow?: boolean;
  }
}

const hasUnsavedTab = (shell: ShellState) => shell.tabs.value.some((tab) => tab.state.dirty.value);

function setHostGuard(unsaved: boolean): Promise<unknown> {
  return invokeHost(hostCommands.mainWindowCloseGuard, { unsaved });
}

/** Resolves once no close dialog, Save dialog, save or pending close-after-save is left. */
function settled(shell: ShellState): Promise<void> {
  const files = projectFiles(shell);
  return new Promise((resolve) => {
    const check = () => {
      const open = shell.dialog.value === 'closeDocument' || shell.dialog.value === 'save';
      if (!open && !working(shell) && files.closeAfterSave === null) resolve();
      else setTimeout(check, 50);
    };
    setTimeout(check, 50);
  });
}

/** Asks about every tab with unsaved changes, then closes the window; answers whether it closed. */
export async function closeWindowAsking(shell: ShellState): Promise<boolean> {
  if (shell.window.files.closingWindow) return false;
  // A save, an open or a file dialog under way finishes first; the user can close again then.
  if (working(shell) || shell.dialog.value === 'save' || shell.dialog.value === 'open' || shell.dialog.value === 'closeDocument') return false;
  shell.window.files.closingWindow = true;
  try {
    for (let tab = shell.tabs.value.find((each) => each.state.dirty.value); tab; tab = shell.tabs.value.find((each) => each.state.dirty.value)) {
      requestCloseTab(shell, tab, null);
      await settled(shell);
      if (shell.tabs.value.includes(tab) && tab.state.dirty.value) return false;
    }
    await setHostGuard(false);
    await invokeWindowCommand('close');
    return true;
  } catch (error) {
    reportError(shell, errorMessage(error, 'The window command failed.'));
    return false;
  } finally {
    delete shell.window.files.closingWindow;
  }
}

/** Keeps the host's guard in step with the tabs and answers its close requests; answers the remover. */
export function installWindowCloseGuard(shell: ShellState): () => void {
  let reported: boolean | null = null;
  const stopEffect = effect(() => {
    const unsaved = hasUnsavedTab(shell);
    if (unsaved === reported) return;
    reported = unsaved;
    setHostGuard(unsaved).catch((error: unknown) => reportError(shell, errorMessage(error, 'The window command failed.')));
  });
  let stopListening: (() => Promise<void>) | null = null;
  let removed = false;
  listenHost(CLOSE_REQUESTED_EVENT, () => void closeWindowAsking(shell)).then(
    (stop) => {
      if (removed) void stop();
      else stopListening = stop;
    },
    (error: unknown) => reportError(shell, errorMessage(error, 'The window command failed.')),
  );
  return () => {
    removed = true;
    stopEffect();
    void stopListening?.();
  };
}
