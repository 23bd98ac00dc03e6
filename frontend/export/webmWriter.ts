// WebM (Matroska with the "webm" document type) written in memory: a VP8
// track alone, or a VP8 track with an Opus track. Every element is its ID,
// its size as an EBML variable-length integer of the fewest bytes, and its
// data; one Cluster per distinct packet time; Cues for the key video frames,
// found through a SeekHead. The whole file is built at the end, so every size
// and position is known.
import { frameTimeUs, roundedQuotient, VIDEO_BUDGET, VIDEO_FRAME_LIMIT, type VideoTimebase } from './videoTiming';
import { joinBytes } from './ivfWriter';

// ---- EBML coding ----

/** An unsigned integer in the fewest big-endian bytes (0 as one byte 0x00). */
export function uintBytes(value: number): Uint8Array {
  if (!Number.isSafeInteger(value) || value < 0) throw new Error('AV WebM duration exceeds exact timing.');
  const bytes: number[] = [];
  let rest = value;
  do {
    bytes.unshift(rest % 256);
    rest = Math.floor(rest / 256);
  } while (rest > 0);
  return Uint8Array.from(bytes);
}

/** An element size: the fewest bytes w for which size < 2^(7w) − 1, with the length marker in the first byte. */
export function sizeBytes(size: number): Uint8Array {
  let width = 1;
  while (size >= 2 ** (7 * width) - 1) width += 1;
  const out = new Uint8Array(width);
  let rest = size;
  for (let i = width - 1; i >= 0; i -= 1) {
    out[i] = rest % 256;
    rest = Math.floor(rest / 256);
  }
  out[0] |= 0x80 >> (width - 1);
  return out;
}

type Part = Uint8Array;

/** An element: the ID in its fewest bytes (IDs carry their own length marker), the size, the data. */
export function element(id: number, ...data: Part[]): Part {
  const length = data.reduce((sum, part) => sum + part.length, 0);
  return joinBytes([uintBytes(id), sizeBytes(length), ...data]);
}

const uint = (id: number, value: number) => element(id, uintBytes(value));
const text = (id: number, value: string) => element(id, new TextEncoder().encode(value));
function float(id: number, value: number): Part {
  const data = new Uint8Array(8);
  new DataView(data.buffer).setFloat64(0, value);
  return element(id, data);
}
function fixed8(id: number, value: number): Part {
  const data = new Uint8Array(8);
  new DataView(data.buffer).setBigUint64(0, BigInt(value));
  return element(id, data);
}

const ID = {
  EBML: 0x1a45dfa3, Segment: 0x18538067, SeekHead: 0x114d9b74, Seek: 0x4dbb, SeekID: 0x53ab, SeekPosition: 0x53ac,
  Info: 0x1549a966, Tracks: 0x1654ae6b, TrackEntry: 0xae, Cluster: 0x1f43b675, Timecode: 0xe7, SimpleBlock: 0xa3,
  BlockGroup: 0xa0, Block: 0xa1, BlockDuration: 0x9b, DiscardPadding: 0x75a2, Cues: 0x1c53bb6b, CuePoint: 0xbb, CueTime: 0xb3,
  CueTrackPositions: 0xb7, CueTrack: 0xf7, CueClusterPosition: 0xf1, CueBlockNumber: 0x5378,
};

// ---- The file ----

/** One block of the file: its track, time in microseconds, packet and (audio) duration and discard padding. */
interface Block {
  track: 1 | 2;
  time: number;
  key: boolean;
  data: Uint8Array;
  durationUs?: number;
  discardNs?: number;
}

export interface VideoTrack extends VideoTimebase {
  width: number;
  height: number;
  frameCount: number;
}

export interface OpusTrack {
  channels: 1 | 2;
  preSkip: number;
  endTrim: number;
  packetCount: number;
  sampleCount: number;
  opusHead: Uint8Array;
}

function header(docTypeVersion: number): Part {
  return element(ID.EBML, uint(0x4286, 1), uint(0x42f7, 1), uint(0x42f2, 4), uint(0x42f3, 8), text(0x4282, 'webm'), uint(0x4287, docTypeVersion), uint(0x4285, 2));
}

