// The painter of a prepared layer scene with its masks: decoded images from a
// resource lease, one accumulator raster, repainted only when the view changes.
import type { Shape } from '../document/records';
import { drawLayersWithMasks } from './layerMasks';
import { useLayerScene, type LayerSceneData, type LayerSceneToken } from './layerScenes';
import type { MaskResourceLease } from './maskResources';
import { drawRenderShape, pathFor, toRenderShape, wrapTextLines } from './renderShape';
import { createScratchCanvas, PIXEL_BUDGET, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

export interface MaskPainter {
  paint(context: Context2D, validate: () => void): void;
  dispose(): void;
  readonly disposed: boolean;
}

export interface MaskPainterOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  resources?: MaskResourceLease;
}

const VIEW_MESSAGE = 'Mask painting requires a finite affine source-over view without extra effects.';

function decode(url: string): Promise<ImageBitmap> {
  return fetch(url).then((response) => response.blob()).then((blob) => createImageBitmap(blob));
}

/** Prepares the painter of a masked scene: its images from the lease, or decoded here. */
export async function prepareMaskPainter(scene: LayerSceneToken, options: MaskPainterOptions = {}): Promise<MaskPainter> {
  if (typeof options !== 'object' || options === null || Object.keys(options).some((key) => !['signal', 'timeoutMs', 'resources'].includes(key))) {
    throw new Error('Invalid mask painter options.');
  }
  const timeoutMs = options.timeoutMs ?? 60_000;
  if (!Number.isInteger(timeoutMs) || timeoutMs < 1 || timeoutMs > 60_000) throw new Error('Invalid mask painter deadline.');
  if (options.signal !== undefined && !(options.signal instanceof AbortSignal)) throw new Error('Invalid mask painter signal.');
  const data: LayerSceneData = useLayerScene(scene, (frozen) => frozen);
  if (data.masks.length === 0) throw new Error('Use legacy rendering for an unmasked scene.');
  let images: ReadonlyMap<string, CanvasImageSource & { width: number; height: number }>;
  let pixels: number;
  const owned: ImageBitmap[] = [];
  if (options.resources) {
    options.resources.check();
    images = options.resources.images;
    pixels = options.resources.pixels;
  } else {
    const timer = new AbortController();
    const timeout = setTimeout(() => timer.abort(), timeoutMs);
    try {
      const decoded = new Map<string, ImageBitmap>();
      let total = 0;
      for (const asset of data.assets) {
        if (!asset.bitmap) continue;
        const used = data.layers.some((layer) => layer.shapes.some((shape) => shape.bitmap?.assetId === asset.id));
        if (!used) continue;
        if (!asset.bitmap.dataUrl) throw new Error('Mask painter bitmap data is unavailable.');
        total += asset.bitmap.width * asset.bitmap.height;
        if (total + 4 > PIXEL_BUDGET) throw new Error('Mask decoded images exceed the working pixel budget.');
        const work = decode(asset.bitmap.dataUrl);
        const image = await new Promise<ImageBitmap>((resolve, reject) => {
          timer.signal.addEventListener('abort', () => reject(new Error('Mask painter preparation timed out.')), { once: true });
          options.signal?.addEventListener('abort', () => reject(options.signal!.reason), { once: true });
          work.then(resolve, reject);
        });
        owned.push(image);
        if (image.width !== asset.bitmap.width || image.height !== asset.bitmap.height) throw new Error('Decoded mask bitmap dimensions changed.');
        decoded.set(asset.id, image);
      }
      images = decoded;
      pixels = total;
    } catch (error) {
      for (const image of owned) image.close();
      throw error;
    } finally {
      clearTimeout(timeout);
    }
  }
  let accumulator: ScratchCanvas | undefined;
  let lastKey: string | undefined;
  let painting = false;
  let disposed = false;
  const dispose = () => {
    disposed = true;
    releaseCanvas(accumulator);
    accumulator = undefined;
    for (const image of owned) image.close();
  };
  const byId = new Map(data.layers.map((layer) => [layer.layerId, layer]));
  const drawShapeOf = (target: Context2D, shape: Shape, reserved: number) => {
    const render = toRenderShape(shape);
    const image = render.bitmap ? images.get(render.bitmap.assetId) : undefined;
    drawRenderShape(target, render, wrapTextLines, image, undefined, pathFor(render), undefined, undefined, reserved);
  };
  return {
    get disposed() {
      return disposed;
    },
    dispose,
    paint(context, validate) {
      if (painting) throw new Error('Mask painting cannot reenter.');
      if (disposed) throw new Error('Mask painter is disposed.');
      painting = true;
      try {
        const t = context.getTransform();
        const det = t.a * t.d - t.b * t.c;
        const plain =
          [t.a, t.b, t.c, t.d, t.e, t.f, det].every(Number.isFinite) && det !== 0 &&
          context.globalAlpha === 1 && context.globalCompositeOperation === 'source-over' &&
          context.shadowBlur === 0 && context.shadowOffsetX === 0 && context.shadowOffsetY === 0 &&
          ((context as CanvasRenderingContext2D).filter ?? 'none') === 'none';
        if (!plain) throw new Error(VIEW_MESSAGE);
        const width = context.canvas.width;
        const height = context.canvas.height;
        const key = JSON.stringify([width, height, t.a, t.b, t.c, t.d, t.e, t.f, context.imageSmoothingEnabled, context.imageSmoothingQuality]);
        options.resources?.admit(width, height);
        if (4 * width * height + pixels > PIXEL_BUDGET) throw new Error('Mask working rasters exceed the shared 64-megapixel budget.');
        if (key !== lastKey) {
          lastKey = undefined;
          accumulator ??= createScratchCanvas(width, height);
          accumulator.width = width;
          accumulator.height = height;
          const target = scratchContext(accumulator);
          target.setTransform(t);
          target.imageSmoothingEnabled = context.imageSmoothingEnabled;
          target.imageSmoothingQuality = context.imageSmoothingQuality;
          const reserved = pixels + 3 * width * height;
          drawLayersWithMasks(
            target,
            data.layers.map((layer) => ({ id: layer.layerId, visible: layer.visible })),
            data.masks,
            (layerContext, layerId) => {
              for (const shape of byId.get(layerId)?.shapes ?? []) drawShapeOf(layerContext, shape, reserved);
            },
            pixels,
          );
          lastKey = key;
        }
        validate();
        const now = context.getTransform();
        if (JSON.stringify([context.canvas.width, context.canvas.height, now.a, now.b, now.c, now.d, now.e, now.f, context.imageSmoothingEnabled, context.imageSmoothingQuality]) !== lastKey) {
          throw new Error('Mask target view changed.');
        }
        useLayerScene(scene, () => undefined);
        context.save();
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.drawImage(accumulator as CanvasImageSource, 0, 0);
        context.restore();
      } catch (error) {
        dispose();
        throw error;
      } finally {
        painting = false;
      }
    },
  };
}
