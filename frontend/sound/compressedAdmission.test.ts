import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { admitCompressedAudio, admitDecodedSize, opusPacketSamples } from './compressedAdmission';
import { decodePcm16Wav } from './wavCodec';

const BUDGET = 128 * 1024 * 1024;
let folder = '';
const made = new Map<string, Uint8Array>();

/** Runs Debian's ffmpeg on a generated tone and keeps the file's bytes under `name`. */
function ffmpeg(name: string, source: string, ...codec: string[]) {
  const path = join(folder, name);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', source, ...codec, path]);
  made.set(name, new Uint8Array(readFileSync(path)));
}
const file = (name: string) => made.get(name)!.slice();
const tone = (rate: number, seconds: number) => `sine=frequency=440:sample_rate=${rate}:duration=${seconds}`;

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'tavrin-sound-'));
  ffmpeg('cbr.mp3', tone(44_100, 2), '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k');
  ffmpeg('vbr.mp3', tone(22_050, 2), '-ac', '1', '-c:a', 'libmp3lame', '-q:a', '4');
  ffmpeg('low.mp3', tone(8_000, 1), '-ac', '1', '-c:a', 'libmp3lame', '-b:a', '16k');
  ffmpeg('stereo.opus', tone(48_000, 2), '-ac', '2', '-c:a', 'libopus', '-b:a', '64k');
  ffmpeg('mono.opus', tone(16_000, 1), '-ac', '1', '-c:a', 'libopus', '-b:a', '32k');
  ffmpeg('surround.opus', tone(48_000, 0.5), '-af', 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0', '-c:a', 'libopus', '-b:a', '96k');
}, 60_000);
afterAll(() => rmSync(folder, { recursive: true, force: true }));

// ------------------------------------------------------ hand-made MP3

/** An MPEG-1 Layer III frame of 128 kbit/s without CRC, zero body; `rate` index 0 (44.1 kHz) or 1 (48 kHz), `mono` mode 3. */
function mp3Frame({ rate = 0, mono = false, bitrate = 9 } = {}): Uint8Array {
  const header = (0xfffb0000 | (bitrate << 12) | (rate << 10) | (mono ? 3 << 6 : 0)) >>> 0;
  const sampleRate = [44_100, 48_000][rate];
  const length = bitrate === 0 ? 4 : Math.floor((144_000 * 128) / sampleRate);
  const frame = new Uint8Array(length);
  new DataView(frame.buffer).setUint32(0, header);
  return frame;
}
const join8 = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
};
const repeat = (part: Uint8Array, count: number) => join8(...Array.from({ length: count }, () => part));
const ascii = (text: string) => new TextEncoder().encode(text);
const tag = () => join8(ascii('TAG'), new Uint8Array(125));
const id3 = (sizeBytes: number[], version = 3, flags = 0) => join8(ascii('ID3'), new Uint8Array([version, 0, flags, ...sizeBytes]));

/** `bytes` with the Xing/Info frame count raised by `extra`. */
function lyingXing(bytes: Uint8Array, extra: number): Uint8Array {
  const text = new TextDecoder('latin1').decode(bytes);
  const at = Math.max(text.indexOf('Xing'), text.indexOf('Info'));
  const view = new DataView(bytes.buffer);
  view.setUint32(at + 8, view.getUint32(at + 8) + extra);
  return bytes;
}

