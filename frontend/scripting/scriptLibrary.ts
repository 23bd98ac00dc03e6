// What a script preview offers a frame body of the project's library: the
// linked symbols, bitmaps and sounds as library items, and which of them a
// script may place on the stage.
import type { Asset, LibraryLink, Project, Shape, SymbolDefinition } from '../document/records';
import type { ScriptLibraryItem } from './scriptStageKit';

const LAYER_BUDGET = 1_000;

/** Every shape a symbol holds, on its base layer and on each layer of its timeline. */
function symbolShapes(symbol: SymbolDefinition): Shape[] {
  const timeline = symbol.timeline;
  return [...symbol.shapes, ...(timeline?.keys ?? []).flatMap((key) => key.shapes), ...(timeline?.layers ?? []).flatMap((layer) => layer.keys.flatMap((key) => key.shapes))];
}

const holdsNoNesting = (symbol: SymbolDefinition) => symbolShapes(symbol).every((shape) => shape.kind !== 'symbol' && shape.kind !== 'text');

/** A graphic without button states whose artwork holds no symbol or text. */
export const isStaticGraphic = (symbol: SymbolDefinition): boolean => symbol.buttonStates === undefined && holdsNoNesting(symbol);

/** A symbol with its own timeline, without button states or layer masks, whose artwork holds no symbol or text. */
const isTimed = (symbol: SymbolDefinition): boolean =>
  symbol.timeline !== undefined && symbol.buttonStates === undefined && (symbol.timeline.layerMasks ?? []).length === 0 && holdsNoNesting(symbol);

/** The static graphics a script may place by symbol ID, sorted; none on a timeline of 1,000 layers or more. */
export function staticScriptGraphics(project: Pick<Project, 'symbols'>, layerCount: number): string[] {
  if (layerCount >= LAYER_BUDGET) return [];
  return (project.symbols ?? [])
    .filter((symbol) => isStaticGraphic(symbol) && symbol.timeline === undefined && symbol.baseLayer?.visible !== false && symbol.shapes.length > 0)
    .map((symbol) => symbol.id)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

function libraryItem(link: LibraryLink, symbols: Map<string, SymbolDefinition>, assets: Map<string, Asset>, spawnable: Set<string>, canPlace: boolean): ScriptLibraryItem | undefined {
  const base = { link: link.name, id: link.id };
  if (link.kind === 'symbol') {
    const symbol = symbols.get(link.id);
    if (!symbol) return undefined;
    const defaultPlayback = symbol.defaultPlayback ?? 'loop';
    const timed = isTimed(symbol);
    const item: ScriptLibraryItem = { ...base, kind: 'symbol', name: symbol.name, width: symbol.width, height: symbol.height, defaultPlayback, canSpawn: canPlace && (timed || (defaultPlayback === 'loop' && spawnable.has(symbol.id))) };
    if (timed) item.timed = true;
    return item;
  }
  const asset = assets.get(link.id);
  if (link.kind === 'bitmap' && asset?.bitmap) {
    const { name, width, height, dataUrl } = asset.bitmap;
    return { ...base, kind: 'bitmap', name, width, height, canSpawn: canPlace && dataUrl !== undefined };
  }
  if (link.kind === 'audio' && asset?.audio) {
    const { name, format, sampleRate, channels, frames } = asset.audio;
    return { ...base, kind: 'audio', name, format, sampleRate, channels, frames };
  }
  return undefined;
}

/** The library items of the project's links, sorted by link; links to missing items are left out. */
export function readScriptLibrary(project: Pick<Project, 'symbols' | 'assets' | 'libraryLinks'>, layerCount: number): ScriptLibraryItem[] {
  const symbols = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const assets = new Map(project.assets.map((asset) => [asset.id, asset]));
  const spawnable = new Set(staticScriptGraphics(project, layerCount));
  const canPlace = layerCount < LAYER_BUDGET;
  return (project.libraryLinks ?? [])
    .flatMap((link) => {
      const item = libraryItem(link, symbols, assets, spawnable, canPlace);
      return item ? [item] : [];
    })
    .sort((a, b) => (a.link < b.link ? -1 : a.link > b.link ? 1 : 0));
}
