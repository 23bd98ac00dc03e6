// The frame clock of playback: the playhead follows wall-clock time from an
// anchor taken on the first played frame, or the timeline audio when a run
// drives it. The absolute position counts frames played since the anchor and
// never goes back while the clock is kept, so movie clips and button
// lifetimes continue across a pause of the timeline.
import { playbackFrameAt } from '../motion/symbolPlayback';

/** Where playing started: wall time (ms), frame and absolute position. */
export interface PlaybackAnchor {
  readonly t0: number;
  readonly f0: number;
  readonly p0: number;
}

/** The timeline audio's reading at this animation frame. */
export interface AudioReading {
  /** The frame the audio plays now. */
  frame: number;
  /** Frames played since the audio run started, counted from its first frame. */
  position: number;
  /** The run's first frame. */
  firstFrame: number;
}

export interface PlaybackTick {
  frame: number;
  position: number;
  anchor: PlaybackAnchor;
}

export interface PlaybackClock {
  /**
   * One played animation frame at time `t` (ms). `current` is the frame shown
   * before it; `resume` is the position to continue from (Test Movie keeps its
   * position across pauses), else playing starts from the current frame.
   */
  tick(t: number, current: number, fps: number, duration: number, audio?: AudioReading, resume?: number): PlaybackTick;
  /** The anchor of the running play, if any. */
  anchor(): PlaybackAnchor | undefined;
  /** Forgets the anchor: the next tick anchors afresh. */
  stop(): void;
}

export function createPlaybackClock(): PlaybackClock {
  let anchor: PlaybackAnchor | undefined;
  return {
    tick(t, current, fps, duration, audio, resume) {
      if (!Number.isFinite(t)) throw new Error('Invalid playback time.');
      anchor ??= { t0: t, f0: current, p0: audio ? audio.firstFrame : (resume ?? current) };
      const elapsed = (t - anchor.t0) / 1000;
      const frame = audio ? audio.frame : (anchor.f0 + playbackFrameAt(elapsed, fps, duration)) % duration;
      const position = audio ? audio.position : anchor.p0 + Math.floor(Math.max(0, elapsed) * fps);
      return { frame, position, anchor };
    },
    anchor: () => anchor,
    stop() {
      anchor = undefined;
    },
  };
}

/** Seconds a movie clip on the editing stage has run: exactly the played frames. */
export function editingStageSeconds(tick: PlaybackTick, fps: number): number {
  return (tick.position - tick.anchor.p0) / fps;
}
