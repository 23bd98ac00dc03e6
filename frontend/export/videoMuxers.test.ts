import { describe, expect, it } from 'vitest';
import { IvfWriter } from './ivfWriter';
import { avcLevelFor, checkAvcSample, parseAvcConfig, writeMp4 } from './mp4Writer';
import { opusPacketSamples } from './opusEncoder';
import { rgbaToI420 } from './videoEncoders';
import type { Project } from '../document/records';
import { frameTimeUs, videoExportPlan, videoTimebase } from './videoTiming';
import { AvWebmWriter, sizeBytes, WebmWriter, type OpusTrack } from './webmWriter';

const hex = (bytes: Uint8Array) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join(' ');

/** EBML elements as a tree of {id, data, children}; children are read for the master elements named. */
interface Node {
  id: number;
  data: Uint8Array;
  children: Node[];
}
const MASTERS = new Set([0x1a45dfa3, 0x18538067, 0x114d9b74, 0x4dbb, 0x1549a966, 0x1654ae6b, 0xae, 0xe0, 0xe1, 0x1f43b675, 0xa0, 0x1c53bb6b, 0xbb, 0xb7]);
function ebml(bytes: Uint8Array): Node[] {
  const nodes: Node[] = [];
  for (let at = 0; at < bytes.length; ) {
    const idLength = Math.clz32(bytes[at]) - 23;
    let id = 0;
    for (let i = 0; i < idLength; i += 1) id = id * 256 + bytes[at + i];
    at += idLength;
    const sizeLength = Math.clz32(bytes[at]) - 23;
    let size = bytes[at] & (0xff >> sizeLength);
    for (let i = 1; i < sizeLength; i += 1) size = size * 256 + bytes[at + i];
    at += sizeLength;
    const data = bytes.subarray(at, at + size);
    nodes.push({ id, data, children: MASTERS.has(id) ? ebml(data) : [] });
    at += size;
  }
  return nodes;
}
const all = (nodes: Node[], id: number): Node[] => nodes.flatMap((node) => [...(node.id === id ? [node] : []), ...all(node.children, id)]);
const uint = (node: Node) => node.data.reduce((value, byte) => value * 256 + byte, 0);

/** MP4 boxes by type, depth first, with their payload. */
function boxes(bytes: Uint8Array, containers = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl', 'mvex', 'moof', 'traf', 'dinf'])): { type: string; body: DataView }[] {
  const found: { type: string; body: DataView }[] = [];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; at < bytes.length; ) {
    const size = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    found.push({ type, body: new DataView(bytes.buffer, bytes.byteOffset + at + 8, size - 8) });
    if (containers.has(type)) found.push(...boxes(bytes.subarray(at + 8, at + size), containers));
    at += size;
  }
  return found;
}

describe('video timing', () => {
  it.each([
    [30, 30, 1],
    [29.97, 2997, 100],
    [23.976, 2997, 125],
    [240, 240, 1],
    [12.5, 25, 2],
  ])('%s fps has the exact timebase %i / %i', (fps, rate, scale) => {
    expect(videoTimebase(fps)).toEqual({ rate, scale });
  });

  it.each([241, 0.5, Number.NaN, Infinity])('refuses the frame rate %s', (fps) => {
    expect(() => videoTimebase(fps)).toThrow('Invalid video frame rate.');
  });

  it('plans a 10 s 1280 × 720 video: frames are encoded one at a time, so only one frame counts against the raster budget', () => {
    const project = { width: 1280, height: 720, fps: 24, duration: 240 } as Project;
    expect(videoExportPlan(project, { container: 'webm' })).toMatchObject({ count: 240, width: 1280, height: 720, rate: 24, scale: 1, bitrate: 4_000_000, keyFrameInterval: 1 });
    expect(() => videoExportPlan({ ...project, duration: 10_002 }, { container: 'webm', range: { start: 10_000, end: 10_001 } })).toThrow('Invalid video range or replay exceeds 10001 frame steps.');
    expect(() => videoExportPlan(project, { container: 'webm', keyFrameInterval: 301 })).toThrow('Invalid VP8 timing, bitrate or RGBA work budget.');
    expect(() => videoExportPlan(project, { container: 'webm', timeoutMs: 60_001 })).toThrow('Invalid video export deadline.');
  });

  it('times frames from their index, halves rounded up, without accumulating rounding', () => {
    expect([0, 1, 2, 3].map((n) => frameTimeUs(n, { rate: 30, scale: 1 }))).toEqual([0, 33_333, 66_667, 100_000]);
    expect(frameTimeUs(2997, { rate: 2997, scale: 100 })).toBe(100_000_000);
  });
});

