// Silent H.264 in fragmented MP4: the Baseline level that fits the frame size
// and rate, the checks of the encoder's avcC record and of every sample's NAL
// units, and the file itself (a movie header without samples, then one
// fragment per frame), predicted and built in one buffer.
import { VIDEO_BUDGET, VIDEO_FRAME_LIMIT, type VideoTimebase } from './videoTiming';

// ---- Levels ----

/** H.264 levels: the level number × 10, macroblocks per second and per frame. */
const AVC_LEVELS: readonly { level: number; perSecond: number; perFrame: number }[] = [
  { level: 10, perSecond: 1_485, perFrame: 99 },
  { level: 11, perSecond: 3_000, perFrame: 396 },
  { level: 12, perSecond: 6_000, perFrame: 396 },
  { level: 13, perSecond: 11_880, perFrame: 396 },
  { level: 20, perSecond: 11_880, perFrame: 396 },
  { level: 21, perSecond: 19_800, perFrame: 792 },
  { level: 22, perSecond: 20_250, perFrame: 1_620 },
  { level: 30, perSecond: 40_500, perFrame: 1_620 },
  { level: 31, perSecond: 108_000, perFrame: 3_600 },
  { level: 32, perSecond: 216_000, perFrame: 5_120 },
  { level: 40, perSecond: 245_760, perFrame: 8_192 },
  { level: 41, perSecond: 245_760, perFrame: 8_192 },
  { level: 42, perSecond: 522_240, perFrame: 8_704 },
  { level: 50, perSecond: 589_824, perFrame: 22_080 },
  { level: 51, perSecond: 983_040, perFrame: 36_864 },
  { level: 52, perSecond: 2_073_600, perFrame: 36_864 },
];

const hex2 = (value: number) => value.toString(16).padStart(2, '0');

/**
 * The Baseline level asked of the encoder: 3.1 for everything it holds (the
 * encoder may still write a lower level into its stream), else the lowest
 * level whose frame size (in 16 × 16 macroblocks, each side at most
 * √(8 × frame size)) and macroblock rate hold the video, up to 5.2; with its
 * codec text ("avc1.42e0" and the level in hexadecimal).
 */
export function avcLevelFor(width: number, height: number, timebase: VideoTimebase): { level: number; codec: string } {
  const across = Math.ceil(width / 16);
  const down = Math.ceil(height / 16);
  const perFrame = across * down;
  const perSecond = (perFrame * timebase.rate) / timebase.scale;
  const fits = AVC_LEVELS.find((entry) => entry.level >= 31 && perFrame <= entry.perFrame && perSecond <= entry.perSecond && Math.max(across, down) ** 2 <= 8 * entry.perFrame);
  if (!fits) throw new Error(`H.264 Baseline cannot encode ${width} × ${height} at this frame rate (above level 5.2). Choose a smaller document or a lower frame rate.`);
  return { level: fits.level, codec: `avc1.42e0${hex2(fits.level)}` };
}

// ---- avcC and samples ----

export interface AvcConfig {
  codec: string;
  level: number;
  nalLengthSize: 1 | 2 | 4;
}

/** Checks the encoder's avcC record against what the file declares: Baseline, at most `maxLevel`. */
export function parseAvcConfig(description: Uint8Array, requestedCodec: string, maxLevel: number): AvcConfig {
  const malformed = 'Unsupported or malformed Baseline AVC configuration.';
  const d = description;
  if (d.length < 7 || d[0] !== 1 || d[1] !== 66 || (d[4] & 0xfc) !== 0xfc || (d[5] & 0xe0) !== 0xe0) throw new Error(malformed);
  const lengthSize = (d[4] & 3) + 1;
  if (lengthSize === 3) throw new Error('AVC NAL lengths must use one, two or four bytes.');
  let at = 6;
  const sets = (count: number, type: number, minimum: number, missing: string) => {
    if (count === 0) throw new Error(missing);
    for (let i = 0; i < count; i += 1) {
      if (at + 2 > d.length) throw new Error('Truncated AVC parameter length.');
      const length = (d[at] << 8) | d[at + 1];
      at += 2;
      if (at + length > d.length) throw new Error('Truncated AVC parameter length.');
      const unit = d.subarray(at, at + length);
      if (length < minimum || (unit[0] & 0x80) !== 0 || (unit[0] & 0x1f) !== type) throw new Error('Invalid AVC parameter set.');
      if (type === 7 && (unit[1] !== d[1] || unit[2] !== d[2] || unit[3] !== d[3])) throw new Error('AVC SPS configuration identity changed.');
      at += length;
    }
  };
  sets(d[5] & 0x1f, 7, 5, 'AVC requires original SPS and PPS data.');
  if (at >= d.length) throw new Error('Missing AVC PPS count.');
  const ppsCount = d[at];
  at += 1;
  sets(ppsCount, 8, 2, 'AVC requires PPS data.');
  if (at !== d.length) throw new Error('Unexpected AVC configuration extension.');
  const codec = `avc1.${hex2(d[1])}${hex2(d[2])}${hex2(d[3])}`;
  if (d[3] > maxLevel) throw new Error(`AVC configuration identity changed: ${codec} versus ${requestedCodec}.`);
  return { codec, level: d[3], nalLengthSize: lengthSize as 1 | 2 | 4 };
}

