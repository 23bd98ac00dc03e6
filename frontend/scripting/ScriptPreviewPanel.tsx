// The script preview panel: prepares a preview of the saved frame scripts,
// runs it tick by tick with the user's stops, seeks, playback commands and
// JSON input, steps through a source breakpoint, keeps a checkpoint slot and
// re-executes the retained history to verify it. It never changes the
// document: everything runs over the snapshot and sources it was given.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Project } from '../document/records';
import type { ProgramDiagnostic, ProgramSource, ProgramTimeline } from './compileClient';
import { admitRun, appendRun, copyHistory, emptyHistory, historyTicks, verifyReplay, type HostButton, type PreviewHistory } from './previewHistory';
import {
  checkpointSentence,
  positionSentence,
  previewTextFields,
  type TextFieldOverlay,
  readBreakpointLine,
  readInputJson,
  readRunToFrame,
  readSeekFrame,
  readStateCondition,
  replaySentence,
  runSentence,
  STATE_COMPARISONS,
  type StateComparison,
} from './previewPanelRules';
import { downloadBytes } from '../base/download';
import { downloadInteractiveScriptHTML, scriptFileStem } from './interactiveScriptHtml';
import { buildScriptReplay, previewScene, queryPreviewTargets, renderPreviewArtwork, stageInputs, type PreviewScene, type ReplayKind, type StageInputs } from './previewArtwork';
import type { PoseButtonState } from './scriptPoses';
import { EMPTY_BUTTONS, pointerVisual, type HoverCheckpoint } from './buttonPointer';
import {
  CAPTURE_LIMIT,
  cancelPress,
  capturesPointer,
  deliveredPointer,
  derivePress,
  nextQueued,
  pointerData,
  pressPointer,
  pressSentence,
  queuedOf,
  resolveTargets,
  type QueuedInput,
  type ShownImage,
} from './previewPointers';
import { createScriptPreviewSound, type ScriptPreviewSound, type ScriptWavReader } from './scriptPreviewSound';
import type { DebugFrame } from './runScriptFrame';
import type { ArtworkQuery } from './scriptArtworkRenderer';
import { prepareScriptPreview, type PreparedPreview, type PreviewCheckpoint, type PreviewPause, type PreviewRunOptions, type ScriptPreview } from './scriptPreview';
import { ScriptFrameExecutionError, type SessionEvent } from './scriptSession';
import type { ScriptState } from './scriptStateKit';

export interface ScriptPreviewPanelProps {
  /** A deep copy of the document, taken when the panel opened. */
  artwork: Project;
  config: ProgramTimeline;
  sources: ProgramSource[];
  /** Proves that the panel is still open and the saved sources are the ones prepared. */
  validate: () => void;
  /** Opens the script editor at a frame, at a place in its saved source when known. */
  openSource: (frame: number, location?: { line: number; column: number }) => void;
  /** Reads a project WAV through the project's audio store; absent when the project has no folder. */
  loadScriptSound?: ScriptWavReader;
  /** The "symbol" scope: a symbol timeline's local inspector, whose own callbacks prepare, draw and hit-test. */
  symbol?: SymbolPreviewScope;
}

/**
 * What the local inspector of a symbol timeline lends the panel: the preparation of the symbol's scripts in
 * its own namespace, and the drawing and hit queries of the symbol's own artwork. `artwork` is then the
 * symbol's artwork as a document; placed symbol scripts and the downloads stay in the main scope.
 */
export interface SymbolPreviewScope {
  prepare(signal: AbortSignal, allowSound: boolean): Promise<PreparedPreview>;
  /**
   * Draws the symbol at the last of the poses with the state's stage changes and the pointer's button visual;
   * `image` names the drawing for later hit queries.
   */
  draw(poses: { frame: number; tick: number }[], stage: SymbolStage, signal: AbortSignal): Promise<{ png: Blob; image: unknown }>;
  /** The buttons under points of a drawing, at its last pose (symbol units). */
  query(image: unknown, points: { x: number; y: number }[], signal: AbortSignal): Promise<ArtworkQuery>;
}

/** What the symbol scope draws over its poses: the script's stage changes and the visual of the pointer's button. */
export interface SymbolStage extends StageInputs {
  buttonState: PoseButtonState | null;
}

interface Position {
  placed: unknown[];
  frame: number;
  tick: number;
  playing: boolean;
  entryPending: boolean;
  state: ScriptState;
}

interface Prepared {
  preview: ScriptPreview;
  /** Draws the preview image after every run. */
  artworkMode: boolean;
  /** The scripted sound output and its audio context, when sound is on. */
  /** The scripted sound, with the source its WAVs are read from: the project's reader, or the files chosen when preparing. */
  sound?: { output: ScriptPreviewSound; context: AudioContext; source: ScriptWavReader | ReadonlyMap<string, Uint8Array> };
  initial: PreviewCheckpoint;
  history: PreviewHistory;
  /** The press and hover state of the scene's direct buttons. */
  press: HoverCheckpoint;
  slot?: { checkpoint: PreviewCheckpoint; history: PreviewHistory; press: HoverCheckpoint };
}

interface Failure {
  frame: number;
  location?: { line: number; column: number };
}

const CANCELLED = 'Preview operation cancelled; completed state retained.';
const CHANGED_DURING_EXPORT = 'Script preview changed during export.';
const ROLLED_BACK =
  'The batch was rolled back. The reported frame and tick identify the failed dispatch; source locations, when available, are advisory browser-stack mappings.';

