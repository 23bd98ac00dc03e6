// Workspaces: applying the built-in and saved layouts, saving the current
// one under a name, and the dock side. The Workspaces dialog and the
// "Workspace" page of Preferences share this content.
import { useState } from 'preact/hooks';
import {
  addSavedWorkspace,
  builtInWorkspaceNames,
  loadSavedWorkspaces,
  storeSavedWorkspaces,
  validatePanelLayout,
  workspaceLayout,
  type BuiltInWorkspaceName,
  type SavedWorkspace,
} from './panelLayout';
import { Feedback } from './dialogs';
import { errorMessage, type ShellState } from './shellState';

const builtIn = (value: string): BuiltInWorkspaceName | null =>
  (builtInWorkspaceNames as readonly string[]).includes(value.slice('builtin:'.length)) && value.startsWith('builtin:')
    ? (value.slice('builtin:'.length) as BuiltInWorkspaceName)
    : null;

export function WorkspacesEditor({ shell, onApplied }: { shell: ShellState; onApplied?: () => void }) {
  const [list, setList] = useState<SavedWorkspace[]>(() => loadSavedWorkspaces());
  const [selected, setSelected] = useState('builtin:Standard');
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const savedName = selected.startsWith('saved:') ? selected.slice('saved:'.length) : null;
  const saved = savedName === null ? undefined : list.find((entry) => entry.name === savedName);

  const report = (nextError: string | null, nextStatus: string | null = null) => {
    setError(nextError);
    setStatus(nextStatus);
  };

  /** Every change of the list is stored before it is adopted. */
  const adopt = (next: SavedWorkspace[]): boolean => {
    try {
      storeSavedWorkspaces(next);
    } catch (failure) {
      report(errorMessage(failure, 'The workspace could not be saved.'));
      return false;
    }
    setList(next);
    return true;
  };

  const apply = () => {
    try {
      const name = builtIn(selected);
      const layout = name !== null ? workspaceLayout(name) : validatePanelLayout(saved?.layout);
      shell.layout.value = layout;
    } catch (failure) {
      report(errorMessage(failure, 'The workspace could not be saved.'));
      return;
    }
    if (onApplied) onApplied();
    else report(null, 'Workspace applied.');
  };

  const replace = () => {
    if (!saved) return;
    try {
      const layout = validatePanelLayout(shell.layout.value);
      if (adopt(list.map((entry) => (entry === saved ? { name: entry.name, layout } : entry)))) report(null, `Updated ${saved.name}`);
    } catch (failure) {
      report(errorMessage(failure, 'The workspace could not be saved.'));
    }
  };

  const remove = () => {
    if (!saved) return;
    if (adopt(list.filter((entry) => entry !== saved))) {
      setSelected('builtin:Standard');
      report(null, `Removed ${saved.name}`);
    }
  };

  const save = (event: Event) => {
    event.preventDefault();
    try {
      const next = addSavedWorkspace(list, name, shell.layout.value);
      const added = next[next.length - 1];
      if (adopt(next)) {
        setSelected(`saved:${added.name}`);
        setName('');
        report(null, `Saved ${added.name}`);
      }
    } catch (failure) {
      report(errorMessage(failure, 'The workspace could not be saved.'));
    }
  };

  const dock = shell.layout.value.sidebarDock ?? 'right';
  return (
    <div class="workspaces-content">
      <label class="field">
        <span>Workspace</span>
        <select class="workspace-select" value={selected} onChange={(event) => setSelected(event.currentTarget.value)}>
          <optgroup label="Built-in">
            {builtInWorkspaceNames.map((builtInName) => (
              <option key={builtInName} value={`builtin:${builtInName}`}>{builtInName}</option>
            ))}
          </optgroup>
          {list.length > 0 && (
            <optgroup label="Saved">
              {list.map((entry) => (
                <option key={entry.name} value={`saved:${entry.name}`}>{entry.name}</option>
              ))}
            </optgroup>
          )}
        </select>
      </label>
      <div class="row">
        <button type="button" onClick={apply}>Apply workspace</button>
        {saved && <button type="button" onClick={replace}>Replace with current layout</button>}
        {saved && <button type="button" onClick={remove}>Remove saved workspace</button>}
      </div>
      <label class="field">
        <span>Properties dock</span>
        <select
          value={dock}
          onChange={(event) => (shell.layout.value = { ...shell.layout.value, sidebarDock: event.currentTarget.value as 'left' | 'right' })}
        >
          <option value="right">Right of stage</option>
          <option value="left">Left of stage</option>
        </select>
      </label>
      <form class="row" onSubmit={save}>
        <label class="field">
          <span>Workspace name</span>
          <input type="text" maxLength={80} required value={name} onInput={(event) => setName(event.currentTarget.value)} />
        </label>
        <button type="submit">Save current layout</button>
      </form>
      <Feedback error={error} status={status} />
    </div>
  );
}
