// The decoded bitmaps and loaded fonts a mask preview draws with, shared by
// its renders and bounded, with the leases' rasters, by the 64-megapixel budget.
import { contentStamp, isRegisteredSnapshot, snapshotListChanges } from '../base/plainData';
import type { Asset, Project, Shape } from '../document/records';
import { PIXEL_BUDGET } from './scratchCanvas';
import { fontFamilyForRendering } from './renderShape';
import { useLayerScene, type LayerSceneData, type LayerSceneToken } from './layerScenes';

const BANK_BUDGET_MESSAGE = 'Shared mask resources exceed the 64-megapixel working budget.';
const FONT_ENTRY_LIMIT = 128;
const FONT_CHARACTER_LIMIT = 65_536;

interface DecodedBitmap {
  image: ImageBitmap;
  width: number;
  height: number;
  references: number;
}

export interface MaskResourceBank {
  dispose(): void;
  readonly disposed: boolean;
  stats(): { decodedPixels: number; rasterPixels: number; ready: number; pending: number; leases: number; fonts: number };
}

export interface MaskResourceLease {
  readonly images: ReadonlyMap<string, ImageBitmap>;
  readonly pixels: number;
  check(): void;
  admit(width: number, height: number): void;
  listen(invalidated: () => void): void;
  release(): void;
}

interface BankState {
  stamp: string;
  validate?: () => void;
  bitmaps: Map<string, DecodedBitmap>;
  fonts: Map<string, Set<string>>;
  leases: Set<LeaseState>;
  pending: number;
  controller: AbortController;
  disposed: boolean;
}

interface LeaseState {
  images: Map<string, ImageBitmap>;
  urls: string[];
  raster: number;
  released: boolean;
  listeners: Set<() => void>;
}

const banks = new WeakMap<MaskResourceBank, BankState>();

function decodedPixels(state: BankState): number {
  let sum = 0;
  for (const bitmap of state.bitmaps.values()) sum += bitmap.width * bitmap.height;
  return sum;
}

function rasterPixels(state: BankState): number {
  let sum = 0;
  for (const lease of state.leases) sum += lease.raster;
  return sum;
}

export function createMaskResourceBank(project: Project, options: { validate?: () => void } = {}): MaskResourceBank {
  if (typeof options !== 'object' || options === null || Object.keys(options).some((key) => key !== 'validate')) {
    throw new Error('Invalid mask resource bank options.');
  }
  const state: BankState = {
    stamp: contentStamp(project),
    validate: options.validate,
    bitmaps: new Map(),
    fonts: new Map(),
    leases: new Set(),
    pending: 0,
    controller: new AbortController(),
    disposed: false,
  };
  const bank: MaskResourceBank = {
    dispose() {
      if (state.disposed) return;
      state.disposed = true;
      state.controller.abort(new Error('Mask resource bank closed.'));
      for (const lease of [...state.leases]) invalidate(state, lease);
      for (const bitmap of state.bitmaps.values()) bitmap.image.close();
      state.bitmaps.clear();
    },
    get disposed() {
      return state.disposed;
    },
    stats() {
      return {
        decodedPixels: decodedPixels(state),
        rasterPixels: rasterPixels(state),
        ready: state.bitmaps.size,
        pending: state.pending,
        leases: state.leases.size,
        fonts: state.fonts.size,
      };
    },
  };
  banks.set(bank, state);
  return bank;
}

function invalidate(state: BankState, lease: LeaseState): void {
  if (lease.released) return;
  lease.released = true;
  state.leases.delete(lease);
  for (const url of lease.urls) {
    const bitmap = state.bitmaps.get(url);
    if (bitmap) bitmap.references -= 1;
  }
  for (const listener of [...lease.listeners]) listener();
  lease.listeners.clear();
}

function checkBank(state: BankState): void {
  if (state.disposed) throw new Error('Mask resource bank is disposed.');
  state.validate?.();
}

/** A shape that needs a decoded bitmap or a loaded font. */
const needsResources = (shape: Shape) => Boolean(shape.bitmap) || shape.kind === 'text';

