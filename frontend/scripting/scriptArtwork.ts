// The page side of the artwork compiler: every compile checks what it can
// before it starts (the deadline, the sound, the texts and the size of the
// pose list), then owns a fresh "Tavrin artwork compiler" worker until the
// answer, an error, the deadline or an abort; the worker is always ended.
import { runWorkerRequest, type WorkerLike } from '../base/workerRequest';
import { isPlainRecord } from '../base/plainData';
import type { Project } from '../document/records';
import { ERROR_LIMIT, requestMode, type ArtworkRequest } from './scriptArtworkCompiler';
import { ARTWORK_BYTES, measurePoses, readArtworkTextValues, readReplayTranscript, readReplayWave, REPLAY_WAV_BYTES, type ScriptPose, type TextChange, type TextValues } from './scriptPoses';

/** Where artwork compiler workers come from; tests start them otherwise. */
export const artworkWorkers = {
  start: (): WorkerLike => new Worker(new URL('./scriptArtworkWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin artwork compiler' }) as unknown as WorkerLike,
};

export interface ScriptArtworkOptions {
  signal?: AbortSignal;
  /** 1 to 60,000 ms; 10,000 by default. */
  timeoutMs?: number;
  /** Still mode: the dynamic texts of the last pose. */
  textValues?: TextValues | null;
  /** Replay HTML: the text transcript and the sound (none: a page without sound). */
  playback?: { replayText?: readonly TextChange[]; replayWave?: Uint8Array };
  /** Replay capture for video: the text transcript. */
  replayCapture?: { replayText?: readonly TextChange[] };
}

export const DEFAULT_ARTWORK_DEADLINE = 10_000;

const TEXTS = {
  timedOut: 'Script artwork compilation timed out.',
  failed: 'Artwork compiler worker failed.',
  unreadable: 'Artwork compiler response could not be read.',
  cancelled: 'Artwork compilation cancelled.',
};

/** A deadline option: an integer of 1 to 60,000 ms. */
export function artworkDeadline(value: unknown, message: string): number {
  if (value === undefined) return DEFAULT_ARTWORK_DEADLINE;
  if (!Number.isInteger(value) || (value as number) < 1 || (value as number) > 60_000) throw new Error(message);
  return value as number;
}

/** Reads the worker's answer: the page's HTML, or the worker's refusal as an error. */
function readAnswer(data: unknown): string {
  if (!isPlainRecord(data)) throw new Error('Invalid or oversized artwork compiler output.');
  if (data.ok === false && typeof data.error === 'string' && Object.keys(data).length === 2) throw new Error(data.error.slice(0, ERROR_LIMIT) || 'Invalid or oversized artwork compiler output.');
  if (data.ok !== true || typeof data.html !== 'string' || Object.keys(data).length !== 2 || data.html.length > ARTWORK_BYTES || new TextEncoder().encode(data.html).length > ARTWORK_BYTES) {
    throw new Error('Invalid or oversized artwork compiler output.');
  }
  return data.html;
}

/**
 * Compiles the document and the poses into the script artwork page: still
 * (preview images and hit queries), replay HTML (`playback`) or replay
 * capture for video (`replayCapture`).
 */
export async function compileScriptArtwork(document: Project, poses: readonly ScriptPose[], options: ScriptArtworkOptions = {}): Promise<string> {
  const timeoutMs = artworkDeadline(options.timeoutMs, 'Invalid artwork compiler deadline.');
  const mode = requestMode({ playback: options.playback ? true : undefined, replayCapture: options.replayCapture ? true : undefined });
  const list = measurePoses(poses);
  const lastTick = list.length - 1;
  const request: ArtworkRequest = { project: document, poses: list };
  if (mode === 'still') {
    const values = readArtworkTextValues(options.textValues);
    if (values) request.textValues = { ...values };
  } else {
    const replay = options.playback ?? options.replayCapture!;
    const transcript = readReplayTranscript(replay.replayText, lastTick);
    if (transcript.length > 0) request.replayText = transcript.map((change) => ({ tick: change.tick, values: change.values && { ...change.values } }));
    if (mode === 'playback') request.playback = true;
    else request.replayCapture = true;
    const wave = options.playback?.replayWave;
    if (wave !== undefined) {
      if (!(wave instanceof Uint8Array) || wave.length > REPLAY_WAV_BYTES) throw new Error('Invalid replay WAV data.');
      request.replayWave = readReplayWave(wave, document.fps, lastTick);
    }
  }
  return runWorkerRequest<string>({
    start: artworkWorkers.start,
    message: request,
    deadline: Date.now() + timeoutMs,
    signal: options.signal,
    texts: TEXTS,
    abortError: () => new DOMException(TEXTS.cancelled, 'AbortError'),
    receive: (data, exchange) => exchange.finish(readAnswer(data)),
  });
}