describe('MP3 admission', () => {
  it('admits real CBR, VBR and low-rate files with the frame bound at 48 kHz', () => {
    // 2.000 s at 44.1 kHz: lame writes an Info frame and 78 audio frames (79 × 1,152 samples).
    expect(admitCompressedAudio(file('cbr.mp3'), 'mp3', BUDGET)).toEqual({ channels: 2, maxFrames: Math.ceil((79 * 1152 * 48_000) / 44_100) });
    const vbr = admitCompressedAudio(file('vbr.mp3'), 'mp3', BUDGET);
    expect(vbr.channels).toBe(1);
    expect(vbr.maxFrames).toBeGreaterThanOrEqual(96_000);
    expect(vbr.maxFrames % 1).toBe(0);
    expect(admitCompressedAudio(file('low.mp3'), 'mp3', BUDGET).maxFrames).toBeGreaterThanOrEqual(48_000);
  });

  it('admits 100 stereo frames at 44.1 kHz as 125,388 frames, also behind a tag trailer and ID3 tags', () => {
    const frames = repeat(mp3Frame(), 100);
    const expected = { channels: 2, maxFrames: 125_388 };
    expect(admitCompressedAudio(frames, 'mp3', BUDGET)).toEqual(expected);
    expect(admitCompressedAudio(join8(frames, tag()), 'mp3', BUDGET)).toEqual(expected);
    expect(admitCompressedAudio(join8(id3([0, 0, 0, 5]), new Uint8Array(5), frames), 'mp3', BUDGET)).toEqual(expected);
    // A version-4 tag with a footer is followed by 10 more bytes.
    expect(admitCompressedAudio(join8(id3([0, 0, 0, 0], 4, 0x10), new Uint8Array(10), frames), 'mp3', BUDGET)).toEqual(expected);
  });

  const refusals: [string, () => Uint8Array, string][] = [
    ['zero-length data', () => new Uint8Array(0), 'Compressed audio exceeds the input byte limit.'],
    ['11 bytes', () => new Uint8Array(11), 'Compressed audio exceeds the input byte limit.'],
    ['4 bytes of garbage after the last frame', () => join8(file('cbr.mp3'), new Uint8Array([1, 2, 3, 4])), 'Invalid or incomplete MP3 stream.'],
    ['a truncated last frame', () => file('cbr.mp3').slice(0, -100), 'Truncated MP3 frame.'],
    ['a Xing count above the frames found', () => lyingXing(file('vbr.mp3'), 5), 'Invalid or incomplete MP3 stream.'],
    ['an ID3 tag of absurd size', () => join8(id3([0x7f, 0x7f, 0x7f, 0x7f]), repeat(mp3Frame(), 3)), 'Invalid or incomplete MP3 stream.'],
    ['an ID3 size byte above 127', () => join8(id3([0, 0, 0x80, 0]), repeat(mp3Frame(), 3)), 'Invalid MP3 ID3 header.'],
    ['an ID3 version 5 tag', () => join8(id3([0, 0, 0, 0], 5), repeat(mp3Frame(), 3)), 'Invalid MP3 ID3 header.'],
    ['a switch from 44.1 to 48 kHz', () => join8(mp3Frame(), mp3Frame({ rate: 1 })), 'MP3 sample rate or channel count changes within the file.'],
    ['a switch from stereo to mono', () => join8(mp3Frame(), mp3Frame({ mono: true })), 'MP3 sample rate or channel count changes within the file.'],
    ['a free-format frame', () => join8(mp3Frame({ bitrate: 0 }), new Uint8Array(20)), 'Invalid or unsupported MP3 frame header.'],
    ['an Ogg file named as MP3', () => file('stereo.opus'), 'Invalid or unsupported MP3 frame header.'],
    ['only an ID3 tag', () => join8(id3([0, 0, 0, 2]), new Uint8Array(2)), 'Invalid or incomplete MP3 stream.'],
  ];
  it.each(refusals)('refuses %s', (_, bytes, sentence) => {
    expect(() => admitCompressedAudio(bytes(), 'mp3', BUDGET)).toThrow(new Error(sentence));
  });

  it('stops at the PCM budget before reading the rest', () => {
    const frames = repeat(mp3Frame(), 100);
    expect(() => admitCompressedAudio(frames, 'mp3', 125_388 * 2 * 4 - 1)).toThrow('Decoded audio exceeds the project PCM or WAV byte budget.');
    // A budget refusal comes before the truncation further on.
    expect(() => admitCompressedAudio(join8(frames, mp3Frame().slice(0, 50)), 'mp3', 1000)).toThrow('Decoded audio exceeds the project PCM or WAV byte budget.');
  });
});