const VIDEO_DEADLINE = 60_000;
const SOUND_START_MS = 10_000;
const VIDEO_SAMPLE_RATE = 48_000;

/** An audio context that runs, or the refusal after ten seconds. */
async function startAudio(): Promise<AudioContext> {
  const context = new AudioContext();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error('Script sound could not start.')), SOUND_START_MS)));
  try {
    await Promise.race([context.resume(), late]);
    if (context.state !== 'running') throw new Error('Script sound could not start.');
    return context;
  } catch (error) {
    void context.close();
    throw error instanceof Error && error.message === 'Script sound could not start.' ? error : new Error('Script sound could not start.');
  } finally {
    clearTimeout(timer);
  }
}

/** Ends a prepared preview: its runs, its voices and its audio context. */
function release(current: Prepared | null) {
  current?.preview.dispose();
  current?.sound?.output.stop();
  void current?.sound?.context.close();
}

/** Runs work under a signal that also aborts, with the refusal, after a minute. */
async function withDeadline<T>(signal: AbortSignal, refusal: string, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const limit = new AbortController();
  const forward = () => limit.abort(signal.reason);
  signal.addEventListener('abort', forward, { once: true });
  const timer = setTimeout(() => limit.abort(new Error(refusal)), VIDEO_DEADLINE);
  try {
    return await work(limit.signal);
  } catch (error) {
    throw limit.signal.aborted ? limit.signal.reason : error;
  } finally {
    clearTimeout(timer);
    signal.removeEventListener('abort', forward);
  }
}

interface RunPlan {
  ticks: number;
  options?: PreviewRunOptions;
  targeted?: boolean;
  delivered?: QueuedInput;
  /** The press state of direct buttons after this run, when a pointer is delivered. */
  buttons?: HoverCheckpoint;
}

const message = (error: unknown) => (error instanceof Error && error.message ? error.message : typeof error === 'string' ? error : 'Script preview failed.');
const positionOf = (checkpoint: PreviewCheckpoint): Position => {
  const { timeline, state, entryPending, nestedGraphics } = checkpoint.session;
  return { placed: nestedGraphics ?? [], frame: timeline.frame, tick: timeline.tick, playing: timeline.playing, entryPending, state };
};

