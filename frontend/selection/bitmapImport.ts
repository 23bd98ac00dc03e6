// Bitmap import: a PNG, JPEG or WebP file checked by its header, decoded by
// the platform, re-encoded as a PNG data URL and made into a bitmap asset.
import { newId } from '../document/project';
import type { Asset } from '../document/records';
import { checkBitmapSize, readImageSize, type ImageSize, type ImageSizeMode } from './imageSize';

export const IMAGE_FILE_TOO_LARGE = 'Choose an image smaller than 4 MB.';
export const PNG_BUDGET_EXCEEDED = 'Decoded PNG exceeds the 2 MB asset budget.';
export const UNDECODABLE_IMAGE = 'The image could not be decoded.';
const MAX_FILE_BYTES = 4_000_000;
const MAX_DATA_URL = 2_800_000;

/** A decoded image: its size, its PNG encoding, and its release. */
export interface DecodedBitmap extends ImageSize {
  toPngDataUrl(): string;
  close(): void;
}

export type BitmapDecoder = (bytes: Uint8Array, type: string) => Promise<DecodedBitmap>;

/** Decodes through the platform and encodes the pixels on a canvas of the image's size. */
export const decodeBitmap: BitmapDecoder = async (bytes, type) => {
  const image = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
  return {
    width: image.width,
    height: image.height,
    toPngDataUrl() {
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      if (!context) throw new Error('Bitmap canvas is unavailable.');
      context.drawImage(image, 0, 0);
      const url = canvas.toDataURL('image/png');
      canvas.width = 0;
      canvas.height = 0;
      return url;
    },
    close: () => image.close(),
  };
};

/** The asset name: the file name cut to 200 characters, or "Bitmap". */
export function bitmapAssetName(fileName: string): string {
  const name = fileName.slice(0, 200);
  return name.trim() === '' ? 'Bitmap' : name;
}

/** A new bitmap asset with a PNG data URL from an image file; mode "png" takes only a PNG. */
export async function importBitmapFile(file: File, mode?: ImageSizeMode, decode: BitmapDecoder = decodeBitmap): Promise<Asset> {
  if (file.size < 1 || file.size > MAX_FILE_BYTES) throw new Error(IMAGE_FILE_TOO_LARGE);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.length < 1 || bytes.length > MAX_FILE_BYTES) throw new Error(IMAGE_FILE_TOO_LARGE);
  readImageSize(bytes, mode);
  let image: DecodedBitmap;
  try {
    image = await decode(bytes, file.type);
  } catch {
    throw new Error(UNDECODABLE_IMAGE);
  }
  let dataUrl: string;
  let size: ImageSize;
  try {
    size = checkBitmapSize({ width: image.width, height: image.height });
    dataUrl = image.toPngDataUrl();
  } finally {
    image.close();
  }
  if (dataUrl.length > MAX_DATA_URL) throw new Error(PNG_BUDGET_EXCEEDED);
  const id = newId();
  return { id, path: `assets/bitmaps/${id}.json`, bitmap: { name: bitmapAssetName(file.name), width: size.width, height: size.height, dataUrl } };
}
