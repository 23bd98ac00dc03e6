import { describe, expect, it } from 'vitest';
import { decodePcm16Wav, encodePcm16Wav, quantizeSample } from './wavCodec';

/** A WAV built from chunks: [id, body bytes]; the RIFF length is right unless given. */
function wav(chunks: [string, number[]][], riffLength?: number): Uint8Array {
  const parts: number[] = [];
  const text = (value: string) => [...value].map((c) => c.charCodeAt(0));
  const u32 = (value: number) => [value & 255, (value >>> 8) & 255, (value >>> 16) & 255, (value >>> 24) & 255];
  for (const [id, body] of chunks) {
    parts.push(...text(id), ...u32(body.length), ...body);
    if (body.length % 2 === 1) parts.push(0);
  }
  const bytes = [...text('RIFF'), ...u32(riffLength ?? parts.length + 4), ...text('WAVE'), ...parts];
  return new Uint8Array(bytes);
}
const u16 = (value: number) => [value & 255, (value >>> 8) & 255];
const u32 = (value: number) => [value & 255, (value >>> 8) & 255, (value >>> 16) & 255, (value >>> 24) & 255];
function fmt({ tag = 1, channels = 1, rate = 8000, bits = 16, extension }: { tag?: number; channels?: number; rate?: number; bits?: number; extension?: number[] } = {}) {
  const align = channels * (bits / 8);
  return [...u16(tag), ...u16(channels), ...u32(rate), ...u32(rate * align), ...u16(align), ...u16(bits), ...(extension ?? [])];
}
/** An extensible format chunk (format tag 0xFFFE, 22 extension bytes) whose sub-format GUID starts with `subformat`. */
function extensible({ channels = 1, rate = 8000, bits = 16, validBits = 0, subformat = 1 }: { channels?: number; rate?: number; bits?: number; validBits?: number; subformat?: number } = {}) {
  const guidTail = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];
  return fmt({ tag: 0xfffe, channels, rate, bits, extension: [...u16(22), ...u16(validBits || bits), ...u32(channels === 1 ? 4 : 3), ...u16(subformat), ...guidTail] });
}
const samples = (...values: number[]) => values.flatMap((value) => u16(value & 0xffff));

describe('PCM16 WAV decoding', () => {
  it('decodes a 3-sample mono file; -32768 is -1 and 32767 is 32767/32768; data may come before fmt', () => {
    const audio = decodePcm16Wav(wav([['data', samples(-32768, 0, 32767)], ['LIST', [1, 2, 3]], ['fmt ', fmt()]]));
    expect([audio.sampleRate, audio.frames, audio.channels.length]).toEqual([8000, 3, 1]);
    expect(Array.from(audio.channels[0])).toEqual([-1, 0, 32767 / 32768]);
  });

  it.each([
    [1, 96_000],
    [2, 192_000],
    [2, 8_000],
  ])('reads an extensible 16-bit PCM chunk of %i channels at %i Hz as the plain form', (channels, rate) => {
    const body = samples(...Array.from({ length: channels * 3 }, (_, i) => i * 1000 - 2000));
    const plain = decodePcm16Wav(wav([['fmt ', fmt({ channels, rate })], ['data', body]]));
    expect(decodePcm16Wav(wav([['fmt ', extensible({ channels, rate })], ['data', body]]))).toEqual(plain);
  });

  it('accepts an 18-byte format chunk whose extension size is 0', () => {
    expect(decodePcm16Wav(wav([['fmt ', fmt({ channels: 2, extension: [0, 0] })], ['data', samples(1, 2)]])).frames).toBe(1);
  });

  it.each([
    ['a canonical header with an empty data chunk', wav([['fmt ', fmt()], ['data', []]]), 'Missing, empty or unaligned WAV audio data.'],
    ['stereo data of odd size', wav([['fmt ', fmt({ channels: 2 })], ['data', [1, 2, 3]]]), 'Missing, empty or unaligned WAV audio data.'],
    ['no format chunk', wav([['data', samples(1)]]), 'Missing, empty or unaligned WAV audio data.'],
    ['an extensible chunk cut short', wav([['fmt ', fmt({ tag: 0xfffe, extension: [22, 0, 16, 0] })], ['data', samples(1)]]), 'Unsupported WAV format extension.'],
    ['an extensible 24-bit PCM file', wav([['fmt ', extensible({ bits: 24 })], ['data', [1, 2, 3]]]), 'Only PCM16 WAV encoding is supported.'],
    ['an extensible 32-bit PCM file', wav([['fmt ', extensible({ bits: 32 })], ['data', [1, 2, 3, 4]]]), 'Only PCM16 WAV encoding is supported.'],
    ['an extensible 32-bit float file', wav([['fmt ', extensible({ bits: 32, subformat: 3 })], ['data', [1, 2, 3, 4]]]), 'Only PCM16 WAV encoding is supported.'],
    ['an extensible 16-bit file of 12 valid bits', wav([['fmt ', extensible({ validBits: 12 })], ['data', samples(1)]]), 'Only PCM16 WAV encoding is supported.'],
    ['six 16-bit channels', wav([['fmt ', extensible({ channels: 6 })], ['data', samples(1, 2, 3, 4, 5, 6)]]), 'Only mono or stereo WAV files are supported. Mix the sound down to stereo first.'],
    ['8-bit samples', wav([['fmt ', fmt({ bits: 8 })], ['data', [1, 2]]]), 'Only PCM16 WAV encoding is supported.'],
    ['24-bit samples', wav([['fmt ', fmt({ bits: 24 })], ['data', [1, 2, 3, 4, 5, 6]]]), 'Only PCM16 WAV encoding is supported.'],
    ['a float format tag', wav([['fmt ', fmt({ tag: 3 })], ['data', samples(1)]]), 'Only PCM16 WAV encoding is supported.'],
    ['a rate of 7,999', wav([['fmt ', fmt({ rate: 7999 })], ['data', samples(1)]]), 'Invalid WAV channels, sample rate or alignment.'],
    ['a rate of 192,001', wav([['fmt ', fmt({ rate: 192001 })], ['data', samples(1)]]), 'Invalid WAV channels, sample rate or alignment.'],
    ['three channels', wav([['fmt ', fmt({ channels: 3 })], ['data', samples(1, 2, 3)]]), 'Only mono or stereo WAV files are supported. Mix the sound down to stereo first.'],
    ['an odd block alignment', wav([['fmt ', [...fmt({ channels: 2 }).slice(0, 12), 3, 0, 16, 0]], ['data', samples(1, 2)]]), 'Invalid WAV channels, sample rate or alignment.'],
    ['two format chunks', wav([['fmt ', fmt()], ['fmt ', fmt()], ['data', samples(1)]]), 'Duplicate WAV format chunk.'],
    ['two data chunks', wav([['fmt ', fmt()], ['data', samples(1)], ['data', samples(1)]]), 'Duplicate WAV data chunk.'],
    ['a wrong RIFF length', wav([['fmt ', fmt()], ['data', samples(1)]], 99), 'Invalid WAV RIFF header or file length.'],
    ['11 bytes', new Uint8Array(11), 'Invalid or oversized WAV input.'],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => decodePcm16Wav(bytes)).toThrow(message);
  });

  it('refuses truncated chunks and the chunk budget', () => {
    const good = wav([['fmt ', fmt()], ['data', samples(1, 2)]]);
    const cut = good.slice(0, good.length - 1);
    new DataView(cut.buffer).setUint32(4, cut.length - 8, true);
    expect(() => decodePcm16Wav(cut)).toThrow('Truncated WAV chunk or padding.');
    const header = new Uint8Array([...good, 1, 2, 3, 4]);
    new DataView(header.buffer).setUint32(4, header.length - 8, true);
    expect(() => decodePcm16Wav(header)).toThrow('Truncated WAV chunk header.');
    expect(() => decodePcm16Wav(good, { maxInputBytes: 1 << 20, maxPcmBytes: 1 << 20, maxChunks: 1 })).toThrow('WAV exceeds the chunk budget.');
    expect(() => decodePcm16Wav(good, { maxInputBytes: 1 << 20, maxPcmBytes: 7, maxChunks: 10 })).toThrow('WAV decoded PCM exceeds the byte budget.');
    expect(() => decodePcm16Wav(good, { maxInputBytes: 0, maxPcmBytes: 7, maxChunks: 10 })).toThrow('Invalid WAV decode budget.');
  });
});