describe('decoded size budget', () => {
  it.each([
    [1, 1, 4, true],
    [0, 1, BUDGET, false],
    [1.5, 1, BUDGET, false],
    [2, 2, 15, false],
    [(67_108_864 - 44) / 4, 2, BUDGET, true],
    [(67_108_864 - 44) / 4 + 1, 2, BUDGET, false],
  ])('%d frames × %d channels within %d bytes: %s', (frames, channels, budget, fits) => {
    const check = () => admitDecodedSize(frames, channels, budget);
    if (fits) expect(check).not.toThrow();
    else expect(check).toThrow('Decoded audio exceeds the project PCM or WAV byte budget.');
  });
});

// --------------------------------------------------- hand-made Ogg Opus

interface PageSpec {
  flags: number;
  granule: bigint;
  /** Packet lengths completed on the page; a negative length leaves it open. */
  packets: Uint8Array[];
  serial?: number;
  sequence?: number;
  open?: boolean;
}

function oggPage({ flags, granule, packets, serial = 7, sequence = 0, open = false }: PageSpec): Uint8Array {
  const lacing: number[] = [];
  packets.forEach((packet, index) => {
    let left = packet.length;
    while (left >= 255) {
      lacing.push(255);
      left -= 255;
    }
    if (!(open && index === packets.length - 1)) lacing.push(left);
  });
  const header = new Uint8Array(27 + lacing.length);
  header.set(ascii('OggS'));
  const view = new DataView(header.buffer);
  header[5] = flags;
  view.setBigInt64(6, granule, true);
  view.setUint32(14, serial, true);
  view.setUint32(18, sequence, true);
  header[26] = lacing.length;
  header.set(lacing, 27);
  return join8(header, ...packets);
}
function opusHead(channels = 2, preSkip = 312, family = 0): Uint8Array {
  const head = new Uint8Array(19);
  head.set(ascii('OpusHead'));
  head[8] = 1;
  head[9] = channels;
  head[10] = preSkip & 0xff;
  head[11] = preSkip >> 8;
  head[18] = family;
  return head;
}
const opusTags = () => join8(ascii('OpusTags'), new Uint8Array(8));
/** A 20 ms packet (configuration 1: 960 samples, one frame). */
const audio20 = () => new Uint8Array([0x08, 0, 0]);

/** Identification, tags, then `audio` pages each with one 20 ms packet; the last ends the stream at `finalGranule`. */
function opusStream(audioPages: number, finalGranule?: bigint, extra: Partial<PageSpec>[] = []): Uint8Array {
  const pages: PageSpec[] = [
    { flags: 2, granule: 0n, packets: [opusHead()] },
    { flags: 0, granule: 0n, packets: [opusTags()] },
  ];
  for (let index = 1; index <= audioPages; index += 1) {
    const last = index === audioPages;
    pages.push({ flags: last ? 4 : 0, granule: last && finalGranule !== undefined ? finalGranule : BigInt(index * 960), packets: [audio20()] });
  }
  return join8(...pages.map((page, index) => oggPage({ sequence: index, ...page, ...(extra[index] ?? {}) })));
}

