// The body of the "Edit live tween" dialog: which recipes to edit and which
// of their settings to change. Every setting starts on Keep; the button hands
// the change requests, a `recheck` and the nested inclusion flag to `apply`.
import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { GradientStop, Project } from '../document/records';
import {
  buildLiveEditRequests,
  isEditableRow,
  type KEY_PROPERTIES,
  LIVE_EDIT_OPTIONS,
  liveEditRows,
  matchedStartStops,
  recipeNote,
  singleRecipeScope,
  type EditInclusions,
  type EditRow,
  type KeyAction,
  type KeyProperty,
  type LiveEditChoices,
  type LiveEditRequest,
  type OptionMode,
  type RouteControls,
} from './liveTweenEdit';
import { endShapes, groupRouteEntries, initialEditChoices, stageGuides, type GroupEntry, type StageGuide } from './liveTweenEditChoices';
import {
  chosenGuideIndex,
  chosenRouteIndex,
  editChoicesReady,
  editChoicesText,
  finiteOf,
  gradientEditorOf,
  groupRouteChoice,
  intervalChoiceOf,
  intervalEase,
  intervalEnds,
  isPercentProperty,
  keyEditorOf,
  keyEditorValue,
  keyFrameWithin,
  offeredKeyProperties,
  routeTimingOffered,
  shownKeyValue,
  wholeNumberOf,
  wholeTurnsOf,
} from './editLiveTweenDialogModel';
import { useDialogChoices } from './dialogChoices';
import { MotionEasingField } from './MotionEasingField';
import { FoldedDetails } from './FoldedDetails';
import './liveTweenDialog.css';

export const EDIT_INITIAL_STATUS = 'Choose only the settings you want to change.';
export const EDIT_READY_STATUS = 'Ready to apply. Unchanged settings remain specific to each recipe.';

const INCLUSIONS: readonly (readonly [keyof EditInclusions, string, string])[] = [
  [
    'graphics',
    'Include graphic symbol recipes',
    'Edits preserve each graphic’s authored playback clocks and endpoint keys. Existing loop/once/single playback and pure graphic libraries are revalidated. For grouped graphics, also select Include complete group live tweens.',
  ],
  [
    'movies',
    'Include movie-clip recipes',
    'Movie clips keep their independent playback and authored first-frame settings. Both endpoints and the clip contents are revalidated. Grouped clips and clips containing buttons or other movie clips are unavailable.',
  ],
  [
    'nested',
    'Include nested movie-clip recipes',
    'Nested movie clips keep their independent playback clocks and authored first-frame settings. Root endpoints and graphic/movie contents are revalidated. Buttons and grouped roots remain unavailable. Ordinary movie inclusion does not select these recipes.',
  ],
  ['groups', 'Include complete outer-group recipes', ''],
];

const SCALING_FLAGS = [
  ['uniformGroupScale', 'Uniform scaling'],
  ['axisGroupScale', 'Independent axis scaling'],
  ['axisGroupShear', 'Shared shear'],
] as const;

const CHANNEL_NOTES: Record<string, string> = {
  opacity: 'Choose an interval to change its opacity easing. Removing the opacity track restores endpoint easing.',
  rotation:
    'Enter absolute angles in degrees. Positive angles turn clockwise. Keys interpolate directly, so 360° adds a full turn from 0°. Clearing the track restores the tween’s rotation settings.',
  shear:
    'Enable Scale and skew in Interpolation options. At 100% shear, each local Y unit adds one local X unit before rotation. Use a negative value to skew in the opposite direction.',
  x: 'Set a document coordinate at an interior frame. Choose an interval to change its timing.',
  y: 'Set a document coordinate at an interior frame. Choose an interval to change its timing.',
  sx: 'Enable Scale and skew in Interpolation options. A reflected vertical scale keeps its negative sign.',
  sy: 'Enable Scale and skew in Interpolation options. A reflected vertical scale keeps its negative sign.',
};

export interface EditLiveTweenDialogProps {
  snapshot: Project;
  at: number;
  track: string;
  apply: (requests: LiveEditRequest[], recheck: () => void, includeNested: boolean) => void;
}

