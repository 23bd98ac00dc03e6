// The shortcut editor: the Keyboard Shortcuts dialog and the page of the
// same name in Preferences.
import { useEffect, useRef, useState } from 'preact/hooks';
import { applePlatform } from './MenuBar';
import {
  effectiveBinding,
  formatShortcut,
  parseShortcutFile,
  serializeShortcutFile,
  setShortcutBinding,
  shortcutActions,
  shortcutFileLimit,
  shortcutFileName,
  shortcutFromKeyEvent,
  shortcutMessages,
  type ShortcutMap,
} from './shortcuts';
import { errorMessage, saveShortcuts, type ShellState } from './shellState';
import { Feedback } from './dialogs';

export function ShortcutEditor({ shell }: { shell: ShellState }) {
  const [commandId, setCommandId] = useState('open');
  const [recording, setRecording] = useState(false);
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  const map = shell.shortcuts.value;
  const binding = effectiveBinding(map, commandId);

  const report = (nextError: string | null, nextStatus: string | null = null) => {
    setError(nextError);
    setStatus(nextStatus);
  };

  const store = (next: () => ShortcutMap, success: string) => {
    try {
      saveShortcuts(shell, next());
      report(null, success);
    } catch (failure) {
      report(errorMessage(failure, shortcutMessages.notSaved));
    }
  };

  const onRecordKey = (event: KeyboardEvent) => {
    if (!recording || event.repeat || event.isComposing) return;
    if (event.key === 'Tab') {
      setRecording(false);
      return;
    }
    if (['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'OS'].includes(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    setRecording(false);
    if (event.key === 'Escape') return;
    const recorded = shortcutFromKeyEvent(event);
    if (recorded === null) {
      report(shortcutMessages.unassignable);
      return;
    }
    store(() => setShortcutBinding(map, commandId, recorded), 'Shortcut saved.');
  };

  const importFile = async (file: File) => {
    if (file.size > shortcutFileLimit) {
      report(shortcutMessages.tooLarge);
      return;
    }
    setImporting(true);
    report(null, 'Importing shortcuts…');
    try {
      const text = await file.text();
      if (!alive.current) return;
      const imported = parseShortcutFile(text);
      store(() => imported, 'Shortcuts imported.');
    } catch (failure) {
      if (alive.current) report(errorMessage(failure, shortcutMessages.invalidFile));
    } finally {
      if (alive.current) setImporting(false);
    }
  };

  const exportFile = () => {
    const address = URL.createObjectURL(new Blob([serializeShortcutFile(map)], { type: 'application/json' }));
    const link = document.createElement('a');
    link.href = address;
    link.download = shortcutFileName;
    link.click();
    setTimeout(() => URL.revokeObjectURL(address), 1000);
  };

  return (
    <div class="shortcut-editor-content">
      <label class="field">
        <span>Command</span>
        <select
          class="shortcut-command"
          value={commandId}
          disabled={importing}
          onChange={(event) => {
            setCommandId(event.currentTarget.value);
            setRecording(false);
            report(null);
          }}
        >
          {shortcutActions.map((action) => (
            <option key={action.id} value={action.id}>{action.label}</option>
          ))}
        </select>
      </label>
      <p class="field">
        <span>Current shortcut</span> <kbd class="current-shortcut">{binding === null ? 'Unassigned' : formatShortcut(binding, applePlatform)}</kbd>
      </p>
      <div class="row">
        <button
          type="button"
          class="record-shortcut"
          aria-pressed={recording ? 'true' : 'false'}
          disabled={importing}
          onClick={() => setRecording(!recording)}
          onBlur={() => setRecording(false)}
          onKeyDown={(event) => onRecordKey(event as unknown as KeyboardEvent)}
        >
          {recording ? 'Press a shortcut…' : 'Change shortcut'}
        </button>
        <button type="button" disabled={importing || binding === null} onClick={() => store(() => setShortcutBinding(map, commandId, null), 'Shortcut removed.')}>
          Clear shortcut
        </button>
      </div>
      <p class="hint">Copy, Cut, Paste and drawing gesture keys are fixed. Escape cancels recording.</p>
      <div class="row">
        <input
          ref={fileInput}
          type="file"
          hidden
          aria-label="Shortcut mapping file"
          accept=".json,application/json"
          onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            event.currentTarget.value = '';
            if (file) void importFile(file);
          }}
        />
        <button type="button" disabled={importing} onClick={() => fileInput.current?.click()}>Import shortcuts…</button>
        <button type="button" disabled={importing} onClick={exportFile}>Export shortcuts</button>
        <button type="button" disabled={importing} onClick={() => store(() => ({}), 'Default shortcuts restored.')}>Reset defaults</button>
      </div>
      <Feedback error={error} status={status} />
    </div>
  );
}
