// PCM16 WAV: the strict decoder and the canonical 44-byte-header encoder.
// Pure functions; the workers and their clients wrap them.

export const WAV_MAX_BYTES = 64 * 1024 * 1024;
export const PCM_MAX_BYTES = 128 * 1024 * 1024;
export const WAV_MAX_CHUNKS = 10_000;
export const WAV_HEADER_BYTES = 44;
export const MIN_SAMPLE_RATE = 8_000;
export const MAX_SAMPLE_RATE = 192_000;
export const ERROR_TEXT_LIMIT = 2_000;

export interface PcmAudio {
  channels: Float32Array[];
  sampleRate: number;
  frames: number;
}

export interface DecodeBudgets {
  maxInputBytes: number;
  maxPcmBytes: number;
  maxChunks: number;
}

export const defaultDecodeBudgets: Readonly<DecodeBudgets> = Object.freeze({
  maxInputBytes: WAV_MAX_BYTES,
  maxPcmBytes: PCM_MAX_BYTES,
  maxChunks: WAV_MAX_CHUNKS,
});

export function cutErrorText(text: string): string {
  return text.length > ERROR_TEXT_LIMIT ? text.slice(0, ERROR_TEXT_LIMIT) : text;
}

/** The cut message of anything a worker caught, ready to post back. */
export function caughtErrorText(error: unknown): string {
  return cutErrorText(error instanceof Error ? error.message : String(error));
}

export function isSharedBuffer(buffer: ArrayBufferLike): boolean {
  return typeof SharedArrayBuffer !== 'undefined' && buffer instanceof SharedArrayBuffer;
}

const budgetWithin = (value: unknown, max: number) =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 1 && value <= max;

export function validSampleRate(rate: unknown): rate is number {
  return typeof rate === 'number' && Number.isInteger(rate) && rate >= MIN_SAMPLE_RATE && rate <= MAX_SAMPLE_RATE;
}

const SAMPLE_SCALE = 1 / 32768;
const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function fourCC(view: DataView, offset: number): string {
  return String.fromCharCode(view.getUint8(offset), view.getUint8(offset + 1), view.getUint8(offset + 2), view.getUint8(offset + 3));
}

const PCM16_ONLY = 'Only PCM16 WAV encoding is supported.';
const EXTENSIBLE_TAG = 0xfffe;
/** The sub-format identifier of integer PCM in an extensible format chunk, after its two-byte format code. */
const PCM_SUBFORMAT_TAIL = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];

/**
 * The format of a "fmt " chunk body, accepted only as 16-bit integer PCM: the plain 16-byte form, the 18-byte form
 * with an empty extension, or the extensible form (as recorders write for high rates or several channels) whose
 * sub-format is PCM with 16 valid bits.
 */
function readPcm16Format(view: DataView, body: number, size: number): { channels: number; sampleRate: number; blockAlign: number } {
  if (size < 16) throw new Error('Unsupported WAV format extension.');
  const tag = view.getUint16(body, true);
  const channels = view.getUint16(body + 2, true);
  const sampleRate = view.getUint32(body + 4, true);
  const byteRate = view.getUint32(body + 8, true);
  const blockAlign = view.getUint16(body + 12, true);
  const bits = view.getUint16(body + 14, true);
  if (tag === EXTENSIBLE_TAG) {
    if (size < 40 || view.getUint16(body + 16, true) < 22) throw new Error('Unsupported WAV format extension.');
    const validBits = view.getUint16(body + 18, true);
    const pcm = view.getUint16(body + 24, true) === 1 && PCM_SUBFORMAT_TAIL.every((byte, index) => view.getUint8(body + 26 + index) === byte);
    if (!pcm || bits !== 16 || (validBits !== 16 && validBits !== 0)) throw new Error(PCM16_ONLY);
  } else {
    if (size !== 16 && size !== 18) throw new Error('Unsupported WAV format extension.');
    if (tag !== 1 || bits !== 16 || (size === 18 && view.getUint16(body + 16, true) !== 0)) throw new Error(PCM16_ONLY);
  }
  if (channels > 2 && blockAlign === channels * 2) throw new Error('Only mono or stereo WAV files are supported. Mix the sound down to stereo first.');
  if ((channels !== 1 && channels !== 2) || !validSampleRate(sampleRate) || blockAlign !== channels * 2 || byteRate !== sampleRate * blockAlign) {
    throw new Error('Invalid WAV channels, sample rate or alignment.');
  }
  return { channels, sampleRate, blockAlign };
}

