// The worker side of the chunked WAV stream: one processor per stream that
// answers "start" with the 44-byte header and each acknowledgement with the
// next block of samples, then "done" with its receipt. Exactly one piece is
// outstanding at a time.
import { checkEncoderInput, caughtErrorText, WAV_HEADER_BYTES, writePcm16Frames, writeWavHeader } from './wavCodec';

export const MAX_CHUNK_FRAMES = 16_384;

export type ChunkReply =
  | { message: { type: 'chunk'; sequence: number; bytes: Uint8Array }; transfer: Transferable[] }
  | { message: { type: 'done'; sequence: number; receipt: WavReceipt }; transfer: [] }
  | { message: { type: 'error'; error: string }; transfer: [] };

export interface WavReceipt {
  bytesWritten: number;
  frames: number;
  sampleRate: number;
  channelCount: number;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

export class WavChunkProcessor {
  private closed = false;
  private stream: { channels: Float32Array[]; sampleRate: number; frames: number; chunkFrames: number; next: number; sent: number; written: number } | null = null;

  /** Answers one message; any failure closes the processor. */
  handle(message: unknown): ChunkReply {
    try {
      if (this.closed) throw new Error('WAV chunk processor is closed.');
      if (!isPlainObject(message)) throw new Error('Invalid WAV chunk request.');
      return this.stream ? this.acknowledge(message) : this.start(message);
    } catch (error) {
      this.closed = true;
      this.stream = null;
      return { message: { type: 'error', error: caughtErrorText(error) }, transfer: [] };
    }
  }

  get isClosed(): boolean {
    return this.closed;
  }

  private start(message: Record<string, unknown>): ChunkReply {
    if (message.type !== 'start') throw new Error('Expected WAV chunk start.');
    const options = message.options;
    if (!isPlainObject(options) || Object.keys(options).some((key) => key !== 'chunkFrames' && key !== 'maxBytes')) throw new Error('Invalid WAV chunk options.');
    const chunkFrames = options.chunkFrames;
    if (typeof chunkFrames !== 'number' || !Number.isSafeInteger(chunkFrames) || chunkFrames < 1 || chunkFrames > MAX_CHUNK_FRAMES) {
      throw new Error('Invalid WAV chunk writer options.');
    }
    const channels = message.channels as Float32Array[];
    const frames = checkEncoderInput(channels, message.sampleRate, options.maxBytes);
    for (const channel of channels) {
      for (let index = 0; index < channel.length; index += 1) {
        const sample = channel[index];
        if (!(sample >= -1 && sample <= 1)) throw new Error('WAV samples must be finite and normalized.');
      }
    }
    const sampleRate = message.sampleRate as number;
    this.stream = { channels, sampleRate, frames, chunkFrames, next: 0, sent: 0, written: 0 };
    const header = new Uint8Array(WAV_HEADER_BYTES);
    writeWavHeader(new DataView(header.buffer), channels.length, sampleRate, frames);
    this.stream.written = WAV_HEADER_BYTES;
    return { message: { type: 'chunk', sequence: 0, bytes: header }, transfer: [header.buffer] };
  }

  private acknowledge(message: Record<string, unknown>): ChunkReply {
    const stream = this.stream!;
    const keys = Object.keys(message);
    if (message.type !== 'ack' || keys.length !== 2 || !keys.includes('sequence') || message.sequence !== stream.sent) {
      throw new Error('Invalid WAV chunk acknowledgement.');
    }
    const sequence = stream.sent + 1;
    if (stream.next >= stream.frames) {
      const receipt: WavReceipt = { bytesWritten: stream.written, frames: stream.frames, sampleRate: stream.sampleRate, channelCount: stream.channels.length };
      this.closed = true;
      this.stream = null;
      return { message: { type: 'done', sequence, receipt }, transfer: [] };
    }
    const to = Math.min(stream.frames, stream.next + stream.chunkFrames);
    const bytes = new Uint8Array((to - stream.next) * stream.channels.length * 2);
    writePcm16Frames(new DataView(bytes.buffer), 0, stream.channels, stream.next, to);
    stream.next = to;
    stream.sent = sequence;
    stream.written += bytes.byteLength;
    return { message: { type: 'chunk', sequence, bytes }, transfer: [bytes.buffer] };
  }
}