/** Per frozen shape list, the positions of its shapes that need resources. */
const resourcePositions = new WeakMap<object, readonly number[]>();

/**
 * The shapes of a list that need resources, in order. Found once per frozen
 * list; for one made from a known list with a few shapes replaced, only the
 * replaced shapes are read.
 */
export function resourceShapes(shapes: readonly Shape[]): Shape[] {
  let positions = resourcePositions.get(shapes);
  if (!positions) {
    const change = snapshotListChanges(shapes);
    const before = change && resourcePositions.get(change.base);
    const found: number[] = [];
    if (change && before) {
      const changed = new Set(change.changed);
      for (const index of before) if (!changed.has(index)) found.push(index);
      for (const index of change.changed) if (needsResources(shapes[index])) found.push(index);
      found.sort((a, b) => a - b);
    } else for (let index = 0; index < shapes.length; index += 1) if (needsResources(shapes[index])) found.push(index);
    positions = found;
    if (isRegisteredSnapshot(shapes)) resourcePositions.set(shapes, positions);
  }
  return positions.map((index) => shapes[index]);
}

/** Bitmap assets drawn by the scene's shown layers (a mask with a hidden or empty source hides its targets). */
function sceneBitmaps(data: LayerSceneData): Asset[] {
  const byLayer = new Map(data.layers.map((layer) => [layer.layerId, layer]));
  const hiddenRuns = new Set<string>();
  for (const mask of data.masks) {
    const source = byLayer.get(mask.maskLayerId);
    if (!source || !source.visible || source.shapes.length === 0) {
      hiddenRuns.add(mask.maskLayerId);
      for (const id of mask.layerIds) hiddenRuns.add(id);
    }
  }
  const ids = new Set<string>();
  for (const layer of data.layers) {
    if (!layer.visible || hiddenRuns.has(layer.layerId)) continue;
    for (const shape of resourceShapes(layer.shapes)) if (shape.bitmap) ids.add(shape.bitmap.assetId);
  }
  return data.assets.filter((asset) => ids.has(asset.id));
}

function sceneFonts(data: LayerSceneData): Map<string, Set<string>> {
  const fonts = new Map<string, Set<string>>();
  for (const layer of data.layers) {
    if (!layer.visible) continue;
    for (const shape of resourceShapes(layer.shapes)) {
      const text = shape.text;
      if (shape.kind !== 'text' || !text) continue;
      const styles = [{ italic: text.italic, bold: text.bold, size: text.size, font: text.font }, ...(text.runs ?? []).map((run) => ({
        italic: run.style.italic ?? text.italic, bold: run.style.bold ?? text.bold, size: run.style.size ?? text.size, font: run.style.font ?? text.font,
      }))];
      for (const style of styles) {
        const key = `${style.italic ? 'italic ' : ''}${style.bold ? 'bold ' : ''}${style.size}px ${fontFamilyForRendering(style.font)}`;
        const characters = fonts.get(key) ?? new Set<string>();
        for (const character of text.content) characters.add(character);
        fonts.set(key, characters);
      }
    }
  }
  return fonts;
}

