// The surrounding scene of an in-place symbol edit on a stage that uses layer
// masks: the artwork painted below and above the instance sorted back onto
// the stage layers it came from, so that each pass can be composited through
// the stage's masks with the mask layers' own artwork; and the enclosing mask,
// the mask layers that clip the instance itself on its stage.
import type { LayerMask, Shape } from '../document/records';
import { maskAncestors } from '../stage/layerMasks';
import type { SymbolEditContext } from './symbolEditContext';

/** One surrounding item with the outline colour of its layer (null when drawn normally). */
export interface SurroundingItem {
  shape: Shape;
  outline: string | null;
}

export interface SurroundingPasses {
  /** The stage layers that hold surrounding artwork, and the instance's layer, bottom first. */
  layers: { id: string; visible: boolean }[];
  masks: LayerMask[];
  /** Per stage layer, the items painted below the instance (the under pass) and above it (the over pass). */
  under: Map<string, SurroundingItem[]>;
  over: Map<string, SurroundingItem[]>;
  /** Per mask layer, all its items, under or over: what each pass is masked with. */
  maskArtwork: Map<string, SurroundingItem[]>;
}

function sortedByLayer(shapes: readonly Shape[], outlines: readonly (string | null)[], layerIds: readonly string[]): Map<string, SurroundingItem[]> {
  const byLayer = new Map<string, SurroundingItem[]>();
  shapes.forEach((shape, index) => {
    const layerId = layerIds[index];
    if (layerId === undefined) return;
    const list = byLayer.get(layerId) ?? [];
    list.push({ shape, outline: outlines[index] ?? null });
    byLayer.set(layerId, list);
  });
  return byLayer;
}

/**
 * The passes of a context whose stage uses layer masks (`masks` as the stage
 * applies them); null when the context carries no reference layers, and its
 * surroundings are painted as they are.
 */
export function surroundingPasses(context: SymbolEditContext, masks: readonly LayerMask[]): SurroundingPasses | null {
  const reference = context.referenceLayers;
  if (!reference) return null;
  const order: string[] = [];
  for (const id of [...reference.under, reference.instanceLayerId, ...reference.over]) if (!order.includes(id)) order.push(id);
  const under = sortedByLayer(context.under, context.underOutline, reference.under);
  const over = sortedByLayer(context.over, context.overOutline, reference.over);
  const maskArtwork = new Map<string, SurroundingItem[]>();
  for (const mask of masks) maskArtwork.set(mask.maskLayerId, [...(under.get(mask.maskLayerId) ?? []), ...(over.get(mask.maskLayerId) ?? [])]);
  return { layers: order.map((id) => ({ id, visible: true })), masks: [...masks], under, over, maskArtwork };
}

/** One mask layer that clips the edited instance on its stage, with its artwork. */
export interface EnclosingMaskLayer {
  layerId: string;
  items: SurroundingItem[];
}

/**
 * The enclosing mask of a context whose stage uses layer masks (`masks` as
 * the stage applies them): the mask layers over the instance's layer,
 * innermost first, each with its artwork. The stage shows the instance only
 * where every one of them has paint; empty when the instance's layer is not
 * masked.
 */
export function enclosingMask(context: SymbolEditContext, masks: readonly LayerMask[]): EnclosingMaskLayer[] {
  const passes = surroundingPasses(context, masks);
  if (!passes) return [];
  return maskAncestors(masks, context.referenceLayers!.instanceLayerId).map((layerId) => ({ layerId, items: passes.maskArtwork.get(layerId) ?? [] }));
}
