// Colour texts, the user's palette of swatches and the colours a project
// already uses.
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import type { MotionRecipe } from '../document/motionRecords';

/** "#abc", "ABCDEF", " #a1b2c3 " → "#aabbcc", "#abcdef", "#a1b2c3"; anything else null. */
export function parseHexColor(text: string): string | null {
  let value = text.trim();
  if (value.startsWith('#')) value = value.slice(1);
  value = value.toLowerCase();
  if (/^[0-9a-f]{6}$/.test(value)) return `#${value}`;
  if (/^[0-9a-f]{3}$/.test(value)) return `#${[...value].map((digit) => digit + digit).join('')}`;
  return null;
}

export const defaultSwatches: readonly string[] = [
  'ffffff', 'eeeeee', 'cccccc', 'aaaaaa', '888888', '666666', '333333', '000000',
  'ffd6d6', 'ffe2be', 'fff5bb', 'dbf4bb', 'bcf3ed', 'cae6ff', 'ddd6ff', 'f9c9ea',
  'ff8585', 'ffb560', 'ffe46b', 'a3df71', '5bdcd0', '78bbff', 'a49afc', 'ef91d1',
  'f34246', 'f28126', 'f3c522', '64b634', '22aba2', '2389ed', '7562e8', 'da55b1',
  'be2431', 'b75014', 'ad830b', '3b821f', '117c76', '185bad', '4d38b7', 'a73583',
  '741a25', '743811', '64500b', '264e19', '144a49', '153669', '34266a', '652752',
].map((hex) => `#${hex}`);

export const swatchesKey = 'tavrin-color-swatches-v1';

/** Colours without repeats, first occurrence kept. */
export function uniqueColors(colors: readonly string[]): string[] {
  return [...new Set(colors)];
}

/** The stored palette when every entry parses, else the default palette. */
export function readSwatches(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): string[] {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(swatchesKey) ?? 'null');
    if (!Array.isArray(stored)) return [...defaultSwatches];
    const parsed = stored.map((entry) => (typeof entry === 'string' ? parseHexColor(entry) : null));
    if (parsed.some((entry) => entry === null)) return [...defaultSwatches];
    return uniqueColors(parsed as string[]);
  } catch {
    return [...defaultSwatches];
  }
}

export function storeSwatches(swatches: readonly string[], storage: Pick<Storage, 'setItem'> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(swatchesKey, JSON.stringify(swatches));
  } catch {
    // The palette still applies in this session.
  }
}

/**
 * Replaces the swatch at index by color (an empty palette gets it as its
 * only swatch) and removes repeats; answers the palette and the index of
 * the swatch that holds color.
 */
export function replaceSwatch(swatches: readonly string[], index: number, color: string): { swatches: string[]; index: number } {
  const next = swatches.length === 0 ? [color] : swatches.map((swatch, at) => (at === index ? color : swatch));
  const unique = uniqueColors(next);
  return { swatches: unique, index: unique.indexOf(color) };
}

/** Removes the swatch at index; the nearest remaining one is chosen (-1 when none is left). */
export function removeSwatch(swatches: readonly string[], index: number): { swatches: string[]; index: number } {
  const next = swatches.filter((_swatch, at) => at !== index);
  return { swatches: next, index: next.length === 0 ? -1 : Math.min(index, next.length - 1) };
}

// Project colours ------------------------------------------------------------

function shapeColors(shape: Shape, add: (color: string | undefined) => void): void {
  if (shape.kind === 'symbol') {
    add(shape.instanceTint?.color);
    return;
  }
  const fillable = shape.kind !== 'line' && (shape.kind !== 'path' || shape.closed === true) && (shape.fillEnabled ?? true);
  if (shape.kind === 'text' || (fillable && !shape.gradient && !shape.bitmap)) add(shape.fill);
  if (shape.strokeWidth > 0 && shape.kind !== 'brush') add(shape.stroke);
  shape.gradient?.stops.forEach((stop) => add(stop.color));
  shape.text?.runs?.forEach((run) => add(run.style.color));
  add(shape.tint?.color);
  add(shape.groupBlur?.tint?.color);
}

function spanColors(span: MotionRecipe, add: (color: string | undefined) => void): void {
  span.fillColorKeys?.forEach((key) => add(key.color));
  span.strokeColorKeys?.forEach((key) => add(key.color));
  span.gradientColorTracks?.forEach((track) => track.keys.forEach((key) => add(key.color)));
}

function layerColors(layer: Layer, add: (color: string | undefined) => void): void {
  add(layer.outlineColor);
  for (const key of layer.keys) key.shapes.forEach((shape) => shapeColors(shape, add));
  layer.liveMotionSpans?.forEach((span) => spanColors(span, add));
  layer.motionSpans?.forEach((span) => spanColors(span, add));
}

function symbolColors(symbol: SymbolDefinition, add: (color: string | undefined) => void, seenLayers: Set<Layer>): void {
  add(symbol.baseLayer?.outlineColor);
  symbol.shapes.forEach((shape) => shapeColors(shape, add));
  symbol.timeline?.keys.forEach((key) => key.shapes.forEach((shape) => shapeColors(shape, add)));
  for (const layer of symbol.timeline?.layers ?? []) {
    if (seenLayers.has(layer)) continue;
    seenLayers.add(layer);
    layerColors(layer, add);
  }
  symbol.timeline?.motionSpans?.forEach((span) => spanColors(span, add));
}

/** Every colour the documents use, each once, in the order found. */
export function collectProjectColors(documents: readonly Project[]): string[] {
  const found = new Set<string>();
  const add = (color: string | undefined) => {
    const parsed = color === undefined ? null : parseHexColor(color);
    if (parsed !== null) found.add(parsed);
  };
  for (const document of documents) {
    add(document.background);
    const seenLayers = new Set<Layer>();
    const sceneLayers = [document.layers, ...(document.scenes?.entries ?? []).map((entry) => entry.data?.layers ?? [])];
    for (const layers of sceneLayers) {
      for (const layer of layers) {
        if (seenLayers.has(layer)) continue;
        seenLayers.add(layer);
        layerColors(layer, add);
      }
    }
    for (const symbol of document.symbols ?? []) symbolColors(symbol, add, seenLayers);
  }
  return [...found];
}

/** The project colours containing the trimmed, lower-cased search text. */
export function filterProjectColors(colors: readonly string[], search: string): string[] {
  const needle = search.trim().toLowerCase();
  return colors.filter((color) => color.includes(needle));
}
