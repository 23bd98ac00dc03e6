// The exported page with the player script that the front end's build bundles
// from the stage's own drawing code: one self-contained HTML file, or the
// index page of a web folder whose record, player, media and sound are files.
import playerSource from 'virtual:tavrin-player-source';
import type { Project } from '../document/records';
import { compileAnimation, globalAssignment, playerPageText, type CanvasSizing, type HtmlPlayerOptions } from './htmlPage';
import { checkSoundtrack, soundtrackAddress, soundtrackPath, type HtmlSoundtrack } from './htmlSoundtrack';
import type { LocalMedia, PlayerAnimation } from './playerRuntime';

/** A web folder's files by path: text files as text, media as bytes. */
export type WebFolderFiles = Map<string, string | Uint8Array>;

export interface HtmlPageOptions extends HtmlPlayerOptions {
  soundtrack?: HtmlSoundtrack | null;
  /** Builds a web folder: its files go into `files`, the page is its "index.html". */
  folder?: { files: WebFolderFiles; sizing: CanvasSizing };
}

/** The bytes of a base64 data address. */
function dataBytes(address: string): Uint8Array | undefined {
  const comma = address.indexOf(',');
  if (comma < 0 || !address.slice(0, comma).endsWith(';base64')) return undefined;
  try {
    return Uint8Array.from(atob(address.slice(comma + 1)), (char) => char.charCodeAt(0));
  } catch {
    return undefined;
  }
}

/**
 * The record of a web folder: each bitmap and font drawn becomes a file
 * (numbered from 1 per kind, in asset order) that the record names instead of
 * carrying its data; the data addresses go to the local-media map.
 */
function folderMedia(animation: PlayerAnimation, files: WebFolderFiles): { record: PlayerAnimation; local: LocalMedia } {
  const used = new Set(animation.media);
  const sources: Record<string, string> = {};
  const local: LocalMedia = {};
  let images = 0;
  const place = (path: string, address: string | undefined) => {
    const bytes = address === undefined ? undefined : dataBytes(address);
    if (address === undefined || bytes === undefined) throw new Error(`Cannot export missing media for ${path}.`);
    files.set(path, bytes);
    local[path] = address;
  };
  const assets = animation.assets.map((asset) => {
    const { bitmap } = asset;
    if (!bitmap) return asset;
    if (used.has(asset.id)) {
      const path = `assets/images/image-${(images += 1)}.png`;
      place(path, bitmap.dataUrl);
      sources[asset.id] = path;
    }
    return { ...asset, bitmap: { ...bitmap, dataUrl: undefined } };
  });
  const fonts = animation.fonts?.map((font, index) => {
    const src = `assets/fonts/font-${index + 1}.ttf`;
    place(src, font.dataUrl);
    return { family: font.family, src };
  });
  const record: PlayerAnimation = { ...animation, assets: assets as Project['assets'], sources };
  if (fonts) record.fonts = fonts;
  return { record, local };
}

/**
 * The self-contained HTML page that plays (or, in a capture mode, draws on
 * request) the document; with a folder it is the folder's index page, and the
 * folder's other files are put into its map.
 */
export function buildHtmlPlayer(project: Project, options: HtmlPageOptions = {}): string {
  const animation = compileAnimation(project, options);
  const soundtrack = options.soundtrack ?? null;
  if (soundtrack) checkSoundtrack(animation, soundtrack);
  if (!options.folder) return playerPageText(animation, playerSource, { sound: soundtrack ? soundtrackAddress(soundtrack) : undefined });
  const { files, sizing } = options.folder;
  const page = playerPageText(animation, undefined, { folder: { sizing }, sound: soundtrack ? soundtrackPath(soundtrack) : undefined });
  files.set('index.html', page);
  const { record, local } = folderMedia(animation, files);
  files.set('data/animation.js', globalAssignment('animation', record));
  files.set('scripts/player.js', playerSource);
  if (Object.keys(local).length > 0) files.set('data/local-media.js', globalAssignment('localMedia', local));
  if (soundtrack) files.set(soundtrackPath(soundtrack), soundtrack.bytes);
  return page;
}

/** A web folder's files, "index.html" first. */
export function buildWebFolderFiles(project: Project, soundtrack: HtmlSoundtrack | null, sizing: CanvasSizing): WebFolderFiles {
  const files: WebFolderFiles = new Map();
  buildHtmlPlayer(project, { soundtrack, folder: { files, sizing } });
  return files;
}
