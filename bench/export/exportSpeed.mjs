// Export speed in headless Chromium through the real Export dialog: a 10 s,
// 1280 × 720, 24 fps animation of 1,000 shapes (a movie clip of 1,000
// rectangles and ellipses moved on every frame) exported as a GIF, a PNG
// sequence ZIP, a sprite sheet ZIP, a WebM (VP8) and an MP4 (H.264), in
// frames per second; in the same run ffmpeg encodes the sequence's PNG frames
// to a GIF, to PNG files, and with libvpx and libx264 at the export's settings
// (4 Mbps, every frame a key frame, real-time speed, H.264 Baseline). The
// peak memory of the GIF export is the largest rise of the browser's
// resident memory (all its processes, sampled every 50 ms) over its level
// before the export. An export is timed from the click on its button to the
// start of its download (the browser saving the file is not counted), and
// waited for as long as its progress line keeps changing (so a loaded
// machine only slows it down); it fails after two minutes without news. The SHA-256 of every output is printed, to show
// that a change to the exports kept their bytes.
//   node bench/export/exportSpeed.mjs      (after npm run build in frontend/)
//   EXPORTS=gif,sequence node bench/export/exportSpeed.mjs   (only these; no ffmpeg runs)
//   PROFILE=1 …   (also the page thread's CPU profile of each export: its busiest functions)
//
// Figures of 18 December 2026, 8 shared cores (load average at each export in
// brackets), before → after overlapping rendering with encoding, same run
// pairs: GIF 2.3 (18.5) → 2.9 (16.1) and 3.7 (15.2) → 4.9 (11.3) frames/s;
// PNG sequence 7.6 (19.9) → 9.9 (16.3) and 8.8 (14.0) → 11.5 (10.8) frames/s.
// ffmpeg from the same PNG frames in one run (load 13–22): GIF 13.0, PNG files
// 61.5, libx264 70.8, libvpx 5.2 frames/s. GIF, PNG sequence, sprite sheet and
// WebM bytes unchanged (SHA-256 537a390e…, e7d24ddb…, c0cad7ea…, 59c8e7bc…);
// the MP4's bytes differ from run to run with or without the change (the
// platform's real-time H.264 rate control).
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { topFunctions } from '../cpuProfile.mjs';
import { chooseMenuItem, startBrowser } from '../../e2e/browser/harness.mjs';
import { openRecoveredEditor } from '../../e2e/browser/recoveredEditor.mjs';

const FRAMES = 240;
const STALL_MS = 120_000;
const chosen = process.env.EXPORTS ? new Set(process.env.EXPORTS.split(',')) : null;
const GIF_FRAMES = Math.floor(134_217_728 / (1280 * 720 * 4));
const palette = ['#e04040', '#40a0e0', '#30b060', '#f0c020', '#8040c0', '#202020', '#ff8000', '#00a0a0'];

function benchDocument() {
  const shapes = Array.from({ length: 1000 }, (_, i) => ({
    id: `s${i}`, kind: i % 2 ? 'ellipse' : 'rectangle', x: (i * 37) % 1200, y: (i * 53) % 680, width: 20 + (i % 40), height: 12 + (i % 30),
    rotation: (i * 7) % 90, strokeWidth: i % 3 === 0 ? 2 : 0, fill: palette[i % palette.length], stroke: '#000000', points: [],
  }));
  const instance = (frame) => ({
    id: 'field-1', kind: 'symbol', symbolId: 'field', x: Math.round(frame * 2) - 120, y: Math.round(frame % 24) - 12, width: 1280, height: 720,
    rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], symbolPlayback: { mode: 'movie', firstFrame: 0 },
  });
  return {
    schemaVersion: 59, id: 'export-bench', name: 'Export bench', width: 1280, height: 720, fps: 24, background: '#ffffff', duration: FRAMES,
    layers: [{ id: 'field', name: 'field', visible: true, locked: false, keys: Array.from({ length: FRAMES }, (_, frame) => ({ frame, shapes: [instance(frame)] })) }],
    assets: [],
    symbols: [{ id: 'field', name: 'field', width: 1280, height: 720, shapes }],
  };
}

