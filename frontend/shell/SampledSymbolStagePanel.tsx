// The sampled symbol stage inside the symbol timeline dialog: a 540 × 330
// canvas showing the symbol's artwork as sampled at the current frame, an
// artwork list, and the pose editor of the picked unit or complete group.
// Typed or dragged pose drafts stay unapplied until a Preview shows them or a
// publish button promotes the pose through the stage's admission; the draft
// of the dialog changes only there.
import { useEffect, useRef, useState } from 'preact/hooks';
import { SAMPLED_STAGE } from '../symbols/sampledSymbol';
import { groupPivotHelp } from '../symbols/sampledSymbolRoutes';
import { DEFAULT_POSE, ORIGINAL_POSE, offsetDragHelp, type PoseDrafts } from '../symbols/sampledSymbolView';
import { SampledPoseFields, type PoseCanvasOptions } from './SampledPoseFields';
import { SampledSymbolSelectionPanel } from './SampledSymbolSelectionPanel';
import { Check, SampledSymbolTargetEditors, useSampledTargets } from './SampledSymbolTargetEditors';
import { SampledSymbolRouteEditors } from './SampledSymbolRouteEditors';
import { createSampledStageSession, endDrag, groupChoice, NO_CANVAS_OPTIONS, paint, refuse, watchCanvas, type Proposal, type SampledStagePanelProps, type SampledStageSession } from './sampledStageSession';

export function SampledSymbolStagePanel(props: SampledStagePanelProps) {
  const { stage } = props;
  const [pick, setPick] = useState('');
  const [groups, setGroups] = useState(false);
  const multiple = stage.selectionSet.value;
  const modeCounter = stage.modeCounter.value;
  const [drafts, setDrafts] = useState<PoseDrafts>({ ...DEFAULT_POSE });
  const [proposal, setProposal] = useState<Proposal | null>(null);
  const [status, setStatus] = useState('');
  const [alert, setAlert] = useState('');
  /** A raise draws the selection-set panel's handles again. */
  const [, setOverlay] = useState(0);
  const [options, setOptions] = useState<PoseCanvasOptions>(NO_CANVAS_OPTIONS);
  const sessionRef = useRef<SampledStageSession | null>(null);
  const session = (sessionRef.current ??= createSampledStageSession({ setPick, setGroups, setDrafts, setProposal, setStatus, setAlert, setOptions }));
  session.draftsNow.current = drafts;
  const ready = stage.ready.value;
  const capture = ready ? stage.capture : undefined;
  const choices = capture && !capture.disposed ? capture.choices : [];
  const scene = capture && !capture.disposed ? capture.scene : [];
  const picked = pick ? (JSON.parse(pick) as [string, string]) : undefined;
  const shownStatus = status || stage.message.value;
  const targets = useSampledTargets(session.canvas, {
    capture,
    pick,
    groups,
    multiple,
    mode: modeCounter,
    definition: props.definition,
    proposal,
    status: shownStatus,
    alert,
    setProposal,
    setStatus,
    refuse: (text) => (text ? refuse(session, new Error(text)) : setAlert('')),
    validateCandidate: (candidate) => stage.validateCandidate(candidate),
    promote: (owner, prepare, mode) => stage.admitSampledPose(owner, prepare, { mode }),
    clearCanvasOptions: () => setOptions((now) => ({ ...now, dragOffsets: false, showRotation: false, showScale: false, showSkew: false })),
    gesture: (active) => props.onGesture(active),
  });
  session.frame = { stage, props, capture, choices, scene, picked, pick, groups, multiple, modeCounter, drafts, proposal, shownStatus, alert, options, targets };
  const listed = groups ? choices.filter((choice) => groupChoice(session, choice.layerId, choice.shapeId)) : choices;
  const groupPivotEditor = targets.editors.state.value['group-pivot'];
  /** The chosen group pivot, whose help line stands in for the offsets' one. */
  const groupPivot = groupPivotEditor.target?.pick === pick ? groupPivotEditor : null;
  const { authorDrag, authorGroupDrag } = options;
  useEffect(() => paint(session));
  useEffect(() => watchCanvas(session), []);

  return (
    <fieldset class="symbol-timeline-section" onKeyDown={session.on.keyDown}>
      <legend>Sampled symbol stage</legend>
      <canvas
        ref={session.canvas}
        class="symbol-timeline-preview"
        width={SAMPLED_STAGE.width}
        height={SAMPLED_STAGE.height}
        aria-label="Sampled symbol stage"
        tabIndex={0}
        onPointerDown={session.on.pointerDown}
        onPointerMove={session.on.pointerMove}
        onPointerUp={session.on.pointerUp}
        onPointerCancel={session.on.pointerCancel}
        onLostPointerCapture={session.on.lostPointerCapture}
      />
      <p role="status">{shownStatus}</p>
      {alert && !stage.fatal.value && <p role="alert">{alert}</p>}
      {stage.fatal.value && (
        <p role="alert">
          {stage.fatal.value}
        </p>
      )}
      <div class="symbol-tools-row">
        <Check
          label="Select complete sampled symbol groups"
          checked={groups}
          onChange={(on) => {
            endDrag(session, true);
            setGroups(on);
            stage.switchMode(multiple);
            session.on.choose('');
          }}
        />
        <Check
          label="Select multiple sampled symbol units"
          checked={multiple}
          onChange={(on) => {
            endDrag(session, true);
            stage.switchMode(on);
            session.on.choose('');
          }}
        />
        <label class="field">
          <span>Sampled symbol artwork</span>
          <select aria-label="Sampled symbol artwork" value={pick} disabled={!ready} onChange={(event) => session.on.choose((event.currentTarget as HTMLSelectElement).value)}>
            <option value="">—</option>
            {listed.map((choice) => (
              <option key={`${choice.layerId}/${choice.shapeId}`} value={JSON.stringify([choice.layerId, choice.shapeId])}>
                {`${choice.layerId} / ${choice.shapeId}`}
              </option>
            ))}
          </select>
        </label>
      </div>
      {multiple && (
        <SampledSymbolSelectionPanel
          stage={stage}
          definition={props.definition}
          mode={modeCounter}
          canvas={session.canvas}
          hooks={session.selectionHooks}
          onProposal={(definition, sampled) => setProposal(definition ? { definition, ...(sampled ? { scene: sampled } : {}) } : null)}
          onRedraw={() => setOverlay((n) => n + 1)}
          onGesture={props.onGesture}
          onStatus={(text, refusal) => {
            if (text) setStatus(text);
            setAlert(refusal);
          }}
        />
      )}
      {!multiple && (
        <>
      <SampledPoseFields
        drafts={drafts}
        options={options}
        help={groupPivot && groups ? groupPivotHelp(groupPivot.options.drag, groupPivot.options.author) : offsetDragHelp(groups ? authorGroupDrag : authorDrag)}
        can={session.on.can}
        typed={session.on.typed}
        setOption={session.on.setOption}
        preview={session.on.preview}
        publish={session.on.publish}
      />
      <SampledSymbolTargetEditors targets={targets} capture={capture} pick={pick} groups={groups} />
      <SampledSymbolRouteEditors targets={targets} capture={capture} pick={pick} groups={groups} />
      <div class="symbol-tools-row">
        <button type="button" disabled={!picked} onClick={() => session.on.publish('promote')}>
          Promote sampled symbol pose
        </button>
        <button
          type="button"
          disabled={!proposal}
          onClick={() => {
            setProposal(null);
            setStatus(ORIGINAL_POSE);
          }}
        >
          Discard sampled symbol pose preview
        </button>
      </div>
        </>
      )}
    </fieldset>
  );
}
