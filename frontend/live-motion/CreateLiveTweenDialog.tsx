// The body of the "Create live tween" dialog: the frame range, the motion
// mode with its group settings, the root tracks with their eligibility, the
// easing and the interpolation options. The button hands a request and a
// `recheck` to `apply`; the request is refused once any choice has moved.
import { useMemo } from 'preact/hooks';
import type { MotionSpanOptions } from '../document/motionRecords';
import type { Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import type { LiveTweenRequest } from './createLiveTween';
import {
  authoredKeyList,
  createChoicesReady,
  createChoicesText,
  createRequestOrError,
  createTrackChecks,
  initialCreateChoices,
  isGroupMotionMode,
  nestedMoviesChange,
  toggledEntry,
  wholeTurnsOf,
  type CreateChoices,
} from './createLiveTweenDialogModel';
import { LIVE_TWEEN_MODES, LIVE_TWEEN_OPTIONS } from './liveTweenCheck';
import { useDialogChoices } from './dialogChoices';
import { MotionEasingField } from './MotionEasingField';
import { FoldedDetails } from './FoldedDetails';
import './liveTweenDialog.css';

export const CREATE_INITIAL_STATUS = 'Choose authored endpoints and complete root tracks.';
export const CREATE_READY_STATUS = 'Ready to create. Existing keys and artwork stay unchanged.';
const STRUCTURE_AVAILABLE = 'Endpoint structure is available; geometry is checked before creation.';

const MODE_HELP: Partial<Record<string, string>> = {
  graphics:
    'Preserves each graphic’s existing playback mode and authored endpoint clocks. End clocks must match elapsed graphic playback from the start. Edit authored instance settings to correct a mismatch; this command never repairs clocks. Movie clips, buttons and grouped instances are unavailable.',
  movies:
    'Moves movie clips while their contents play independently. Both endpoints must use movie playback with the same first-frame setting. Clips containing buttons or other movie clips, and grouped instances, are unavailable. Existing playback settings stay unchanged.',
  'movie-trees':
    'Moves movie clips containing other movie clips, including through graphic symbols. Each movie keeps its independent playback clock. Both endpoints must use movie playback with the same first-frame setting. Buttons and grouped instances are unavailable. Existing instance settings and library artwork stay unchanged.',
};

export interface CreateLiveTweenDialogProps {
  snapshot: Project;
  at: number;
  track?: string;
  apply: (request: LiveTweenRequest, recheck: () => void) => void;
}

export function CreateLiveTweenDialog({ snapshot, at, track, apply }: CreateLiveTweenDialogProps) {
  const { choices, latest, change, status, setStatus, busy, recheckFor, runBusy } = useDialogChoices<CreateChoices>(
    () => initialCreateChoices(snapshot, at, track),
    CREATE_INITIAL_STATUS,
    CREATE_READY_STATUS,
  );
  const checks = useMemo(() => createTrackChecks(snapshot, choices), [snapshot, choices]);
  const ready = createChoicesReady(choices, checks) && !busy;
  const create = () => {
    if (busy) return;
    const outcome = createRequestOrError(choices, snapshot.layers.map((layer) => layer.id));
    if ('error' in outcome) {
      setStatus({ text: outcome.error, error: true });
      return;
    }
    const recheck = recheckFor(createChoicesText, 'Live tween choices changed. Try again.');
    runBusy(() => {
      recheck();
      apply(outcome.request, recheck);
    });
  };
  return (
    <form
      class="live-tween-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) create();
      }}
    >
      <p class="hint">Animate between two existing keys without baking interior keys or removing artwork.</p>
      <label class="field">
        <span>Start frame</span>
        <input
          class="live-tween-start"
          type="number"
          aria-label="Live tween start frame"
          min={1}
          max={snapshot.duration}
          step={1}
          value={choices.start}
          onInput={(event) => change({ start: event.currentTarget.value })}
        />
      </label>
      <label class="field">
        <span>End frame</span>
        <input
          type="number"
          aria-label="Live tween end frame"
          min={1}
          max={snapshot.duration}
          step={1}
          value={choices.end}
          onInput={(event) => change({ end: event.currentTarget.value })}
        />
      </label>
      <label class="field">
        <span>Motion mode</span>
        <select aria-label="Live tween motion mode" value={choices.mode} onChange={(event) => change({ mode: event.currentTarget.value })}>
          {LIVE_TWEEN_MODES.map(([mode, label]) => (
            <option key={mode} value={mode}>
              {label}
            </option>
          ))}
        </select>
      </label>
      {MODE_HELP[choices.mode] && <p class="hint">{MODE_HELP[choices.mode]}</p>}
      {isGroupMotionMode(choices.mode) && <GroupMotion choices={choices} change={change} latest={latest} />}
      <fieldset class="live-tween-tracks">
        <legend>Complete root tracks</legend>
        {snapshot.layers.map((layer) => {
          const chosen = choices.tracks.includes(layer.id);
          const fault = checks.get(layer.id);
          return (
            <div class="live-tween-track" key={layer.id}>
              <label class="field checkbox">
                <input
                  type="checkbox"
                  aria-label={`Create live track ${layer.name}`}
                  checked={chosen}
                  disabled={fault !== undefined && !chosen}
                  onChange={(event) => change({ tracks: toggledEntry(latest.current.tracks, layer.id, event.currentTarget.checked) })}
                />
                <span>{layer.name}</span>
              </label>
              <p class="hint">{`Authored keys: ${authoredKeyList(layer)}. ${fault ?? STRUCTURE_AVAILABLE}`}</p>
            </div>
          );
        })}
      </fieldset>
      <MotionEasingField label="Live tween easing" value={choices.ease} onChange={(ease) => change({ ease })} />
      <FoldedDetails class="live-tween-options" summary="Interpolation options">
        {LIVE_TWEEN_OPTIONS.map(([key, label]) => (
          <label class="field checkbox" key={key}>
            <input
              type="checkbox"
              data-live-option={key}
              aria-label={`Live tween ${label}`}
              checked={choices.options.includes(key)}
              onChange={(event) => change({ options: toggledEntry<keyof MotionSpanOptions>(latest.current.options, key, event.currentTarget.checked) })}
            />
            <span>{label}</span>
          </label>
        ))}
        <p class="hint">Options are explicit. Contour/curve guards require matching nodes and do not certify all topology.</p>
      </FoldedDetails>
      <p class="hint">Live tweens support stage playback, Test Movie and single-frame PNG. Other live exports are unavailable.</p>
      <button type="submit" class="live-tween-create" disabled={!ready}>
        Create live tween
      </button>
      <p class={status.error ? 'feedback error' : 'feedback'} role={status.error ? 'alert' : 'status'}>
        {status.text}
      </p>
    </form>
  );
}

