import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import { unsupportedAudioKind } from './audioFileKind';
import { prepareAudioImport } from './audioImport';

let folder = '';
const made = new Map<string, Uint8Array>();

/** Debian's ffmpeg encodes a short tone into `name`, whose extension picks the container. */
function ffmpeg(name: string, ...codec: string[]) {
  const path = join(folder, name);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=44100:duration=0.2', '-ac', '2', ...codec, path]);
  made.set(name, new Uint8Array(readFileSync(path)));
}
const file = (name: string) => made.get(name)!.slice();
const fileOf = (bytes: Uint8Array) => ({ size: bytes.byteLength, arrayBuffer: async () => bytes.slice().buffer });

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'tavrin-audio-kinds-'));
  ffmpeg('tone.flac', '-c:a', 'flac');
  ffmpeg('tone.m4a', '-c:a', 'aac');
  ffmpeg('tone.aac', '-c:a', 'aac', '-f', 'adts');
  ffmpeg('tone.ogg', '-c:a', 'libvorbis');
  ffmpeg('tone.aiff', '-c:a', 'pcm_s16be');
  ffmpeg('tone.mp3', '-c:a', 'libmp3lame');
  ffmpeg('tone.opus', '-c:a', 'libopus');
  ffmpeg('tone.wav', '-c:a', 'pcm_s16le');
}, 60_000);
afterAll(() => rmSync(folder, { recursive: true, force: true }));

describe('sound files of kinds the editor does not import', () => {
  it.each([
    ['a FLAC file', 'tone.flac', 'song.flac', 'This is FLAC audio. Import MP3, Ogg Opus or 16-bit PCM WAV.'],
    ['an M4A file', 'tone.m4a', 'song.m4a', 'This is M4A (MPEG-4) audio. Import MP3, Ogg Opus or 16-bit PCM WAV.'],
    ['a raw AAC stream', 'tone.aac', 'song.aac', 'This is AAC audio. Import MP3, Ogg Opus or 16-bit PCM WAV.'],
    ['an Ogg Vorbis file', 'tone.ogg', 'song.ogg', 'This is Ogg Vorbis audio. Import MP3, Ogg Opus or 16-bit PCM WAV.'],
    ['an AIFF file', 'tone.aiff', 'song.aiff', 'This is AIFF audio. Import MP3, Ogg Opus or 16-bit PCM WAV.'],
    ['a FLAC file named as a WAV', 'tone.flac', 'song.wav', 'This is FLAC audio. Import MP3, Ogg Opus or 16-bit PCM WAV.'],
  ])('names %s made by ffmpeg and what is imported instead', async (_case, made, name, message) => {
    await expect(prepareAudioImport(createProject('Sound'), fileOf(file(made)), name)).rejects.toThrow(message);
  });

  it.each(['tone.mp3', 'tone.opus', 'tone.wav'])('leaves %s made by ffmpeg to its own decoder', (made) => {
    expect(unsupportedAudioKind(file(made))).toBeNull();
  });

  it('names FLAC behind an ID3 tag, and leaves unknown bytes to the WAV decoder', () => {
    const tagged = new Uint8Array([0x49, 0x44, 0x33, 3, 0, 0, 0, 0, 0, 2, 0, 0, ...file('tone.flac')]);
    expect(unsupportedAudioKind(tagged)).toBe('FLAC');
    expect(unsupportedAudioKind(new Uint8Array(64).fill(0xff))).toBeNull();
  });
});
