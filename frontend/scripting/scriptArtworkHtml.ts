// The script artwork page: the document compiled for the player with its
// symbol instances kept placed (so that the page can apply a script's stage
// changes as it draws), the poses and texts in a data element, the sound of a
// replay as a data address, and the page's runtime, under a policy that lets
// the page load nothing from anywhere.
import artworkSource from 'virtual:tavrin-script-artwork-source';
import type { Layer, Project } from '../document/records';
import { scriptGraphicsLayer } from './scriptPlacements';
import type { ScriptPose, TextChange, TextValues } from './scriptPoses';
import type { SpawnedEntry } from './scriptStageKit';
import { utf8Bytes } from '../document/documentValues';
import { rasterSize } from '../export/exportMedia';
import { BASE_STYLE, SOUND_STYLE, attribute, compileAnimation, inlineScript, scriptJson } from '../export/htmlPage';
import { soundtrackAddress } from '../export/htmlSoundtrack';
import { ARTWORK_DATA_ID, type ScriptArtworkData } from './scriptArtworkPage';

export const ARTWORK_POLICY =
  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src data: blob:; media-src data: blob:; connect-src 'none'; base-uri 'none'; form-action 'none'";
const PAGE_LIMIT = 67_108_864;

export interface ArtworkPageInput {
  project: Project;
  mode: ScriptArtworkData['mode'];
  poses: ScriptPose[];
  textValues?: TextValues | null;
  transcript?: TextChange[];
  /** Playback: the replay's sound as a PCM16 WAV. */
  wave?: Uint8Array;
}

/**
 * A hidden layer placing once each library item the poses spawn, so that the
 * compiled page holds their symbols and bitmaps though no frame shows them.
 */
function spawnSources(project: Project, poses: readonly ScriptPose[]): Layer | undefined {
  const items = new Map<string, SpawnedEntry>();
  for (const pose of poses) {
    for (const entry of pose.spawnedGraphics ?? []) {
      const bitmap = entry[5] === 'bitmap';
      const key = JSON.stringify([bitmap, entry[1]]);
      if (!items.has(key)) items.set(key, bitmap ? [`source-${items.size}`, entry[1], 0, 0, 0, 'bitmap'] : [`source-${items.size}`, entry[1], 0, 0, 0]);
    }
  }
  if (items.size === 0) return undefined;
  const layer = scriptGraphicsLayer([...items.values()], { symbols: project.symbols ?? [], assets: project.assets, frame: 0, tick: 0, duration: project.duration }, project.layers);
  return { ...layer, name: 'Script graphic sources', visible: false };
}

/** The page's HTML text; refused above 64 MiB. */
export function buildScriptArtworkPage(input: ArtworkPageInput): string {
  const sources = spawnSources(input.project, input.poses);
  const project = sources ? { ...input.project, layers: [...input.project.layers, sources] } : input.project;
  const animation = compileAnimation(project, { capture: input.mode === 'capture' ? 'sequence' : null, scale: 1 }, { placeInstances: true });
  animation.raster = rasterSize(project, 1);
  // The sources' layer has done its work: their symbols and bitmaps are in the page.
  if (sources) animation.layers = animation.layers.filter((layer) => layer.id !== sources.id);
  const data: ScriptArtworkData = { animation, mode: input.mode, poses: input.poses };
  if (input.mode === 'still') data.textValues = input.textValues ?? null;
  else data.transcript = input.transcript ?? [];
  const sound = input.mode === 'playback' && input.wave !== undefined ? soundtrackAddress({ format: 'wav', bytes: input.wave }) : undefined;
  const canvas = `<canvas width="${animation.raster.width}" height="${animation.raster.height}" aria-label="Animation" data-script-artwork="${input.mode}"></canvas>`;
  const page = [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${ARTWORK_POLICY}">`,
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    '<title>Tavrin script replay</title>',
    `<style>${BASE_STYLE}${sound === undefined ? '' : SOUND_STYLE}</style>`,
    '</head>',
    '<body>',
    canvas,
    ...(sound === undefined ? [] : ['<button type="button" disabled>Play replay</button>', `<audio hidden preload="auto" src="${attribute(sound)}"></audio>`]),
    `<script type="application/json" id="${ARTWORK_DATA_ID}">${scriptJson(data)}</script>`,
    `<script>${inlineScript(artworkSource)}</script>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
  if (page.length > PAGE_LIMIT || utf8Bytes(page) > PAGE_LIMIT) throw new Error('Script artwork HTML exceeds 64 MiB.');
  return page;
}
