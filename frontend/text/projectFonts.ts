// Embedded project fonts in the page: importing a TrueType file as a font
// asset, loading a face from its payload, and the registration of the open
// document's faces in the page's font set, which text naming an embedded
// family draws with and Test Movie waits for.
import { isProjectFontFamily } from '../document/assets';
import { decodeEmbeddedFont, encodeEmbeddedFont } from '../document/embeddedFont';
import type { Asset, FontAssetInfo } from '../document/records';

const MAX_FONT_BYTES = 1_048_576;
const WAIT_LIMIT_MS = 60_000;

/** A page font face from the info's payload under the info's family, loaded. */
export async function loadProjectFontFace(info: FontAssetInfo): Promise<FontFace> {
  if (info.dataUrl === undefined) throw new Error(`Missing bytes for ${info.family}.`);
  const bytes = decodeEmbeddedFont(info.dataUrl);
  return new FontFace(info.family, bytes as Uint8Array<ArrayBuffer>).load();
}

/** A font file as a new font asset: checked, encoded and loaded once by the page's font engine. */
export async function importFontFile(
  file: Pick<File, 'name' | 'size' | 'arrayBuffer'>,
  name: string,
  id: string,
  load: (info: FontAssetInfo) => Promise<unknown> = loadProjectFontFace,
): Promise<Asset> {
  if (!/\.ttf$/i.test(file.name)) throw new Error('Import a single TrueType (.ttf) font.');
  if (file.size < 28 || file.size > MAX_FONT_BYTES) throw new Error('A TrueType font must be no larger than 1 MiB.');
  const family = `Tavrin Font ${name}`;
  if (!isProjectFontFamily(family)) throw new Error('Use letters, digits, spaces, hyphens or underscores for the project family.');
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.length !== file.size) throw new Error('The selected font file changed during import.');
  const info: FontAssetInfo = { name: file.name.slice(0, 200), family, bytes: bytes.length, dataUrl: encodeEmbeddedFont(bytes) };
  await load(info);
  return { id, path: `assets/fonts/${id}.json`, font: info };
}

/** The JSON text of the font parts, in asset order, of the assets whose font carries a payload. */
export function projectFontsKey(assets: readonly Asset[]): string {
  return JSON.stringify(assets.filter((asset) => asset.font?.dataUrl !== undefined).map((asset) => asset.font));
}

/** Completes when `ready` does; fails with the signal's reason on abort and after 60 s with its own sentence. */
export function waitForProjectFonts(ready: Promise<unknown>, signal: AbortSignal): Promise<void> {
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<void>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (): void => {
      clearTimeout(timer);
      signal.removeEventListener('abort', aborted);
    };
    const aborted = (): void => {
      finish();
      reject(signal.reason);
    };
    timer = setTimeout(() => {
      finish();
      reject(new Error('Project fonts took too long to load.'));
    }, WAIT_LIMIT_MS);
    signal.addEventListener('abort', aborted, { once: true });
    ready.then(
      () => {
        finish();
        if (signal.aborted) reject(signal.reason);
        else resolve();
      },
      (error: unknown) => {
        finish();
        reject(error);
      },
    );
  });
}

/** The page's font set as the registration uses it. */
export interface ProjectFontSet {
  add(face: FontFace): unknown;
  delete(face: FontFace): unknown;
  has(face: FontFace): boolean;
}

export interface ProjectFontRegistration {
  signature: string;
  ready: Promise<void>;
  /** Fails unless the registration still stands: current, in the same font set, every face loaded and added. */
  check(): void;
}

export interface ProjectFontRegistrarOptions {
  fontSet: () => ProjectFontSet;
  load?: (info: FontAssetInfo) => Promise<FontFace>;
  repaint: () => void;
  report: (message: string) => void;
}

/**
 * Keeps the registration of the open document's faces: `update` retires the
 * previous one and registers the faces a new key lists.
 */
export function createProjectFontRegistrar(options: ProjectFontRegistrarOptions) {
  const load = options.load ?? loadProjectFontFace;
  let current: { registration: ProjectFontRegistration; retire: () => void } | undefined;

  function register(key: string, infos: FontAssetInfo[]) {
    const fontSet = options.fontSet();
    const added: FontFace[] = [];
    let faces: FontFace[] = [];
    let active = true;
    const check = (): void => {
      const stands =
        active &&
        options.fontSet() === fontSet &&
        faces.length === infos.length &&
        faces.every((face) => face.status === 'loaded' && fontSet.has(face));
      if (!stands) throw new Error('Project font resources changed. Reopen Test Movie.');
    };
    const removeAdded = (): boolean => {
      const any = added.length > 0;
      for (const face of added.splice(0)) fontSet.delete(face);
      return any;
    };
    const ready = (async () => {
      const loaded = await Promise.all(infos.map((info) => load(info)));
      if (!active || options.fontSet() !== fontSet) throw new Error('Project fonts changed during loading.');
      faces = loaded;
      for (const face of loaded) {
        fontSet.add(face);
        added.push(face);
      }
      try {
        check();
      } catch (error) {
        removeAdded();
        throw error;
      }
      options.repaint();
    })();
    const registration: ProjectFontRegistration = { signature: key, ready, check };
    ready.catch((error: unknown) => {
      if (current?.registration === registration) options.report(`Project fonts could not load: ${error instanceof Error ? error.message : String(error)}`);
    });
    const retire = (): void => {
      active = false;
      if (removeAdded()) options.repaint();
    };
    return { registration, retire };
  }

  return {
    /** Reacts to the open document's assets; answers the registration now current, if any. */
    update(assets: readonly Asset[]): ProjectFontRegistration | undefined {
      const key = projectFontsKey(assets);
      if (current?.registration.signature === key) return current.registration;
      current?.retire();
      current = undefined;
      const infos = assets.flatMap((asset) => (asset.font?.dataUrl !== undefined ? [asset.font] : []));
      if (infos.length > 0) current = register(key, infos);
      return current?.registration;
    },
    current(): ProjectFontRegistration | undefined {
      return current?.registration;
    },
    dispose(): void {
      current?.retire();
      current = undefined;
    },
  };
}
