// A pure sample clock over a prepared range: it turns the audio context's
// time into the document frame and the sample being heard.
import { audioSampleRange, frameSample } from './timelineMix';

export interface TransportPosition {
  frame: number;
  sample: number;
  offsetSeconds: number;
  playing: boolean;
  ended: boolean;
}

export interface AudioTransportRange {
  startFrame: number;
  endFrame: number;
  fps: number;
  sampleRate: number;
}

export interface AudioTransport {
  position(time: number): TransportPosition;
  play(time: number): TransportPosition;
  pause(time: number): TransportPosition;
  seek(frame: number, time: number): TransportPosition;
}

/** The largest frame in [startFrame, endFrame − 1] whose first sample is at or before `sample`; the start frame when none is. */
export function frameOfSample(sample: number, startFrame: number, endFrame: number, fps: number, sampleRate: number): number {
  let low = startFrame;
  let high = endFrame - 1;
  if (frameSample(low, sampleRate, fps) > sample) return startFrame;
  while (low < high) {
    const middle = low + Math.ceil((high - low) / 2);
    if (frameSample(middle, sampleRate, fps) <= sample) low = middle;
    else high = middle - 1;
  }
  return low;
}

export function createAudioTransport(range: AudioTransportRange): AudioTransport {
  const { startFrame, endFrame, fps, sampleRate } = range;
  const { start, end } = audioSampleRange(startFrame, endFrame, fps, sampleRate);
  if (fps > sampleRate) throw new Error('Audio transport requires at least one sample per frame.');
  let anchor = start;
  let anchorTime = 0;
  let lastTime = 0;
  let playing = false;

  const take = (time: number): void => {
    if (typeof time !== 'number' || !Number.isFinite(time) || time < 0 || time < lastTime) {
      throw new Error('Audio transport clock must be finite and monotonic.');
    }
    lastTime = time;
  };
  const sampleAt = (time: number): number => {
    if (!playing) return anchor;
    const elapsed = time - anchorTime;
    if (elapsed >= (end - anchor) / sampleRate) return end;
    return anchor + elapsed * sampleRate;
  };
  const report = (x: number): TransportPosition => {
    const sample = Math.min(end, Math.floor(x));
    return {
      frame: frameOfSample(sample, startFrame, endFrame, fps, sampleRate),
      sample,
      offsetSeconds: (x - start) / sampleRate,
      playing: playing && sample < end,
      ended: sample === end,
    };
  };
  const reanchor = (time: number): number => {
    const x = sampleAt(time);
    anchor = x;
    anchorTime = time;
    if (x >= end) playing = false;
    return x;
  };

  return {
    position(time) {
      take(time);
      const x = sampleAt(time);
      if (x >= end) reanchor(time);
      return report(x);
    },
    play(time) {
      take(time);
      const x = reanchor(time);
      playing = x < end;
      return report(x);
    },
    pause(time) {
      take(time);
      const x = reanchor(time);
      playing = false;
      return report(x);
    },
    seek(frame, time) {
      take(time);
      if (!Number.isSafeInteger(frame) || frame < startFrame || frame >= endFrame) {
        throw new Error('Audio transport seek is outside the prepared range.');
      }
      anchor = frameSample(frame, sampleRate, fps);
      anchorTime = time;
      return report(anchor);
    },
  };
}