describe('PCM16 WAV encoding', () => {
  it('writes the canonical header and quantises 1 to 32767 and -1 to -32768, halves upwards', () => {
    const bytes = encodePcm16Wav([new Float32Array([1, -1, 0.5 / 32768]), new Float32Array([0, -0.5 / 32768, -1.5 / 32768])], 44100);
    const view = new DataView(bytes.buffer);
    expect([bytes.slice(0, 4), bytes.slice(8, 16), bytes.slice(36, 40)].map((part) => new TextDecoder().decode(part))).toEqual(['RIFF', 'WAVEfmt ', 'data']);
    expect([view.getUint32(4, true), view.getUint32(16, true), view.getUint16(20, true), view.getUint16(22, true), view.getUint32(24, true)]).toEqual([44 + 12 - 8, 16, 1, 2, 44100]);
    expect([view.getUint32(28, true), view.getUint16(32, true), view.getUint16(34, true), view.getUint32(40, true)]).toEqual([44100 * 4, 4, 16, 12]);
    expect(Array.from(new Int16Array(bytes.buffer, 44))).toEqual([32767, 0, -32768, 0, 1, -1]);
    expect([quantizeSample(1), quantizeSample(-1), quantizeSample(-0.5 / 32768)]).toEqual([32767, -32768, 0]);
  });

  it('round-trips a decoded file exactly', () => {
    const original = encodePcm16Wav([new Float32Array([-1, -0.25, 0, 0.3, 32767 / 32768])], 8000);
    expect(encodePcm16Wav(decodePcm16Wav(original).channels, 8000)).toEqual(original);
  });

  it('refuses 1.5 unless decoded samples may be clamped, and NaN always', () => {
    expect(() => encodePcm16Wav([new Float32Array([1.5])], 8000)).toThrow('WAV samples must be finite and normalized.');
    expect(Array.from(new Int16Array(encodePcm16Wav([new Float32Array([1.5])], 8000, undefined, true).buffer, 44))).toEqual([32767]);
    expect(() => encodePcm16Wav([new Float32Array([Number.NaN])], 8000, undefined, true)).toThrow('WAV samples must be finite and normalized.');
  });

  it.each([
    [[new Float32Array(1)], 7999, 'Invalid WAV sample rate.'],
    [[], 8000, 'WAV requires mono or stereo channels.'],
    [[new Float32Array(0)], 8000, 'WAV channels must be nonempty Float32 PCM.'],
    [[new Float32Array(1), new Float32Array(2)], 8000, 'WAV channels must have equal lengths.'],
  ])('refuses bad channels or rates (%#)', (channels, rate, message) => {
    expect(() => encodePcm16Wav(channels as Float32Array[], rate)).toThrow(message);
  });
});
