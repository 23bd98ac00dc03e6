// Pixel routines of the effects renderer and the overlay painter, on RGBA bytes.

/** Each colour channel moves toward the tint colour by `amount`; alpha is kept. */
export function tintPixels(pixels: Uint8ClampedArray, color: string, amount: number): void {
  const t = [1, 3, 5].map((at) => parseInt(color.slice(at, at + 2), 16));
  const keep = 1 - amount;
  for (let i = 0; i < pixels.length; i += 4) {
    pixels[i] = pixels[i] * keep + t[0] * amount;
    pixels[i + 1] = pixels[i + 1] * keep + t[1] * amount;
    pixels[i + 2] = pixels[i + 2] * keep + t[2] * amount;
  }
}

/**
 * Box blur of (2r + 1)² weighted by alpha. The source is (width + 2r) × (height + 2r);
 * the output pixel (i, j) averages source pixels (i..i + 2r, j..j + 2r).
 */
export function boxBlurPixels(source: Uint8ClampedArray, width: number, height: number, r: number): Uint8ClampedArray {
  const sw = width + 2 * r;
  const sh = height + 2 * r;
  const span = 2 * r + 1;
  const area = span * span;
  const out = new Uint8ClampedArray(width * height * 4);
  // Column sums over the current window of rows: alpha and alpha-weighted colour.
  const colA = new Float64Array(sw);
  const colR = new Float64Array(sw);
  const colG = new Float64Array(sw);
  const colB = new Float64Array(sw);
  const addRow = (y: number, sign: number) => {
    let p = y * sw * 4;
    for (let x = 0; x < sw; x += 1, p += 4) {
      const a = source[p + 3] * sign;
      if (a === 0) continue;
      colA[x] += a;
      colR[x] += source[p] * a;
      colG[x] += source[p + 1] * a;
      colB[x] += source[p + 2] * a;
    }
  };
  for (let y = 0; y < span - 1 && y < sh; y += 1) addRow(y, 1);
  for (let j = 0; j < height; j += 1) {
    addRow(j + span - 1, 1);
    let sA = 0;
    let sR = 0;
    let sG = 0;
    let sB = 0;
    for (let x = 0; x < span - 1; x += 1) {
      sA += colA[x];
      sR += colR[x];
      sG += colG[x];
      sB += colB[x];
    }
    let o = j * width * 4;
    for (let i = 0; i < width; i += 1, o += 4) {
      const right = i + span - 1;
      sA += colA[right];
      sR += colR[right];
      sG += colG[right];
      sB += colB[right];
      if (sA > 1e-9) {
        out[o] = sR / sA;
        out[o + 1] = sG / sA;
        out[o + 2] = sB / sA;
        out[o + 3] = sA / area;
      }
      sA -= colA[i];
      sR -= colR[i];
      sG -= colG[i];
      sB -= colB[i];
    }
    addRow(j, -1);
  }
  return out;
}

/** Keeps a band about one pixel wide along every edge: alpha − min(neighbour alphas); border pixels stay. */
export function edgePixels(pixels: Uint8ClampedArray, width: number, height: number): void {
  const alpha = new Uint8ClampedArray(width * height);
  for (let i = 0; i < alpha.length; i += 1) alpha[i] = pixels[i * 4 + 3];
  for (let y = 1; y < height - 1; y += 1) {
    for (let x = 1; x < width - 1; x += 1) {
      const i = y * width + x;
      const least = Math.min(alpha[i - 1], alpha[i + 1], alpha[i - width], alpha[i + width]);
      pixels[i * 4 + 3] = Math.max(0, alpha[i] - least);
    }
  }
}

/** Copies each pixel's red channel into its alpha channel. */
export function redToAlpha(pixels: Uint8ClampedArray): void {
  for (let i = 0; i < pixels.length; i += 4) pixels[i + 3] = pixels[i];
}