describe('IVF', () => {
  const settings = { width: 3, height: 2, rate: 30, scale: 1, frameCount: 2 };

  it('writes the 32-byte header and each packet behind its 12-byte header', () => {
    const writer = new IvfWriter(settings);
    writer.addFrame(Uint8Array.of(0xaa, 0xbb));
    writer.addFrame(Uint8Array.of(0xcc));
    const file = writer.finish();
    expect(hex(file.subarray(0, 32))).toBe('44 4b 49 46 00 00 20 00 56 50 38 30 03 00 02 00 1e 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00');
    expect(hex(file.subarray(32))).toBe('02 00 00 00 00 00 00 00 00 00 00 00 aa bb 01 00 00 00 01 00 00 00 00 00 00 00 cc');
  });

  it.each([
    ['an empty packet', (w: IvfWriter) => w.addFrame(new Uint8Array(0)), 'IVF requires a nonempty unshared encoded packet.'],
    ['a third packet', (w: IvfWriter) => [1, 2, 3].forEach(() => w.addFrame(Uint8Array.of(1))), 'IVF frame count exceeded.'],
    ['a missing packet', (w: IvfWriter) => (w.addFrame(Uint8Array.of(1)), w.finish()), 'IVF frame count is incomplete.'],
  ])('refuses %s', (_, act, text) => {
    expect(() => act(new IvfWriter(settings))).toThrow(text);
  });

  it('keeps 13 bytes for every later frame within the byte budget', () => {
    const writer = new IvfWriter({ ...settings, budget: 32 + 12 + 2 + 13 });
    expect(() => writer.addFrame(Uint8Array.of(1, 2, 3))).toThrow('IVF output exceeds the byte budget.');
    writer.addFrame(Uint8Array.of(1, 2));
  });
});

describe('EBML sizes', () => {
  it.each([
    [0, '80'],
    [126, 'fe'],
    [127, '40 7f'],
    [16_382, '7f fe'],
    [16_383, '20 3f ff'],
  ])('%i is coded as %s', (size, coded) => {
    expect(hex(sizeBytes(size))).toBe(coded);
  });
});

describe('WebM', () => {
  const video = { width: 4, height: 2, rate: 30, scale: 1, frameCount: 3 };

  it('writes one Cluster per frame at its time, a Cue per key frame and a SeekHead that finds the Cues', () => {
    const writer = new WebmWriter(video);
    writer.addFrame(Uint8Array.of(1), true);
    writer.addFrame(Uint8Array.of(2), false);
    writer.addFrame(Uint8Array.of(3), true);
    const tree = ebml(writer.finish());
    expect(new TextDecoder().decode(all(tree, 0x4282)[0].data)).toBe('webm');
    expect(uint(all(tree, 0x4287)[0])).toBe(2);
    const [segment] = all(tree, 0x18538067);
    expect(all(tree, 0xe7).map(uint)).toEqual([0, 33_333, 66_667]);
    expect(all(tree, 0xa3).map((block) => hex(block.data))).toEqual(['81 00 00 80 01', '81 00 00 00 02', '81 00 00 80 03']);
    expect(all(tree, 0xb3).map(uint)).toEqual([0, 66_667]);
    const seek = uint(all(tree, 0x53ac)[0]);
    expect(hex(segment.data.subarray(seek, seek + 4))).toBe('1c 53 bb 6b');
    for (const position of all(tree, 0xf1).map(uint)) expect(hex(segment.data.subarray(position, position + 4))).toBe('1f 43 b6 75');
    expect(new DataView(all(tree, 0x4489)[0].data.buffer, all(tree, 0x4489)[0].data.byteOffset).getFloat64(0)).toBe(100_000);
  });

  it.each([
    ['a first frame that is not a key frame', (w: WebmWriter) => w.addFrame(Uint8Array.of(1), false), 'WebM requires an owned-compatible packet and an initial keyframe.'],
    ['a missing frame', (w: WebmWriter) => (w.addFrame(Uint8Array.of(1), true), w.finish()), 'WebM frame count is incomplete.'],
  ])('refuses %s', (_, act, text) => {
    expect(() => act(new WebmWriter(video))).toThrow(text);
  });

  it('refuses more than 10,001 frames and rates above 240 per second', () => {
    expect(() => new WebmWriter({ ...video, frameCount: 10_002 })).toThrow('Invalid WebM settings.');
    expect(() => new WebmWriter({ ...video, rate: 241 })).toThrow('Invalid WebM settings.');
  });
});

