// The "Whole-track trajectories" panel of a sampled selection set, for the
// main and the symbol sampled stage: for the set's ticked units (every root or
// complete group of each affected track), the drag options and the dragged
// control, four typed cubic offsets per track, the readout and hints, the
// preview with its standing proposal, and the commit. Each stage names the
// controls in its own words.
import { numberText, readNumber } from '../base/numberText';
import type { Layer } from '../document/records';
import { CUBIC_FIELDS } from '../motion/selectionTrajectoryRoutes';
import { TRAJECTORY_HINTS, trajectoryChoiceText, type TrajectoryPanel } from '../motion/trajectoryPanel';

/** The names a stage gives the panel's controls. */
export interface TrajectoryPanelWords {
  /** The accessible name of the whole panel. */
  panel: string;
  drag: string;
  authoring: string;
  track: string;
  control: string;
  /** The accessible name of one track's offsets, when it is not the track's name alone. */
  trackGroup?: (name: string) => string;
  /** The accessible name of one offset field, e.g. "start X", of a track. */
  field: (name: string, label: string) => string;
  preview: string;
  commit: string;
  /** The accessible name of the standing proposal. */
  proposal?: string;
}

export const SAMPLED_TRAJECTORY_WORDS: TrajectoryPanelWords = {
  panel: 'Whole-track trajectories',
  drag: 'Drag original cubic controls',
  authoring: 'Author complete trajectories on release',
  track: 'Track',
  control: 'Control',
  field: (name, label) => `${name} ${label}`,
  preview: 'Preview selection trajectories',
  commit: 'Commit selection trajectories',
};

export interface SampledTrajectoryPanelProps {
  panel: TrajectoryPanel<object, unknown>;
  /** The layers whose names name the tracks; a track without one is named by its layer id. */
  layers: readonly Layer[];
  /** The editor is busy or playing, or a handle session is open. */
  held: boolean;
  words?: TrajectoryPanelWords;
}

export function SampledTrajectoryPanel({ panel, layers, held, words = SAMPLED_TRAJECTORY_WORDS }: SampledTrajectoryPanelProps) {
  const choice = panel.choice.value;
  const drafts = panel.drafts.value;
  const proposal = panel.proposal.value;
  const message = panel.message.value;
  const dragChoice = panel.dragChoice.value;
  const layerName = (layerId: string) => layers.find((layer) => layer.id === layerId)?.name ?? layerId;
  return (
    <section class="sampled-trajectory-panel" role="group" aria-label={words.panel}>
      <h4>Whole-track trajectories</h4>
      <label class="check">
        <input type="checkbox" checked={dragChoice.drag} disabled={held} onChange={(event) => panel.setDragChoice({ drag: event.currentTarget.checked })} />
        <span>{words.drag}</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={dragChoice.authoring} disabled={held} onChange={(event) => panel.setDragChoice({ authoring: event.currentTarget.checked })} />
        <span>{words.authoring}</span>
      </label>
      {choice !== null && (
        <>
          <label class="field">
            <span>{words.track}</span>
            <select aria-label={words.track} value={dragChoice.layerId ?? ''} disabled={held} onChange={(event) => panel.setDragChoice({ layerId: event.currentTarget.value })}>
              {choice.tracks.map((track) => (
                <option key={track.route.layerId} value={track.route.layerId}>
                  {layerName(track.route.layerId)}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            <span>{words.control}</span>
            <select aria-label={words.control} value={dragChoice.role} disabled={held} onChange={(event) => panel.setDragChoice({ role: event.currentTarget.value === 'end' ? 'end' : 'start' })}>
              <option value="start">Start</option>
              <option value="end">End</option>
            </select>
          </label>
        </>
      )}
      {choice === null ? (
        <p class="hint">{TRAJECTORY_HINTS.noUnits}</p>
      ) : (
        <>
          <p class="sampled-trajectory-readout" role="status">
            {trajectoryChoiceText(choice)}
          </p>
          {choice.tracks.map((track, index) => {
            const name = layerName(track.route.layerId);
            const draft = drafts[index];
            return (
              <fieldset class="sampled-trajectory-track" key={track.route.layerId} aria-label={words.trackGroup?.(name)}>
                <legend>{name}</legend>
                {draft !== undefined &&
                  CUBIC_FIELDS.map(([field, label]) => (
                    <label class="field" key={field}>
                      <span>{label}</span>
                      <input
                        type="number"
                        step="any"
                        aria-label={words.field(name, label)}
                        value={numberText(draft[field])}
                        disabled={held}
                        onInput={(event) => panel.setDraft(track.route.layerId, field, readNumber(event.currentTarget.value))}
                      />
                    </label>
                  ))}
              </fieldset>
            );
          })}
        </>
      )}
      {dragChoice.drag && <p class="hint">{`${TRAJECTORY_HINTS.drag} ${TRAJECTORY_HINTS.release}`}</p>}
      <p class="hint">{`${TRAJECTORY_HINTS.whole} ${TRAJECTORY_HINTS.offsets}`}</p>
      <div class="button-row">
        <button type="button" disabled={held || choice === null || proposal !== null} onClick={() => panel.previewSelectionTrajectories()}>
          {words.preview}
        </button>
        <button type="button" disabled={held || choice === null} onClick={() => panel.commitSelectionTrajectories()}>
          {words.commit}
        </button>
      </div>
      {proposal !== null && (
        <div class="sampled-stage-proposal" role="status" aria-label={words.proposal}>
          <p>Proposed whole-track trajectories</p>
          <button type="button" onClick={() => panel.discardProposal()}>
            Discard selection trajectory preview
          </button>
        </div>
      )}
      {message !== '' && (
        <p class="sampled-stage-error" role="alert">
          {message}
        </p>
      )}
    </section>
  );
}
