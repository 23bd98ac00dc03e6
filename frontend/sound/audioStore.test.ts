import { afterEach, describe, expect, it } from 'vitest';
import { audioTransport, audioUploadBody, openAudioStore, projectSoundLoader } from './audioStore';

const real = { ...audioTransport };
afterEach(() => Object.assign(audioTransport, real));
const MiB64 = 64 * 1024 * 1024;

function respond(body: BodyInit | null, headers: Record<string, string>, sent: RequestInit[] = []) {
  audioTransport.desktop = false;
  audioTransport.fetch = async (_input, init) => {
    sent.push(init);
    return new Response(body, { status: 200, headers });
  };
  return sent;
}

/** A body stream that delivers `length` bytes while announcing another length. */
const streamOf = (length: number) => new ReadableStream({ start: (controller) => (controller.enqueue(new Uint8Array(length)), controller.close()) });

describe('audio store in a browser', () => {
  it('reads exactly the announced bytes with the read headers', async () => {
    const sent = respond(new Uint8Array(12), { 'Content-Type': 'audio/wav', 'Content-Length': '12' });
    expect((await openAudioStore('Pond.tvn').readAudio('assets/audio/a.wav')).byteLength).toBe(12);
    expect(sent[0].headers).toEqual({ 'Content-Type': 'application/octet-stream', 'X-Tavrin-Project': 'Pond.tvn', 'X-Tavrin-Path': 'assets/audio/a.wav', 'X-Tavrin-Operation': 'read' });
  });

  it.each([
    ['11 bytes', { 'Content-Type': 'audio/wav', 'Content-Length': '11' }],
    ['64 MiB + 1 bytes', { 'Content-Type': 'audio/wav', 'Content-Length': String(MiB64 + 1) }],
    ['another audio type', { 'Content-Type': 'audio/x-wav', 'Content-Length': '12' }],
    ['no length', { 'Content-Type': 'audio/wav' }],
    ['a length in exponent notation', { 'Content-Type': 'audio/wav', 'Content-Length': '1.2e1' }],
  ])('refuses a read answer with %s', async (_name, headers) => {
    respond(streamOf(12), headers);
    await expect(openAudioStore('Pond.tvn').readAudio('assets/audio/a.wav')).rejects.toThrow('Audio asset response is missing or exceeds byte limits.');
  });

  it.each([13, 11])('refuses a body of %i bytes announced as 12', async (length) => {
    respond(streamOf(length), { 'Content-Type': 'audio/wav', 'Content-Length': '12' });
    await expect(openAudioStore('Pond.tvn').readAudio('assets/audio/a.wav')).rejects.toThrow('Audio asset response length changed.');
  });

  it('fails a write answered with the string "true", and passes on the back end error', async () => {
    respond(JSON.stringify({ result: 'true' }), {});
    await expect(openAudioStore('Pond.tvn').writeNewAudio('assets/audio/a.wav', new Uint8Array(12))).rejects.toThrow('Audio upload failed.');
    respond(JSON.stringify({ result: 'true', error: 'Save the project before storing audio.' }), {});
    await expect(openAudioStore('Pond.tvn').writeNewAudio('assets/audio/a.wav', new Uint8Array(12))).rejects.toThrow('Save the project before storing audio.');
    await expect(openAudioStore('Pond.tvn').writeNewAudio('assets/audio/a.wav', new Uint8Array(11))).rejects.toThrow('Audio upload exceeds byte limits.');
  });
});

describe('audio store on the desktop', () => {
  it('frames the upload with a little-endian owner length and the owner JSON', async () => {
    const calls: unknown[] = [];
    audioTransport.desktop = true;
    audioTransport.invoke = async (command, payload) => void calls.push([command, payload]);
    await openAudioStore('/p/Pond.tvn').writeNewAudio('assets/audio/a.wav', new Uint8Array(12).fill(7));
    const owner = '{"project":"/p/Pond.tvn","path":"assets/audio/a.wav"}';
    const body = audioUploadBody('/p/Pond.tvn', 'assets/audio/a.wav', new Uint8Array(12).fill(7));
    expect(new DataView(body.buffer).getUint32(0, true)).toBe(owner.length);
    expect(new TextDecoder().decode(body.slice(4, 4 + owner.length))).toBe(owner);
    expect(calls).toEqual([['project_audio_write', body]]);
  });

  it('refuses an answer outside the byte window and passes host sentences unchanged', async () => {
    audioTransport.desktop = true;
    audioTransport.invoke = async () => new ArrayBuffer(11);
    await expect(openAudioStore('/p').readAudio('assets/audio/a.wav')).rejects.toThrow('Audio asset response is missing or exceeds byte limits.');
    audioTransport.invoke = () => Promise.reject('Another audio transfer is in progress.');
    await expect(openAudioStore('/p').readAudio('assets/audio/a.wav')).rejects.toThrow(new Error('Another audio transfer is in progress.'));
  });

  it('names the sound an export could not read from the project folder, and lets a cancelled read end as it is', async () => {
    audioTransport.desktop = true;
    audioTransport.invoke = () => Promise.reject('The file or folder no longer exists. It may have been moved, renamed or deleted.');
    const load = projectSoundLoader('/p/Pond.tvn');
    await expect(load('assets/audio/rain.wav', new AbortController().signal)).rejects.toThrow(
      'assets/audio/rain.wav could not be read: the file or folder no longer exists. It may have been moved, renamed or deleted.',
    );
    const stop = new AbortController();
    const reason = new Error('Export cancelled.');
    audioTransport.invoke = () => (stop.abort(reason), Promise.reject('The file or folder no longer exists. It may have been moved, renamed or deleted.'));
    await expect(load('assets/audio/rain.wav', stop.signal)).rejects.toThrow('The file or folder no longer exists.');
    // A file the user picked is taken before the folder is asked.
    const picked = new Blob([new Uint8Array(12)]);
    expect(await projectSoundLoader('/p/Pond.tvn', new Map([['assets/audio/rain.wav', picked]]))('assets/audio/rain.wav', stop.signal)).toBe(picked);
  });
});
