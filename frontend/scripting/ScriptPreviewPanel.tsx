// The script preview panel: prepares a preview of the saved frame scripts,
// runs it tick by tick with the user's stops, seeks, playback commands and
// JSON input, steps through a source breakpoint, keeps a checkpoint slot and
// re-executes the retained history to verify it. It never changes the
// document: everything runs over the snapshot and sources it was given.
import { useEffect, useState } from 'preact/hooks';
import type { ProgramDiagnostic } from './compileClient';
import { EMPTY_BUTTONS, type HoverCheckpoint } from './buttonPointer';
import { previewTextFields } from './previewPanelRules';
import { capturedKey, capturesPointer, CAPTURE_LIMIT, pointerData, queuedOf } from './previewPointers';
import type { PreviewPause } from './scriptPreview';
import { CANCELLED, createPanelMemory, message, release, type Failure, type Position, type PreviewPanelContext, type ScriptPreviewPanelProps } from './scriptPreviewOperations';
import {
  CheckpointFieldset,
  DebugFieldset,
  DownloadsFieldset,
  initialFields,
  InputFieldset,
  NO_CHOICES,
  PausedScriptSection,
  PositionSection,
  PrepareSection,
  PreviewImage,
  RunFieldset,
  type PreviewChoices,
  type PreviewFields,
  type PreviewForm,
} from './ScriptPreviewSections';

export type { ScriptPreviewPanelProps, SymbolPreviewScope, SymbolStage } from './scriptPreviewOperations';

const ROLLED_BACK =
  'The batch was rolled back. The reported frame and tick identify the failed dispatch; source locations, when available, are advisory browser-stack mappings.';

