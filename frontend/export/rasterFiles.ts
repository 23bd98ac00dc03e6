// Uncompressed raster files built byte by byte from canvas pixels: a 24-bit
// bottom-up Windows bitmap and a little-endian baseline TIFF (one strip,
// RGB, or RGBA with unassociated alpha when the background is transparent).

/** A BMP of the RGBA pixels; alpha is dropped (the background was painted). */
export function encodeBmp(rgba: Uint8ClampedArray | Uint8Array, width: number, height: number): Uint8Array<ArrayBuffer> {
  const row = Math.ceil((width * 3) / 4) * 4;
  const size = 54 + row * height;
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  bytes[0] = 0x42;
  bytes[1] = 0x4d;
  view.setUint32(2, size, true);
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  view.setUint32(34, row * height, true);
  for (let m = 0; m < height; m += 1) {
    const source = (height - 1 - m) * width * 4;
    let at = 54 + m * row;
    for (let x = 0; x < width; x += 1, at += 3) {
      const p = source + x * 4;
      bytes[at] = rgba[p + 2];
      bytes[at + 1] = rgba[p + 1];
      bytes[at + 2] = rgba[p];
    }
  }
  return bytes;
}

const SHORT = 3;
const LONG = 4;
const RATIONAL = 5;

/** A TIFF of the RGBA pixels: 4 samples with transparency, else 3. */
export function encodeTiff(rgba: Uint8ClampedArray | Uint8Array, width: number, height: number, transparent: boolean): Uint8Array<ArrayBuffer> {
  const samples = transparent ? 4 : 3;
  const entries = transparent ? 14 : 13;
  const ifdSize = 2 + entries * 12 + 4;
  const bitsAt = 8 + ifdSize;
  const resolutionAt = bitsAt + samples * 2;
  const pixelsAt = resolutionAt + 8;
  const pixelBytes = width * height * samples;
  const bytes = new Uint8Array(pixelsAt + pixelBytes);
  const view = new DataView(bytes.buffer);
  bytes[0] = 0x49;
  bytes[1] = 0x49;
  view.setUint16(2, 42, true);
  view.setUint32(4, 8, true);
  view.setUint16(8, entries, true);
  let at = 10;
  const entry = (tag: number, type: number, count: number, value: number) => {
    view.setUint16(at, tag, true);
    view.setUint16(at + 2, type, true);
    view.setUint32(at + 4, count, true);
    if (type === SHORT && count === 1) view.setUint16(at + 8, value, true);
    else view.setUint32(at + 8, value, true);
    at += 12;
  };
  entry(256, LONG, 1, width);
  entry(257, LONG, 1, height);
  entry(258, SHORT, samples, bitsAt);
  entry(259, SHORT, 1, 1);
  entry(262, SHORT, 1, 2);
  entry(273, LONG, 1, pixelsAt);
  entry(277, SHORT, 1, samples);
  entry(278, LONG, 1, height);
  entry(279, LONG, 1, pixelBytes);
  entry(282, RATIONAL, 1, resolutionAt);
  entry(283, RATIONAL, 1, resolutionAt);
  entry(284, SHORT, 1, 1);
  entry(296, SHORT, 1, 2);
  if (transparent) entry(338, SHORT, 1, 2);
  view.setUint32(at, 0, true);
  for (let i = 0; i < samples; i += 1) view.setUint16(bitsAt + i * 2, 8, true);
  view.setUint32(resolutionAt, 96, true);
  view.setUint32(resolutionAt + 4, 1, true);
  if (transparent) {
    bytes.set(rgba, pixelsAt);
  } else {
    for (let p = 0, q = pixelsAt; p < rgba.length; p += 4, q += 3) {
      bytes[q] = rgba[p];
      bytes[q + 1] = rgba[p + 1];
      bytes[q + 2] = rgba[p + 2];
    }
  }
  return bytes;
}