describe('WebM with Opus', () => {
  const head = (channels: number, preSkip: number) => {
    const bytes = new Uint8Array(19);
    bytes.set(new TextEncoder().encode('OpusHead'));
    const view = new DataView(bytes.buffer);
    bytes[8] = 1;
    bytes[9] = channels;
    view.setUint16(10, preSkip, true);
    view.setUint32(12, 48_000, true);
    return bytes;
  };
  // 3 packets of 960 samples: 312 priming samples, 2,000 input samples, 568 trimmed at the end.
  const audio: OpusTrack = { channels: 1, preSkip: 312, endTrim: 568, packetCount: 3, sampleCount: 2880, opusHead: head(1, 312) };
  const video = { width: 4, height: 2, rate: 25, scale: 1, frameCount: 2 };

  it('interleaves by time, declares the Opus track with its delay and trims the last packet', () => {
    const writer = new AvWebmWriter(video, audio);
    writer.addVideo(Uint8Array.of(1), true);
    writer.addAudio(Uint8Array.of(0xf8, 1), 960);
    writer.addAudio(Uint8Array.of(0xf8, 2), 960);
    writer.addVideo(Uint8Array.of(2), false);
    writer.addAudio(Uint8Array.of(0xf8, 3), 960);
    const tree = ebml(writer.finish());
    expect(uint(all(tree, 0x4287)[0])).toBe(4);
    expect(all(tree, 0x86).map((node) => new TextDecoder().decode(node.data))).toEqual(['V_VP8', 'A_OPUS']);
    expect(all(tree, 0x63a2)[0].data[9]).toBe(1);
    expect(uint(all(tree, 0x56aa)[0])).toBe(6_500_000);
    expect(uint(all(tree, 0x23e383)[0])).toBe(40_000_000);
    // Video at 0 and 40 ms; audio at 0, 20 and 40 ms: equal times share a Cluster.
    expect(all(tree, 0xe7).map(uint)).toEqual([0, 20_000, 40_000]);
    expect(all(tree, 0x9b).map(uint)).toEqual([20_000, 20_000, 20_000]);
    expect(hex(all(tree, 0x75a2)[0].data)).toBe('00 b4 8f f5');
    // The longer of 80 ms of video and 2,000 samples of sound.
    expect(new DataView(all(tree, 0x4489)[0].data.buffer, all(tree, 0x4489)[0].data.byteOffset).getFloat64(0)).toBe(80_000);
  });

  it('refuses a packet out of time order', () => {
    const writer = new AvWebmWriter(video, audio);
    writer.addVideo(Uint8Array.of(1), true);
    expect(() => writer.addVideo(Uint8Array.of(2), false)).toThrow('Submit AV WebM packets in interleaved timestamp order.');
  });

  it.each([
    ['three channels', { ...audio, channels: 3 as 1 }, 'Invalid family-0 Opus track settings.'],
    ['an end trim of 5,760', { ...audio, endTrim: 5_760 }, 'Invalid family-0 Opus track settings.'],
    ['a sample count no packets reach', { ...audio, sampleCount: 2_890 }, 'Invalid family-0 Opus track settings.'],
    ['a last packet shorter than its trim', { ...audio, preSkip: 0, endTrim: 300, packetCount: 2, sampleCount: 360, opusHead: head(1, 0) }, 'Opus final trim leaves no feasible packet sequence.'],
    ['an OpusHead of another channel count', { ...audio, opusHead: head(2, 312) }, 'Invalid family-0 OpusHead.'],
  ])('refuses %s', (_, track, text) => {
    expect(() => new AvWebmWriter(video, track)).toThrow(text);
  });

  it('refuses packet durations that cannot reach the declared sample count', () => {
    const writer = new AvWebmWriter(video, audio);
    writer.addVideo(Uint8Array.of(1), true);
    expect(() => writer.addAudio(Uint8Array.of(1), 100)).toThrow('Invalid Opus decoded packet duration.');
    expect(() => writer.addAudio(Uint8Array.of(1), 2_760)).toThrow('Opus duration does not match declared sample count or final trim.');
  });
});

