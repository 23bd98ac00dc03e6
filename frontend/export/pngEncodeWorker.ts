// Worker "Tavrin PNG encoder": turns the frames it is handed (bitmaps taken
// from the export canvas) into PNG files with the engine's own encoder, and
// answers each file with its CRC-32, so the page only files them away.
import { crc32 } from './zipArchive';

export interface PngEncodeRequest {
  id: number;
  bitmap: ImageBitmap;
}

/** A failure; `bitmap` comes back, untouched, when this engine cannot draw it on an OffscreenCanvas in a worker. */
export type PngEncodeAnswer = { id: number; ok: true; png: Uint8Array; crc: number } | { id: number; ok: false; error: string; bitmap?: ImageBitmap };

class Unsupported extends Error {}

const scope = self as unknown as DedicatedWorkerGlobalScope;

async function encode(bitmap: ImageBitmap): Promise<{ png: Uint8Array; crc: number }> {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const renderer = canvas.getContext('bitmaprenderer');
  if (renderer) renderer.transferFromImageBitmap(bitmap);
  else {
    // Drawn at its own size over nothing, the frame's pixels are copied as they are.
    const context = canvas.getContext('2d');
    if (!context) throw new Unsupported('PNG encoding failed.');
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
  }
  const blob = await canvas.convertToBlob({ type: 'image/png' });
  if (!blob || blob.type !== 'image/png') throw new Error('PNG encoding failed.');
  const png = new Uint8Array(await blob.arrayBuffer());
  return { png, crc: crc32(png) };
}

scope.onmessage = (event: MessageEvent<PngEncodeRequest>) => {
  const { id, bitmap } = event.data;
  encode(bitmap).then(
    ({ png, crc }) => scope.postMessage({ id, ok: true, png, crc } satisfies PngEncodeAnswer, [png.buffer as ArrayBuffer]),
    (failure) => {
      const error = failure instanceof Error ? failure.message : String(failure);
      if (failure instanceof Unsupported) scope.postMessage({ id, ok: false, error, bitmap } satisfies PngEncodeAnswer, [bitmap]);
      else {
        bitmap.close();
        scope.postMessage({ id, ok: false, error } satisfies PngEncodeAnswer);
      }
    },
  );
};
