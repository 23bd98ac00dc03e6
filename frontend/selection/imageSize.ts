// The header check of bitmap import: which of PNG, JPEG and WebP a file is,
// and the width and height its header records, refused when the editor
// cannot take it. It runs before anything is decoded.

export type ImageSizeMode = 'png';

export interface ImageSize {
  width: number;
  height: number;
}

export const UNSUPPORTED_BITMAP = 'Only PNG, JPEG and WebP bitmap files are supported.';
export const NOT_A_PNG = 'The clipboard image is not a PNG.';
export const INVALID_DIMENSIONS = 'Invalid bitmap dimensions/header.';
export const BITMAP_TOO_LARGE = 'Bitmap exceeds 4096 pixels per side or 16 megapixels.';
export const ANIMATED_WEBP = 'Animated WebP is not supported.';

const MAX_SIDE = 4096;
const MAX_PIXELS = 16_000_000;
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
/** Start-of-frame markers, which carry the image size. */
const FRAME_MARKERS = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

const ascii = (bytes: Uint8Array, at: number, length: number) => String.fromCharCode(...bytes.subarray(at, at + length));
const u16be = (bytes: Uint8Array, at: number) => (bytes[at] << 8) | bytes[at + 1];
const u16le = (bytes: Uint8Array, at: number) => bytes[at] | (bytes[at + 1] << 8);
const u24le = (bytes: Uint8Array, at: number) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
const u32be = (bytes: Uint8Array, at: number) => ((bytes[at] << 24) >>> 0) + ((bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]);
const u32le = (bytes: Uint8Array, at: number) => (u24le(bytes, at) + bytes[at + 3] * 0x1000000);

function isPng(bytes: Uint8Array): boolean {
  return bytes.length >= 24 && PNG_SIGNATURE.every((byte, index) => bytes[index] === byte);
}

function pngSize(bytes: Uint8Array): ImageSize {
  if (ascii(bytes, 12, 4) !== 'IHDR') throw new Error('Invalid PNG header.');
  return { width: u32be(bytes, 16), height: u32be(bytes, 20) };
}

/** Walks the markers to the first start of frame; none gives a zero size. */
function jpegSize(bytes: Uint8Array): ImageSize {
  let at = 2;
  while (at < bytes.length) {
    if (bytes[at] !== 0xff) break;
    while (at < bytes.length && bytes[at] === 0xff) at += 1;
    if (at >= bytes.length) break;
    const marker = bytes[at];
    at += 1;
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    if (marker === 0xd9 || marker === 0xda || at + 2 > bytes.length) break;
    const length = u16be(bytes, at);
    if (FRAME_MARKERS.has(marker) && length >= 7 && at + 7 <= bytes.length) {
      return { width: u16be(bytes, at + 5), height: u16be(bytes, at + 3) };
    }
    if (length < 2) break;
    at += length;
  }
  return { width: 0, height: 0 };
}

function webpSize(bytes: Uint8Array): ImageSize {
  const chunk = ascii(bytes, 12, 4);
  if (chunk === 'VP8X' && bytes.length >= 30) {
    if ((bytes[20] & 0x02) !== 0) throw new Error(ANIMATED_WEBP);
    return { width: 1 + u24le(bytes, 24), height: 1 + u24le(bytes, 27) };
  }
  if (chunk === 'VP8 ' && bytes.length >= 30 && bytes[23] === 0x9d && bytes[24] === 0x01 && bytes[25] === 0x2a) {
    return { width: u16le(bytes, 26) & 0x3fff, height: u16le(bytes, 28) & 0x3fff };
  }
  if (chunk === 'VP8L' && bytes[20] === 0x2f) {
    const bits = u32le(bytes, 21);
    return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff) };
  }
  return { width: 0, height: 0 };
}

/** The decoded size must be positive and within 4,096 pixels a side and 16,000,000 pixels. */
export function checkBitmapSize(size: ImageSize): ImageSize {
  const { width, height } = size;
  if (!(width > 0) || !(height > 0)) throw new Error(INVALID_DIMENSIONS);
  if (width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXELS) throw new Error(BITMAP_TOO_LARGE);
  return size;
}

/** The size a PNG, JPEG or WebP header records; mode "png" takes only a PNG. */
export function readImageSize(bytes: Uint8Array, mode?: ImageSizeMode): ImageSize {
  if (isPng(bytes)) return checkBitmapSize(pngSize(bytes));
  if (mode === 'png') throw new Error(NOT_A_PNG);
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return checkBitmapSize(jpegSize(bytes));
  if (bytes.length >= 25 && ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 4) === 'WEBP') return checkBitmapSize(webpSize(bytes));
  throw new Error(UNSUPPORTED_BITMAP);
}
