// The GIF89a encoder: frame delays from absolute frame times, a palette that
// is exact while the animation has at most 256 colours (255 with
// transparency) and otherwise the 6×6×6 cube with optional ordered
// dithering, pixel indexing, and the file writer with dictionary LZW or
// uncompressed "literal" codes. Pure code: it runs in the stream worker and
// on the page for one-frame stills.

export type GifDither = 'none' | 'ordered';
export type GifCompression = 'literal' | 'dictionary';

export interface GifSettings {
  width: number;
  height: number;
  frameCount: number;
  fps: number;
  startFrame: number;
  matte: [number, number, number];
  transparent: boolean;
  loop: boolean;
  dither: GifDither;
  compression: GifCompression;
}

export const GIF_BUDGET = 536_870_912;

/** The delays, in centiseconds, of `count` frames from `start` at `fps`. */
export function gifFrameDelays(fps: number, count: number, start = 0): number[] {
  if (!(Number.isFinite(fps) && fps > 0 && fps <= 100) || !Number.isSafeInteger(count) || count < 1 || !Number.isSafeInteger(start) || start < 0) {
    throw new Error('Invalid GIF frame count, range or rate (maximum 100 fps).');
  }
  const time = (frame: number) => {
    const value = Math.round((frame * 100) / fps);
    if (!Number.isSafeInteger(value)) throw new Error('GIF timing exceeds numeric limits.');
    return value;
  };
  const delays: number[] = [];
  for (let k = 0; k < count; k += 1) {
    const delay = time(start + k + 1) - time(start + k);
    if (delay < 1 || delay > 65_535) throw new Error('GIF frame delay cannot represent this rate.');
    delays.push(delay);
  }
  return delays;
}

/** Checks the settings the worker and the still encoder are given. */
export function checkGifSettings(settings: GifSettings): void {
  const { width, height, matte } = settings;
  if (![width, height].every((edge) => Number.isInteger(edge) && edge >= 1 && edge <= 65_535)) throw new Error('GIF dimensions must be integers from 1 to 65535.');
  if (!Array.isArray(matte) || matte.length !== 3 || !matte.every((c) => Number.isInteger(c) && c >= 0 && c <= 255)) throw new Error('Invalid GIF raster or matte.');
  if (typeof settings.loop !== 'boolean') throw new Error('Invalid GIF loop option.');
  if (settings.compression !== 'literal' && settings.compression !== 'dictionary') throw new Error('Invalid GIF compression option.');
  if (settings.dither !== 'none' && settings.dither !== 'ordered') throw new Error('Invalid GIF dithering option.');
  if (!Number.isSafeInteger(settings.frameCount) || settings.frameCount < 1) throw new Error('GIF requires a positive safe frame count.');
  if (width * height * settings.frameCount > GIF_BUDGET) throw new Error('GIF indexed frames exceed the allocation budget.');
}

/** The frame's pixels as 32-bit words, to compare whole pixels at once (null when its bytes are not aligned for it). */
function wordsOf(rgba: Uint8Array | Uint8ClampedArray): Uint32Array | null {
  return rgba.byteOffset % 4 === 0 && rgba.length % 4 === 0 ? new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4) : null;
}

const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];

/**
 * Collects the colours of the frames in order of first appearance; becomes
 * quantised (the colour cube) once they do not fit, and stops looking then.
 */
export class GifPalette {
  private readonly numbers = new Map<number, number>();
  private quantisedFlag = false;
  private analysed = 0;
  private sealed = false;
  private readonly first: number;
  private readonly capacity: number;

  constructor(private readonly settings: GifSettings) {
    checkGifSettings(settings);
    this.first = settings.transparent ? 1 : 0;
    this.capacity = settings.transparent ? 255 : 256;
  }

  get quantized(): boolean {
    return this.quantisedFlag;
  }

  /** The 24-bit colour of a pixel, or -1 for the transparent colour. */
  private colourAt(rgba: Uint8Array | Uint8ClampedArray, at: number): number {
    const a = rgba[at + 3];
    if (this.settings.transparent) {
      if (a === 0) return -1;
    }
    if (a === 255) return (rgba[at] << 16) | (rgba[at + 1] << 8) | rgba[at + 2];
    const [mr, mg, mb] = this.settings.matte;
    const over = (c: number, m: number) => Math.round((c * a + m * (255 - a)) / 255);
    return (over(rgba[at], mr) << 16) | (over(rgba[at + 1], mg) << 8) | over(rgba[at + 2], mb);
  }

