// The web folder: its name, its files, the record's escaping of hostile
// document text, the soundtrack checks, and publishing to the desktop host or
// as a downloaded ZIP.
import { inflateRawSync } from 'node:zlib';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Project } from '../document/records';
import { canonicalWavHeader } from '../sound/wavCodec';
import { box, document, layer } from '../presentation/fixtures/presentationFixtures';
import { globalAssignment, scriptJson } from './htmlPage';
import { buildWebFolderFiles } from './htmlPlayer';
import { checkSoundtrack } from './htmlSoundtrack';
import { storedZip } from './storedZip';
import { publishWebFolder, webFolderName, webFolderPlatform } from './webFolder';
import { htmlExportName } from './htmlExportRunners';

/** A 1 × 1 PNG. */
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const HOSTILE = '</script><script>alert(1)</script>\u2028\u2029<!--';

/** One bitmap drawn, one unused, every text field of the document hostile. */
function project(): Project {
  const picture = { ...box('p', '#000000'), bitmap: { assetId: 'used', x: 0, y: 0, width: 10, height: 10 } };
  const text = { ...box('t', '#000000'), kind: 'text' as const, text: { content: HOSTILE, font: 'serif', size: 12, bold: false, italic: false, align: 'left' as const, runs: [{ start: 0, end: 2, style: { color: '#ff0000' } }] } };
  const made = document([{ ...layer('art', [{ frame: 0, shapes: [picture, text] }]), name: HOSTILE }], [], 4);
  made.frameLabels = [{ frame: 1, name: HOSTILE }];
  const png = (name: string) => ({ name, width: 1, height: 1, dataUrl: `data:image/png;base64,${PIXEL}` });
  made.assets = [
    { id: 'spare', path: 'assets/bitmaps/spare.json', bitmap: png('spare.png') },
    { id: 'used', path: 'assets/bitmaps/used.json', bitmap: png(`${HOSTILE}.png`) },
  ];
  return made;
}

/** A WAV of the project's four frames at 10 fps and 48 kHz, `change` samples longer. */
function wav(change = 0): Uint8Array {
  const frames = 19_200 + change;
  const bytes = new Uint8Array(44 + frames * 2);
  bytes.set(canonicalWavHeader(1, 48_000, frames));
  return bytes;
}

afterEach(() => vi.restoreAllMocks());

