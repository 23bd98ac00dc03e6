// The timeline side of playback: starting to play with the timeline's sound,
// and the animation-frame loop that advances the playhead and presents the
// editing stage or the open Test Movie.
import { setCurrentFrame, showNotice } from '../document/editorView';
import { editingStageSeconds, type AudioReading } from '../presentation/playbackClock';
import { hasSymbols } from '../presentation/playedFrames';
import {
  ensureLoop,
  errorText,
  playbackStore,
  startPlaying,
  stopPlaying,
  type PlaybackSession,
} from './playbackSession';
import { presentTestMovie } from './testMoviePlayback';

interface Played {
  frame: number;
  position: number;
  seconds: number;
}

/** Playing from the editor's timeline: with its sound once the run's loop runs, else at once and silently. */
export function startTimelinePlaying(session: PlaybackSession): void {
  const { shell, wiring } = session;
  const run = wiring.audio;
  const started =
    run !== null &&
    run.start(playbackStore(session).state.frame.value, {
      ready(silent) {
        if (wiring.audio !== run || !session.audioRun) return;
        session.preparingFrame = undefined;
        session.audioRun = !silent;
        startPlaying(session);
      },
      ended() {
        if (wiring.audio !== run || !session.audioRun) return;
        if (shell.mode.timelinePlaying.value) stopPlaying(session);
        else {
          session.audioRun = false;
          session.preparingFrame = undefined;
          shell.mode.setSoundPlaying(false);
        }
      },
    });
  if (!started) {
    startPlaying(session);
    return;
  }
  // Playing starts when the mix is ready; until then the run holds the editor.
  session.preparingFrame = playbackStore(session).state.frame.value;
  session.audioRun = true;
  shell.mode.setSoundPlaying(true);
}

/** The playing part of one animation frame: the frame and position played now. */
function advance(session: PlaybackSession, t: number): Played | undefined {
  const { shell, open } = session;
  const state = playbackStore(session).state;
  const project = open?.project ?? state.document.value;
  if (!shell.mode.timelinePlaying.value) return undefined;
  if (session.playedFrame !== undefined && state.frame.value !== session.playedFrame) {
    // The editor's frame was moved by hand: playing stops there, and an open Test Movie shows that frame.
    if (open) open.frame = state.frame.value;
    stopPlaying(session);
    return undefined;
  }
  let reading: AudioReading | undefined;
  if (session.audioRun) {
    // Playing with sound means the run loops: once it stops being valid, playback stops with it.
    const now = session.wiring.audio?.reading() ?? null;
    if (now === null) {
      stopPlaying(session);
      return undefined;
    }
    reading = now;
  }
  const resume = open ? open.position : undefined;
  const tick = session.clock.tick(t, open ? open.frame : state.frame.value, project.fps, project.duration, reading, resume);
  if (open) {
    open.frame = tick.frame;
    open.position = tick.position;
  } else if (tick.frame !== state.frame.value) setCurrentFrame(playbackStore(session), tick.frame);
  session.playedFrame = playbackStore(session).state.frame.value;
  return { frame: tick.frame, position: tick.position, seconds: editingStageSeconds(tick, project.fps) };
}

/** Shows movie clips of the editing stage at the played frame; nothing to show without symbols. */
function presentStage(session: PlaybackSession, played: Played | undefined): void {
  const view = session.view;
  const document = playbackStore(session).state.document.value;
  if (!played || !hasSymbols(document)) {
    if (view.playback.value !== null) view.playback.value = null;
    return;
  }
  try {
    const frame = session.stageFrames.present({ project: document, frame: played.frame, position: played.position, seconds: played.seconds });
    const shown = view.playback.value;
    if (!shown || shown.project !== frame.project || shown.frame !== frame.frame || JSON.stringify(shown.clocks) !== JSON.stringify(frame.clocks)) {
      view.playback.value = { project: frame.project, frame: frame.frame, clocks: frame.clocks };
    }
  } catch (error) {
    stopPlaying(session);
    showNotice(playbackStore(session), errorText(error));
  }
}

/** One animation frame of the loop; it asks for the next while playing or while Test Movie is open. */
export function playbackStep(session: PlaybackSession, t: number): void {
  session.loop = undefined;
  const played = advance(session, t);
  if (session.open) presentTestMovie(session, t);
  else presentStage(session, played);
  if (session.shell.mode.timelinePlaying.value || session.open) ensureLoop(session);
}
