// Playback of the editor's timeline and Test Movie, driven by one
// animation-frame loop. Timeline playback advances the playhead and shows
// movie clips on the editing stage advancing one frame per played frame with
// buttons Up; Test Movie presents a guide-free copy (or the remembered
// snapshot) on its own renderer, with movie clips on the wall clock and
// buttons answering the pointer and keys. Frame scripts never run here.
import { batch, effect, signal, type Signal } from '@preact/signals';
import { setCurrentFrame, showNotice } from '../document/editorView';
import { hideGuideLayers } from '../document/project';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { hitButtonAt } from '../presentation/buttonSamplers';
import { createPlaybackClock, editingStageSeconds, type AudioReading } from '../presentation/playbackClock';
import { createPlayedFrames, hasButtons, hasSymbols } from '../presentation/playedFrames';
import { captureRememberedAnimation } from '../motion/rememberedCapture';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import { frameLayerArtwork, type PresentationClockRecord } from '../motion/symbolPlayback';
import { TestMovieInput } from '../presentation/testMovieInput';
import type { StageRenderer } from '../stage/frameArtwork';
import { pickMaskedButton } from '../stage/maskedButtonPick';
import { chooseTestMovieRenderer } from '../stage/testMovieRenderer';
import { waitForProjectFonts } from '../text/projectFonts';
import { restoreEditorFocus } from './dialogs';
import { shellStageView } from './DocumentSettingsPanel';
import { shellProjectFonts } from './projectFontRegistration';
import { editorBusy, type ShellState } from './shellState';
import { createTimelineAudio, type TimelineAudio } from './timelineAudio';
import { rememberedMovieOpenExclusion } from './editorMode';

export const REMEMBERED_SOURCE_CHANGED = 'Remembered Test Movie source changed. Close and reopen the preview.';
export const FONTS_CHANGED = 'Project fonts changed. Reopen Test Movie.';

/** What the Test Movie dialog shows. */
export interface TestMovieView {
  remembered: boolean;
  pending: boolean;
  /** The renderer label, "Loading", "Waiting for project fonts", "Preparing remembered motion" or "Remembered preview unavailable". */
  status: string;
  error: string;
  waitingForFonts: boolean;
  /** Whether the frame shown holds buttons, and the buttons line. */
  buttons: boolean;
  buttonLine: string;
  activations: number;
  playing: boolean;
}

export interface Playback {
  /** The open Test Movie, or null. */
  testMovie: Signal<TestMovieView | null>;
  togglePlay(): void;
  stop(): void;
  openTestMovie(remembered: boolean, focusReturn: Element | null): void;
  closeTestMovie(): void;
  /** The dialog's canvas, once mounted (the renderer draws on it). */
  attachCanvas(canvas: HTMLCanvasElement): void;
  /** The canvas the renderer draws on (the dialog shows it). */
  canvas: Signal<HTMLCanvasElement | null>;
  input: TestMovieInput;
  /** Document coordinates of a client point over the canvas. */
  pick(clientX: number, clientY: number): ReturnType<typeof hitButtonAt>;
  /** After an input event: refresh the dialog's texts and render when the pointer changed the frame. */
  inputChanged(): void;
  /** Where the timeline audio comes from; null plays silently. */
  audio: TimelineAudio | null;
  /**
   * Opens Test live movie with the element to return the focus to: Test
   * Movie hands documents with live motion to it. Without it they play on
   * the ordinary Test Movie.
   */
  liveMovie: ((focusReturn: Element | null) => void) | null;
}

interface OpenTestMovie {
  generation: number;
  abort: AbortController;
  remembered: boolean;
  focusReturn: Element | null;
  renderer?: StageRenderer;
  project?: Project;
  frameProject?: (frame: number) => Project;
  validate?: () => void;
  canvasReady: Promise<HTMLCanvasElement>;
  resolveCanvas: (canvas: HTMLCanvasElement) => void;
  /** The position Test Movie continues from when it plays again. */
  position: number;
  lastRendered?: { project: Project; signature: string; renderer: StageRenderer };
  /** The frame last presented, for picking through its layer masks. */
  shown?: { project: Project; frame: number; clocks: PresentationClockRecord };
}

declare module './shellState' {
  interface WindowPlayback {
    controller?: Playback;
  }
}

/** The playback of one editor shell. */
export function shellPlayback(shell: ShellState): Playback {
  return (shell.window.playback.controller ??= createPlayback(shell));
}

