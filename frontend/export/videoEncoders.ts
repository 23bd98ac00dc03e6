// The platform's video encoders driven one frame at a time: each RGBA frame
// is checked (complete, opaque), encoded with its exact timestamp and
// duration, flushed, and the one packet it produced is checked against what
// was asked (order, time, duration, frame type, decoder configuration and
// byte budget), so that an encoder that behaves differently fails the export
// instead of writing a file with wrong timing. VP8 and H.264 share the
// driver; they differ in their configuration and their messages.
import { raceSignal } from './frameRaster';
import { frameTimeUs, isKeyFrame, type VideoTimebase } from './videoTiming';

/** The messages of one encoder. */
interface EncoderTexts {
  unavailable: string;
  failed: string;
  cancelled: string;
  closed: string;
  pending: string;
  countExceeded: string;
  incomplete: string;
  disposed: string;
  omitted: string;
  order: string;
  input: string;
  opaque: string;
  config: string;
  configChanged: string;
  budget: string;
}

const VP8_TEXTS: EncoderTexts = {
  unavailable: 'WebCodecs video encoding is unavailable.',
  failed: 'Video encoding failed.',
  cancelled: 'Video encoding cancelled.',
  closed: 'Video encoder is closed.',
  pending: 'Video encoder already has a pending frame.',
  countExceeded: 'Video frame count exceeded.',
  incomplete: 'Video frame count is incomplete.',
  disposed: 'Video encoder disposed.',
  omitted: 'Video encoder omitted a frame.',
  order: 'Unexpected VP8 output order or frame type.',
  input: 'Expected one unshared RGBA frame.',
  opaque: 'VP8 input must be opaque; composite a matte first.',
  config: 'Unexpected VP8 decoder configuration.',
  configChanged: 'Unexpected VP8 decoder configuration.',
  budget: 'Video output exceeds the byte budget.',
};

const AVC_TEXTS: EncoderTexts = {
  unavailable: 'WebCodecs AVC encoding is unavailable.',
  failed: 'AVC encoding failed.',
  cancelled: 'AVC encoding cancelled.',
  closed: 'AVC encoder is closed.',
  pending: 'AVC encoder has a pending frame.',
  countExceeded: 'AVC frame count exceeded.',
  incomplete: 'AVC frame count is incomplete.',
  disposed: 'AVC encoder disposed.',
  omitted: 'AVC encoder omitted a frame.',
  order: 'Unexpected AVC packet order, duration, configuration or type.',
  input: 'Expected one complete RGBA frame.',
  opaque: 'AVC input must be opaque; composite a matte first.',
  config: 'Unexpected AVC decoder configuration.',
  configChanged: 'AVC decoder configuration changed.',
  budget: 'AVC output exceeds byte budget.',
};

export interface EncodedFrame {
  data: Uint8Array;
  key: boolean;
  timestamp: number;
  duration: number;
}

export interface FrameEncoderSettings extends VideoTimebase {
  width: number;
  height: number;
  bitrate: number;
  keyFrameInterval: number;
  frameCount: number;
  /** Bytes the encoded frames may take in all. */
  budget: number;
  signal?: AbortSignal;
}

export interface FrameEncoder {
  /** Encodes the next frame and answers its checked packet. */
  append(rgba: Uint8ClampedArray | Uint8Array): Promise<EncodedFrame>;
  /** Checks that every frame was encoded and closes the encoder. */
  finish(): void;
  /** The encoder's decoder description (the avcC record of H.264), if it gave one. */
  readonly description: Uint8Array | null;
  dispose(): void;
}

interface CodecPlan {
  texts: EncoderTexts;
  config: VideoEncoderConfig;
  /** Checks the decoder configuration the encoder reports with a packet. */
  checkConfig(config: VideoDecoderConfig, settings: FrameEncoderSettings): void;
  /** Whether the platform must confirm the configuration before it is used. */
  confirm?: string;
}

const sameBytes = (a: Uint8Array | null, b: Uint8Array | null) => a === b || (a !== null && b !== null && a.length === b.length && a.every((value, i) => value === b[i]));

