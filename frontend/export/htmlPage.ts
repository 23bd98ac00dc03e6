// The exported page: the document compiled into the player's plain record,
// and the one-file HTML text that carries the record and the player script.
import { cloneJson } from '../base/plainData';
import { hideGuideLayers } from '../document/project';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { bakeLiveMotionForExport } from '../motion/liveExportBake';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { collectExportMedia, rasterSize } from './exportMedia';
import type { PlayerAnimation } from './playerRuntime';

export interface HtmlPlayerOptions {
  /** None (plays on the display's clock), every frame on request, or one frame. */
  capture?: 'sequence' | number | null;
  /** Capture without the background. */
  transparent?: boolean;
  /** Canvas pixels per document unit in capture modes. */
  scale?: number;
}

export const LIVE_CAPTURE_REFUSED =
  'Live motion capture requires an evaluated single-frame PNG capture. Live ranges require separate raster export preparation.';

/** The document as the player draws it: the open scene, validated, guides hidden, live motion written out as keys. */
export function compileAnimation(project: Project, options: HtmlPlayerOptions = {}): PlayerAnimation {
  const capture = options.capture ?? null;
  const { scenes: _scenes, ...validated } = validateProject(cloneJson(project));
  let exported = hideGuideLayers(validated);
  if (hasLiveMotionSpans(exported)) {
    if (capture !== null) throw new Error(LIVE_CAPTURE_REFUSED);
    exported = bakeLiveMotionForExport(exported);
  }
  const media = collectExportMedia(exported).map((asset) => asset.id);
  const scale = capture === null ? 1 : (options.scale ?? 1);
  const { width, height } = capture === null ? { width: exported.width, height: exported.height } : rasterSize(exported, scale);
  if (typeof capture === 'number' && !(Number.isSafeInteger(capture) && capture >= 0 && capture < exported.duration)) {
    throw new Error('Choose a frame within the existing timeline.');
  }
  return { project: exported, width, height, scale, capture, transparent: capture !== null && options.transparent === true, media };
}

const STYLE = [
  'body{margin:0;background:#20232a;display:grid;place-items:center;min-height:100vh}',
  'canvas{max-width:100vw;max-height:100vh;width:auto;height:auto;touch-action:none}',
  '.asset-error{font-size:16px;color:#f4f5f8;text-align:center;margin:24px}',
].join('');

/** Script text that cannot end the inline script element it sits in. */
function inlineScript(text: string): string {
  if (text.includes('<!--')) throw new Error('The player script cannot be embedded in a page.');
  return text.replace(/<\/script/gi, '<\\/script');
}

/**
 * The one-file page: the canvas, then one inline script assigning the record
 * to `animation` and running the player. Without a player script the page
 * holds the canvas only, for a host page that runs the player on it.
 */
export function playerPageText(animation: PlayerAnimation, playerScript?: string): string {
  const capture = animation.capture === null ? '' : ` data-capture="${animation.capture}"`;
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    '<title>Tavrin animation</title>',
    `<style>${STYLE}</style>`,
    '</head>',
    '<body>',
    `<canvas width="${animation.width}" height="${animation.height}" aria-label="Animation"${capture}></canvas>`,
    ...(playerScript === undefined ? [] : [`<script>globalThis.animation=${JSON.stringify(animation).replace(/</g, '\\u003c')};\n${inlineScript(playerScript)}</script>`]),
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
