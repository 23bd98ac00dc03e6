// Admission of compressed sound before any decoding: the MP3 and Ogg Opus
// streams are walked header by header (no samples are decoded) and admitted
// only when their structure is sound and the decoded size at 48 kHz provably
// fits the project's PCM budget and the 64 MiB WAV limit. Pure functions; the
// preflight worker wraps them.
import { WAV_HEADER_BYTES, WAV_MAX_BYTES } from './wavCodec';

export const IMPORT_SAMPLE_RATE = 48_000;
export const COMPRESSED_MIN_BYTES = 12;
export const COMPRESSED_MAX_BYTES = 67_108_864;

export type CompressedAudioFormat = 'mp3' | 'opus';

export interface AudioAdmission {
  channels: 1 | 2;
  /** The most frames the decoded audio may have at 48 kHz. */
  maxFrames: number;
  /** Opus only: the exact decoded frame count, equal to `maxFrames`. */
  exactFrames?: number;
}

const BUDGET_MESSAGE = 'Decoded audio exceeds the project PCM or WAV byte budget.';

/** Whether `frames` decoded frames of `channels` fit the PCM budget (4 bytes a sample) and a WAV file. */
export function decodedSizeFits(frames: number, channels: number, maxPcmBytes: number): boolean {
  return (
    Number.isSafeInteger(frames) &&
    frames >= 1 &&
    frames * channels * 4 <= maxPcmBytes &&
    frames * channels * 2 + WAV_HEADER_BYTES <= WAV_MAX_BYTES
  );
}

export function admitDecodedSize(frames: number, channels: number, maxPcmBytes: number): void {
  if (!decodedSizeFits(frames, channels, maxPcmBytes)) throw new Error(BUDGET_MESSAGE);
}

/** Walks `bytes` as `format` ("mp3", anything else Ogg Opus) and answers the admission, or throws its sentence. */
export function admitCompressedAudio(bytes: Uint8Array, format: string, maxPcmBytes: number): AudioAdmission {
  if (bytes.byteLength < COMPRESSED_MIN_BYTES || bytes.byteLength > COMPRESSED_MAX_BYTES) {
    throw new Error('Compressed audio exceeds the input byte limit.');
  }
  return format === 'mp3' ? admitMp3(bytes, maxPcmBytes) : admitOggOpus(bytes, maxPcmBytes);
}

// ------------------------------------------------------------------- MP3

const MPEG1_KBITS = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
const MPEG2_KBITS = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160];
const MPEG1_RATES = [44_100, 48_000, 32_000];

interface Mp3Frame {
  mpeg1: boolean;
  sampleRate: number;
  channels: 1 | 2;
  length: number;
  protected: boolean;
}

const u32 = (bytes: Uint8Array, at: number) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
const ascii = (bytes: Uint8Array, at: number, text: string) => {
  for (let index = 0; index < text.length; index += 1) if (bytes[at + index] !== text.charCodeAt(index)) return false;
  return true;
};

const hasSync = (header: number) => (header >>> 21) === 0x7ff;

/** One Layer III frame header, or the header sentence. */
export function readMp3FrameHeader(header: number): Mp3Frame {
  const version = (header >>> 19) & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const layer = (header >>> 17) & 3; // 1 is Layer III
  const bitrateIndex = (header >>> 12) & 15;
  const rateIndex = (header >>> 10) & 3;
  if (!hasSync(header) || layer !== 1 || version === 1 || rateIndex === 3 || bitrateIndex === 0 || bitrateIndex === 15) {
    throw new Error('Invalid or unsupported MP3 frame header.');
  }
  const mpeg1 = version === 3;
  const sampleRate = MPEG1_RATES[rateIndex] / (mpeg1 ? 1 : version === 2 ? 2 : 4);
  const kbits = (mpeg1 ? MPEG1_KBITS : MPEG2_KBITS)[bitrateIndex];
  const padding = (header >>> 9) & 1;
  const length = Math.floor(((mpeg1 ? 144_000 : 72_000) * kbits) / sampleRate) + padding;
  const channels = ((header >>> 6) & 3) === 3 ? 1 : 2;
  return { mpeg1, sampleRate, channels, length, protected: ((header >>> 16) & 1) === 0 };
}

