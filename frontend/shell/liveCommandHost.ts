// The editor window as live commands see it: the command mode is the
// window's dialog, and the live commands are blocked by the same work that
// blocks editing (a save, a drawing or stage edit, playback, Test Movie, the
// sampled motion stage, a symbol edit or a live handle session).
import { createLiveCommandSlot, type LiveCommandHost } from '../live-motion/liveCommand';
import { testLiveMovie } from '../live-motion/livePreview';
import { restoreEditorFocus } from './dialogs';
import { shellPlayback } from './playback';
import { stageGesture, working, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';
import { liveCommandExclusion } from './editorMode';

declare module './shellState' {
  interface WindowMotionControls {
    /** The window as the live commands see it. */
    commandHost?: LiveCommandHost;
  }
}

/** Something holds the editor, so no live command may open or publish. */
function liveCommandsBlocked(shell: ShellState): boolean {
  return (
    working(shell) ||
    stageGesture(shell) ||
    shell.mode.excludes(liveCommandExclusion).value
  );
}

export function liveCommandHost(shell: ShellState): LiveCommandHost {
  let host = shell.window.motion.commandHost;
  if (host) return host;
  host = {
    commands: createLiveCommandSlot(),
    store: () => shell.current.value,
    mode: () => shell.dialog.peek() ?? (shell.desktopScreen.peek() !== null ? 'screen' : null),
    open(mode) {
      shell.openMenu.value = null;
      shell.dialog.value = mode;
    },
    close(toStage) {
      const back = toStage ? null : shell.dialogReturn.peek();
      shell.dialog.value = null;
      shell.dialogReturn.value = null;
      restoreEditorFocus(shell, back);
    },
    tool: () => shell.tools.tool.value,
    chooseSelectTool() {
      if (shell.tools.tool.peek() !== 'select') shellStageTools(shell).chooseTool('select');
    },
    blocked: () => liveCommandsBlocked(shell),
    closeMenu() {
      shell.openMenu.value = null;
    },
  };
  shell.window.motion.commandHost = host;
  return host;
}

/**
 * Runs a live command's opener with the focus set to return to `origin`;
 * when it opened nothing, the focus target it replaced is put back.
 */
export function openLiveCommand(shell: ShellState, origin: HTMLElement | null, open: (host: LiveCommandHost) => unknown): void {
  const before = shell.dialogReturn.peek();
  shell.dialogReturn.value = origin;
  if (open(liveCommandHost(shell)) === null && shell.dialog.peek() === null) shell.dialogReturn.value = before;
}

/** Test Movie opens Test live movie for documents with live motion; the focus returns to where Test Movie was started. */
export function installLiveMovie(shell: ShellState): () => void {
  const playback = shellPlayback(shell);
  playback.liveMovie = (focusReturn) => openLiveCommand(shell, focusReturn instanceof HTMLElement ? focusReturn : null, testLiveMovie);
  return () => {
    playback.liveMovie = null;
  };
}
