// TrueType validation and payloads on real fonts from Debian's font packages
// (fonts-dejavu-core, fonts-dejavu-extra, fonts-liberation2 and
// fonts-urw-base35, installed by scripts/test) and on files made broken from them.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { checkFontAssetInfo, isProjectFontFamily } from '../document/assets';
import { decodeEmbeddedFont, encodeEmbeddedFont, validateTrueTypeFont } from '../document/embeddedFont';

const system = (path: string) => new Uint8Array(readFileSync(`/usr/share/fonts/${path}`));
const dejavu = system('truetype/dejavu/DejaVuSans-Bold.ttf');

/** A copy of a font with its table directory entry `tag` changed by `change(view, entryOffset)`. */
function withEntry(bytes: Uint8Array, tag: string, change: (view: DataView, entry: number) => void): Uint8Array {
  const copy = new Uint8Array(bytes);
  const view = new DataView(copy.buffer);
  for (let i = 0; i < view.getUint16(4); i += 1) {
    const entry = 12 + 16 * i;
    if (String.fromCharCode(...copy.subarray(entry, entry + 4)) === tag) {
      change(view, entry);
      return copy;
    }
  }
  throw new Error(`No ${tag} table`);
}

const tableOf = (bytes: Uint8Array, tag: string) => validateTrueTypeFont(bytes).get(tag)!;
const withFsType = (fsType: number) => {
  const copy = new Uint8Array(dejavu);
  new DataView(copy.buffer).setUint16(tableOf(dejavu, 'OS/2').offset + 8, fsType);
  return copy;
};
const renamed = (tag: string) => withEntry(dejavu, tag, (view, entry) => view.setUint32(entry, 0x7a7a7a7a));

const padded = (length: number) => {
  const bytes = new Uint8Array(length);
  bytes.set(dejavu);
  return bytes;
};

describe('TrueType validation', () => {
  it.each<[string, () => Uint8Array]>([
    ['DejaVu Sans Bold', () => dejavu],
    ['DejaVu Serif', () => system('truetype/dejavu/DejaVuSerif.ttf')],
    ['DejaVu Sans Mono', () => system('truetype/dejavu/DejaVuSansMono.ttf')],
    ['Liberation Sans', () => system('truetype/liberation2/LiberationSans-Regular.ttf')],
    ['Liberation Serif Bold Italic', () => system('truetype/liberation2/LiberationSerif-BoldItalic.ttf')],
    ['Liberation Mono', () => system('truetype/liberation2/LiberationMono-Regular.ttf')],
    ['installable embedding, no subsetting (256)', () => withFsType(256)],
    ['editable embedding, no subsetting (264)', () => withFsType(264)],
    ['editable embedding (8)', () => withFsType(8)],
    ['a face padded to exactly 1 MiB', () => padded(1_048_576)],
    ['an empty optional table', () => withEntry(dejavu, 'GPOS', (view, entry) => view.setUint32(entry + 12, 0))],
  ])('accepts %s', (_name, bytes) => {
    const tables = validateTrueTypeFont(bytes());
    expect(tables.get('glyf')!.length).toBeGreaterThan(0);
  });

  it.each<[string, () => Uint8Array, string]>([
    ['an OpenType face with CFF outlines (URW C059)', () => system('opentype/urw-base35/C059-Roman.otf'), 'Import a single TrueType (.ttf) font.'],
    ['print and preview permissions (DejaVu Math TeX Gyre)', () => system('truetype/dejavu/DejaVuMathTeXGyre.ttf'), 'Font permissions must allow installable or editable embedding of outlines.'],
    ['a 27-byte file', () => dejavu.slice(0, 27), 'A TrueType font must be no larger than 1 MiB.'],
    ['a file of 1 MiB and one byte', () => padded(1_048_577), 'A TrueType font must be no larger than 1 MiB.'],
    ['a file truncated inside its tables', () => dejavu.slice(0, 4096), 'Invalid TrueType table directory.'],
    ['a file truncated inside its directory', () => dejavu.slice(0, 100), 'Invalid TrueType table directory.'],
    ['the Apple version tag', () => { const copy = new Uint8Array(dejavu); copy.set([0x74, 0x72, 0x75, 0x65]); return copy; }, 'Import a single TrueType (.ttf) font.'],
    ['a font collection', () => { const copy = new Uint8Array(dejavu); copy.set([0x74, 0x74, 0x63, 0x66]); return copy; }, 'Import a single TrueType (.ttf) font.'],
    ['no tables', () => { const copy = new Uint8Array(dejavu); copy.set([0, 0], 4); return copy; }, 'Invalid TrueType table directory.'],
    ['a table at an offset that is not a multiple of 4', () => withEntry(dejavu, 'name', (view, entry) => view.setUint32(entry + 8, view.getUint32(entry + 8) + 1)), 'Invalid TrueType table directory.'],
    ['a table ending beyond the file', () => withEntry(dejavu, 'name', (view, entry) => view.setUint32(entry + 12, dejavu.length)), 'Invalid TrueType table directory.'],
    ['a table inside the directory', () => withEntry(dejavu, 'name', (view, entry) => view.setUint32(entry + 8, 12)), 'Invalid TrueType table directory.'],
    ['a tag given twice', () => withEntry(dejavu, 'name', (view, entry) => view.setUint32(entry, 0x676c7966)), 'Invalid TrueType table directory.'],
    ['two tables sharing bytes', () => withEntry(dejavu, 'name', (view, entry) => view.setUint32(entry + 8, tableOf(dejavu, 'head').offset)), 'TrueType tables overlap.'],
    ['no loca table', () => renamed('loca'), 'The font lacks a required TrueType table.'],
    ['no OS/2 table', () => renamed('OS/2'), 'The font does not declare embedding permissions.'],
    ['restricted embedding (2)', () => withFsType(2), 'Font permissions must allow installable or editable embedding of outlines.'],
    ['preview and print embedding (4)', () => withFsType(4), 'Font permissions must allow installable or editable embedding of outlines.'],
    ['bitmap embedding only (512)', () => withFsType(512), 'Font permissions must allow installable or editable embedding of outlines.'],
    ['editable bitmap embedding only (520)', () => withFsType(520), 'Font permissions must allow installable or editable embedding of outlines.'],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => validateTrueTypeFont(bytes())).toThrow(message);
    expect(() => encodeEmbeddedFont(bytes())).toThrow(message);
  });
});

