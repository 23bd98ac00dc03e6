// The script preview panel's operations: preparing a preview, running ticks
// with their stops, seeks and inputs, restoring checkpoints, re-executing the
// retained history and the downloads. One operation runs at a time; they
// share the panel's state through one context, which each render of the
// panel builds afresh around what the panel keeps across renders.
import type { Project } from '../document/records';
import { downloadBytes } from '../base/download';
import type { HoverCheckpoint } from './buttonPointer';
import { EMPTY_BUTTONS, pointerVisual } from './buttonPointer';
import type { ProgramDiagnostic, ProgramSource, ProgramTimeline } from './compileClient';
import { downloadInteractiveScriptHTML, scriptFileStem } from './interactiveScriptHtml';
import { buildScriptReplay, previewScene, queryPreviewTargets, renderPreviewArtwork, stageInputs, type PreviewScene, type ReplayKind, type StageInputs } from './previewArtwork';
import { admitRun, appendRun, copyHistory, emptyHistory, historyTicks, verifyReplay, type HostButton, type PreviewHistory } from './previewHistory';
import { previewTextFields, replaySentence, runSentence } from './previewPanelRules';
import { deliveredPointer, derivePress, nextQueued, pressPointer, resolveTargets, type QueuedInput, type ShownImage } from './previewPointers';
import type { ArtworkQuery } from './scriptArtworkRenderer';
import type { PoseButtonState } from './scriptPoses';
import { prepareScriptPreview, type PreparedPreview, type PreviewCheckpoint, type PreviewPause, type PreviewRunOptions, type ScriptPreview } from './scriptPreview';
import { createScriptPreviewSound, type ScriptPreviewSound, type ScriptWavReader } from './scriptPreviewSound';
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

export interface Position {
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
  /** The scripted sound, with the source its WAVs are read from: the project's reader, or the files chosen when preparing. */
  sound?: { output: ScriptPreviewSound; context: AudioContext; source: ScriptWavReader | ReadonlyMap<string, Uint8Array> };
  initial: PreviewCheckpoint;
  history: PreviewHistory;
  /** The press and hover state of the scene's direct buttons. */
  press: HoverCheckpoint;
  slot?: { checkpoint: PreviewCheckpoint; history: PreviewHistory; press: HoverCheckpoint };
}

export interface Failure {
  frame: number;
  location?: { line: number; column: number };
}

/** What one run of ticks carries. */
export interface RunPlan {
  ticks: number;
  options?: PreviewRunOptions;
  targeted?: boolean;
  delivered?: QueuedInput;
  /** The press state of direct buttons after this run, when a pointer is delivered. */
  buttons?: HoverCheckpoint;
}

/** What the panel keeps across renders without showing it. */
export interface PreviewPanelMemory {
  prepared: Prepared | null;
  /** The operation in progress, which Cancel aborts. */
  operation: AbortController | null;
  /** The image on display and what it was drawn from; each drawing gets a new id. */
  shown: ShownImage<unknown> | undefined;
  drawings: number;
  /** Captured input waiting for delivery, oldest first, one event per tick. */
  queue: QueuedInput[];
  /** WAV files the user chose, by the asset id of their audio link, when the project has no folder. */
  chosenWavs: Map<string, Uint8Array>;
  /** The text areas of the shown text fields, by binding. */
  fieldAreas: Map<string, HTMLTextAreaElement>;
}

export const createPanelMemory = (): PreviewPanelMemory => ({
  prepared: null,
  operation: null,
  shown: undefined,
  drawings: 0,
  queue: [],
  chosenWavs: new Map(),
  fieldAreas: new Map(),
});

/** The panel as its operations see it: its props and memory, the choices and position of the render they were started from, and its shown state. */
export interface PreviewPanelContext {
  readonly props: ScriptPreviewPanelProps;
  readonly memory: PreviewPanelMemory;
  readonly enableSound: boolean;
  readonly renderArtwork: boolean;
  readonly runPlaced: boolean;
  readonly position: Position | null;
  show(text: string, isFailure?: boolean): void;
  setBusy(busy: boolean): void;
  setFailure(failure: Failure | null): void;
  setPause(pause: PreviewPause | null): void;
  setPosition(position: Position | null): void;
  setImage(url: string | null): void;
  setPress(press: HoverCheckpoint): void;
  setSlotAt(at: { frame: number; tick: number } | null): void;
  setDiagnostics(diagnostics: ProgramDiagnostic[]): void;
  setQueued(count: number): void;
}

export const CANCELLED = 'Preview operation cancelled; completed state retained.';
const CHANGED_DURING_EXPORT = 'Script preview changed during export.';

const VIDEO_DEADLINE = 60_000;
const SOUND_START_MS = 10_000;
const VIDEO_SAMPLE_RATE = 48_000;

