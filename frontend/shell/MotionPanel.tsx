// The Motion panel: "Motion in-betweens" writes generated keys, "Remembered
// basic motion" creates and maintains remembered spans and edits their saved
// channels, with the easing, rotation and path controls both groups share.
import { useRef, useState } from 'preact/hooks';
import type { MotionEasing } from '../document/easing';
import { keyAtFrame } from '../document/project';
import type { Shape } from '../document/records';
import { selectedFrames } from '../timeline/timelineState';
import { BoneRigFields } from './BoneRigFields';
import { NodePairEditor } from './NodePairEditor';
import { RememberedPreview } from './RememberedPreview';
import { stagePathEditing } from './stagePath';
import { stageHintView, stageNodeHints } from './stageNodeHints';
import { MotionEasingField } from '../live-motion/MotionEasingField';
import { Check, PathControl, RotationControl, TextInput, WholeNumber, type PathEndpoints } from './MotionControls';
import { usePropertyPanel } from './PropertiesSidebar';
import { NumberField } from './SelectionPanels';
import {
  commandTracks,
  nodePairAlignment,
  nodePairMatching,
  initialMotionPanelFields,
  intervalEditorLists,
  OPTION_ROWS,
  ORDERED_GROUPS_LABEL,
  REMEMBERED_COMMANDS,
  runChannelCommand,
  runGenerateCommand,
  runPaintCreation,
  runRememberedCommand,
  savedEaseTexts,
  type ChannelCommand,
  type MotionPanelFields,
  type NodeMode,
  type OptionFields,
} from '../timeline/motionPanelCommands';
import { anyDialogOpen, stageGesture, working, type ShellState } from './shellState';
import { motionPanelExclusion } from './editorMode';

/** Busy states in which motion commands are ignored: work, a gesture, playback, a dialog or a live view. */
export function motionPanelBusy(shell: ShellState): boolean {
  return (
    working(shell) ||
    stageGesture(shell) ||
    anyDialogOpen(shell) ||
    shell.mode.excludes(motionPanelExclusion).value ||
    shell.current.value.state.liveMotionView.value
  );
}

declare module '../document/editorStore' {
  interface EditorStageView {
    /** The Motion panel's fields, kept per document tab for the session. */
    motionPanel?: MotionPanelFields;
  }
}

function OptionChecks({ group, fields, onChange }: { group: 'generation' | 'remembered'; fields: OptionFields; onChange: (fields: OptionFields) => void }) {
  return (
    <>
      {OPTION_ROWS.map(([field, generation, remembered]) => {
        const label = group === 'generation' ? generation : remembered;
        if (label === null) return null;
        return <Check key={field} label={label} checked={fields.flags[field] === true} onChange={(on) => onChange({ ...fields, flags: { ...fields.flags, [field]: on } })} />;
      })}
      <Check label={ORDERED_GROUPS_LABEL} checked={fields.orderedGroups} onChange={(on) => onChange({ ...fields, orderedGroups: on })} />
      <TextInput label="Gradient group pairs" value={fields.gradientPairs} placeholder="0:0, 1:1 or auto" onCommit={(text) => onChange({ ...fields, gradientPairs: text })} />
    </>
  );
}

const NODE_MODES: [NodeMode, string][] = [
  ['straight', 'Match straight contour nodes'],
  ['curved', 'Match curved Bezier nodes'],
  ['distance', 'Match curved nodes by distance'],
];

