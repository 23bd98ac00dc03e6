import { spawnSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { encodeGif, gifFrameDelays, gifSizeBounds, type GifSettings } from './gifEncoder';
import { run, runBytes, tempFile } from './testing/outsideTools';

const settings = (extra: Partial<GifSettings> = {}): GifSettings => ({
  width: 4, height: 3, frameCount: 1, fps: 24, startFrame: 0, matte: [255, 255, 255],
  transparent: false, loop: true, dither: 'none', compression: 'dictionary', ...extra,
});

/** A frame of one colour per pixel from the function. */
function frame(width: number, height: number, colour: (x: number, y: number) => [number, number, number, number]): Uint8ClampedArray {
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) for (let x = 0; x < width; x += 1) pixels.set(colour(x, y), (y * width + x) * 4);
  return pixels;
}

/** ffprobe's frame count, per-frame durations and loop count (absent: plays once), after a full decode by ffmpeg. */
function probe(bytes: Uint8Array): { frames: number; durations: string[]; loop: string | null } {
  const path = tempFile('animation.gif', bytes);
  run('ffmpeg', ['-v', 'error', '-i', path, '-f', 'null', '-']);
  const out = JSON.parse(run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=nb_read_frames:frame=pkt_duration_time', '-of', 'json', path]));
  const log = spawnSync('ffprobe', ['-v', 'debug', path], { encoding: 'utf8' }).stderr;
  return {
    frames: Number(out.streams[0].nb_read_frames),
    durations: out.frames.map((entry: { pkt_duration_time: string }) => entry.pkt_duration_time),
    loop: /Loop count is (\d+)/.exec(log)?.[1] ?? null,
  };
}

/** Decodes the GIF with ffmpeg into RGBA frames. */
function decode(bytes: Uint8Array, width: number, height: number): Uint8Array[] {
  const path = tempFile('decoded.gif', bytes);
  const raw = runBytes('ffmpeg', ['-v', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-']);
  const size = width * height * 4;
  return Array.from({ length: raw.length / size }, (_, i) => new Uint8Array(raw.subarray(i * size, (i + 1) * size)));
}

describe('GIF frame delays', () => {
  it.each([
    [24, 7, [4, 4, 5, 4, 4, 4, 4]],
    [30, 6, [3, 4, 3, 3, 4, 3]],
    [100, 3, [1, 1, 1]],
  ])('%d fps gives delays from absolute frame times', (fps, count, delays) => {
    expect(gifFrameDelays(fps, count)).toEqual(delays);
  });

  it.each([[101], [0], [Number.NaN]])('refuses %d fps', (fps) => {
    expect(() => gifFrameDelays(fps, 1)).toThrow('Invalid GIF frame count, range or rate (maximum 100 fps).');
  });
});

describe('GIF files', () => {
  const gradient = (shift: number) => frame(40, 30, (x, y) => [(x * 6 + shift) & 0xff, (y * 8) & 0xff, ((x + y) * 3) & 0xff, 255]);

  it.each([
    ['dictionary', 'loops'],
    ['literal', 'plays once'],
  ] as const)('ffmpeg decodes a %s GIF that %s, frame for frame at 24 fps', (compression, looping) => {
    const frames = [0, 40, 80, 120, 160, 200, 240].map(gradient);
    const loop = looping === 'loops';
    const { bytes, quantized } = encodeGif(frames, settings({ width: 40, height: 30, frameCount: 7, compression, loop }));
    expect(quantized).toBe(true);
    expect(probe(bytes)).toEqual({
      frames: 7,
      durations: ['0.040000', '0.040000', '0.050000', '0.040000', '0.040000', '0.040000', '0.040000'],
      loop: loop ? '0' : null,
    });
    if (compression === 'literal') expect(bytes.length).toBe(gifSizeBounds(settings({ width: 40, height: 30, frameCount: 7, loop })).literal);
  });

  it('keeps an exact palette for 256 colours and reproduces every pixel', () => {
    const pixels = frame(64, 4, (x, y) => [x * 4, y * 60, 255 - x * 4, 255]);
    const { bytes, quantized } = encodeGif([pixels], settings({ width: 64, height: 4 }));
    expect(quantized).toBe(false);
    expect([...decode(bytes, 64, 4)[0]]).toEqual([...pixels]);
  });

  it('becomes quantised for 256 colours with transparency, and transparent pixels stay transparent', () => {
    const pixels = frame(64, 5, (x, y) => (y === 4 ? [0, 0, 0, 0] : [x * 4, y * 60, 255 - x * 4, 255]));
    const { bytes, quantized } = encodeGif([pixels], settings({ width: 64, height: 5, transparent: true, dither: 'ordered' }));
    expect(quantized).toBe(true);
    const decoded = decode(bytes, 64, 5)[0];
    expect(decoded[64 * 4 * 4 + 3]).toBe(0);
    expect(decoded[3]).toBe(255);
  });

  it('composites partly transparent pixels over the matte', () => {
    const { bytes } = encodeGif([frame(2, 1, () => [0, 0, 0, 128])], settings({ width: 2, height: 1, matte: [255, 0, 0] }));
    expect([...decode(bytes, 2, 1)[0].subarray(0, 4)]).toEqual([127, 0, 0, 255]);
  });

  it('gives a single-colour animation a palette of two entries and a 1 × 1 literal frame four data bytes', () => {
    const { bytes } = encodeGif([frame(1, 1, () => [9, 9, 9, 255])], settings({ width: 1, height: 1, compression: 'literal', loop: false }));
    // header 13 + table 768 + control 8 + descriptor 10 + min code 1 + block (1 + 4) + terminator 1 + trailer 1
    expect(bytes.length).toBe(807);
    expect([...bytes.subarray(13, 19)]).toEqual([9, 9, 9, 0, 0, 0]);
  });

  it.each([
    [settings({ width: 0 }), 'GIF dimensions must be integers from 1 to 65535.'],
    [settings({ compression: 'zip' as never }), 'Invalid GIF compression option.'],
    [settings({ dither: 'random' as never }), 'Invalid GIF dithering option.'],
    [settings({ width: 65_535, height: 65_535 }), 'GIF indexed frames exceed the allocation budget.'],
  ])('refuses bad settings', (bad, message) => {
    expect(() => encodeGif([new Uint8ClampedArray(4)], bad)).toThrow(message);
  });
});
