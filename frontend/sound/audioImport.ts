// Importing one sound file as a new PCM16 WAV asset, in two phases: the
// preparation builds the next document and the WAV payload without touching
// disk; persisting writes the payload as a new file only when neither the
// preparation nor the open document changed in between.
import type { AudioClip, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { newId } from '../document/project';
import { refuseUnsupportedAudio } from './audioFileKind';
import type { AudioStore } from './audioStore';
import { transcodeCompressedAudio } from './compressedTranscode';
import { decodePcm16WavAsync, validDeadline } from './wavClient';
import { PCM_MAX_BYTES, WAV_MAX_BYTES } from './wavCodec';

export type AudioFileFormat = 'wav' | 'mp3' | 'opus';

export const AUDIO_IMPORT_ACCEPT = '.wav,.mp3,.opus,.ogg,.oga,audio/wav,audio/mpeg,audio/opus,audio/ogg';
const MAX_ASSETS = 9_999;
const MAX_CLIPS = 9_999;
const MIN_FILE_BYTES = 12;
const TIMED_OUT = 'Audio import timed out.';

/** The format a file name announces, ignoring case; null for any other name. */
export function audioFormatOfName(name: string): AudioFileFormat | null {
  const lower = name.toLowerCase();
  if (lower.endsWith('.wav')) return 'wav';
  if (lower.endsWith('.mp3')) return 'mp3';
  if (lower.endsWith('.opus') || lower.endsWith('.ogg') || lower.endsWith('.oga')) return 'opus';
  return null;
}

export interface AudioImportPreparation {
  readonly baseSignature: string;
  readonly nextProject: Project;
  readonly assetId: string;
  readonly path: string;
  readonly payload: Blob;
}

/** What the import was prepared as; an entry is removed once persisted. */
const prepared = new WeakMap<AudioImportPreparation, { baseSignature: string; nextText: string; assetId: string; path: string; payload: Blob }>();

/** A failure after the write started: the file may exist without a reference. */
export class AudioImportPersistenceError extends Error {
  readonly path: string;
  readonly assetMayExist = true;
  constructor(path: string, cause: unknown) {
    super(`Audio import was not published; an unreferenced asset may exist at ${path}.`, { cause });
    this.name = 'AudioImportPersistenceError';
    this.path = path;
  }
}

export interface AudioImportFile {
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface PrepareAudioImportOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  clip?: { startFrame: number; offsetSamples: number; gain: number };
}

function pcmBytesOfAssets(project: Project): number {
  let total = 0;
  for (const asset of project.assets) if (asset.audio) total += asset.audio.frames * asset.audio.channels * 4;
  return total;
}

function validClip(clip: PrepareAudioImportOptions['clip'], duration: number): boolean {
  if (typeof clip !== 'object' || clip === null) return false;
  const { startFrame, offsetSamples, gain } = clip;
  return (
    Number.isSafeInteger(startFrame) &&
    startFrame >= 0 &&
    startFrame <= duration - 1 &&
    Number.isSafeInteger(offsetSamples) &&
    offsetSamples >= 0 &&
    typeof gain === 'number' &&
    Number.isFinite(gain) &&
    Math.abs(gain) <= 16
  );
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason !== undefined ? signal.reason : new DOMException('Audio import cancelled.', 'AbortError');
}

/** One controller for the whole preparation: the deadline and the caller's cancellation both abort it. */
function importController(timeoutMs: number, callerSignal: AbortSignal | undefined) {
  const controller = new AbortController();
  const deadline = Date.now() + timeoutMs;
  const timer = setTimeout(() => controller.abort(new Error(TIMED_OUT)), timeoutMs);
  const onAbort = () => controller.abort(callerSignal ? abortReason(callerSignal) : undefined);
  if (callerSignal?.aborted) onAbort();
  else callerSignal?.addEventListener('abort', onAbort, { once: true });
  const check = () => {
    if (controller.signal.aborted) throw controller.signal.reason;
    if (Date.now() >= deadline) throw new Error(TIMED_OUT);
  };
  /** Settles with `work` unless the controller aborts first. */
  const race = <T>(work: Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      check();
      const abort = () => reject(controller.signal.reason);
      controller.signal.addEventListener('abort', abort, { once: true });
      work.then(
        (value) => {
          controller.signal.removeEventListener('abort', abort);
          resolve(value);
        },
        (error: unknown) => {
          controller.signal.removeEventListener('abort', abort);
          reject(error);
        },
      );
    });
  const dispose = () => {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onAbort);
  };
  return { signal: controller.signal, deadline, check, race, dispose };
}

