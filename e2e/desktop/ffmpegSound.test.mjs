// Video with sound from the desktop program through the user's FFmpeg: a
// project folder with a stereo sound on its timeline, opened in the program,
// goes through File → Export… → FFmpeg → "Encode desktop timeline…" (walked
// with real X input) into every output format with "Include project audio
// (48 kHz PCM)"; each file holds every frame and exactly the timeline's sound,
// read back by ffprobe and decoded in full by Debian's FFmpeg. An encode
// cancelled from the dialog leaves no file, no staging and no FFmpeg process,
// and the next export works; a sound gone from the project folder is named.
// A document with sound but no project folder is told to save first and can
// still encode its pictures.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readlinkSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { loadFrontendModules } from '../browser/frontendModules.mjs';
import { pcm16Wav } from '../browser/wavFixture.mjs';
import { exportDialogPage } from './exportDialogPage.mjs';
import { hasCommand, launchEditor, saveArtifact, skipReason } from './harness.mjs';
import { recoverProject } from './stagePage.mjs';
import { pageBox, realInput, xInputMissing } from './xInput.mjs';
import { diskFolderStore } from '../diskFolderStore.mjs';

const skip = skipReason() || xInputMissing() || (hasCommand('ffprobe') ? false : 'ffprobe is not installed');
if (skip) console.log(`# ${skip}`);

const FPS = 24;
const DURATION = 24;
const WIDTH = 96;
const HEIGHT = 64;
// One and a half seconds of stereo sound at 48 kHz: the one-second timeline plays the first 48,000 samples.
const SOUND_FRAMES = 72_000;
const TIMELINE_SAMPLES = (DURATION / FPS) * 48_000;
const toneSample = (i, channel) => Math.round((channel === 0 ? 9000 : 5000) * Math.sin(i / (channel === 0 ? 17 : 29)));

const box = (x) => ({ id: 'box', kind: 'rectangle', x, y: 16, width: 32, height: 32, rotation: 0, strokeWidth: 0, fill: '#d03020', stroke: '#000000', points: [] });
const soundProject = () => ({
  schemaVersion: 59, id: 'ffmpeg-sound', name: 'Sound clip', width: WIDTH, height: HEIGHT, fps: FPS, background: '#ffffff', duration: DURATION,
  layers: [{ id: 'moving', name: 'Moving', visible: true, locked: false, keys: [{ frame: 0, shapes: [box(0)] }, { frame: 12, shapes: [box(60)] }] }],
  assets: [{ id: 'tone', path: 'assets/audio/tone.wav', audio: { name: 'tone.wav', format: 'pcm16-wav', sampleRate: 48_000, channels: 2, frames: SOUND_FRAMES } }],
  audioClips: [{ id: 'tone-clip', assetId: 'tone', startFrame: 0, offsetSamples: 0, gain: 1 }],
});

/** Writes `project` as a saved project folder, the way the editor saves one, with its WAV beside it. */
async function writeProjectFolder(folder, project, wav) {
  const [{ saveProjectFolder }] = await loadFrontendModules('document/projectFolder.ts');
  const at = (path) => join(folder, path);
  const store = diskFolderStore(folder);
  await saveProjectFolder(store, project, null, false);
  mkdirSync(at('assets/audio'), { recursive: true });
  writeFileSync(at('assets/audio/tone.wav'), wav);
}

/** Stream codecs, video frames read and size; the sound decoded to interleaved 16-bit stereo samples. */
function readBack(file) {
  const probe = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,codec_name,width,height,nb_read_frames,start_time', '-of', 'json', file], { encoding: 'utf8' }),
  );
  const audio = probe.streams.find((stream) => stream.codec_type === 'audio');
  const streams = probe.streams.map((stream) => `${stream.codec_type}:${stream.codec_name}`);
  const video = probe.streams.find((stream) => stream.codec_type === 'video');
  const decoded = streams.some((name) => name.startsWith('audio:'))
    ? execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', file, '-map', '0:a:0', '-f', 's16le', '-acodec', 'pcm_s16le', '-ac', '2', '-ar', '48000', '-'], { maxBuffer: 1 << 26 })
    : null;
  // Every packet of every stream decodes without a word from FFmpeg.
  assert.equal(execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', file, '-f', 'null', '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }), '');
  return {
    streams,
    video: [video.width, video.height, Number(video.nb_read_frames)],
    sound: decoded && new Int16Array(decoded.buffer, decoded.byteOffset, decoded.length / 2),
    // Where the sound starts against the pictures, in seconds (containers may start both later than 0).
    soundStart: audio && Number(audio.start_time) - Number(video.start_time),
  };
}