/** The group motion settings of the group modes: rotation for outer groups, scaling flags, and nested movie playback for graphic groups. */
function GroupMotion({ choices, change, latest }: { choices: CreateChoices; change: (next: Partial<CreateChoices>) => void; latest: { current: CreateChoices } }) {
  return (
    <fieldset class="live-tween-groups">
      <legend>Group motion</legend>
      {choices.mode === 'groups' && (
        <>
          <label class="field">
            <span>Rotation direction</span>
            <select
              aria-label="Live group rotation direction"
              value={choices.direction}
              onChange={(event) => change({ direction: event.currentTarget.value as MotionRotation['direction'] })}
            >
              <option value="shortest">Shortest</option>
              <option value="clockwise">Clockwise</option>
              <option value="counterclockwise">Counterclockwise</option>
            </select>
          </label>
          <label class="field">
            <span>Extra whole turns</span>
            <input
              type="number"
              min={0}
              step={1}
              value={String(choices.turns)}
              onInput={(event) => {
                const turns = wholeTurnsOf(event.currentTarget.value);
                if (turns !== undefined) change({ turns });
              }}
            />
          </label>
        </>
      )}
      <Box label="Uniform group scaling" checked={choices.uniformGroupScale} onChange={(on) => change({ uniformGroupScale: on })} />
      <Box label="Independent group axis scaling" checked={choices.axisGroupScale} onChange={(on) => change({ axisGroupScale: on })} />
      <Box label="Shared group shear (requires independent axis scaling)" checked={choices.axisGroupShear} onChange={(on) => change({ axisGroupShear: on })} />
      {choices.mode === 'groups' ? (
        <p class="hint">
          Complete original outer groups only. Each group orbits its first original member; loose roots move independently. Saved/custom group pivot
          orbits and inner-level motion are unavailable. Options and dependencies remain explicit.
        </p>
      ) : (
        <>
          <Box label="Play nested movie clips independently" checked={choices.nestedMovies} onChange={(on) => change(nestedMoviesChange(on, latest.current.membersAndDescendants))} />
          {choices.nestedMovies && (
            <Box label="Include movie clips placed directly in the group" checked={choices.membersAndDescendants} onChange={(on) => change({ membersAndDescendants: on })} />
          )}
          <p class="hint">Scaling requires Scale and skew under Interpolation options.</p>
        </>
      )}
    </fieldset>
  );
}

function Box({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label class="field checkbox">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}
