// Test Movie: opening it over a guide-free copy (or the remembered
// snapshot) once fonts and its renderer are ready, presenting its frames
// with buttons answering the pointer and keys, and closing it.
import { batch } from '@preact/signals';
import { setCurrentFrame, showNotice } from '../document/editorView';
import { hideGuideLayers } from '../document/project';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { captureRememberedAnimation } from '../motion/rememberedCapture';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import { frameLayerArtwork } from '../motion/symbolPlayback';
import { hitButtonAt } from '../presentation/buttonSamplers';
import { hasButtons } from '../presentation/playedFrames';
import { pickMaskedButton } from '../stage/maskedButtonPick';
import { chooseTestMovieRenderer } from '../stage/testMovieRenderer';
import { waitForProjectFonts } from '../text/projectFonts';
import { restoreEditorFocus } from './dialogs';
import { rememberedMovieOpenExclusion } from './editorMode';
import {
  buttonTexts,
  errorText,
  playbackBlocked,
  playbackStore,
  resetClocks,
  setMovieView,
  startPlaying,
  stopPlaying,
  type OpenTestMovie,
  type PlaybackSession,
} from './playbackSession';
import { shellProjectFonts } from './projectFontRegistration';

export const REMEMBERED_SOURCE_CHANGED = 'Remembered Test Movie source changed. Close and reopen the preview.';
export const FONTS_CHANGED = 'Project fonts changed. Reopen Test Movie.';

type ProjectFonts = ReturnType<ReturnType<typeof shellProjectFonts>['current']>;

/** A failure of the open Test Movie: the remembered preview says so in its dialog; the ordinary one closes with a notice. */
function failTestMovie(session: PlaybackSession, error: unknown): void {
  const current = session.open;
  if (!current) return;
  if (current.remembered) {
    current.abort.abort();
    current.renderer?.destroy();
    current.renderer = undefined;
    session.input.release();
    stopPlaying(session);
    setMovieView(session, { pending: false, status: 'Remembered preview unavailable', error: errorText(error) });
    return;
  }
  closeTestMovie(session);
  showNotice(playbackStore(session), errorText(error));
}

/** Presents the open Test Movie's frame, with its buttons under the pointer; renders only when the frame shown changed. */
export function presentTestMovie(session: PlaybackSession, t: number): void {
  const { shell, input, movieFrames } = session;
  const current = session.open;
  if (!current?.renderer || !current.project) return;
  try {
    current.validate?.();
    const renderer = current.renderer;
    const project = current.project;
    if (session.presented !== project) {
      session.presented = project;
      resetClocks(session);
    }
    const frame = current.frame;
    const position = shell.mode.timelinePlaying.value ? current.position : (session.lastPosition ?? frame);
    session.lastPosition = position;
    const anchor = session.clock.anchor();
    const entrySeconds = shell.mode.timelinePlaying.value && anchor ? anchor.t0 / 1000 + (position - anchor.p0) / project.fps : null;
    const frameProject = current.frameProject?.(frame);
    const request = { project, frame, position, seconds: t / 1000, frameProject: frameProject === project ? undefined : frameProject };
    let shown = movieFrames.present({ ...request, pointer: hasButtons(project) ? { hover: input.hover, pressed: input.shownPressed(), entrySeconds } : undefined });
    const before = [input.hover, input.shownPressed()].join('\n');
    input.update(shown.buttons, shown.restarted);
    if ([input.hover, input.shownPressed()].join('\n') !== before) {
      shown = movieFrames.present({ ...request, pointer: { hover: input.hover, pressed: input.shownPressed(), entrySeconds } });
    }
    setMovieView(session, buttonTexts(session));
    current.shown = { project: shown.project, frame: shown.frame, clocks: shown.clocks };
    const last = current.lastRendered;
    if (last && last.renderer === renderer && last.project === shown.project && last.signature === shown.signature) return;
    current.lastRendered = { project: shown.project, signature: shown.signature, renderer };
    renderer.render(shown.project, shown.frame, shown.clocks);
  } catch (error) {
    failTestMovie(session, error);
  }
}