export function EditLiveTweenDialog({ snapshot, at, track, apply }: EditLiveTweenDialogProps) {
  const rows = useMemo(() => liveEditRows(snapshot), [snapshot]);
  const guides = useMemo(() => stageGuides(snapshot, at), [snapshot, at]);
  const { choices, latest, change, status, busy, recheckFor, runBusy } = useDialogChoices<LiveEditChoices>(
    () => initialEditChoices(snapshot, rows, at, track),
    EDIT_INITIAL_STATUS,
    EDIT_READY_STATUS,
  );
  const include = choices.include;
  const scope = singleRecipeScope(snapshot, rows, choices.selected, include);
  const scopeIndex = scope ? rows.indexOf(scope) : -1;
  const ready = editChoicesReady(choices) && !busy;
  const submit = () => {
    if (busy) return;
    const recheck = recheckFor(editChoicesText, 'Live tween edit choices changed. Try again.');
    runBusy(() => {
      const requests = buildLiveEditRequests(snapshot, rows, choices);
      recheck();
      apply(requests, recheck, include.nested);
    });
  };
  const groupEntries = include.groups ? groupRouteEntries(snapshot, rows) : [];
  return (
    <form
      class="live-tween-form live-edit-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (ready) submit();
      }}
    >
      <p class="hint">Change selected live recipes without baking or replacing authored keys. Settings marked Keep remain specific to each recipe.</p>
      {INCLUSIONS.map(([key, label, note]) => (
        <div key={key}>
          <Box label={label} checked={include[key]} onChange={(on) => change({ include: { ...latest.current.include, [key]: on } })} />
          {include[key] && note && <p class="hint">{note}</p>}
          {key === 'groups' && include.groups && <GroupRotationChanges choices={choices} change={change} />}
        </div>
      ))}
      <fieldset>
        <legend>Existing live tweens</legend>
        {rows.map((row, index) => {
          const frames = `${row.span.start + 1}–${row.span.end + 1}`;
          const chosen = choices.selected.includes(index);
          return (
            <div class="live-edit-row" key={`${row.layerId}/${row.spanId}`}>
              <label class="field checkbox">
                <input
                  type="checkbox"
                  class="live-edit-recipe"
                  aria-label={`Edit live tween ${row.name} frames ${frames}`}
                  checked={chosen}
                  disabled={!isEditableRow(row, include)}
                  onChange={(event) => {
                    const others = latest.current.selected.filter((entry) => entry !== index);
                    change({ selected: event.currentTarget.checked ? [...others, index] : others });
                  }}
                />
                <span>{`${row.name}: frames ${frames}`}</span>
              </label>
              <p class="hint">{recipeNote(snapshot, row, include)}</p>
            </div>
          );
        })}
      </fieldset>
      {include.groups && <GroupRoute snapshot={snapshot} rows={rows} entries={groupEntries} choices={choices} change={change} />}
      <Box label="Change easing for selected recipes" checked={choices.easeOn} onChange={(easeOn) => change({ easeOn })} />
      {choices.easeOn && (
        <MotionEasingField
          label="Edited live tween easing"
          help="Changes apply to the selected live recipes when you apply this edit."
          value={choices.ease}
          onChange={(ease) => change({ ease })}
        />
      )}
      <Trajectory guides={guides} choices={choices} change={change} />
      {scope && <KeyEditors snapshot={snapshot} row={scope} index={scopeIndex} at={at} choices={choices} change={change} />}
      <fieldset>
        <legend>Independent channels</legend>
        <ChannelTiming
          label="Opacity timing"
          mode={choices.opacityMode}
          onMode={(opacityMode) => change({ opacityMode })}
          easeLabel="Live opacity easing"
          help="Opacity changes independently of geometry when you apply this edit."
          ease={choices.opacityEase}
          onEase={(opacityEase) => change({ opacityEase })}
        />
        <ChannelTiming
          label="Paint timing"
          mode={choices.paintMode}
          onMode={(paintMode) => change({ paintMode })}
          easeLabel="Live paint easing"
          help="Paint changes independently of geometry when you apply this edit."
          ease={choices.paintEase}
          onEase={(paintEase) => change({ paintEase })}
        />
        <p class="hint">
          Independent paint timing requires Paint colors to be enabled explicitly in Interpolation option changes. Inherit removes only that channel's separate timing.
        </p>
      </fieldset>
      <FoldedDetails class="live-tween-options" summary="Interpolation option changes">
        <Box label="Remove all interpolation options from selected recipes" checked={choices.removeAll} onChange={(removeAll) => change({ removeAll })} />
        <p class="hint">Removing required options can reject the edit. Independent channel and trajectory settings are retained.</p>
        {LIVE_EDIT_OPTIONS.map(([key, label]) => (
          <label class="field" key={key}>
            <span>{label}</span>
            <select
              aria-label={`Edit live option ${key}`}
              value={choices.options[key] ?? 'keep'}
              disabled={choices.removeAll}
              onChange={(event) => change({ options: { ...latest.current.options, [key]: event.currentTarget.value as OptionMode } })}
            >
              <option value="keep">Keep each recipe's setting</option>
              <option value="enable">Enable</option>
              <option value="disable">Disable explicitly</option>
              <option value="remove">Remove this setting</option>
            </select>
          </label>
        ))}
        <p class="hint">Advanced gradient-stop settings stay unchanged unless all options are explicitly removed. Dependencies are never enabled automatically.</p>
      </FoldedDetails>
      <button type="submit" class="live-edit-apply" disabled={!ready}>
        Apply live tween changes
      </button>
      <p class={status.error ? 'feedback error' : 'feedback'} role={status.error ? 'alert' : 'status'}>
        {status.text}
      </p>
    </form>
  );
}