function videoEntry(video: VideoTrack, withDefaultDuration: boolean): Part {
  return element(
    ID.TrackEntry,
    uint(0xd7, 1), uint(0x73c5, 1), uint(0x83, 1), uint(0x9c, 0),
    ...(withDefaultDuration ? [uint(0x23e383, roundedQuotient(video.scale, 1_000_000_000, video.rate))] : []),
    text(0x86, 'V_VP8'),
    element(0xe0, uint(0xb0, video.width), uint(0xba, video.height)),
  );
}

function opusEntry(audio: OpusTrack): Part {
  return element(
    ID.TrackEntry,
    uint(0xd7, 2), uint(0x73c5, 2), uint(0x83, 2), uint(0x9c, 0), text(0x86, 'A_OPUS'),
    element(0x63a2, audio.opusHead),
    uint(0x56aa, roundedQuotient(audio.preSkip, 1_000_000_000, 48_000)),
    uint(0x56bb, 80_000_000),
    element(0xe1, float(0xb5, 48_000), uint(0x9f, audio.channels)),
  );
}

function blockElement(block: Block): Part {
  const head = Uint8Array.of(0x80 | block.track, 0, 0, block.key && block.track === 1 ? 0x80 : 0);
  if (block.track === 1) return element(ID.SimpleBlock, head, block.data);
  const children = [element(ID.Block, head, block.data), uint(ID.BlockDuration, block.durationUs!)];
  if (block.discardNs !== undefined) children.push(element(ID.DiscardPadding, Uint8Array.of(0), uintBytes(block.discardNs)));
  return element(ID.BlockGroup, ...children);
}

/** The Segment's children after the header: SeekHead, Info, Tracks, the Clusters and the Cues. */
function segment(blocks: readonly Block[], durationUs: number, tracks: Part): Part {
  const clusters: Part[] = [];
  const cues: Part[] = [];
  const info = element(ID.Info, uint(0x2ad7b1, 1000), float(0x4489, durationUs), text(0x4d80, 'Tavrin Animator'), text(0x5741, 'Tavrin Animator'));
  const seekHeadSize = element(ID.SeekHead, element(ID.Seek, element(ID.SeekID, uintBytes(ID.Cues)), fixed8(ID.SeekPosition, 0))).length;
  let position = seekHeadSize + info.length + tracks.length;
  for (let at = 0; at < blocks.length; ) {
    let end = at;
    while (end < blocks.length && blocks[end].time === blocks[at].time) end += 1;
    const members = blocks.slice(at, end);
    members.forEach((block, index) => {
      if (block.track !== 1 || !block.key) return;
      const where = [uint(ID.CueTrack, 1), uint(ID.CueClusterPosition, position), ...(index > 0 ? [uint(ID.CueBlockNumber, index + 1)] : [])];
      cues.push(element(ID.CuePoint, uint(ID.CueTime, block.time), element(ID.CueTrackPositions, ...where)));
    });
    const cluster = element(ID.Cluster, uint(ID.Timecode, blocks[at].time), ...members.map(blockElement));
    clusters.push(cluster);
    position += cluster.length;
    at = end;
  }
  const seekHead = element(ID.SeekHead, element(ID.Seek, element(ID.SeekID, uintBytes(ID.Cues)), fixed8(ID.SeekPosition, position)));
  return element(ID.Segment, seekHead, info, tracks, ...clusters, element(ID.Cues, ...cues));
}

const side = (value: number) => Number.isSafeInteger(value) && value >= 1 && value <= 65_535;
const validVideo = (video: VideoTrack) =>
  side(video.width) && side(video.height) && Number.isSafeInteger(video.frameCount) && video.frameCount >= 1 && video.frameCount <= VIDEO_FRAME_LIMIT &&
  Number.isSafeInteger(video.rate) && Number.isSafeInteger(video.scale) && video.scale >= 1 && video.rate / video.scale >= 1 && video.rate / video.scale <= 240;
const validBudget = (budget: number) => Number.isSafeInteger(budget) && budget >= 1 && budget <= VIDEO_BUDGET;

/** A VP8 stream in WebM: one Cluster per frame, every key frame a Cue point. */
export class WebmWriter {
  private readonly blocks: Block[] = [];
  private bytes = 0;
  private closed = false;
  private readonly budget: number;

