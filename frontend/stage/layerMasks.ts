// Mask layers on Canvas 2D: mask chains, and the compositor that draws
// layers and paint lists with their masks on full-canvas scratch rasters.
import { hasNestedMasks } from '../document/layerMasks';
import type { Layer, LayerMask } from '../document/records';
import { renderDrawingEffects } from './drawingEffects';
import { compositeItemBounds, groupDrawingEffects, isCompositeItem, type CompositeItem, type PaintItem } from './paintItems';
import type { Shape } from '../document/records';
import {
  canvasArea,
  createScratchCanvas,
  maskReservedPixels,
  PIXEL_BUDGET,
  releaseCanvas,
  scratchContext,
  setMaskReservedPixels,
  type Context2D,
  type ScratchCanvas,
} from './scratchCanvas';

export { hasNestedMasks };

export interface MaskChainStep {
  source: string;
  members: string[];
}

/** Per top mask layer its chain of steps, innermost first; and every masked layer id. */
export function maskChains(masks: readonly LayerMask[]): { chains: Map<string, MaskChainStep[]>; members: Set<string> } {
  const members = new Set(masks.flatMap((mask) => mask.layerIds));
  const bySource = new Map(masks.map((mask) => [mask.maskLayerId, mask]));
  const chains = new Map<string, MaskChainStep[]>();
  for (const top of masks) {
    if (members.has(top.maskLayerId)) continue;
    const steps: MaskChainStep[] = [];
    let mask: LayerMask | undefined = top;
    const seen = new Set<string>();
    while (mask && !seen.has(mask.maskLayerId)) {
      seen.add(mask.maskLayerId);
      const lowest = mask.layerIds[0];
      const inner = bySource.get(lowest);
      steps.push({ source: mask.maskLayerId, members: inner ? mask.layerIds.slice(1) : [...mask.layerIds] });
      mask = inner;
    }
    chains.set(top.maskLayerId, steps.reverse());
  }
  return { chains, members };
}

/** The mask layer ids above a layer, innermost first. */
export function maskAncestors(masks: readonly LayerMask[], layerId: string): string[] {
  const out: string[] = [];
  let current = layerId;
  for (;;) {
    const mask = masks.find((candidate) => candidate.layerIds.includes(current));
    if (!mask || out.includes(mask.maskLayerId)) return out;
    out.push(mask.maskLayerId);
    current = mask.maskLayerId;
  }
}

/** Masks whose mask layer is in outline mode do not mask. */
export function effectiveMasks(layers: readonly Layer[], masks: readonly LayerMask[] | undefined): LayerMask[] {
  const outlined = new Set(layers.filter((layer) => layer.outline).map((layer) => layer.id));
  return (masks ?? []).filter((mask) => !outlined.has(mask.maskLayerId));
}

export type LayerPainter = (context: Context2D, layerId: string) => void;

/** The alpha each masked group is composited at: one for all, or per top mask layer. */
export type MaskedAlpha = number | ((topMaskLayerId: string) => number);

function checkView(context: Context2D, maskedAlphas: readonly number[], outerAlpha: number | undefined): void {
  const t = context.getTransform();
  const det = t.a * t.d - t.b * t.c;
  const finite = [t.a, t.b, t.c, t.d, t.e, t.f].every(Number.isFinite) && Number.isFinite(det) && det !== 0;
  const plain =
    (outerAlpha !== undefined || context.globalAlpha === 1) &&
    context.globalCompositeOperation === 'source-over' &&
    context.shadowBlur === 0 &&
    context.shadowOffsetX === 0 &&
    context.shadowOffsetY === 0 &&
    ((context as CanvasRenderingContext2D).filter ?? 'none') === 'none';
  const alphas = maskedAlphas.every((alpha) => alpha >= 0 && alpha <= 1) && (outerAlpha === undefined || (outerAlpha >= 0 && outerAlpha <= 1));
  if (!finite || !plain || !alphas) throw new Error('Unsupported mask painting view.');
}

/**
 * Draws the visible layers bottom first, each masked run clipped by its mask
 * layers; each masked group is composited at `maskedAlpha` (one alpha, or
 * one per top mask layer).
 */