/** Checks that a sample is a sequence of length-prefixed NAL units, each non-empty, forbidden bit clear, type not 0. */
export function checkAvcSample(sample: Uint8Array, lengthSize: number): void {
  if (sample.length === 0) throw new Error('Malformed length-prefixed AVC packet.');
  for (let at = 0; at < sample.length; ) {
    if (at + lengthSize > sample.length) throw new Error('Truncated AVC NAL length.');
    let length = 0;
    for (let i = 0; i < lengthSize; i += 1) length = length * 256 + sample[at + i];
    at += lengthSize;
    if (length < 1 || at + length > sample.length || (sample[at] & 0x80) !== 0 || (sample[at] & 0x1f) === 0) throw new Error('Malformed length-prefixed AVC packet.');
    at += length;
  }
}

// ---- Boxes ----

class Bytes {
  private readonly parts: number[] = [];
  u8(value: number): this {
    this.parts.push(value & 0xff);
    return this;
  }
  u16(value: number): this {
    return this.u8(value >>> 8).u8(value);
  }
  u32(value: number): this {
    if (!Number.isSafeInteger(value) || value < 0 || value > 0xffffffff) throw new Error('MP4 integer overflow.');
    return this.u16(Math.floor(value / 65_536)).u16(value % 65_536);
  }
  u64(value: number): this {
    if (!Number.isSafeInteger(value) || value < 0) throw new Error('MP4 integer overflow.');
    return this.u32(Math.floor(value / 2 ** 32)).u32(value % 2 ** 32);
  }
  text(value: string): this {
    for (const char of value) this.u8(char.charCodeAt(0));
    return this;
  }
  zeros(count: number): this {
    for (let i = 0; i < count; i += 1) this.u8(0);
    return this;
  }
  done(): Uint8Array {
    return Uint8Array.from(this.parts);
  }
}

function box(type: string, ...children: Uint8Array[]): Uint8Array {
  const size = 8 + children.reduce((sum, child) => sum + child.length, 0);
  if (size > 0xffffffff) throw new Error('MP4 box size overflow.');
  const out = new Uint8Array(size);
  out.set(new Bytes().u32(size).text(type).done(), 0);
  let at = 8;
  for (const child of children) {
    out.set(child, at);
    at += child.length;
  }
  return out;
}
const full = (type: string, version: number, flags: number, body: Bytes | Uint8Array = new Uint8Array(0)) =>
  box(type, new Bytes().u8(version).u8(flags >>> 16).u16(flags & 0xffff).done(), body instanceof Bytes ? body.done() : body);
const matrix = (bytes: Bytes) => bytes.u32(0x00010000).u32(0).u32(0).u32(0).u32(0x00010000).u32(0).u32(0).u32(0).u32(0x40000000);

export interface Mp4Settings extends VideoTimebase {
  width: number;
  height: number;
  frameCount: number;
  description: Uint8Array;
  budget?: number;
}

export interface Mp4Sample {
  data: Uint8Array;
  key: boolean;
}