/** The frame count a Xing/Info or VBRI header in the first frame declares, or 0. */
function declaredMp3Frames(bytes: Uint8Array, start: number, frame: Mp3Frame): number {
  const end = start + frame.length;
  const sideInfo = frame.mpeg1 ? (frame.channels === 1 ? 17 : 32) : frame.channels === 1 ? 9 : 17;
  const xing = start + 4 + (frame.protected ? 2 : 0) + sideInfo;
  let declared = 0;
  if (xing + 12 <= end && (ascii(bytes, xing, 'Xing') || ascii(bytes, xing, 'Info')) && (u32(bytes, xing + 4) & 1) === 1) {
    declared = u32(bytes, xing + 8);
  }
  const vbri = start + 36;
  if (vbri + 18 <= end && ascii(bytes, vbri, 'VBRI')) declared = Math.max(declared, u32(bytes, vbri + 14));
  return declared;
}

function admitMp3(bytes: Uint8Array, maxPcmBytes: number): AudioAdmission {
  let end = bytes.byteLength;
  if (end >= 128 && ascii(bytes, end - 128, 'TAG')) end -= 128;
  let at = 0;
  if (ascii(bytes, 0, 'ID3')) {
    if (end < 10 || bytes[3] < 2 || bytes[3] > 4 || bytes[6] >= 128 || bytes[7] >= 128 || bytes[8] >= 128 || bytes[9] >= 128) {
      throw new Error('Invalid MP3 ID3 header.');
    }
    const size = (bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9];
    at = 10 + size + (bytes[3] === 4 && (bytes[5] & 0x10) !== 0 ? 10 : 0);
  }
  let first: Mp3Frame | undefined;
  let frames = 0;
  let declared = 0;
  let lastEnd = -1;
  while (end - at >= 4) {
    const header = u32(bytes, at);
    // Bytes without a frame sync after the frames end the walk; the end check
    // below then refuses the stream as incomplete.
    if (first && !hasSync(header)) break;
    const frame = readMp3FrameHeader(header);
    if (at + frame.length > end) throw new Error('Truncated MP3 frame.');
    if (!first) {
      first = frame;
      declared = declaredMp3Frames(bytes, at, frame);
    } else if (frame.sampleRate !== first.sampleRate || frame.channels !== first.channels) {
      throw new Error('MP3 sample rate or channel count changes within the file.');
    }
    frames += 1;
    at += frame.length;
    lastEnd = at;
    // Stop as soon as the running size can no longer fit.
    const sofar = Math.ceil((frames * (first.mpeg1 ? 1152 : 576) * IMPORT_SAMPLE_RATE) / first.sampleRate);
    admitDecodedSize(sofar, first.channels, maxPcmBytes);
  }
  if (!first || lastEnd !== end || declared > frames) throw new Error('Invalid or incomplete MP3 stream.');
  const samples = frames * (first.mpeg1 ? 1152 : 576);
  const maxFrames = Math.ceil((samples * IMPORT_SAMPLE_RATE) / first.sampleRate);
  admitDecodedSize(maxFrames, first.channels, maxPcmBytes);
  return { channels: first.channels, maxFrames };
}

// -------------------------------------------------------------- Ogg Opus

const OPUS_MAX_PACKET_SAMPLES = 5_760;

/** Duration in 48 kHz samples of an Opus packet from its first two bytes (0 when it has none). */
export function opusPacketSamples(length: number, toc: number, second: number): number {
  if (length === 0) return 0;
  const configuration = toc >> 3;
  const frameSize =
    configuration < 12 ? [480, 960, 1920, 2880][configuration & 3] : configuration < 16 ? [480, 960][configuration & 1] : [120, 240, 480, 960][configuration & 3];
  const code = toc & 3;
  const count = code === 0 ? 1 : code < 3 ? 2 : length < 2 ? 0 : second & 0x3f;
  return count * frameSize;
}

interface OpenPacket {
  length: number;
  /** The first 19 bytes, enough for both header packets and the table of contents. */
  head: number[];
}

