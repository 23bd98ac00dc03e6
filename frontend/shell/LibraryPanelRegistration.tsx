// Mounts the Library panel in the properties sidebar and lends it the shell's
// context menu and the flags that tell the rest of the editor a library
// rename, move or drag is running.
import { LibraryPanel, type LibraryPanelHost } from '../selection/LibraryPanel';
import { keyAtFrame } from '../document/project';
import { newLibrarySymbol, placeSymbolFromLibrary, replaceSharedArtwork } from '../symbols/instanceCommands';
import { commandEnabled, commandTooltip, editorCommand, runCommand } from './commands';
import { heldPanel, REASON_IN_GROUP, REASON_LAYER_HIDDEN, REASON_LAYER_LOCKED, REASON_NOTHING_SELECTED, REASON_NOT_NOW, REASON_PEN_PATH } from './commandReasons';
import { libraryExclusion } from './editorMode';
import { usePropertyPanel } from './PropertiesSidebar';
import { importIntoLibrary, libraryBlocked, placeLibraryBitmap } from './importCommands';
import type { ShellState } from './shellState';
import { openLibrarySymbol, symbolSessionHost } from './symbolSessions';

/** Why the command cannot run now, or null while it can. */
function commandHeld(shell: ShellState, id: string): string | null {
  const command = editorCommand(id);
  const context = { shell, origin: null };
  return commandEnabled(command, context) ? null : (commandTooltip(command, context) ?? REASON_NOT_NOW);
}

const NO_LAYER = 'Add a layer in the timeline first.';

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
    importAudioHeld: commandHeld(shell, 'audioImport'),
    editAudioClips: () => runCommand(editorCommand('audioClips'), { shell, origin: null }),
    editAudioClipsHeld: commandHeld(shell, 'audioClips'),
    placeBitmap: (assetId, place) => placeLibraryBitmap(shell, assetId, place),
    editSymbol: (symbolId, timeline) => openLibrarySymbol(shell, symbolId, timeline),
    newSymbol: (kind, name, folderId) => newLibrarySymbol(symbolSessionHost(shell), kind, name, folderId),
    convertSelection: () => runCommand(editorCommand('symbol'), { shell, origin: null }),
    convertHeld: commandHeld(shell, 'symbol'),
    placeSymbol: (symbolId) => placeSymbolFromLibrary(store, symbolId),
    placeSymbolHeld: !layer ? NO_LAYER : layer.locked ? REASON_LAYER_LOCKED : !layer.visible ? REASON_LAYER_HIDDEN : store.state.groupScope.value.length > 0 ? REASON_IN_GROUP : null,
    replaceArtwork: (symbolId) => replaceSharedArtwork(store, symbolId),
    replaceArtworkHeld: !layer
      ? NO_LAYER
      : layer.drawingMode === 'merge'
        ? 'Select artwork on an Object Drawing layer: merge drawing paint cannot replace a symbol\'s artwork.'
        : selection.length === 0
          ? REASON_NOTHING_SELECTED
          : store.state.groupScope.value.length > 0
            ? REASON_IN_GROUP
            : shell.mode.gesture('penPath').value
              ? REASON_PEN_PATH
              : keyAtFrame(layer, store.state.frame.value).shapes.some((shape) => selection.includes(shape.id) && shape.kind === 'symbol')
                ? 'The selection holds a symbol instance: select drawn artwork only.'
                : null,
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
