// The state one editor shell's playback shares between the timeline loop and
// Test Movie, and the steps both use: starting and stopping playing and
// asking for the next animation frame.
import { batch, signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import { createPlaybackClock, type PlaybackClock } from '../presentation/playbackClock';
import { createPlayedFrames, type PlayedFrames } from '../presentation/playedFrames';
import type { PresentationClockRecord } from '../motion/symbolPlayback';
import { TestMovieInput } from '../presentation/testMovieInput';
import type { StageView } from '../stage/editingStage';
import type { StageRenderer } from '../stage/frameArtwork';
import { shellStageView } from './DocumentSettingsPanel';
import { editorBusy, type ShellState } from './shellState';
import { createTimelineAudio, type TimelineAudio } from './timelineAudio';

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

/** Opens Test live movie with the element to return the focus to. */
export type LiveMovieOpener = (focusReturn: Element | null) => void;

export interface OpenTestMovie {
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
  /**
   * The frame Test Movie shows. The editor's frame stays where it was while
   * the dialog covers the editor, so that the stage and panels behind it are
   * not drawn again for every played frame; it takes this frame on closing.
   */
  frame: number;
  lastRendered?: { project: Project; signature: string; renderer: StageRenderer };
  /** The frame last presented, for picking through its layer masks. */
  shown?: { project: Project; frame: number; clocks: PresentationClockRecord };
}

export interface PlaybackSession {
  readonly shell: ShellState;
  readonly view: StageView;
  /** The open Test Movie's view, or null. */
  readonly testMovie: Signal<TestMovieView | null>;
  /** The canvas the renderer draws on. */
  readonly canvas: Signal<HTMLCanvasElement | null>;
  readonly input: TestMovieInput;
  readonly clock: PlaybackClock;
  /** The played frames of the editing stage and of Test Movie. */
  readonly stageFrames: PlayedFrames;
  readonly movieFrames: PlayedFrames;
  /** Counts Test Movie openings and closings, so that a late preparation knows it is stale. */
  generation: number;
  open: OpenTestMovie | undefined;
  loop: number | undefined;
  audioRun: boolean;
  /** The frame a preparing timeline audio run starts from. */
  preparingFrame: number | undefined;
  /** The frame the loop last set, to tell a frame changed by hand. */
  playedFrame: number | undefined;
  presented: Project | undefined;
  lastPosition: number | undefined;
  readonly wiring: { audio: TimelineAudio | null; liveMovie: LiveMovieOpener | null };
  /** One animation frame of the loop. */
  readonly step: (t: number) => void;
}

export function createPlaybackSession(shell: ShellState, step: (session: PlaybackSession, t: number) => void): PlaybackSession {
  const session: PlaybackSession = {
    shell,
    view: shellStageView(shell),
    testMovie: signal<TestMovieView | null>(null),
    canvas: signal<HTMLCanvasElement | null>(null),
    input: new TestMovieInput(),
    clock: createPlaybackClock(),
    stageFrames: createPlayedFrames(),
    movieFrames: createPlayedFrames(),
    generation: 0,
    open: undefined,
    loop: undefined,
    audioRun: false,
    preparingFrame: undefined,
    playedFrame: undefined,
    presented: undefined,
    lastPosition: undefined,
    wiring: { audio: createTimelineAudio(shell), liveMovie: null },
    step: (t) => step(session, t),
  };
  return session;
}

export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export const playbackStore = (session: PlaybackSession): EditorStore => session.shell.current.value;

/** Changes the open Test Movie's view; nothing when none is open. */
export function setMovieView(session: PlaybackSession, change: Partial<TestMovieView>): void {
  const now = session.testMovie.value;
  if (!now) return;
  // Asked on every presented frame: an unchanged view renders the dialog again for nothing.
  const keys = Object.keys(change) as (keyof TestMovieView)[];
  if (keys.every((key) => Object.is(now[key], change[key]))) return;
  session.testMovie.value = { ...now, ...change };
}

export const buttonTexts = ({ input }: PlaybackSession): Partial<TestMovieView> => ({ buttonLine: input.status(), activations: input.activations });

export function resetClocks(session: PlaybackSession): void {
  session.stageFrames.reset();
  session.movieFrames.reset();
  session.lastPosition = undefined;
}

/** The editor is busy with something other than playing. */
export const playbackBlocked = ({ shell }: PlaybackSession) => editorBusy(shell) && !shell.mode.timelinePlaying.value;

export function ensureLoop(session: PlaybackSession): void {
  if (session.loop === undefined && typeof requestAnimationFrame === 'function') session.loop = requestAnimationFrame(session.step);
}

export function stopPlaying(session: PlaybackSession): void {
  const { shell } = session;
  batch(() => {
    shell.mode.setTimelinePlaying(false);
    shell.mode.setSoundPlaying(false);
    session.view.playback.value = null;
    setMovieView(session, { playing: false });
  });
  if (session.audioRun) session.wiring.audio?.stop();
  session.audioRun = false;
  session.preparingFrame = undefined;
  session.clock.stop();
  session.playedFrame = undefined;
  session.stageFrames.reset();
}

export function startPlaying(session: PlaybackSession): void {
  const { shell } = session;
  batch(() => {
    shell.mode.setTimelinePlaying(true);
    shell.mode.setSoundPlaying(session.audioRun);
    setMovieView(session, { playing: true });
  });
  ensureLoop(session);
}
