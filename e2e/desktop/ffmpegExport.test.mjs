// Native video export from the real program's page: the page draws its
// frames on a canvas, pushes them and its sound through the command bridge
// as raw bodies, and the host encodes them with Debian's FFmpeg into a file
// that ffprobe reads back.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { hasCommand, invoke, launchProgram, skipReason, untilBridgeLoaded } from './harness.mjs';

const skip = skipReason() ?? (hasCommand('ffprobe') ? null : 'ffprobe is not installed');
if (skip) console.log(`# ${skip}`);

const frames = 6;
const video = {
  pattern: 'frame-%06d.png',
  firstNumber: 1,
  frameCount: frames,
  width: 64,
  height: 48,
  frameRate: { numerator: 24, denominator: 1 },
  buttons: 'Up',
};
const audio = { file: 'audio.wav', format: 'pcm_s16le', sampleRate: 48000, start: 0, end: 12000, frames: 12000, channels: 1 };

describe('desktop FFmpeg export', { skip }, () => {
  let program;
  let session;
  let scratch;
  const ok = async (command, payload) => {
    const answer = await invoke(session, command, payload);
    assert.ok('ok' in answer, `${command}: ${answer.error}`);
    return answer.ok;
  };

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-ffmpeg-desktop-'));
    program = await launchProgram();
    session = program.session;
    await untilBridgeLoaded(session);
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  it('encodes frames and sound pushed by the page into a Matroska file', async () => {
    const destination = join(scratch, 'Desktop clip.mkv');
    await ok('plugin:automation|queue_dialog', { path: '/usr/bin/ffmpeg' });
    await ok('plugin:automation|queue_dialog', { path: destination });
    const job = await ok('ffmpeg_choose_capture', { format: 'matroska', video, audio });
    assert.deepEqual({ ...job, id: typeof job.id }, { id: 'string', frameCount: frames, width: 64, height: 48, audioChannels: 1, format: 'matroska' });

    const pushed = await session.executeAsync(
      `const [id, frames, samples, done] = arguments;
       const ipc = window.__TAVRIN_IPC__;
       (async () => {
         const wav = new Uint8Array(44 + samples * 2);
         const view = new DataView(wav.buffer);
         const text = (at, s) => [...s].forEach((c, i) => { wav[at + i] = c.charCodeAt(0); });
         text(0, 'RIFF'); view.setUint32(4, 36 + samples * 2, true); text(8, 'WAVEfmt ');
         view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
         view.setUint32(24, 48000, true); view.setUint32(28, 96000, true); view.setUint16(32, 2, true);
         view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, samples * 2, true);
         for (let i = 0; i < samples; i += 1) view.setInt16(44 + i * 2, ((i % 128) - 64) * 300, true);
         await ipc.invoke('ffmpeg_push_audio', wav, { 'x-tavrin-job': id });
         const canvas = new OffscreenCanvas(64, 48);
         const context = canvas.getContext('2d');
         for (let i = 0; i < frames; i += 1) {
           context.clearRect(0, 0, 64, 48);
           context.fillStyle = 'rgba(200, 40, 40, 0.8)';
           context.fillRect(i * 8, 10, 20, 20);
           const png = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
           await ipc.invoke('ffmpeg_push_frame', png, { 'x-tavrin-job': id, 'x-tavrin-frame': String(i + 1) });
         }
       })().then(() => done({ ok: null }), (error) => done({ error: String(error) }));`,
      [job.id, frames, audio.frames],
    );
    assert.deepEqual(pushed, { ok: null });
    assert.equal(await ok('ffmpeg_encode', { id: job.id }), null);
    assert.equal(existsSync(destination), false);
    assert.equal(await ok('ffmpeg_publish', { id: job.id }), null);

    const probe = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,codec_name,nb_read_frames', '-of', 'json', destination], {
        encoding: 'utf8',
      }),
    );
    assert.deepEqual(
      probe.streams.map((stream) => [stream.codec_type, stream.codec_name]),
      [
        ['video', 'ffv1'],
        ['audio', 'pcm_s16le'],
      ],
    );
    assert.equal(Number(probe.streams[0].nb_read_frames), frames);
    execFileSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', destination, '-f', 'null', '-']);
  });

  it('refuses an existing destination and a second export at once', async () => {
    const existing = join(scratch, 'kept.avi');
    writeFileSync(existing, 'kept');
    await ok('plugin:automation|queue_dialog', { path: '/usr/bin/ffmpeg' });
    await ok('plugin:automation|queue_dialog', { path: existing });
    assert.deepEqual(await invoke(session, 'ffmpeg_choose_capture', { format: 'avi', video, audio: null }), {
      error: 'Choose a new file name. Existing files are preserved.',
    });
    await ok('plugin:automation|queue_dialog', { path: '/usr/bin/ffmpeg' });
    await ok('plugin:automation|queue_dialog', { path: join(scratch, 'second.avi') });
    const job = await ok('ffmpeg_choose_capture', { format: 'avi', video });
    assert.deepEqual(await invoke(session, 'ffmpeg_choose', { format: 'mpeg' }), { error: 'An FFmpeg export already owns this window.' });
    assert.equal(await ok('ffmpeg_cancel', { id: job.id }), null);
  });
});
