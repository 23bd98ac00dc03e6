// What every frame export shares: the pixel size of the output raster and the
// media (bitmaps and embedded fonts) the exported artwork draws with.
import type { Asset, Project, Shape } from '../document/records';

export const RASTER_EDGE_LIMIT = 16_384;
export const RASTER_PIXEL_LIMIT = 67_108_864;

/** The output raster of a document of the project's size at a scale. */
export function rasterSize(project: Pick<Project, 'width' | 'height'>, scale: number): { width: number; height: number } {
  if (!Number.isFinite(scale) || scale <= 0) throw new Error('PNG scale must be positive and finite.');
  const width = Math.round(project.width * scale);
  const height = Math.round(project.height * scale);
  const edge = (value: number) => value >= 1 && value <= RASTER_EDGE_LIMIT;
  if (!edge(width) || !edge(height) || width * height > RASTER_PIXEL_LIMIT) {
    throw new Error('PNG output exceeds the 16,384-pixel edge or 64-megapixel raster limit.');
  }
  return { width, height };
}

/** The font names of a comma-separated font list, trimmed and in lower case. */
function fontNames(list: string | undefined): string[] {
  return (list ?? '').split(',').map((name) => name.trim().toLowerCase()).filter((name) => name !== '');
}

/**
 * The bitmap assets referenced by any shape of the layers and of the symbols
 * they place (recursively), and the embedded fonts whose family a text shape
 * or one of its runs names; refused when one of them has no data.
 */
export function collectExportMedia(project: Project): Asset[] {
  const symbols = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const bitmaps = new Set<string>();
  const families = new Set<string>();
  const visited = new Set<string>();
  const pending: Shape[][] = project.layers.flatMap((layer) => layer.keys.map((key) => key.shapes));
  while (pending.length > 0) {
    for (const shape of pending.pop()!) {
      if (shape.bitmap) bitmaps.add(shape.bitmap.assetId);
      for (const name of fontNames(shape.text?.font)) families.add(name);
      for (const run of shape.text?.runs ?? []) for (const name of fontNames(run.style.font)) families.add(name);
      const symbol = shape.symbolId === undefined ? undefined : symbols.get(shape.symbolId);
      if (!symbol || visited.has(symbol.id)) continue;
      visited.add(symbol.id);
      pending.push(symbol.shapes);
      for (const key of symbol.timeline?.keys ?? []) pending.push(key.shapes);
      for (const layer of symbol.timeline?.layers ?? []) for (const key of layer.keys) pending.push(key.shapes);
    }
  }
  const byId = new Map(project.assets.map((asset) => [asset.id, asset]));
  for (const id of bitmaps) {
    if (byId.get(id)?.bitmap?.dataUrl === undefined) throw new Error('Cannot export: a referenced bitmap asset is missing.');
  }
  const media: Asset[] = [];
  for (const asset of project.assets) {
    if (bitmaps.has(asset.id)) media.push(asset);
    else if (asset.font && families.has(asset.font.family.toLowerCase())) {
      if (asset.font.dataUrl === undefined) throw new Error('Cannot export: a referenced embedded font file is missing.');
      media.push(asset);
    }
  }
  return media;
}