describe('Ogg Opus admission', () => {
  it('admits real mono and stereo files with their exact frame count', () => {
    expect(admitCompressedAudio(file('stereo.opus'), 'opus', BUDGET)).toEqual({ channels: 2, maxFrames: 96_000, exactFrames: 96_000 });
    expect(admitCompressedAudio(file('mono.opus'), 'opus', BUDGET)).toEqual({ channels: 1, maxFrames: 48_000, exactFrames: 48_000 });
  });

  it('admits a hand-made stream with an end trim; frames are the final position less the pre-skip', () => {
    expect(admitCompressedAudio(opusStream(3, 2_000n), 'opus', BUDGET)).toEqual({ channels: 2, maxFrames: 1_688, exactFrames: 1_688 });
  });

  const refusals: [string, () => Uint8Array, string][] = [
    ['5.1 channels (mapping family 1)', () => file('surround.opus'), 'Ogg import requires mono or stereo Opus audio.'],
    ['two chained streams', () => join8(file('mono.opus'), file('mono.opus')), 'Invalid Ogg Opus stream.'],
    ['a second beginning-of-stream page', () => opusStream(2, undefined, [{}, { flags: 2 }]), 'Invalid, chained, or multiplexed Ogg Opus stream.'],
    ['a second serial number', () => opusStream(2, undefined, [{}, {}, { serial: 9 }]), 'Invalid, chained, or multiplexed Ogg Opus stream.'],
    ['a skipped page number', () => opusStream(2, undefined, [{}, {}, { sequence: 5 }]), 'Invalid, chained, or multiplexed Ogg Opus stream.'],
    ['a final position equal to the pre-skip', () => opusStream(1, 312n), 'Incomplete Ogg Opus stream.'],
    ['no end-of-stream page', () => opusStream(2).slice(0, -(27 + 1 + 3)), 'Incomplete Ogg Opus stream.'],
    ['a position beyond the decoded total', () => opusStream(2, undefined, [{}, {}, { granule: 5_000n }]), 'Invalid Opus sample positions or end trim.'],
    ['an end trim longer than the last packet', () => opusStream(2, 960n), 'Invalid Opus sample positions or end trim.'],
    ['a header page with position −1', () => opusStream(2, undefined, [{}, { granule: -1n }]), 'Invalid Ogg Opus header or continuation position.'],
    ['an identification page that ends the stream', () => opusStream(1, undefined, [{ flags: 6 }]), 'Invalid Ogg Opus identification page.'],
    ['an identification page with the tags on it', () => join8(oggPage({ flags: 2, granule: 0n, packets: [opusHead(), opusTags()] })), 'Invalid Ogg Opus identification page.'],
    ['a short identification packet', () => join8(oggPage({ flags: 2, granule: 0n, packets: [opusHead().slice(0, 18)] })), 'Ogg import requires mono or stereo Opus audio.'],
    ['missing tags', () => opusStream(1, undefined, [{}, { packets: [new Uint8Array(16)] }]), 'Missing Ogg Opus tags.'],
    ['an empty audio packet', () => opusStream(1, undefined, [{}, {}, { packets: [new Uint8Array(0)] }]), 'Invalid Opus packet duration.'],
    ['a page cut inside its body', () => opusStream(2).slice(0, -2), 'Truncated Ogg Opus page.'],
    ['garbage after the end-of-stream page', () => join8(opusStream(1), new Uint8Array(30)), 'Invalid Ogg Opus stream.'],
    ['an MP3 named as Opus', () => file('cbr.mp3'), 'Invalid Ogg Opus stream.'],
  ];
  it.each(refusals)('refuses %s', (_, bytes, sentence) => {
    expect(() => admitCompressedAudio(bytes(), 'opus', BUDGET)).toThrow(new Error(sentence));
  });

  it('refuses a stream whose running total passes the PCM budget', () => {
    expect(() => admitCompressedAudio(opusStream(20), 'opus', 4 * 2 * 4_000)).toThrow('Decoded Opus exceeds the project PCM budget.');
  });

  it.each([
    // TOC byte, second byte, packet length, samples
    [0x00, 0, 10, 480],
    [0x03 << 3, 0, 10, 2_880],
    [(12 << 3) | 1, 0, 10, 960],
    [(13 << 3) | 2, 0, 10, 1_920],
    [(16 << 3) | 3, 5, 10, 600],
    [(31 << 3) | 3, 6, 10, 5_760],
    [(31 << 3) | 3, 6, 1, 0],
    [0x08, 0, 0, 0],
  ])('TOC %i with second byte %i gives its duration', (toc, second, length, samples) => {
    expect(opusPacketSamples(length, toc, second)).toBe(samples);
  });
});