describe('the web folder', () => {
  it.each([
    ['  ', 'animation-web'],
    ['My  big film', 'My-big-film-web'],
    ['a'.repeat(80), `${'a'.repeat(70)}-web`],
  ])('names the folder of “%s” %s', (name, folder) => {
    expect(webFolderName(name)).toBe(folder);
  });

  it.each([
    [{ name: 'Trip: day/2', remembered: false }, 'Trip_ day_2'],
    [{ name: 'Trip', remembered: true }, 'Trip-remembered'],
  ])('names the export of %o %s', (settings, name) => {
    expect(htmlExportName(settings)).toBe(name);
  });

  it('writes each drawn bitmap as a file the record names, with its data in the local-media map', { timeout: 60_000 }, () => {
    const files = buildWebFolderFiles(project(), null, 'shrink');
    expect([...files.keys()]).toEqual(['index.html', 'assets/images/image-1.png', 'data/animation.js', 'scripts/player.js', 'data/local-media.js']);
    expect(Buffer.from(files.get('assets/images/image-1.png') as Uint8Array).toString('base64')).toBe(PIXEL);
    const record = JSON.parse((files.get('data/animation.js') as string).slice('globalThis.animation='.length, -2));
    expect(record.sources).toEqual({ used: 'assets/images/image-1.png' });
    expect(record.assets.map((asset: { bitmap: { dataUrl?: string } }) => asset.bitmap.dataUrl)).toEqual([undefined, undefined]);
    expect(record.layers[0].name).toBe(HOSTILE);
    const local = files.get('data/local-media.js') as string;
    expect(local).toMatch(/^globalThis\.localMedia=\{"assets\/images\/image-1\.png":"data:image\/png;base64,[^"]+"\};\n$/);
    const page = files.get('index.html') as string;
    expect(page).toContain('<main class="web-stage"><canvas width="100" height="100" aria-label="Animation"></canvas></main>');
    expect(page).toContain('<script defer src="data/animation.js"></script>\n<script defer src="scripts/player.js"></script>');
    expect(page).toContain('width:min(100px,100cqw,calc(100cqh * 100 / 100))');
  });

  it('has no local-media script without media', { timeout: 60_000 }, () => {
    const plain = document([layer('art', [{ frame: 0, shapes: [box('s', '#ff0000')] }])], [], 4);
    expect([...buildWebFolderFiles(plain, null, 'fit').keys()]).toEqual(['index.html', 'data/animation.js', 'scripts/player.js']);
  });

  it('puts a WAV soundtrack behind a disabled play button', { timeout: 60_000 }, () => {
    const files = buildWebFolderFiles(project(), { format: 'wav', bytes: wav() }, 'fit');
    expect(files.get('assets/audio/soundtrack.wav')).toEqual(wav());
    expect(files.get('index.html')).toContain('<button type="button" disabled>Play animation</button>\n<audio hidden preload="auto" loop src="assets/audio/soundtrack.wav"></audio>');
  });
});

describe('inline JSON of exported pages', () => {
  it('escapes every “<” and the line and paragraph separators, and reads back the same', () => {
    const value = { name: HOSTILE, runs: [HOSTILE] };
    const text = scriptJson(value);
    expect(text).not.toMatch(/[<\u2028\u2029]/);
    expect(JSON.parse(text)).toEqual(value);
    expect(globalAssignment('animation', 1)).toBe('globalThis.animation=1;\n');
  });
});

describe('the soundtrack', () => {
  it.each([
    ['one sample short', { format: 'wav' as const, bytes: wav(-1) }, 'Replay WAV does not match the recorded timeline.'],
    ['one sample long', { format: 'wav' as const, bytes: wav(1) }, 'Replay WAV does not match the recorded timeline.'],
    ['a header only', { format: 'wav' as const, bytes: wav().subarray(0, 44) }, 'Invalid replay WAV byte size.'],
    ['Ogg without its signature', { format: 'opus' as const, bytes: new Uint8Array(60) }, 'Invalid HTML Ogg Opus soundtrack.'],
    ['an unknown format', { format: 'mp3' as never, bytes: wav() }, 'Invalid HTML audio format.'],
  ])('refuses %s', (_name, soundtrack, message) => {
    expect(() => checkSoundtrack({ duration: 4, fps: 10 }, soundtrack)).toThrow(message);
  });

  it('takes exactly the timeline’s samples', () => {
    expect(() => checkSoundtrack({ duration: 4, fps: 10 }, { format: 'wav', bytes: wav() })).not.toThrow();
  });
});

describe('publishing', () => {
  const files = () =>
    new Map<string, string | Uint8Array>([
      ['index.html', '<!DOCTYPE html>é'],
      ['assets/images/image-1.png', new Uint8Array([1, 2, 3])],
    ]);

  it('sends the files to the desktop host, text as text and media as base64', async () => {
    vi.spyOn(webFolderPlatform, 'desktop', 'get').mockReturnValue(true);
    const write = vi.spyOn(webFolderPlatform, 'write').mockResolvedValue('/home/me/My-film-web');
    const steps: number[] = [];
    expect(await publishWebFolder(' My film ', files(), (done) => steps.push(done))).toBe(true);
    expect(write).toHaveBeenCalledWith('My-film-web', [{ path: 'index.html', text: '<!DOCTYPE html>é' }, { path: 'assets/images/image-1.png', base64: 'AQID' }]);
    expect(steps).toEqual([1, 2]);
    write.mockResolvedValue(null);
    expect(await publishWebFolder('My film', files(), () => undefined)).toBe(false);
  });

  it('downloads a ZIP of the folder in a browser, and nothing once cancelled', async () => {
    vi.spyOn(webFolderPlatform, 'desktop', 'get').mockReturnValue(false);
    const download = vi.spyOn(webFolderPlatform, 'download').mockImplementation(() => undefined);
    expect(await publishWebFolder('', files(), () => undefined)).toBe(true);
    const [bytes, name] = download.mock.calls[0];
    expect(name).toBe('animation-web.zip');
    expect(unzip(bytes)).toEqual({ 'animation-web/index.html': '<!DOCTYPE html>é', 'animation-web/assets/images/image-1.png': '\x01\x02\x03' });
    const abort = new AbortController();
    abort.abort(new Error('Stopped.'));
    await expect(publishWebFolder('', files(), () => undefined, abort.signal)).rejects.toThrow('Stopped.');
    expect(download).toHaveBeenCalledTimes(1);
  });
});

/** The entries of a ZIP read through its central directory. */
function unzip(bytes: Uint8Array): Record<string, string> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = bytes.length - 22;
  expect(view.getUint32(end, true)).toBe(0x06054b50);
  const entries: Record<string, string> = {};
  let at = view.getUint32(end + 16, true);
  for (let i = 0; i < view.getUint16(end + 10, true); i += 1) {
    const nameLength = view.getUint16(at + 28, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    const local = view.getUint32(at + 42, true);
    const size = view.getUint32(at + 20, true);
    const start = local + 30 + view.getUint16(local + 26, true);
    const data = bytes.subarray(start, start + size);
    entries[name] = view.getUint16(at + 10, true) === 8 ? inflateRawSync(data).toString('latin1') : new TextDecoder('latin1').decode(data);
    if (name.endsWith('.html')) entries[name] = new TextDecoder().decode(data);
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  return entries;
}

it('stores entries that unzip back', () => {
  expect(unzip(storedZip([{ path: 'a.txt', bytes: new Uint8Array([104, 105]) }]))).toEqual({ 'a.txt': 'hi' });
});