/** Decodes a PCM16 mono or stereo WAV; throws one sentence on any departure from the accepted form. */
export function decodePcm16Wav(bytes: unknown, budgets: DecodeBudgets = defaultDecodeBudgets): PcmAudio {
  if (!budgetWithin(budgets.maxInputBytes, WAV_MAX_BYTES) || !budgetWithin(budgets.maxPcmBytes, PCM_MAX_BYTES) || !budgetWithin(budgets.maxChunks, WAV_MAX_CHUNKS)) {
    throw new Error('Invalid WAV decode budget.');
  }
  if (!(bytes instanceof Uint8Array) || bytes.byteLength < 12 || bytes.byteLength > budgets.maxInputBytes) {
    throw new Error('Invalid or oversized WAV input.');
  }
  if (isSharedBuffer(bytes.buffer)) throw new Error('WAV input must use a nonshared buffer.');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = bytes.byteLength;
  if (fourCC(view, 0) !== 'RIFF' || view.getUint32(4, true) !== length - 8 || fourCC(view, 8) !== 'WAVE') {
    throw new Error('Invalid WAV RIFF header or file length.');
  }
  let format: { channels: number; sampleRate: number; blockAlign: number } | null = null;
  let data: { offset: number; size: number } | null = null;
  let offset = 12;
  let chunks = 0;
  while (offset < length) {
    chunks += 1;
    if (chunks > budgets.maxChunks) throw new Error('WAV exceeds the chunk budget.');
    if (length - offset < 8) throw new Error('Truncated WAV chunk header.');
    const id = fourCC(view, offset);
    const size = view.getUint32(offset + 4, true);
    const body = offset + 8;
    const end = body + size + (size % 2);
    if (end > length) throw new Error('Truncated WAV chunk or padding.');
    if (id === 'fmt ') {
      if (format) throw new Error('Duplicate WAV format chunk.');
      format = readPcm16Format(view, body, size);
    } else if (id === 'data') {
      if (data) throw new Error('Duplicate WAV data chunk.');
      data = { offset: body, size };
    }
    offset = end;
  }
  if (!format || !data || data.size === 0 || data.size % format.blockAlign !== 0) {
    throw new Error('Missing, empty or unaligned WAV audio data.');
  }
  const frames = data.size / format.blockAlign;
  if (frames * format.channels * 4 > budgets.maxPcmBytes) throw new Error('WAV decoded PCM exceeds the byte budget.');
  const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
  const start = bytes.byteOffset + data.offset;
  if (littleEndian && start % 2 === 0) {
    const samples = new Int16Array(bytes.buffer, start, frames * format.channels);
    if (format.channels === 1) {
      const out = channels[0];
      // A power of two: multiplying by its reciprocal is exact.
      for (let frame = 0; frame < frames; frame += 1) out[frame] = samples[frame] * SAMPLE_SCALE;
    } else {
      const left = channels[0];
      const right = channels[1];
      for (let frame = 0, index = 0; frame < frames; frame += 1, index += 2) {
        left[frame] = samples[index] * SAMPLE_SCALE;
        right[frame] = samples[index + 1] * SAMPLE_SCALE;
      }
    }
  } else {
    let position = data.offset;
    for (let frame = 0; frame < frames; frame += 1) {
      for (let channel = 0; channel < format.channels; channel += 1) {
        channels[channel][frame] = view.getInt16(position, true) / 32768;
        position += 2;
      }
    }
  }
  return { channels, sampleRate: format.sampleRate, frames };
}

/** The PCM16 value of a sample in [-1, 1]: halves round upwards, then clamped. */
export function quantizeSample(sample: number): number {
  const value = Math.floor(sample * 32768 + 0.5);
  return value > 32767 ? 32767 : value < -32768 ? -32768 : value;
}

