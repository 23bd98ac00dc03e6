// The body of the "Create live tween" dialog: the frame range, the motion
// mode with its group settings, the root tracks with their eligibility, the
// easing and the interpolation options. The button hands a request and a
// `recheck` to `apply`; the request is refused once any choice has moved.
import { useMemo } from 'preact/hooks';
import type { MotionEasing } from '../document/easing';
import type { MotionSpanOptions } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import type { LiveTweenRequest } from './createLiveTween';
import {
  createLiveTweenCheck,
  isLiveTweenMode,
  LIVE_TWEEN_MODES,
  LIVE_TWEEN_OPTIONS,
  liveTweenGroupFields,
  liveTweenGroupRotation,
  type GroupScaling,
} from './liveTweenCheck';
import { useDialogChoices } from './dialogChoices';
import { MotionEasingField } from './MotionEasingField';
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

interface Candidate {
  layerId: string;
  start: number;
  end: number;
}

function hasInstance(shapes: Layer['keys'][number]['shapes']): boolean {
  return shapes.some((shape) => shape.kind === 'symbol' || shape.symbolId !== undefined);
}

/** The range and track the dialog opens with (0-based frames), or none. */
export function initialLiveTweenRange(snapshot: Project, at: number, track: string | undefined): Candidate | undefined {
  const candidates: Candidate[] = [];
  for (const layer of snapshot.layers) {
    const keys = [...layer.keys].sort((a, b) => a.frame - b.frame);
    for (let k = 1; k < keys.length; k += 1) {
      const pair = { layerId: layer.id, start: keys[k - 1].frame, end: keys[k].frame };
      const plain = createLiveTweenCheck(snapshot, layer.id, pair.start, pair.end, 'plain');
      const groups = plain === undefined ? undefined : createLiveTweenCheck(snapshot, layer.id, pair.start, pair.end, 'groups');
      if (plain === undefined || groups === undefined) candidates.push(pair);
    }
  }
  const own = candidates.filter((candidate) => candidate.layerId === track);
  const found = own.find((candidate) => candidate.start <= at && at <= candidate.end) ?? own[0] ?? candidates[0];
  if (found) return found;
  for (const layer of snapshot.layers) {
    if (!layer.visible || layer.locked) continue;
    const keys = [...layer.keys].sort((a, b) => a.frame - b.frame);
    for (let k = 1; k < keys.length; k += 1) {
      const [a, b] = [keys[k - 1].shapes, keys[k].shapes];
      if (a.length > 0 && b.length > 0 && (hasInstance(a) || hasInstance(b))) return { layerId: layer.id, start: keys[k - 1].frame, end: keys[k].frame };
    }
  }
  return undefined;
}

interface Choices {
  start: string;
  end: string;
  tracks: string[];
  ease: MotionEasing;
  options: (keyof MotionSpanOptions)[];
  mode: string;
  direction: MotionRotation['direction'];
  turns: number;
  uniformGroupScale: boolean;
  axisGroupScale: boolean;
  axisGroupShear: boolean;
  nestedMovies: boolean;
  membersAndDescendants: boolean;
}

function frameNumber(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text) - 1;
}

function scalingOf(choices: Choices): GroupScaling {
  return { uniformGroupScale: choices.uniformGroupScale, axisGroupScale: choices.axisGroupScale, axisGroupShear: choices.axisGroupShear };
}

/** The check of one track with all current choices. */
function trackCheck(snapshot: Project, layerId: string, choices: Choices): string | undefined {
  const mode = choices.mode as Parameters<typeof createLiveTweenCheck>[4];
  return createLiveTweenCheck(
    snapshot,
    layerId,
    frameNumber(choices.start),
    frameNumber(choices.end),
    mode,
    scalingOf(choices),
    choices.options.includes('affine'),
    choices.nestedMovies,
    choices.membersAndDescendants,
  );
}

/** The request the choices describe (0-based frames), with only the fields the mode writes. */
export function liveTweenRequestOf(choices: Choices, layerOrder: readonly string[]): LiveTweenRequest {
  const request: LiveTweenRequest = {
    start: frameNumber(choices.start),
    end: frameNumber(choices.end),
    tracks: layerOrder.filter((id) => choices.tracks.includes(id)),
    ease: typeof choices.ease === 'string' ? choices.ease : { ...choices.ease },
  };
  if (choices.options.length > 0) {
    const options: MotionSpanOptions = {};
    for (const [key] of LIVE_TWEEN_OPTIONS) if (choices.options.includes(key)) (options as Record<string, boolean>)[key] = true;
    request.options = options;
  }
  const mode = choices.mode;
  if (mode === 'groups') request.rotation = liveTweenGroupRotation(choices.direction, choices.turns, scalingOf(choices));
  else if (mode === 'group-graphic-orbit' || mode === 'group-graphics') {
    Object.assign(request, liveTweenGroupFields(mode, scalingOf(choices), choices.nestedMovies, choices.membersAndDescendants));
  } else if (mode === 'graphics' || mode === 'movies' || mode === 'movie-trees') request.symbolContinuity = mode;
  return request;
}

