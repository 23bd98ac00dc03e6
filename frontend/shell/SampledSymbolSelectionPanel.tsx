// The selection-set panel of the sampled symbol stage: several sampled units
// are ticked, one transform mode is chosen, and its typed values are
// previewed on the stage or committed through the stage's selection
// publisher as one local edit. The selection capture lives while the panel
// is shown and is disposed with it.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { SymbolDefinition } from '../document/records';
import {
  SELECTION_SOURCE_CHANGED,
  captureSampledSymbolSelection,
  openSelectionContext,
  prepareSymbolSelectionEdit,
  type SymbolSelection,
  type SymbolSelectionEdit,
} from '../symbols/sampledSymbolSelection';
import type { SampledSymbolStage } from '../symbols/sampledSymbolStage';

type Mode = SymbolSelectionEdit['kind'];

const MODES: [Mode, string][] = [
  ['translation', 'Drag sampled symbol selection offsets'],
  ['rotation', 'Rotate sampled symbol selection'],
  ['scale', 'Scale sampled symbol selection'],
  ['skew', 'Skew sampled symbol selection'],
];

const BUTTONS: Record<Mode, { preview: string; commit: string }> = {
  translation: { preview: 'Preview sampled symbol selection translation', commit: 'Commit sampled symbol selection translation' },
  rotation: { preview: 'Preview sampled symbol selection rotation', commit: 'Commit sampled symbol selection rotation' },
  scale: { preview: 'Preview sampled symbol selection scale', commit: 'Commit sampled symbol selection scale' },
  skew: { preview: 'Preview sampled symbol selection skew', commit: 'Commit sampled symbol selection skew' },
};

