// Mounts the Library panel in the properties sidebar and lends it the shell's
// context menu and the flags that tell the rest of the editor a library
// rename, move or drag is running.
import { LibraryPanel, type LibraryPanelHost } from '../selection/LibraryPanel';
import { usePropertyPanel } from './PropertiesSidebar';
import { stageGesture, working, type ShellState } from './shellState';

/** Something else holds the editor: an operation, a gesture, drawing work, playback, a dialog or a symbol or live-motion session. */
function libraryBlocked(shell: ShellState): boolean {
  const work = shell.work;
  return (
    working(shell) ||
    stageGesture(shell) ||
    work.queuedDrawing.value ||
    work.penPath.value ||
    work.timelineDrag.value ||
    work.textEditing.value ||
    work.playing.value ||
    work.testMovie.value ||
    work.symbolWorkspace.value ||
    work.liveSession.value ||
    work.sampledMotion.value ||
    work.clipboardTransfer.value ||
    shell.dialog.value !== null ||
    shell.desktopScreen.value !== null ||
    shell.workspacesOpen.value ||
    shell.shortcutsOpen.value ||
    shell.current.value.state.liveMotionView.value
  );
}

function libraryHost(shell: ShellState): LibraryPanelHost {
  const store = shell.current.value;
  return {
    store,
    blocked: libraryBlocked(shell),
    inPlace: shell.work.symbolInPlace.value,
    setRenaming: (active) => (shell.work.libraryRename.value = active),
    setDragging: (active) => (shell.work.libraryDrag.value = active),
    openContextMenu: (point, items, returnFocus) => {
      shell.openMenu.value = null;
      shell.contextMenu.value = { ...point, items, store, historyRevision: store.state.historyRevision.value, returnFocus };
    },
  };
}

export function LibraryPanelRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('library', { heading: 'LIBRARY', blocked: false, render: () => <LibraryPanel host={libraryHost(shell)} /> });
  return null;
}
