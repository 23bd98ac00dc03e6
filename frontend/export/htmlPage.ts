// The exported page: the document compiled into the player's plain record,
// and the page text that carries the record and the player script, either as
// one file or as the index page of a web folder.
import { cloneJson } from '../base/plainData';
import { hideGuideLayers } from '../document/project';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { bakeLiveMotionForExport } from '../motion/liveExportBake';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { collectExportMedia, rasterSize } from './exportMedia';
import { compileAnimationRecord, type RecordFont, type RecordOptions } from './animationRecord';
import type { PlayerAnimation } from './playerRuntime';

export interface HtmlPlayerOptions {
  /** None (plays on the display's clock), every frame on request, or one frame. */
  capture?: 'sequence' | number | null;
  /** Capture without the background. */
  transparent?: boolean;
  /** Canvas pixels per document unit in capture modes. */
  scale?: number;
  /** Drawn by a script runtime: frame 0 first, then the frames and ticks the runtime asks for. */
  scriptArtwork?: boolean;
}

/** How the canvas of a web folder's page fills the window. */
export type CanvasSizing = 'fit' | 'shrink' | 'actual';

export const CANVAS_SIZINGS: readonly { value: CanvasSizing; label: string }[] = [
  { value: 'fit', label: 'Scale up or down to fit the window.' },
  { value: 'shrink', label: 'Scale down on smaller windows only.' },
  { value: 'actual', label: 'Use the project dimensions and scroll if needed.' },
];

/** What surrounds the canvas: a web folder's stage and scripts, and the soundtrack's address. */
export interface PageLayout {
  /** A web folder's index page: the record and the player are loaded from their files. */
  folder?: { sizing: CanvasSizing };
  /** The soundtrack's address (a data address or the folder's sound file). */
  sound?: string;
}

export const LIVE_CAPTURE_REFUSED =
  'Live motion capture requires an evaluated single-frame PNG capture. Live ranges require separate raster export preparation.';

/** The document as exported: the open scene, validated, guides hidden, live motion written out as keys. */
export function exportedProject(project: Project, options: HtmlPlayerOptions = {}): Project {
  const { scenes: _scenes, ...validated } = validateProject(cloneJson(project));
  let exported = hideGuideLayers(validated);
  if (hasLiveMotionSpans(exported)) {
    if ((options.capture ?? null) !== null) throw new Error(LIVE_CAPTURE_REFUSED);
    exported = bakeLiveMotionForExport(exported);
  }
  return exported;
}

/**
 * The record the page carries: the exported document compiled for the
 * player, its canvas size and capture mode, the bitmaps it draws and the
 * embedded fonts it loads (their data only there, not in the assets).
 */
export function compileAnimation(project: Project, options: HtmlPlayerOptions = {}, recordOptions: RecordOptions = {}): PlayerAnimation {
  const capture = options.capture ?? null;
  const exported = exportedProject(project, options);
  const media = collectExportMedia(exported);
  const scale = capture === null ? 1 : (options.scale ?? 1);
  const raster = capture === null ? { width: exported.width, height: exported.height } : rasterSize(exported, scale);
  if (typeof capture === 'number' && !(Number.isSafeInteger(capture) && capture >= 0 && capture < exported.duration)) {
    throw new Error('Choose a frame within the existing timeline.');
  }
  const record = compileAnimationRecord(exported, recordOptions);
  const fonts: RecordFont[] = media.flatMap((asset) => (asset.font?.dataUrl === undefined ? [] : [{ family: asset.font.family, dataUrl: asset.font.dataUrl }]));
  const assets = record.assets.map((asset) => (asset.font ? { ...asset, font: { ...asset.font, dataUrl: undefined } } : asset));
  const animation: PlayerAnimation = {
    ...record,
    assets,
    raster,
    scale,
    capture,
    transparent: capture !== null && options.transparent === true,
    media: media.filter((asset) => asset.bitmap).map((asset) => asset.id),
  };
  if (fonts.length > 0) animation.fonts = fonts;
  if (options.scriptArtwork === true && capture === null) animation.scriptArtwork = true;
  return animation;
}