describe('H.264 levels', () => {
  it.each([
    [200, 120, 12, 'avc1.42e01f'],
    [1280, 720, 30, 'avc1.42e01f'],
    [1280, 720, 60, 'avc1.42e020'],
    [1920, 1080, 24, 'avc1.42e028'],
    [1920, 1080, 60, 'avc1.42e02a'],
    [3840, 2160, 30, 'avc1.42e033'],
    [4096, 2160, 60, 'avc1.42e034'],
  ])('%i × %i at %i fps asks for %s', (width, height, fps, codec) => {
    expect(avcLevelFor(width, height, { rate: fps, scale: 1 }).codec).toBe(codec);
  });

  it.each([
    [8192, 4320, 24],
    [65_535, 16, 1],
    [3840, 2160, 120],
  ])('refuses %i × %i at %i fps', (width, height, fps) => {
    expect(() => avcLevelFor(width, height, { rate: fps, scale: 1 })).toThrow(`H.264 Baseline cannot encode ${width} × ${height} at this frame rate (above level 5.2). Choose a smaller document or a lower frame rate.`);
  });
});

describe('avcC and samples', () => {
  const sps = [0x67, 0x42, 0xc0, 0x15, 0xda];
  const pps = [0x68, 0xce];
  const record = (level = 0x15, lengthByte = 0xff, extra: number[] = []) =>
    Uint8Array.of(1, 0x42, 0xc0, level, lengthByte, 0xe1, 0, sps.length, ...sps.map((b, i) => (i === 3 ? level : b)), 1, 0, pps.length, ...pps, ...extra);

  it('reads the codec text and NAL length size of a Baseline record', () => {
    expect(parseAvcConfig(record(), 'avc1.42e01f', 31)).toEqual({ codec: 'avc1.42c015', level: 0x15, nalLengthSize: 4 });
  });

  it.each([
    ['a level above the one asked', record(0x28), 'AVC configuration identity changed: avc1.42c028 versus avc1.42e01f.'],
    ['three-byte NAL lengths', record(0x15, 0xfe), 'AVC NAL lengths must use one, two or four bytes.'],
    ['bytes after the PPS list', record(0x15, 0xff, [0]), 'Unexpected AVC configuration extension.'],
    ['another profile', Uint8Array.of(1, 0x4d, 0x40, 0x1f, 0xff, 0xe1), 'Unsupported or malformed Baseline AVC configuration.'],
    ['no PPS count', Uint8Array.of(1, 0x42, 0xc0, 0x15, 0xff, 0xe1, 0, 5, ...sps), 'Missing AVC PPS count.'],
  ])('refuses %s', (_, bytes, text) => {
    expect(() => parseAvcConfig(bytes, 'avc1.42e01f', 31)).toThrow(text);
  });

  it.each([
    ['a NAL of type 0', Uint8Array.of(0, 0, 0, 1, 0x00), 'Malformed length-prefixed AVC packet.'],
    ['a length past the end', Uint8Array.of(0, 0, 0, 5, 0x65), 'Malformed length-prefixed AVC packet.'],
    ['a cut length', Uint8Array.of(0, 0, 0, 1, 0x65, 0), 'Truncated AVC NAL length.'],
  ])('refuses a sample with %s', (_, sample, text) => {
    expect(() => checkAvcSample(sample, 4)).toThrow(text);
  });
});

