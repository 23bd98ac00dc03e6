// The soundtrack of an exported page: the whole timeline's sound mixed at
// 48,000 Hz and encoded as PCM16 WAV, checked before it enters the page, and
// its place in the page (a data address, or the web folder's sound file).
import type { Project } from '../document/records';
import { prepareProjectAudio, type AudioAssetLoader } from '../sound/projectAudio';
import { frameSample } from '../sound/timelineMix';
import { isCanonicalWavHeader } from '../sound/wavCodec';
import { encodePcm16WavAsync } from '../sound/wavClient';
import { raceSignal } from './frameRaster';
import { encodeOggOpus } from './oggOpus';

/** The work, refused with the HTML audio timeout once the given time has passed. */
async function within<T>(work: Promise<T>, ms: number): Promise<T> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new Error('HTML audio export timed out.')), ms);
  try {
    return await raceSignal(work, controller.signal);
  } finally {
    clearTimeout(timer);
  }
}

export interface HtmlSoundtrack {
  format: 'wav' | 'opus';
  bytes: Uint8Array;
}

export const HTML_AUDIO_RATE = 48_000;
const MAX_BYTES = 48 * 1024 * 1024;
const DEADLINE_MS = 60_000;
const SLICE = 24_576;

/** Base64 of bytes, built in slices so that no call takes the whole buffer as arguments. */
export function base64Of(bytes: Uint8Array): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += SLICE) text += btoa(String.fromCharCode(...bytes.subarray(at, at + SLICE)));
  return text;
}

/** Refuses a soundtrack that is not exactly the timeline's sound in a form the page can play. */
export function checkSoundtrack(project: Pick<Project, 'duration' | 'fps'>, soundtrack: HtmlSoundtrack): void {
  const { bytes } = soundtrack;
  if (soundtrack.format === 'opus') {
    const ogg = bytes.length >= 47 && bytes.length <= MAX_BYTES && String.fromCharCode(...bytes.subarray(0, 4)) === 'OggS';
    if (!ogg) throw new Error('Invalid HTML Ogg Opus soundtrack.');
    return;
  }
  if (soundtrack.format !== 'wav') throw new Error('Invalid HTML audio format.');
  if (bytes.length < 46 || bytes.length > MAX_BYTES) throw new Error('Invalid replay WAV byte size.');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const channels = view.getUint16(22, true);
  const rate = view.getUint32(24, true);
  const frames = channels === 1 || channels === 2 ? (bytes.length - 44) / (channels * 2) : -1;
  const exact = Number.isInteger(frames) && rate > 0 && frames === frameSample(project.duration, rate, project.fps);
  if (!exact || !isCanonicalWavHeader(bytes, channels, rate, frames)) throw new Error('Replay WAV does not match the recorded timeline.');
}

/** The soundtrack's data address in a one-file page. */
export function soundtrackAddress(soundtrack: HtmlSoundtrack): string {
  return `data:audio/${soundtrack.format === 'wav' ? 'wav' : 'ogg'};base64,${base64Of(soundtrack.bytes)}`;
}

/** The soundtrack's file in a web folder. */
export const soundtrackPath = (soundtrack: HtmlSoundtrack) => `assets/audio/soundtrack.${soundtrack.format === 'wav' ? 'wav' : 'ogg'}`;

export interface SoundtrackOptions {
  signal?: AbortSignal;
}

/**
 * The timeline's sound for the page, or null when the document places no
 * sound. Sounds are read through the loader; the whole preparation has one
 * minute.
 */
export async function prepareHTMLSoundtrack(project: Project, format: 'wav' | 'opus', loader: AudioAssetLoader, options: SoundtrackOptions = {}): Promise<HtmlSoundtrack | null> {
  if (format !== 'wav' && format !== 'opus') throw new Error('Invalid HTML audio format.');
  if ((project.audioClips ?? []).length === 0) return null;
  const deadline = Date.now() + DEADLINE_MS;
  const left = () => {
    const ms = Math.floor(deadline - Date.now());
    if (ms < 1) throw new Error('HTML audio export timed out.');
    return ms;
  };
  const used = new Set((project.audioClips ?? []).map((clip) => clip.assetId));
  const stereo = project.assets.some((asset) => used.has(asset.id) && asset.audio?.channels === 2);
  const timedOut = (error: unknown) => {
    if (error instanceof Error && /timed out/.test(error.message) && !options.signal?.aborted) throw new Error('HTML audio export timed out.');
    throw error;
  };
  const mix = await prepareProjectAudio(project, loader, {
    signal: options.signal,
    timeoutMs: left(),
    sampleRate: HTML_AUDIO_RATE,
    channelCount: stereo ? 2 : 1,
    startFrame: 0,
    endFrame: project.duration,
  }).catch(timedOut);
  const bytes =
    format === 'opus'
      ? await within(encodeOggOpus(mix.channels, { maxBytes: MAX_BYTES, signal: options.signal }), left()).catch(timedOut)
      : await encodePcm16WavAsync(mix.channels, HTML_AUDIO_RATE, { signal: options.signal, timeoutMs: Math.min(60_000, left()), maxBytes: MAX_BYTES }).catch(timedOut);
  const soundtrack: HtmlSoundtrack = { format, bytes };
  checkSoundtrack(project, soundtrack);
  return soundtrack;
}
