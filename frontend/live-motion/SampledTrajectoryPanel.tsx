// The "Whole-track trajectories" panel of the sampled selection set: for the
// set's ticked units (every root or complete group of each affected track),
// the drag options, four typed cubic offsets per track, the readout and hints, the preview with its
// standing proposal, and the commit.
import { numberText, readNumber } from '../base/numberText';
import type { Layer } from '../document/records';
import type { SampledChoice } from '../motion/sampledCapture';
import { CUBIC_FIELDS } from '../motion/selectionTrajectoryRoutes';
import { TRAJECTORY_HINTS, trajectoryChoiceText, type SampledTrajectoryPanel as PanelState } from './sampledTrajectoryPanel';

export interface SampledTrajectoryPanelProps {
  panel: PanelState;
  layers: readonly Layer[];
  /** The editor is busy or playing, or a handle session is open. */
  held: boolean;
}

export function SampledTrajectoryPanel({ panel, layers, held }: SampledTrajectoryPanelProps) {
  const choice = panel.choice.value;
  const drafts = panel.drafts.value;
  const proposal = panel.proposal.value;
  const message = panel.message.value;
  const dragChoice = panel.dragChoice.value;
  const layerName = (layerId: string) => layers.find((layer) => layer.id === layerId)?.name ?? layerId;
  return (
    <section class="sampled-trajectory-panel" role="group" aria-label="Whole-track trajectories">
      <h4>Whole-track trajectories</h4>
      <label class="check">
        <input type="checkbox" checked={dragChoice.drag} disabled={held} onChange={(event) => panel.setDragChoice({ drag: event.currentTarget.checked })} />
        <span>Drag original cubic controls</span>
      </label>
      <label class="check">
        <input type="checkbox" checked={dragChoice.authoring} disabled={held} onChange={(event) => panel.setDragChoice({ authoring: event.currentTarget.checked })} />
        <span>Author complete trajectories on release</span>
      </label>
      {choice !== null && (
        <>
          <label class="field">
            <span>Track</span>
            <select aria-label="Track" value={dragChoice.layerId ?? ''} disabled={held} onChange={(event) => panel.setDragChoice({ layerId: event.currentTarget.value })}>
              {choice.tracks.map((track) => (
                <option key={track.route.layerId} value={track.route.layerId}>
                  {layerName(track.route.layerId)}
                </option>
              ))}
            </select>
          </label>
          <label class="field">
            <span>Control</span>
            <select aria-label="Control" value={dragChoice.role} disabled={held} onChange={(event) => panel.setDragChoice({ role: event.currentTarget.value === 'end' ? 'end' : 'start' })}>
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
              <fieldset class="sampled-trajectory-track" key={track.route.layerId}>
                <legend>{name}</legend>
                {draft !== undefined &&
                  CUBIC_FIELDS.map(([field, label]) => (
                    <label class="field" key={field}>
                      <span>{label}</span>
                      <input
                        type="number"
                        step="any"
                        aria-label={`${name} ${label}`}
                        value={numberText(draft[field])}
                        disabled={held}
                        onChange={(event) => panel.setDraft(track.route.layerId, field, readNumber(event.currentTarget.value))}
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
          Preview selection trajectories
        </button>
        <button type="button" disabled={held || choice === null} onClick={() => panel.commitSelectionTrajectories()}>
          Commit selection trajectories
        </button>
      </div>
      {proposal !== null && (
        <div class="sampled-stage-proposal" role="status">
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
