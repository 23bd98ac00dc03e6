// Sound output through the web platform's audio context: a prepared range
// played once under a transport, and the whole timeline's mix looped while
// the editor plays. Positions come from the context's clock, never a timer.
import { createAudioTransport, frameOfSample, type AudioTransportRange, type TransportPosition } from './audioTransport';
import { audioSampleRange } from './timelineMix';
import { PCM_MAX_BYTES } from './wavCodec';

/** The parts of an `AudioContext` the players use. */
export type PlaybackContext = Pick<AudioContext, 'state' | 'sampleRate' | 'currentTime' | 'destination' | 'createBuffer' | 'createBufferSource' | 'resume'>;

export function createPlaybackBuffer(context: PlaybackContext, channels: readonly Float32Array[], frames: number, rate: number): AudioBuffer {
  if (context.state === 'closed' || context.sampleRate !== rate) throw new Error('Audio context rate must match the prepared mix.');
  if (!Array.isArray(channels) || channels.length < 1 || channels.length > 2 || !Number.isSafeInteger(frames) || frames < 1 || frames * channels.length * 4 > PCM_MAX_BYTES) {
    throw new Error('Invalid or oversized playback PCM.');
  }
  if (!channels.every((channel) => channel instanceof Float32Array && channel.length === frames)) {
    throw new Error('Playback channels must match the prepared range.');
  }
  for (const channel of channels) {
    for (let i = 0; i < channel.length; i++) {
      const x = channel[i];
      if (!(x >= -1 && x <= 1)) throw new Error('Invalid playback samples.');
    }
  }
  const buffer = context.createBuffer(channels.length, frames, rate);
  channels.forEach((channel, index) => buffer.copyToChannel(channel as Float32Array<ArrayBuffer>, index));
  return buffer;
}

export interface AudioPlayback {
  position(): TransportPosition;
  play(): Promise<TransportPosition | null>;
  pause(): TransportPosition;
  seek(frame: number): TransportPosition;
  dispose(): void;
}

export function createAudioPlayback(context: PlaybackContext, channels: readonly Float32Array[], range: AudioTransportRange): AudioPlayback {
  const { start, end } = audioSampleRange(range.startFrame, range.endFrame, range.fps, range.sampleRate);
  const transport = createAudioTransport(range);
  let buffer: AudioBuffer | null = createPlaybackBuffer(context, channels, end - start, range.sampleRate);
  let source: AudioBufferSourceNode | null = null;
  let generation = 0;
  let disposed = false;

  const usable = () => {
    if (disposed || context.state === 'closed') throw new Error('Audio playback is disposed or its context closed.');
  };
  const stopSource = () => {
    const old = source;
    source = null;
    if (!old) return;
    old.onended = null;
    try {
      old.stop();
    } catch {
      // A source that never started or already stopped has nothing to stop.
    }
    old.disconnect();
  };

  return {
    position() {
      usable();
      return transport.position(context.currentTime);
    },
    async play() {
      usable();
      if (source && transport.position(context.currentTime).playing) return transport.position(context.currentTime);
      const mine = ++generation;
      await context.resume();
      if (disposed || mine !== generation) return null;
      usable();
      if (context.state !== 'running') throw new Error('Audio context did not resume.');
      const now = context.currentTime;
      const at = transport.position(now);
      if (at.ended) return at;
      stopSource();
      const node = context.createBufferSource();
      try {
        node.buffer = buffer;
        node.connect(context.destination);
        node.onended = () => {
          if (source !== node) return;
          source = null;
          node.disconnect();
          transport.pause(Math.max(context.currentTime, now));
        };
        source = node;
        node.start(0, at.offsetSeconds);
        return transport.play(now);
      } catch (error) {
        stopSource();
        transport.pause(Math.max(context.currentTime, now));
        throw error;
      }
    },
    pause() {
      usable();
      const at = transport.pause(context.currentTime);
      generation++;
      stopSource();
      return at;
    },
    seek(frame) {
      usable();
      transport.seek(frame, context.currentTime);
      const at = transport.pause(context.currentTime);
      generation++;
      stopSource();
      return at;
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      generation++;
      stopSource();
      buffer = null;
    },
  };
}

export interface TimelineLoopPosition {
  frame: number;
  absoluteFrame: number;
}

export interface TimelineAudioLoop {
  position(): TimelineLoopPosition;
  stop(): void;
}

/** Loops the mix of frames [0, duration) from `firstFrame`; the mix's channels hold exactly that range at the context's rate. */
export function createTimelineAudioLoop(context: PlaybackContext, channels: readonly Float32Array[], fps: number, duration: number, firstFrame: number): TimelineAudioLoop {
  const rate = context.sampleRate;
  if (
    context.state !== 'running' ||
    !(typeof fps === 'number' && fps > 0 && fps <= rate) ||
    !Number.isSafeInteger(duration) ||
    duration < 1 ||
    !Number.isSafeInteger(firstFrame) ||
    firstFrame < 0 ||
    firstFrame >= duration
  ) {
    throw new Error('Invalid timeline audio playback position or context.');
  }
  const length = audioSampleRange(0, duration, fps, rate).end;
  const offset = Math.floor((firstFrame * rate) / fps + 0.5);
  const buffer = createPlaybackBuffer(context, channels, length, rate);
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.loop = true;
  source.connect(context.destination);
  const startedAt = context.currentTime;
  source.start(startedAt, offset / rate);
  let stopped = false;
  return {
    position() {
      if (stopped || context.state === 'closed') throw new Error('Timeline audio playback has ended.');
      const m = offset + Math.floor(Math.max(0, context.currentTime - startedAt) * rate);
      const frame = frameOfSample(m % length, 0, duration, fps, rate);
      return { frame, absoluteFrame: Math.floor(m / length) * duration + frame };
    },
    stop() {
      if (stopped) return;
      stopped = true;
      try {
        source.stop();
      } catch {
        // Already stopped.
      }
      source.disconnect();
    },
  };
}