  constructor(private readonly video: VideoTrack, budget = VIDEO_BUDGET) {
    if (!validVideo(video) || !validBudget(budget) || 1024 + 256 * video.frameCount > budget) throw new Error('Invalid WebM settings.');
    this.budget = budget;
  }

  addFrame(packet: Uint8Array, key: boolean): void {
    if (this.closed) throw new Error('WebM writer is closed.');
    const index = this.blocks.length;
    if (!(packet instanceof Uint8Array) || packet.length === 0 || (index === 0 && !key)) throw new Error('WebM requires an owned-compatible packet and an initial keyframe.');
    if (index >= this.video.frameCount) throw new Error('WebM frame count exceeded.');
    if (1024 + 256 * this.video.frameCount + this.bytes + packet.length > this.budget) throw new Error('WebM byte budget exceeded.');
    this.bytes += packet.length;
    this.blocks.push({ track: 1, time: frameTimeUs(index, this.video), key, data: packet.slice() });
  }

  finish(): Uint8Array {
    if (this.closed) throw new Error('WebM writer is closed.');
    if (this.blocks.length !== this.video.frameCount) throw new Error('WebM frame count is incomplete.');
    this.closed = true;
    const file = joinBytes([header(2), segment(this.blocks, frameTimeUs(this.video.frameCount, this.video), element(ID.Tracks, videoEntry(this.video, false)))]);
    if (file.length > this.budget) throw new Error('WebM byte budget exceeded.');
    return file;
  }
}

const OPUS_STEP = 120;
const OPUS_MAX = 5_760;

/**
 * Whether `packets` more Opus packets (each 120 to 5,760 samples in steps of
 * 120) can add up to `samples`, the last one longer than the end trim.
 */
export function opusSequenceFeasible(samples: number, packets: number, endTrim: number): boolean {
  if (packets === 0) return samples === 0;
  const lastLow = Math.max(OPUS_STEP, Math.ceil((endTrim + 1) / OPUS_STEP) * OPUS_STEP);
  const low = Math.max(lastLow, samples - OPUS_MAX * (packets - 1));
  const high = Math.min(OPUS_MAX, samples - OPUS_STEP * (packets - 1));
  return samples % OPUS_STEP === 0 && low <= high;
}

/** Checks a family-0 OpusHead: "OpusHead", version 1, the channels, the pre-skip, 48 kHz, gain 0, mapping family 0. */
export function checkOpusHead(head: Uint8Array, channels: number): { preSkip: number } {
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  const magic = head.length === 19 && String.fromCharCode(...head.subarray(0, 8)) === 'OpusHead';
  if (!magic || head[8] !== 1 || head[9] !== channels || head[18] !== 0) throw new Error('Invalid family-0 OpusHead.');
  if (view.getUint32(12, true) !== 48_000 || view.getInt16(16, true) !== 0) throw new Error('Unsupported OpusHead rate or gain.');
  return { preSkip: view.getUint16(10, true) };
}

/** VP8 video and Opus sound in WebM, packets interleaved by time. */
export class AvWebmWriter {
  private readonly blocks: Block[] = [];
  private bytes = 0;
  private frames = 0;
  private packets = 0;
  private samples = 0;
  private lastTime = 0;
  private closed = false;
  private readonly budget: number;

  constructor(private readonly video: VideoTrack, private readonly audio: OpusTrack, budget = VIDEO_BUDGET) {
    if (!validVideo(video) || !validBudget(budget)) throw new Error('Invalid WebM settings.');
    const { channels, preSkip, endTrim, packetCount, sampleCount } = audio;
    const valid =
      (channels === 1 || channels === 2) && Number.isSafeInteger(preSkip) && preSkip >= 0 && preSkip <= 65_535 && Number.isSafeInteger(endTrim) &&
      endTrim >= 0 && endTrim <= 5_759 && Number.isSafeInteger(packetCount) && packetCount >= 1 && Number.isSafeInteger(sampleCount) &&
      sampleCount % OPUS_STEP === 0 && sampleCount >= OPUS_STEP * packetCount && sampleCount <= OPUS_MAX * packetCount && sampleCount > preSkip + endTrim;
    if (!valid) throw new Error('Invalid family-0 Opus track settings.');
    if (checkOpusHead(audio.opusHead, channels).preSkip !== preSkip) throw new Error('Invalid family-0 OpusHead.');
    if (!opusSequenceFeasible(sampleCount, packetCount, endTrim)) throw new Error('Opus final trim leaves no feasible packet sequence.');
    if (1024 + 256 * (video.frameCount + packetCount) > budget) throw new Error('AV WebM byte budget exceeded.');
    if (!Number.isSafeInteger(sampleCount * 1_000_000_000)) throw new Error('AV WebM duration exceeds exact timing.');
    this.budget = budget;
  }

