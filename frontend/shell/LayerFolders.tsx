// The Layer panel's "Folders" block: creating a folder, putting the current
// layer in a folder, and renaming, re-parenting and arranging the folder whose
// row was last chosen in the timeline. Each control runs one folder edit
// through the edit pipeline; refusals reach the user through it as well.
// Nothing here is available while the editor is busy (symbol editing
// included), like the folder row commands.
import { useState } from 'preact/hooks';
import type { LayerFolder } from '../document/records';
import { NEW_FOLDER_NAME, folderPath, folderPathText } from '../timeline/folders';
import { createFolderEdit, moveFolderEdit, moveLayerToFolderEdit, stackFolderEdit, updateFolderEdit } from '../timeline/timelineEdits';
import { timelineView } from '../timeline/timelineState';
import { editorBusy, type ShellState } from './shellState';
import { heldControlReason } from './commandReasons';
import { editorBusyExclusion } from './editorMode';

/** Every folder with its path text, in `folders` order. */
function folderChoices(folders: readonly LayerFolder[]): { id: string; text: string }[] {
  return folders.map((folder) => ({ id: folder.id, text: folderPathText(folders, folder.id) }));
}

export function LayerFolders({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const state = store.state;
  const project = state.document.value;
  const folders = project.folders ?? [];
  const layer = project.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const chosenId = timelineView(store).folderId.value;
  const chosen = folders.find((folder) => folder.id === chosenId);
  const busy = editorBusy(shell);
  const [name, setName] = useState('');
  const choices = folderChoices(folders);

  const create = () => {
    if (busy) return;
    const typed = name.trim() === '' ? NEW_FOLDER_NAME : name.trim();
    if (createFolderEdit(store, typed, chosen?.id) !== undefined) setName('');
  };

  return (
    <div class="layer-folders" role="group" aria-label="Folders" title={busy ? heldControlReason(shell, editorBusyExclusion) : undefined}>
      <div class="row">
        <label class="field">
          <span>Folder name</span>
          <input
            type="text"
            aria-label="New folder name"
            placeholder={NEW_FOLDER_NAME}
            maxLength={80}
            value={name}
            disabled={busy}
            onInput={(event) => setName(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') create();
            }}
          />
        </label>
        <button type="button" disabled={busy} onClick={create}>
          New folder
        </button>
      </div>
      <label class="field">
        <span>Layer folder</span>
        <select
          aria-label="Layer folder"
          value={layer?.folderId ?? ''}
          disabled={busy || !layer}
          onChange={(event) => {
            const value = event.currentTarget.value;
            if (layer && !busy) moveLayerToFolderEdit(store, layer.id, value === '' ? undefined : value);
            event.currentTarget.value = shell.current.value.state.document.value.layers.find((entry) => entry.id === layer?.id)?.folderId ?? '';
          }}
        >
          <option value="">No folder</option>
          {choices.map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.text}
            </option>
          ))}
        </select>
      </label>
      {chosen ? <ChosenFolder key={`${chosen.id}\n${chosen.name}`} shell={shell} folder={chosen} busy={busy} /> : null}
    </div>
  );
}

/** The folder chosen in the timeline: its name and parent, and its arrangement. */
function ChosenFolder({ shell, folder, busy }: { shell: ShellState; folder: LayerFolder; busy: boolean }) {
  const store = shell.current.value;
  const folders = store.state.document.value.folders ?? [];
  const [name, setName] = useState(folder.name);
  // A folder cannot move into itself or one of its own sub-folders.
  const parents = folderChoices(folders).filter((choice) => !folderPath(folders, choice.id).some((entry) => entry.id === folder.id));

  // A folder name is never empty: a blank field renames nothing.
  const typed = name.trim();
  const rename = () => {
    if (!busy && typed !== '') updateFolderEdit(store, folder.id, typed, folder.parentId);
  };
  const arrange = (run: () => void) => () => {
    if (!busy) run();
  };

  return (
    <div class="layer-folders-chosen" role="group" aria-label={`Folder ${folderPathText(folders, folder.id)}`}>
      <div class="row">
        <label class="field">
          <span>Chosen folder</span>
          <input
            type="text"
            aria-label="Chosen folder name"
            maxLength={80}
            value={name}
            disabled={busy}
            onInput={(event) => setName(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') rename();
            }}
          />
        </label>
        <button type="button" disabled={busy || typed === ''} title={!busy && typed === '' ? 'Type the folder\'s new name first.' : undefined} onClick={rename}>
          Rename folder
        </button>
      </div>
      <label class="field">
        <span>Parent folder</span>
        <select
          aria-label="Parent folder"
          value={folder.parentId ?? ''}
          disabled={busy}
          onChange={(event) => {
            const value = event.currentTarget.value;
            if (!busy) updateFolderEdit(store, folder.id, folder.name, value === '' ? undefined : value);
            event.currentTarget.value = (shell.current.value.state.document.value.folders ?? []).find((entry) => entry.id === folder.id)?.parentId ?? '';
          }}
        >
          <option value="">No folder</option>
          {parents.map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.text}
            </option>
          ))}
        </select>
      </label>
      <div class="row">
        <button type="button" disabled={busy} onClick={arrange(() => moveFolderEdit(store, folder.id, -1))}>
          Move folder up
        </button>
        <button type="button" disabled={busy} onClick={arrange(() => moveFolderEdit(store, folder.id, 1))}>
          Move folder down
        </button>
        <button type="button" disabled={busy} onClick={arrange(() => stackFolderEdit(store, folder.id, 'top'))}>
          Folder layers to top
        </button>
        <button type="button" disabled={busy} onClick={arrange(() => stackFolderEdit(store, folder.id, 'bottom'))}>
          Folder layers to bottom
        </button>
      </div>
    </div>
  );
}