/** The largest difference between the decoded samples from `first` on and the timeline's part of the tone, over as many samples as both hold. */
function largestDifference(sound, first = 0) {
  let largest = 0;
  for (let i = 0; i < Math.min(sound.length / 2 - first, TIMELINE_SAMPLES); i += 1) {
    for (const channel of [0, 1]) largest = Math.max(largest, Math.abs(sound[(first + i) * 2 + channel] - toneSample(i, channel)));
  }
  return largest;
}

/** Process ids of programs whose working folder is inside `folder` (the host runs FFmpeg in its staging folder). */
function processesWorkingIn(folder) {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/cwd`).startsWith(`${folder}/`);
      } catch {
        return false;
      }
    });
}

const FORMATS = [
  { format: 'matroska', file: 'Sound.mkv', label: 'lossless Matroska', streams: ['video:ffv1', 'audio:pcm_s16le'] },
  { format: 'quickTime', file: 'Sound.mov', label: 'lossless QuickTime MOV', streams: ['video:qtrle', 'audio:pcm_s16le'] },
  { format: 'avi', file: 'Sound.avi', label: 'lossless AVI', streams: ['video:ffv1', 'audio:pcm_s16le'] },
  { format: 'mpeg', file: 'Sound.mpg', label: 'MPEG-2', streams: ['video:mpeg2video', 'audio:pcm_dvd'] },
  { format: 'hevc', file: 'Sound.mp4', label: 'HEVC MP4', streams: ['video:hevc', 'audio:aac'] },
];

describe('desktop video with sound through the encoding dialog', { skip }, () => {
  let program;
  let session;
  let input;
  let page;
  let scratch;
  let staging;
  let out;
  let folder;
  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-ffmpeg-sound-'));
    staging = join(scratch, 'tmp');
    out = join(scratch, 'out');
    mkdirSync(staging);
    mkdirSync(out);
    mkdirSync(join(scratch, 'data'));
    folder = join(scratch, 'Sound clip.tvn');
    await writeProjectFolder(folder, soundProject(), pcm16Wav(SOUND_FRAMES, 48_000, toneSample, 2));
    // The host stages captures under TMPDIR: this run's own, so that what it leaves behind can be counted.
    program = await launchEditor({ environment: { TMPDIR: staging, XDG_DATA_HOME: join(scratch, 'data') } });
    session = program.session;
    input = await realInput(session);
    page = exportDialogPage(session);
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  /** Clicks the centre of the element that `script` answers (its box) with the real pointer. */
  const clickBox = async (script, args, what) => input.click(await session.until(() => session.execute(script, args), what));
  const boxOf = `const r = element.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`;
  const clickButton = (kind, label) =>
    clickBox(`const element = [...(document.querySelector('dialog.${kind}[open]')?.querySelectorAll('button') ?? [])].find((b) => b.textContent === arguments[0] && !b.disabled); if (!element) return null; ${boxOf}`, [label], `"${label}"`);
  const clickMenu = async (name, label) => {
    await input.click((await pageBox(session, `button[data-application-menu="${name}"]`)).centre);
    await clickBox(
      `const element = [...document.querySelectorAll('#application-menu-' + arguments[0] + ' .menu-item')].find((item) => item.querySelector('.menu-label').textContent === arguments[1] && !item.disabled); if (!element) return null; ${boxOf}`,
      [name, label],
      `${name} > ${label}`,
    );
  };
  const status = () => session.execute('return document.querySelector(".statusbar .status-text")?.textContent ?? null');
  const encodingDialog = 'ffmpeg-desktop-dialog';

  it('walks File → Export… → FFmpeg → "Encode desktop timeline…" by hand and encodes the sound into every format', async () => {
    await page.answerDialog(folder);
    await clickMenu('File', 'Open .tvn folder…');
    await session.until(async () => (await status()) === 'Opened Sound clip', 'the opened project');

    await clickMenu('File', 'Export…');
    await page.waitDialog('export-dialog');
    // The Format drop-down is opened with a click and its item taken with another, as a hand does.
    const [choice, count] = await page.inDialog(
      'export-dialog',
      `const options = [...dialog.querySelectorAll('select.export-format option')].map((option) => option.value);
       return [options.indexOf('ffmpeg'), options.length];`,
    );
    await input.click((await pageBox(session, 'dialog.export-dialog[open] select.export-format')).centre);
    // The list's items are of one height.
    const list = await input.list();
    await input.click({ x: list.x + list.width / 2, y: list.y + ((choice + 0.5) * list.height) / count });
    const { width, height, duration } = await page.ffmpegSummary();
    assert.deepEqual([width, height, duration], [WIDTH, HEIGHT, DURATION]);
    await clickButton('export-dialog', 'Encode desktop timeline…');
    await page.waitDialog(encodingDialog);
    assert.equal(await page.text(encodingDialog, 'h2'), 'Encode desktop timeline');
    assert.deepEqual(await page.inDialog(encodingDialog, 'return [...dialog.querySelectorAll(".export-note")].map((note) => note.textContent)'), [`Frames 1–${DURATION} · 1×`]);
    const soundBox = 'return [...dialog.querySelectorAll("label")].find((label) => label.textContent === "Include project audio (48 kHz PCM)")?.querySelector("input")?.checked ?? null';
    assert.equal(await page.inDialog(encodingDialog, soundBox), false);
    await clickBox(
      `const element = [...document.querySelectorAll('dialog.${encodingDialog}[open] label')].find((label) => label.textContent === 'Include project audio (48 kHz PCM)'); if (!element) return null; ${boxOf}`,
      [],
      'the sound check box',
    );
    await session.until(() => page.inDialog(encodingDialog, soundBox), 'the sound check box checked');
    // The screen as X shows it (the web view's own screenshot does not answer while the modal dialog is open).
    saveArtifact('desktop-ffmpeg-encode-dialog.png', execFileSync('import', ['-window', 'root', 'png:-'], { maxBuffer: 1 << 26 }));

    for (const { format, file, label, streams } of FORMATS) {
      const destination = join(out, file);
      await page.setValue(encodingDialog, 'select.ffmpeg-desktop-format', format);
      await page.answerDialog('/usr/bin/ffmpeg');
      await page.answerDialog(destination);
      await clickButton(encodingDialog, 'Choose files and encode…');
      await page.waitText(encodingDialog, '.export-status', `Saved ${DURATION} frames as ${label} with stereo PCM audio.`);
      assert.equal(await page.text(encodingDialog, '[role="alert"]'), null);

      const found = readBack(destination);
      assert.deepEqual(found.streams, streams, format);
      assert.deepEqual(found.video, [WIDTH, HEIGHT, DURATION], format);
      if (format === 'hevc') {
        // AAC is lossy and works in blocks of 1,024 samples; its encoder's lead-in is stamped before the first picture.
        // From the first picture on: the timeline's samples, give or take the last block, and the tone recognisable.
        const lead = Math.round(-found.soundStart * 48_000);
        assert.equal(lead, 1024, format);
        const played = found.sound.length / 2 - lead;
        assert.ok(played >= TIMELINE_SAMPLES && played < TIMELINE_SAMPLES + 1024, `${format}: ${played} samples from time 0`);
        assert.ok(largestDifference(found.sound, lead) < 3000, `${format}: the decoded tone differs by ${largestDifference(found.sound, lead)}`);
      } else {
        // PCM gives back the timeline's samples exactly from the first picture on, to the rounding of one step.
        assert.deepEqual([found.soundStart, found.sound.length / 2], [0, TIMELINE_SAMPLES], format);
        assert.ok(largestDifference(found.sound) <= 1, `${format}: the decoded tone differs by ${largestDifference(found.sound)}`);
      }
    }
    assert.deepEqual(readdirSync(out).sort(), FORMATS.map(({ file }) => file).sort());
    assert.deepEqual(readdirSync(staging), []);
  });

  it('cancels a running encode from the dialog: no file, no staging, no FFmpeg left, and the next export works; a missing sound is named', async () => {
    // The user's FFmpeg, made to read its frames at a fifth of their rate so that the encode is still running when Cancel is clicked.
    const slow = join(scratch, 'slow-ffmpeg');
    writeFileSync(slow, '#!/bin/sh\ncase "$2" in -version|-encoders) exec /usr/bin/ffmpeg "$@";; esac\nexec /usr/bin/ffmpeg -readrate 0.2 "$@"\n');
    chmodSync(slow, 0o755);
    const destination = join(out, 'Cancelled.mkv');
    await page.setValue(encodingDialog, 'select.ffmpeg-desktop-format', 'matroska');
    await page.answerDialog(slow);
    await page.answerDialog(destination);
    await clickButton(encodingDialog, 'Choose files and encode…');
    await page.waitText(encodingDialog, '.export-status', `Encoding ${DURATION} frames at ${WIDTH} × ${HEIGHT} with stereo PCM audio…`);
    await session.until(() => processesWorkingIn(staging).length === 1, 'FFmpeg encoding in its staging folder');
    // While it runs the dialog stays: Close is disabled and Escape is refused.
    assert.equal(await page.inDialog(encodingDialog, 'return [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Close").disabled'), true);
    await input.key('Escape');
    assert.equal(await page.text(encodingDialog, '.export-status'), `Encoding ${DURATION} frames at ${WIDTH} × ${HEIGHT} with stereo PCM audio…`);
    await clickButton(encodingDialog, 'Cancel encoding');
    await page.waitText(encodingDialog, '[role="alert"] span', 'FFmpeg export cancelled.');
    assert.equal(await page.text(encodingDialog, '.export-status'), '');
    assert.equal(await page.inDialog(encodingDialog, 'return dialog.querySelector(".ffmpeg-desktop-encode")?.textContent ?? null'), 'Choose files and encode…');
    assert.deepEqual(processesWorkingIn(staging), []);
    assert.deepEqual(readdirSync(staging), []);
    const left = readdirSync(out);
    assert.ok(!left.includes('Cancelled.mkv') && !left.some((name) => name.startsWith('.tmp')), left.join(', '));

    // The same name is free for the next export, which runs to the end.
    await page.answerDialog('/usr/bin/ffmpeg');
    await page.answerDialog(destination);
    await clickButton(encodingDialog, 'Choose files and encode…');
    await page.waitText(encodingDialog, '.export-status', `Saved ${DURATION} frames as lossless Matroska with stereo PCM audio.`);
    assert.equal(await page.text(encodingDialog, '[role="alert"]'), null);
    const found = readBack(destination);
    assert.deepEqual([found.streams, found.video, found.sound.length / 2], [['video:ffv1', 'audio:pcm_s16le'], [WIDTH, HEIGHT, DURATION], TIMELINE_SAMPLES]);

    // A sound that went missing from the project folder is named, and nothing is written.
    const wav = join(folder, 'assets/audio/tone.wav');
    renameSync(wav, `${wav}.away`);
    await page.answerDialog('/usr/bin/ffmpeg');
    await page.answerDialog(join(out, 'Missing sound.mkv'));
    await clickButton(encodingDialog, 'Choose files and encode…');
    await page.waitText(encodingDialog, '[role="alert"] span', 'assets/audio/tone.wav could not be read: the file or folder no longer exists. It may have been moved, renamed or deleted.');
    renameSync(`${wav}.away`, wav);
    assert.ok(!readdirSync(out).includes('Missing sound.mkv'));
    assert.deepEqual(readdirSync(staging), []);
    await clickButton(encodingDialog, 'Close');
    await page.waitDialog('export-dialog');
    await clickButton('export-dialog', 'Close export');
    await session.until(() => session.execute('return document.querySelector("dialog[open]") === null'), 'every dialog to close');
  });

  it('tells a document with sound but no project folder to save first, and still encodes its pictures', async () => {
    await recoverProject(session, soundProject());
    await page.openExportOnFfmpeg();
    assert.equal(await page.click('export-dialog', 'Encode desktop timeline…'), true);
    await page.waitDialog(encodingDialog);
    assert.deepEqual(await page.inDialog(encodingDialog, 'return [...dialog.querySelectorAll(".export-note")].map((note) => note.textContent)'), [
      `Frames 1–${DURATION} · 1×`,
      'Save the project before including its audio.',
    ]);
    assert.equal(await page.inDialog(encodingDialog, 'return dialog.querySelector("input[type=checkbox]")'), null);
    const destination = join(out, 'Unsaved.mkv');
    await page.answerDialog('/usr/bin/ffmpeg');
    await page.answerDialog(destination);
    assert.equal(await page.click(encodingDialog, 'Choose files and encode…'), true);
    await page.waitText(encodingDialog, '.export-status', `Saved ${DURATION} frames as lossless Matroska.`);
    const found = readBack(destination);
    assert.deepEqual([found.streams, found.video, found.sound], [['video:ffv1'], [WIDTH, HEIGHT, DURATION], null]);
  });
});