export function openTestMovie(session: PlaybackSession, remembered: boolean, focusReturn: Element | null): void {
  const { shell, input, testMovie } = session;
  if (session.open || testMovie.value) return;
  if (playbackBlocked(session)) return;
  const state = playbackStore(session).state;
  if (remembered && (state.busy.value !== '' || shell.mode.excludes(rememberedMovieOpenExclusion).value)) return;
  const document = state.document.value;
  const fonts = shellProjectFonts(shell).current();
  const waitingForFonts = fonts !== undefined && fonts.signature !== '[]';
  const live = !remembered && session.wiring.liveMovie !== null && hasLiveMotionSpans(document);
  if (live && !waitingForFonts) {
    stopPlaying(session);
    session.wiring.liveMovie?.(focusReturn);
    return;
  }
  session.generation += 1;
  const mine = session.generation;
  const abort = new AbortController();
  let resolveCanvas!: (canvas: HTMLCanvasElement) => void;
  const canvasReady = new Promise<HTMLCanvasElement>((resolve) => (resolveCanvas = resolve));
  const current: OpenTestMovie = { generation: mine, abort, remembered, focusReturn, canvasReady, resolveCanvas, position: state.frame.value, frame: state.frame.value };
  session.open = current;
  input.clear();
  session.presented = undefined;
  resetClocks(session);
  const status = remembered ? 'Preparing remembered motion' : waitingForFonts ? 'Waiting for project fonts' : 'Loading';
  if (remembered || waitingForFonts) stopPlaying(session);
  batch(() => {
    shell.mode.setSession('testMovie', true);
    testMovie.value = { remembered, pending: true, status, error: '', waitingForFonts, buttons: hasButtons(document), buttonLine: input.status(), activations: 0, playing: shell.mode.timelinePlaying.value };
  });
  const isCurrent = () => session.open === current && session.generation === mine && !abort.signal.aborted;
  void prepare(session, current, document, fonts, live, isCurrent).catch((error: unknown) => {
    if (!isCurrent()) return;
    failTestMovie(session, error);
  });
}

/** The remembered snapshot of the document, checked against the source it was taken from on every presented frame. */
async function captureRemembered(session: PlaybackSession, current: OpenTestMovie, document: Project, isCurrent: () => boolean): Promise<Project> {
  const store = () => playbackStore(session);
  const state = store().state;
  const copy = validateProject(structuredClone(document));
  const text = JSON.stringify(document);
  const revision = state.revision.value;
  const frame = state.frame.value;
  const validate = () => {
    const pending = session.testMovie.value?.pending ?? false;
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
  return validateProject(snapshot);
}

/**
 * Waits for the project fonts; answers false when Test Movie is no longer
 * wanted (stale, or handed to the live movie now that the fonts are ready).
 */
async function awaitFonts(
  session: PlaybackSession,
  current: OpenTestMovie,
  document: Project,
  fonts: NonNullable<ProjectFonts>,
  live: boolean,
  isCurrent: () => boolean,
): Promise<boolean> {
  await waitForProjectFonts(fonts.ready, current.abort.signal);
  if (!isCurrent()) return false;
  const now = shellProjectFonts(session.shell).current();
  if (now?.signature !== fonts.signature || playbackStore(session).state.document.value.assets !== document.assets) throw new Error(FONTS_CHANGED);
  fonts.check();
  if (live) {
    // The fonts are ready: the live movie takes over from the waiting dialog.
    const focusReturn = current.focusReturn;
    endTestMovie(session);
    session.wiring.liveMovie?.(focusReturn);
    return false;
  }
  // The faces must stay registered and loaded while the movie plays: every presented frame checks them.
  const sourceCheck = current.validate;
  current.validate = () => {
    sourceCheck?.();
    fonts.check();
  };
  return true;
}

async function prepare(session: PlaybackSession, current: OpenTestMovie, document: Project, fonts: ProjectFonts, live: boolean, isCurrent: () => boolean) {
  const project = current.remembered ? await captureRemembered(session, current, document, isCurrent) : document;
  if (fonts && fonts.signature !== '[]' && !(await awaitFonts(session, current, document, fonts, live, isCurrent))) return;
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
  current.project = current.remembered || guideFree !== project ? guideFree : project;
  const bindings = applyStageOpacityBindings(current.project);
  current.frameProject = bindings;
  current.position = current.frame;
  batch(() => {
    session.canvas.value = choice.canvas;
    setMovieView(session, { pending: false, status: choice.label });
  });
  startPlaying(session);
}

export function closeTestMovie(session: PlaybackSession): void {
  const current = endTestMovie(session);
  restoreEditorFocus(session.shell, (current?.focusReturn as HTMLElement | null) ?? null);
}

/** Closes Test Movie without moving the focus; answers what was open. */
function endTestMovie(session: PlaybackSession): OpenTestMovie | undefined {
  const current = session.open;
  session.generation += 1;
  session.open = undefined;
  if (current) {
    current.abort.abort();
    current.renderer?.destroy();
  }
  session.input.release();
  session.input.clear();
  session.presented = undefined;
  stopPlaying(session);
  batch(() => {
    // The editor shows the frame Test Movie reached.
    if (current) setCurrentFrame(playbackStore(session), current.frame);
    session.testMovie.value = null;
    session.canvas.value = null;
    session.shell.mode.setSession('testMovie', false);
  });
  return current;
}

/** The button under a client point over Test Movie's canvas, picked through the shown frame's layer masks. */
export function pickTestMovieButton(session: PlaybackSession, clientX: number, clientY: number): ReturnType<typeof hitButtonAt> {
  const { open, input } = session;
  const element = session.canvas.value;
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
}
