// The whole-track trajectories of the sampled symbol stage's selection set:
// the drag options and the dragged control, four typed cubic offsets per
// track of the ticked units, the preview with its standing proposal, and the
// commit through the stage's trajectory publisher.
import { numberText, readNumber } from '../base/numberText';
import { CUBIC_FIELDS } from '../motion/selectionTrajectoryRoutes';
import { SYMBOL_TRAJECTORY_SENTENCES, type SymbolTrajectorySection } from '../symbols/sampledSymbolTrajectories';
import { Check } from './SampledSymbolTargetEditors';

export function SampledSymbolTrajectorySection({ section }: { section: SymbolTrajectorySection }) {
  const choice = section.choice.value;
  const drafts = section.drafts.value;
  const proposal = section.proposal.value;
  const dragChoice = section.dragChoice.value;
  return (
    <fieldset class="symbol-timeline-section" aria-label="Sampled symbol selection trajectories">
      <legend>Whole-track trajectories</legend>
      {choice === null ? (
        <p class="hint">{SYMBOL_TRAJECTORY_SENTENCES.noUnits}</p>
      ) : (
        <>
          <div class="symbol-tools-row">
            <Check label="Drag symbol selection trajectory controls" checked={dragChoice.drag} onChange={(on) => section.setDragChoice({ drag: on })} />
            <Check label="Author symbol selection trajectory on release" checked={dragChoice.authoring} onChange={(on) => section.setDragChoice({ authoring: on })} />
            <label class="field">
              <span>Symbol selection trajectory gesture track</span>
              <select aria-label="Symbol selection trajectory gesture track" value={dragChoice.layerId ?? ''} onChange={(event) => section.setDragChoice({ layerId: (event.currentTarget as HTMLSelectElement).value })}>
                {choice.tracks.map((track) => (
                  <option key={track.route.layerId} value={track.route.layerId}>
                    {track.route.layerId}
                  </option>
                ))}
              </select>
            </label>
            <label class="field">
              <span>Symbol selection trajectory control role</span>
              <select
                aria-label="Symbol selection trajectory control role"
                value={dragChoice.role}
                onChange={(event) => section.setDragChoice({ role: (event.currentTarget as HTMLSelectElement).value === 'end' ? 'end' : 'start' })}
              >
                <option value="start">Start</option>
                <option value="end">End</option>
              </select>
            </label>
          </div>
          {choice.tracks.map((track, index) => {
            const layerId = track.route.layerId;
            const draft = drafts[index];
            return (
              <fieldset class="symbol-tools-row" key={layerId} aria-label={`Trajectory track ${layerId}`}>
                <legend>{layerId}</legend>
                {draft !== undefined &&
                  CUBIC_FIELDS.map(([field, label]) => (
                    <label class="field" key={field}>
                      <span>{label}</span>
                      <input
                        type="number"
                        step="any"
                        aria-label={`Symbol selection trajectory ${layerId} ${label}`}
                        value={numberText(draft[field])}
                        onInput={(event) => section.setDraft(layerId, field, readNumber((event.currentTarget as HTMLInputElement).value))}
                      />
                    </label>
                  ))}
              </fieldset>
            );
          })}
          <div class="symbol-tools-row">
            <button type="button" disabled={proposal !== null} onClick={() => section.previewSelectionTrajectories()}>
              Preview symbol selection trajectories
            </button>
            <button type="button" onClick={() => section.commitSelectionTrajectories()}>
              Commit symbol selection trajectories
            </button>
          </div>
          {proposal !== null && (
            <div class="symbol-tools-row" role="status" aria-label="Symbol selection trajectory proposal">
              <p>Proposed whole-track trajectories</p>
              <button type="button" onClick={() => section.discardProposal()}>
                Discard selection trajectory preview
              </button>
            </div>
          )}
        </>
      )}
    </fieldset>
  );
}