type Change = (next: Partial<LiveEditChoices>) => void;

function Box({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange: (checked: boolean) => void; disabled?: boolean }) {
  return (
    <label class="field checkbox">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(event) => onChange(event.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}

function Choice<T extends string>(props: { label: string; aria?: string; value: T; options: readonly (readonly [T, string])[]; onChange: (value: T) => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <select aria-label={props.aria ?? props.label} value={props.value} onChange={(event) => props.onChange(event.currentTarget.value as T)}>
        {props.options.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function NumberField(props: { label: string; aria?: string; value: string | number; min?: number; max?: number; step?: number | 'any'; onInput: (text: string) => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <input
        type="number"
        aria-label={props.aria ?? props.label}
        min={props.min}
        max={props.max}
        step={props.step ?? 'any'}
        value={String(props.value)}
        onInput={(event) => props.onInput(event.currentTarget.value)}
      />
    </label>
  );
}

function GroupRotationChanges({ choices, change }: { choices: LiveEditChoices; change: Change }) {
  return (
    <fieldset>
      <legend>Group rotation changes</legend>
      <Choice
        label="Direction"
        value={choices.groupDirection}
        options={[
          ['keep', 'Keep each group direction'],
          ['shortest', 'Shortest'],
          ['clockwise', 'Clockwise'],
          ['counterclockwise', 'Counterclockwise'],
        ]}
        onChange={(groupDirection) => change({ groupDirection })}
      />
      <Choice
        label="Extra turns"
        value={choices.groupTurns}
        options={[
          ['keep', 'Keep each group turn count'],
          ['set', 'Set whole turns'],
        ]}
        onChange={(groupTurns) => change({ groupTurns })}
      />
      {choices.groupTurns === 'set' && (
        <NumberField
          label="Whole turns"
          value={choices.wholeTurns}
          min={0}
          step={1}
          onInput={(text) => {
            const turns = wholeTurnsOf(text);
            if (turns !== undefined) change({ wholeTurns: turns });
          }}
        />
      )}
      {SCALING_FLAGS.map(([flag, label]) => (
        <Choice
          key={flag}
          label={label}
          value={choices.scaling[flag] ?? 'keep'}
          options={[
            ['keep', 'Keep each group setting'],
            ['enable', 'Enable'],
            ['disable', 'Disable explicitly'],
            ['remove', 'Remove setting'],
          ]}
          onChange={(mode) => change({ scaling: { ...choices.scaling, [flag]: mode } })}
        />
      ))}
      <p class="hint">
        Rotation changes affect each whole group recipe, including its loose artwork. Group scaling and shear govern its outer groups. Plain recipes selected together need a
        separate explicit setting change. Required interpolation options stay independent; incompatible choices reject. Saved/custom pivot orbits and inner-level motion remain
        unavailable.
      </p>
    </fieldset>
  );
}

function GroupRoute({ snapshot, rows, entries, choices, change }: { snapshot: Project; rows: readonly EditRow[]; entries: GroupEntry[]; choices: LiveEditChoices; change: Change }) {
  const route = choices.route;
  const chosen = chosenRouteIndex(entries, route);
  const timing = routeTimingOffered(rows, route);
  const choose = (index: number) => change({ route: groupRouteChoice(snapshot, rows, entries, index) });
  const setControl = (key: keyof RouteControls, text: string) => {
    const value = finiteOf(text);
    if (route && value !== undefined) change({ route: { ...route, controls: { ...route.controls, [key]: value } } });
  };
  return (
    <fieldset>
      <legend>Independent group route</legend>
      <p class="hint">
        Choose one selected recipe and an original outer group. These controls affect only that group; shared trajectory controls remain separate. Set replaces this group's
        waypoint route with a cubic while retaining its distance timing.
      </p>
      <label class="field">
        <span>Group</span>
        <select aria-label="Independent route group" value={String(chosen)} onChange={(event) => choose(Number(event.currentTarget.value))}>
          <option value="-1">Choose an original group</option>
          {entries.map((entry, index) => (
            <option key={`${entry.row}/${entry.groupId}`} value={String(index)}>
              {entry.text}
            </option>
          ))}
        </select>
      </label>
      {route && (
        <Choice
          label="Action"
          aria="Independent route action"
          value={route.action}
          options={[
            ['keep', 'Keep independent routes'],
            ['set', 'Set independent cubic'],
            ...(timing ? ([['timing', 'Change waypoint route timing']] as const) : []),
            ['remove', "Remove this group's route"],
          ]}
          onChange={(action) => change({ route: { ...route, action } })}
        />
      )}
      {route?.action === 'set' && (
        <>
          <p class="hint">
            Enter absolute document X/Y coordinates using the group's original authored leader endpoints as references. New routes start with straight controls; values may be
            outside the stage.
          </p>
          {(['startX', 'startY', 'endX', 'endY'] as const).map((key) => (
            <NumberField
              key={key}
              label={`${key.startsWith('start') ? 'Start' : 'End'} control ${key.endsWith('X') ? 'X' : 'Y'}`}
              aria={`Independent route ${key}`}
              value={route.controls[key]}
              onInput={(text) => setControl(key, text)}
            />
          ))}
          <MotionEasingField label="Group route easing" help="Adjust travel along this group's cubic route." value={route.ease} onChange={(ease) => change({ route: { ...route, ease } })} />
        </>
      )}
      {route?.action === 'timing' && (
        <MotionEasingField label="Group route easing" help="Adjust travel along the existing waypoints." value={route.ease} onChange={(ease) => change({ route: { ...route, ease } })} />
      )}
    </fieldset>
  );
}

function Trajectory({ guides, choices, change }: { guides: readonly StageGuide[]; choices: LiveEditChoices; change: Change }) {
  const mode = choices.trajectory;
  const guideIndex = chosenGuideIndex(guides, choices.guide);
  return (
    <fieldset>
      <legend>Trajectory</legend>
      <Choice
        label="Path action"
        aria="Live trajectory mode"
        value={mode}
        options={[
          ['keep', 'Keep each existing path'],
          ['replace', 'Replace whole path with a single cubic'],
          ['guide', 'Link to a stage guide'],
          ['remove', 'Remove path'],
        ]}
        onChange={(trajectory) => change({ trajectory })}
      />
      {mode === 'replace' && (
        <>
          <p class="hint">
            This builds a new cubic for every selected recipe. It replaces waypoint, custom-handle and heading-correction data. Keep leaves those saved routes unchanged.
          </p>
          <p class="hint">Offsets are document-space distances from each artwork's original start and end positions. Values may lie outside the stage.</p>
          {(['startX', 'startY', 'endX', 'endY'] as const).map((key) => (
            <NumberField
              key={key}
              label={`${key.startsWith('start') ? 'Start' : 'End'} control ${key.endsWith('X') ? 'X' : 'Y'} offset`}
              aria={`Live cubic ${key}`}
              value={choices.cubic[key]}
              onInput={(text) => {
                const value = finiteOf(text);
                if (value !== undefined) change({ cubic: { ...choices.cubic, [key]: value } });
              }}
            />
          ))}
          <Box label="Travel by distance" checked={choices.distance} onChange={(distance) => change({ distance })} />
          <Box label="Follow the curve's tangent heading" checked={choices.tangent} onChange={(tangent) => change({ tangent })} />
        </>
      )}
      {mode === 'guide' && (
        <>
          <label class="field">
            <span>Guide artwork</span>
            <select
              aria-label="Linked stage guide"
              value={String(guideIndex)}
              onChange={(event) => {
                const guide = guides[Number(event.currentTarget.value)];
                change({ guide: guide ? { layerId: guide.layerId, frame: guide.frame, shapeId: guide.shapeId } : null });
              }}
            >
              <option value="-1">Choose an open path</option>
              {guides.map((guide, index) => (
                <option key={`${guide.layerId}/${guide.shapeId}`} value={String(index)}>
                  {guide.name}
                </option>
              ))}
            </select>
          </label>
          <NumberField label="Follower offset X" aria="Guide offset X" value={choices.guideOffset.x} onInput={(x) => change({ guideOffset: { ...choices.guideOffset, x } })} />
          <NumberField label="Follower offset Y" aria="Guide offset Y" value={choices.guideOffset.y} onInput={(y) => change({ guideOffset: { ...choices.guideOffset, y } })} />
          <Box label="Follow guide tangent" checked={choices.guideTangent} onChange={(guideTangent) => change({ guideTangent })} />
          <p class="hint">Offsets are measured from the guide to the artwork in document units. Both guide ends plus the offset must meet the authored tween endpoints.</p>
        </>
      )}
      {mode === 'remove' && <p class="hint">Remove only the saved trajectory. Geometry easing, independent channels and authored keys stay unchanged.</p>}
    </fieldset>
  );
}

function ChannelTiming(props: {
  label: string;
  mode: LiveEditChoices['opacityMode'];
  onMode: (mode: LiveEditChoices['opacityMode']) => void;
  easeLabel: string;
  help: string;
  ease: MotionEasing;
  onEase: (ease: MotionEasing) => void;
}) {
  return (
    <>
      <Choice
        label={props.label}
        value={props.mode}
        options={[
          ['keep', "Keep each recipe's setting"],
          ['set', 'Set independent easing'],
          ['inherit', 'Inherit geometry easing'],
        ]}
        onChange={props.onMode}
      />
      {props.mode === 'set' && <MotionEasingField label={props.easeLabel} help={props.help} value={props.ease} onChange={props.onEase} />}
    </>
  );
}

function KeyEditors({ snapshot, row, index, at, choices, change }: { snapshot: Project; row: EditRow; index: number; at: number; choices: LiveEditChoices; change: Change }) {
  const span = row.span;
  const [a, b] = endShapes(snapshot, row);
  const offered = offeredKeyProperties(snapshot, row);
  const stops = a && b ? matchedStartStops(a, b, span) : undefined;
  return (
    <>
      {offered.map((info) => (
        <KeyEditorSection key={info.property} span={span} info={info} index={index} at={at} choices={choices} change={change} />
      ))}
      {stops && <GradientKeys span={span} stops={stops} index={index} at={at} choices={choices} change={change} />}
    </>
  );
}

/** The interval of a key track whose easing to change, named by the frame it ends at; the pick brings that interval's saved easing. */
function IntervalChoice(props: {
  label: string;
  span: LiveMotionSpan;
  ends: readonly number[];
  eases: readonly MotionEasing[] | undefined;
  offset: number;
  onPick: (offset: number, ease: MotionEasing) => void;
}) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <select
        aria-label={props.label}
        value={String(props.offset)}
        onChange={(event) => {
          const offset = Number(event.currentTarget.value);
          props.onPick(offset, intervalEase(props.ends, props.eases, offset));
        }}
      >
        <option value="-1">Keep interval timing</option>
        {props.ends.map((end) => (
          <option key={end} value={String(end)}>{`Frame ${props.span.start + end + 1}`}</option>
        ))}
      </select>
    </label>
  );
}

/** The frame of a key to set or remove: inside the span, after its first frame; text that is not a whole number is ignored. */
function KeyFrameField(props: { label: string; span: LiveMotionSpan; frame: number; onFrame: (frame: number) => void }) {
  return (
    <NumberField
      label={props.label}
      value={props.frame}
      min={props.span.start + 2}
      max={props.span.end}
      step={1}
      onInput={(text) => {
        const frame = wholeNumberOf(text);
        if (frame !== undefined) props.onFrame(frame);
      }}
    />
  );
}

function GradientKeys({ span, stops, index, at, choices, change }: { span: LiveMotionSpan; stops: GradientStop[]; index: number; at: number; choices: LiveEditChoices; change: Change }) {
  const editor = gradientEditorOf(choices, index, at);
  const set = (next: Partial<typeof editor>) => change({ gradient: { ...editor, ...next } });
  const track = span.gradientColorTracks?.find((entry) => entry.stop === editor.stop);
  const ends = track ? intervalEnds(span, track.keys.map((key) => key.offset)) : [];
  return (
    <FoldedDetails class="live-edit-key-editor" summary="Gradient stop color keys">
      <p class="hint">Enable Paint colors to key a matched stop. Stops at the same offset are listed separately in gradient order.</p>
      <label class="field">
        <span>Gradient stop</span>
        <select
          aria-label="Gradient stop"
          value={String(editor.stop)}
          onChange={(event) => set({ stop: Number(event.currentTarget.value), owner: index, interval: { offset: -1, owner: index, ease: 'linear' } })}
        >
          <option value="-1">Choose a stop</option>
          {stops.map((stop, at) => (
            <option key={at} value={String(at)}>{`Stop ${at + 1} · ${Math.round(stop.offset * 1000) / 10}% · ${stop.color}`}</option>
          ))}
        </select>
      </label>
      {track && (
        <>
          <IntervalChoice
            label="Gradient interval ending at"
            span={span}
            ends={ends}
            eases={track.eases}
            offset={editor.interval.offset}
            onPick={(offset, ease) => set({ interval: { offset, owner: index, ease } })}
          />
          {editor.interval.offset >= 0 && (
            <MotionEasingField
              label="Gradient interval easing"
              help="This curve controls the selected property between these two keys."
              value={editor.interval.ease}
              onChange={(ease) => set({ interval: { ...editor.interval, ease } })}
            />
          )}
          <div class="live-edit-keys">
            {track.keys.map((key) => (
              <button type="button" key={key.offset} onClick={() => set({ action: 'set', owner: index, frame: span.start + key.offset + 1, value: key.color })}>
                {`Frame ${span.start + key.offset + 1} · ${key.color}`}
              </button>
            ))}
          </div>
        </>
      )}
      {editor.stop >= 0 && (
        <Choice
          label="Gradient key action"
          value={editor.action}
          options={[
            ['keep', 'Keep saved keys'],
            ['set', 'Set key'],
            ['delete', 'Remove key'],
            ['clear', "Remove this stop's track"],
          ]}
          onChange={(action) => set({ action, owner: index, frame: keyFrameWithin(span, editor.frame) })}
        />
      )}
      {(editor.action === 'set' || editor.action === 'delete') && (
        <KeyFrameField label="Gradient key frame" span={span} frame={editor.frame} onFrame={(frame) => set({ frame })} />
      )}
      {editor.action === 'set' && (
        <label class="field">
          <span>Gradient key color</span>
          <input type="color" aria-label="Gradient key color" value={editor.value} onInput={(event) => set({ value: event.currentTarget.value })} />
        </label>
      )}
    </FoldedDetails>
  );
}

function KeyEditorSection({
  span,
  info,
  index,
  at,
  choices,
  change,
}: {
  span: LiveMotionSpan;
  info: (typeof KEY_PROPERTIES)[number];
  index: number;
  at: number;
  choices: LiveEditChoices;
  change: Change;
}) {
  const property = info.property as KeyProperty;
  const record = span as unknown as Record<string, unknown>;
  const stored = (record[info.list] as { offset: number; value?: number; color?: string }[] | undefined) ?? [];
  const storedEases = record[info.eases] as MotionEasing[] | undefined;
  const editor = keyEditorOf(choices, property, info.color, index, at);
  const interval = intervalChoiceOf(choices, property, index);
  const setEditor = (next: Partial<typeof editor>) => change({ keys: { ...choices.keys, [property]: { ...editor, ...next } } });
  const chooseAction = (action: KeyAction) => setEditor({ action, owner: index, frame: keyFrameWithin(span, editor.frame) });
  const ends = intervalEnds(span, stored.map((key) => key.offset));
  const title = info.color ? `${info.label} color keys` : `${info.label}${property === 'x' || property === 'y' ? ' position keys' : ' keys'}`;
  const note = info.color
    ? `Enable ${property === 'stroke' ? 'Stroke color' : 'Paint colors'} in Interpolation options. Choose an interval to change the blend timing.`
    : CHANNEL_NOTES[property];
  const valueLabel = `${info.label}${property === 'rotation' ? ' (degrees)' : isPercentProperty(property) ? ' (%)' : ' coordinate'}`;
  const children: ComponentChildren[] = [];
  if (stored.length > 0) {
    children.push(
      <IntervalChoice
        key="interval"
        label={`${info.label} interval ending at`}
        span={span}
        ends={ends}
        eases={storedEases}
        offset={interval.offset}
        onPick={(offset, ease) => change({ intervals: { ...choices.intervals, [property]: { offset, owner: index, ease } } })}
      />,
    );
    if (interval.offset >= 0) {
      children.push(
        <MotionEasingField
          key="ease"
          label={`${info.label} interval easing`}
          help="This curve controls the selected property between these two keys."
          value={interval.ease}
          onChange={(ease) => change({ intervals: { ...choices.intervals, [property]: { ...interval, ease } } })}
        />,
      );
    }
    children.push(
      <div class="live-edit-keys" key="keys">
        {stored.map((key) => (
          <button
            type="button"
            key={key.offset}
            onClick={() =>
              setEditor({
                action: 'set',
                owner: index,
                frame: span.start + key.offset + 1,
                value: keyEditorValue(property, info.color, key),
              })
            }
          >{`Frame ${span.start + key.offset + 1} · ${shownKeyValue(property, info.color, key)}`}</button>
        ))}
      </div>,
    );
  }
  return (
    <FoldedDetails class="live-edit-key-editor" summary={title}>
      <p class="hint">{note}</p>
      {children}
      <Choice
        label={`${info.label} key action`}
        value={editor.action}
        options={[
          ['keep', 'Keep saved keys'],
          ['set', 'Set key'],
          ['delete', 'Remove key'],
          ['clear', `Remove ${property} key track`],
        ]}
        onChange={chooseAction}
      />
      {(editor.action === 'set' || editor.action === 'delete') && (
        <KeyFrameField label={`${info.label} key frame`} span={span} frame={editor.frame} onFrame={(frame) => setEditor({ frame })} />
      )}
      {editor.action === 'set' &&
        (info.color ? (
          <label class="field">
            <span>{`${info.label} key color`}</span>
            <input type="color" aria-label={`${info.label} key color`} value={editor.value} onInput={(event) => setEditor({ value: event.currentTarget.value })} />
          </label>
        ) : (
          <NumberField
            label={valueLabel}
            value={editor.value}
            min={property === 'opacity' ? 0 : undefined}
            max={property === 'opacity' ? 100 : undefined}
            onInput={(value) => setEditor({ value })}
          />
        ))}
    </FoldedDetails>
  );
}