describe('WAV files made by ffmpeg and sox', () => {
  const PCM16_ONLY = 'Only PCM16 WAV encoding is supported.';
  const STEREO_ONLY = 'Only mono or stereo WAV files are supported. Mix the sound down to stereo first.';
  // ffmpeg writes the extensible format chunk above 16 bits, 2 channels or 48 kHz; sox above 16 bits or 2 channels.
  const ffmpegCodecs = { 8: 'pcm_u8', 16: 'pcm_s16le', 24: 'pcm_s24le', 32: 'pcm_s32le', float: 'pcm_f32le' } as const;
  const cases = [
    ['ffmpeg', 16, 8_000, 1, 2_000],
    ['ffmpeg', 16, 44_100, 2, 11_025],
    ['ffmpeg', 16, 48_000, 2, 12_000],
    ['ffmpeg', 16, 96_000, 1, 24_000],
    ['ffmpeg', 16, 96_000, 2, 24_000],
    ['ffmpeg', 16, 192_000, 2, 48_000],
    ['ffmpeg', 16, 11_025, 1, 2_756],
    ['ffmpeg', 16, 32_000, 2, 8_000],
    ['ffmpeg', 16, 44_100, 3, STEREO_ONLY],
    ['ffmpeg', 16, 22_050, 4, STEREO_ONLY],
    ['ffmpeg', 16, 96_000, 5, STEREO_ONLY],
    ['ffmpeg', 16, 48_000, 6, STEREO_ONLY],
    ['ffmpeg', 8, 8_000, 1, PCM16_ONLY],
    ['ffmpeg', 8, 192_000, 2, PCM16_ONLY],
    ['ffmpeg', 24, 44_100, 2, PCM16_ONLY],
    ['ffmpeg', 32, 96_000, 2, PCM16_ONLY],
    ['ffmpeg', 'float', 48_000, 1, PCM16_ONLY],
    ['sox', 16, 8_000, 1, 2_000],
    ['sox', 16, 96_000, 2, 24_000],
    ['sox', 16, 192_000, 1, 48_000],
    ['sox', 16, 22_050, 2, 5_512],
    ['sox', 16, 44_100, 3, STEREO_ONLY],
    ['sox', 16, 44_100, 4, STEREO_ONLY],
    ['sox', 16, 48_000, 5, STEREO_ONLY],
    ['sox', 16, 192_000, 6, STEREO_ONLY],
    ['sox', 8, 22_050, 1, PCM16_ONLY],
    ['sox', 24, 96_000, 2, PCM16_ONLY],
    ['sox', 32, 44_100, 2, PCM16_ONLY],
    ['sox', 'float', 44_100, 1, PCM16_ONLY],
  ] as const;

  /** A quarter second of tone in the asked form, made by the named tool. */
  function made(tool: 'ffmpeg' | 'sox', bits: 8 | 16 | 24 | 32 | 'float', rate: number, channels: number): Uint8Array {
    const path = join(folder, `${tool}-${bits}-${rate}-${channels}.wav`);
    if (tool === 'ffmpeg') {
      execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', tone(rate, 0.25), '-ac', String(channels), '-c:a', ffmpegCodecs[bits], path]);
    } else {
      const encoding = bits === 'float' ? ['-b', '32', '-e', 'floating-point'] : ['-b', String(bits), '-e', bits === 8 ? 'unsigned-integer' : 'signed-integer'];
      execFileSync('sox', ['-n', '-r', String(rate), '-c', String(channels), ...encoding, path, 'synth', '0.25', 'sine', '440']);
    }
    return new Uint8Array(readFileSync(path));
  }

  it.each(cases)('%s: %s-bit at %d Hz, %d channels', (tool, bits, rate, channels, outcome) => {
    const bytes = made(tool, bits, rate, channels);
    if (typeof outcome === 'string') {
      expect(() => decodePcm16Wav(bytes)).toThrow(new Error(outcome));
      return;
    }
    const audio = decodePcm16Wav(bytes);
    expect([audio.sampleRate, audio.channels.length, audio.frames]).toEqual([rate, channels, outcome]);
  });
});
