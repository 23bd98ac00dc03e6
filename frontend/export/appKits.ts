// App build kits: the document's one-file player page packed into a
// ready-to-build project for a stand-alone app (Windows desktop, Android, or
// iPhone and iPad), with a title, a file stem and a stable identifier derived
// from the document, an icon and build instructions. Nothing is built or
// signed here; the kit is a ZIP the user builds with the platform's tools.
import type { Project } from '../document/records';
import { buildHtmlPlayer } from './htmlPlayer';
import { androidKitFiles, iosKitFiles, windowsKitFiles, type KitFiles, type PreparedApp } from './appKitTemplates';

export { APP_ID_PREFIX, APP_POLICY } from './appKitTemplates';
import { documentHasSound } from './soundNotice';
import { ZipArchiveWriter } from './zipArchive';

export type AppKind = 'windows' | 'android' | 'ios';

/** The document name without control characters, trimmed, at most 100 characters; "Tavrin animation" when nothing is left. */
export function appTitle(name: string): string {
  const title = name.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').trim().slice(0, 100).trim();
  return title === '' ? 'Tavrin animation' : title;
}

/** The title with each run of characters other than ASCII letters, digits, "_" and "-" as one "-", at most 64 characters. */
export function appStem(title: string): string {
  const stem = title.replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 64);
  return stem === '' ? 'tavrin-animation' : stem;
}

/** The first 16 bytes of the SHA-256 digest of the document's id, as 32 lower-case hexadecimal digits. */
export async function appDigest(id: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(id)));
  return [...digest.subarray(0, 16)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

const INLINE_SCRIPT = /<script>([\s\S]*)<\/script>/;

/** The page with its inline script moved out to "player.js", and that script. */
export function splitPlayerPage(page: string): { page: string; script: string } {
  const match = INLINE_SCRIPT.exec(page);
  if (!match) throw new Error('The standalone player script could not be packaged.');
  return { page: page.replace(INLINE_SCRIPT, () => '<script src="./player.js"></script>'), script: match[1] };
}

/** What every kit shares: title, stem, identifier digest, the page and its player script. */
export async function prepareProjectApp(project: Project): Promise<PreparedApp> {
  const title = appTitle(project.name);
  const { page, script } = splitPlayerPage(buildHtmlPlayer(project));
  return { title, stem: appStem(title), digest: await appDigest(project.id), width: project.width, height: project.height, page, script, hasSound: documentHasSound(project) };
}

// ---- The icon ----

/** The default icon drawn at a size: a play mark on the player's dark background. */
function drawIcon(size: number, opaque: boolean): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Could not prepare the app icon.');
  const s = size / 64;
  context.fillStyle = '#20232a';
  if (opaque) context.fillRect(0, 0, size, size);
  else {
    context.beginPath();
    context.roundRect(2 * s, 2 * s, 60 * s, 60 * s, 12 * s);
    context.fill();
  }
  context.fillStyle = '#f0a030';
  context.beginPath();
  context.moveTo(24 * s, 18 * s);
  context.lineTo(48 * s, 32 * s);
  context.lineTo(24 * s, 46 * s);
  context.closePath();
  context.fill();
  return canvas;
}

async function pngOf(canvas: HTMLCanvasElement, failure: string): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob || blob.type !== 'image/png') throw new Error(failure);
  return new Uint8Array(await blob.arrayBuffer());
}

/** An ICO holding PNG images of the sizes given. */
export function icoOf(images: readonly { size: number; png: Uint8Array }[]): Uint8Array {
  const head = 6 + 16 * images.length;
  const total = images.reduce((sum, image) => sum + image.png.length, head);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint16(2, 1, true);
  view.setUint16(4, images.length, true);
  let offset = head;
  images.forEach((image, index) => {
    const at = 6 + 16 * index;
    out[at] = image.size >= 256 ? 0 : image.size;
    out[at + 1] = image.size >= 256 ? 0 : image.size;
    view.setUint16(at + 4, 1, true);
    view.setUint16(at + 6, 32, true);
    view.setUint32(at + 8, image.png.length, true);
    view.setUint32(at + 12, offset, true);
    out.set(image.png, offset);
    offset += image.png.length;
  });
  return out;
}

/** The icon files each kit carries. */
export const appIcons = {
  png: (size = 512) => pngOf(drawIcon(size, false), 'Could not prepare the app icon.'),
  async ico(): Promise<Uint8Array> {
    const sizes = [16, 32, 48, 256];
    return icoOf(await Promise.all(sizes.map(async (size) => ({ size, png: await pngOf(drawIcon(size, false), 'Could not prepare the app icon.') }))));
  },
  async ios(): Promise<Uint8Array> {
    let canvas: HTMLCanvasElement;
    try {
      canvas = drawIcon(1024, true);
    } catch {
      throw new Error('Could not prepare the iOS app icon.');
    }
    return pngOf(canvas, 'Could not encode the iOS app icon.');
  },
};

// ---- The kits ----

export const prepareWindowsProjectApp = async (project: Project): Promise<KitFiles> =>
  windowsKitFiles(await prepareProjectApp(project), { ico: await appIcons.ico(), png: await appIcons.png() });
export const prepareAndroidProjectApp = async (project: Project): Promise<KitFiles> => androidKitFiles(await prepareProjectApp(project), await appIcons.png());
export const prepareIOSProjectApp = async (project: Project): Promise<KitFiles> => iosKitFiles(await prepareProjectApp(project), await appIcons.ios());

const PREPARE: Record<AppKind, (project: Project) => Promise<KitFiles>> = {
  windows: prepareWindowsProjectApp,
  android: prepareAndroidProjectApp,
  ios: prepareIOSProjectApp,
};

/** The kit as a ZIP: Windows flat, Android and iOS as file trees; the files in the listed order. */
export async function createProjectAppArchive(project: Project, kind: AppKind, signal?: AbortSignal): Promise<{ filename: string; blob: Blob }> {
  const { filename, files } = await PREPARE[kind](project);
  const writer = kind === 'windows' ? new ZipArchiveWriter() : ZipArchiveWriter.forFileTree();
  const encoder = new TextEncoder();
  for (const [path, content] of files) await writer.add(path, typeof content === 'string' ? encoder.encode(content) : content, signal);
  return { filename, blob: writer.finish() };
}
