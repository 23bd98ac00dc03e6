// "Convert selection to symbol": name, type and whether the artwork moves to
// a new layer. Apply converts the selection the dialog opened with; a
// refusal keeps the dialog open with its sentence in the alert line.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  applyRegionConversion,
  applySymbolConversion,
  captureConversionSource,
  CONVERSION_RUNNING,
  SELECTION_CHANGED,
  SETTINGS_CHANGED,
  type ConversionSettings,
  type SymbolType,
} from '../symbols/symbolConversion';
import { Dialog, Feedback } from './dialogs';
import type { ShellState } from './shellState';
import { shellStageTools } from './stageTools';

declare module './shellState' {
  interface WindowPanels {
    /** The type the Convert to Symbol dialog opens with next. */
    conversionType?: SymbolType;
  }
}

/** The type the dialog starts with: a graphic symbol, or a movie clip from "Convert to movie clip…". */
export function chooseConversionType(shell: ShellState, type: SymbolType): void {
  shell.window.panels.conversionType = type;
}

export function ConvertSymbolDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const opened = useRef({ store, source: captureConversionSource(store) }).current;
  const [name, setName] = useState('');
  const [type, setType] = useState<SymbolType>(shell.window.panels.conversionType ?? 'graphic');
  const [newLayer, setNewLayer] = useState(false);
  const [error, setError] = useState('');
  // The settings a running region conversion started with; changing them during the run cancels it.
  const running = useRef<{ settings: ConversionSettings; controller: AbortController } | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => () => running.current?.controller.abort(), []);

  const finish = (refusal: string) => {
    if (refusal === '') {
      shellStageTools(shell).chooseTool('select');
      onClose();
      return;
    }
    setError(refusal);
  };

  const apply = () => {
    if (name.trim() === '') return;
    if (running.current) {
      setError(CONVERSION_RUNNING);
      return;
    }
    const settings: ConversionSettings = { name, type, newLayer };
    if (shell.current.value !== opened.store) return finish(SELECTION_CHANGED);
    if (!opened.source.region) return finish(applySymbolConversion(store, opened.source, settings));
    const run = { settings, controller: new AbortController() };
    running.current = run;
    setBusy(true);
    setError('');
    void applyRegionConversion(store, opened.source, settings, run.controller.signal).then((refusal) => {
      if (running.current !== run) return;
      running.current = null;
      setBusy(false);
      finish(refusal);
    });
  };

  /** A setting changed while a conversion runs: the run is cancelled with its sentence. */
  const change = (apply: () => void) => {
    apply();
    const run = running.current;
    if (!run) return;
    running.current = null;
    run.controller.abort();
    setBusy(false);
    setError(SETTINGS_CHANGED);
  };

  return (
    <Dialog
      kind="convert-symbol"
      title="Convert selection to symbol"
      focus=".convert-symbol-name"
      onClose={onClose}
      footer={
        <>
          <button type="button" class="convert-symbol-apply" disabled={name.trim() === '' || busy} onClick={apply}>
            Convert selection
          </button>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
        </>
      }
    >
      <form
        class="convert-symbol-form"
        onSubmit={(event) => {
          event.preventDefault();
          apply();
        }}
      >
        <label class="field">
          <span>Name</span>
          <input class="convert-symbol-name" type="text" maxLength={200} value={name} onInput={(event) => {
            const value = event.currentTarget.value;
            change(() => setName(value));
          }} />
        </label>
        <label class="field">
          <span>Type</span>
          <select class="convert-symbol-type" value={type} onChange={(event) => {
            const value = event.currentTarget.value as SymbolType;
            change(() => setType(value));
          }}>
            <option value="graphic">Graphic symbol</option>
            <option value="movie">Movie clip</option>
          </select>
        </label>
        <label class="check">
          <input type="checkbox" checked={newLayer} onChange={(event) => {
            const value = event.currentTarget.checked;
            change(() => setNewLayer(value));
          }} />
          Create new layer
        </label>
        <p class="hint">
          Graphic symbols follow the parent timeline. Movie clips play independently in Test Movie and exports. Edit the new symbol's artwork
          and timeline in the library.
        </p>
      </form>
      <Feedback error={error} />
    </Dialog>
  );
}