const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function createPlayback(shell: ShellState): Playback {
  const view = shellStageView(shell);
  const testMovie = signal<TestMovieView | null>(null);
  const canvas = signal<HTMLCanvasElement | null>(null);
  const input = new TestMovieInput();
  const clock = createPlaybackClock();
  const stageFrames = createPlayedFrames();
  const movieFrames = createPlayedFrames();
  let generation = 0;
  let open: OpenTestMovie | undefined;
  let loop: number | undefined;
  let audioRun = false;
  /** The frame a preparing timeline audio run starts from. */
  let preparingFrame: number | undefined;
  /** The frame the loop last set, to tell a frame changed by hand. */
  let playedFrame: number | undefined;
  let presented: Project | undefined;
  let lastPosition: number | undefined;

  const store = () => shell.current.value;

  const setView = (change: Partial<TestMovieView>) => {
    const now = testMovie.value;
    if (now) testMovie.value = { ...now, ...change };
  };

  const buttonTexts = (): Partial<TestMovieView> => ({ buttonLine: input.status(), activations: input.activations });

  const resetClocks = () => {
    stageFrames.reset();
    movieFrames.reset();
    lastPosition = undefined;
  };

  const stopPlaying = () => {
    batch(() => {
      shell.mode.setTimelinePlaying(false);
      shell.mode.setSoundPlaying(false);
      view.playback.value = null;
      setView({ playing: false });
    });
    if (audioRun) wiring.audio?.stop();
    audioRun = false;
    preparingFrame = undefined;
    clock.stop();
    playedFrame = undefined;
    stageFrames.reset();
  };

  const startPlaying = () => {
    batch(() => {
      shell.mode.setTimelinePlaying(true);
      shell.mode.setSoundPlaying(audioRun);
      setView({ playing: true });
    });
    ensureLoop();
  };

  /** Playing from the editor's timeline: with its sound once the run's loop runs, else at once and silently. */
  const startTimelinePlaying = () => {
    const run = wiring.audio;
    const started =
      run !== null &&
      run.start(store().state.frame.value, {
        ready(silent) {
          if (wiring.audio !== run || !audioRun) return;
          preparingFrame = undefined;
          audioRun = !silent;
          startPlaying();
        },
        ended() {
          if (wiring.audio !== run || !audioRun) return;
          if (shell.mode.timelinePlaying.value) stopPlaying();
          else {
            audioRun = false;
            preparingFrame = undefined;
            shell.mode.setSoundPlaying(false);
          }
        },
      });
    if (!started) {
      startPlaying();
      return;
    }
    // Playing starts when the mix is ready; until then the run holds the editor.
    preparingFrame = store().state.frame.value;
    audioRun = true;
    shell.mode.setSoundPlaying(true);
  };

  const ensureLoop = () => {
    if (loop === undefined && typeof requestAnimationFrame === 'function') loop = requestAnimationFrame(step);
  };

  const failTestMovie = (error: unknown) => {
    const current = open;
    if (!current) return;
    if (current.remembered) {
      current.abort.abort();
      current.renderer?.destroy();
      current.renderer = undefined;
      input.release();
      stopPlaying();
      setView({ pending: false, status: 'Remembered preview unavailable', error: errorText(error) });
      return;
    }
    closeTestMovie();
    showNotice(store(), errorText(error));
  };

  /** The playing part of one animation frame: the frame and position played now. */
  const advance = (t: number): { frame: number; position: number; seconds: number } | undefined => {
    const state = store().state;
    const project = open?.project ?? state.document.value;
    if (!shell.mode.timelinePlaying.value) return undefined;
    if (playedFrame !== undefined && state.frame.value !== playedFrame) {
      stopPlaying();
      return undefined;
    }
    let reading: AudioReading | undefined;
    if (audioRun) {
      // Playing with sound means the run loops: once it stops being valid, playback stops with it.
      const now = wiring.audio?.reading() ?? null;
      if (now === null) {
        stopPlaying();
        return undefined;
      }
      reading = now;
    }
    const resume = open ? open.position : undefined;
    const tick = clock.tick(t, state.frame.value, project.fps, project.duration, reading, resume);
    if (tick.frame !== state.frame.value) setCurrentFrame(store(), tick.frame);
    playedFrame = store().state.frame.value;
    if (open) open.position = tick.position;
    return { frame: tick.frame, position: tick.position, seconds: editingStageSeconds(tick, project.fps) };
  };

  const presentStage = (played: { frame: number; position: number; seconds: number } | undefined) => {
    const document = store().state.document.value;
    if (!played || !hasSymbols(document)) {
      if (view.playback.value !== null) view.playback.value = null;
      return;
    }
    try {
      const frame = stageFrames.present({ project: document, frame: played.frame, position: played.position, seconds: played.seconds });
      const shown = view.playback.value;
      if (!shown || shown.project !== frame.project || shown.frame !== frame.frame || JSON.stringify(shown.clocks) !== JSON.stringify(frame.clocks)) {
        view.playback.value = { project: frame.project, frame: frame.frame, clocks: frame.clocks };
      }
    } catch (error) {
      stopPlaying();
      showNotice(store(), errorText(error));
    }
  };

  const presentTestMovie = (t: number) => {
    const current = open;
    if (!current?.renderer || !current.project) return;
    try {
      current.validate?.();
      const renderer = current.renderer;
      const project = current.project;
      if (presented !== project) {
        presented = project;
        resetClocks();
      }
      const frame = store().state.frame.value;
      const position = shell.mode.timelinePlaying.value ? current.position : (lastPosition ?? frame);
      lastPosition = position;
      const anchor = clock.anchor();
      const entrySeconds = shell.mode.timelinePlaying.value && anchor ? anchor.t0 / 1000 + (position - anchor.p0) / project.fps : null;
      const frameProject = current.frameProject?.(frame);
      const request = { project, frame, position, seconds: t / 1000, frameProject: frameProject === project ? undefined : frameProject };
      let shown = movieFrames.present({ ...request, pointer: hasButtons(project) ? { hover: input.hover, pressed: input.shownPressed(), entrySeconds } : undefined });
      const before = [input.hover, input.shownPressed()].join('\n');
      input.update(shown.buttons, shown.restarted);
      if ([input.hover, input.shownPressed()].join('\n') !== before) {
        shown = movieFrames.present({ ...request, pointer: { hover: input.hover, pressed: input.shownPressed(), entrySeconds } });
      }
      setView(buttonTexts());
      current.shown = { project: shown.project, frame: shown.frame, clocks: shown.clocks };
      const last = current.lastRendered;
      if (last && last.renderer === renderer && last.project === shown.project && last.signature === shown.signature) return;
      current.lastRendered = { project: shown.project, signature: shown.signature, renderer };
      renderer.render(shown.project, shown.frame, shown.clocks);
    } catch (error) {
      failTestMovie(error);
    }
  };

  function step(t: number) {
    loop = undefined;
    const played = advance(t);
    if (open) presentTestMovie(t);
    else presentStage(played);
    if (shell.mode.timelinePlaying.value || open) ensureLoop();
  }

  const blocked = () => editorBusy(shell) && !shell.mode.timelinePlaying.value;

  function openTestMovie(remembered: boolean, focusReturn: Element | null): void {
    if (open || testMovie.value) return;
    if (blocked()) return;
    const state = store().state;
    if (remembered && (state.busy.value !== '' || shell.mode.excludes(rememberedMovieOpenExclusion).value)) return;
    const document = state.document.value;
    const fonts = shellProjectFonts(shell).current();
    const waitingForFonts = fonts !== undefined && fonts.signature !== '[]';
    const live = !remembered && wiring.liveMovie !== null && hasLiveMotionSpans(document);
    if (live && !waitingForFonts) {
      stopPlaying();
      openLiveMovie(focusReturn);
      return;
    }
    generation += 1;
    const mine = generation;
    const abort = new AbortController();
    let resolveCanvas!: (canvas: HTMLCanvasElement) => void;
    const canvasReady = new Promise<HTMLCanvasElement>((resolve) => (resolveCanvas = resolve));
    open = { generation: mine, abort, remembered, focusReturn, canvasReady, resolveCanvas, position: state.frame.value };
    input.clear();
    presented = undefined;
    resetClocks();
    const status = remembered ? 'Preparing remembered motion' : waitingForFonts ? 'Waiting for project fonts' : 'Loading';
    if (remembered || waitingForFonts) stopPlaying();
    batch(() => {
      shell.mode.setSession('testMovie', true);
      testMovie.value = { remembered, pending: true, status, error: '', waitingForFonts, buttons: hasButtons(document), buttonLine: input.status(), activations: 0, playing: shell.mode.timelinePlaying.value };
    });
    const current = open;
    const isCurrent = () => open === current && generation === mine && !abort.signal.aborted;
    void prepare(current, document, remembered, fonts, live, isCurrent).catch((error: unknown) => {
      if (!isCurrent()) return;
      failTestMovie(error);
    });
  }

  /** Test live movie plays documents with live motion: it opens instead, returning the focus to `focusReturn`. */
  function openLiveMovie(focusReturn: Element | null): void {
    wiring.liveMovie?.(focusReturn);
  }

  async function prepare(
    current: OpenTestMovie,
    document: Project,
    remembered: boolean,
    fonts: ReturnType<ReturnType<typeof shellProjectFonts>['current']>,
    live: boolean,
    isCurrent: () => boolean,
  ) {
    const state = store().state;
    let project = document;
    if (remembered) {
      const copy = validateProject(structuredClone(document));
      const text = JSON.stringify(document);
      const revision = state.revision.value;
      const frame = state.frame.value;
      const validate = () => {
        const pending = testMovie.value?.pending ?? false;
        if (
          !isCurrent() ||
          store().state.document.value !== document ||
          store().state.revision.value !== revision ||
          // The store's documents are frozen: once the capture is done, the same document has the same content.
          (pending && (JSON.stringify(store().state.document.value) !== text || store().state.frame.value !== frame))
        ) {
          throw new Error(REMEMBERED_SOURCE_CHANGED);
        }
      };
      current.validate = validate;
      const snapshot = await captureRememberedAnimation(copy, { signal: current.abort.signal, validate });
      validate();
      project = validateProject(snapshot);
    }
    if (fonts && fonts.signature !== '[]') {
      await waitForProjectFonts(fonts.ready, current.abort.signal);
      if (!isCurrent()) return;
      const now = shellProjectFonts(shell).current();
      if (now?.signature !== fonts.signature || store().state.document.value.assets !== document.assets) throw new Error(FONTS_CHANGED);
      fonts.check();
      if (live) {
        // The fonts are ready: the live movie takes over from the waiting dialog.
        const focusReturn = current.focusReturn;
        endTestMovie();
        openLiveMovie(focusReturn);
        return;
      }
      // The faces must stay registered and loaded while the movie plays: every presented frame checks them.
      const sourceCheck = current.validate;
      current.validate = () => {
        sourceCheck?.();
        fonts.check();
      };
    }
    const guideFree = hideGuideLayers(project);
    const target = await current.canvasReady;
    if (!isCurrent()) return;
    const choice = await chooseTestMovieRenderer(target, guideFree, isCurrent);
    if (!choice) return;
    if (!isCurrent()) {
      choice.renderer.destroy();
      return;
    }
    current.renderer = choice.renderer;
    current.project = remembered || guideFree !== project ? guideFree : project;
    const bindings = applyStageOpacityBindings(current.project);
    current.frameProject = bindings;
    current.position = store().state.frame.value;
    batch(() => {
      canvas.value = choice.canvas;
      setView({ pending: false, status: choice.label });
    });
    startPlaying();
  }

  function closeTestMovie(): void {
    const current = endTestMovie();
    restoreEditorFocus(shell, (current?.focusReturn as HTMLElement | null) ?? null);
  }

  /** Closes Test Movie without moving the focus; answers what was open. */
  function endTestMovie(): OpenTestMovie | undefined {
    const current = open;
    generation += 1;
    open = undefined;
    if (current) {
      current.abort.abort();
      current.renderer?.destroy();
    }
    input.release();
    input.clear();
    presented = undefined;
    stopPlaying();
    batch(() => {
      testMovie.value = null;
      canvas.value = null;
      shell.mode.setSession('testMovie', false);
    });
    return current;
  }

  const wiring: { audio: TimelineAudio | null; liveMovie: Playback['liveMovie'] } = { audio: createTimelineAudio(shell), liveMovie: null };
  // Whoever stops playback (a dialog opening, a menu) also ends the sound.
  effect(() => {
    if (!shell.mode.timelinePlaying.value && audioRun && (wiring.audio?.looping() ?? false)) stopPlaying();
  });
  // Moving to another frame by hand while the sound is prepared ends the run.
  effect(() => {
    const frame = shell.current.value.state.frame.value;
    if (preparingFrame !== undefined && frame !== preparingFrame) stopPlaying();
  });

  const controller: Playback = {
    testMovie,
    canvas,
    input,
    get audio() {
      return wiring.audio;
    },
    set audio(value) {
      wiring.audio = value;
    },
    get liveMovie() {
      return wiring.liveMovie;
    },
    set liveMovie(value) {
      wiring.liveMovie = value;
    },
    togglePlay() {
      if (shell.mode.timelinePlaying.value || audioRun) {
        stopPlaying();
        return;
      }
      if (open) {
        if (!open.renderer) return;
        startPlaying();
        return;
      }
      if (blocked()) return;
      startTimelinePlaying();
    },
    stop: stopPlaying,
    openTestMovie,
    closeTestMovie,
    attachCanvas(element) {
      open?.resolveCanvas(element);
    },
    pick(clientX, clientY) {
      const element = canvas.value;
      const project = open?.project;
      if (!element || !project || !open?.renderer) return undefined;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return undefined;
      const point = { x: ((clientX - box.left) * project.width) / box.width, y: ((clientY - box.top) * project.height) / box.height };
      const shown = open.shown;
      const masks = shown?.project.layerMasks ?? [];
      if (!shown || masks.length === 0) return hitButtonAt(input.shown(), point);
      const visible = new Map(shown.project.layers.map((layer) => [layer.id, layer.visible]));
      const layers = frameLayerArtwork(shown.project, shown.frame, shown.clocks).map((entry) => ({ ...entry, visible: visible.get(entry.layerId) === true }));
      return pickMaskedButton(input.shown(), layers, masks, point);
    },
    inputChanged() {
      setView(buttonTexts());
      ensureLoop();
    },
  };
  return controller;
}
