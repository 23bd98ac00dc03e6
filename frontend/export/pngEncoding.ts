// PNG encoding for the frame exports, overlapped with rendering: each frame
// is taken from the export canvas as a bitmap at once (so the next frame can
// be drawn straight away) and encoded by one of a few workers with the
// engine's own PNG encoder on an OffscreenCanvas, which also answers the
// file's CRC-32 for the ZIP writer. Where the engine has no OffscreenCanvas
// in workers, or its workers' PNG of a small test frame differs from the
// page's, or a worker cannot draw a bitmap there, the canvas's own encoder
// runs on the page, still without waiting for one frame before drawing the
// next. Either way the files have the bytes of the page's encoder.
import { endWorker } from '../base/workerEnd';
import { encodeCanvas, raceSignal } from './frameRaster';
import type { PngEncodeAnswer, PngEncodeRequest } from './pngEncodeWorker';

/** One encoded frame; `crc` is its CRC-32 when the encoder computed it. */
export interface EncodedPng {
  png: Uint8Array;
  crc?: number;
}

export interface PngFrameEncoder {
  /** How many frames may be in encoding at once before the oldest must be taken. */
  readonly depth: number;
  /** Starts encoding what the canvas shows now; the canvas may be drawn on again as soon as this returns. */
  encode(canvas: HTMLCanvasElement): Promise<EncodedPng>;
  dispose(): void;
}