export function drawLayersWithMasks(
  context: Context2D,
  layers: readonly { id: string; visible: boolean }[],
  masks: readonly LayerMask[],
  drawLayer: LayerPainter,
  reservedPixels = 0,
  maskedAlpha: MaskedAlpha = 1,
  outerAlpha?: number,
): void {
  if (masks.length === 0) {
    for (const layer of layers) if (layer.visible) drawLayer(context, layer.id);
    return;
  }
  const w = context.canvas.width;
  const h = context.canvas.height;
  if (
    !Number.isInteger(w) || !Number.isInteger(h) || w < 1 || h < 1 || w > 16_384 || h > 16_384 ||
    !Number.isSafeInteger(reservedPixels) || reservedPixels < 0 || 4 * w * h + reservedPixels > PIXEL_BUDGET
  ) {
    throw new Error('Mask working rasters exceed the shared 64-megapixel budget.');
  }
  const { chains, members } = maskChains(masks);
  const groupAlpha = (top: string) => (typeof maskedAlpha === 'number' ? maskedAlpha : maskedAlpha(top));
  checkView(context, typeof maskedAlpha === 'number' ? [maskedAlpha] : [...chains.keys()].map(groupAlpha), outerAlpha);
  const view = context.getTransform();
  const held = Math.max(reservedPixels, maskReservedPixels(context)) + 3 * w * h;
  const canvases: ScratchCanvas[] = [];
  try {
    const make = () => {
      const canvas = createScratchCanvas(w, h);
      canvases.push(canvas);
      const scratch = scratchContext(canvas);
      setMaskReservedPixels(scratch, held);
      return scratch;
    };
    const accumulator = make();
    const group = make();
    const mask = make();
    const prepare = (scratch: Context2D) => {
      scratch.setTransform(1, 0, 0, 1, 0, 0);
      scratch.globalCompositeOperation = 'source-over';
      scratch.globalAlpha = 1;
      scratch.clearRect(0, 0, w, h);
      scratch.setTransform(view);
      scratch.imageSmoothingEnabled = context.imageSmoothingEnabled;
      scratch.imageSmoothingQuality = context.imageSmoothingQuality;
    };
    const visible = new Map(layers.map((layer) => [layer.id, layer.visible]));
    prepare(accumulator);
    for (const layer of layers) {
      const chain = chains.get(layer.id);
      if (chain) {
        prepare(group);
        for (const step of chain) {
          for (const member of step.members) if (visible.get(member)) drawLayer(group, member);
          prepare(mask);
          if (visible.get(step.source)) drawLayer(mask, step.source);
          group.setTransform(1, 0, 0, 1, 0, 0);
          group.globalAlpha = 1;
          group.globalCompositeOperation = 'destination-in';
          group.drawImage(mask.canvas as CanvasImageSource, 0, 0);
          group.globalCompositeOperation = 'source-over';
          group.setTransform(view);
        }
        accumulator.save();
        accumulator.setTransform(1, 0, 0, 1, 0, 0);
        accumulator.globalAlpha = groupAlpha(layer.id);
        accumulator.drawImage(group.canvas as CanvasImageSource, 0, 0);
        accumulator.restore();
        continue;
      }
      if (members.has(layer.id)) continue;
      if (layer.visible) drawLayer(accumulator, layer.id);
    }
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalAlpha *= outerAlpha ?? 1;
    context.drawImage(accumulator.canvas as CanvasImageSource, 0, 0);
    context.restore();
  } finally {
    for (const canvas of canvases) releaseCanvas(canvas);
  }
}

export type ShapePainter = (context: Context2D, shape: Shape) => void;

/** Draws a paint list: shapes through `drawShape`, composites through masks and effects. */
export function drawMaskedItems(context: Context2D, items: readonly PaintItem[], drawShape: ShapePainter, reservedPixels: number, regroup = true): void {
  const list = regroup ? groupDrawingEffects(items) : items;
  for (const item of list) {
    if (!isCompositeItem(item)) {
      drawShape(context, item);
      continue;
    }
    drawComposite(context, item, drawShape, reservedPixels);
  }
}

function drawComposite(context: Context2D, item: CompositeItem, drawShape: ShapePainter, reservedPixels: number): void {
  const byId = new Map(item.layers.map((layer) => [layer.id, layer]));
  const inner = (target: Context2D, alpha: number) => {
    const f = Math.max(reservedPixels, maskReservedPixels(target));
    const itemReserve = f + (item.masks.length > 0 ? 3 * canvasArea(target) : 0);
    drawLayersWithMasks(
      target,
      item.layers,
      item.masks,
      (layerContext, layerId) => drawMaskedItems(layerContext, byId.get(layerId)?.items ?? [], drawShape, itemReserve, !item.drawingGroup),
      f,
      1,
      alpha,
    );
  };
  const effects = (item.blurRadius ?? 0) > 0 || item.blendMode !== undefined || (item.tint !== undefined && item.tint.amount !== 0);
  if (effects) {
    renderDrawingEffects(
      context,
      { blurRadius: item.blurRadius ?? 0, blendMode: item.blendMode, tint: item.tint, opacity: item.opacity, worldBounds: compositeItemBounds(item) },
      (scratch) => inner(scratch, 1),
      reservedPixels,
    );
    return;
  }
  inner(context, item.opacity);
}
