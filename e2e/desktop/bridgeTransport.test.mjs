// Large bodies and answers through the real command bridge: bodies in
// pieces, answers delivered to the asking page in pieces, and requests that
// do not come from the page bridge.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { invoke, launchProgram, skipReason } from './harness.mjs';

const skip = skipReason();
if (skip) console.log(`# ${skip}`);

const MiB = 1024 * 1024;
const incomplete = "The command's body arrived incomplete.";

describe('desktop command bridge transport', { skip }, () => {
  let program;
  let session;
  let scratch;
  let folder;
  const ok = async (command, payload) => {
    const answer = await invoke(session, command, payload);
    assert.ok('ok' in answer, `${command}: ${answer.error}`);
    return answer.ok;
  };
  const loaded = () => session.until(() => session.execute('return document.readyState === "complete" && !!window.__TAVRIN_IPC__'), 'the page to load');

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-transport-'));
    program = await launchProgram();
    session = program.session;
    await loaded();
    await ok('plugin:automation|queue_dialog', { path: scratch });
    folder = await ok('project_operation', { request: { op: 'create', project: 'Pieces.tvn' } });
    await ok('project_operation', { request: { op: 'commit', project: folder, path: 'project.json', content: '{}' } });
  });
  after(async () => {
    await program?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  // Puts a WAV of `wavBytes` bytes (a position pattern) into `window.__wav`
  // and sends it as an audio upload; answers the body's length and the outcome.
  const uploadWav = (path, wavBytes) =>
    session.executeAsync(
      `const [project, path, wavBytes, done] = arguments;
       const wav = new Uint8Array(wavBytes);
       for (let i = 0; i < wav.length; i += 1) wav[i] = (i * 7 + (i >> 12)) & 255;
       wav.set([82, 73, 70, 70], 0);
       new DataView(wav.buffer).setUint32(4, wav.length - 8, true);
       wav.set([87, 65, 86, 69], 8);
       window.__wav = wav;
       const owner = new TextEncoder().encode(JSON.stringify({ project, path }));
       const body = new Uint8Array(4 + owner.length + wav.length);
       new DataView(body.buffer).setUint32(0, owner.length, true);
       body.set(owner, 4);
       body.set(wav, 4 + owner.length);
       window.__TAVRIN_IPC__.invoke('project_audio_write', body)
         .then((value) => done({ length: body.length, ok: value }), (error) => done({ length: body.length, error }));`,
      [folder, path, wavBytes],
    );

  it('carries a body of two full pieces and an uneven last one byte for byte, and a 20 MiB answer intact', async () => {
    const sent = await uploadWav('assets/audio/pieces.wav', 20 * MiB);
    assert.ok(sent.length > 2 * 8 * MiB && sent.length % (8 * MiB) !== 0, `body of ${sent.length} bytes`);
    assert.deepEqual(sent.ok, null, sent.error);
    const stored = readFileSync(join(folder, 'assets/audio/pieces.wav'));
    const expected = await session.execute(
      `const wav = window.__wav;
       let sum = 0;
       for (let i = 0; i < wav.length; i += 1) sum = (sum * 31 + wav[i]) >>> 0;
       return [wav.length, sum];`,
    );
    let sum = 0;
    for (const byte of stored) sum = (sum * 31 + byte) >>> 0;
    assert.deepEqual([stored.length, sum], expected);

    const before = await ok('plugin:automation|answer_pieces');
    const read = await session.executeAsync(
      `const [project, done] = arguments;
       window.__TAVRIN_IPC__.invoke('project_audio_read', { owner: { project, path: 'assets/audio/pieces.wav' } })
         .then((answer) => {
           const bytes = new Uint8Array(answer);
           const wav = window.__wav;
           let first = -1;
           for (let i = 0; i < wav.length && first < 0; i += 1) if (bytes[i] !== wav[i]) first = i;
           done({ buffer: answer instanceof ArrayBuffer, length: bytes.length, first });
         }, (error) => done({ error }));`,
      [folder],
    );
    assert.deepEqual(read, { buffer: true, length: 20 * MiB, first: -1 });
    const counts = await ok('plugin:automation|answer_pieces');
    // The whole answer goes in one message.
    assert.deepEqual(counts, { sent: before.sent + 1, abandoned: before.abandoned });
  });

  it('abandons an answer when the page navigates away while it is on its way', async () => {
    await uploadWav('assets/audio/long.wav', 64 * MiB - 64);
    // The reload must overtake the answer; on a quick machine the answer may
    // reach the page first, and the page asks again.
    let before;
    let counts = null;
    for (let attempt = 0; attempt < 5 && counts === null; attempt += 1) {
      before = await ok('plugin:automation|answer_pieces');
      await session.execute(
        `window.__TAVRIN_IPC__.invoke('project_audio_read', { owner: { project: arguments[0], path: 'assets/audio/long.wav' } });
         setTimeout(() => location.reload(), 0);`,
        [folder],
      );
      await loaded();
      const settled = await session.until(async () => {
        const now = await ok('plugin:automation|answer_pieces');
        return now.abandoned > before.abandoned || now.sent > before.sent ? now : null;
      }, 'the answer to be sent or abandoned');
      if (settled.abandoned > before.abandoned) counts = settled;
      else {
        // Sent whole: the page's refusal may still come. A page that took the
        // answer leaves no trace, so the refusal is looked for during half a
        // second before asking again.
        const end = Date.now() + 500;
        for (;;) {
          const now = await ok('plugin:automation|answer_pieces');
          if (now.abandoned > before.abandoned) counts = now;
          if (counts || Date.now() >= end) break;
          await delay(50);
        }
      }
    }
    assert.ok(counts, 'no answer was abandoned in 5 reloads');
    assert.equal(counts.abandoned, before.abandoned + 1);
    const pieces = Math.ceil((64 * MiB - 64) / (3 * MiB));
    assert.ok(counts.sent - before.sent < pieces, `${counts.sent - before.sent} of ${pieces} pieces sent`);
  });

  it('refuses pieces out of order, a missing piece and a stated length beyond the body', async () => {
    const token = await ok('plugin:automation|bridge_token');
    const outcomes = await session.executeAsync(
      `const [token, done] = arguments;
       const piece = new Uint8Array(8 * 1024 * 1024);
       const send = (bytes, headers) =>
         fetch('ipc://localhost/ffmpeg_push_audio', {
           method: 'POST',
           body: bytes,
           headers: { 'Content-Type': 'application/octet-stream', 'x-tavrin-bridge-token': token, ...headers },
         }).then(async (response) => [response.status, await response.json()]);
       const pieceHeaders = (upload, index, length, total) => ({
         'x-tavrin-bridge-upload': upload, 'x-tavrin-bridge-piece': String(index),
         'x-tavrin-bridge-total': String(total), 'x-tavrin-bridge-length': String(length),
       });
       (async () => {
         const total = 2 * piece.length + 10;
         const outOfOrder = [
           await send(piece, pieceHeaders('a', 1, piece.length, total)),
         ];
         const missing = [
           await send(piece, pieceHeaders('b', 0, piece.length, total)),
           await send(piece.subarray(0, 10), pieceHeaders('b', 2, 10, total)),
         ];
         const stated = [await send(piece.subarray(0, 100), { 'x-tavrin-bridge-length': '101' })];
         const whole = [
           await send(piece, pieceHeaders('c', 0, piece.length, total)),
           await send(piece, pieceHeaders('c', 1, piece.length, total)),
           await send(piece.subarray(0, 10), pieceHeaders('c', 2, 10, total)),
         ];
         done({ outOfOrder, missing, stated, whole });
       })().catch((error) => done({ failed: String(error) }));`,
      [token],
    );
    assert.deepEqual(outcomes, {
      outOfOrder: [[400, incomplete]],
      missing: [[200, null], [400, incomplete]],
      stated: [[400, incomplete]],
      // The same pieces in order reach the command.
      whole: [[200, null], [200, null], [400, 'Missing capture owner.']],
    });
  });

  it('refuses a Blob body without the bridge token and keeps running', async () => {
    const outcome = await session.executeAsync(
      `const done = arguments[0];
       const blob = new Blob([new Uint8Array(1024)], { type: 'application/octet-stream' });
       fetch('ipc://localhost/ffmpeg_push_audio', { method: 'POST', body: blob, headers: { 'x-tavrin-bridge-length': '1024' } })
         .then((response) => done({ status: response.status }), () => done({ refused: true }));`,
    );
    assert.ok(outcome.refused || outcome.status === 403, JSON.stringify(outcome));
    assert.deepEqual(await invoke(session, 'plugin:window|is_maximized'), { ok: false });
  });
});