  analyze(rgba: Uint8Array | Uint8ClampedArray): void {
    const { width, height, frameCount } = this.settings;
    if (this.sealed || this.analysed >= frameCount) throw new Error('GIF palette has no remaining frames.');
    if (rgba.length !== width * height * 4) throw new Error('GIF RGBA frame must cover the full logical screen.');
    this.analysed += 1;
    if (this.quantisedFlag) return;
    const numbers = this.numbers;
    const words = wordsOf(rgba);
    let last = -2;
    for (let at = 0; at < rgba.length; at += 4) {
      // A pixel equal to the one before has the colour already seen.
      if (words && at > 0 && words[at >> 2] === words[(at >> 2) - 1]) continue;
      const colour = this.colourAt(rgba, at);
      if (colour === last || colour === -1) continue;
      last = colour;
      if (numbers.has(colour)) continue;
      if (numbers.size >= this.capacity) {
        this.quantisedFlag = true;
        numbers.clear();
        return;
      }
      numbers.set(colour, this.first + numbers.size);
    }
  }

  /** Finishes the analysis: the palette's RGB entries (at least 2). */
  seal(): Uint8Array {
    if (this.sealed) throw new Error('GIF palette is already finished.');
    if (this.analysed !== this.settings.frameCount) throw new Error('GIF palette requires all declared frames.');
    this.sealed = true;
    if (this.quantisedFlag) {
      const table = new Uint8Array((216 + this.first) * 3);
      for (let i = 0; i < 216; i += 1) {
        const at = (i + this.first) * 3;
        table[at] = Math.floor(i / 36) * 51;
        table[at + 1] = (Math.floor(i / 6) % 6) * 51;
        table[at + 2] = (i % 6) * 51;
      }
      return table;
    }
    const table = new Uint8Array(Math.max(2, this.first + this.numbers.size) * 3);
    for (const [colour, number] of this.numbers) {
      table[number * 3] = colour >>> 16;
      table[number * 3 + 1] = (colour >>> 8) & 0xff;
      table[number * 3 + 2] = colour & 0xff;
    }
    return table;
  }

  /** Writes the palette indices of a frame into `out`. */
  index(rgba: Uint8Array | Uint8ClampedArray, out: Uint8Array): void {
    if (!this.sealed) throw new Error('GIF analysis is incomplete.');
    const { width, transparent, dither } = this.settings;
    if (rgba.length !== out.length * 4) throw new Error('GIF RGBA frame must cover the full logical screen.');
    const numbers = this.numbers;
    // Without dithering a pixel's index depends on its bytes alone: a pixel equal to the one before takes its index.
    const words = dither === 'ordered' ? null : wordsOf(rgba);
    for (let p = 0, at = 0; p < out.length; p += 1, at += 4) {
      if (words && p > 0 && words[p] === words[p - 1]) {
        out[p] = out[p - 1];
        continue;
      }
      if (transparent && rgba[at + 3] === 0) {
        out[p] = 0;
        continue;
      }
      const colour = this.colourAt(rgba, at);
      if (!this.quantisedFlag) {
        const number = numbers.get(colour);
        if (number === undefined) throw new Error('GIF replay color was absent from palette analysis.');
        out[p] = number;
        continue;
      }
      let d = 0;
      if (dither === 'ordered') {
        const x = p % width;
        const y = (p - x) / width;
        d = (BAYER[(y & 3) * 4 + (x & 3)] + 0.5) / 16 - 0.5;
      }
      const level = (c: number) => Math.min(5, Math.max(0, Math.round(c / 51 + d)));
      out[p] = level(colour >>> 16) * 36 + level((colour >>> 8) & 0xff) * 6 + level(colour & 0xff) + this.first;
    }
  }
}

/** Bytes of one literal frame's image data (before sub-block framing). */
export function literalDataBytes(pixels: number): number {
  return Math.ceil(((pixels + Math.ceil(pixels / 254) + 1) * 9) / 8);
}

