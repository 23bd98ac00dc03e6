// The script artwork renderer: each call loads a compiled artwork page into a
// hidden inline frame titled "Script artwork renderer", waits for its canvas
// (polled every 20 ms, within a deadline, cancellable) and answers from it:
// the picture, the buttons under points, the proof that a replay's images,
// fonts and sound load, or a caller's work on the frames of a replay. The
// frame is removed however the call ends. Under the editor's policy the
// page's inline runtime cannot run: the renderer then runs the same runtime
// on the frame's canvas from here.
import type { Project } from '../document/records';
import { hiddenFrame, pause } from '../export/hiddenFrame';
import { readArtworkData, runScriptArtwork, RUNTIME_MARK, type ArtworkTarget, type ScriptArtworkCanvas } from './scriptArtworkPage';
import { artworkDeadline, compileScriptArtwork } from './scriptArtwork';
import type { ScriptPose, TextValues } from './scriptPoses';

export const RENDERER_TITLE = 'Script artwork renderer';
const POLL_MS = 20;
const LOAD_DEADLINE = 10_000;
const REPLAY_DEADLINE = 60_000;
const POINT_LIMIT = 64;
const TARGET_BYTES = 262_144;
const TARGET_FIELDS = ['token', 'instanceId', 'symbolId', 'name', 'lifetime'];

const cancelled = () => new DOMException('Artwork cancelled.', 'AbortError');

/** The bytes of a base64 data address. */
function dataBytes(address: string): Uint8Array {
  const comma = address.indexOf(',');
  return Uint8Array.from(atob(address.slice(comma + 1)), (char) => char.charCodeAt(0));
}

/** The renderer's proof that a replay's sound loads: the WAV decodes (the editor's policy may refuse media addresses). */
async function decodeSound(audio: HTMLAudioElement): Promise<void> {
  const context = new OfflineAudioContext(1, 1, 48_000);
  await context.decodeAudioData(dataBytes(audio.getAttribute('src') ?? '').buffer as ArrayBuffer);
}

interface LoadOptions {
  signal?: AbortSignal;
  timeoutMs: number;
  /** The canvas data entry that must read "ready". */
  ready: 'capture' | 'assets';
}

/** Loads the page into a hidden frame, waits until its canvas is ready and runs `use` on it; the frame always goes. */
async function withArtworkPage<T>(html: string, options: LoadOptions, use: (canvas: HTMLCanvasElement) => T | Promise<T>): Promise<T> {
  const { signal } = options;
  if (signal?.aborted) throw cancelled();
  const frame = hiddenFrame(RENDERER_TITLE);
  let loaded = false;
  let canvas: HTMLCanvasElement | null = null;
  frame.addEventListener(
    'load',
    () => {
      loaded = true;
      const view = frame.contentWindow as (Window & typeof globalThis) | null;
      const page = frame.contentDocument;
      canvas = page?.querySelector('canvas') ?? null;
      const data = page ? readArtworkData(page) : undefined;
      if (!view || !canvas || !data) canvas = null;
      else if (canvas.dataset[RUNTIME_MARK] === undefined) void runScriptArtwork(data, canvas, view, { soundReady: decodeSound });
    },
    { once: true },
  );
  const deadline = performance.now() + options.timeoutMs;
  try {
    frame.srcdoc = html;
    document.body.append(frame);
    for (;;) {
      if (signal?.aborted) throw cancelled();
      if (loaded && !canvas) throw new Error('Artwork renderer failed to load.');
      const found = canvas as HTMLCanvasElement | null;
      if (found?.dataset.capture === 'error') throw new Error('Script artwork rendering failed.');
      if (found?.dataset[options.ready] === 'ready') break;
      if (performance.now() >= deadline) throw new Error('Script artwork rendering timed out.');
      await pause(POLL_MS, signal);
    }
    return await use(canvas!);
  } finally {
    frame.remove();
  }
}

/** The still picture of the last pose as a PNG. */
export async function renderScriptArtwork(document: Project, poses: readonly ScriptPose[], signal?: AbortSignal, textValues?: TextValues | null): Promise<Blob> {
  const html = await compileScriptArtwork(document, poses, { signal, textValues });
  return withArtworkPage(html, { signal, timeoutMs: LOAD_DEADLINE, ready: 'capture' }, (canvas) =>
    new Promise<Blob>((resolve, reject) => canvas.toBlob((blob) => (blob && blob.size > 0 ? resolve(blob) : reject(new Error('Artwork encoding failed.'))), 'image/png')),
  );
}

