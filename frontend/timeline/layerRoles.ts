// Layer roles: mask layers that clip the run of layers directly below them,
// the layers a mask holds, and guide layers that are edited but never played
// or exported. Each operation answers a new validated document or throws the
// sentence the user reads.
import { produceValue } from '../document/documentValues';
import type { Layer, LayerMask, Project } from '../document/records';
import { validateProject } from '../document/validateProject';

export const MASK_SOURCE_CHANGED = 'The original mask layers changed. Try again.';
export const MASK_NEEDS_LAYER_BELOW = 'A mask needs a layer directly below it in the same folder.';
export const DRAG_INTO_MASK = 'Drag an unlocked artwork layer into a mask group.';
export const LAST_MASKED_LAYER = 'Convert the previous mask to Normal before moving its last layer.';
export const KEEP_BASE_LAYER = 'Keep the symbol base layer at the bottom of the timeline.';

/** The mask whose mask layer this is. */
export function maskOf(project: Project, layerId: string): LayerMask | undefined {
  return (project.layerMasks ?? []).find((mask) => mask.maskLayerId === layerId);
}

/** The mask that holds this layer in its masked run. */
export function maskHolding(project: Project, layerId: string): LayerMask | undefined {
  return (project.layerMasks ?? []).find((mask) => mask.layerIds.includes(layerId));
}

/** The mask group of a layer: the mask whose mask layer or masked layer it is. */
export function maskGroupOf(project: Project, layerId: string): LayerMask | undefined {
  return maskOf(project, layerId) ?? maskHolding(project, layerId);
}

/** A layer may be a guide when it is neither a mask layer nor a masked layer (and no symbol is edited). */
export function canBeGuide(project: Project, layerId: string): boolean {
  return maskGroupOf(project, layerId) === undefined;
}

/** Validates a mask change; a refused mask layout reads as a changed source. */
function validatedMasks(next: Project): Project {
  try {
    validateProject(next);
  } catch {
    throw new Error(MASK_SOURCE_CHANGED);
  }
  return next;
}

function sameFolder(a: Layer, b: Layer): boolean {
  return a.folderId === b.folderId;
}

/** Re-sorts every mask's masked list by the layers' positions (bottom first). */
export function sortMaskedLists(draft: Project): void {
  if (!draft.layerMasks) return;
  const position = new Map(draft.layers.map((layer, index) => [layer.id, index]));
  for (const mask of draft.layerMasks) {
    const sorted = [...mask.layerIds].sort((a, b) => (position.get(a) ?? 0) - (position.get(b) ?? 0));
    if (sorted.some((id, index) => id !== mask.layerIds[index])) mask.layerIds = sorted;
  }
}

/** Makes a layer a mask layer (isMask true) or a normal one. */
export function setLayerMaskType(project: Project, layerId: string, isMask: boolean): Project {
  if (typeof isMask !== 'boolean') throw new Error('Choose a mask layer type.');
  const index = project.layers.findIndex((layer) => layer.id === layerId);
  if (index < 0) throw new Error('Choose an original mask layer.');
  const existing = maskOf(project, layerId);
  if (isMask) {
    const layer = project.layers[index];
    if (existing) {
      if (layer.guideLayer === undefined) return project;
    } else {
      const below = project.layers[index - 1];
      if (!below || !sameFolder(below, layer)) throw new Error(MASK_NEEDS_LAYER_BELOW);
    }
    return validatedMasks(
      produceValue(project, (draft) => {
        delete draft.layers[index].guideLayer;
        if (!existing) draft.layerMasks = [...(draft.layerMasks ?? []), { maskLayerId: layerId, layerIds: [draft.layers[index - 1].id] }];
      }),
    );
  }
  if (!existing) return project;
  return validatedMasks(
    produceValue(project, (draft) => {
      const rest = (draft.layerMasks ?? []).filter((mask) => mask.maskLayerId !== layerId);
      if (rest.length > 0) draft.layerMasks = rest;
      else delete draft.layerMasks;
    }),
  );
}

/**
 * Moves a layer into a mask group: directly below the mask layer, into the
 * mask layer's folder, and into its masked list. `baseLayerId` names a
 * symbol's base layer, which must stay at the bottom.
 */
export function moveLayerIntoMask(project: Project, maskLayerId: string, layerId: string, baseLayerId?: string): Project {
  const mask = maskOf(project, maskLayerId);
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!mask || !layer || layerId === maskLayerId || layer.locked || maskOf(project, layerId)) throw new Error(DRAG_INTO_MASK);
  if (mask.layerIds.includes(layerId)) return project;
  const previous = maskHolding(project, layerId);
  if (previous && previous.layerIds.length === 1) throw new Error(LAST_MASKED_LAYER);
  const next = produceValue(project, (draft) => {
    const masks = draft.layerMasks as LayerMask[];
    if (previous) {
      const old = masks.find((candidate) => candidate.maskLayerId === previous.maskLayerId) as LayerMask;
      old.layerIds = old.layerIds.filter((id) => id !== layerId);
    }
    const from = draft.layers.findIndex((candidate) => candidate.id === layerId);
    const [moving] = draft.layers.splice(from, 1);
    const maskIndex = draft.layers.findIndex((candidate) => candidate.id === maskLayerId);
    const maskLayer = draft.layers[maskIndex];
    if (maskLayer.folderId === undefined) delete moving.folderId;
    else moving.folderId = maskLayer.folderId;
    draft.layers.splice(maskIndex, 0, moving);
    const target = masks.find((candidate) => candidate.maskLayerId === maskLayerId) as LayerMask;
    target.layerIds = [...target.layerIds, layerId];
    sortMaskedLists(draft);
  });
  if (baseLayerId !== undefined && next.layers[0].id !== baseLayerId) throw new Error(KEEP_BASE_LAYER);
  return validatedMasks(next);
}

/** Turns a layer into a guide layer or back into a normal one. */
export function setGuideLayer(project: Project, layerId: string, guide: boolean): Project {
  const index = project.layers.findIndex((layer) => layer.id === layerId);
  if (index < 0) throw new Error('Layer missing.');
  if ((project.layers[index].guideLayer === true) === guide) return project;
  const next = produceValue(project, (draft) => {
    if (guide) draft.layers[index].guideLayer = true;
    else delete draft.layers[index].guideLayer;
  });
  // Only the mask rule can refuse a guide layer of the root timeline.
  if ((project.layerMasks?.length ?? 0) > 0) validateProject(next);
  return next;
}