/** Decodes the scene's bitmaps and loads its fonts; resolves to a lease on them. */
export async function acquireMaskResources(bank: MaskResourceBank, scene: LayerSceneToken, signal: AbortSignal): Promise<MaskResourceLease> {
  const state = banks.get(bank);
  if (!state) throw new Error('Choose an original mask resource bank.');
  checkBank(state);
  const data = useLayerScene(scene, (scenedata) => scenedata);
  const assets = sceneBitmaps(data);
  const sizes = new Map<string, { width: number; height: number }>();
  for (const asset of assets) {
    const url = asset.bitmap?.dataUrl;
    if (!url || !asset.bitmap) throw new Error('Mask resource bitmap data is unavailable.');
    const known = sizes.get(url);
    if (known && (known.width !== asset.bitmap.width || known.height !== asset.bitmap.height)) throw new Error('Shared bitmap dimensions conflict.');
    sizes.set(url, { width: asset.bitmap.width, height: asset.bitmap.height });
  }
  let fresh = 0;
  for (const [url, size] of sizes) if (!state.bitmaps.has(url)) fresh += size.width * size.height;
  if (decodedPixels(state) + fresh + rasterPixels(state) + 4 > PIXEL_BUDGET) throw new Error(BANK_BUDGET_MESSAGE);
  const lease: LeaseState = { images: new Map(), urls: [], raster: 4, released: false, listeners: new Set() };
  state.leases.add(lease);
  const abort = () => invalidate(state, lease);
  signal.addEventListener('abort', abort, { once: true });
  const race = <T>(work: Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const stop = () => reject(new Error('Mask resource lease closed.'));
      if (signal.aborted || state.controller.signal.aborted) stop();
      signal.addEventListener('abort', stop, { once: true });
      state.controller.signal.addEventListener('abort', stop, { once: true });
      work.then(resolve, reject);
    });
  try {
    const faces = typeof document === 'undefined' ? 0 : document.fonts.size;
    for (const [font, characters] of sceneFonts(data)) {
      const text = [...characters].join('');
      const known = state.fonts.get(font);
      if (known && [...characters].every((character) => known.has(character))) continue;
      if (typeof document !== 'undefined') await race(document.fonts.load(font, text));
      state.fonts.delete(font);
      state.fonts.set(font, new Set(characters));
      while (state.fonts.size > FONT_ENTRY_LIMIT || [...state.fonts.values()].reduce((sum, set) => sum + set.size, 0) > FONT_CHARACTER_LIMIT) {
        state.fonts.delete(state.fonts.keys().next().value as string);
      }
    }
    if (typeof document !== 'undefined') {
      await race(document.fonts.ready);
      if (document.fonts.size !== faces) throw new Error('Mask resource fonts changed during preparation.');
    }
    for (const [url, size] of sizes) {
      let bitmap = state.bitmaps.get(url);
      if (!bitmap) {
        state.pending += 1;
        try {
          const blob = await race(fetch(url).then((response) => response.blob()));
          const image = await race(createImageBitmap(blob));
          if (image.width !== size.width || image.height !== size.height) {
            image.close();
            throw new Error('Decoded shared bitmap dimensions changed.');
          }
          bitmap = { image, width: size.width, height: size.height, references: 0 };
          state.bitmaps.set(url, bitmap);
        } catch (error) {
          if (error instanceof Error && error.message === 'Decoded shared bitmap dimensions changed.') throw error;
          if (error instanceof Error && error.message === 'Mask resource lease closed.') throw error;
          throw new Error('Shared bitmap preparation failed. Retry with a fresh lease.');
        } finally {
          state.pending -= 1;
        }
      }
      bitmap.references += 1;
      lease.urls.push(url);
    }
    for (const asset of assets) lease.images.set(asset.id, state.bitmaps.get(asset.bitmap!.dataUrl!)!.image);
    checkBank(state);
  } catch (error) {
    invalidate(state, lease);
    throw error;
  } finally {
    signal.removeEventListener('abort', abort);
  }
  const pixels = [...new Set(lease.urls)].reduce((sum, url) => sum + (sizes.get(url)!.width * sizes.get(url)!.height), 0);
  return {
    images: lease.images,
    pixels,
    check() {
      if (lease.released) throw new Error('Mask resource lease closed.');
      checkBank(state);
    },
    admit(width, height) {
      if (lease.released) throw new Error('Mask resource lease closed.');
      const area = 4 * width * height;
      if (!Number.isSafeInteger(area) || decodedPixels(state) + rasterPixels(state) - lease.raster + area > PIXEL_BUDGET) {
        throw new Error('Mask working rasters exceed the shared 64-megapixel budget.');
      }
      lease.raster = Math.max(lease.raster, area);
    },
    listen(invalidated) {
      lease.listeners.add(invalidated);
    },
    release() {
      invalidate(state, lease);
    },
  };
}
