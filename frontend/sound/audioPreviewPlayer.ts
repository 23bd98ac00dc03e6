// The player of a prepared audio preview: play, pause, seek and stop through
// an audio context's clock, and a frame loop that follows the playing
// position until it ends. The player and its context are made on the first
// play or seek and go when playback stops; a play, pause, seek or stop
// overtakes any play still starting.
import { createAudioPlayback, type AudioPlayback, type PlaybackContext } from './audioPlayback';
import type { PreparedPreview } from './audioPreview';

export type PreviewAudioContext = PlaybackContext & Pick<AudioContext, 'close'>;

export interface PreviewPlayerHooks {
  fps: number;
  /** A new audio context at the sample rate. */
  context(sampleRate: number): PreviewAudioContext;
  /** Shows the zero-based frame of the audio position (and whatever follows it). */
  showFrame(frame: number): void;
  playing(on: boolean): void;
  status(text: string): void;
  error(text: string): void;
  /** Playback stopped: what followed the audio goes back. */
  stopped(): void;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

export interface PreviewPlayer {
  /** Plays from the shown frame (1-based) or where it was paused. */
  play(prepared: PreparedPreview, shown: number): Promise<void>;
  pause(): void;
  /** Moves to a 1-based frame inside the prepared range and pauses there. */
  seek(prepared: PreparedPreview, frame: number, shown: number): void;
  /** Ends playback: the player and its context go. */
  stop(): void;
}

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createPreviewPlayer(hooks: PreviewPlayerHooks): PreviewPlayer {
  let current: { context: PreviewAudioContext; playback: AudioPlayback } | null = null;
  let generation = 0;
  let loop: number | undefined;

  const stopLoop = () => {
    if (loop !== undefined) hooks.cancelFrame(loop);
    loop = undefined;
  };
  const closeLater = (context: PreviewAudioContext) => {
    void Promise.resolve()
      .then(() => context.close())
      .catch(() => undefined);
  };
  const stop = () => {
    generation += 1;
    stopLoop();
    const ending = current;
    current = null;
    if (ending) {
      ending.playback.dispose();
      closeLater(ending.context);
    }
    hooks.playing(false);
    hooks.stopped();
  };
  const ensure = (prepared: PreparedPreview, shown: number) => {
    if (current) return current;
    const context = hooks.context(prepared.mix.sampleRate);
    try {
      const playback = createAudioPlayback(context, prepared.mix.channels, { startFrame: prepared.startFrame, endFrame: prepared.endFrame, fps: hooks.fps, sampleRate: prepared.mix.sampleRate });
      playback.seek(shown - 1);
      current = { context, playback };
      return current;
    } catch (failure) {
      closeLater(context);
      throw failure;
    }
  };
  const fail = (failure: unknown) => {
    stop();
    hooks.status('Playback failed.');
    hooks.error(errorText(failure));
  };
  const follow = (mine: number) => {
    const playing = current;
    if (!playing || mine !== generation) return;
    try {
      const at = playing.playback.position();
      hooks.showFrame(at.frame);
      if (at.ended) {
        stopLoop();
        hooks.playing(false);
        hooks.status('Playback ended.');
        return;
      }
      loop = hooks.requestFrame(() => follow(mine));
    } catch (failure) {
      fail(failure);
    }
  };

  return {
    async play(prepared, shown) {
      hooks.error('');
      try {
        const player = ensure(prepared, shown);
        const mine = ++generation;
        hooks.status('Starting audio...');
        const at = await player.playback.play();
        if (at === null || mine !== generation) return;
        if (at.ended) {
          hooks.showFrame(at.frame);
          hooks.status('Playback ended.');
          return;
        }
        hooks.playing(true);
        hooks.status('Playing audio.');
        stopLoop();
        follow(mine);
      } catch (failure) {
        fail(failure);
      }
    },
    pause() {
      const player = current;
      if (!player) return;
      try {
        generation += 1;
        stopLoop();
        hooks.showFrame(player.playback.pause().frame);
        hooks.playing(false);
        hooks.status('Audio paused. Play resumes this position.');
      } catch (failure) {
        fail(failure);
      }
    },
    seek(prepared, frame, shown) {
      if (!Number.isSafeInteger(frame) || frame - 1 < prepared.startFrame || frame - 1 >= prepared.endFrame) {
        hooks.error('Choose a frame inside the prepared range.');
        return;
      }
      hooks.error('');
      try {
        const player = ensure(prepared, shown);
        generation += 1;
        stopLoop();
        hooks.showFrame(player.playback.seek(frame - 1).frame);
        hooks.playing(false);
        hooks.status('Audio seeked and paused.');
      } catch (failure) {
        fail(failure);
      }
    },
    stop,
  };
}