function CorrespondenceFields({
  shell,
  fields,
  set,
  endpoints,
}: {
  shell: ShellState;
  fields: MotionPanelFields;
  set: (change: Partial<MotionPanelFields>) => void;
  endpoints: PathEndpoints;
}) {
  const value = fields.correspondence;
  const [visual, setVisual] = useState(false);
  const [onStage, setOnStage] = useState(false);
  const change = (next: Partial<typeof value>) => set({ correspondence: { ...value, ...next } });
  return (
    <fieldset class="motion-control">
      <legend>Contour correspondence</legend>
      <WholeNumber label="End contour start offset" value={value.startOffset} onCommit={(startOffset) => change({ startOffset })} />
      <TextInput label="Per-contour offsets (optional)" value={value.perContourOffsets} onCommit={(perContourOffsets) => change({ perContourOffsets })} />
      <Check label="Reverse end node matching" checked={value.reverseEnd} onChange={(reverseEnd) => change({ reverseEnd })} />
      <TextInput label="Per-contour directions (optional)" value={value.perContourDirections} onCommit={(perContourDirections) => change({ perContourDirections })} />
      <TextInput label="End contour order (optional)" value={value.contourOrder} onCommit={(contourOrder) => change({ contourOrder })} />
      {NODE_MODES.map(([mode, label]) => (
        <Check key={mode} label={label} checked={value.nodeMode === mode} onChange={(on) => change({ nodeMode: on ? mode : '' })} />
      ))}
      <TextInput label="Interior node pairs" value={value.nodePairs} placeholder="1:2, 3:4" onCommit={(nodePairs) => change({ nodePairs })} />
      <Check label="Choose node pairs visually" checked={visual} onChange={setVisual} />
      <Check label="Edit node hints on stage" checked={onStage} onChange={setOnStage} />
      {(visual || onStage) && (
        <NodePairEditor
          inPanel={visual}
          stage={onStage ? { hints: stageNodeHints(shell), view: stageHintView(shell).value } : undefined}
          start={endpoints.start}
          end={endpoints.end}
          alignment={() => nodePairAlignment(value)}
          matching={nodePairMatching(value)}
          text={value.nodePairs}
          onText={(nodePairs) => change({ nodePairs })}
        />
      )}
    </fieldset>
  );
}

type KeyAxis = 'x' | 'y';

/** The remembered key editors: position, scale, rotation and shear, opacity and colour keys, and the easing overrides. */
function KeyEditors({ run, fields }: { run: (command: ChannelCommand) => void; fields: MotionPanelFields }) {
  const [position, setPosition] = useState({ axis: 'x' as KeyAxis, frame: 2, value: 0 });
  const [scale, setScale] = useState({ axis: 'x' as KeyAxis, frame: 2, value: 1 });
  const [turn, setTurn] = useState({ property: 'rotation' as 'rotation' | 'shear', frame: 2, value: 0 });
  const [opacity, setOpacity] = useState({ frame: 2, percent: 100 });
  const [color, setColor] = useState({ property: 'fill' as 'fill' | 'stroke' | 'stop', stop: 1, frame: 2, color: '#000000' });
  const axisSelect = (label: string, value: KeyAxis, onChange: (axis: KeyAxis) => void) => (
    <label class="field">
      <span>{label}</span>
      <select aria-label={label} value={value} onChange={(event) => onChange(event.currentTarget.value as KeyAxis)}>
        <option value="x">X</option>
        <option value="y">Y</option>
      </select>
    </label>
  );
  const colorProperty = color.property === 'stop' ? color.stop - 1 : color.property;
  return (
    <fieldset class="motion-control">
      <legend>Remembered keys</legend>
      {axisSelect('Remembered position axis', position.axis, (axis) => setPosition({ ...position, axis }))}
      <WholeNumber label="Remembered position key frame" min={1} value={position.frame} onCommit={(frame) => setPosition({ ...position, frame })} />
      <NumberField label="Document coordinate" value={position.value} onCommit={(value) => setPosition({ ...position, value })} />
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'position', axis: position.axis, frame: position.frame, value: position.value })}>Set remembered position key</button>
        <button type="button" onClick={() => run({ kind: 'position', axis: position.axis, frame: position.frame, value: null })}>Remove remembered position key</button>
      </div>
      {axisSelect('Remembered scale axis', scale.axis, (axis) => setScale({ ...scale, axis }))}
      <WholeNumber label="Remembered scale key frame" min={1} value={scale.frame} onCommit={(frame) => setScale({ ...scale, frame })} />
      <NumberField label="Scale factor" value={scale.value} onCommit={(value) => setScale({ ...scale, value })} />
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'scale', axis: scale.axis, frame: scale.frame, value: scale.value })}>Set remembered scale key</button>
        <button type="button" onClick={() => run({ kind: 'scale', axis: scale.axis, frame: scale.frame, value: null })}>Remove remembered scale key</button>
      </div>
      <label class="field">
        <span>Remembered transform property</span>
        <select aria-label="Remembered transform property" value={turn.property} onChange={(event) => setTurn({ ...turn, property: event.currentTarget.value as 'rotation' | 'shear' })}>
          <option value="rotation">Rotation</option>
          <option value="shear">Shear</option>
        </select>
      </label>
      <WholeNumber label="Remembered transform key frame" min={1} value={turn.frame} onCommit={(frame) => setTurn({ ...turn, frame })} />
      <NumberField label="Remembered transform value" value={turn.value} onCommit={(value) => setTurn({ ...turn, value })} />
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'turn', property: turn.property, frame: turn.frame, value: turn.value })}>Set remembered transform key</button>
        <button type="button" onClick={() => run({ kind: 'turn', property: turn.property, frame: turn.frame, value: null })}>Remove remembered transform key</button>
      </div>
      <WholeNumber label="Remembered opacity key frame" min={1} value={opacity.frame} onCommit={(frame) => setOpacity({ ...opacity, frame })} />
      <NumberField label="Remembered key opacity (%)" value={opacity.percent} min={0} max={100} onCommit={(percent) => setOpacity({ ...opacity, percent })} />
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'opacity', frame: opacity.frame, percent: opacity.percent })}>Set remembered opacity key</button>
        <button type="button" onClick={() => run({ kind: 'opacity', frame: opacity.frame, percent: null })}>Remove remembered opacity key</button>
      </div>
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'opacityEasing', ease: fields.opacityEase })}>Apply opacity easing to remembered motion</button>
        <button type="button" onClick={() => run({ kind: 'opacityEasing', ease: null })}>Remove remembered opacity override</button>
      </div>
      <label class="field">
        <span>Remembered color property</span>
        <select aria-label="Remembered color property" value={color.property} onChange={(event) => setColor({ ...color, property: event.currentTarget.value as 'fill' | 'stroke' | 'stop' })}>
          <option value="fill">Solid fill</option>
          <option value="stroke">Stroke</option>
          <option value="stop">Gradient stop</option>
        </select>
      </label>
      {color.property === 'stop' && <WholeNumber label="Gradient stop" min={1} value={color.stop} onCommit={(stop) => setColor({ ...color, stop })} />}
      <WholeNumber label="Remembered color key frame" min={1} value={color.frame} onCommit={(frame) => setColor({ ...color, frame })} />
      <label class="field">
        <span>Remembered key color</span>
        <input type="color" aria-label="Remembered key color" value={color.color} onChange={(event) => setColor({ ...color, color: event.currentTarget.value })} />
      </label>
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'color', property: colorProperty, frame: color.frame, color: color.color })}>Set remembered color key</button>
        <button type="button" onClick={() => run({ kind: 'color', property: colorProperty, frame: color.frame, color: null })}>Remove remembered color key</button>
      </div>
      <div class="button-row">
        <button type="button" onClick={() => run({ kind: 'paintEasing', ease: fields.paintEase })}>Apply paint easing to remembered motion</button>
        <button type="button" onClick={() => run({ kind: 'paintEasing', ease: null })}>Remove remembered paint override</button>
      </div>
    </fieldset>
  );
}