function admitOggOpus(bytes: Uint8Array, maxPcmBytes: number): AudioAdmission {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chained = 'Invalid, chained, or multiplexed Ogg Opus stream.';
  let at = 0;
  let pageIndex = 0;
  let serial = 0;
  let ended = false;
  let open: OpenPacket | null = null;
  let packets = 0;
  let channels: 1 | 2 = 1;
  let preSkip = 0;
  let total = 0;
  let lastDuration = 0;
  let previousPosition = 0;
  let finalPosition = -1;
  while (at < bytes.byteLength) {
    if (ended || bytes.byteLength - at < 27 || !ascii(bytes, at, 'OggS') || bytes[at + 4] !== 0) throw new Error('Invalid Ogg Opus stream.');
    const flags = bytes[at + 5];
    const position = Number(view.getBigInt64(at + 6, true));
    const pageSerial = view.getUint32(at + 14, true);
    const sequence = view.getUint32(at + 18, true);
    const segments = bytes[at + 26];
    const body = at + 27 + segments;
    if (pageIndex === 0) serial = pageSerial;
    const beginning = (flags & 2) !== 0;
    if (
      body > bytes.byteLength ||
      pageSerial !== serial ||
      sequence !== pageIndex ||
      flags > 7 ||
      beginning !== (pageIndex === 0) ||
      ((flags & 1) !== 0) !== (open !== null)
    ) {
      throw new Error(chained);
    }
    const endOfStream = (flags & 4) !== 0;
    let offset = body;
    let audioCompleted = false;
    let headerCompleted = false;
    let completed = 0;
    for (let segment = 0; segment < segments; segment += 1) {
      const lacing = bytes[at + 27 + segment];
      if (offset + lacing > bytes.byteLength) throw new Error('Truncated Ogg Opus page.');
      const packet: OpenPacket = open ?? { length: 0, head: [] };
      for (let index = 0; index < lacing && packet.head.length < 19; index += 1) packet.head.push(bytes[offset + index]);
      packet.length += lacing;
      offset += lacing;
      if (lacing === 255) {
        open = packet;
        continue;
      }
      open = null;
      completed += 1;
      const number = packets;
      packets += 1;
      if (number === 0) {
        const head = packet.head;
        const valid =
          packet.length === 19 &&
          String.fromCharCode(...head.slice(0, 8)) === 'OpusHead' &&
          head[8] === 1 &&
          (head[9] === 1 || head[9] === 2) &&
          head[18] === 0;
        if (!valid) throw new Error('Ogg import requires mono or stereo Opus audio.');
        channels = head[9] as 1 | 2;
        preSkip = head[10] | (head[11] << 8);
        headerCompleted = true;
      } else if (number === 1) {
        if (packet.length < 16 || String.fromCharCode(...packet.head.slice(0, 8)) !== 'OpusTags') throw new Error('Missing Ogg Opus tags.');
        headerCompleted = true;
      } else {
        const duration = opusPacketSamples(packet.length, packet.head[0] ?? 0, packet.head[1] ?? 0);
        if (duration === 0 || duration > OPUS_MAX_PACKET_SAMPLES) throw new Error('Invalid Opus packet duration.');
        total += duration;
        lastDuration = duration;
        audioCompleted = true;
        if ((total - preSkip - OPUS_MAX_PACKET_SAMPLES) * channels * 4 > maxPcmBytes) throw new Error('Decoded Opus exceeds the project PCM budget.');
      }
    }
    if (audioCompleted) {
      const valid = position >= previousPosition && position <= total && (endOfStream ? position > total - lastDuration : position === total);
      if (!valid) throw new Error('Invalid Opus sample positions or end trim.');
    } else if (position !== (headerCompleted ? 0 : -1)) {
      throw new Error('Invalid Ogg Opus header or continuation position.');
    }
    if (pageIndex === 0 && (completed !== 1 || packets !== 1 || open !== null || endOfStream)) throw new Error('Invalid Ogg Opus identification page.');
    previousPosition = position;
    finalPosition = position;
    ended = endOfStream;
    pageIndex += 1;
    at = offset;
  }
  if (!ended || open !== null || packets < 3 || finalPosition <= preSkip) throw new Error('Incomplete Ogg Opus stream.');
  const frames = finalPosition - preSkip;
  admitDecodedSize(frames, channels, maxPcmBytes);
  return { channels, maxFrames: frames, exactFrames: frames };
}