export const SELECTION_CHANGED = 'The sampled symbol selection changed.';
const PREVIEW_STATUS = 'Unapplied selection proposal. Canvas picks still use the original sampled artwork.';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function SampledSymbolSelectionPanel(props: {
  stage: SampledSymbolStage;
  /** Raised by every switch of the stage's editing mode. */
  mode: number;
  onProposal: (definition: SymbolDefinition | null) => void;
  onStatus: (status: string, alert: string) => void;
}) {
  const { stage } = props;
  const [selection, setSelection] = useState<SymbolSelection | null>(null);
  const [ticked, setTicked] = useState<string[]>([]);
  const [mode, setMode] = useState<Mode>('translation');
  const [values, setValues] = useState({ x: 0, y: 0, degrees: 0, scaleX: 100, scaleY: 100, axis: 'x' as 'x' | 'y', skew: 0 });

  useEffect(() => {
    let made: SymbolSelection | null = null;
    try {
      made = captureSampledSymbolSelection(() => stage.selectionSource());
      setSelection(made);
    } catch (error) {
      props.onStatus('', errorText(error));
    }
    return () => made?.dispose();
  }, []);

  const choices = useMemo(() => {
    try {
      return selection?.choices ?? [];
    } catch {
      return [];
    }
  }, [selection]);
  const requests = ticked.map((text) => {
    const [layerId, shapeId] = JSON.parse(text) as [string, string];
    return { layerId, shapeId };
  });

  const edit = (): SymbolSelectionEdit => {
    if (mode === 'translation') return { kind: 'translation', offset: { x: values.x, y: values.y } };
    if (mode === 'rotation') return { kind: 'rotation', degrees: values.degrees };
    if (mode === 'scale') return { kind: 'scale', x: values.scaleX / 100, y: values.scaleY / 100 };
    return { kind: 'skew', axis: values.axis, degrees: values.skew };
  };

  /** Prepares the mode's edit through a fresh selection context bound to this panel's state. */
  const prepare = () => {
    if (!selection) throw new Error(SELECTION_CHANGED);
    const unchanged = stage.validateSource(SELECTION_SOURCE_CHANGED);
    const context = openSelectionContext(() => ({ ...stage.selectionSource(), mode: props.mode, groups: false, pick: ticked, presentation: stage.library, blocked: !stage.ready.value }), unchanged, (candidate) =>
      stage.validateCandidate(candidate),
    );
    if (!context) throw new Error(SELECTION_CHANGED);
    return { context, prepared: prepareSymbolSelectionEdit(context, selection, requests, edit()) };
  };

  const preview = () => {
    try {
      const { prepared } = prepare();
      props.onProposal(prepared.candidate);
      props.onStatus(PREVIEW_STATUS, '');
    } catch (error) {
      props.onStatus('', errorText(error));
    }
  };

  const commit = () => {
    try {
      const { context, prepared } = prepare();
      stage.publishSelection(prepared, context);
    } catch (error) {
      props.onStatus('', errorText(error));
    }
  };

  const typed = (field: keyof typeof values, value: number | string) => {
    setValues((now) => ({ ...now, [field]: value }));
    props.onProposal(null);
  };
  const number = (label: string, field: 'x' | 'y' | 'degrees' | 'scaleX' | 'scaleY' | 'skew') => (
    <label class="field">
      <span>{label}</span>
      <input type="number" aria-label={label} value={String(values[field])} onInput={(event) => typed(field, Number((event.currentTarget as HTMLInputElement).value))} />
    </label>
  );
  let pivot = '';
  if (selection && requests.length > 0 && mode !== 'translation') {
    try {
      const resolved = mode === 'rotation' ? selection.resolveRotation(requests) : mode === 'scale' ? selection.resolveScale(requests) : selection.resolveSkew(requests);
      pivot = `Pivot (${resolved.pivot.x}, ${resolved.pivot.y})`;
    } catch {
      pivot = '';
    }
  }

  return (
    <fieldset class="symbol-timeline-section">
      <legend>Sampled symbol selection</legend>
      <div class="symbol-tools-row" role="group" aria-label="Sampled symbol selection units">
        {choices.map((choice) => {
          const text = JSON.stringify([choice.layerId, choice.shapeId]);
          return (
            <label class="check" key={text}>
              <input
                type="checkbox"
                checked={ticked.includes(text)}
                onChange={(event) => {
                  const on = (event.currentTarget as HTMLInputElement).checked;
                  setTicked((now) => (on ? [...now.filter((entry) => entry !== text), text] : now.filter((entry) => entry !== text)));
                  props.onProposal(null);
                }}
              />
              <span>{`${choice.layerId} / ${choice.shapeId}`}</span>
            </label>
          );
        })}
      </div>
      <div class="symbol-tools-row" role="radiogroup" aria-label="Sampled symbol selection mode">
        {MODES.map(([value, label]) => (
          <label class="check" key={value}>
            <input type="radio" name="sampled-symbol-selection-mode" checked={mode === value} onChange={() => (setMode(value), props.onProposal(null))} />
            <span>{label}</span>
          </label>
        ))}
      </div>
      <div class="symbol-tools-row">
        {mode === 'translation' && [number('Sampled symbol selection X offset', 'x'), number('Sampled symbol selection Y offset', 'y')]}
        {mode === 'rotation' && number('Sampled symbol selection rotation degrees', 'degrees')}
        {mode === 'scale' && [number('Sampled symbol selection X scale', 'scaleX'), number('Sampled symbol selection Y scale', 'scaleY')]}
        {mode === 'skew' && (
          <label class="field">
            <span>Sampled symbol selection skew axis</span>
            <select aria-label="Sampled symbol selection skew axis" value={values.axis} onChange={(event) => typed('axis', (event.currentTarget as HTMLSelectElement).value)}>
              <option value="x">x</option>
              <option value="y">y</option>
            </select>
          </label>
        )}
        {mode === 'skew' && number('Sampled symbol selection skew degrees', 'skew')}
        {pivot && <output>{pivot}</output>}
      </div>
      <div class="symbol-tools-row">
        <button type="button" disabled={ticked.length === 0} onClick={preview}>
          {BUTTONS[mode].preview}
        </button>
        <button type="button" disabled={ticked.length === 0} onClick={commit}>
          {BUTTONS[mode].commit}
        </button>
      </div>
    </fieldset>
  );
}