export function ScriptPreviewPanel(props: ScriptPreviewPanelProps) {
  const { artwork, sources, openSource, symbol } = props;
  const [memory] = useState(createPanelMemory);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('Prepare the preview to run the saved scripts.');
  const [failed, setFailed] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [diagnostics, setDiagnostics] = useState<ProgramDiagnostic[]>([]);
  const [position, setPosition] = useState<Position | null>(null);
  const [slotAt, setSlotAt] = useState<{ frame: number; tick: number } | null>(null);
  const [pause, setPause] = useState<PreviewPause | null>(null);
  const [choices, setChoices] = useState<PreviewChoices>(NO_CHOICES);
  const [image, setImage] = useState<string | null>(null);
  const [captureNote, setCaptureNote] = useState('');
  const [press, setPress] = useState<HoverCheckpoint>(EMPTY_BUTTONS);
  const [queued, setQueued] = useState(0);
  const [fields, setFields] = useState(() => initialFields(sources));
  const form: PreviewForm = {
    fields,
    field: (name) => ({
      value: fields[name],
      onInput: (event: Event) => setFields((values) => ({ ...values, [name]: (event.currentTarget as HTMLInputElement).value })),
    }),
    set: (name, value) => setFields((values): PreviewFields => ({ ...values, [name]: value })),
  };
  /** A checkbox changed; the capture options also clear the note of a capture that stopped. */
  const choose = (name: keyof PreviewChoices, checked: boolean) => {
    setChoices((values) => ({ ...values, [name]: checked }));
    if (name === 'capturePointers' || name === 'includeTargets' || name === 'captureHover' || name === 'captureKeys') setCaptureNote('');
  };
  const stopCapture = (name: 'captureKeys' | 'capturePointers', note: string) => {
    setChoices((values) => ({ ...values, [name]: false }));
    setCaptureNote(note);
  };
  const show = (text: string, isFailure = false) => {
    setStatus(text);
    setFailed(isFailure);
  };
  const panel: PreviewPanelContext = {
    props,
    memory,
    enableSound: choices.enableSound,
    renderArtwork: choices.renderArtwork,
    runPlaced: choices.runPlaced,
    position,
    show,
    setBusy,
    setFailure,
    setPause,
    setPosition,
    setImage,
    setPress,
    setSlotAt,
    setDiagnostics,
    setQueued,
  };

  useEffect(
    () => () => {
      memory.operation?.abort(new Error(CANCELLED));
      release(memory.prepared);
    },
    [],
  );
  useEffect(() => () => void (image && URL.revokeObjectURL(image)), [image]);

  /** Records a key in the capture target: first in, first out; repeats, composition and Tab stay out. */
  const captureKey = (event: KeyboardEvent) => {
    if (!choices.captureKeys || event.repeat || event.isComposing || event.key === 'Tab') return;
    event.preventDefault();
    const entry = capturedKey(memory.queue, event);
    if (typeof entry === 'string') {
      stopCapture('captureKeys', entry);
      return;
    }
    memory.queue = [...memory.queue, entry];
    setQueued(memory.queue.length);
  };

  /** Records a pointer on the drawn image in document units: every event on its own, the pointer captured on down. */
  const capturePointer = (event: PointerEvent) => {
    if (!choices.capturePointers || !capturesPointer(event.type, choices.captureHover)) return;
    const element = event.currentTarget as HTMLImageElement;
    if (event.type === 'pointerdown') {
      event.preventDefault();
      try {
        element.setPointerCapture(event.pointerId);
      } catch {
        setCaptureNote('Pointer capture unavailable; releases outside artwork may not be recorded.');
      }
    }
    if (queuedOf(memory.queue, 'pointer') >= CAPTURE_LIMIT) {
      stopCapture('capturePointers', 'Pointer queue is full (64 events). Capture stopped; deliver or clear queued pointers.');
      return;
    }
    const box = element.getBoundingClientRect();
    const content = { left: box.left + element.clientLeft, top: box.top + element.clientTop, width: element.clientWidth, height: element.clientHeight };
    const data = pointerData(event, content, artwork);
    memory.queue = [...memory.queue, { device: 'pointer', data, image: memory.shown?.id ?? 0, targeted: choices.includeTargets }];
    setQueued(memory.queue.length);
  };

  const ready = memory.prepared !== null && !busy;
  const textFields = position ? previewTextFields(artwork, position.frame, position.state.$tavrinText) : [];
  /** Fields drawn over the image on display; the others are listed below the controls. */
  const overlaidFields = image ? textFields.filter((entry) => entry.overlay) : [];

  const edit = (frame: number, location?: { line: number; column: number }) => {
    try {
      openSource(frame, location);
    } catch (error) {
      show(message(error), true);
    }
  };

  const act = (name: 'resume' | 'step' | 'into' | 'out') => () => {
    const action = pause?.actions[name];
    if (!action) return;
    setPause(null);
    show('Running isolated scripts…');
    action();
  };

  return (
    <div class="script-preview-panel">
      <p class="script-preview-intro">
        {symbol
          ? `Runs the ${sources.length} local frame bodies of this symbol captured when the inspector opened, in isolated engines. The draft is not changed.`
          : `Runs the ${sources.length} saved main-frame bodies captured when this panel opened, in isolated engines. The document is not changed.`}
      </p>
      <PrepareSection panel={panel} busy={busy} choices={choices} choose={choose} diagnostics={diagnostics} edit={edit} />

      <p class={failed ? 'script-preview-status error' : 'script-preview-status'} role="status">
        {status}
      </p>
      {/* Above the controls, so that nothing a capture changes moves the image under a held pointer. */}
      {image && <PreviewImage panel={panel} image={image} capturing={choices.capturePointers} capturePointer={capturePointer} overlaidFields={overlaidFields} ready={ready} />}
      {failure && (
        <div class="script-preview-failure">
          <button type="button" onClick={() => edit(failure.frame, failure.location)}>{`Edit failing frame ${failure.frame + 1} source`}</button>
          <p>{ROLLED_BACK}</p>
        </div>
      )}
      {busy && (
        <button type="button" class="script-preview-cancel" onClick={() => memory.operation?.abort(new Error(CANCELLED))}>
          Cancel
        </button>
      )}

      {pause && <PausedScriptSection pause={pause} sources={sources} symbolScope={symbol !== undefined} act={act} />}
      <RunFieldset panel={panel} ready={ready} form={form} />
      <InputFieldset
        panel={panel}
        ready={ready}
        form={form}
        captureKeys={choices.captureKeys}
        choose={choose}
        captureKey={captureKey}
        queued={queued}
        captureNote={captureNote}
        textFields={textFields}
        overlaidFields={overlaidFields}
      />
      <DebugFieldset panel={panel} ready={ready} form={form} />
      <CheckpointFieldset panel={panel} ready={ready} slotAt={slotAt} />
      {!symbol && <DownloadsFieldset panel={panel} busy={busy} ready={ready} />}
      {position && <PositionSection position={position} press={press} sources={sources} />}
    </div>
  );
}