describe('embedded font payloads', () => {
  const small = system('truetype/dejavu/DejaVuSansMono-Bold.ttf');
  const payload = encodeEmbeddedFont(small);

  it('round-trips a face through its payload', () => {
    expect(payload.startsWith('data:font/ttf;base64,')).toBe(true);
    const decoded = decodeEmbeddedFont(payload);
    expect(decoded.length).toBe(small.length);
    expect(decoded.every((byte, index) => byte === small[index])).toBe(true);
  });

  const body = payload.slice('data:font/ttf;base64,'.length);
  it.each<[string, unknown]>([
    ['a line break', `data:font/ttf;base64,${body.slice(0, 76)}\n${body.slice(76)}`],
    ['missing padding', 'data:font/ttf;base64,QUJDRA'],
    ['the URL-safe alphabet', `data:font/ttf;base64,${'-_'.repeat(2)}`],
    ['stray bits in the last character', 'data:font/ttf;base64,QUJDRB=='],
    ['another prefix', `data:font/otf;base64,${body}`],
    ['an empty body', 'data:font/ttf;base64,'],
    ['a number', 12],
    ['a payload above 1,398,125 characters', `data:font/ttf;base64,${'A'.repeat(1_398_108)}`],
  ])('refuses %s', (_name, value) => {
    expect(() => decodeEmbeddedFont(value)).toThrow('Invalid embedded TrueType payload.');
  });

  it.each<[string, unknown, string | null]>([
    ['a saved asset without payload', { name: 'a.ttf', family: 'Tavrin Font A', bytes: 100 }, null],
    ['an asset with its payload', { name: 'a.ttf', family: 'Tavrin Font A', bytes: small.length, dataUrl: payload }, null],
    ['a payload of another length', { name: 'a.ttf', family: 'Tavrin Font A', bytes: small.length - 1, dataUrl: payload }, 'Embedded font length does not match its bytes.'],
    ['a payload of a refused face', { name: 'a.ttf', family: 'Tavrin Font A', bytes: 100, dataUrl: `data:font/ttf;base64,${btoa('x'.repeat(99))}` }, 'Import a single TrueType (.ttf) font.'],
    ['a family without the prefix', { name: 'a.ttf', family: 'Serif', bytes: 100 }, 'Invalid embedded font metadata.'],
    ['an empty name', { name: '', family: 'Tavrin Font A', bytes: 100 }, 'Invalid embedded font metadata.'],
    ['27 bytes', { name: 'a.ttf', family: 'Tavrin Font A', bytes: 27 }, 'Invalid embedded font metadata.'],
    ['no record', null, 'Invalid embedded font metadata.'],
  ])('checks %s', (_name, info, message) => {
    if (message === null) expect(() => checkFontAssetInfo(info)).not.toThrow();
    else expect(() => checkFontAssetInfo(info)).toThrow(message);
  });

  it.each<[string, boolean]>([
    ['Tavrin Font A', true],
    [`Tavrin Font ${'a'.repeat(70)}`, true],
    [`Tavrin Font ${'a'.repeat(71)}`, false],
    ['Tavrin Font My_Face-2', true],
    ['Tavrin Font -Face', false],
    ['Tavrin Font _Face', false],
    ['Tavrin Font Face ', false],
    ['Tavrin Font ', false],
    ['Tavrin Font Fa.ce', false],
  ])('the project family rule on %j', (family, expected) => {
    expect(isProjectFontFamily(family)).toBe(expected);
  });
});
