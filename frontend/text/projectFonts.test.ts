import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { encodeEmbeddedFont } from '../document/embeddedFont';
import type { Asset, FontAssetInfo } from '../document/records';
import { proposedFamilyName } from './EmbedFontDialog';
import { createProjectFontRegistrar, importFontFile, projectFontsKey, waitForProjectFonts } from './projectFonts';

const mono = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf'));
const fileOf = (name: string, bytes: Uint8Array, size = bytes.length) => ({
  name,
  size,
  arrayBuffer: async () => bytes.slice().buffer,
});
const accept = async () => undefined;

describe('importing a font file', () => {
  it('answers a font asset with the payload, after loading the face once', async () => {
    const load = vi.fn(accept);
    const asset = await importFontFile(fileOf('DejaVu.TTF', mono), 'Mono', 'f1', load);
    expect(asset).toEqual({
      id: 'f1',
      path: 'assets/fonts/f1.json',
      font: { name: 'DejaVu.TTF', family: 'Tavrin Font Mono', bytes: mono.length, dataUrl: encodeEmbeddedFont(mono) },
    });
    expect(load).toHaveBeenCalledTimes(1);
  });

  it.each<[string, ReturnType<typeof fileOf>, string, string]>([
    ['another extension', fileOf('face.otf', mono), 'Face', 'Import a single TrueType (.ttf) font.'],
    ['an empty file', fileOf('face.ttf', new Uint8Array(0)), 'Face', 'A TrueType font must be no larger than 1 MiB.'],
    ['a file above 1 MiB', fileOf('face.ttf', mono, 1_048_577), 'Face', 'A TrueType font must be no larger than 1 MiB.'],
    ['a family starting with a hyphen', fileOf('face.ttf', mono), '-Face', 'Use letters, digits, spaces, hyphens or underscores for the project family.'],
    ['a family with a dot', fileOf('face.ttf', mono), 'Fa.ce', 'Use letters, digits, spaces, hyphens or underscores for the project family.'],
    ['a file that shrank while read', fileOf('face.ttf', mono, mono.length + 4), 'Face', 'The selected font file changed during import.'],
    ['a file that is no TrueType face', fileOf('face.ttf', new Uint8Array(100)), 'Face', 'Import a single TrueType (.ttf) font.'],
  ])('refuses %s and loads nothing', async (_name, file, family, message) => {
    const load = vi.fn(accept);
    await expect(importFontFile(file, family, 'f1', load)).rejects.toThrow(message);
    expect(load).not.toHaveBeenCalled();
  });

  it("passes the page's refusal of the face through", async () => {
    await expect(importFontFile(fileOf('face.ttf', mono), 'Face', 'f1', async () => Promise.reject(new Error('A network error occurred.')))).rejects.toThrow(
      'A network error occurred.',
    );
  });

  it.each<[string, string]>([
    ['DejaVuSans-Bold.ttf', 'DejaVuSans-Bold'],
    ['My Font (v2).TTF', 'My Font  v2'],
    [' spaced .ttf', 'spaced'],
    [`${'x'.repeat(80)}.ttf`, 'x'.repeat(70)],
    ['face.ttf.bak', 'face ttf bak'],
  ])('proposes a family name for %j', (fileName, expected) => {
    expect(proposedFamilyName(fileName)).toBe(expected);
  });
});

const info = (family: string, dataUrl?: string): FontAssetInfo => ({ name: `${family}.ttf`, family, bytes: 100, ...(dataUrl ? { dataUrl } : {}) });
const asset = (id: string, font?: FontAssetInfo): Asset => ({ id, path: `assets/fonts/${id}.json`, ...(font ? { font } : {}) });

describe('the project fonts key', () => {
  it('lists the font parts that carry a payload, in asset order', () => {
    const a = info('Tavrin Font A', 'data:font/ttf;base64,AAAA');
    const b = info('Tavrin Font B', 'data:font/ttf;base64,BBBB');
    expect(projectFontsKey([asset('1', b), asset('2', info('Tavrin Font C')), asset('3'), asset('4', a)])).toBe(JSON.stringify([b, a]));
    expect(projectFontsKey([asset('2', info('Tavrin Font C'))])).toBe('[]');
  });
});