/** One interval easing editor per channel key list of the selected span. */
function IntervalEditors({ shell, run }: { shell: ShellState; run: (command: ChannelCommand) => void }) {
  const store = shell.current.value;
  const range = selectedFrames(store);
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === store.state.activeLayerId.value);
  const span = layer?.motionSpans?.find((candidate) => candidate.start === range.start && candidate.end === range.end);
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const [eases, setEases] = useState<Record<string, MotionEasing>>({});
  if (!span) return null;
  const lists = intervalEditorLists(span);
  return (
    <>
      {lists.map((list) => {
        const offset = chosen[list.id] ?? list.closing[0];
        const index = list.closing.indexOf(offset);
        const ease = eases[list.id] ?? list.eases[index] ?? 'linear';
        const lower = list.name.toLowerCase();
        return (
          <fieldset class="motion-control" key={list.id}>
            <legend>{list.stop === undefined ? `${list.name} interval easing` : `${list.name} ${list.stop} interval easing`}</legend>
            <label class="field">
              <span>Interval ending at</span>
              <select aria-label={`${list.stop === undefined ? list.name : `${list.name} ${list.stop}`} Interval ending at`} value={String(offset)} onChange={(event) => setChosen({ ...chosen, [list.id]: Number(event.currentTarget.value) })}>
                {list.closing.map((entry) => (
                  <option key={entry} value={String(entry)}>{`Frame ${span.start + entry + 1}`}</option>
                ))}
              </select>
            </label>
            <MotionEasingField label={`${list.name} interval easing`} value={ease} onChange={(next) => setEases({ ...eases, [list.id]: next })} />
            <button type="button" onClick={() => run({ kind: 'interval', axis: list.axis, name: lower, frame: span.start + offset + 1, ease })}>{`Apply ${lower} interval easing`}</button>
          </fieldset>
        );
      })}
    </>
  );
}

