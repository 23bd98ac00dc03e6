// The selection-set panel of the sampled motion stage: a checkbox per unit
// of the frame, the readout of the resolved selection, the one transform
// mode with its options, the typed values with their preview and commit, the
// standing proposal with its discard, and the switch to whole-track
// trajectories, whose fieldset is handed in.
import type { ComponentChildren } from 'preact';
import { numberText } from '../base/numberText';
import type { SampledChoice } from '../motion/sampledCapture';
import type { SelectionSet } from './selectionSet';
import {
  DISCARD_PREVIEW,
  EDIT_TRAJECTORIES,
  isTicked,
  MODE_BUTTONS,
  MODE_HINTS,
  MODE_SWITCH_LABELS,
  NO_ELIGIBLE_UNITS,
  OPTION_LABELS,
  pivotReadout,
  proposalLine,
  readDraftNumber,
  selectionReadout,
  SET_NOTE,
  switchIsOn,
  type ModeSwitch,
  type SelectionDrafts,
} from './selectionSetModel';

export interface SelectionSetPanelProps {
  set: SelectionSet;
  /** The editor is busy or playing: nothing can be changed. */
  held: boolean;
  /** The whole-track trajectory fieldset, shown while trajectories are edited. */
  trajectoryFieldset?: ComponentChildren;
}

const SWITCHES: ModeSwitch[] = ['skew', 'scale', 'rotation', 'moveDrag', 'moveAuthor'];

export function SelectionSetPanel({ set, held, trajectoryFieldset }: SelectionSetPanelProps) {
  const choices = set.choices.value;
  const ticked = set.ticked.value;
  const state = set.mode.value;
  const drafts = set.drafts.value;
  const resolution = set.resolution.value;
  const proposal = set.proposal.value;
  const error = set.error.value;
  const trajectories = set.trajectories.value;
  const unitName = (choice: SampledChoice) => `Sampled unit ${choice.layerId}/${choice.shapeId}`;
  const numberField = (draft: Exclude<keyof SelectionDrafts, 'skewAxis'>, label: string) => (
    <label class="field" key={draft}>
      <span>{label}</span>
      <input
        type="number"
        step="any"
        aria-label={label}
        disabled={held}
        value={numberText(drafts[draft])}
        onChange={(event) => set.typeDraft(draft, readDraftNumber(event.currentTarget.value))}
      />
    </label>
  );
  const option = (which: 'drag' | 'author') => {
    if (state.mode === 'move') return null;
    return (
      <label class="check" key={which}>
        <input type="checkbox" checked={state[which]} disabled={held} onChange={(event) => set.setOption(state.mode, which, event.currentTarget.checked)} />
        <span>{OPTION_LABELS[state.mode][which]}</span>
      </label>
    );
  };
  const usable = !held && ticked.length > 0 && resolution !== null;
  const buttons = MODE_BUTTONS[state.mode];
  return (
    <fieldset class="sampled-selection-set">
      <legend>Sampled selection</legend>
      {choices.length === 0 && error === '' && <p class="hint">{NO_ELIGIBLE_UNITS}</p>}
      {choices.map((choice) => (
        <label class="check" key={`${choice.layerId}/${choice.shapeId}`}>
          <input type="checkbox" aria-label={unitName(choice)} checked={isTicked(ticked, choice)} disabled={held} onChange={(event) => set.tick(choice, event.currentTarget.checked)} />
          <span>{`${choice.layerId} · ${choice.shapeId}`}</span>
        </label>
      ))}
      {resolution !== null && (
        <p class="hint" aria-label="Sampled selection readout">
          {selectionReadout(resolution.selection)}
        </p>
      )}
      <p class="hint">{SET_NOTE}</p>
      <label class="check">
        <input type="checkbox" checked={trajectories} disabled={held} onChange={(event) => set.setTrajectories(event.currentTarget.checked)} />
        <span>{EDIT_TRAJECTORIES}</span>
      </label>
      {trajectories ? (
        trajectoryFieldset
      ) : (
        <>
          {SWITCHES.map((key) => (
            <label class="check" key={key}>
              <input type="checkbox" checked={switchIsOn(state, key)} disabled={held} onChange={(event) => set.switchMode(key, event.currentTarget.checked)} />
              <span>{MODE_SWITCH_LABELS[key]}</span>
            </label>
          ))}
          {resolution !== null && 'pivot' in resolution.selection && <p class="hint">{pivotReadout(resolution.selection.pivot)}</p>}
          {state.mode === 'skew' && (
            <label class="field">
              <span>Skew axis</span>
              <select aria-label="Skew axis" value={drafts.skewAxis} disabled={held} onChange={(event) => set.typeDraft('skewAxis', event.currentTarget.value === 'y' ? 'y' : 'x')}>
                <option value="x">X</option>
                <option value="y">Y</option>
              </select>
            </label>
          )}
          {state.mode === 'skew' && numberField('skewDegrees', 'Skew (degrees)')}
          {state.mode === 'scale' && numberField('scaleX', 'X scale (%)')}
          {state.mode === 'scale' && numberField('scaleY', 'Y scale (%)')}
          {state.mode === 'rotation' && numberField('rotation', 'Rotation (degrees)')}
          {state.mode === 'move' && numberField('offsetX', 'X offset')}
          {state.mode === 'move' && numberField('offsetY', 'Y offset')}
          {option('drag')}
          {option('author')}
          <p class="hint">{MODE_HINTS[state.mode]}</p>
          <div class="button-row">
            <button type="button" disabled={!usable} onClick={() => set.preview()}>
              {buttons.preview}
            </button>
            <button type="button" disabled={!usable} onClick={() => set.commit()}>
              {buttons.commit}
            </button>
          </div>
          {proposal !== null && (
            <div class="sampled-stage-proposal" role="status">
              <p>{proposalLine(proposal.mode, proposal.drafts)}</p>
              <button type="button" onClick={() => set.discardPreview()}>
                {DISCARD_PREVIEW}
              </button>
            </div>
          )}
        </>
      )}
      {error !== '' && (
        <p class="sampled-stage-error" role="alert">
          {error}
        </p>
      )}
    </fieldset>
  );
}
