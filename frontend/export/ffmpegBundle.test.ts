import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project } from '../document/records';
import { exportFFmpegBundle, exportFFmpegBundleToSink, ffmpegBundleFrames } from './ffmpegBundle';

/** The first 33 bytes of a PNG of this size (signature and IHDR), then a filler. */
function pngHead(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(45);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const view = new DataView(bytes.buffer);
  view.setUint32(8, 13);
  bytes.set([73, 72, 68, 82], 12);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
}

const original = ffmpegBundleFrames.source;
afterEach(() => {
  ffmpegBundleFrames.source = original;
});

/** Frames of the given sizes, as the rasteriser would hand them over. */
function fakeFrames(size: (frame: number) => [number, number], type = 'image/png') {
  ffmpegBundleFrames.source = async function* (_project, range) {
    for (let frame = range.start; frame <= range.end; frame += 1) yield { frame, blob: new Blob([pngHead(...size(frame)) as Uint8Array<ArrayBuffer>], { type }) };
  };
}

function project(): Project {
  const made = createProject('Bundle');
  return { ...made, width: 40, height: 30, duration: 24, fps: 24 };
}

/** What Python's zipfile reads back: the names, and any entry whose CRC fails. */
function readWithPython(bytes: Uint8Array): { names: string[]; bad: string | null; manifest: Record<string, unknown>; readme: string } {
  const folder = mkdtempSync(join(tmpdir(), 'ffmpeg-bundle-'));
  try {
    const path = join(folder, 'bundle.zip');
    writeFileSync(path, bytes);
    const script = 'import json, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(json.dumps({"names": z.namelist(), "bad": z.testzip(), "manifest": json.loads(z.read("ffmpeg.json")), "readme": z.read("README.txt").decode()}))';
    return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' }));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

describe('the FFmpeg input bundle', () => {
  it('holds the range\u2019s frames numbered by timeline frame, the manifest and the read-me, readable by zipfile', async () => {
    fakeFrames(() => [80, 60]);
    const progress: [number, number][] = [];
    const { blob, manifest } = await exportFFmpegBundle(project(), null, undefined, { range: { start: 10, end: 12 }, scale: 2, progress: (done, total) => void progress.push([done, total]) });
    const read = readWithPython(new Uint8Array(await blob.arrayBuffer()));
    expect(read.names).toEqual(['frame-000011.png', 'frame-000012.png', 'frame-000013.png', 'ffmpeg.json', 'README.txt']);
    expect(read.bad).toBeNull();
    expect(read.manifest).toEqual(JSON.parse(JSON.stringify(manifest)));
    expect(read.manifest).toMatchObject({ remembered: false, audio: null, video: { firstNumber: 11, frameCount: 3, width: 80, height: 60 } });
    expect(read.readme).toContain('\nffmpeg -hide_banner -n -framerate 24/1 -pattern_type sequence -start_number 11 -start_number_range 1 -i frame-%06d.png -map 0:v:0 -frames:v 3 -c:v ffv1 -pix_fmt bgra output.mkv\n');
    expect(progress).toEqual([[1, 3], [2, 3], [3, 3]]);
  });

  it('streams the same archive to a sink in slices', async () => {
    fakeFrames(() => [40, 30]);
    const written: Uint8Array[] = [];
    const result = await exportFFmpegBundleToSink(project(), null, undefined, { write: (bytes) => void written.push(bytes), abort: () => undefined }, { range: { start: 0, end: 1 } });
    const bytes = new Uint8Array(await new Blob(written as Uint8Array<ArrayBuffer>[]).arrayBuffer());
    expect(result.bytesWritten).toBe(bytes.length);
    expect(result.chunkCount).toBe(written.length);
    expect(readWithPython(bytes).names).toEqual(['frame-000001.png', 'frame-000002.png', 'ffmpeg.json', 'README.txt']);
  });

  it.each([
    ['a frame of another size', () => fakeFrames((frame) => (frame === 1 ? [41, 30] : [40, 30])), {}, 'FFmpeg PNG dimensions or header changed.'],
    ['a frame not typed as PNG', () => fakeFrames(() => [40, 30], 'image/jpeg'), {}, 'PNG frame metadata changed.'],
    ['an unknown option', () => fakeFrames(() => [40, 30]), { quality: 1 }, 'Invalid FFmpeg bundle options.'],
    ['a deadline past a minute', () => fakeFrames(() => [40, 30]), { timeoutMs: 60_001 }, 'Invalid FFmpeg bundle options.'],
    ['sound in a document without clips', () => fakeFrames(() => [40, 30]), { includeAudio: true }, 'Project has no audio clips for this bundle.'],
    ['an asynchronous check', () => fakeFrames(() => [40, 30]), { validate: () => Promise.resolve() }, 'FFmpeg bundle validation must be synchronous.'],
    ['an asynchronous progress', () => fakeFrames(() => [40, 30]), { progress: () => Promise.resolve() }, 'FFmpeg bundle progress must be synchronous.'],
  ])('refuses %s and aborts the sink', async (_label, arrange, options, message) => {
    arrange();
    const aborted: string[] = [];
    const sink = { write: () => undefined, abort: (reason: Error) => void aborted.push(reason.message) };
    await expect(exportFFmpegBundleToSink(project(), null, undefined, sink, { range: { start: 0, end: 2 }, ...options } as never)).rejects.toThrow(message);
    expect(aborted).toEqual([message]);
  });

  it('stops with its cancellation message and reports a sink that cannot be aborted', async () => {
    fakeFrames(() => [40, 30]);
    const controller = new AbortController();
    controller.abort();
    await expect(exportFFmpegBundle(project(), null, controller.signal)).rejects.toThrow('FFmpeg bundle cancelled.');
    const sink = { write: () => undefined, abort: () => Promise.reject(new Error('disk gone')) };
    await expect(exportFFmpegBundleToSink(project(), null, controller.signal, sink)).rejects.toThrow('FFmpeg delivery and destination abort failed.');
  });
});