const openPathsOfKey = new WeakMap<readonly Shape[], readonly Shape[]>();

/** The open paths and curves among a key's shapes; kept for a frozen key, since the panel asks again on every frame shown. */
function openPaths(shapes: readonly Shape[]): readonly Shape[] {
  let found = openPathsOfKey.get(shapes);
  if (!found) {
    found = shapes.filter((shape) => (shape.kind === 'path' || shape.kind === 'bezier') && shape.closed !== true);
    if (Object.isFrozen(shapes)) openPathsOfKey.set(shapes, found);
  }
  return found;
}

function pathEndpoints(shell: ShellState): PathEndpoints {
  const store = shell.current.value;
  const project = store.state.document.value;
  const range = selectedFrames(store);
  const layer = project.layers.find((candidate) => candidate.id === store.state.activeLayerId.value);
  const items = (frame: number): readonly Shape[] | undefined => (layer ? layer.keys.find((key) => key.frame === frame)?.shapes : undefined);
  const frame = store.state.frame.value;
  const guides = project.layers
    .filter((candidate) => candidate.visible)
    .flatMap((candidate) => openPaths(keyAtFrame(candidate, frame).shapes));
  const startItems = items(range.start);
  const endItems = items(range.end);
  return { start: startItems?.[0], end: endItems?.[0], startItems, endItems, guides };
}

function MotionPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const [fields, setFieldsState] = useState<MotionPanelFields>(() => store.editor.stageView.motionPanel ?? initialMotionPanelFields());
  const counter = useRef(0);
  const [previewOpen, setPreviewOpen] = useState(false);
  const set = (change: Partial<MotionPanelFields>) => {
    counter.current += 1;
    const next = { ...fields, ...change };
    store.editor.stageView.motionPanel = next;
    setFieldsState(next);
  };
  const busy = () => motionPanelBusy(shell);
  const runChannel = (command: ChannelCommand) =>
    runChannelCommand(store, command, { fieldsCounter: () => counter.current, checkedLayers: fields.checkedLayers, busy, page: globalThis.document });
  const range = selectedFrames(store);
  const tracks = commandTracks(store, fields.checkedLayers);
  const [opacityText, paintText] = savedEaseTexts(store.state.document.value, tracks, range.start, range.end);
  const endpoints = pathEndpoints(shell);
  const rememberedButton = (id: (typeof REMEMBERED_COMMANDS)[number][0]) => {
    const entry = REMEMBERED_COMMANDS.find(([command]) => command === id)!;
    return (
      <button
        type="button"
        key={id}
        onClick={() =>
          id === 'create' && fields.separatePaint
            ? runPaintCreation(store, () => store.editor.stageView.motionPanel ?? fields, { fieldsCounter: () => counter.current, busy, page: globalThis.document })
            : runRememberedCommand(store, id, fields, busy())
        }
      >
        {entry[1]}
      </button>
    );
  };
  return (
    <div class="motion-panel">
      <BoneRigFields shell={shell} busy={busy} />
      <MotionEasingField label="Motion easing" value={fields.ease} onChange={(ease) => set({ ease })} />
      <RotationControl value={fields.rotation} onChange={(rotation) => set({ rotation })} />
      <PathControl value={fields.path} endpoints={endpoints} rotation={fields.rotation} stage={stagePathEditing(shell)} onChange={(path) => set({ path })} />
      <CorrespondenceFields shell={shell} fields={fields} set={set} endpoints={endpoints} />
      <fieldset class="motion-group">
        <legend>Motion in-betweens</legend>
        <OptionChecks group="generation" fields={fields.generation} onChange={(generation) => set({ generation })} />
        <div class="button-row">
          <button type="button" onClick={() => runGenerateCommand(store, fields, false, busy())}>
            Generate motion in-betweens
          </button>
          <button type="button" onClick={() => runGenerateCommand(store, fields, true, busy())}>
            Generate motion on selected layers
          </button>
        </div>
      </fieldset>
      <fieldset class="motion-group">
        <legend>Remembered basic motion</legend>
        <Check label="Automatically refresh remembered endpoints this session" checked={shell.refreshAllEndpoints.value} onChange={(on) => (shell.refreshAllEndpoints.value = on)} />
        <Check label="Remembered motion on checked layers" checked={fields.checkedLayers} onChange={(checkedLayers) => set({ checkedLayers })} />
        <OptionChecks group="remembered" fields={fields.remembered} onChange={(remembered) => set({ remembered })} />
        <Check label="Capture current contour alignment, node hints and resampling" checked={fields.captureCorrespondence} onChange={(captureCorrespondence) => set({ captureCorrespondence })} />
        <Check label="Remember current motion path" checked={fields.rememberPath} onChange={(rememberPath) => set({ rememberPath })} />
        <Check label="Remember current rotation and groups" checked={fields.rememberRotation} onChange={(rememberRotation) => set({ rememberRotation })} />
        <Check label="Use separate opacity easing for new remembered recipes" checked={fields.separateOpacity} onChange={(separateOpacity) => set({ separateOpacity })} />
        <MotionEasingField label="Remembered opacity easing" value={fields.opacityEase} onChange={(opacityEase) => set({ opacityEase })} />
        <Check label="Use separate paint easing for new remembered recipes" checked={fields.separatePaint} onChange={(separatePaint) => set({ separatePaint })} />
        <MotionEasingField label="Remembered paint easing" value={fields.paintEase} onChange={(paintEase) => set({ paintEase })} />
        <p class="hint" role="status">{opacityText}</p>
        <p class="hint" role="status">{paintText}</p>
        <div class="button-row">{(['create', 'refresh', 'ease', 'rotation', 'path', 'removePath', 'detach', 'reverse'] as const).map(rememberedButton)}</div>
        <Check label="Automatically refresh this saved range" checked={fields.rangeAutoRefresh} onChange={(rangeAutoRefresh) => set({ rangeAutoRefresh })} />
        {rememberedButton('autoRefresh')}
        <WholeNumber label="New span or chain frame count" min={3} value={fields.retimeFrames} onCommit={(retimeFrames) => set({ retimeFrames })} />
        <TextInput label="Per-span frame counts" value={fields.spanFrameCounts} onCommit={(spanFrameCounts) => set({ spanFrameCounts })} />
        <Check label="Shift following keys and remembered spans" checked={fields.shiftFollowing} onChange={(shiftFollowing) => set({ shiftFollowing })} />
        {rememberedButton('retime')}
        <WholeNumber label="Move span or connected chain to frame" min={1} value={fields.destinationFrame} onCommit={(destinationFrame) => set({ destinationFrame })} />
        <label class="field">
          <span>Destination track</span>
          <select aria-label="Destination track" value={fields.destinationTrack} onChange={(event) => set({ destinationTrack: event.currentTarget.value })}>
            <option value="">Same track</option>
            {store.state.document.value.layers.map((layer) => (
              <option key={layer.id} value={layer.id}>
                {layer.name}
              </option>
            ))}
          </select>
        </label>
        <div class="button-row">{(['move', 'exchange'] as const).map(rememberedButton)}</div>
        <WholeNumber label="Promote interior frame" min={1} value={fields.promoteFrame} onCommit={(promoteFrame) => set({ promoteFrame })} />
        <Check label="Preserve simple trajectory when splitting (including supported paths)" checked={fields.preserveSimple} onChange={(preserveSimple) => set({ preserveSimple })} />
        <div class="button-row">{(['split', 'promote'] as const).map(rememberedButton)}</div>
        <TextInput label="Preserved cut frames" value={fields.cutFrames} placeholder="5, 9" onCommit={(cutFrames) => set({ cutFrames })} />
        {rememberedButton('subdivide')}
        {previewOpen ? (
          <RememberedPreview store={store} tracks={tracks} busy={busy} onClose={() => setPreviewOpen(false)} />
        ) : (
          <button type="button" onClick={() => !busy() && setPreviewOpen(true)}>
            Preview remembered motion…
          </button>
        )}
        <KeyEditors run={runChannel} fields={fields} />
        <IntervalEditors shell={shell} run={runChannel} />
      </fieldset>
    </div>
  );
}

export function MotionPanelRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('motion', { heading: 'MOTION', blocked: null, render: () => <MotionPanel shell={shell} /> });
  return null;
}