function bytesOf(source: AllowSharedBufferSource | undefined): Uint8Array | null {
  if (source === undefined) return null;
  if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer.slice(source.byteOffset, source.byteOffset + source.byteLength));
  return new Uint8Array((source as ArrayBuffer).slice(0));
}

/**
 * Opaque RGBA as planar 4:2:0 YUV with the BT.601 matrix in limited range:
 * what a decoder assumes of a stream that states no colour description (IVF
 * cannot state one), so the colours play back as drawn. Each chroma sample is
 * the mean of its 2 × 2 block (of the pixels that exist at odd edges).
 */
export function rgbaToI420(rgba: Uint8ClampedArray | Uint8Array, width: number, height: number): Uint8Array {
  const chromaWidth = Math.ceil(width / 2);
  const chromaHeight = Math.ceil(height / 2);
  const out = new Uint8Array(width * height + 2 * chromaWidth * chromaHeight);
  const uAt = width * height;
  const vAt = uAt + chromaWidth * chromaHeight;
  for (let y = 0; y < height; y += 1) {
    let i = y * width * 4;
    let o = y * width;
    for (let x = 0; x < width; x += 1, i += 4, o += 1) {
      out[o] = (66 * rgba[i] + 129 * rgba[i + 1] + 25 * rgba[i + 2] + 128 + 4096) >> 8;
    }
  }
  for (let cy = 0; cy < chromaHeight; cy += 1) {
    for (let cx = 0; cx < chromaWidth; cx += 1) {
      let r = 0;
      let g = 0;
      let b = 0;
      let n = 0;
      for (let dy = 0; dy < 2 && 2 * cy + dy < height; dy += 1) {
        for (let dx = 0; dx < 2 && 2 * cx + dx < width; dx += 1) {
          const i = ((2 * cy + dy) * width + 2 * cx + dx) * 4;
          r += rgba[i];
          g += rgba[i + 1];
          b += rgba[i + 2];
          n += 1;
        }
      }
      const c = cy * chromaWidth + cx;
      out[uAt + c] = Math.round((-38 * r - 74 * g + 112 * b) / (256 * n) + 128);
      out[vAt + c] = Math.round((112 * r - 94 * g - 18 * b) / (256 * n) + 128);
    }
  }
  return out;
}

