// Playback of the editor's timeline and Test Movie, driven by one
// animation-frame loop. Timeline playback advances the playhead and shows
// movie clips on the editing stage advancing one frame per played frame with
// buttons Up; Test Movie presents a guide-free copy (or the remembered
// snapshot) on its own renderer, with movie clips on the wall clock and
// buttons answering the pointer and keys. Frame scripts never run here.
import { effect, type Signal } from '@preact/signals';
import type { hitButtonAt } from '../presentation/buttonSamplers';
import type { TestMovieInput } from '../presentation/testMovieInput';
import { playbackStep, startTimelinePlaying } from './playbackLoop';
import {
  buttonTexts,
  createPlaybackSession,
  ensureLoop,
  playbackBlocked,
  setMovieView,
  startPlaying,
  stopPlaying,
  type LiveMovieOpener,
  type PlaybackSession,
  type TestMovieView,
} from './playbackSession';
import type { ShellState } from './shellState';
import { closeTestMovie, openTestMovie, pickTestMovieButton } from './testMoviePlayback';
import type { TimelineAudio } from './timelineAudio';

export { FONTS_CHANGED, REMEMBERED_SOURCE_CHANGED } from './testMoviePlayback';
export type { TestMovieView } from './playbackSession';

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
  liveMovie: LiveMovieOpener | null;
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

function createPlayback(shell: ShellState): Playback {
  const session = createPlaybackSession(shell, playbackStep);
  const { wiring } = session;
  // Whoever stops playback (a dialog opening, a menu) also ends the sound.
  effect(() => {
    if (!shell.mode.timelinePlaying.value && session.audioRun && (wiring.audio?.looping() ?? false)) stopPlaying(session);
  });
  // Moving to another frame by hand while the sound is prepared ends the run.
  effect(() => {
    const frame = shell.current.value.state.frame.value;
    if (session.preparingFrame !== undefined && frame !== session.preparingFrame) stopPlaying(session);
  });
  return {
    testMovie: session.testMovie,
    canvas: session.canvas,
    input: session.input,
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
    togglePlay: () => togglePlay(session),
    stop: () => stopPlaying(session),
    openTestMovie: (remembered, focusReturn) => openTestMovie(session, remembered, focusReturn),
    closeTestMovie: () => closeTestMovie(session),
    attachCanvas(element) {
      session.open?.resolveCanvas(element);
    },
    pick: (clientX, clientY) => pickTestMovieButton(session, clientX, clientY),
    inputChanged() {
      setMovieView(session, buttonTexts(session));
      ensureLoop(session);
    },
  };
}

/** Play/Stop: stops whatever plays; otherwise plays the open Test Movie once ready, or the timeline. */
function togglePlay(session: PlaybackSession): void {
  if (session.shell.mode.timelinePlaying.value || session.audioRun) {
    stopPlaying(session);
    return;
  }
  if (session.open) {
    if (!session.open.renderer) return;
    startPlaying(session);
    return;
  }
  if (playbackBlocked(session)) return;
  startTimelinePlaying(session);
}