/** Builds the next document and the WAV payload for `file`; nothing is written. */
export async function prepareAudioImport(
  document: unknown,
  file: AudioImportFile,
  name: string,
  options: PrepareAudioImportOptions = {},
): Promise<AudioImportPreparation> {
  const timeoutMs = options.timeoutMs ?? 10_000;
  if (!validDeadline(timeoutMs)) throw new Error('Invalid audio import deadline.');
  const base = validateProject(document);
  const baseSignature = JSON.stringify(base);
  if (typeof name !== 'string' || name.length < 1 || name.length > 200) throw new Error('Invalid audio asset name.');
  if (base.assets.length > MAX_ASSETS) throw new Error('Audio import exceeds asset count.');
  if (options.clip !== undefined && !validClip(options.clip, base.duration)) throw new Error('Invalid imported audio clip.');
  if (options.clip !== undefined && (base.audioClips?.length ?? 0) > MAX_CLIPS) throw new Error('Audio import exceeds clip count.');
  const budget = PCM_MAX_BYTES - pcmBytesOfAssets(base);
  if (budget < 4) throw new Error('Audio project PCM budget exhausted.');
  const size = file?.size;
  if (!Number.isSafeInteger(size) || size < MIN_FILE_BYTES || size > WAV_MAX_BYTES) {
    throw new Error('Audio import requires a file between 12 bytes and 64 MiB.');
  }
  const run = importController(timeoutMs, options.signal);
  try {
    const buffer = await run.race(file.arrayBuffer());
    if (buffer.byteLength !== size) throw new Error('Audio import file size changed.');
    // The bytes name a kind the editor does not take, whatever the file's name says.
    refuseUnsupportedAudio(new Uint8Array(buffer));
    const format = audioFormatOfName(name) ?? 'wav';
    let info: { sampleRate: number; channels: 1 | 2; frames: number };
    let payload: Blob;
    if (format === 'mp3' || format === 'opus') {
      const transcoded = await run.race(transcodeCompressedAudio(buffer, format, budget, run.deadline, run.signal));
      payload = transcoded.payload;
      info = { sampleRate: transcoded.sampleRate, channels: transcoded.channels, frames: transcoded.frames };
    } else {
      const bytes = new Uint8Array(buffer);
      payload = new Blob([bytes], { type: 'audio/wav' });
      const remaining = Math.floor(run.deadline - Date.now());
      if (remaining < 1) throw new Error(TIMED_OUT);
      const decoded = await run.race(decodePcm16WavAsync(bytes, { signal: run.signal, timeoutMs: Math.min(remaining, 60_000), maxPcmBytes: Math.min(budget, PCM_MAX_BYTES) }));
      info = { sampleRate: decoded.sampleRate, channels: decoded.channels.length as 1 | 2, frames: decoded.frames };
    }
    const assetId = newId();
    const path = `assets/audio/${assetId}.wav`;
    const next = structuredClone(base);
    next.assets.push({ id: assetId, path, audio: { name, format: 'pcm16-wav', ...info } });
    if (options.clip !== undefined) {
      const clip: AudioClip = { id: newId(), assetId, startFrame: options.clip.startFrame, offsetSamples: options.clip.offsetSamples, gain: options.clip.gain };
      next.audioClips = [...(next.audioClips ?? []), clip];
    }
    const nextProject = validateProject(next);
    run.check();
    const preparation: AudioImportPreparation = { baseSignature, nextProject, assetId, path, payload };
    prepared.set(preparation, { baseSignature, nextText: JSON.stringify(nextProject), assetId, path, payload });
    return preparation;
  } finally {
    run.dispose();
  }
}

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw abortReason(signal);
}

/**
 * Writes a prepared import's payload as a new file, once, while the
 * preparation and the current document (from `current`, which throws when
 * the editor moved on) are still what the import started from.
 */
export async function persistAudioImport(
  preparation: AudioImportPreparation,
  store: Pick<AudioStore, 'writeNewAudio'>,
  current: () => unknown,
  signal?: AbortSignal,
): Promise<{ baseSignature: string; path: string; nextProject: Project }> {
  const remembered = prepared.get(preparation);
  if (!remembered) throw new Error('Audio import preparation is unknown or already consumed.');
  const verify = () => {
    throwIfAborted(signal);
    if (
      preparation.baseSignature !== remembered.baseSignature ||
      preparation.assetId !== remembered.assetId ||
      preparation.path !== remembered.path ||
      preparation.payload !== remembered.payload ||
      JSON.stringify(validateProject(preparation.nextProject)) !== remembered.nextText
    ) {
      throw new Error('Audio import preparation changed.');
    }
    if (JSON.stringify(validateProject(current())) !== remembered.baseSignature) throw new Error('Audio import project changed.');
  };
  verify();
  const bytes = new Uint8Array(await remembered.payload.arrayBuffer());
  verify();
  if (!prepared.delete(preparation)) throw new Error('Audio import preparation is already consumed.');
  try {
    await store.writeNewAudio(remembered.path, bytes, signal);
    verify();
  } catch (error) {
    throw new AudioImportPersistenceError(remembered.path, error);
  }
  return { baseSignature: remembered.baseSignature, path: remembered.path, nextProject: validateProject(JSON.parse(remembered.nextText)) };
}
