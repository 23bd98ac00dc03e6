// "Convert selection to symbol": name, type and whether the artwork moves to
// a new layer. Apply converts the selection the dialog opened with; a
// refusal keeps the dialog open with its sentence in the alert line.
import { useRef, useState } from 'preact/hooks';
import { applySymbolConversion, captureConversionSource, type SymbolType } from '../symbols/symbolConversion';
import { Dialog, Feedback } from './dialogs';
import type { ShellState } from './shellState';
import { shellStageTools } from './stageTools';

const openedTypes = new WeakMap<ShellState, SymbolType>();

/** The type the dialog starts with: a graphic symbol, or a movie clip from "Convert to movie clip…". */
export function chooseConversionType(shell: ShellState, type: SymbolType): void {
  openedTypes.set(shell, type);
}

export function ConvertSymbolDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const opened = useRef({ store, source: captureConversionSource(store) }).current;
  const [name, setName] = useState('');
  const [type, setType] = useState<SymbolType>(openedTypes.get(shell) ?? 'graphic');
  const [newLayer, setNewLayer] = useState(false);
  const [error, setError] = useState('');

  const apply = () => {
    if (name.trim() === '') return;
    const refusal =
      shell.current.value !== opened.store
        ? 'The original selection changed. Reopen symbol conversion.'
        : applySymbolConversion(store, opened.source, { name, type, newLayer });
    if (refusal === '') {
      shellStageTools(shell).chooseTool('select');
      onClose();
      return;
    }
    setError(refusal);
  };

  return (
    <Dialog
      kind="convert-symbol"
      title="Convert selection to symbol"
      focus=".convert-symbol-name"
      onClose={onClose}
      footer={
        <>
          <button type="button" class="convert-symbol-apply" disabled={name.trim() === ''} onClick={apply}>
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
          <input class="convert-symbol-name" type="text" maxLength={200} value={name} onInput={(event) => setName(event.currentTarget.value)} />
        </label>
        <label class="field">
          <span>Type</span>
          <select class="convert-symbol-type" value={type} onChange={(event) => setType(event.currentTarget.value as SymbolType)}>
            <option value="graphic">Graphic symbol</option>
            <option value="movie">Movie clip</option>
          </select>
        </label>
        <label class="check">
          <input type="checkbox" checked={newLayer} onChange={(event) => setNewLayer(event.currentTarget.checked)} />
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