export const message = (error: unknown) => (error instanceof Error && error.message ? error.message : typeof error === 'string' ? error : 'Script preview failed.');

const positionOf = (checkpoint: PreviewCheckpoint): Position => {
  const { timeline, state, entryPending, nestedGraphics } = checkpoint.session;
  return { placed: nestedGraphics ?? [], frame: timeline.frame, tick: timeline.tick, playing: timeline.playing, entryPending, state };
};

/** The tick the position shown stands at: the tick a user's input is delivered at. */
export const currentTick = (panel: PreviewPanelContext): number => panel.position?.tick ?? 0;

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
export function release(current: Prepared | null) {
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

/** In artwork mode, draws the last record of the retained trajectory over the state it left. */
async function draw(panel: PreviewPanelContext, current: Prepared, signal: AbortSignal, history = current.history, buttons = current.press) {
  if (!current.artworkMode) return;
  const { artwork, symbol, validate } = panel.props;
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
  panel.memory.shown = { id: ++panel.memory.drawings, frame: last.frame, tick: last.tick, scene };
  panel.setImage(URL.createObjectURL(png));
}

/** Runs one operation at a time; controls are disabled meanwhile and Cancel aborts it. */
async function operate(panel: PreviewPanelContext, work: (signal: AbortSignal) => Promise<void>) {
  const { memory } = panel;
  if (memory.operation) return;
  const controller = new AbortController();
  memory.operation = controller;
  panel.setBusy(true);
  panel.setFailure(null);
  try {
    await work(controller.signal);
  } finally {
    memory.operation = null;
    panel.setPause(null);
    panel.setBusy(false);
  }
}

export function clearQueue(panel: PreviewPanelContext): void {
  panel.memory.queue = [];
  panel.setQueued(0);
}

/** Reads the WAV the user chose for an audio link. */
const chosenWavReader =
  (panel: PreviewPanelContext): ScriptWavReader =>
  async (_path, _signal, assetId) => {
    const bytes = panel.memory.chosenWavs.get(assetId);
    const links = (panel.props.artwork.libraryLinks ?? []).filter((link) => link.kind === 'audio');
    if (!bytes) throw new Error(`Choose the WAV for ${links.find((link) => link.id === assetId)?.name ?? assetId}.`);
    return bytes;
  };

export const preparePreview = (panel: PreviewPanelContext) =>
  operate(panel, async (signal) => {
    const { props, memory } = panel;
    const { artwork, config, sources, validate, loadScriptSound, symbol } = props;
    let sound: Prepared['sound'];
    release(memory.prepared);
    memory.prepared = null;
    panel.setPosition(null);
    panel.setImage(null);
    memory.shown = undefined;
    panel.setPress(EMPTY_BUTTONS);
    panel.setSlotAt(null);
    panel.setDiagnostics([]);
    clearQueue(panel);
    panel.show('Preparing saved scripts…');
    try {
      validate();
      if (panel.enableSound) {
        const context = await startAudio();
        sound = { context, output: createScriptPreviewSound(context, artwork, loadScriptSound ?? chosenWavReader(panel)), source: loadScriptSound ?? new Map(memory.chosenWavs) };
      }
      const result = symbol
        ? await symbol.prepare(signal, sound !== undefined)
        : await prepareScriptPreview(config, sources, {}, {
            allowSound: sound !== undefined,
            artwork,
            allowDirectButtons: true,
            allowNestedGraphics: panel.runPlaced,
            validateSource: validate,
            stage: { width: artwork.width, height: artwork.height, layerCount: artwork.layers.length },
            signal,
          });
      if (!result.preview) {
        if (sound) void sound.context.close();
        panel.setDiagnostics(result.diagnostics);
        panel.show('Fix the saved source diagnostics before running.', true);
        return;
      }
      const initial = result.preview.checkpoint();
      memory.prepared = { preview: result.preview, artworkMode: panel.renderArtwork, sound, initial, history: emptyHistory(), press: EMPTY_BUTTONS };
      panel.setPosition(positionOf(initial));
      await draw(panel, memory.prepared, signal);
      panel.show('Ready. No scripts have run.');
    } catch (error) {
      if (sound && memory.prepared?.sound !== sound) void sound.context.close();
      panel.show(signal.aborted ? message(signal.reason) : message(error), true);
    }
  });

/** Runs ticks through the preview; a failure rolls back to the checkpoint it started from. */
export const runTicks = (panel: PreviewPanelContext, build: (signal: AbortSignal) => RunPlan | Promise<RunPlan>, breakpoint?: { frame: number; line: number }) =>
  operate(panel, async (signal) => {
    const { memory } = panel;
    const current = memory.prepared;
    if (!current) return;
    let before: PreviewCheckpoint | undefined;
    try {
      panel.show('Running isolated scripts…');
      const { ticks, options = {}, targeted = false, delivered, buttons } = await build(signal);
      before = current.preview.checkpoint();
      const hostButtons = options.hostButtons ?? [];
      admitRun(current.history, ticks, options.seeks?.length ?? 0, options.playback?.length ?? 0, (options.events ?? []) as SessionEvent[], current.artworkMode, hostButtons);
      const runOptions: PreviewRunOptions = { ...options, signal };
      if (breakpoint) {
        runOptions.timeoutMs = 60_000;
        runOptions.breakpoint = { ...breakpoint, seek: true, onPause: (paused) => panel.setPause(paused) };
      }
      const result = await current.preview.runWithPresentation(ticks, runOptions);
      const history = appendRun(current.history, result, hostButtons);
      await draw(panel, current, signal, history, buttons ?? current.press);
      current.history = history;
      if (buttons) {
        current.press = buttons;
        panel.setPress(buttons);
      }
      if (current.sound && (result.soundCues?.length ?? 0) > 0) (await current.sound.output.prepare(result.soundCues!, panel.props.config.fps, signal))();
      if (delivered) {
        memory.queue = memory.queue.filter((entry) => entry !== delivered);
        panel.setQueued(memory.queue.length);
      }
      const { frame } = result.checkpoint.session.timeline;
      panel.setPosition(positionOf(result.checkpoint));
      panel.show(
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
        panel.setPosition(positionOf(current.preview.checkpoint()));
      } catch {
        // The admission refuses a closed or changed panel; the failure below says why.
      }
      panel.show(message(reason), true);
      if (reason instanceof ScriptFrameExecutionError) panel.setFailure({ frame: reason.frame, location: reason.sourceLocation });
    }
  });

/** Delivers the text of a preview field, with its selection, as this tick's text input. */
export const deliverText = (panel: PreviewPanelContext, binding: string, area: HTMLTextAreaElement | null) =>
  runTicks(panel, () => {
    const { position } = panel;
    const shown = position ? previewTextFields(panel.props.artwork, position.frame, position.state.$tavrinText) : [];
    if (!area || !shown.some((entry) => entry.binding === binding)) throw new Error('The preview text field is no longer available.');
    const direction = area.selectionDirection === 'forward' || area.selectionDirection === 'backward' ? area.selectionDirection : 'none';
    const textInput = { binding, value: area.value, selectionStart: area.selectionStart, selectionEnd: area.selectionEnd, selectionDirection: direction } as const;
    return { ticks: 1, options: { events: [{ tick: currentTick(panel), data: {}, textInput }] } };
  });

/** A pointer as this tick's event and host-button input, with the press state of direct buttons it leads to. */
export const pointerPlan = (panel: PreviewPanelContext, data: Record<string, unknown>, delivered?: QueuedInput): RunPlan => {
  const current = panel.memory.prepared!;
  const step = pressPointer(current.press, data);
  const at = currentTick(panel);
  const hostButtons: HostButton[] = [{ tick: at, pointer: step.pointer }];
  return { ticks: 1, options: { events: [{ tick: at, data: step.data }], hostButtons }, delivered, buttons: step.press };
};

/** Delivers the oldest queued input of a device as this tick's event; it leaves the queue only when the tick succeeded. */
export const deliverQueued = (panel: PreviewPanelContext, device?: QueuedInput['device']) =>
  runTicks(panel, async (signal) => {
    const { memory } = panel;
    const { symbol } = panel.props;
    const oldest = nextQueued(memory.queue, device);
    if (oldest.device === 'key') return { ticks: 1, options: { events: [{ tick: currentTick(panel), data: oldest.data }] }, delivered: oldest };
    await resolveTargets(memory.queue, oldest, () => memory.shown, (scene, points) => (symbol ? symbol.query(scene, points, signal) : queryPreviewTargets(scene as PreviewScene, points, signal)));
    return pointerPlan(panel, deliveredPointer(oldest), oldest);
  });

/** Restores a checkpoint with its history; used by Reset and Restore. */
export const restoreTo = (panel: PreviewPanelContext, checkpoint: PreviewCheckpoint, history: PreviewHistory, done: string, kept?: HoverCheckpoint) => {
  const current = panel.memory.prepared;
  if (!current || panel.memory.operation) return;
  try {
    const buttons = derivePress(history, kept);
    current.preview.restore(checkpoint);
    current.history = copyHistory(history);
    current.press = buttons;
    panel.setPress(buttons);
    clearQueue(panel);
    panel.setPosition(positionOf(current.preview.checkpoint()));
    panel.setFailure(null);
    panel.show(done);
    if (current.artworkMode)
      void operate(panel, async (signal) => {
        try {
          await draw(panel, current, signal);
        } catch (error) {
          panel.show(message(signal.aborted ? signal.reason : error), true);
        }
      });
  } catch (error) {
    panel.show(message(error), true);
  }
};

/** Back to the state the preview was prepared in. */
export const resetPreview = (panel: PreviewPanelContext) => {
  const current = panel.memory.prepared;
  if (current) restoreTo(panel, current.initial, emptyHistory(), 'Reset to the initial preview state.');
};

export const captureCheckpoint = (panel: PreviewPanelContext) => {
  const current = panel.memory.prepared;
  if (!current || panel.memory.operation) return;
  try {
    const checkpoint = current.preview.checkpoint();
    current.slot = { checkpoint, history: copyHistory(current.history), press: current.press };
    panel.setSlotAt({ frame: checkpoint.session.timeline.frame, tick: checkpoint.session.timeline.tick });
    panel.show('Checkpoint captured for this prepared source snapshot.');
  } catch (error) {
    panel.show(message(error), true);
  }
};

export const restoreCheckpoint = (panel: PreviewPanelContext) => {
  const slot = panel.memory.prepared?.slot;
  if (slot) restoreTo(panel, slot.checkpoint, slot.history, 'Checkpoint restored. Use Step or Run to replay.', slot.press);
};

export const replayHistory = (panel: PreviewPanelContext) =>
  operate(panel, async (signal) => {
    const current = panel.memory.prepared;
    if (!current) return;
    panel.show('Re-executing retained history…');
    try {
      derivePress(current.history, current.press);
      await verifyReplay(current.preview, current.initial, current.history, { signal, artworkMode: current.artworkMode, batch: current.sound ? 256 : 1_000 });
      const { history } = current;
      panel.setPosition(positionOf(current.preview.checkpoint()));
      panel.show(replaySentence(historyTicks(history), history.seeks.length, history.events.length, history.playback.length));
    } catch (error) {
      panel.show(message(signal.aborted ? signal.reason : error), true);
    }
  });

/** The admission check as an export sees it: any change refuses the file. */
const exportCheck = (panel: PreviewPanelContext) => () => {
  try {
    panel.props.validate();
  } catch {
    throw new Error(CHANGED_DURING_EXPORT);
  }
};

/** A replay with sound is saved only while the WAVs its sound was recorded from are still the ones offered. */
const recordedSoundCheck = (panel: PreviewPanelContext, current: Prepared) => {
  const source = current.sound?.source;
  if (!source || current.history.soundCues.length === 0) return;
  const kept = source instanceof Map ? [...source].every(([id, bytes]) => panel.memory.chosenWavs.get(id) === bytes) : source === panel.props.loadScriptSound;
  if (!kept) throw new Error('The recorded sound source is no longer available.');
};

/** Builds and downloads the interactive page of the saved scripts; needs no prepared preview. */
export const downloadInteractive = (panel: PreviewPanelContext) =>
  operate(panel, async (signal) => {
    const check = exportCheck(panel);
    try {
      check();
      panel.show(await downloadInteractiveScriptHTML(panel.props.artwork, { signal, validate: check, status: (text) => panel.show(text) }));
    } catch (error) {
      panel.show(message(signal.aborted ? signal.reason : error), true);
    }
  });

/** Verifies the retained history tick by tick, then builds and downloads its replay. */
export const downloadReplay = (panel: PreviewPanelContext, kind: ReplayKind) =>
  operate(panel, async (signal) => {
    const current = panel.memory.prepared;
    if (!current) return;
    const { artwork, config } = panel.props;
    const check = exportCheck(panel);
    try {
      const ticks = historyTicks(current.history);
      if (!current.artworkMode || ticks < 1) throw new Error('Complete a scene script preview with detached artwork before exporting.');
      panel.show('Verifying script replay for export…');
      derivePress(current.history, current.press);
      await verifyReplay(current.preview, current.initial, current.history, { signal, batch: 1, artworkMode: true });
      const { trajectory, textChanges, soundCues } = current.history;
      const wave =
        current.sound && soundCues.length > 0 ? await current.sound.output.bakeReplay(soundCues, config.fps, ticks, signal, kind === 'WebM' ? VIDEO_SAMPLE_RATE : undefined) : undefined;
      const build = (within: AbortSignal) => buildScriptReplay(kind, artwork, trajectory, textChanges, wave, within, check);
      const file = kind === 'WebM' ? await withDeadline(signal, 'Script replay video timed out.', build) : await build(signal);
      check();
      recordedSoundCheck(panel, current);
      downloadBytes(new Uint8Array(await file.arrayBuffer()), `${scriptFileStem(artwork.name)}-script-replay.${kind === 'WebM' ? 'webm' : 'html'}`, file.type);
      panel.show(`Downloaded script replay ${kind} with ${ticks} recorded ticks.`);
    } catch (error) {
      panel.show(message(signal.aborted ? signal.reason : error), true);
    }
  });