export function ScriptPreviewPanel({ artwork, config, sources, validate, openSource, loadScriptSound, symbol }: ScriptPreviewPanelProps) {
  const prepared = useRef<Prepared | null>(null);
  const operation = useRef<AbortController | null>(null);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('Prepare the preview to run the saved scripts.');
  const [failed, setFailed] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [diagnostics, setDiagnostics] = useState<ProgramDiagnostic[]>([]);
  const [position, setPosition] = useState<Position | null>(null);
  const [slotAt, setSlotAt] = useState<{ frame: number; tick: number } | null>(null);
  const [pause, setPause] = useState<PreviewPause | null>(null);
  const [captureKeys, setCaptureKeys] = useState(false);
  const [runPlaced, setRunPlaced] = useState(false);
  const [renderArtwork, setRenderArtwork] = useState(false);
  const [enableSound, setEnableSound] = useState(false);
  /** WAV files the user chose, by the asset id of their audio link, when the project has no folder. */
  const chosenWavs = useRef(new Map<string, Uint8Array>());
  const [image, setImage] = useState<string | null>(null);
  const [captureNote, setCaptureNote] = useState('');
  const [capturePointers, setCapturePointers] = useState(false);
  const [includeTargets, setIncludeTargets] = useState(false);
  const [captureHover, setCaptureHover] = useState(false);
  const [press, setPress] = useState<HoverCheckpoint>(EMPTY_BUTTONS);
  /** The image on display and what it was drawn from; each drawing gets a new id. */
  const shown = useRef<ShownImage<unknown> | undefined>(undefined);
  const drawings = useRef(0);
  /** Captured input waiting for delivery, oldest first, one event per tick. */
  const queue = useRef<QueuedInput[]>([]);
  /** The text areas of the shown text fields, by binding. */
  const fieldAreas = useRef(new Map<string, HTMLTextAreaElement>());
  const [queued, setQueued] = useState(0);
  const [fields, setFields] = useState({
    stopFrame: '1',
    additionalStops: '',
    stopBudget: '100',
    statePath: '["score"]',
    comparison: 'equals' as StateComparison,
    stateValue: '1',
    stateBudget: '100',
    seekFrame: '1',
    inputJson: '{}',
    debugFrame: String(sources[0]?.frame ?? 0),
    breakpointLine: '1',
  });
  const field = (name: keyof typeof fields) => ({
    value: fields[name],
    onInput: (event: Event) => setFields((values) => ({ ...values, [name]: (event.currentTarget as HTMLInputElement).value })),
  });

  useEffect(
    () => () => {
      operation.current?.abort(new Error(CANCELLED));
      release(prepared.current);
    },
    [],
  );
  useEffect(() => () => void (image && URL.revokeObjectURL(image)), [image]);

  /** In artwork mode, draws the last record of the retained trajectory over the state it left. */
  async function draw(current: Prepared, signal: AbortSignal, history = current.history, buttons = current.press) {
    if (!current.artworkMode) return;
    let scene: unknown;
    let png: Blob;
    const { session } = current.preview.checkpoint();
    if (symbol) {
      const stage = { ...stageInputs(artwork, session.state), buttonState: pointerVisual(buttons) };
      ({ png, image: scene } = await symbol.draw(history.trajectory.map(({ frame, tick }) => ({ frame, tick })), stage, signal));
    } else {
      scene = previewScene(artwork, history.trajectory, session.state, pointerVisual(buttons));
      png = await renderPreviewArtwork(scene as PreviewScene, signal);
    }
    validate();
    const last = history.trajectory[history.trajectory.length - 1];
    shown.current = { id: ++drawings.current, frame: last.frame, tick: last.tick, scene };
    setImage(URL.createObjectURL(png));
  }

  const show = (text: string, isFailure = false) => {
    setStatus(text);
    setFailed(isFailure);
  };

  /** Runs one operation at a time; controls are disabled meanwhile and Cancel aborts it. */
  async function operate(work: (signal: AbortSignal) => Promise<void>) {
    if (operation.current) return;
    const controller = new AbortController();
    operation.current = controller;
    setBusy(true);
    setFailure(null);
    try {
      await work(controller.signal);
    } finally {
      operation.current = null;
      setPause(null);
      setBusy(false);
    }
  }

  const prepare = () =>
    operate(async (signal) => {
      let sound: Prepared['sound'];
      release(prepared.current);
      prepared.current = null;
      setPosition(null);
      setImage(null);
      shown.current = undefined;
      setPress(EMPTY_BUTTONS);
      setSlotAt(null);
      setDiagnostics([]);
      clearQueue();
      show('Preparing saved scripts…');
      try {
        validate();
        if (enableSound) {
          const context = await startAudio();
          sound = { context, output: createScriptPreviewSound(context, artwork, loadScriptSound ?? readChosenWav), source: loadScriptSound ?? new Map(chosenWavs.current) };
        }
        const result = symbol
          ? await symbol.prepare(signal, sound !== undefined)
          : await prepareScriptPreview(config, sources, {}, {
              allowSound: sound !== undefined,
              artwork,
              allowDirectButtons: true,
              allowNestedGraphics: runPlaced,
              validateSource: validate,
              stage: { width: artwork.width, height: artwork.height, layerCount: artwork.layers.length },
              signal,
            });
        if (!result.preview) {
          if (sound) void sound.context.close();
          setDiagnostics(result.diagnostics);
          show('Fix the saved source diagnostics before running.', true);
          return;
        }
        const initial = result.preview.checkpoint();
        prepared.current = { preview: result.preview, artworkMode: renderArtwork, sound, initial, history: emptyHistory(), press: EMPTY_BUTTONS };
        setPosition(positionOf(initial));
        await draw(prepared.current, signal);
        show('Ready. No scripts have run.');
      } catch (error) {
        if (sound && prepared.current?.sound !== sound) void sound.context.close();
        show(signal.aborted ? message(signal.reason) : message(error), true);
      }
    });

  /** Runs ticks through the preview; a failure rolls back to the checkpoint it started from. */
  const run = (build: (signal: AbortSignal) => RunPlan | Promise<RunPlan>, breakpoint?: { frame: number; line: number }) =>
    operate(async (signal) => {
      const current = prepared.current;
      if (!current) return;
      let before: PreviewCheckpoint | undefined;
      try {
        show('Running isolated scripts…');
        const { ticks, options = {}, targeted = false, delivered, buttons } = await build(signal);
        before = current.preview.checkpoint();
        const hostButtons = options.hostButtons ?? [];
        admitRun(current.history, ticks, options.seeks?.length ?? 0, options.playback?.length ?? 0, (options.events ?? []) as SessionEvent[], current.artworkMode, hostButtons);
        const runOptions: PreviewRunOptions = { ...options, signal };
        if (breakpoint) {
          runOptions.timeoutMs = 60_000;
          runOptions.breakpoint = { ...breakpoint, seek: true, onPause: (paused) => setPause(paused) };
        }
        const result = await current.preview.runWithPresentation(ticks, runOptions);
        const history = appendRun(current.history, result, hostButtons);
        await draw(current, signal, history, buttons ?? current.press);
        current.history = history;
        if (buttons) {
          current.press = buttons;
          setPress(buttons);
        }
        if (current.sound && (result.soundCues?.length ?? 0) > 0) (await current.sound.output.prepare(result.soundCues!, config.fps, signal))();
        if (delivered) {
          queue.current = queue.current.filter((entry) => entry !== delivered);
          setQueued(queue.current.length);
        }
        const { frame } = result.checkpoint.session.timeline;
        setPosition(positionOf(result.checkpoint));
        show(
          runSentence({
            frame,
            ticks: result.presentation.length - 1,
            matchedState: (result.stoppedOnState?.length ?? 0) > 0,
            stoppedAtFrame: result.stoppedAt !== undefined,
            targeted,
          }),
        );
      } catch (error) {
        const reason = signal.aborted ? signal.reason : error;
        try {
          if (before) current.preview.restore(before);
          setPosition(positionOf(current.preview.checkpoint()));
        } catch {
          // The admission refuses a closed or changed panel; the failure below says why.
        }
        show(message(reason), true);
        if (reason instanceof ScriptFrameExecutionError) setFailure({ frame: reason.frame, location: reason.sourceLocation });
      }
    });

  /** Delivers the text of a preview field, with its selection, as this tick's text input. */
  const deliverText = (binding: string, area: HTMLTextAreaElement | null) =>
    run(() => {
      const shown = position ? previewTextFields(artwork, position.frame, position.state.$tavrinText) : [];
      if (!area || !shown.some((entry) => entry.binding === binding)) throw new Error('The preview text field is no longer available.');
      const direction = area.selectionDirection === 'forward' || area.selectionDirection === 'backward' ? area.selectionDirection : 'none';
      const textInput = { binding, value: area.value, selectionStart: area.selectionStart, selectionEnd: area.selectionEnd, selectionDirection: direction } as const;
      return { ticks: 1, options: { events: [{ tick: at(), data: {}, textInput }] } };
    });

  const clearQueue = () => {
    queue.current = [];
    setQueued(0);
  };

  /** Records a key in the capture target: first in, first out; repeats, composition and Tab stay out. */
  const captureKey = (event: KeyboardEvent) => {
    if (!captureKeys || event.repeat || event.isComposing || event.key === 'Tab') return;
    event.preventDefault();
    if (event.key.length > 128 || event.code.length > 128) {
      setCaptureKeys(false);
      setCaptureNote('Unsupported keyboard key/code length. Capture stopped.');
      return;
    }
    if (queuedOf(queue.current, 'key') >= CAPTURE_LIMIT) {
      setCaptureKeys(false);
      setCaptureNote('Keyboard queue is full (64 events). Capture stopped; deliver or clear queued keys.');
      return;
    }
    const { type, key, code, altKey, ctrlKey, metaKey, shiftKey } = event;
    queue.current = [...queue.current, { device: 'key', data: { type, key, code, altKey, ctrlKey, metaKey, shiftKey } }];
    setQueued(queue.current.length);
  };

  /** A pointer as this tick's event and host-button input, with the press state of direct buttons it leads to. */
  const pointerPlan = (data: Record<string, unknown>, delivered?: QueuedInput): RunPlan => {
    const current = prepared.current!;
    const step = pressPointer(current.press, data);
    const hostButtons: HostButton[] = [{ tick: at(), pointer: step.pointer }];
    return { ticks: 1, options: { events: [{ tick: at(), data: step.data }], hostButtons }, delivered, buttons: step.press };
  };

  /** Delivers the oldest queued input of a device as this tick's event; it leaves the queue only when the tick succeeded. */
  const deliver = (device?: QueuedInput['device']) =>
    run(async (signal) => {
      const oldest = nextQueued(queue.current, device);
      if (oldest.device === 'key') return { ticks: 1, options: { events: [{ tick: at(), data: oldest.data }] }, delivered: oldest };
      await resolveTargets(queue.current, oldest, () => shown.current, (scene, points) => (symbol ? symbol.query(scene, points, signal) : queryPreviewTargets(scene as PreviewScene, points, signal)));
      return pointerPlan(deliveredPointer(oldest), oldest);
    });

  /** Records a pointer on the drawn image in document units: every event on its own, the pointer captured on down. */
  const capturePointer = (event: PointerEvent) => {
    if (!capturePointers || !capturesPointer(event.type, captureHover)) return;
    const element = event.currentTarget as HTMLImageElement;
    if (event.type === 'pointerdown') {
      event.preventDefault();
      try {
        element.setPointerCapture(event.pointerId);
      } catch {
        setCaptureNote('Pointer capture unavailable; releases outside artwork may not be recorded.');
      }
    }
    if (queuedOf(queue.current, 'pointer') >= CAPTURE_LIMIT) {
      setCapturePointers(false);
      setCaptureNote('Pointer queue is full (64 events). Capture stopped; deliver or clear queued pointers.');
      return;
    }
    const box = element.getBoundingClientRect();
    const content = { left: box.left + element.clientLeft, top: box.top + element.clientTop, width: element.clientWidth, height: element.clientHeight };
    const data = pointerData(event, content, artwork);
    queue.current = [...queue.current, { device: 'pointer', data, image: shown.current?.id ?? 0, targeted: includeTargets }];
    setQueued(queue.current.length);
  };

  /** Restores a checkpoint with its history; used by Reset and Restore. */
  const restoreTo = (checkpoint: PreviewCheckpoint, history: PreviewHistory, done: string, kept?: HoverCheckpoint) => {
    const current = prepared.current;
    if (!current || operation.current) return;
    try {
      const buttons = derivePress(history, kept);
      current.preview.restore(checkpoint);
      current.history = copyHistory(history);
      current.press = buttons;
      setPress(buttons);
      clearQueue();
      setPosition(positionOf(current.preview.checkpoint()));
      setFailure(null);
      show(done);
      if (current.artworkMode)
        void operate(async (signal) => {
          try {
            await draw(current, signal);
          } catch (error) {
            show(message(signal.aborted ? signal.reason : error), true);
          }
        });
    } catch (error) {
      show(message(error), true);
    }
  };

  const capture = () => {
    const current = prepared.current;
    if (!current || operation.current) return;
    try {
      const checkpoint = current.preview.checkpoint();
      current.slot = { checkpoint, history: copyHistory(current.history), press: current.press };
      setSlotAt({ frame: checkpoint.session.timeline.frame, tick: checkpoint.session.timeline.tick });
      show('Checkpoint captured for this prepared source snapshot.');
    } catch (error) {
      show(message(error), true);
    }
  };

  const replay = () =>
    operate(async (signal) => {
      const current = prepared.current;
      if (!current) return;
      show('Re-executing retained history…');
      try {
        derivePress(current.history, current.press);
        await verifyReplay(current.preview, current.initial, current.history, { signal, artworkMode: current.artworkMode, batch: current.sound ? 256 : 1_000 });
        const { history } = current;
        setPosition(positionOf(current.preview.checkpoint()));
        show(replaySentence(historyTicks(history), history.seeks.length, history.events.length, history.playback.length));
      } catch (error) {
        show(message(signal.aborted ? signal.reason : error), true);
      }
    });

  /** The admission check as an export sees it: any change refuses the file. */
  const exportCheck = () => {
    try {
      validate();
    } catch {
      throw new Error(CHANGED_DURING_EXPORT);
    }
  };

  /** A replay with sound is saved only while the WAVs its sound was recorded from are still the ones offered. */
  const recordedSoundCheck = (current: Prepared) => {
    const source = current.sound?.source;
    if (!source || current.history.soundCues.length === 0) return;
    const kept = source instanceof Map ? [...source].every(([id, bytes]) => chosenWavs.current.get(id) === bytes) : source === loadScriptSound;
    if (!kept) throw new Error('The recorded sound source is no longer available.');
  };

  /** Builds and downloads the interactive page of the saved scripts; needs no prepared preview. */
  const downloadInteractive = () =>
    operate(async (signal) => {
      try {
        exportCheck();
        show(await downloadInteractiveScriptHTML(artwork, { signal, validate: exportCheck, status: (text) => show(text) }));
      } catch (error) {
        show(message(signal.aborted ? signal.reason : error), true);
      }
    });

  const audioLinks = (artwork.libraryLinks ?? []).filter((link) => link.kind === 'audio');
  /** Reads the WAV the user chose for an audio link. */
  const readChosenWav: ScriptWavReader = async (_path, _signal, assetId) => {
    const bytes = chosenWavs.current.get(assetId);
    if (!bytes) throw new Error(`Choose the WAV for ${audioLinks.find((link) => link.id === assetId)?.name ?? assetId}.`);
    return bytes;
  };
  const scriptedSymbols = !symbol && (artwork.symbols ?? []).some((symbol) => (symbol.timeline?.frameScripts ?? []).length > 0);
  /** Verifies the retained history tick by tick, then builds and downloads its replay. */
  const downloadReplay = (kind: ReplayKind) =>
    operate(async (signal) => {
      const current = prepared.current;
      if (!current) return;
      try {
        const ticks = historyTicks(current.history);
        if (!current.artworkMode || ticks < 1) throw new Error('Complete a scene script preview with detached artwork before exporting.');
        show('Verifying script replay for export…');
        derivePress(current.history, current.press);
        await verifyReplay(current.preview, current.initial, current.history, { signal, batch: 1, artworkMode: true });
        const { trajectory, textChanges, soundCues } = current.history;
        const wave =
          current.sound && soundCues.length > 0 ? await current.sound.output.bakeReplay(soundCues, config.fps, ticks, signal, kind === 'WebM' ? VIDEO_SAMPLE_RATE : undefined) : undefined;
        const build = (within: AbortSignal) => buildScriptReplay(kind, artwork, trajectory, textChanges, wave, within, exportCheck);
        const file = kind === 'WebM' ? await withDeadline(signal, 'Script replay video timed out.', build) : await build(signal);
        exportCheck();
        recordedSoundCheck(current);
        downloadBytes(new Uint8Array(await file.arrayBuffer()), `${scriptFileStem(artwork.name)}-script-replay.${kind === 'WebM' ? 'webm' : 'html'}`, file.type);
        show(`Downloaded script replay ${kind} with ${ticks} recorded ticks.`);
      } catch (error) {
        show(message(signal.aborted ? signal.reason : error), true);
      }
    });

  const duration = config.duration;
  const at = () => position?.tick ?? 0;
  const ready = prepared.current !== null && !busy;
  const textFields = position ? previewTextFields(artwork, position.frame, position.state.$tavrinText) : [];
  /** Fields drawn over the image on display; the others are listed below the controls. */
  const overlaidFields = image ? textFields.filter((entry) => entry.overlay) : [];
  const savedSource = position ? sources.find((entry) => entry.frame === position.frame)?.source : undefined;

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
      <section aria-label="Prepare">
        {scriptedSymbols && (
          <label class="check">
            <input type="checkbox" checked={runPlaced} disabled={busy} onChange={(event) => setRunPlaced((event.currentTarget as HTMLInputElement).checked)} />
            Run placed symbol frame scripts
          </label>
        )}
        {audioLinks.length > 0 && (
          <label class="check">
            <input type="checkbox" checked={enableSound} disabled={busy} onChange={(event) => setEnableSound((event.currentTarget as HTMLInputElement).checked)} />
            Enable scripted sound
          </label>
        )}
        {enableSound &&
          !loadScriptSound &&
          audioLinks.map((link) => (
            <label key={link.id} class="script-preview-wav">
              {`WAV for ${link.name}`}
              <input
                type="file"
                accept=".wav,audio/wav"
                disabled={busy}
                onChange={async (event) => {
                  const file = (event.currentTarget as HTMLInputElement).files?.[0];
                  if (file) chosenWavs.current.set(link.id, new Uint8Array(await file.arrayBuffer()));
                  else chosenWavs.current.delete(link.id);
                }}
              />
            </label>
          ))}
        <label class="check">
          <input type="checkbox" checked={renderArtwork} disabled={busy} onChange={(event) => setRenderArtwork((event.currentTarget as HTMLInputElement).checked)} />
          Render detached artwork
        </label>
        {(
          [
            ['Capture pointers on artwork', capturePointers, setCapturePointers],
            ['Include button target for new pointers', includeTargets, setIncludeTargets],
            ['Capture hover movement for new pointers', captureHover, setCaptureHover],
          ] as const
        ).map(([label, checked, set]) => (
          <label key={label} class="check">
            <input
              type="checkbox"
              checked={checked}
              disabled={busy}
              onChange={(event) => {
                set((event.currentTarget as HTMLInputElement).checked);
                setCaptureNote('');
              }}
            />
            {label}
          </label>
        ))}
        <button type="button" class="script-preview-prepare" disabled={busy} onClick={() => void prepare()}>
          Prepare script preview
        </button>
        {diagnostics.length > 0 && (
          <ul class="script-preview-diagnostics">
            {diagnostics.map((diagnostic, index) => (
              <li key={index}>
                <button type="button" onClick={() => edit(diagnostic.frame, { line: diagnostic.line, column: diagnostic.column })}>
                  {`Frame ${diagnostic.frame + 1}, line ${diagnostic.line}, column ${diagnostic.column}: ${diagnostic.message}`}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>

      <p class={failed ? 'script-preview-status error' : 'script-preview-status'} role="status">
        {status}
      </p>
      {/* Above the controls, so that nothing a capture changes moves the image under a held pointer. */}
      {image && (
        <div class="script-preview-stage" style={{ width: `min(100%, ${artwork.width + 2}px)` }}>
        <img
          class={capturePointers ? 'script-preview-artwork capturing' : 'script-preview-artwork'}
          src={image}
          alt="Script preview artwork"
          width={artwork.width}
          height={artwork.height}
          draggable={false}
          onPointerDown={(event) => capturePointer(event as unknown as PointerEvent)}
          onPointerUp={(event) => capturePointer(event as unknown as PointerEvent)}
          onPointerCancel={(event) => capturePointer(event as unknown as PointerEvent)}
          onPointerMove={(event) => capturePointer(event as unknown as PointerEvent)}
          onPointerLeave={(event) => capturePointer(event as unknown as PointerEvent)}
        />
          {overlaidFields.map((entry) => (
            <TextFieldArea
              key={`${position?.tick}:${entry.binding}`}
              binding={entry.binding}
              value={entry.value}
              deliver={(area) => void deliverText(entry.binding, area)}
              areas={fieldAreas.current}
              placed={{ overlay: entry.overlay!, width: artwork.width, height: artwork.height }}
              disabled={!ready}
            />
          ))}
        </div>
      )}
      {failure && (
        <div class="script-preview-failure">
          <button type="button" onClick={() => edit(failure.frame, failure.location)}>{`Edit failing frame ${failure.frame + 1} source`}</button>
          <p>{ROLLED_BACK}</p>
        </div>
      )}
      {busy && (
        <button type="button" class="script-preview-cancel" onClick={() => operation.current?.abort(new Error(CANCELLED))}>
          Cancel
        </button>
      )}

      {pause && (
        <section class="script-preview-pause" aria-label="Paused script">
          <p>{`Paused before ${symbol ? 'local frame' : 'frame'} ${pause.frame + 1}, line ${pause.point.line}, column ${pause.point.column}.`}</p>
          <pre class="script-preview-pause-line">{(sources.find((entry) => entry.frame === pause.frame)?.source ?? '').split(/\r\n|[\r\n\u2028\u2029]/)[pause.point.line - 1] ?? ''}</pre>
          <h3>Call stack</h3>
          <ol class="script-preview-stack">
            {pause.stack.map((entry: DebugFrame, index) => (
              <li key={index}>{`${entry.name} · line ${entry.point.line}, column ${entry.point.column}`}</li>
            ))}
          </ol>
          <h3>Locals</h3>
          <ul class="script-preview-locals">
            {pause.locals.values.map((local) => (
              <li key={local.name}>{`${local.name}: ${local.value} (${local.type})`}</li>
            ))}
            {pause.locals.omitted > 0 && <li>{`${pause.locals.omitted} more not shown`}</li>}
          </ul>
          <div class="script-preview-row">
            <button type="button" onClick={act('step')}>Step Over</button>
            {pause.actions.into && <button type="button" onClick={act('into')}>Step Into</button>}
            {pause.actions.out && <button type="button" onClick={act('out')}>Step Out</button>}
            <button type="button" onClick={act('resume')}>Continue script</button>
          </div>
        </section>
      )}

      <fieldset class="script-preview-run" disabled={!ready}>
        <legend>Run</legend>
        <div class="script-preview-row">
          <button type="button" onClick={() => void run(() => ({ ticks: 1 }))}>Step script tick</button>
          <button type="button" onClick={() => void run(() => ({ ticks: 10 }))}>Run 10 script ticks</button>
        </div>
        <div class="script-preview-row">
          <label>
            Stop frame <input class="script-preview-stop-frame" inputMode="numeric" {...field('stopFrame')} />
          </label>
          <label>
            Additional stop frames <input class="script-preview-more-stops" {...field('additionalStops')} />
          </label>
          <label>
            Tick budget <input class="script-preview-stop-budget" inputMode="numeric" {...field('stopBudget')} />
          </label>
          <button
            type="button"
            onClick={() =>
              void run(() => {
                const { stopAtFrames, ticks } = readRunToFrame(fields.stopFrame, fields.additionalStops, fields.stopBudget, duration);
                return { ticks, options: { stopAtFrames }, targeted: true };
              })
            }
          >
            Run to frame
          </button>
        </div>
        <div class="script-preview-row">
          <label>
            State path <input class="script-preview-state-path" {...field('statePath')} />
          </label>
          <label>
            Comparison
            <select class="script-preview-comparison" value={fields.comparison} onChange={(event) => setFields((values) => ({ ...values, comparison: (event.currentTarget as HTMLSelectElement).value as StateComparison }))}>
              {STATE_COMPARISONS.map(([value, label]) => (
                <option key={value} value={value}>{label}</option>
              ))}
            </select>
          </label>
          <label>
            State value <input class="script-preview-state-value" {...field('stateValue')} />
          </label>
          <label>
            State tick budget <input class="script-preview-state-budget" inputMode="numeric" {...field('stateBudget')} />
          </label>
          <button
            type="button"
            onClick={() =>
              void run(() => {
                const { stop, ticks } = readStateCondition(fields.statePath, fields.comparison, fields.stateValue, fields.stateBudget);
                return { ticks, options: { stopWhenState: [stop] }, targeted: true };
              })
            }
          >
            Run to state value
          </button>
        </div>
      </fieldset>

      <fieldset class="script-preview-inputs" disabled={!ready}>
        <legend>Timeline and input</legend>
        <div class="script-preview-row">
          <label>
            Seek frame <input class="script-preview-seek-frame" inputMode="numeric" {...field('seekFrame')} />
          </label>
          {[false, true].map((playing) => (
            <button
              key={String(playing)}
              type="button"
              onClick={() => void run(() => ({ ticks: 1, options: { seeks: [{ tick: at(), frame: readSeekFrame(fields.seekFrame, duration), playing }] } }))}
            >
              {playing ? 'Seek playing and step' : 'Seek stopped and step'}
            </button>
          ))}
          <button type="button" onClick={() => void run(() => ({ ticks: 1, options: { playback: [{ tick: at(), playing: true }] } }))}>Play and step</button>
          <button type="button" onClick={() => void run(() => ({ ticks: 1, options: { playback: [{ tick: at(), playing: false }] } }))}>Stop and step</button>
        </div>
        <div class="script-preview-row">
          <label class="script-preview-json">
            Input JSON <textarea class="script-preview-input-json" rows={2} spellcheck={false} {...field('inputJson')} />
          </label>
          <button type="button" onClick={() => void run(() => ({ ticks: 1, options: { events: [{ tick: at(), data: readInputJson(fields.inputJson) }] } }))}>
            Send input and step
          </button>
        </div>
        <div class="script-preview-row">
          <label class="check">
            <input
              type="checkbox"
              checked={captureKeys}
              onChange={(event) => {
                setCaptureKeys((event.currentTarget as HTMLInputElement).checked);
                setCaptureNote('');
              }}
            />
            Capture keys in target
          </label>
          {captureKeys && (
            <div class="script-preview-key-target" tabIndex={0} role="textbox" aria-label="Key capture target" onKeyDown={(event) => captureKey(event as unknown as KeyboardEvent)} onKeyUp={(event) => captureKey(event as unknown as KeyboardEvent)}>
              Click here and type to queue keys
            </div>
          )}
          <span class="script-preview-queue">{`Queued input: ${queued}`}</span>
          <button type="button" disabled={queued === 0} onClick={() => void deliver('key')}>Deliver next key and step</button>
          <button type="button" disabled={queued === 0} onClick={() => void deliver('pointer')}>Deliver next pointer and step</button>
          <button type="button" disabled={queued === 0} onClick={() => void deliver()}>Deliver oldest captured input and step</button>
          <button type="button" disabled={queued === 0} onClick={clearQueue}>Clear queued input</button>
        </div>
        <div class="script-preview-row">
          <button type="button" onClick={() => void run(() => pointerPlan(cancelPress(prepared.current!.press)))}>Cancel button press and step</button>
        </div>
        {captureNote && <p class="script-preview-capture-note" role="alert">{captureNote}</p>}
        {textFields.map((entry) => {
          // A field over the image keeps only its button here.
          const listed = !overlaidFields.includes(entry);
          return (
            <div key={listed ? `${position?.tick}:${entry.binding}` : entry.binding} class={listed ? 'script-preview-row script-preview-text-field' : 'script-preview-row'}>
              {listed && (
                <label>
                  {`Text field ${entry.binding}`}
                  <TextFieldArea binding={entry.binding} value={entry.value} deliver={(area) => void deliverText(entry.binding, area)} areas={fieldAreas.current} />
                </label>
              )}
              <button type="button" onClick={() => void deliverText(entry.binding, fieldAreas.current.get(entry.binding) ?? null)}>{`Deliver ${entry.binding} and step`}</button>
            </div>
          );
        })}
      </fieldset>

      <fieldset class="script-preview-debug" disabled={!ready || sources.length === 0}>
        <legend>Debug</legend>
        <div class="script-preview-row">
          <label>
            Debug frame
            <select class="script-preview-debug-frame" value={fields.debugFrame} onChange={(event) => setFields((values) => ({ ...values, debugFrame: (event.currentTarget as HTMLSelectElement).value }))}>
              {sources.map((entry) => (
                <option key={entry.frame} value={String(entry.frame)}>{`Frame ${entry.frame + 1}`}</option>
              ))}
            </select>
          </label>
          <label>
            Breakpoint line <input class="script-preview-breakpoint-line" inputMode="numeric" {...field('breakpointLine')} />
          </label>
          <button
            type="button"
            onClick={() => {
              let line: number;
              try {
                line = readBreakpointLine(fields.breakpointLine);
              } catch (error) {
                show(message(error), true);
                return;
              }
              void run(() => ({ ticks: 1 }), { frame: Number(fields.debugFrame), line });
            }}
          >
            Debug script tick
          </button>
        </div>
      </fieldset>

      <fieldset class="script-preview-checkpoints" disabled={!ready}>
        <legend>Checkpoints and replay</legend>
        <div class="script-preview-row">
          <button type="button" onClick={() => prepared.current && restoreTo(prepared.current.initial, emptyHistory(), 'Reset to the initial preview state.')}>
            Reset script preview
          </button>
          <button type="button" onClick={capture}>Capture script checkpoint</button>
          <button
            type="button"
            disabled={!slotAt}
            onClick={() => {
              const slot = prepared.current?.slot;
              if (slot) restoreTo(slot.checkpoint, slot.history, 'Checkpoint restored. Use Step or Run to replay.', slot.press);
            }}
          >
            Restore script checkpoint
          </button>
          <button type="button" onClick={() => void replay()}>Replay retained script history</button>
        </div>
        {slotAt && <p class="script-preview-checkpoint">{checkpointSentence(slotAt.frame, slotAt.tick)}</p>}
      </fieldset>

      {!symbol && (
        <fieldset class="script-preview-downloads" disabled={busy}>
          <legend>Downloads</legend>
          <div class="script-preview-row">
            <button
              type="button"
              disabled={busy || sources.length === 0}
              title="Download interactive HTML for saved scripts using timeline, runtime, state and JSON input"
              onClick={() => void downloadInteractive()}
            >
              Download interactive script HTML
            </button>
            {(['HTML', 'WebM'] as const).map((kind) => (
              <button key={kind} type="button" disabled={!ready} onClick={() => void downloadReplay(kind)}>
                {`Download script replay ${kind}`}
              </button>
            ))}
          </div>
        </fieldset>
      )}

      {position && (
        <section class="script-preview-position" aria-label="Preview state">
          <p class="script-preview-where">{positionSentence(position.frame, position.tick, position.playing, position.entryPending)}</p>
          <p class="script-preview-press">{pressSentence(press)}</p>
          <h3>Current frame source</h3>
          <pre class="script-preview-source">{savedSource ?? 'No saved source on this frame.'}</pre>
          <h3>State</h3>
          <pre class="script-preview-state">{JSON.stringify(position.state, null, 2)}</pre>
          {position.placed.length > 0 && (
            <>
              <h3>Placed symbols</h3>
              <pre class="script-preview-placed">{JSON.stringify(position.placed, null, 2)}</pre>
            </>
          )}
        </section>
      )}
    </div>
  );
}

/**
 * The text area of one preview text field, listed below the controls or, with
 * `placed`, drawn over the image at the text box's place and in its font;
 * Ctrl or Cmd + Enter delivers it.
 */
function TextFieldArea({ binding, value, deliver, areas, placed, disabled }: {
  binding: string;
  value: string;
  deliver: (area: HTMLTextAreaElement | null) => void;
  areas: Map<string, HTMLTextAreaElement>;
  placed?: { overlay: TextFieldOverlay; width: number; height: number };
  /** Over the image, outside the input controls, the field follows their disabled state itself. */
  disabled?: boolean;
}) {
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const element = area.current!;
    areas.set(binding, element);
    return () => void (areas.get(binding) === element && areas.delete(binding));
  }, [binding]);
  const percent = (part: number, whole: number) => `${(100 * part) / whole}%`;
  const style = placed && {
    left: percent(placed.overlay.x, placed.width),
    top: percent(placed.overlay.y, placed.height),
    width: percent(placed.overlay.width, placed.width),
    height: percent(placed.overlay.height, placed.height),
    fontFamily: placed.overlay.font,
    fontSize: `${(100 * placed.overlay.size) / placed.width}cqw`,
    fontWeight: placed.overlay.bold ? 'bold' : 'normal',
    fontStyle: placed.overlay.italic ? 'italic' : 'normal',
    textAlign: placed.overlay.align,
    color: placed.overlay.color,
  };
  return (
    <textarea
      ref={area}
      class={placed ? 'script-preview-text-overlay' : undefined}
      style={style || undefined}
      aria-label={placed ? `Text field ${binding}` : undefined}
      rows={1}
      disabled={disabled}
      defaultValue={value}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
          event.preventDefault();
          deliver(area.current);
        }
      }}
    />
  );
}
