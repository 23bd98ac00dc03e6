// The Export dialog's FFmpeg kind in the desktop program: "Encode selected
// desktop range…" opens the encoding dialog, "Choose files and encode…" asks
// the host for Debian's FFmpeg and a new file, the page draws and pushes each
// frame, and the file that appears holds exactly those frames at the chosen
// size (read back by ffprobe). A closed FFmpeg choice leaves no job behind.
// An extracted input bundle chosen by its ffmpeg.json is encoded the same way,
// its sound with it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { loadFrontendModules } from '../browser/frontendModules.mjs';
import { pcm16Wav } from '../browser/wavFixture.mjs';
import { exportDialogPage } from './exportDialogPage.mjs';
import { hasCommand, launchEditor, skipReason } from './harness.mjs';

const skip = skipReason() ?? (hasCommand('ffprobe') ? null : 'ffprobe is not installed');
if (skip) console.log(`# ${skip}`);

describe('the desktop FFmpeg encoding dialog', { skip }, () => {
  let program;
  let session;
  let scratch;
  let answerDialog, inDialog, click, setValue, text, waitText, openExportOnFfmpeg;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-ffmpeg-dialog-'));
    program = await launchEditor();
    session = program.session;
    ({ answerDialog, inDialog, click, setValue, text, waitText, openExportOnFfmpeg } = exportDialogPage(session));
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('encodes the chosen frames at the chosen size into a new Matroska file', async () => {
    const { width, height, duration } = await openExportOnFfmpeg();
    await setValue('export-dialog', 'fieldset.export-image-settings select', '0.5');
    await setValue('export-dialog', 'input[aria-label="Export start frame"]', '1');
    await setValue('export-dialog', 'input[aria-label="Export end frame"]', String(duration));
    assert.equal(await click('export-dialog', 'Encode selected desktop range…'), true);
    await session.until(() => inDialog('ffmpeg-desktop-dialog', 'return dialog !== null'), 'the encoding dialog');
    assert.equal(await text('ffmpeg-desktop-dialog', 'h2'), 'Encode desktop timeline');
    assert.deepEqual(
      await inDialog('ffmpeg-desktop-dialog', 'return [...dialog.querySelectorAll("select option")].map((o) => o.textContent)'),
      ['Lossless Matroska (.mkv)', 'QuickTime Animation (.mov)', 'Lossless AVI (.avi)', 'MPEG-2 (.mpg)', 'HEVC / H.265 (.mp4)'],
    );
    await setValue('ffmpeg-desktop-dialog', 'select', 'hevc');
    assert.equal(
      await text('ffmpeg-desktop-dialog', '.export-note'),
      'HEVC fills transparent areas with white. It requires FFmpeg with libx265, plus PCM in MP4 support if you include audio.',
    );
    await setValue('ffmpeg-desktop-dialog', 'select', 'matroska');
    assert.equal(await text('ffmpeg-desktop-dialog', '.export-note'), `Frames 1–${duration} · 0.5×`);

    // A closed FFmpeg choice ends the run and leaves no job: the next run gets one.
    await answerDialog(null);
    assert.equal(await click('ffmpeg-desktop-dialog', 'Choose files and encode…'), true);
    await waitText('ffmpeg-desktop-dialog', '[role="alert"] span', 'FFmpeg export cancelled.');

    const destination = join(scratch, 'Range.mkv');
    await answerDialog('/usr/bin/ffmpeg');
    await answerDialog(destination);
    assert.equal(await click('ffmpeg-desktop-dialog', 'Choose files and encode…'), true);
    await waitText('ffmpeg-desktop-dialog', '.export-status', `Saved ${duration} frames as lossless Matroska.`);
    assert.equal(await text('ffmpeg-desktop-dialog', '[role="alert"]'), null);

    const probe = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,codec_name,width,height,nb_read_frames', '-of', 'json', destination], { encoding: 'utf8' }),
    );
    assert.deepEqual(
      probe.streams.map((stream) => [stream.codec_type, stream.codec_name, stream.width, stream.height, Number(stream.nb_read_frames)]),
      [['video', 'ffv1', Math.round(width / 2), Math.round(height / 2), duration]],
    );
    execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', destination, '-f', 'null', '-']);

    // Closing hands back to the Export dialog.
    assert.equal(await click('ffmpeg-desktop-dialog', 'Close'), true);
    await session.until(() => inDialog('export-dialog', 'return dialog !== null && dialog.querySelector("fieldset.export-ffmpeg") !== null'), 'the Export dialog again');
    assert.equal(await click('export-dialog', 'Close export'), true);
    await session.until(() => session.execute('return document.querySelector("dialog[open]") === null'), 'every dialog to close');
  });

  it('encodes an extracted input bundle with its sound, chosen by its manifest, into a new AVI file', async () => {
    const [{ ffmpegBundlePlan }] = await loadFrontendModules('export/ffmpegPlan.ts');
    const plan = ffmpegBundlePlan({ width: 64, height: 48, fps: 24, duration: 10, background: '#ffffff' }, { start: 2, end: 5 }, 1, false, true);
    const bundle = join(scratch, 'bundle');
    mkdirSync(bundle);
    execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=64x48:rate=24', '-frames:v', '4', '-start_number', '3', join(bundle, 'frame-%06d.png')]);
    // Frames 3 to 6 at 24 fps sound from sample 4,000 to 12,000 of the timeline.
    const samples = plan.audio.end - plan.audio.start;
    assert.deepEqual([plan.audio.start, samples], [4000, 8000]);
    const tone = (i) => ((i % 200) - 100) * 90;
    writeFileSync(join(bundle, 'audio.wav'), pcm16Wav(samples, 48_000, tone));
    const audio = { ...plan.audio, channels: 1, frames: samples, clippedSamples: 0, resampledAssets: 0 };
    writeFileSync(join(bundle, 'ffmpeg.json'), JSON.stringify({ ...plan, audio, remembered: false }, null, 2));

    await openExportOnFfmpeg();
    assert.equal(await click('export-dialog', 'Encode extracted FFmpeg input bundle…'), true);
    await session.until(() => inDialog('ffmpeg-desktop-dialog', 'return dialog !== null'), 'the encoding dialog');
    assert.equal(await text('ffmpeg-desktop-dialog', 'h2'), 'Encode FFmpeg input bundle');
    await setValue('ffmpeg-desktop-dialog', 'select', 'avi');
    const destination = join(scratch, 'Bundle.avi');
    await answerDialog(join(bundle, 'ffmpeg.json'));
    await answerDialog('/usr/bin/ffmpeg');
    await answerDialog(destination);
    assert.equal(await click('ffmpeg-desktop-dialog', 'Choose files and encode…'), true);
    await waitText('ffmpeg-desktop-dialog', '.export-status', 'Saved 4 frames as lossless AVI with mono PCM audio.');
    const probe = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,codec_name,width,height,nb_read_frames', '-of', 'json', destination], { encoding: 'utf8' }),
    );
    assert.deepEqual(
      probe.streams.map((stream) => (stream.codec_type === 'video' ? [stream.codec_type, stream.codec_name, stream.width, stream.height, Number(stream.nb_read_frames)] : [stream.codec_type, stream.codec_name])),
      [['video', 'ffv1', 64, 48, 4], ['audio', 'pcm_s16le']],
    );
    // The bundle's sound comes back sample for sample, no more and no fewer.
    const decoded = execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', destination, '-map', '0:a:0', '-f', 's16le', '-'], { maxBuffer: 1 << 24 });
    assert.ok(decoded.equals(pcm16Wav(samples, 48_000, tone).subarray(44)));
    execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', destination, '-f', 'null', '-']);
    assert.equal(await click('ffmpeg-desktop-dialog', 'Close'), true);
  });
});
