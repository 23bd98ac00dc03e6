// Assets: bitmaps, PCM16 WAV sounds and embedded TrueType fonts under
// "assets/", with their per-asset rules and project budgets.
import { decodeCanonicalBase64, decodeEmbeddedFont, validateTrueTypeFont } from './embeddedFont';
import { checkProjectPath } from './project';
import { isPlainArray, isPlainRecord } from '../base/plainData';
import { assertProject } from '../base/projectErrors';
import { isIntegerIn, type Asset, type FontAssetInfo } from './records';

const familyPattern = /^Tavrin Font [A-Za-z0-9][A-Za-z0-9 _-]{0,69}$/;
const FONT_BYTES_BUDGET = 2_097_152;
const PCM_BUDGET = 134_217_728;
const BITMAP_DATA_BUDGET = 8_000_000;
const PNG_PREFIX = 'data:image/png;base64,';
const PNG_SIGNATURE = 'iVBORw0KGgo';

function isName(value: unknown): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= 200;
}

/** The last four checked font data URLs with their decoded length. */
const recentFonts: { dataUrl: string; length: number }[] = [];

function decodedFontLength(dataUrl: string): number {
  const known = recentFonts.find((entry) => entry.dataUrl === dataUrl);
  if (known) return known.length;
  const bytes = decodeEmbeddedFont(dataUrl);
  validateTrueTypeFont(bytes);
  recentFonts.unshift({ dataUrl, length: bytes.length });
  recentFonts.length = Math.min(recentFonts.length, 4);
  return bytes.length;
}

/** "Tavrin Font " and 1 to 70 characters of the user's, starting with a letter or digit and never ending in white space. */
export function isProjectFontFamily(text: unknown): text is string {
  return typeof text === 'string' && familyPattern.test(text) && text === text.trim();
}

/** The rule the document gate applies to every font asset: metadata, and a payload that decodes to a valid face of `bytes` bytes. */
export function checkFontAssetInfo(font: unknown): asserts font is FontAssetInfo {
  if (
    !isPlainRecord(font) ||
    !isProjectFontFamily(font.family) ||
    !isName(font.name) ||
    !isIntegerIn(font.bytes, 28, 1_048_576)
  ) {
    throw new Error('Invalid embedded font metadata.');
  }
  if (font.dataUrl !== undefined && decodedFontLength(font.dataUrl as string) !== font.bytes) {
    throw new Error('Embedded font length does not match its bytes.');
  }
}

function pngDimensions(dataUrl: unknown): { width: number; height: number } | undefined {
  if (typeof dataUrl !== 'string' || dataUrl.length > 2_800_000 || !dataUrl.startsWith(PNG_PREFIX)) return undefined;
  const payload = dataUrl.slice(PNG_PREFIX.length);
  if (!payload.startsWith(PNG_SIGNATURE) || !/^[A-Za-z0-9+/]*={0,2}$/.test(payload) || payload.length < 32) return undefined;
  const head = decodeCanonicalBase64(payload.slice(0, 32));
  return head && pngHeaderSize(head);
}

const PNG_SIGNATURE_BYTES = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The width and height a PNG's header records, or undefined when the bytes do not start a PNG. */
export function pngHeaderSize(bytes: Uint8Array): { width: number; height: number } | undefined {
  if (bytes.length < 24 || PNG_SIGNATURE_BYTES.some((byte, index) => bytes[index] !== byte)) return undefined;
  const tag = String.fromCharCode(bytes[12], bytes[13], bytes[14], bytes[15]);
  if (tag !== 'IHDR') return undefined;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

function hasLocation(path: string, folder: string, extension: string): boolean {
  return path.startsWith(folder) && path.endsWith(extension);
}

/** The assets list with every per-asset rule and the font, sound and bitmap budgets. */
export function validateAssets(assets: unknown): Asset[] {
  assertProject(
    isPlainArray(assets) &&
      assets.every((asset) => isPlainRecord(asset) && typeof asset.id === 'string' && typeof asset.path === 'string'),
    'assets',
  );
  assertProject(assets.length <= 10_000, 'asset count');
  const ids = new Set<string>();
  const paths = new Set<string>();
  const families = new Set<string>();
  let fontBytes = 0;
  let pcmBytes = 0;
  let bitmapData = 0;
  for (const asset of assets as Asset[]) {
    assertProject(!ids.has(asset.id) && !paths.has(asset.path), 'duplicate asset');
    ids.add(asset.id);
    paths.add(asset.path);
    checkProjectPath(asset.path);
    assertProject(asset.path.startsWith('assets/'), 'asset location');
    const kinds = [asset.bitmap, asset.audio, asset.font].filter((kind) => kind !== undefined).length;
    assertProject(kinds <= 1, 'ambiguous asset type');
    if (asset.font !== undefined) {
      assertProject(hasLocation(asset.path, 'assets/fonts/', '.json'), 'font location');
      checkFontAssetInfo(asset.font);
      const family = asset.font.family.toLowerCase();
      assertProject(!families.has(family), 'duplicate embedded font family');
      families.add(family);
      fontBytes += asset.font.bytes;
      assertProject(fontBytes <= FONT_BYTES_BUDGET, 'embedded font project budget');
    } else if (asset.audio !== undefined) {
      const audio = asset.audio as unknown;
      assertProject(
        isPlainRecord(audio) && isName(audio.name) && audio.format === 'pcm16-wav',
        'audio identity/format',
      );
      assertProject(hasLocation(asset.path, 'assets/audio/', '.wav'), 'audio location');
      const record = audio as Record<string, unknown>;
      assertProject(
        isIntegerIn(record.sampleRate, 8_000, 192_000) &&
          (record.channels === 1 || record.channels === 2) &&
          Number.isSafeInteger(record.frames) &&
          (record.frames as number) > 0,
        'audio metadata',
      );
      pcmBytes += (record.frames as number) * (record.channels as number) * 4;
      assertProject(pcmBytes <= PCM_BUDGET, 'audio project PCM budget');
    } else if (asset.bitmap !== undefined) {
      const bitmap = asset.bitmap as unknown;
      assertProject(isPlainRecord(bitmap) && isName(bitmap.name), 'bitmap name');
      const record = bitmap as Record<string, unknown>;
      assertProject(
        isIntegerIn(record.width, 1, 4096) &&
          isIntegerIn(record.height, 1, 4096) &&
          (record.width as number) * (record.height as number) <= 16_000_000,
        'bitmap dimensions',
      );
      assertProject(hasLocation(asset.path, 'assets/bitmaps/', '.json'), 'bitmap location');
      if (record.dataUrl !== undefined) {
        const size = pngDimensions(record.dataUrl);
        assertProject(size !== undefined, 'bitmap PNG payload');
        assertProject(size.width === record.width && size.height === record.height, 'bitmap PNG dimensions');
        bitmapData += (record.dataUrl as string).length;
      }
    }
  }
  assertProject(bitmapData <= BITMAP_DATA_BUDGET, 'bitmap project budget');
  return assets as Asset[];
}
