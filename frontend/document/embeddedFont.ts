// Embedded TrueType fonts: the data URL form and the font file checks.

const FONT_PREFIX = 'data:font/ttf;base64,';
const MAX_DATA_URL = 1_398_125;
const base64Pattern = /^[A-Za-z0-9+/]*={0,2}$/;

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 8_192;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

/** Strict base64 decoding: the text must re-encode to itself. Answers undefined when it does not. */
export function decodeCanonicalBase64(text: string): Uint8Array | undefined {
  if (!base64Pattern.test(text) || text.length % 4 !== 0) return undefined;
  let bytes: Uint8Array;
  try {
    bytes = base64ToBytes(text);
  } catch {
    return undefined;
  }
  return bytesToBase64(bytes) === text ? bytes : undefined;
}

export function decodeEmbeddedFont(dataUrl: unknown): Uint8Array {
  if (typeof dataUrl !== 'string' || dataUrl.length > MAX_DATA_URL || !dataUrl.startsWith(FONT_PREFIX)) {
    throw new Error('Invalid embedded TrueType payload.');
  }
  const body = dataUrl.slice(FONT_PREFIX.length);
  const bytes = body === '' ? undefined : decodeCanonicalBase64(body);
  if (!bytes) throw new Error('Invalid embedded TrueType payload.');
  return bytes;
}

/** The payload of a TrueType file: validated first, then base64 behind the font data URL prefix. */
export function encodeEmbeddedFont(bytes: Uint8Array): string {
  validateTrueTypeFont(bytes);
  return FONT_PREFIX + bytesToBase64(bytes);
}

export type TrueTypeTables = Map<string, { offset: number; length: number }>;

const REQUIRED_TABLES = ['head', 'maxp', 'cmap', 'loca', 'glyf', 'name', 'hhea', 'hmtx'];
const ALLOWED_PERMISSIONS = new Set([0, 8, 256, 264]);

/** The table map of a single TrueType face whose permissions allow embedding its outlines; throws the first check that fails. */
export function validateTrueTypeFont(bytes: Uint8Array): TrueTypeTables {
  if (bytes.length < 28 || bytes.length > 1_048_576) throw new Error('A TrueType font must be no larger than 1 MiB.');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(0) !== 0x00010000) throw new Error('Import a single TrueType (.ttf) font.');
  const count = view.getUint16(4);
  const directoryEnd = 12 + 16 * count;
  if (count === 0 || directoryEnd > bytes.length) throw new Error('Invalid TrueType table directory.');
  const tables: TrueTypeTables = new Map();
  for (let i = 0; i < count; i += 1) {
    const entry = 12 + 16 * i;
    const tag = String.fromCharCode(bytes[entry], bytes[entry + 1], bytes[entry + 2], bytes[entry + 3]);
    const offset = view.getUint32(entry + 8);
    const length = view.getUint32(entry + 12);
    if (tables.has(tag) || offset % 4 !== 0 || offset < directoryEnd || offset + length > bytes.length) {
      throw new Error('Invalid TrueType table directory.');
    }
    tables.set(tag, { offset, length });
  }
  const ranges = [...tables.values()].filter((table) => table.length > 0).sort((a, b) => a.offset - b.offset);
  for (let i = 1; i < ranges.length; i += 1) {
    if (ranges[i].offset < ranges[i - 1].offset + ranges[i - 1].length) throw new Error('TrueType tables overlap.');
  }
  if (!REQUIRED_TABLES.every((tag) => (tables.get(tag)?.length ?? 0) > 0)) {
    throw new Error('The font lacks a required TrueType table.');
  }
  const os2 = tables.get('OS/2');
  if (!os2 || os2.length < 10) throw new Error('The font does not declare embedding permissions.');
  if (!ALLOWED_PERMISSIONS.has(view.getUint16(os2.offset + 8))) {
    throw new Error('Font permissions must allow installable or editable embedding of outlines.');
  }
  return tables;
}
