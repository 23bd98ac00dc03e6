// The animated GIF export: frames drawn twice by the frame rasteriser (one
// pass to analyse the palette, one to index), each pass's pixels proved equal
// by their SHA-256 digests, encoded by the GIF stream worker into memory or
// into a file destination chunk by chunk.
import type { Project } from '../document/records';
import { rasterSize } from './exportMedia';
import { checkExport, exportedProject, streamProjectCanvasFrames, type FrameRange } from './frameRaster';
import { GIF_BUDGET, gifFrameDelays, type GifCompression, type GifDither, type GifSettings } from './gifEncoder';
import { openGifStream } from './gifStream';

export const GIF_DEADLINE_MS = 60_000;
const CAPTURE_BUDGET = 134_217_728;
const DIGEST_BUDGET = 4_194_304;

export interface GifOptions {
  range?: FrameRange;
  transparent: boolean;
  loop: boolean;
  dither: GifDither;
  compression: GifCompression;
  signal?: AbortSignal;
  validate?: () => void;
  progress?: (done: number, total: number) => void;
}

export interface GifResult {
  blob?: Blob;
  bytesWritten: number;
  quantized: boolean;
  count: number;
}

/** Checks what the export will cost before any frame is drawn. */
export function gifExportPlan(project: Project, range: FrameRange = { start: 0, end: project.duration - 1 }): { range: FrameRange; width: number; height: number; count: number } {
  const { start, end } = range;
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || start > end || end >= project.duration) throw new Error('Invalid GIF frame range.');
  const { width, height } = rasterSize(project, 1);
  const count = end - start + 1;
  if (width * height * 4 * count > CAPTURE_BUDGET) throw new Error('GIF RGBA frames exceed the 128 MiB capture budget. Choose a shorter range.');
  if (count * 32 > DIGEST_BUDGET) throw new Error('GIF replay digests exceed the 4 MiB verification budget. Choose a shorter range.');
  if (!globalThis.crypto?.subtle) throw new Error('GIF replay verification requires Web Crypto.');
  gifFrameDelays(project.fps, count, start);
  return { range, width, height, count };
}

const digestOf = async (pixels: Uint8ClampedArray) => new Uint8Array(await crypto.subtle.digest('SHA-256', pixels as Uint8ClampedArray<ArrayBuffer>));
const sameDigest = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((value, i) => value === b[i]);

function checkOutput(head: Uint8Array, last: number, width: number, height: number, size: number): void {
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  const ok =
    size >= 14 && size <= GIF_BUDGET && head.length >= 10 && new TextDecoder().decode(head.subarray(0, 6)) === 'GIF89a' &&
    last === 0x3b && view.getUint16(6, true) === width && view.getUint16(8, true) === height;
  if (!ok) throw new Error('Invalid GIF stream output.');
}

/** Exports the animation as a GIF: a blob in memory, or written through `writeChunk` when given. */
export async function exportGif(source: Project, options: GifOptions, writeChunk?: (bytes: Uint8Array) => Promise<void>): Promise<GifResult> {
  const deadline = performance.now() + GIF_DEADLINE_MS;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new Error('GIF export timed out.')), GIF_DEADLINE_MS);
  const forward = () => controller.abort(options.signal!.reason);
  options.signal?.addEventListener('abort', forward, { once: true });
  const signal = controller.signal;
  const validate = options.validate;
  checkExport(signal, validate);
  const project = exportedProject(source);
  const plan = gifExportPlan(project, options.range);
  let head = new Uint8Array(0);
  let last = -1;
  let written = 0;
  const stream = openGifStream(
    writeChunk
      ? async (bytes) => {
          if (head.length < 10) head = new Uint8Array([...head, ...bytes.subarray(0, 10 - head.length)]);
          last = bytes[bytes.length - 1];
          written += bytes.length;
          await writeChunk(bytes);
        }
      : null,
    signal,
    deadline,
  );
  try {
    const settings: GifSettings = {
      width: plan.width, height: plan.height, frameCount: plan.count, fps: project.fps, startFrame: plan.range.start,
      matte: [255, 255, 255], transparent: options.transparent, loop: options.loop, dither: options.dither, compression: options.compression,
    };
    await stream.send({ kind: 'init', settings, maxBytes: GIF_BUDGET, maxIndexedBytes: GIF_BUDGET, chunked: writeChunk !== undefined });
    const digests: Uint8Array[] = [];
    const total = plan.count * 2;
    // The worker takes one frame at a time; the next frame is drawn, read back
    // and hashed while it works on the last one.
    let sending: Promise<void> | null = null;
    const handOver = async (work: () => Promise<void>) => {
      if (sending) await sending;
      sending = work();
      sending.catch(() => undefined);
    };
    const frames = () => streamProjectCanvasFrames(project, plan.range, { transparent: options.transparent, signal, validate });
    for await (const { frame, canvas, context } of frames()) {
      const index = frame - plan.range.start;
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      // The digest takes its own copy of the pixels at once, so the frame can go to the worker while it is hashed.
      const digesting = digestOf(pixels);
      digesting.catch(() => undefined);
      await handOver(async () => {
        await stream.sendFrame('analyze', pixels);
        digests[index] = await digesting;
        options.progress?.(index + 1, total);
      });
    }
    await sending;
    sending = null;
    await stream.send({ kind: 'seal' });
    for await (const { frame, canvas, context } of frames()) {
      const index = frame - plan.range.start;
      const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
      const digesting = digestOf(pixels);
      digesting.catch(() => undefined);
      await handOver(async () => {
        const indexing = stream.sendFrame('index', pixels);
        indexing.catch(() => undefined);
        if (!sameDigest(await digesting, digests[index])) throw new Error(`GIF frame ${index + 1} changed between rendering passes. Export cancelled.`);
        await indexing;
        options.progress?.(plan.count + index + 1, total);
      });
    }
    await sending;
    const done = await stream.send({ kind: 'finish' });
    checkExport(signal, validate);
    if (writeChunk) {
      checkOutput(head, last, plan.width, plan.height, written);
      return { bytesWritten: written, quantized: done.quantized === true, count: plan.count };
    }
    const bytes = done.bytes;
    if (!(bytes instanceof Uint8Array)) throw new Error('Invalid GIF stream output.');
    checkOutput(bytes.subarray(0, 10), bytes[bytes.length - 1], plan.width, plan.height, bytes.length);
    return { blob: new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/gif' }), bytesWritten: bytes.length, quantized: done.quantized === true, count: plan.count };
  } catch (failure) {
    if (signal.aborted && signal.reason instanceof Error) throw signal.reason;
    throw failure;
  } finally {
    stream.dispose();
    clearTimeout(timer);
    options.signal?.removeEventListener('abort', forward);
  }
}