/** How a page reaches a worker; tests replace it. */
export interface PngWorkerLike {
  postMessage(message: PngEncodeRequest, transfer: Transferable[]): void;
  onmessage: ((event: { data: PngEncodeAnswer }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

export const pngEncodePlatform = {
  /** Whether frames can be encoded off the page (module workers with OffscreenCanvas PNG encoding). */
  workers: (): boolean =>
    typeof Worker === 'function' && typeof OffscreenCanvas === 'function' && typeof createImageBitmap === 'function' &&
    typeof OffscreenCanvas.prototype.convertToBlob === 'function',
  start: (): PngWorkerLike => new Worker(new URL('./pngEncodeWorker.ts', import.meta.url), { type: 'module', name: 'Tavrin PNG encoder' }) as unknown as PngWorkerLike,
  cores: (): number => (typeof navigator === 'object' && navigator.hardwareConcurrency) || 2,
  /** Whether a worker encodes a small frame to the very bytes the page does (checked once per page). */
  agree: (): Promise<boolean> => (workersAgree ??= workersEncodeAsPage()),
};

let workersAgree: Promise<boolean> | null = null;

/** Encodes a small half-transparent frame on the page and in a worker, within five seconds, and compares the files. */
async function workersEncodeAsPage(): Promise<boolean> {
  const canvas = document.createElement('canvas');
  canvas.width = 3;
  canvas.height = 2;
  const context = canvas.getContext('2d');
  if (!context) return false;
  context.fillStyle = 'rgba(200, 40, 90, 0.5)';
  context.fillRect(0, 0, 2, 1);
  let worker: PngWorkerLike | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const page = new Uint8Array(await (await encodeCanvas(canvas, 'image/png')).arrayBuffer());
    const bitmap = await createImageBitmap(canvas);
    const started = pngEncodePlatform.start();
    worker = started;
    const answer = await new Promise<PngEncodeAnswer | null>((resolve) => {
      timer = setTimeout(() => resolve(null), 5000);
      started.onmessage = ({ data }) => resolve(data);
      started.onerror = () => resolve(null);
      started.postMessage({ id: 0, bitmap }, [bitmap]);
    });
    return answer?.ok === true && answer.png.length === page.length && answer.png.every((byte, i) => byte === page[i]);
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
    endWorker(worker);
  }
}

/** RGBA bytes held in frames waiting for their encoding. */
const IN_FLIGHT_BYTES = 256 * 1024 * 1024;

/** The number of frames of width × height kept in flight for `lanes` encoders. */
function depthFor(width: number, height: number, lanes: number): number {
  return Math.max(1, Math.min(2 * lanes, Math.floor(IN_FLIGHT_BYTES / Math.max(1, width * height * 4))));
}

/** The page's own encoder: the canvas is encoded as it is when asked, without holding up the drawing of the next frame. */
function pageEncoder(width: number, height: number, signal?: AbortSignal): PngFrameEncoder {
  return {
    depth: depthFor(width, height, 2),
    encode: async (canvas) => ({ png: new Uint8Array(await (await encodeCanvas(canvas, 'image/png', signal)).arrayBuffer()) }),
    dispose: () => undefined,
  };
}

/** Workers encoding frames of width × height, each frame to the worker with the fewest frames waiting. */
function workerEncoder(width: number, height: number, signal?: AbortSignal): PngFrameEncoder {
  const count = Math.max(1, Math.min(4, pngEncodePlatform.cores() - 1));
  const pending = new Map<number, { resolve: (encoded: EncodedPng) => void; reject: (error: Error) => void; lane: number }>();
  const load = new Array<number>(count).fill(0);
  let nextId = 0;
  let failure: Error | null = null;
  // Set when a worker handed a frame back because it cannot draw it: from then on the page encodes.
  let onPage: PngFrameEncoder | null = null;
  /** Encodes a frame a worker gave back, on the page. */
  const encodeReturned = async (bitmap: ImageBitmap): Promise<EncodedPng> => {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    try {
      const context = canvas.getContext('2d');
      if (!context) throw new Error('PNG encoding failed.');
      context.drawImage(bitmap, 0, 0);
      return { png: new Uint8Array(await (await encodeCanvas(canvas, 'image/png', signal)).arrayBuffer()) };
    } finally {
      bitmap.close();
      canvas.width = canvas.height = 0;
    }
  };
  const fail = (error: Error) => {
    failure ??= error;
    for (const job of pending.values()) job.reject(failure);
    pending.clear();
    dispose();
  };
  const workers = Array.from({ length: count }, () => {
    const worker = pngEncodePlatform.start();
    worker.onerror = () => fail(new Error('PNG encoding failed.'));
    worker.onmessage = ({ data }) => {
      const job = pending.get(data.id);
      if (!job) return;
      pending.delete(data.id);
      load[job.lane] -= 1;
      if (data.ok) job.resolve({ png: data.png, crc: data.crc });
      else if (data.bitmap) {
        onPage ??= pageEncoder(width, height, signal);
        encodeReturned(data.bitmap).then(job.resolve, job.reject);
      } else job.reject(new Error(data.error || 'PNG encoding failed.'));
    };
    return worker;
  });
  let disposed = false;
  const dispose = () => {
    if (disposed) return;
    disposed = true;
    for (const worker of workers) endWorker(worker);
    for (const job of pending.values()) job.reject(failure ?? new Error('PNG encoding failed.'));
    pending.clear();
  };
  return {
    depth: depthFor(width, height, count),
    async encode(canvas) {
      if (failure) throw failure;
      if (disposed) throw new Error('PNG encoding failed.');
      if (onPage) return onPage.encode(canvas);
      // The bitmap is a copy of the canvas as it is now; drawing the next frame does not touch it.
      const taking = createImageBitmap(canvas);
      const bitmap = await raceSignal(taking, signal).catch((error) => {
        taking.then((late) => late.close(), () => undefined);
        throw error;
      });
      if (failure || disposed) {
        bitmap.close();
        throw failure ?? new Error('PNG encoding failed.');
      }
      const lane = load.indexOf(Math.min(...load));
      const id = nextId++;
      load[lane] += 1;
      const encoded = new Promise<EncodedPng>((resolve, reject) => pending.set(id, { resolve, reject, lane }));
      workers[lane].postMessage({ id, bitmap }, [bitmap]);
      return raceSignal(encoded, signal);
    },
    dispose,
  };
}

/** An encoder for frames of width × height: workers where the engine's workers encode as the page does, else the page. */
export async function openPngEncoder(width: number, height: number, signal?: AbortSignal): Promise<PngFrameEncoder> {
  const workers = pngEncodePlatform.workers() && (await raceSignal(pngEncodePlatform.agree(), signal));
  return workers ? workerEncoder(width, height, signal) : pageEncoder(width, height, signal);
}

/**
 * Encodes the frames the source hands over, up to the encoder's depth at a
 * time, and answers them in order with the value the source gave each one.
 * The source must be done with its canvas once `encode` has returned.
 */
export async function* encodeInOrder<T>(
  encoder: PngFrameEncoder,
  source: AsyncIterable<T>,
  encode: (item: T) => Promise<EncodedPng> | null,
): AsyncGenerator<{ item: T; encoded: EncodedPng | null }> {
  const queue: { item: T; job: Promise<EncodedPng> | null }[] = [];
  try {
    for await (const item of source) {
      const job = encode(item);
      // A failure is taken in order; until then it must not count as unhandled.
      job?.catch(() => undefined);
      queue.push({ item, job });
      while (queue.length >= encoder.depth) {
        const next = queue.shift()!;
        yield { item: next.item, encoded: next.job && (await next.job) };
      }
    }
    while (queue.length > 0) {
      const next = queue.shift()!;
      yield { item: next.item, encoded: next.job && (await next.job) };
    }
  } finally {
    encoder.dispose();
  }
}