/** Resident memory of every Chromium process, in MiB. */
function chromiumMemory() {
  const out = spawnSync('ps', ['-eo', 'rss=,args='], { encoding: 'utf8' }).stdout;
  return out.split('\n').filter((line) => line.includes('chromium') && line.includes('--headless')).reduce((sum, line) => sum + Number(line.trim().split(/\s+/)[0]), 0) / 1024;
}

const browser = await startBrowser();
const folder = mkdtempSync(join(tmpdir(), 'tavrin-export-bench-'));
const load = loadavg()[0];
try {
  const page = await openRecoveredEditor(browser, benchDocument());
  const dialog = page.locator('dialog.export-dialog[open]');
  const timed = async (kind, label, sampleMemory = false, frames = FRAMES) => {
    await chooseMenuItem(page, 'File', 'Export…');
    await dialog.waitFor();
    await dialog.getByRole('combobox', { name: 'Export format' }).selectOption(kind);
    if (frames !== FRAMES) {
      await dialog.getByRole('spinbutton', { name: 'Export start frame' }).fill('1');
      await dialog.getByRole('spinbutton', { name: 'Export end frame' }).fill(String(frames));
      await dialog.getByRole('button', { name: 'Use frame range' }).click();
    }
    const base = chromiumMemory();
    let peak = base;
    const sampler = sampleMemory ? setInterval(() => (peak = Math.max(peak, chromiumMemory())), 50) : undefined;
    const cdp = process.env.PROFILE ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
      await cdp.send('Profiler.start');
    }
    const started = performance.now();
    const status = dialog.locator('.export-status');
    const alert = dialog.locator('.export-alert span');
    const downloaded = page.waitForEvent('download', { timeout: 0 });
    await dialog.getByRole('button', { name: label, exact: true }).click();
    // Waits while the progress line moves: the export fails only when it stops changing.
    let download = null;
    let delivered = 0;
    downloaded.then((value) => {
      download = value;
      delivered = performance.now();
      if (process.env.TRACE) console.log(`  ${((performance.now() - started) / 1000).toFixed(2)} s download started`);
    }, () => undefined);
    let seen = '';
    let changed = performance.now();
    while (!download) {
      if ((await alert.count()) > 0) throw new Error(`${label} failed: ${await alert.first().textContent()}`);
      const text = (await status.textContent().catch(() => '')) ?? '';
      if (text !== seen) {
        seen = text;
        if (process.env.TRACE) console.log(`  ${((performance.now() - started) / 1000).toFixed(2)} s ${text}`);
        changed = performance.now();
      } else if (performance.now() - changed > STALL_MS) throw new Error(`${label} made no progress for ${STALL_MS / 1000} s (last: "${seen}")`);
      await Promise.race([downloaded, new Promise((resolve) => setTimeout(resolve, 250))]).catch(() => undefined);
    }
    if (cdp) {
      const { profile } = await cdp.send('Profiler.stop');
      console.log(`${label} page thread, self time:\n  ${topFunctions(profile, 12).join('\n  ')}`);
      await cdp.detach();
    }
    const path = join(folder, download.suggestedFilename());
    await download.saveAs(path);
    // The export ends when the browser starts the download; saving it to the bench's folder is not the export's work.
    const seconds = (delivered - started) / 1000;
    clearInterval(sampler);
    const sha256 = createHash('sha256').update(readFileSync(path)).digest('hex');
    console.log(`${label} ${frames} frames: ${(frames / seconds).toFixed(1)} frames/s (${seconds.toFixed(1)} s, load ${loadavg()[0].toFixed(1)}), SHA-256 ${sha256}`);
    return { path, seconds, frames, fps: frames / seconds, peakMiB: peak - base };
  };
  if (chosen) {
    // Only the chosen exports, timed and digested, without the ffmpeg comparison.
    const runs = { gif: ['gif', 'Export selected GIF range…', true, GIF_FRAMES], sequence: ['png', 'Export PNG sequence ZIP…'], sheet: ['png', 'Export PNG sprite sheet ZIP…'], webm: ['webm', 'Export WebM video…'], mp4: ['mp4', 'Export silent MP4 video…'] };
    console.log(`Machine: ${cpus().length} cores, load average ${load.toFixed(2)} at the start (shared machine)`);
    for (const name of chosen) await timed(...runs[name]);
    process.exitCode = 0;
  } else {
  // A GIF's frames may hold at most 128 MiB of RGBA: 36 frames at 1280 × 720.
  const gif = await timed('gif', 'Export selected GIF range…', true, GIF_FRAMES);
  const sequence = await timed('png', 'Export PNG sequence ZIP…');
  const sheet = await timed('png', 'Export PNG sprite sheet ZIP…');
  const webm = await timed('webm', 'Export WebM video…');
  const mp4 = await timed('mp4', 'Export silent MP4 video…');
  const frames = join(folder, 'frames');
  execFileSync('unzip', ['-q', sequence.path, '-d', frames]);
  const ffmpeg = (args, count = FRAMES) => {
    const started = performance.now();
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-framerate', '24', '-i', join(frames, 'frame-%06d.png'), '-frames:v', String(count), ...args]);
    return count / ((performance.now() - started) / 1000);
  };
  const ffmpegGif = ffmpeg([join(folder, 'ffmpeg.gif')], GIF_FRAMES);
  const ffmpegPng = ffmpeg([join(folder, 'ffmpeg-%06d.png')]);
  const ffmpegVpx = ffmpeg(['-c:v', 'libvpx', '-b:v', '4M', '-g', '1', '-deadline', 'realtime', '-cpu-used', '8', '-pix_fmt', 'yuv420p', join(folder, 'ffmpeg.webm')]);
  const ffmpegX264 = ffmpeg(['-c:v', 'libx264', '-profile:v', 'baseline', '-preset', 'veryfast', '-tune', 'zerolatency', '-b:v', '4M', '-g', '1', '-pix_fmt', 'yuv420p', join(folder, 'ffmpeg.mp4')]);
  console.log(`Machine: ${cpus().length} cores, load average ${load.toFixed(2)} at the start (shared machine)`);
  console.log(`GIF export: ${gif.fps.toFixed(1)} frames/s (${gif.seconds.toFixed(1)} s for the first ${gif.frames} frames, two rendering passes); ffmpeg PNG → GIF of the same frames: ${ffmpegGif.toFixed(1)} frames/s; ratio ${(gif.fps / ffmpegGif).toFixed(2)}× (goal ≥ 0.5×)`);
  console.log(`GIF export peak memory: +${gif.peakMiB.toFixed(0)} MiB resident over the browser's level before the export`);
  console.log(`PNG sequence ZIP: ${sequence.fps.toFixed(1)} frames/s; ffmpeg PNG → PNG files: ${ffmpegPng.toFixed(1)} frames/s; ratio ${(sequence.fps / ffmpegPng).toFixed(2)}× (goal ≥ 0.5×)`);
  console.log(`PNG sprite sheet ZIP: ${sheet.fps.toFixed(1)} frames/s`);
  console.log(`WebM (VP8) export: ${webm.fps.toFixed(1)} frames/s; ffmpeg PNG → libvpx: ${ffmpegVpx.toFixed(1)} frames/s; ratio ${(webm.fps / ffmpegVpx).toFixed(2)}× (goal ≥ 0.5×)`);
  console.log(`MP4 (H.264) export: ${mp4.fps.toFixed(1)} frames/s; ffmpeg PNG → libx264: ${ffmpegX264.toFixed(1)} frames/s; ratio ${(mp4.fps / ffmpegX264).toFixed(2)}× (goal ≥ 0.5×)`);
  console.log(`(${readdirSync(frames).length - 1} PNG frames compared)`);
  }
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
