// The editor side of Trace bitmap: which shapes can be traced, and the raster
// a bitmap is traced at, sent to the geometry worker with its answer checked.
import { pngHeaderSize } from '../document/assets';
import { decodeCanonicalBase64 } from '../document/embeddedFont';
import type { BitmapAssetInfo, ContourPoint, Shape } from '../document/records';
import type { TracedPaint } from './bitmapTraceAnswer';
import type { TraceRaster } from './bitmapTrace';
import { CANCELLED_MESSAGE } from './geometryClient';
import { requestBitmapTrace } from './geometryRequests';

/** The details offered: pixels on the longer side of the traced raster. */
export const TRACE_DETAILS = [128, 256, 512] as const;
export type TraceDetail = (typeof TRACE_DETAILS)[number];

const PNG_PREFIX = 'data:image/png;base64,';
const MAX_DATA_URL = 2_800_000;

export interface BitmapTrace {
  width: number;
  height: number;
  paint: TracedPaint[];
}

/** Decodes PNG bytes into a raster of the given size. */
export type TraceRasterReader = (png: Uint8Array, width: number, height: number) => Promise<TraceRaster>;

/** Decodes at the traced size with high resampling quality and reads the pixels off a canvas. */
export const readScaledRaster: TraceRasterReader = async (png, width, height) => {
  const image = await createImageBitmap(new Blob([png as Uint8Array<ArrayBuffer>], { type: 'image/png' }), {
    resizeWidth: width,
    resizeHeight: height,
    resizeQuality: 'high',
  });
  try {
    const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(width, height) : Object.assign(document.createElement('canvas'), { width, height });
    const context = canvas.getContext('2d', { willReadFrequently: true }) as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
    if (!context) throw new Error('Bitmap trace canvas is unavailable.');
    context.imageSmoothingQuality = 'high';
    context.drawImage(image, 0, 0, width, height);
    return { width, height, rgba: context.getImageData(0, 0, width, height).data };
  } finally {
    image.close();
  }
};

let readRaster: TraceRasterReader = readScaledRaster;

/** Replaces the raster reader (tests trace without a canvas). */
export function setTraceRasterReader(reader: TraceRasterReader): void {
  readRaster = reader;
}

function stopIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new DOMException(CANCELLED_MESSAGE, 'AbortError');
}

/** The traced raster's size: the bitmap scaled so its longer side is at most `detail`, never enlarged. */
export function tracedSize(width: number, height: number, detail: number): { width: number; height: number } {
  const scale = Math.min(1, detail / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** Traces a bitmap asset at one of the offered details into checked paints on the traced raster's pixel grid. */
export async function traceBitmapAsset(bitmap: Pick<BitmapAssetInfo, 'dataUrl' | 'width' | 'height'>, detail: number, signal?: AbortSignal): Promise<BitmapTrace> {
  stopIfAborted(signal);
  const { dataUrl } = bitmap;
  if (
    !(TRACE_DETAILS as readonly number[]).includes(detail) ||
    typeof dataUrl !== 'string' ||
    !dataUrl.startsWith(PNG_PREFIX) ||
    dataUrl.length > MAX_DATA_URL
  ) {
    throw new Error('Invalid bitmap or trace detail.');
  }
  const png = decodeCanonicalBase64(dataUrl.slice(PNG_PREFIX.length));
  const recorded = png && pngHeaderSize(png);
  if (!recorded) throw new Error('Invalid bitmap or trace detail.');
  if (recorded.width !== bitmap.width || recorded.height !== bitmap.height) throw new Error('The bitmap dimensions changed before tracing.');
  const { width, height } = tracedSize(recorded.width, recorded.height, detail);
  const raster = await readRaster(png, width, height);
  const paint = await requestBitmapTrace(raster, signal);
  stopIfAborted(signal);
  return { width, height, paint };
}

function isCorner(point: ContourPoint, width: number, height: number): boolean {
  return point.in === undefined && point.out === undefined && (point.x === 0 || point.x === width) && (point.y === 0 || point.y === height);
}

/** True for a shape that shows exactly one unrepeated, untransformed bitmap over its whole box, and nothing else. */
export function isTraceableBitmap(shape: Shape): boolean {
  const bitmap = shape.bitmap;
  if (
    !bitmap ||
    (shape.cornerRadius ?? 0) !== 0 ||
    (shape.strokeWidth ?? 0) !== 0 ||
    shape.fillEnabled === false ||
    bitmap.repeat ||
    bitmap.transform !== undefined ||
    bitmap.x !== 0 ||
    bitmap.y !== 0 ||
    shape.width !== bitmap.width ||
    shape.height !== bitmap.height
  ) {
    return false;
  }
  if (shape.kind === 'rectangle') return shape.contours === undefined;
  if (shape.kind !== 'polygon' || shape.contours?.length !== 1) return false;
  const corners = shape.contours[0];
  if (corners.length !== 4 || !corners.every((point) => isCorner(point, shape.width, shape.height))) return false;
  if (new Set(corners.map((point) => `${point.x},${point.y}`)).size !== 4) return false;
  return corners.every((point, index) => {
    const next = corners[(index + 1) % 4];
    return (point.x === next.x) !== (point.y === next.y);
  });
}