/** Writes the canonical 44-byte header into view at offset 0. */
export function writeWavHeader(view: DataView, channels: number, sampleRate: number, frames: number): void {
  const dataBytes = frames * channels * 2;
  const put = (offset: number, text: string) => {
    for (let index = 0; index < 4; index += 1) view.setUint8(offset + index, text.charCodeAt(index));
  };
  put(0, 'RIFF');
  view.setUint32(4, WAV_HEADER_BYTES + dataBytes - 8, true);
  put(8, 'WAVE');
  put(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  put(36, 'data');
  view.setUint32(40, dataBytes, true);
}

/** The canonical header as bytes. */
export function canonicalWavHeader(channels: number, sampleRate: number, frames: number): Uint8Array {
  const header = new Uint8Array(WAV_HEADER_BYTES);
  writeWavHeader(new DataView(header.buffer), channels, sampleRate, frames);
  return header;
}

/** True when the first 44 bytes are the canonical header of the request. */
export function isCanonicalWavHeader(bytes: Uint8Array, channels: number, sampleRate: number, frames: number): boolean {
  if (bytes.byteLength < WAV_HEADER_BYTES) return false;
  const expected = canonicalWavHeader(channels, sampleRate, frames);
  for (let index = 0; index < WAV_HEADER_BYTES; index += 1) if (bytes[index] !== expected[index]) return false;
  return true;
}

/** Checks of the encoder's input, in the worker's words. Answers the frame count. */
export function checkEncoderInput(channels: unknown, sampleRate: unknown, maxBytes: unknown): number {
  if (!validSampleRate(sampleRate)) throw new Error('Invalid WAV sample rate.');
  if (!Array.isArray(channels) || (channels.length !== 1 && channels.length !== 2)) throw new Error('WAV requires mono or stereo channels.');
  if (typeof maxBytes !== 'number' || !Number.isSafeInteger(maxBytes) || maxBytes < WAV_HEADER_BYTES || maxBytes > WAV_MAX_BYTES) {
    throw new Error('Invalid WAV output budget.');
  }
  for (const channel of channels) {
    if (!(channel instanceof Float32Array) || channel.length === 0) throw new Error('WAV channels must be nonempty Float32 PCM.');
    if (isSharedBuffer(channel.buffer)) throw new Error('WAV channels require nonshared buffers.');
  }
  const frames = (channels[0] as Float32Array).length;
  if (channels.some((channel: Float32Array) => channel.length !== frames)) throw new Error('WAV channels must have equal lengths.');
  const total = WAV_HEADER_BYTES + frames * channels.length * 2;
  if (!Number.isSafeInteger(total) || total > maxBytes) throw new Error('WAV output exceeds byte budget.');
  return frames;
}

/** Clamps every finite sample into [-1, 1], in place; non-finite samples stay for the sample check. */
export function clampDecodedSamples(channels: Float32Array[]): void {
  for (const channel of channels) {
    for (let index = 0; index < channel.length; index += 1) {
      const sample = channel[index];
      if (sample > 1) channel[index] = 1;
      else if (sample < -1) channel[index] = -1;
    }
  }
}

/** Interleaves frames [from, to) of the channels as PCM16 into view at offset. */
export function writePcm16Frames(view: DataView, offset: number, channels: Float32Array[], from: number, to: number): void {
  const count = channels.length;
  const start = view.byteOffset + offset;
  if (littleEndian && start % 2 === 0) {
    const out = new Int16Array(view.buffer, start, (to - from) * count);
    let index = 0;
    for (let frame = from; frame < to; frame += 1) {
      for (let channel = 0; channel < count; channel += 1) {
        const sample = channels[channel][frame];
        if (!(sample >= -1 && sample <= 1)) throw new Error('WAV samples must be finite and normalized.');
        const value = Math.floor(sample * 32768 + 0.5);
        out[index++] = value > 32767 ? 32767 : value;
      }
    }
    return;
  }
  let position = offset;
  for (let frame = from; frame < to; frame += 1) {
    for (let channel = 0; channel < count; channel += 1) {
      const sample = channels[channel][frame];
      if (!(sample >= -1 && sample <= 1)) throw new Error('WAV samples must be finite and normalized.');
      view.setInt16(position, quantizeSample(sample), true);
      position += 2;
    }
  }
}

/** Encodes the canonical WAV; the worker's checks and messages. */
export function encodePcm16Wav(channels: Float32Array[], sampleRate: number, maxBytes = WAV_MAX_BYTES, clampDecoded = false): Uint8Array {
  if (clampDecoded && Array.isArray(channels)) {
    for (const channel of channels) if (channel instanceof Float32Array) clampDecodedSamples([channel]);
  }
  const frames = checkEncoderInput(channels, sampleRate, maxBytes);
  const bytes = new Uint8Array(WAV_HEADER_BYTES + frames * channels.length * 2);
  const view = new DataView(bytes.buffer);
  writeWavHeader(view, channels.length, sampleRate, frames);
  writePcm16Frames(view, WAV_HEADER_BYTES, channels, 0, frames);
  return bytes;
}
