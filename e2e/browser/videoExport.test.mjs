// File > Export in Chromium as video: VP8 in IVF and in WebM (with the
// project's sound as Opus) and silent H.264 MP4, each file read by ffprobe and
// decoded whole by ffmpeg, and one decoded frame compared with the stage's PNG
// of the same frame.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startBrowser } from './harness.mjs';
import { openRecoveredEditor } from './recoveredEditor.mjs';
import { exportFixture } from './exportDialogFixture.mjs';
import { decodesCleanly, dialog, download, folder, openExport, probe, psnr, run } from './videoExportSteps.mjs';
import { pcm16Wav } from './wavFixture.mjs';

let browser;
before(async () => {
  browser = await startBrowser({ oneTab: true });
});
after(() => browser?.close());

describe('video exports from the Export dialog', () => {
  it('exports IVF, WebM with sound and MP4 that ffprobe reads with the right timing and that decode whole', async () => {
    const page = await openRecoveredEditor(browser, exportFixture());

    await openExport(page, 'ivf');
    const ivf = await download(page, 'Export IVF video…');
    assert.equal(ivf.name, 'Export_ fixture.ivf');
    const ivfProbe = probe(ivf.path);
    assert.deepEqual(ivfProbe.streams.map((s) => [s.codec_name, s.width, s.height, s.r_frame_rate, s.time_base, s.nb_read_frames]), [['vp8', 200, 120, '12/1', '1/12', '8']]);
    decodesCleanly(ivf.path);

    // The stage's own PNG of frame 4 against the IVF's decoded frame 4.
    await openExport(page, 'png');
    await dialog(page).getByRole('button', { name: 'Export PNG sequence ZIP…' }).waitFor();
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('still');
    const still = dialog(page).locator('fieldset.export-still');
    await still.getByRole('spinbutton').fill('4');
    const stage = await download(page, 'Export frame…');
    const decoded = join(folder, 'ivf-frame-4.png');
    run('ffmpeg', ['-v', 'error', '-y', '-i', ivf.path, '-vf', 'select=eq(n\\,3)', '-frames:v', '1', decoded]);
    const quality = psnr(stage.path, decoded);
    // A lossy codec (4:2:0 colour, 4 Mbps): the decoded frame stays within 30 dB PSNR of the stage's pixels.
    assert.ok(quality >= 30, `PSNR ${quality} dB`);

    await openExport(page, 'webm');
    const webm = await download(page, 'Export WebM video…');
    assert.equal(webm.name, 'Export_ fixture.webm');
    const webmProbe = probe(webm.path);
    assert.deepEqual(webmProbe.streams.map((s) => [s.codec_name, s.nb_read_frames, s.time_base]), [['vp8', '8', '1/1000000']]);
    assert.equal(Number(webmProbe.format.duration).toFixed(3), '0.667');
    decodesCleanly(webm.path);

    await openExport(page, 'webm');
    await dialog(page).getByRole('combobox', { name: 'WebM audio bitrate' }).selectOption('64');
    await dialog(page).getByRole('button', { name: 'Export WebM with project audio…' }).click();
    const sound = page.locator('dialog.webm-audio-dialog[open]');
    await sound.getByText('Full timeline · VP8 video and 48 kHz Opus audio · 64 kbps · matching authored channels · buttons Up').waitFor();
    assert.equal(await sound.getByRole('status').textContent(), 'Choose project WAV files, then export.');
    const wav = join(folder, 'beep.wav');
    writeFileSync(wav, pcm16Wav(800, 8000, (i) => Math.round(6000 * Math.sin(i / 3))));
    await sound.getByLabel('WAV for assets/audio/beep.wav').setInputFiles(wav);
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), sound.getByRole('button', { name: 'Export WebM with audio' }).click()]);
    assert.equal(file.suggestedFilename(), 'Export_ fixture-audio.webm');
    const av = join(folder, file.suggestedFilename());
    await file.saveAs(av);
    await sound.getByText(/^Exported 8 WebM frames · VP8 video · 8 key \/ 0 delta · 48 kHz Opus mono at target 64 kbps · 32000 samples · 1 resampled assets · 0 clipped samples · buttons Up$/).waitFor();
    const avProbe = probe(av);
    const [video, audio] = avProbe.streams;
    assert.deepEqual([video.codec_name, video.nb_read_frames, audio.codec_name, audio.channels, audio.sample_rate], ['vp8', '8', 'opus', 1, '48000']);
    // 32,000 samples at 48 kHz: the sound lasts as long as the 8 frames at 12 fps.
    assert.equal(Number(avProbe.format.duration).toFixed(3), '0.667');
    const samples = run('ffprobe', ['-v', 'error', '-select_streams', 'a', '-show_entries', 'frame=nb_samples', '-of', 'csv=p=0', av]).trim().split('\n').map(Number);
    assert.equal(samples.reduce((sum, n) => sum + n, 0), 32_000);
    decodesCleanly(av);
    // Closing the sound dialog brings the Export dialog back.
    await sound.getByRole('button', { name: 'Close', exact: true }).click();
    await dialog(page).getByRole('combobox', { name: 'Export format' }).selectOption('mp4');
    const mp4 = await download(page, 'Export silent MP4 video…');
    assert.equal(mp4.name, 'Export_ fixture.mp4');
    const mp4Probe = probe(mp4.path);
    assert.deepEqual(mp4Probe.streams.map((s) => [s.codec_name, s.profile, s.width, s.height, s.r_frame_rate, s.time_base, s.nb_read_frames]), [['h264', 'Constrained Baseline', 200, 120, '12/1', '1/12', '8']]);
    assert.equal(Number(mp4Probe.format.duration).toFixed(3), '0.667');
    decodesCleanly(mp4.path);
    const mp4Frame = join(folder, 'mp4-frame-4.png');
    run('ffmpeg', ['-v', 'error', '-y', '-i', mp4.path, '-vf', 'select=eq(n\\,3)', '-frames:v', '1', mp4Frame]);
    assert.ok(psnr(stage.path, mp4Frame) >= 30, `MP4 PSNR ${psnr(stage.path, mp4Frame)} dB`);
  });
});
