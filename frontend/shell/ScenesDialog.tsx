// The Scenes dialog and the stage bar's scene button. Every change runs as
// one scene edit of the open document; a refused change leaves the dialog
// open with its message in the alert line.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { sceneCatalogOf, type SceneAction } from '../document/scenes';
import { addSceneAction, runSceneEdit } from '../document/sceneEdits';
import { commandEnabled, editorCommand, runCommand } from './commands';
import { commandDisabledReason, heldControlReason } from './commandReasons';
import { editorBusyExclusion } from './editorMode';
import { Dialog, Feedback, nextUpdateTick } from './dialogs';
import { editorBusy, type ShellState } from './shellState';

/** The scene button of the stage bar: the open scene's name; opens the Scenes dialog. */
export function SceneButton({ shell }: { shell: ShellState }) {
  const command = editorCommand('scenes');
  const context = { shell, origin: null };
  const catalog = sceneCatalogOf(shell.current.value.state.document.value);
  const name = catalog.entries.find((entry) => entry.id === catalog.activeId)?.name ?? '';
  return (
    <button
      type="button"
      class="scene-button"
      title={commandEnabled(command, context) ? `Manage scenes · ${name}` : `Manage scenes · ${name}: ${commandDisabledReason(command, context)}`}
      disabled={!commandEnabled(command, context)}
      onClick={(event) => runCommand(command, { shell, origin: event.currentTarget })}
    >
      {name}
    </button>
  );
}

/** The rename form; keyed by the scene so that it shows the scene's current name. */
function SceneNameForm({ name, disabled, held, onRename }: { name: string; disabled: boolean; held: string | undefined; onRename: (name: string) => void }) {
  const [text, setText] = useState(name);
  return (
    <form
      class="row"
      aria-label="Scene name"
      title={disabled ? held : undefined}
      onSubmit={(event) => {
        event.preventDefault();
        onRename(text);
      }}
    >
      <label class="field">
        <span>Scene name</span>
        <input type="text" maxLength={200} required value={text} disabled={disabled} onInput={(event) => setText(event.currentTarget.value)} />
      </label>
      <button type="submit" disabled={disabled}>
        Rename scene
      </button>
    </form>
  );
}

/** After a button disabled itself (a move to an end), the focus goes to the list. */
function keepFocusInDialog(list: HTMLElement | null): void {
  void nextUpdateTick().then(() => {
    const active = document.activeElement as HTMLButtonElement | null;
    if (!active || active === document.body || active.disabled || !active.isConnected) list?.focus();
  });
}

export function ScenesDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const catalog = sceneCatalogOf(store.state.document.value);
  const entries = catalog.entries;
  const [selectedId, setSelectedId] = useState(catalog.activeId);
  const [error, setError] = useState('');
  const [confirming, setConfirming] = useState(false);
  const index = Math.max(0, entries.findIndex((entry) => entry.id === selectedId));
  const selected = entries[index];
  const list = useRef<HTMLSelectElement>(null);
  const deleteButton = useRef<HTMLButtonElement>(null);
  const keepButton = useRef<HTMLButtonElement>(null);
  const busy = editorBusy(shell, { allowScenes: true });
  const held = busy ? heldControlReason(shell, editorBusyExclusion) : undefined;
  const why = (refused: boolean, reason: string) => held ?? (refused ? reason : undefined);

  // The Delete button disables itself while the confirmation shows, so the
  // focus moves to "Keep scene" in the same commit, before any key can land.
  useLayoutEffect(() => {
    if (confirming) keepButton.current?.focus();
  }, [confirming]);

  const run = (action: SceneAction): boolean => {
    const message = runSceneEdit(store, action, () => shell.dialog.value === 'scenes' && shell.current.value === store);
    setError(message);
    return message === '';
  };

  const openSelected = () => {
    if (run({ kind: 'open', id: selected.id })) onClose();
  };

  const add = () => {
    const action = addSceneAction();
    if (run(action)) setSelectedId(action.id);
  };

  const move = (direction: -1 | 1) => {
    run({ kind: 'move', id: selected.id, direction });
    keepFocusInDialog(list.current);
  };

  const endConfirmation = () => {
    setConfirming(false);
    void nextUpdateTick().then(() => deleteButton.current?.focus());
  };

  const confirmDelete = () => {
    setConfirming(false);
    if (run({ kind: 'delete', id: selected.id })) {
      const next = sceneCatalogOf(store.state.document.value).entries;
      setSelectedId(next[Math.min(index, next.length - 1)].id);
    }
    keepFocusInDialog(list.current);
  };

  return (
    <Dialog kind="scenes" title="Scenes" focus=".scene-list" onClose={() => (confirming ? endConfirmation() : onClose())}>
      <div
        class="scenes-body"
        onKeyDown={(event) => {
          if (event.key !== 'Escape' || !confirming) return;
          event.preventDefault();
          event.stopPropagation();
          endConfirmation();
        }}
      >
        <select
          ref={list}
          class="scene-list"
          size={6}
          aria-label="Project scenes"
          value={selected.id}
          onChange={(event) => setSelectedId(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
            event.preventDefault();
            if (!busy) openSelected();
          }}
        >
          {entries.map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.id === catalog.activeId ? `${entry.name} (open)` : entry.name}
            </option>
          ))}
        </select>
        <div class="row">
          <button type="button" disabled={busy} title={held} onClick={add}>
            Add scene
          </button>
          <button type="button" disabled={busy || selected.id === catalog.activeId} title={why(selected.id === catalog.activeId, 'This scene is open already.')} onClick={openSelected}>
            Open scene
          </button>
          <button type="button" disabled={busy || index === 0} title={why(index === 0, 'This scene comes first already.')} onClick={() => move(-1)}>
            Move up
          </button>
          <button type="button" disabled={busy || index === entries.length - 1} title={why(index === entries.length - 1, 'This scene comes last already.')} onClick={() => move(1)}>
            Move down
          </button>
        </div>
        <SceneNameForm
          key={`${selected.id}\n${selected.name}`}
          name={selected.name}
          disabled={busy}
          held={held}
          onRename={(name) => run({ kind: 'rename', id: selected.id, name })}
        />
        <button ref={deleteButton} type="button" disabled={busy || entries.length === 1 || confirming} title={why(entries.length === 1, 'A document keeps at least one scene.')} onClick={() => setConfirming(true)}>
          Delete scene
        </button>
        {confirming && (
          <div class="scene-delete-confirmation" role="group" aria-label="Delete scene">
            <p>Delete “{selected.name}” and its timeline? You can undo this change.</p>
            <div class="row">
              <button type="button" disabled={busy} title={held} onClick={confirmDelete}>
                Confirm delete
              </button>
              <button ref={keepButton} type="button" onClick={endConfirmation}>
                Keep scene
              </button>
            </div>
          </div>
        )}
        <p class="hint">Playback and animation exports use the open scene. The Library and document settings are shared.</p>
        <Feedback error={error} />
      </div>
    </Dialog>
  );
}
