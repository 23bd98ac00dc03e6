// The surrounding scene of an in-place symbol edit on a stage (or inside an
// enclosing symbol timeline) that uses layer masks: the artwork painted below
// and above the instance sorted back onto the layers it came from, level by
// level, and how each level composites it with the edited artwork through
// its masks; and the enclosing mask, the mask layers that clip the instance
// itself on its stage.
import type { LayerMask, Shape } from '../document/records';
import { maskAncestors, maskChains } from '../stage/layerMasks';
import type { SymbolEditContext } from './symbolEditContext';

/** The alpha the scene around an edited symbol is dimmed to. */
export const SURROUNDING_ALPHA = 0.3;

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

function maskArtworkOf(masks: readonly LayerMask[], under: Map<string, SurroundingItem[]>, over: Map<string, SurroundingItem[]>): Map<string, SurroundingItem[]> {
  return new Map(masks.map((mask) => [mask.maskLayerId, [...(under.get(mask.maskLayerId) ?? []), ...(over.get(mask.maskLayerId) ?? [])]]));
}

/**
 * The passes of a context whose stage uses layer masks (`masks` as the stage
 * applies them), on the stage's layers; null when the context carries no
 * reference layers, and its surroundings are painted as they are.
 */
export function surroundingPasses(context: SymbolEditContext, masks: readonly LayerMask[]): SurroundingPasses | null {
  const reference = context.referenceLayers;
  if (!reference) return null;
  const inLevels = new Set((reference.levels ?? []).flatMap((level) => level.layers));
  const order: string[] = [];
  for (const id of [...reference.under, reference.instanceLayerId, ...reference.over]) if (!order.includes(id) && !inLevels.has(id)) order.push(id);
  const under = sortedByLayer(context.under, context.underOutline, reference.under);
  const over = sortedByLayer(context.over, context.overOutline, reference.over);
  return { layers: order.map((id) => ({ id, visible: true })), masks: [...masks], under, over, maskArtwork: maskArtworkOf(masks, under, over) };
}

/** The passes of one level of the scene around an instance: the stage, or an enclosing symbol's masked timeline. */
export interface SurroundingLevel {
  passes: SurroundingPasses;
  /** The level's layer that holds the instance, or the enclosing instance of the next level. */
  instanceLayerId: string;
}

/**
 * The levels of the scene around an instance, outermost first: the stage
 * with its masks (`masks` as the stage applies them), then each enclosing
 * symbol timeline with masks that the instance lies inside; null when the
 * context carries no reference layers.
 */
export function surroundingLevels(context: SymbolEditContext, masks: readonly LayerMask[]): SurroundingLevel[] | null {
  const stage = surroundingPasses(context, masks);
  if (!stage) return null;
  const reference = context.referenceLayers!;
  const nested = (reference.levels ?? []).map((level) => ({
    passes: {
      ...stage,
      layers: level.layers.map((id) => ({ id, visible: true })),
      masks: level.masks,
      maskArtwork: maskArtworkOf(level.masks, stage.under, stage.over),
    },
    instanceLayerId: level.instanceLayerId,
  }));
  return [{ passes: stage, instanceLayerId: reference.instanceLayerId }, ...nested];
}

/**
 * The layer that carries the edited artwork when its instance lies on a mask
 * layer: just below the mask layer, so that the masked group, which takes
 * the mask layer's place, shows dimmed over the artwork it is clipped by.
 */
export const EDITED_ARTWORK_LAYER = 'edited artwork';

/** What one layer of the surrounding scene paints, in order: dimmed items below, the edited artwork, dimmed items above. */
export interface CompositionLayer {
  id: string;
  under: SurroundingItem[];
  /** The edited symbol's artwork goes here, at full alpha (through the next level's composition when there is one). */
  artwork: boolean;
  over: SurroundingItem[];
  /** The alpha the layer's surrounding items are painted at. */
  alpha: number;
}

/**
 * The scene around an in-place edit on a stage with layer masks, composited
 * together with the edited artwork as the stage would draw the instance:
 * - on an unmasked layer, the artwork sits between its layer's items below
 *   and above it;
 * - on a masked layer, the artwork and the dimmed artwork of its mask group
 *   are one group clipped by the mask layers, the artwork at full alpha;
 * - on a mask layer, the artwork masks the layers below it together with the
 *   mask layer's own items, and shows on a layer of its own under the
 *   dimmed masked group.
 * Other masked groups are composited dimmed, their members at full alpha
 * inside them; mask layers paint at full alpha, as masks do.
 */
export interface ScopeComposition {
  layers: CompositionLayer[];
  masks: LayerMask[];
  /** Per top mask layer, the alpha its masked group is composited at. */
  groupAlpha: Map<string, number>;
}

export function scopeComposition(passes: SurroundingPasses, instanceLayerId: string, dim: number): ScopeComposition {
  const { chains, members } = maskChains(passes.masks);
  const maskLayers = new Set(passes.masks.map((mask) => mask.maskLayerId));
  const onMask = maskLayers.has(instanceLayerId);
  // The group the artwork is a member of: composited at full alpha, its members dimmed one by one.
  const ownTop = onMask ? undefined : maskAncestors(passes.masks, instanceLayerId).at(-1);
  const inOwnGroup = new Set(ownTop ? (chains.get(ownTop) ?? []).flatMap((step) => step.members) : []);
  const groupAlpha = new Map([...chains.keys()].map((top) => [top, top === ownTop ? 1 : dim]));
  const layers: CompositionLayer[] = [];
  for (const { id } of passes.layers) {
    const mask = maskLayers.has(id);
    const alpha = mask || (members.has(id) && !inOwnGroup.has(id)) ? 1 : dim;
    if (id === instanceLayerId && onMask) layers.push({ id: EDITED_ARTWORK_LAYER, under: [], artwork: true, over: [], alpha: 1 });
    layers.push({ id, under: passes.under.get(id) ?? [], artwork: id === instanceLayerId, over: passes.over.get(id) ?? [], alpha });
  }
  return { layers, masks: passes.masks, groupAlpha };
}