/** The exact size of a literal GIF, and the smallest size any GIF of these frames can have. */
export function gifSizeBounds(settings: GifSettings): { literal: number; smallest: number } {
  const L = literalDataBytes(settings.width * settings.height);
  const loop = settings.loop ? 19 : 0;
  return {
    literal: 781 + (19 + L + Math.ceil(L / 255) + 1) * settings.frameCount + 1 + loop,
    smallest: 781 + 25 * settings.frameCount + 1 + loop,
  };
}

/** Where the writer's bytes go: a growing buffer, or chunks handed out as they fill. */
export interface GifOutput {
  push(byte: number): void;
  pushAll(bytes: ArrayLike<number>): void;
  readonly size: number;
}

/** A growing in-memory output (the whole file at once when its size is known). */
export class GifBuffer implements GifOutput {
  private bytes: Uint8Array;
  size = 0;
  constructor(
    initial: number,
    private readonly budget: number,
  ) {
    this.bytes = new Uint8Array(Math.max(16, initial));
  }
  private grow(need: number): void {
    if (need > this.budget) throw new Error('GIF LZW exceeds output budget.');
    if (need <= this.bytes.length) return;
    const next = new Uint8Array(Math.min(this.budget, Math.max(need, this.bytes.length * 2)));
    next.set(this.bytes.subarray(0, this.size));
    this.bytes = next;
  }
  push(byte: number): void {
    if (this.size >= this.bytes.length) this.grow(this.size + 1);
    this.bytes[this.size++] = byte;
  }
  pushAll(bytes: ArrayLike<number>): void {
    this.grow(this.size + bytes.length);
    this.bytes.set(bytes as Uint8Array, this.size);
    this.size += bytes.length;
  }
  result(): Uint8Array<ArrayBuffer> {
    return this.bytes.slice(0, this.size);
  }
}

/** Packs codes least significant bit first into data sub-blocks of at most 255 bytes. */
class CodeBlocks {
  private block = new Uint8Array(255);
  private filled = 0;
  private bits = 0;
  private count = 0;
  constructor(private readonly out: GifOutput) {}
  write(code: number, width: number): void {
    this.bits |= code << this.count;
    this.count += width;
    while (this.count >= 8) {
      this.byte(this.bits & 0xff);
      this.bits >>>= 8;
      this.count -= 8;
    }
  }
  private byte(value: number): void {
    this.block[this.filled++] = value;
    if (this.filled === 255) this.flushBlock();
  }
  private flushBlock(): void {
    if (this.filled === 0) return;
    this.out.push(this.filled);
    this.out.pushAll(this.block.subarray(0, this.filled));
    this.filled = 0;
  }
  end(): void {
    if (this.count > 0) this.byte(this.bits & 0xff);
    this.bits = 0;
    this.count = 0;
    this.flushBlock();
    this.out.push(0);
  }
}

const CLEAR = 256;
const END = 257;

function writeLiteral(indices: Uint8Array, blocks: CodeBlocks): void {
  for (let p = 0; p < indices.length; p += 1) {
    if (p % 254 === 0) blocks.write(CLEAR, 9);
    blocks.write(indices[p], 9);
  }
  if (indices.length === 0) blocks.write(CLEAR, 9);
  blocks.write(END, 9);
}

const HASH_SLOTS = 8192;

function writeDictionary(indices: Uint8Array, blocks: CodeBlocks): void {
  const keys = new Int32Array(HASH_SLOTS);
  const codes = new Uint16Array(HASH_SLOTS);
  let nextCode = 258;
  let width = 9;
  keys.fill(-1);
  const reset = () => {
    keys.fill(-1);
    nextCode = 258;
    width = 9;
  };
  const emit = (code: number) => blocks.write(code, width);
  blocks.write(CLEAR, 9);
  if (indices.length === 0) {
    blocks.write(END, 9);
    return;
  }
  let prefix = indices[0];
  for (let p = 1; p < indices.length; p += 1) {
    const next = indices[p];
    const key = prefix * 256 + next;
    let slot = Math.imul(key, 0x9e3779b1) >>> 19;
    let found = -1;
    while (keys[slot] !== -1) {
      if (keys[slot] === key) {
        found = codes[slot];
        break;
      }
      slot = (slot + 1) & (HASH_SLOTS - 1);
    }
    if (found !== -1) {
      prefix = found;
      continue;
    }
    emit(prefix);
    if (nextCode < 4096) {
      keys[slot] = key;
      codes[slot] = nextCode;
      nextCode += 1;
      if (nextCode > 1 << width && width < 12) width += 1;
    } else {
      blocks.write(CLEAR, width);
      reset();
    }
    prefix = next;
  }
  emit(prefix);
  blocks.write(END, width);
}