  private audioTime(samples: number): number {
    return roundedQuotient(samples, 1_000_000, 48_000);
  }

  private admit(time: number, otherOwed: number | null, bytes: number): void {
    if (this.closed) throw new Error('AV WebM writer is closed or writing.');
    if (time < this.lastTime || (otherOwed !== null && time > otherOwed)) throw new Error('Submit AV WebM packets in interleaved timestamp order.');
    if (1024 + 256 * (this.video.frameCount + this.audio.packetCount) + this.bytes + bytes > this.budget) throw new Error('AV WebM byte budget exceeded.');
  }

  addVideo(packet: Uint8Array, key: boolean): void {
    if (this.frames >= this.video.frameCount) throw new Error('AV WebM video frame count exceeded.');
    if (!(packet instanceof Uint8Array) || packet.length === 0 || (this.frames === 0 && !key)) throw new Error('AV WebM requires an initial video keyframe.');
    const time = frameTimeUs(this.frames, this.video);
    this.admit(time, this.packets < this.audio.packetCount ? this.audioTime(this.samples) : null, packet.length);
    this.blocks.push({ track: 1, time, key, data: packet.slice() });
    this.bytes += packet.length;
    this.lastTime = time;
    this.frames += 1;
  }

  /** Adds the next Opus packet, which decodes to `duration` samples. */
  addAudio(packet: Uint8Array, duration: number): void {
    if (this.packets >= this.audio.packetCount) throw new Error('AV WebM audio packet count exceeded.');
    if (!Number.isSafeInteger(duration) || duration % OPUS_STEP !== 0 || duration < OPUS_STEP || duration > OPUS_MAX) throw new Error('Invalid Opus decoded packet duration.');
    const remaining = this.audio.packetCount - this.packets - 1;
    if (!opusSequenceFeasible(this.audio.sampleCount - this.samples - duration, remaining, this.audio.endTrim) || (remaining === 0 && duration <= this.audio.endTrim)) {
      throw new Error('Opus duration does not match declared sample count or final trim.');
    }
    if (!(packet instanceof Uint8Array) || packet.length === 0) throw new Error('Invalid Opus decoded packet duration.');
    const time = this.audioTime(this.samples);
    this.admit(time, this.frames < this.video.frameCount ? frameTimeUs(this.frames, this.video) : null, packet.length);
    const end = this.audioTime(this.samples + duration);
    const last = remaining === 0 && this.audio.endTrim > 0;
    this.blocks.push({ track: 2, time, key: true, data: packet.slice(), durationUs: end - time, discardNs: last ? roundedQuotient(this.audio.endTrim, 1_000_000_000, 48_000) : undefined });
    this.bytes += packet.length;
    this.lastTime = time;
    this.samples += duration;
    this.packets += 1;
  }

  /** The playable length of the sound in microseconds. */
  get audioDurationUs(): number {
    const { sampleCount, preSkip, endTrim } = this.audio;
    return roundedQuotient(sampleCount - preSkip - endTrim, 1_000_000, 48_000);
  }

  finish(): Uint8Array {
    if (this.closed) throw new Error('AV WebM writer is closed or writing.');
    if (this.frames !== this.video.frameCount || this.packets !== this.audio.packetCount) throw new Error('AV WebM packet counts are incomplete.');
    this.closed = true;
    const duration = Math.max(frameTimeUs(this.video.frameCount, this.video), this.audioDurationUs);
    const tracks = element(ID.Tracks, videoEntry(this.video, true), opusEntry(this.audio));
    const file = joinBytes([header(4), segment(this.blocks, duration, tracks)]);
    if (file.length > this.budget) throw new Error('AV WebM byte budget exceeded.');
    return file;
  }
}