function movie(settings: Mp4Settings): Uint8Array {
  const { width, height, rate, scale, frameCount } = settings;
  const duration = frameCount * scale;
  const ftyp = box('ftyp', new Bytes().text('iso6').u32(1).text('isom').text('iso6').text('avc1').text('mp41').done());
  const mvhd = full('mvhd', 1, 0, matrix(new Bytes().u64(0).u64(0).u32(rate).u64(duration).u32(0x00010000).u16(0x0100).zeros(10)).zeros(24).u32(2));
  const tkhd = full('tkhd', 1, 7, matrix(new Bytes().u64(0).u64(0).u32(1).zeros(4).u64(duration).zeros(16)).u32(width * 65_536).u32(height * 65_536));
  const mdhd = full('mdhd', 1, 0, new Bytes().u64(0).u64(0).u32(rate).u64(duration).u16(0x55c4).u16(0));
  const hdlr = full('hdlr', 0, 0, new Bytes().u32(0).text('vide').zeros(12).text('Tavrin video').u8(0));
  const vmhd = full('vmhd', 0, 1, new Bytes().zeros(8));
  const dinf = box('dinf', full('dref', 0, 0, joinTwo(new Bytes().u32(1).done(), full('url ', 0, 1))));
  const entry = box(
    'avc1',
    new Bytes().zeros(6).u16(1).zeros(16).u16(width).u16(height).u32(0x00480000).u32(0x00480000).zeros(4).u16(1).zeros(32).u16(24).u16(0xffff).done(),
    box('avcC', settings.description),
  );
  const stbl = box(
    'stbl',
    full('stsd', 0, 0, joinTwo(new Bytes().u32(1).done(), entry)),
    full('stts', 0, 0, new Bytes().u32(0)),
    full('stsc', 0, 0, new Bytes().u32(0)),
    full('stsz', 0, 0, new Bytes().u32(0).u32(0)),
    full('stco', 0, 0, new Bytes().u32(0)),
  );
  const trak = box('trak', tkhd, box('mdia', mdhd, hdlr, box('minf', vmhd, dinf, stbl)));
  const mvex = box('mvex', full('trex', 0, 0, new Bytes().u32(1).u32(1).u32(0).u32(0).u32(0)));
  return joinTwo(ftyp, box('moov', mvhd, trak, mvex));
}

function joinTwo(a: Uint8Array, b: Uint8Array): Uint8Array {
  const out = new Uint8Array(a.length + b.length);
  out.set(a, 0);
  out.set(b, a.length);
  return out;
}

/** The bytes of one fragment around a sample: moof and the mdat header. */
const FRAGMENT_OVERHEAD = 108;

function fragmentHead(index: number, sample: Mp4Sample, scale: number): Uint8Array {
  const mfhd = full('mfhd', 0, 0, new Bytes().u32(index + 1));
  const tfhd = full('tfhd', 0, 0x020000, new Bytes().u32(1));
  const tfdt = full('tfdt', 1, 0, new Bytes().u64(index * scale));
  const trun = full('trun', 0, 0x000701, new Bytes().u32(1).u32(FRAGMENT_OVERHEAD).u32(scale).u32(sample.data.length).u32(sample.key ? 0x02000000 : 0x01010000));
  const moof = box('moof', mfhd, box('traf', tfhd, tfdt, trun));
  return joinTwo(moof, new Bytes().u32(8 + sample.data.length).text('mdat').done());
}

/** The whole fragmented MP4 of the samples, checked against the budget before and while it is written. */
export function writeMp4(settings: Mp4Settings, samples: readonly Mp4Sample[]): Uint8Array {
  const { width, height, frameCount, rate, scale } = settings;
  const budget = settings.budget ?? VIDEO_BUDGET;
  const side = (value: number) => Number.isSafeInteger(value) && value >= 1 && value <= 65_535;
  const valid =
    side(width) && side(height) && Number.isSafeInteger(frameCount) && frameCount >= 1 && frameCount <= VIDEO_FRAME_LIMIT &&
    rate / scale >= 1 && rate / scale <= 240 && Number.isSafeInteger(budget) && budget >= 1 && budget <= VIDEO_BUDGET &&
    width * height * 4 <= VIDEO_BUDGET && 1024 + 257 * frameCount + 1 <= budget;
  if (!valid) throw new Error('Invalid AVC settings or work/byte budget.');
  if (samples.length !== frameCount) throw new Error('AVC frame count is incomplete.');
  if (!samples[0].key) throw new Error('AVC requires an initial caller-declared keyframe.');
  const head = movie(settings);
  const predicted = samples.reduce((sum, sample) => sum + FRAGMENT_OVERHEAD + sample.data.length, head.length);
  if (predicted > budget) throw new Error('MP4 byte budget exceeded.');
  const out = new Uint8Array(predicted);
  out.set(head, 0);
  let at = head.length;
  samples.forEach((sample, index) => {
    const fragment = fragmentHead(index, sample, scale);
    if (fragment.length !== FRAGMENT_OVERHEAD || at + fragment.length + sample.data.length > budget) throw new Error('MP4 byte budget exceeded.');
    out.set(fragment, at);
    out.set(sample.data, at + fragment.length);
    at += fragment.length + sample.data.length;
  });
  if (at !== predicted) throw new Error('MP4 layout byte accounting changed.');
  return out;
}
