// The sampled motion stage's panel: the frame it shows, its three options,
// the list of pickable artwork, the presentation's state and the way back
// to the authored stage. The unit controls (one picked unit) and the
// selection-set controls ("Select multiple units") are handed in.
import type { ComponentChildren } from 'preact';
import type { Layer } from '../document/records';
import type { SampledChoice } from '../motion/sampledCapture';
import type { SampledStageControls, SampledStageOptions } from './sampledStageState';

export const PREPARING_NESTED_ARTWORK = 'Preparing remembered nested artwork…';
export const NO_SAMPLED_ARTWORK = 'No sampled artwork can be picked at this frame.';

export interface SampledStagePanelProps {
  stage: SampledStageControls;
  frame: number;
  layers: readonly Layer[];
  /** The editor is busy or playing: the options and the list are disabled. */
  busy: boolean;
  /** The controls of the picked unit, shown while "Select multiple units" is off. */
  unitControls?: ComponentChildren;
  /** The selection-set controls, shown while "Select multiple units" is on. */
  setControls?: ComponentChildren;
}

const OPTIONS: [keyof SampledStageOptions, string][] = [
  ['nested', 'Remember nested artwork'],
  ['multiple', 'Select multiple units'],
  ['groups', 'Select complete outer groups'],
];

const choiceValue = (choice: SampledChoice) => JSON.stringify([choice.layerId, choice.shapeId]);

export function SampledStagePanel({ stage, frame, layers, busy, unitControls, setControls }: SampledStagePanelProps) {
  const options = stage.options.value;
  const presentation = stage.presentation.value;
  const pick = stage.pick.value;
  const message = stage.message.value;
  const choices = presentation?.choices ?? [];
  const layerName = (layerId: string) => layers.find((layer) => layer.id === layerId)?.name ?? layerId;
  /** The layer and the item, as the promotion names them. */
  const label = (choice: SampledChoice) => `${layerName(choice.layerId)} · ${choice.shapeId}`;
  return (
    <section class="live-handle-panel sampled-stage-panel" role="region" aria-label="Sampled motion stage">
      <h3>{`Sampled motion · Frame ${frame + 1}`}</h3>
      {OPTIONS.map(([option, text]) => (
        <label class="check" key={option}>
          <input type="checkbox" checked={options[option]} disabled={busy} onChange={(event) => stage.setOption(option, event.currentTarget.checked)} />
          <span>{text}</span>
        </label>
      ))}
      {presentation?.pending && <p class="hint" role="status">{PREPARING_NESTED_ARTWORK}</p>}
      {presentation !== null && presentation.error !== '' && (
        <p class="sampled-stage-error" role="alert">
          {presentation.error}
        </p>
      )}
      {!options.multiple && presentation !== null && !presentation.pending && presentation.error === '' && (
        choices.length === 0 ? (
          <p class="hint">{NO_SAMPLED_ARTWORK}</p>
        ) : (
          <label class="field">
            <span>Sampled stage artwork</span>
            <select
              aria-label="Sampled stage artwork"
              value={pick ? choiceValue(pick) : ''}
              disabled={busy}
              onChange={(event) => {
                const value = event.currentTarget.value;
                if (value === '') return;
                const [layerId, shapeId] = JSON.parse(value) as [string, string];
                stage.pickSampledStageUnit(layerId, shapeId);
              }}
            >
              <option value="">Select a sampled pose to promote</option>
              {choices.map((choice) => (
                <option key={choiceValue(choice)} value={choiceValue(choice)}>
                  {label(choice)}
                </option>
              ))}
            </select>
          </label>
        )
      )}
      {message !== '' && (
        <p class="sampled-stage-message" role="status">
          {message}
        </p>
      )}
      {options.multiple ? setControls : unitControls}
      <div class="button-row">
        <button type="button" onClick={() => stage.toggleSampledMotionStage()}>
          Return to authored stage
        </button>
      </div>
    </section>
  );
}
