// The selection-set panel of the sampled symbol stage: several sampled units
// are ticked, one transform mode is chosen, and its typed or dragged values
// are previewed on the stage or committed through the stage's selection
// publisher as one local edit; or the whole-track trajectories of the ticked
// units are edited instead. The panel owns the stage canvas while it is
// shown: its drag controllers take the presses, and the stage draws its
// handles (or its control circles) over the sampled artwork. The selection
// capture lives while the panel is shown and is disposed with it.
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  DEFAULT_MODE,
  DEFAULT_SELECTION_DRAFTS,
  type SelectionDrafts,
  type SelectionGestureContext,
  type SelectionModeState,
  type SelectionResolution,
} from '../motion/selectionControllers';
import type { SymbolSelection } from '../symbols/sampledSymbolSelection';
import { SampledTrajectoryPanel, type TrajectoryPanelWords } from '../live-motion/SampledTrajectoryPanel';
import { Check } from './SampledSymbolTargetEditors';
import { SymbolSelectionModeFields } from './SymbolSelectionModeFields';
import {
  captureSelection,
  createSymbolSelectionSession,
  disposeSession,
  policyChanged,
  requestsOf,
  resolveTicked,
  type SymbolSelectionPanelProps,
  type SymbolSelectionSession,
} from './sampledSymbolSelectionSession';

const EDIT_TRAJECTORIES = 'Edit sampled symbol selection trajectories';
/** The whole-track trajectories' controls, named for the symbol stage; tracks go by their layer ids. */
const TRAJECTORY_WORDS: TrajectoryPanelWords = {
  panel: 'Sampled symbol selection trajectories',
  drag: 'Drag symbol selection trajectory controls',
  authoring: 'Author symbol selection trajectory on release',
  track: 'Symbol selection trajectory gesture track',
  control: 'Symbol selection trajectory control role',
  trackGroup: (layerId) => `Trajectory track ${layerId}`,
  field: (layerId, label) => `Symbol selection trajectory ${layerId} ${label}`,
  preview: 'Preview symbol selection trajectories',
  commit: 'Commit symbol selection trajectories',
  proposal: 'Symbol selection trajectory proposal',
};

export function SampledSymbolSelectionPanel(props: SymbolSelectionPanelProps) {
  const [selection, setSelection] = useState<SymbolSelection | null>(null);
  const [ticked, setTicked] = useState<string[]>([]);
  const [modeState, setModeState] = useState<SelectionModeState>({ ...DEFAULT_MODE });
  const [drafts, setDrafts] = useState<SelectionDrafts>({ ...DEFAULT_SELECTION_DRAFTS });
  const [trajectories, setTrajectories] = useState(false);
  const [revision, setRevision] = useState(0);
  const [resolution, setResolution] = useState<SelectionResolution | null>(null);
  const [context, setContext] = useState<SelectionGestureContext | null>(null);
  const frame = { props, selection, ticked, modeState, drafts, trajectories, revision, resolution, context };
  const made = useRef<SymbolSelectionSession | null>(null);
  const session = (made.current ??= createSymbolSelectionSession(frame, { setSelection, setTicked, setModeState, setDrafts, setTrajectories, setRevision, setResolution, setContext }));
  session.frame = frame;
  props.hooks.current = session.hooks;
  const trajectory = session.trajectory;

  useEffect(() => captureSelection(session), []);
  useEffect(() => () => disposeSession(session), []);
  // The ticked units resolved for the mode, whenever units or mode change.
  useEffect(() => resolveTicked(session), [selection, ticked, modeState.mode]);
  // The trajectory section follows the ticked units while it is shown.
  useEffect(() => trajectory.chooseUnits(trajectories ? requestsOf(ticked) : []), [ticked, trajectories]);
  // The stage draws again whenever what the panel paints changed.
  useEffect(() => props.onRedraw(), [resolution, drafts, modeState.mode, trajectories, trajectory.drafts.value, trajectory.choice.value]);

  return (
    <fieldset class="symbol-timeline-section">
      <legend>Sampled symbol selection</legend>
      <div class="symbol-tools-row" role="group" aria-label="Sampled symbol selection units">
        {(selection?.choices ?? []).map((choice) => {
          const text = JSON.stringify([choice.layerId, choice.shapeId]);
          return (
            <label class="check" key={text}>
              <input
                type="checkbox"
                checked={ticked.includes(text)}
                onChange={(event) => {
                  const on = (event.currentTarget as HTMLInputElement).checked;
                  policyChanged(session);
                  setTicked((current) => (on ? [...current.filter((entry) => entry !== text), text] : current.filter((entry) => entry !== text)));
                }}
              />
              <span>{`${choice.layerId} / ${choice.shapeId}`}</span>
            </label>
          );
        })}
      </div>
      <Check
        label={EDIT_TRAJECTORIES}
        checked={trajectories}
        onChange={(on) => {
          policyChanged(session);
          setTrajectories(on);
        }}
      />
      {trajectories ? (
        <SampledTrajectoryPanel panel={trajectory} layers={[]} held={false} words={TRAJECTORY_WORDS} />
      ) : (
        <SymbolSelectionModeFields session={session} />
      )}
    </fieldset>
  );
}
