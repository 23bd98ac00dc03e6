// The frame rasteriser: frames of the finished animation drawn one after the
// other on one reused canvas, at a scale and with or without the background.
// It steps every frame from 0 (so nested movie clips and buttons are in the
// state they have in playback) with the same stage painter and movie clocks
// as the exported player, and hands the canvas out for the frames asked for.
import { decodeEmbeddedFont } from '../document/embeddedFont';
import type { Project } from '../document/records';
import { createPlayedFrames, type PlayedFrame } from '../presentation/playedFrames';
import { applyStageOpacityBindings } from '../motion/stageOpacity';
import { Canvas2DStage } from '../stage/frameArtwork';
import type { DrawableImage } from '../stage/renderShape';
import { installStageTextPainter } from '../text/stageTextPainter';
import { collectExportMedia, rasterSize } from './exportMedia';
import { exportedProject } from './htmlPage';

export { exportedProject };

export interface FrameRange {
  start: number;
  end: number;
}

/** Checks an export's cancellation and the caller's own check of its source. */
export function checkExport(signal: AbortSignal | undefined, validate?: () => void): void {
  if (signal?.aborted) throw signal.reason instanceof Error ? signal.reason : new Error(String(signal.reason));
  validate?.();
}

// Made on the first yield, so that loading this module opens no channel (an
// open channel keeps a Node process alive).
let channel: MessageChannel | null = null;
const waiting: (() => void)[] = [];

/** Lets the page handle its events before the next piece of work (without the timer clamp of nested timeouts). */
export function yieldToPage(): Promise<void> {
  if (!channel && typeof MessageChannel === 'function') {
    channel = new MessageChannel();
    channel.port1.onmessage = () => waiting.shift()?.();
  }
  if (!channel) return new Promise((resolve) => setTimeout(resolve, 0));
  const port = channel.port2;
  return new Promise((resolve) => {
    waiting.push(resolve);
    port.postMessage(0);
  });
}

/** Resolves with the promise, or rejects as soon as the signal aborts. */
export function raceSignal<T>(work: Promise<T>, signal?: AbortSignal): Promise<T> {
  if (!signal) return work;
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const stop = () => reject(signal.reason);
    signal.addEventListener('abort', stop, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener('abort', stop));
  });
}

function decodeImage(url: string): Promise<DrawableImage> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Cannot export: a referenced bitmap asset could not be decoded.'));
    image.src = url;
  });
}

/** The media of an exported frame: decoded bitmaps and the embedded fonts loaded into the page, with their release. */
async function loadFrameMedia(project: Project, signal?: AbortSignal): Promise<{ images: Map<string, DrawableImage>; release: () => void }> {
  const images = new Map<string, DrawableImage>();
  const faces: FontFace[] = [];
  const release = () => {
    for (const face of faces) document.fonts.delete(face);
  };
  try {
    for (const asset of collectExportMedia(project)) {
      if (asset.bitmap?.dataUrl) images.set(asset.id, await raceSignal(decodeImage(asset.bitmap.dataUrl), signal));
      if (asset.font?.dataUrl) {
        const face = new FontFace(asset.font.family, decodeEmbeddedFont(asset.font.dataUrl) as Uint8Array<ArrayBuffer>);
        await raceSignal(face.load(), signal);
        document.fonts.add(face);
        faces.push(face);
      }
    }
    await raceSignal(document.fonts.ready, signal);
  } catch (failure) {
    release();
    throw failure;
  }
  return { images, release };
}

/** Steps the movie clocks (and button presentation) of a project frame by frame from 0. */
export function createFrameStepper(project: Project): (frame: number) => PlayedFrame {
  const frameProject = applyStageOpacityBindings(project);
  const played = createPlayedFrames();
  return (frame) => {
    const drawn = frameProject(frame);
    return played.present({ project, frame, position: frame, seconds: frame / project.fps, frameProject: drawn === project ? undefined : drawn });
  };
}

export interface RasterFrame {
  frame: number;
  canvas: HTMLCanvasElement;
  context: CanvasRenderingContext2D;
}

export interface RasterOptions {
  scale?: number;
  transparent?: boolean;
  signal?: AbortSignal;
  validate?: () => void;
}

/** Frames start…end drawn on one canvas; the consumer must be done with a frame before asking for the next. */
export async function* streamProjectCanvasFrames(source: Project, range: FrameRange, options: RasterOptions = {}): AsyncGenerator<RasterFrame> {
  const { signal, validate } = options;
  checkExport(signal, validate);
  const project = exportedProject(source);
  const { start, end } = range;
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || start > end || end >= project.duration) throw new Error('Invalid desktop frame range.');
  const scale = options.scale ?? 1;
  const { width, height } = rasterSize(project, scale);
  installStageTextPainter();
  const media = await loadFrameMedia(project, signal);
  const canvas = document.createElement('canvas');
  try {
    checkExport(signal, validate);
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) throw new Error('Desktop frame canvas could not be allocated.');
    const stage = new Canvas2DStage(canvas, { transparent: options.transparent === true, images: media.images });
    context.setTransform(width / project.width, 0, 0, height / project.height, 0, 0);
    const step = createFrameStepper(project);
    let yielded = performance.now();
    for (let frame = 0; frame <= end; frame += 1) {
      const shown = step(frame);
      if (frame >= start) {
        stage.render(shown.project, shown.frame, shown.clocks);
        yield { frame, canvas, context };
        checkExport(signal, validate);
      }
      if (frame % 16 === 15 || performance.now() - yielded > 12) {
        await yieldToPage();
        yielded = performance.now();
        checkExport(signal, validate);
      }
    }
  } finally {
    media.release();
    canvas.width = 0;
    canvas.height = 0;
  }
}

/** Encodes a canvas with the platform's encoder; a result of another type is refused. */
export async function encodeCanvas(canvas: HTMLCanvasElement, type: string, signal?: AbortSignal): Promise<Blob> {
  const blob = await raceSignal(new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, 0.92)), signal);
  if (!blob) throw new Error(type === 'image/png' ? 'PNG encoding failed.' : `The browser could not encode ${type}.`);
  if (blob.type !== type) throw new Error(`The browser could not encode ${type}.`);
  return blob;
}
