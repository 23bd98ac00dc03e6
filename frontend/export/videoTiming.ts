// Timing of exported video: an exact rational timebase for the frame rate,
// frame times in microseconds computed from the frame index (so rounding
// never accumulates), and the plan that checks a video export's settings and
// budgets before any frame is drawn.
import type { Project } from '../document/records';
import { rasterSize } from './exportMedia';
import type { FrameRange } from './frameRaster';

export interface VideoTimebase {
  /** Frames per `scale` seconds. */
  rate: number;
  scale: number;
}

const U32_MAX = 4_294_967_295;
const MAX_CONVERGENTS = 32;

/**
 * The first continued-fraction convergent p/q of the frame rate that equals
 * it exactly in double precision, with p and q within 32 bits (29.97 gives
 * 2997/100).
 */
export function videoTimebase(fps: number): VideoTimebase {
  if (typeof fps !== 'number' || !Number.isFinite(fps) || fps < 1 || fps > 240) throw new Error('Invalid video frame rate.');
  let [p0, q0, p1, q1] = [0, 1, 1, 0];
  let x = fps;
  for (let step = 0; step < MAX_CONVERGENTS; step += 1) {
    const a = Math.floor(x);
    [p0, q0, p1, q1] = [p1, q1, a * p1 + p0, a * q1 + q0];
    if (p1 > U32_MAX || q1 > U32_MAX) break;
    if (p1 / q1 === fps) return { rate: p1, scale: q1 };
    const rest = x - a;
    if (rest === 0) break;
    x = 1 / rest;
  }
  throw new Error('Video frame rate has no supported exact rational timebase.');
}

/** round(n × scale × 1,000,000 / rate) in exact integer arithmetic, halves rounded up. */
export function frameTimeUs(n: number, timebase: VideoTimebase): number {
  const numerator = 2n * BigInt(n) * BigInt(timebase.scale) * 1_000_000n + BigInt(timebase.rate);
  return Number(numerator / (2n * BigInt(timebase.rate)));
}

/** round(value × 1,000,000 / 48,000) and the like: an exact rounded quotient, halves up. */
export function roundedQuotient(value: number, multiplier: number, divisor: number): number {
  return Number((2n * BigInt(value) * BigInt(multiplier) + BigInt(divisor)) / (2n * BigInt(divisor)));
}

export type VideoContainer = 'ivf' | 'webm' | 'mp4';

export interface VideoPlanOptions {
  range?: FrameRange;
  bitrate?: number;
  keyFrameInterval?: number;
  timeoutMs?: number;
  container: VideoContainer;
}

export interface VideoPlan extends VideoTimebase {
  range: FrameRange;
  count: number;
  width: number;
  height: number;
  bitrate: number;
  keyFrameInterval: number;
  timeoutMs: number;
  container: VideoContainer;
}

export const VIDEO_BUDGET = 134_217_728;
export const VIDEO_FRAME_LIMIT = 10_001;
const DEFAULT_BITRATE = 4_000_000;
const DEFAULT_DEADLINE_MS = 60_000;

const whole = (value: unknown, low: number, high: number): value is number => Number.isSafeInteger(value) && (value as number) >= low && (value as number) <= high;

/**
 * Checks a video export before any frame is drawn: timing, range, the raster
 * of one frame, bitrate and key-frame interval; `writerCheck` builds the
 * container's writer once so that its own limits are checked too.
 */
export function videoExportPlan(project: Project, options: VideoPlanOptions, writerCheck?: (plan: VideoPlan) => void): VideoPlan {
  const timebase = videoTimebase(project.fps);
  const timeoutMs = options.timeoutMs ?? DEFAULT_DEADLINE_MS;
  if (!whole(timeoutMs, 1, 60_000)) throw new Error('Invalid video export deadline.');
  const range = options.range ?? { start: 0, end: project.duration - 1 };
  const { start, end } = range;
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || start > end || end >= project.duration || end >= VIDEO_FRAME_LIMIT) {
    throw new Error('Invalid video range or replay exceeds 10001 frame steps.');
  }
  const { width, height } = rasterSize(project, 1);
  const count = end - start + 1;
  // Frames are drawn, encoded and released one at a time: only one frame's pixels count against the budget.
  if (width * height * 4 > VIDEO_BUDGET) throw new Error('Video frame exceeds the 128 MiB raster budget.');
  const bitrate = options.bitrate ?? DEFAULT_BITRATE;
  const keyFrameInterval = options.keyFrameInterval ?? 1;
  if (!whole(bitrate, 1, 100_000_000) || !whole(keyFrameInterval, 1, 300) || !['ivf', 'webm', 'mp4'].includes(options.container) || width > 65_535 || height > 65_535) {
    throw new Error('Invalid VP8 timing, bitrate or RGBA work budget.');
  }
  const plan: VideoPlan = { ...timebase, range: { start, end }, count, width, height, bitrate, keyFrameInterval, timeoutMs, container: options.container };
  writerCheck?.(plan);
  return plan;
}

/** Frames n with n mod interval = 0 are key frames. */
export const isKeyFrame = (n: number, interval: number) => n % interval === 0;