/**
 * JSON that can stand inside an inline script: every "<" is written as an
 * escape, so that no text of the document can close the script element or
 * open a comment, and so are the line and paragraph separators, which older
 * script engines take for line ends inside string literals.
 */
export function scriptJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
}

/** A script that assigns a value to a global name, as a web folder's data files are written. */
export function globalAssignment(name: string, value: unknown): string {
  return `globalThis.${name}=${scriptJson(value)};\n`;
}

export const BASE_STYLE = [
  'body{margin:0;background:#20232a;display:grid;place-items:center;height:100vh;grid-template-rows:minmax(0,1fr)}',
  'canvas{max-width:100vw;max-height:100vh;width:auto;height:auto;touch-action:none}',
  '.asset-error{font-size:16px;color:#f4f5f8;text-align:center;margin:24px}',
].join('');

export const SOUND_STYLE = 'body{grid-template-rows:minmax(0,1fr) auto}button{margin:8px 0 16px;padding:7px 14px}';

/** The canvas width of a web folder's stage; the height follows the document's aspect. */
function folderStyle(sizing: CanvasSizing, width: number, height: number): string {
  const fit = `min(100cqw,calc(100cqh * ${width} / ${height}))`;
  const canvasWidth = sizing === 'fit' ? fit : sizing === 'actual' ? `${width}px` : `min(${width}px,100cqw,calc(100cqh * ${width} / ${height}))`;
  return [
    '.web-stage{container-type:size;overflow:auto;width:100vw;height:100%;display:grid;place-items:center}',
    `.web-stage canvas{width:${canvasWidth};height:auto;max-width:none;max-height:none}`,
  ].join('');
}

/** Script text with every "</script", in any letter case, written as "<\/script", so it cannot end its inline element. */
export function escapeScriptClose(text: string): string {
  return text.replace(/<\/(script)/gi, '<\\/$1');
}

/** Script text that cannot end the inline script element it sits in. */
export function inlineScript(text: string): string {
  if (text.includes('<!--')) throw new Error('The player script cannot be embedded in a page.');
  return escapeScriptClose(text);
}

export const attribute = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

/**
 * The page: the canvas (on a web folder's stage), the soundtrack's button and
 * audio element, then the scripts: a web folder's two deferred files, or one
 * inline script assigning the record to `animation` and running the player.
 * A one-file page without a player script holds the canvas only, for a host
 * page that runs the player on it.
 */
export function playerPageText(animation: PlayerAnimation, playerScript?: string, layout: PageLayout = {}): string {
  const capture = animation.capture === null ? '' : ` data-capture="${animation.capture}"`;
  const { width, height } = animation;
  const style = BASE_STYLE + (layout.folder ? folderStyle(layout.folder.sizing, width, height) : '') + (layout.sound === undefined ? '' : SOUND_STYLE);
  const canvas = `<canvas width="${animation.raster.width}" height="${animation.raster.height}" aria-label="Animation"${capture}></canvas>`;
  const sound =
    layout.sound === undefined
      ? []
      : ['<button type="button" disabled>Play animation</button>', `<audio hidden preload="auto" loop src="${attribute(layout.sound)}"></audio>`];
  const scripts = layout.folder
    ? ['<script defer src="data/animation.js"></script>', '<script defer src="scripts/player.js"></script>']
    : playerScript === undefined
      ? []
      : [`<script>${globalAssignment('animation', animation)}${inlineScript(playerScript)}</script>`];
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    '<title>Tavrin animation</title>',
    `<style>${style}</style>`,
    '</head>',
    '<body>',
    layout.folder ? `<main class="web-stage">${canvas}</main>` : canvas,
    ...sound,
    ...scripts,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
