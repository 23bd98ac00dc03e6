// The transform section of the sampled symbol stage's selection-set panel:
// the one mode, its drag and authoring options, the typed values with the
// pivot they turn about, and the preview and commit of the mode's edit.
import type { SelectionMode } from '../motion/selectionControllers';
import { SYMBOL_SELECTION_MODES } from '../symbols/sampledSymbolSelectionDrag';
import { Check } from './SampledSymbolTargetEditors';
import { commit, policyChanged, preview, typed, type SymbolSelectionSession } from './sampledSymbolSelectionSession';
import { TypedNumberInput } from '../base/TypedNumberInput';

const BUTTONS: Record<SelectionMode, { preview: string; commit: string }> = {
  move: { preview: 'Preview sampled symbol selection translation', commit: 'Commit sampled symbol selection translation' },
  rotation: { preview: 'Preview sampled symbol selection rotation', commit: 'Commit sampled symbol selection rotation' },
  scale: { preview: 'Preview sampled symbol selection scale', commit: 'Commit sampled symbol selection scale' },
  skew: { preview: 'Preview sampled symbol selection skew', commit: 'Commit sampled symbol selection skew' },
};

export function SymbolSelectionModeFields({ session }: { session: SymbolSelectionSession }) {
  const { modeState, drafts, resolution, ticked } = session.frame;
  const { setModeState } = session.set;
  const number = (label: string, field: 'offsetX' | 'offsetY' | 'rotation' | 'scaleX' | 'scaleY' | 'skewDegrees') => (
    <label class="field">
      <span>{label}</span>
      <TypedNumberInput aria-label={label} value={drafts[field]} read={Number} onNumber={(value) => typed(session, field, value)} />
    </label>
  );
  const mode = modeState.mode;
  const labels = SYMBOL_SELECTION_MODES.find((entry) => entry.mode === mode)!;
  const selected = resolution?.selection;
  const pivot = selected && 'pivot' in selected && mode !== 'move' ? `Pivot (${selected.pivot.x}, ${selected.pivot.y})` : '';
  const option = (which: 'drag' | 'author', on: boolean) => {
    policyChanged(session);
    setModeState((current) => ({ ...current, [which]: on }));
  };
  return (
    <>
      <div class="symbol-tools-row" role="radiogroup" aria-label="Sampled symbol selection mode">
        {SYMBOL_SELECTION_MODES.map((entry) => (
          <label class="check" key={entry.mode}>
            <input
              type="radio"
              name="sampled-symbol-selection-mode"
              checked={mode === entry.mode}
              onChange={() => {
                policyChanged(session);
                setModeState({ mode: entry.mode, drag: false, author: false });
              }}
            />
            <span>{entry.label}</span>
          </label>
        ))}
      </div>
      <div class="symbol-tools-row">
        <Check label={labels.drag} checked={modeState.drag} onChange={(on) => option('drag', on)} />
        <Check label={labels.author} checked={modeState.author} onChange={(on) => option('author', on)} />
      </div>
      <div class="symbol-tools-row">
        {mode === 'move' && [number('Sampled symbol selection X offset', 'offsetX'), number('Sampled symbol selection Y offset', 'offsetY')]}
        {mode === 'rotation' && number('Sampled symbol selection rotation degrees', 'rotation')}
        {mode === 'scale' && [number('Sampled symbol selection X scale', 'scaleX'), number('Sampled symbol selection Y scale', 'scaleY')]}
        {mode === 'skew' && (
          <label class="field">
            <span>Sampled symbol selection skew axis</span>
            <select aria-label="Sampled symbol selection skew axis" value={drafts.skewAxis} onChange={(event) => typed(session, 'skewAxis', (event.currentTarget as HTMLSelectElement).value)}>
              <option value="x">x</option>
              <option value="y">y</option>
            </select>
          </label>
        )}
        {mode === 'skew' && number('Sampled symbol selection skew degrees', 'skewDegrees')}
        {pivot && <output>{pivot}</output>}
      </div>
      <div class="symbol-tools-row">
        <button type="button" disabled={ticked.length === 0} onClick={() => preview(session)}>
          {BUTTONS[mode].preview}
        </button>
        <button type="button" disabled={ticked.length === 0} onClick={() => commit(session)}>
          {BUTTONS[mode].commit}
        </button>
      </div>
    </>
  );
}