async function openFrameEncoder(plan: CodecPlan, settings: FrameEncoderSettings): Promise<FrameEncoder> {
  const { texts } = plan;
  if (typeof VideoEncoder !== 'function' || typeof VideoFrame !== 'function') throw new Error(texts.unavailable);
  if (plan.confirm !== undefined) {
    if (typeof VideoEncoder.isConfigSupported !== 'function') throw new Error(texts.unavailable);
    const support = await raceSignal(VideoEncoder.isConfigSupported(plan.config), settings.signal);
    if (!support.supported) throw new Error(plan.confirm);
  }
  const { width, height, frameCount, keyFrameInterval } = settings;
  const outputs: EncodedFrame[] = [];
  let failure: Error | null = null;
  let description: Uint8Array | null = null;
  let configured = false;
  let index = 0;
  let pending = false;
  let spent = 0;
  let state: 'open' | 'finished' | 'disposed' | 'failed' = 'open';
  const fail = (error: Error) => {
    failure ??= error;
  };
  const encoder = new VideoEncoder({
    output(chunk, metadata) {
      try {
        const expected = frameTimeUs(index, settings);
        const duration = frameTimeUs(index + 1, settings) - expected;
        const key = chunk.type === 'key';
        if (!pending || outputs.length > 0 || chunk.timestamp !== expected || chunk.duration !== duration || (chunk.type !== 'key' && chunk.type !== 'delta') || (isKeyFrame(index, keyFrameInterval) && !key)) {
          throw new Error(texts.order);
        }
        const config = metadata?.decoderConfig;
        if (config) {
          plan.checkConfig(config, settings);
          const reported = bytesOf(config.description);
          if (configured && !sameBytes(reported, description)) throw new Error(texts.configChanged);
          description = reported;
          configured = true;
        } else if (!configured && index === 0 && plan.confirm !== undefined) {
          throw new Error(texts.config);
        }
        const data = new Uint8Array(chunk.byteLength);
        chunk.copyTo(data);
        if (data.length === 0 || spent + data.length + (frameCount - index - 1) > settings.budget) throw new Error(texts.budget);
        spent += data.length;
        outputs.push({ data, key, timestamp: expected, duration });
      } catch (error) {
        fail(error instanceof Error ? error : new Error(texts.failed));
      }
    },
    error: () => fail(new Error(texts.failed)),
  });
  const close = (next: typeof state) => {
    state = next;
    if (encoder.state !== 'closed') encoder.close();
  };
  try {
    encoder.configure(plan.config);
  } catch {
    close('failed');
    throw new Error(texts.failed);
  }
  return {
    get description() {
      return description;
    },
    async append(rgba) {
      if (state === 'disposed') throw new Error(texts.disposed);
      if (state !== 'open') throw new Error(texts.closed);
      if (pending) throw new Error(texts.pending);
      if (index >= frameCount) throw new Error(texts.countExceeded);
      if (!(rgba instanceof Uint8ClampedArray || rgba instanceof Uint8Array) || rgba.length !== width * height * 4) throw new Error(texts.input);
      for (let at = 3; at < rgba.length; at += 4) if (rgba[at] !== 255) throw new Error(texts.opaque);
      pending = true;
      try {
        const timestamp = frameTimeUs(index, settings);
        const frame = new VideoFrame(rgbaToI420(rgba, width, height), {
          format: 'I420', codedWidth: width, codedHeight: height, timestamp, duration: frameTimeUs(index + 1, settings) - timestamp,
          colorSpace: { primaries: 'bt709', transfer: 'iec61966-2-1', matrix: 'smpte170m', fullRange: false },
        });
        try {
          encoder.encode(frame, { keyFrame: isKeyFrame(index, keyFrameInterval) });
        } finally {
          frame.close();
        }
        try {
          await raceSignal(encoder.flush(), settings.signal);
        } catch {
          if (settings.signal?.aborted) throw new Error(texts.cancelled);
          fail(new Error(texts.failed));
        }
        if (failure) throw failure;
        const packet = outputs.shift();
        if (!packet || outputs.length > 0) throw new Error(texts.omitted);
        index += 1;
        return packet;
      } catch (error) {
        close('failed');
        throw error;
      } finally {
        pending = false;
      }
    },
    finish() {
      if (state !== 'open') throw new Error(state === 'disposed' ? texts.disposed : texts.closed);
      if (index !== frameCount) {
        close('failed');
        throw new Error(texts.incomplete);
      }
      close('finished');
    },
    dispose() {
      if (state === 'open' || state === 'failed') close('disposed');
    },
  };
}

/** The VP8 encoder of the IVF and WebM exports. */
export function createVp8Encoder(settings: FrameEncoderSettings): Promise<FrameEncoder> {
  return openFrameEncoder(
    {
      texts: VP8_TEXTS,
      config: {
        codec: 'vp8', width: settings.width, height: settings.height, bitrate: settings.bitrate, framerate: settings.rate / settings.scale,
        latencyMode: 'realtime', alpha: 'discard',
      },
      checkConfig(config) {
        const size = (config.codedWidth === undefined || config.codedWidth === settings.width) && (config.codedHeight === undefined || config.codedHeight === settings.height);
        if (config.codec !== 'vp8' || !size || (config.description !== undefined && bytesOf(config.description)!.length > 0)) throw new Error(VP8_TEXTS.config);
      },
    },
    settings,
  );
}

/** The H.264 Baseline encoder of the MP4 export, at the given codec text (its level chosen for the frame size and rate). */
export function createAvcEncoder(settings: FrameEncoderSettings, codec: string): Promise<FrameEncoder> {
  return openFrameEncoder(
    {
      texts: AVC_TEXTS,
      confirm: 'Baseline AVC encoding is unsupported.',
      config: {
        codec, width: settings.width, height: settings.height, bitrate: settings.bitrate, framerate: settings.rate / settings.scale,
        latencyMode: 'realtime', alpha: 'discard', avc: { format: 'avc' },
      },
      checkConfig(config) {
        const size = config.codedWidth === settings.width && config.codedHeight === settings.height;
        if (config.codec.toLowerCase() !== codec || !size || config.description === undefined) throw new Error(AVC_TEXTS.config);
      },
    },
    settings,
  );
}