export interface ArtworkQueryOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  textValues?: TextValues | null;
}

export interface ArtworkQuery {
  frame: number;
  tick: number;
  points: { x: number; y: number }[];
  targets: (ArtworkTarget | null)[];
}

function readPoints(value: unknown): { x: number; y: number }[] {
  if (!Array.isArray(value) || value.length < 1 || value.length > POINT_LIMIT) throw new Error('Query between one and 64 artwork points.');
  return value.map((point: unknown) => {
    const { x, y } = (typeof point === 'object' && point !== null ? point : {}) as { x?: unknown; y?: unknown };
    if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) throw new Error('Invalid artwork query coordinates.');
    return { x, y };
  });
}

/** A hit answer copied out of the page: null or a button target with exactly its five fields. */
function readTarget(answer: unknown): ArtworkTarget | null {
  let copy: unknown;
  try {
    copy = answer === null ? null : JSON.parse(JSON.stringify(answer));
  } catch {
    throw new Error('Invalid artwork hit response.');
  }
  if (copy === null) return null;
  if (typeof copy !== 'object' || Array.isArray(copy)) throw new Error('Invalid artwork hit response.');
  const target = copy as Record<string, unknown>;
  const { token, instanceId, symbolId, name, lifetime } = target;
  if (
    Object.keys(target).length !== TARGET_FIELDS.length ||
    !TARGET_FIELDS.every((field) => field in target) ||
    typeof token !== 'string' ||
    typeof instanceId !== 'string' ||
    typeof symbolId !== 'string' ||
    typeof name !== 'string' ||
    !Number.isSafeInteger(lifetime) ||
    (lifetime as number) < 1
  ) {
    throw new Error('Invalid artwork hit metadata.');
  }
  return { token, instanceId, symbolId, name, lifetime: lifetime as number };
}

/** The buttons under points of the last pose's picture (document units). */
export async function queryScriptArtworkTargets(document: Project, poses: readonly ScriptPose[], points: readonly { x: number; y: number }[], options: ArtworkQueryOptions = {}): Promise<ArtworkQuery> {
  const timeoutMs = artworkDeadline(options.timeoutMs, 'Invalid artwork query deadline.');
  if (!Array.isArray(poses) || poses.length === 0) throw new Error('Artwork query requires a trajectory.');
  const read = readPoints(points);
  const controller = new AbortController();
  const forward = () => controller.abort(options.signal?.reason);
  if (options.signal?.aborted) throw cancelled();
  options.signal?.addEventListener('abort', forward, { once: true });
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  try {
    const html = await compileScriptArtwork(document, poses, { signal: controller.signal, timeoutMs, textValues: options.textValues });
    return await withArtworkPage(html, { signal: controller.signal, timeoutMs: LOAD_DEADLINE, ready: 'capture' }, (canvas: ScriptArtworkCanvas) => {
      const at = canvas.tavrinButtonAt;
      if (typeof at !== 'function') throw new Error('Artwork hit query is unavailable.');
      const targets = read.map((point) => readTarget(at(point.x, point.y)));
      if (new TextEncoder().encode(JSON.stringify(targets)).length > TARGET_BYTES) throw new Error('Artwork hit responses exceed 256 KiB.');
      return { frame: Number(canvas.dataset.frame), tick: Number(canvas.dataset.tick), points: read, targets };
    });
  } catch (error) {
    if (timedOut) throw new Error('Script artwork query timed out.');
    if (options.signal?.aborted) throw cancelled();
    throw error;
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', forward);
  }
}

/** Proves that a replay page loads its images, fonts and sound. */
export async function verifyScriptReplayAssets(html: string, signal?: AbortSignal): Promise<void> {
  await withArtworkPage(html, { signal, timeoutMs: LOAD_DEADLINE, ready: 'assets' }, () => undefined);
}

/** Runs the callback on the canvas of a replay page once its assets are ready. */
export function withScriptReplayFrames<T>(html: string, signal: AbortSignal | undefined, callback: (canvas: HTMLCanvasElement) => T | Promise<T>): Promise<T> {
  return withArtworkPage(html, { signal, timeoutMs: REPLAY_DEADLINE, ready: 'assets' }, callback);
}