describe('waiting for project fonts', () => {
  afterEach(() => vi.useRealTimers());

  it('completes with the registration, and fails with the abort reason or after 60 s', async () => {
    await expect(waitForProjectFonts(Promise.resolve(), new AbortController().signal)).resolves.toBeUndefined();
    const aborted = new AbortController();
    aborted.abort(new Error('Closed.'));
    await expect(waitForProjectFonts(Promise.resolve(), aborted.signal)).rejects.toThrow('Closed.');
    const later = new AbortController();
    const waiting = waitForProjectFonts(new Promise(() => {}), later.signal);
    later.abort(new Error('Stopped.'));
    await expect(waiting).rejects.toThrow('Stopped.');
    vi.useFakeTimers();
    const slow = waitForProjectFonts(new Promise(() => {}), new AbortController().signal);
    vi.advanceTimersByTime(60_000);
    await expect(slow).rejects.toThrow('Project fonts took too long to load.');
  });
});

describe('registering the project faces', () => {
  class FakeSet {
    faces = new Set<FontFace>();
    add(face: FontFace) {
      this.faces.add(face);
    }
    delete(face: FontFace) {
      this.faces.delete(face);
    }
    has(face: FontFace) {
      return this.faces.has(face);
    }
  }
  const face = (family: string) => ({ family, status: 'loaded' }) as FontFace;
  const setUp = (load = async (font: FontAssetInfo) => face(font.family)) => {
    const fontSet = new FakeSet();
    const repaint = vi.fn();
    const report = vi.fn();
    const registrar = createProjectFontRegistrar({ fontSet: () => fontSet as never, load, repaint, report });
    return { fontSet, repaint, report, registrar };
  };
  const a = asset('a', info('Tavrin Font A', 'data:font/ttf;base64,AAAA'));
  const b = asset('b', info('Tavrin Font B', 'data:font/ttf;base64,BBBB'));

  it('adds every listed face and repaints; a new key retires the old faces', async () => {
    const { fontSet, repaint, registrar } = setUp();
    const first = registrar.update([a, b])!;
    await first.ready;
    expect([...fontSet.faces].map((f) => f.family)).toEqual(['Tavrin Font A', 'Tavrin Font B']);
    expect(() => first.check()).not.toThrow();
    expect(repaint).toHaveBeenCalledTimes(1);
    expect(registrar.update([a, b])).toBe(first);
    expect(registrar.update([asset('c')])).toBeUndefined();
    expect(fontSet.faces.size).toBe(0);
    expect(repaint).toHaveBeenCalledTimes(2);
    expect(() => first.check()).toThrow('Project font resources changed. Reopen Test Movie.');
  });

  it('adds nothing when retired while its faces load', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { fontSet, report, registrar } = setUp(async (font) => (await gate, face(font.family)));
    const first = registrar.update([a])!;
    registrar.update([b]);
    release();
    await expect(first.ready).rejects.toThrow('Project fonts changed during loading.');
    expect([...fontSet.faces].map((f) => f.family)).toEqual(['Tavrin Font B']);
    expect(report).not.toHaveBeenCalled();
  });

  it('fails its check when a face left the font set, and reports a load failure in the status line', async () => {
    const { fontSet, registrar } = setUp();
    const first = registrar.update([a])!;
    await first.ready;
    fontSet.faces.clear();
    expect(() => first.check()).toThrow('Project font resources changed. Reopen Test Movie.');

    const failing = setUp(async () => Promise.reject(new Error('Missing bytes for Tavrin Font A.')));
    await expect(failing.registrar.update([a])!.ready).rejects.toThrow('Missing bytes for Tavrin Font A.');
    expect(failing.report).toHaveBeenCalledWith('Project fonts could not load: Missing bytes for Tavrin Font A.');
    expect(failing.fontSet.faces.size).toBe(0);
  });
});
