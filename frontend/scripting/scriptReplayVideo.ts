// The replay video: a verified script history drawn pose by pose by the
// script artwork page in its capture mode and encoded as VP8 WebM, with the
// replay's sound as Opus when there is one.
import type { Project } from '../document/records';
import { CAPTURE_NEXT } from '../export/playerRuntime';
import { encodeWebmFrames } from '../export/videoExport';
import { VIDEO_BUDGET, videoExportPlan } from '../export/videoTiming';
import { WebmWriter } from '../export/webmWriter';
import { audioSampleRange } from '../sound/timelineMix';
import { decodePcm16Wav } from '../sound/wavCodec';
import { compileScriptArtwork } from './scriptArtwork';
import { withScriptReplayFrames } from './scriptArtworkRenderer';
import type { ScriptPose, TextChange } from './scriptPoses';

const VIDEO_RATE = 48_000;

/** The replay's sound as 48,000 Hz channels of exactly the poses' sample range. */
function replaySound(wave: Uint8Array, fps: number, count: number): Float32Array[] {
  const mismatch = 'Recorded video sound does not match the replay tick range.';
  let audio;
  try {
    audio = decodePcm16Wav(wave);
  } catch {
    throw new Error(mismatch);
  }
  const range = audioSampleRange(0, count, fps, VIDEO_RATE);
  if (audio.sampleRate !== VIDEO_RATE || audio.channels.some((channel) => channel.length !== range.end - range.start)) throw new Error(mismatch);
  return audio.channels;
}

/**
 * Encodes the poses (one video frame each) as WebM: VP8, with Opus at
 * 128,000 bits per second when a WAV is given. The caller's check runs
 * before and after every step.
 */
export async function encodeScriptReplayVideo(
  document: Project,
  poses: readonly ScriptPose[],
  transcript: readonly TextChange[] | undefined,
  wave: Uint8Array | undefined,
  signal?: AbortSignal,
  check: () => void = () => undefined,
): Promise<Blob> {
  check();
  const count = Array.isArray(poses) ? poses.length : 0;
  const plan = videoExportPlan({ ...document, duration: Math.max(1, count) }, { container: 'webm' }, (planned) => new WebmWriter({ ...planned, frameCount: planned.count }, VIDEO_BUDGET));
  if (plan.width * plan.height * 4 * plan.count > VIDEO_BUDGET) throw new Error('Video RGBA frames exceed the 128 MiB capture budget. Choose a shorter range.');
  const sound = wave === undefined ? undefined : replaySound(wave, document.fps, count);
  check();
  const html = await compileScriptArtwork(document, poses, { signal, replayCapture: { replayText: transcript } });
  check();
  const bytes = await withScriptReplayFrames(html, signal, (canvas) => {
    const context = canvas.getContext('2d');
    if (!context || canvas.width !== plan.width || canvas.height !== plan.height || canvas.dataset.capture !== 'waiting') throw new Error('Recorded video renderer is unavailable.');
    return encodeWebmFrames(
      plan,
      (index) => {
        canvas.dispatchEvent(new Event(CAPTURE_NEXT));
        if (canvas.dataset.tick !== String(index) || canvas.dataset.capture !== (index === count - 1 ? 'ready' : 'playing')) throw new Error('Recorded video tick was not rendered.');
        // The pixels belong to the frame's realm: the encoder takes a copy of this one.
        return new Uint8ClampedArray(context.getImageData(0, 0, canvas.width, canvas.height).data);
      },
      { signal, sound, check },
    );
  });
  check();
  if (!(bytes instanceof Uint8Array) || bytes.length === 0) throw new Error('Recorded video bytes are unavailable.');
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'video/webm' });
}