/** The eleven choices whose text a pending request is compared with. */
function choicesText(choices: Choices): string {
  const { start, end, tracks, ease, options, mode, direction, turns, uniformGroupScale, axisGroupScale, axisGroupShear } = choices;
  return JSON.stringify([start, end, tracks, ease, options, mode, direction, turns, uniformGroupScale, axisGroupScale, axisGroupShear]);
}

function keyList(layer: Layer): string {
  return [...layer.keys]
    .sort((a, b) => a.frame - b.frame)
    .map((key) => `${key.frame + 1}${key.shapes.length === 0 ? ' (blank)' : ''}`)
    .join(', ');
}

export interface CreateLiveTweenDialogProps {
  snapshot: Project;
  at: number;
  track?: string;
  apply: (request: LiveTweenRequest, recheck: () => void) => void;
}

export function CreateLiveTweenDialog({ snapshot, at, track, apply }: CreateLiveTweenDialogProps) {
  const initial = useMemo(() => initialLiveTweenRange(snapshot, at, track), [snapshot]);
  const { choices, latest, change, status, setStatus, busy, recheckFor, runBusy } = useDialogChoices<Choices>(
    () => ({
      start: String(initial ? initial.start + 1 : at + 1),
      end: String(initial ? initial.end + 1 : Math.min(snapshot.duration, at + 3)),
      tracks: initial ? [initial.layerId] : [],
      ease: 'linear',
      options: [],
      mode: 'plain',
      direction: 'shortest',
      turns: 0,
      uniformGroupScale: false,
      axisGroupScale: false,
      axisGroupShear: false,
      nestedMovies: false,
      membersAndDescendants: false,
    }),
    CREATE_INITIAL_STATUS,
    CREATE_READY_STATUS,
  );
  const checks = useMemo(() => new Map(snapshot.layers.map((layer) => [layer.id, trackCheck(snapshot, layer.id, choices)])), [snapshot, choices]);
  const framesExact = Number.isSafeInteger(frameNumber(choices.start)) && Number.isSafeInteger(frameNumber(choices.end));
  const ready = framesExact && choices.tracks.length > 0 && choices.tracks.every((id) => checks.get(id) === undefined) && !busy;
  const create = () => {
    if (busy) return;
    if (!isLiveTweenMode(choices.mode)) {
      setStatus({ text: 'Choose a supported motion mode.', error: true });
      return;
    }
    const request = liveTweenRequestOf(choices, snapshot.layers.map((layer) => layer.id));
    const recheck = recheckFor(choicesText, 'Live tween choices changed. Try again.');
    runBusy(() => {
      recheck();
      apply(request, recheck);
    });
  };
  const groupMode = choices.mode === 'groups' || choices.mode === 'group-graphic-orbit';
  const toggle = (list: readonly string[], id: string, on: boolean) => (on ? [...list.filter((entry) => entry !== id), id] : list.filter((entry) => entry !== id));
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
      {groupMode && (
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
                    const turns = Number(event.currentTarget.value);
                    if (event.currentTarget.value.trim() !== '' && Number.isSafeInteger(turns) && turns >= 0) change({ turns });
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
              <Box label="Play nested movie clips independently" checked={choices.nestedMovies} onChange={(on) => change({ nestedMovies: on, membersAndDescendants: on && latest.current.membersAndDescendants })} />
              {choices.nestedMovies && (
                <Box label="Include movie clips placed directly in the group" checked={choices.membersAndDescendants} onChange={(on) => change({ membersAndDescendants: on })} />
              )}
              <p class="hint">Scaling requires Scale and skew under Interpolation options.</p>
            </>
          )}
        </fieldset>
      )}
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
                  onChange={(event) => change({ tracks: toggle(latest.current.tracks, layer.id, event.currentTarget.checked) })}
                />
                <span>{layer.name}</span>
              </label>
              <p class="hint">{`Authored keys: ${keyList(layer)}. ${fault ?? STRUCTURE_AVAILABLE}`}</p>
            </div>
          );
        })}
      </fieldset>
      <MotionEasingField label="Live tween easing" value={choices.ease} onChange={(ease) => change({ ease })} />
      <details class="live-tween-options">
        <summary>Interpolation options</summary>
        {LIVE_TWEEN_OPTIONS.map(([key, label]) => (
          <label class="field checkbox" key={key}>
            <input
              type="checkbox"
              data-live-option={key}
              aria-label={`Live tween ${label}`}
              checked={choices.options.includes(key)}
              onChange={(event) => change({ options: toggle(latest.current.options, key, event.currentTarget.checked) as (keyof MotionSpanOptions)[] })}
            />
            <span>{label}</span>
          </label>
        ))}
        <p class="hint">Options are explicit. Contour/curve guards require matching nodes and do not certify all topology.</p>
      </details>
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

function Box({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label class="field checkbox">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}