/** Writes a GIF file frame by frame. */
export class GifWriter {
  private written = 0;
  private finished = false;
  private readonly delays: number[];
  private readonly transparentIndex: number;

  constructor(
    private readonly settings: GifSettings,
    palette: Uint8Array,
    private readonly out: GifOutput,
  ) {
    checkGifSettings(settings);
    const entries = palette.length / 3;
    if (!Number.isInteger(entries) || entries < 2 || entries > 256) throw new Error('GIF requires 2 to 256 RGB palette entries.');
    this.delays = gifFrameDelays(settings.fps, settings.frameCount, settings.startFrame);
    this.transparentIndex = settings.transparent ? 0 : -1;
    const header = new Uint8Array(13 + 768);
    header.set([0x47, 0x49, 0x46, 0x38, 0x39, 0x61]);
    const view = new DataView(header.buffer);
    view.setUint16(6, settings.width, true);
    view.setUint16(8, settings.height, true);
    header[10] = 0xf7;
    header.set(palette, 13);
    out.pushAll(header);
    if (settings.loop) out.pushAll([0x21, 0xff, 0x0b, ...'NETSCAPE2.0'.split('').map((c) => c.charCodeAt(0)), 0x03, 0x01, 0, 0, 0]);
  }

  /** Appends one frame of palette indices. */
  addFrame(indices: Uint8Array): void {
    if (this.finished) throw new Error('GIF encoder is already finished.');
    if (this.written >= this.settings.frameCount) throw new Error('GIF encoder has no remaining frames.');
    const { width, height } = this.settings;
    if (indices.length !== width * height) throw new Error('GIF frame pixels must cover the full logical screen.');
    const delay = this.delays[this.written];
    const transparent = this.transparentIndex >= 0;
    this.out.pushAll([0x21, 0xf9, 0x04, 0x08 | (transparent ? 1 : 0), delay & 0xff, delay >> 8, transparent ? this.transparentIndex : 0, 0]);
    this.out.pushAll([0x2c, 0, 0, 0, 0, width & 0xff, width >> 8, height & 0xff, height >> 8, 0, 8]);
    const blocks = new CodeBlocks(this.out);
    if (this.settings.compression === 'literal') writeLiteral(indices, blocks);
    else writeDictionary(indices, blocks);
    blocks.end();
    this.written += 1;
  }

  finish(): void {
    if (this.finished) throw new Error('GIF encoder is already finished.');
    if (this.written !== this.settings.frameCount) throw new Error('GIF encoder requires all declared frames.');
    this.out.push(0x3b);
    this.finished = true;
  }
}

/** Checks the size bounds before any byte is written. */
export function checkGifBudget(settings: GifSettings, maxBytes: number): void {
  const { literal, smallest } = gifSizeBounds(settings);
  if (settings.compression === 'literal') {
    if (literal > maxBytes) throw new Error('GIF exceeds the output byte budget.');
    return;
  }
  if (smallest > maxBytes) throw new Error('GIF exceeds the output byte budget.');
  if (literal > GIF_BUDGET) throw new Error('GIF dictionary raster work exceeds the 512 MiB literal-size budget.');
}

/** Encodes whole RGBA frames in one piece (single-frame stills). */
export function encodeGif(frames: readonly (Uint8Array | Uint8ClampedArray)[], settings: GifSettings, maxBytes = GIF_BUDGET): { bytes: Uint8Array<ArrayBuffer>; quantized: boolean } {
  const palette = new GifPalette(settings);
  checkGifBudget(settings, maxBytes);
  for (const frame of frames) palette.analyze(frame);
  const table = palette.seal();
  const { literal } = gifSizeBounds(settings);
  const out = new GifBuffer(settings.compression === 'literal' ? literal : 1 << 16, maxBytes);
  const writer = new GifWriter(settings, table, out);
  const indices = new Uint8Array(settings.width * settings.height);
  for (const frame of frames) {
    palette.index(frame, indices);
    writer.addFrame(indices);
  }
  writer.finish();
  const bytes = out.result();
  if (settings.compression === 'literal' && bytes.length !== literal) throw new Error('GIF output size mismatch.');
  return { bytes, quantized: palette.quantized };
}
