// Mixed sound compressed by the platform's Opus encoder at 48 kHz in 20 ms
// packets. The configuration the platform confirms, the OpusHead it reports
// and every packet (timing, count, byte budget and the duration its
// table-of-contents byte declares) are checked, so that the container states
// exactly the priming and padding the stream has.
import { raceSignal } from './frameRaster';
import { checkOpusHead, type OpusTrack } from './webmWriter';

export const OPUS_RATE = 48_000;
const PACKET_SAMPLES = 960;
const PACKET_US = 20_000;
const PCM_BUDGET = 134_217_728;

export interface OpusOptions {
  bitrate: number;
  /** Bytes the packets may take in all. */
  budget: number;
  signal?: AbortSignal;
}

export interface OpusResult {
  packets: Uint8Array[];
  track: OpusTrack;
  inputSamples: number;
  byteCount: number;
}

/** The samples an Opus packet decodes to, by its table-of-contents byte (RFC 6716 section 3.1). */
export function opusPacketSamples(packet: Uint8Array): number {
  const bad = 'Unexpected Opus packet duration.';
  if (packet.length < 1) throw new Error(bad);
  const config = packet[0] >> 3;
  const frameSamples = config < 12 ? [480, 960, 1920, 2880][config % 4] : config < 16 ? [480, 960][config % 2] : [120, 240, 480, 960][config % 4];
  const code = packet[0] & 3;
  let frames = code === 0 ? 1 : code < 3 ? 2 : -1;
  if (code === 3) {
    if (packet.length < 2) throw new Error(bad);
    frames = packet[1] & 0x3f;
  }
  const samples = frames * frameSamples;
  if (frames < 1 || samples > 5_760 || packet.length > 1_275 * frames + 2 * frames + 2) throw new Error(bad);
  return samples;
}

/**
 * Encodes planar 48 kHz sound (one or two channels of samples in [−1, 1]) as
 * Opus packets of 960 samples; answers the packets and the track record.
 */
export async function encodeOpus(channels: readonly Float32Array[], options: OpusOptions): Promise<OpusResult> {
  const count = channels.length;
  const length = channels[0]?.length ?? 0;
  if ((count !== 1 && count !== 2) || length < 1 || channels.some((channel) => !(channel instanceof Float32Array) || channel.length !== length) || length * count * 4 > PCM_BUDGET) {
    throw new Error('Invalid Opus PCM dimensions or work budget.');
  }
  for (const channel of channels) for (const sample of channel) if (!(sample >= -1 && sample <= 1)) throw new Error('Opus PCM must be finite and normalized.');
  const { bitrate, signal } = options;
  if (!Number.isSafeInteger(bitrate) || bitrate < 6_000 || bitrate > 510_000) throw new Error('Invalid Opus configuration.');
  const packetLimit = Math.ceil((length + 65_535) / PACKET_SAMPLES);
  if (options.budget < 1024 + 257 * Math.ceil(length / PACKET_SAMPLES)) throw new Error('Opus output exceeds byte budget.');
  if (typeof AudioEncoder !== 'function' || typeof AudioData !== 'function') throw new Error('WebCodecs AV encoding is unavailable.');
  const config: AudioEncoderConfig = { codec: 'opus', sampleRate: OPUS_RATE, numberOfChannels: count, bitrate, opus: { format: 'opus', frameDuration: PACKET_US } };
  const support = await raceSignal(AudioEncoder.isConfigSupported(config), signal);
  const granted = support.config;
  const same =
    support.supported === true && granted?.codec === 'opus' && granted.sampleRate === OPUS_RATE && granted.numberOfChannels === count && granted.bitrate === bitrate &&
    granted.opus?.format === 'opus' && granted.opus?.frameDuration === PACKET_US;
  if (!same) throw new Error('Requested Opus configuration is unsupported.');

  const packets: Uint8Array[] = [];
  let head: Uint8Array | null = null;
  let failure: Error | null = null;
  let inOutput = false;
  let bytes = 0;
  const encoder = new AudioEncoder({
    output(chunk, metadata) {
      if (inOutput) {
        failure ??= new Error('Reentrant Opus output.');
        return;
      }
      inOutput = true;
      try {
        const description = metadata?.decoderConfig?.description;
        if (description !== undefined) {
          const reported = ArrayBuffer.isView(description) ? new Uint8Array(description.buffer, description.byteOffset, description.byteLength).slice() : new Uint8Array((description as ArrayBuffer).slice(0));
          checkOpusHead(reported, count);
          if (head !== null && (head.length !== reported.length || head.some((value, i) => value !== reported[i]))) throw new Error('Opus configuration changed.');
          head = reported;
        }
        const expected = packets.length * PACKET_US;
        if (chunk.type !== 'key' || (chunk.timestamp !== expected && chunk.timestamp !== expected - 1)) throw new Error('Unexpected Opus packet metadata.');
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        if (data.length < 1 || packets.length >= packetLimit || bytes + data.length > options.budget) throw new Error('Opus output exceeds count or byte budget.');
        if (opusPacketSamples(data) !== PACKET_SAMPLES) throw new Error('Unexpected Opus packet duration.');
        bytes += data.length;
        packets.push(data);
      } catch (error) {
        failure ??= error instanceof Error ? error : new Error('Opus encoding failed.');
      } finally {
        inOutput = false;
      }
    },
    error: () => {
      failure ??= new Error('Opus encoding failed.');
    },
  });
  try {
    encoder.configure(config);
    const planar = new Float32Array(length * count);
    channels.forEach((channel, index) => planar.set(channel, index * length));
    const data = new AudioData({ format: 'f32-planar', sampleRate: OPUS_RATE, numberOfFrames: length, numberOfChannels: count, timestamp: 0, data: planar });
    try {
      encoder.encode(data);
    } finally {
      data.close();
    }
    try {
      await raceSignal(encoder.flush(), signal);
    } catch {
      if (signal?.aborted) throw signal.reason instanceof Error ? signal.reason : new Error('Opus encoding cancelled.');
      throw failure ?? new Error('Opus encoding failed.');
    }
    if (failure) throw failure;
    if (head === null) throw new Error('Invalid family-0 OpusHead.');
    const { preSkip } = checkOpusHead(head, count);
    const sampleCount = PACKET_SAMPLES * packets.length;
    const endTrim = sampleCount - preSkip - length;
    if (packets.length !== Math.ceil((length + preSkip) / PACKET_SAMPLES) || endTrim < 0 || endTrim > PACKET_SAMPLES - 1) throw new Error('Incomplete Opus output or priming/padding mismatch.');
    return { packets, track: { channels: count as 1 | 2, preSkip, packetCount: packets.length, sampleCount, endTrim, opusHead: head }, inputSamples: length, byteCount: bytes };
  } finally {
    if (encoder.state !== 'closed') encoder.close();
  }
}