describe('fragmented MP4', () => {
  const description = Uint8Array.of(1, 0x42, 0xc0, 0x15, 0xff, 0xe1, 0, 5, 0x67, 0x42, 0xc0, 0x15, 0xda, 1, 0, 2, 0x68, 0xce);
  const sample = (key: boolean) => ({ data: Uint8Array.of(0, 0, 0, 1, key ? 0x65 : 0x41), key });

  it('writes 3 frames at 24 fps with timescale 24, decode times 0, 1, 2 and durations of 1', () => {
    const file = writeMp4({ width: 4, height: 2, rate: 24, scale: 1, frameCount: 3, description }, [sample(true), sample(false), sample(false)]);
    const found = boxes(file);
    const first = (type: string) => found.find((box) => box.type === type)!.body;
    expect(found.filter((box) => box.type === 'ftyp').length).toBe(1);
    expect([first('mvhd').getUint32(20), Number(first('mvhd').getBigUint64(24))]).toEqual([24, 3]);
    expect(found.filter((box) => box.type === 'tfdt').map((box) => Number(box.body.getBigUint64(4)))).toEqual([0, 1, 2]);
    const runs = found.filter((box) => box.type === 'trun').map((box) => [box.body.getUint32(8), box.body.getUint32(12), box.body.getUint32(16), box.body.getUint32(20)]);
    expect(runs).toEqual([[108, 1, 5, 0x02000000], [108, 1, 5, 0x01010000], [108, 1, 5, 0x01010000]]);
  });

  it('marks frames 0 and 300 as sync samples with a key-frame interval of 300', () => {
    const samples = Array.from({ length: 301 }, (_, n) => sample(n % 300 === 0));
    const file = writeMp4({ width: 4, height: 2, rate: 2997, scale: 100, frameCount: 301, description }, samples);
    const runs = boxes(file).filter((box) => box.type === 'trun');
    const sync = runs.map((box, n) => [n, box.body.getUint32(20)]).filter(([, flags]) => flags === 0x02000000).map(([n]) => n);
    expect(sync).toEqual([0, 300]);
    expect(runs[5].body.getUint32(12)).toBe(100);
  });

  it('refuses a file over its byte budget', () => {
    expect(() => writeMp4({ width: 4, height: 2, rate: 24, scale: 1, frameCount: 1, description, budget: 1_300 }, [{ data: new Uint8Array(1_000).fill(1), key: true }])).toThrow('MP4 byte budget exceeded.');
  });
});

describe('Opus packet durations', () => {
  it.each([
    ['CELT 20 ms, one frame', [0xf8], 960],
    ['CELT 10 ms, two frames', [0xf1, 0], 960],
    ['SILK 60 ms, one frame', [0x18], 2880],
    ['CELT 2.5 ms, three counted frames', [0x83, 3], 360],
  ])('%s decodes to %i samples', (_, bytes, samples) => {
    expect(opusPacketSamples(Uint8Array.from(bytes))).toBe(samples);
  });
});

describe('frame colours', () => {
  it('converts opaque RGBA to BT.601 limited-range 4:2:0', () => {
    const red = Uint8Array.of(255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255);
    expect([...rgbaToI420(red, 3, 1)]).toEqual([82, 82, 82, 90, 90, 240, 240]);
    const grey = Uint8Array.of(255, 255, 255, 255, 0, 0, 0, 255);
    expect([...rgbaToI420(grey, 1, 2)]).toEqual([235, 16, 128, 128]);
  });
});
