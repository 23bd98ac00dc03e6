// Mounts the Library panel in the properties sidebar and lends it the shell's
// context menu and the flags that tell the rest of the editor a library
// rename, move or drag is running.
import { LibraryPanel, type LibraryPanelHost } from '../selection/LibraryPanel';
import { keyAtFrame } from '../document/project';
import { newLibrarySymbol, placeSymbolFromLibrary, replaceSharedArtwork } from '../symbols/instanceCommands';
import { commandEnabled, editorCommand, runCommand } from './commands';
import { heldPanel } from './commandReasons';
import { libraryExclusion } from './editorMode';
import { usePropertyPanel } from './PropertiesSidebar';
import { importIntoLibrary, libraryBlocked, placeLibraryBitmap } from './importCommands';
import type { ShellState } from './shellState';
import { openLibrarySymbol, symbolSessionHost } from './symbolSessions';

function libraryHost(shell: ShellState): LibraryPanelHost {
  const store = shell.current.value;
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === store.state.activeLayerId.value);
  const selection = store.state.selection.value;
  return {
    store,
    blocked: libraryBlocked(shell),
    inPlace: shell.mode.session('symbolInPlace').value,
    setRenaming: (active) => shell.mode.setGesture('libraryRename', active),
    setDragging: (active) => shell.mode.setGesture('libraryDrag', active),
    setFolder: (folderId) => {
      if (shell.libraryFolder.peek() !== folderId) shell.libraryFolder.value = folderId;
    },
    importFiles: (files) => void importIntoLibrary(shell, files),
    importAudio: () => runCommand(editorCommand('audioImport'), { shell, origin: null }),
    importAudioDisabled: !commandEnabled(editorCommand('audioImport'), { shell, origin: null }),
    editAudioClips: () => runCommand(editorCommand('audioClips'), { shell, origin: null }),
    editAudioClipsDisabled: !commandEnabled(editorCommand('audioClips'), { shell, origin: null }),
    placeBitmap: (assetId, place) => placeLibraryBitmap(shell, assetId, place),
    editSymbol: (symbolId, timeline) => openLibrarySymbol(shell, symbolId, timeline),
    newSymbol: (kind, name, folderId) => newLibrarySymbol(symbolSessionHost(shell), kind, name, folderId),
    convertSelection: () => runCommand(editorCommand('symbol'), { shell, origin: null }),
    convertDisabled: !commandEnabled(editorCommand('symbol'), { shell, origin: null }),
    placeSymbol: (symbolId) => placeSymbolFromLibrary(store, symbolId),
    placeSymbolDisabled: !layer || layer.locked || !layer.visible || store.state.groupScope.value.length > 0,
    replaceArtwork: (symbolId) => replaceSharedArtwork(store, symbolId),
    replaceArtworkDisabled:
      !layer || layer.drawingMode === 'merge' || selection.length === 0 || store.state.groupScope.value.length > 0 || shell.mode.gesture('penPath').value ||
      keyAtFrame(layer, store.state.frame.value).shapes.some((shape) => selection.includes(shape.id) && shape.kind === 'symbol'),
    openContextMenu: (point, items, returnFocus) => {
      shell.openMenu.value = null;
      shell.contextMenu.value = { ...point, items, store, historyRevision: store.state.historyRevision.value, returnFocus };
    },
  };
}

export function LibraryPanelRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('library', { heading: 'LIBRARY', blocked: heldPanel(shell, libraryBlocked(shell), libraryExclusion), render: () => <LibraryPanel host={libraryHost(shell)} /> });
  return null;
}
