// Layer operations of the timeline: delete, duplicate, reorder (by drag, one
// step or to an end), the visibility and lock modes, rename and the toggles.
// Each answers a new document (the same one when nothing changes) and keeps
// masks and opacity channels consistent; a refusal throws its sentence.
import { LAYER_LIMIT } from '../document/documentEdits';
import { produceValue } from '../document/documentValues';
import { newId } from '../document/project';
import type { Layer, LayerMask, OpacityBinding, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { LAYER_MISSING } from './folders';
import { maskGroupOf, maskHolding, maskOf, sortMaskedLists } from './layerRoles';

export const DELETE_REFUSED = 'Choose an unlocked layer and keep at least one layer.';
export const LIVE_RANGE_REFUSED = 'Live timeline range edits require separate sparse ownership. Use Insert live tween key.';
export const DUPLICATION_LIMIT = 'Layer duplication exceeds limits.';
export { LAYER_LIMIT };

/** A remembered span's baseline computed from a layer's keys. */
export type SpanBaseline = (layer: Layer, span: NonNullable<Layer['motionSpans']>[number]) => string;

/** The remembered motion baseline: the JSON text of the keys strictly inside the span. */
export const rememberedBaseline: SpanBaseline = (layer, span) =>
  JSON.stringify(layer.keys.filter((key) => key.frame > span.start && key.frame < span.end));

function layerIndex(project: Project, layerId: string): number {
  return project.layers.findIndex((layer) => layer.id === layerId);
}

function needsValidation(project: Project, layer?: Layer): boolean {
  return (project.opacityBindings?.length ?? 0) > 0 || (project.layerMasks?.length ?? 0) > 0 || (layer?.motionSpans?.length ?? 0) > 0;
}

export function hasLiveSpans(layer: Layer): boolean {
  return (layer.liveMotionSpans?.length ?? 0) > 0;
}

/** Removes a layer with its opacity channels, the masks it leads and its place in masked runs. */
export function deleteLayer(project: Project, layerId: string): Project {
  const index = layerIndex(project, layerId);
  if (index < 0 || project.layers[index].locked || project.layers.length < 2) throw new Error(DELETE_REFUSED);
  const check = needsValidation(project);
  if (check) validateProject(project);
  const next = produceValue(project, (draft) => {
    draft.layers.splice(index, 1);
    if (draft.opacityBindings) {
      const kept = draft.opacityBindings.filter((binding) => binding.layerId !== layerId);
      if (kept.length > 0) draft.opacityBindings = kept;
      else delete draft.opacityBindings;
    }
    if (draft.layerMasks && draft.layerMasks.length > 0) {
      const kept: LayerMask[] = [];
      for (const mask of draft.layerMasks) {
        if (mask.maskLayerId === layerId) continue;
        if (mask.layerIds.includes(layerId)) mask.layerIds = mask.layerIds.filter((id) => id !== layerId);
        if (mask.layerIds.length > 0) kept.push(mask);
      }
      if (kept.length > 0) draft.layerMasks = kept;
      else delete draft.layerMasks;
    }
  });
  if (check) validateProject(next);
  return next;
}

/** Fresh ids for every shape and group of a layer, one mapping for all its keys. */
export function freshArtworkIds(layer: Layer): { shapes: Map<string, string>; groups: Map<string, string> } {
  const shapes = new Map<string, string>();
  const groups = new Map<string, string>();
  const group = (id: string) => {
    let fresh = groups.get(id);
    if (fresh === undefined) groups.set(id, (fresh = newId()));
    return fresh;
  };
  for (const key of layer.keys) {
    for (const shape of key.shapes) {
      if (!shapes.has(shape.id)) shapes.set(shape.id, newId());
      shape.id = shapes.get(shape.id) as string;
      if (shape.groups) shape.groups = shape.groups.map(group);
      if (shape.groupBlur) shape.groupBlur = { ...shape.groupBlur, group: group(shape.groupBlur.group) };
    }
  }
  return { shapes, groups };
}

/**
 * A deep copy of a layer with a fresh id, the name's first 75 characters and
 * " copy", unlocked, with fresh shape and group ids. Answers the copy and its
 * shape id mapping.
 */
export function copyLayerRecord(layer: Layer, baseline: SpanBaseline = rememberedBaseline): { layer: Layer; shapeIds: Map<string, string> } {
  const copy = JSON.parse(JSON.stringify(layer)) as Layer;
  copy.id = newId();
  copy.name = `${layer.name.slice(0, 75)} copy`.slice(0, 80);
  copy.locked = false;
  const { shapes } = freshArtworkIds(copy);
  if (copy.motionSpans) {
    copy.motionSpans = copy.motionSpans.map((span, index) => {
      const original = (layer.motionSpans ?? [])[index];
      return original && baseline(layer, original) === original.baseline ? { ...span, baseline: baseline(copy, span) } : span;
    });
  }
  return { layer: copy, shapeIds: shapes };
}

/** Copies the opacity channels of one layer onto another through a shape id mapping. */
export function copiedOpacityBindings(
  bindings: readonly OpacityBinding[],
  fromLayerId: string,
  toLayerId: string,
  shapeIds: ReadonlyMap<string, string>,
  missing: string,
): OpacityBinding[] {
  return bindings
    .filter((binding) => binding.layerId === fromLayerId)
    .map((binding) => {
      const shapeId = shapeIds.get(binding.shapeId);
      if (shapeId === undefined) throw new Error(missing);
      return { ...JSON.parse(JSON.stringify(binding)), layerId: toLayerId, shapeId } as OpacityBinding;
    });
}

/** Inserts a copy of the layer directly above it; answers the document and the copy's id. */
export function duplicateLayer(project: Project, layerId: string, baseline: SpanBaseline = rememberedBaseline): { project: Project; id: string } {
  const index = layerIndex(project, layerId);
  if (index < 0 || project.layers.length >= LAYER_LIMIT) throw new Error(DUPLICATION_LIMIT);
  const original = project.layers[index];
  if (hasLiveSpans(original)) throw new Error(LIVE_RANGE_REFUSED);
  const check = needsValidation(project, original);
  if (check) validateProject(project);
  const { layer: copy, shapeIds } = copyLayerRecord(original, baseline);
  const bindings = copiedOpacityBindings(project.opacityBindings ?? [], layerId, copy.id, shapeIds, 'The copied opacity target is missing.');
  const next = produceValue(project, (draft) => {
    draft.layers.splice(index + 1, 0, copy);
    if (bindings.length > 0) draft.opacityBindings = [...(draft.opacityBindings ?? []), ...bindings];
  });
  if (check) validateProject(next);
  return { project: next, id: copy.id };
}

/** Moves a layer to the top (end of the list) or the bottom (start). */
export function moveLayerToEdge(project: Project, layerId: string, edge: 'top' | 'bottom'): Project {
  const index = layerIndex(project, layerId);
  if (index < 0) throw new Error(LAYER_MISSING);
  if (index === (edge === 'top' ? project.layers.length - 1 : 0)) return project;
  return produceValue(project, (draft) => {
    const [layer] = draft.layers.splice(index, 1);
    if (edge === 'top') draft.layers.push(layer);
    else draft.layers.unshift(layer);
    sortMaskedLists(draft);
  });
}

/**
 * Swaps a layer with its neighbour (up: towards the top); nothing at either
 * end. With a symbol's base layer at the bottom, nothing moves into or out of
 * the bottom position.
 */
export function moveLayerOneStep(project: Project, layerId: string, direction: 'up' | 'down', baseLayerAtBottom = false): Project {
  const index = layerIndex(project, layerId);
  const other = index + (direction === 'up' ? 1 : -1);
  if (index < 0 || other < 0 || other >= project.layers.length) return project;
  if (baseLayerAtBottom && (index === 0 || other === 0)) return project;
  return produceValue(project, (draft) => {
    const layers = draft.layers;
    [layers[index], layers[other]] = [layers[other], layers[index]];
    sortMaskedLists(draft);
  });
}

export type LayerVisibilityMode = 'solo' | 'show' | 'lockOthers' | 'unlock';

/** "solo": only this layer visible; "show": all visible; "lockOthers": the others locked, this one unlocked; "unlock": all unlocked. */
export function setLayerVisibilityMode(project: Project, layerId: string, mode: LayerVisibilityMode): Project {
  if (layerIndex(project, layerId) < 0) throw new Error(LAYER_MISSING);
  return produceValue(project, (draft) => {
    for (const layer of draft.layers) {
      const own = layer.id === layerId;
      if (mode === 'solo' || mode === 'show') {
        const visible = mode === 'show' || own;
        if (layer.visible !== visible) layer.visible = visible;
      } else {
        const locked = mode === 'lockOthers' && !own;
        if (layer.locked !== locked) layer.locked = locked;
      }
    }
  });
}

/** The new name trimmed; ignored when empty, unchanged or longer than 80 characters. */
export function renameLayer(project: Project, layerId: string, name: string): Project {
  const index = layerIndex(project, layerId);
  const trimmed = name.trim();
  if (index < 0 || trimmed === '' || trimmed.length > 80 || trimmed === project.layers[index].name) return project;
  return produceValue(project, (draft) => {
    draft.layers[index].name = trimmed;
  });
}

export type LayerFlag = 'visible' | 'locked' | 'outline';

/** Flips a layer's visibility, lock or outline mode. */
export function toggleLayerFlag(project: Project, layerId: string, flag: LayerFlag): Project {
  const index = layerIndex(project, layerId);
  if (index < 0) throw new Error(LAYER_MISSING);
  return produceValue(project, (draft) => {
    const layer = draft.layers[index];
    layer[flag] = !(layer[flag] ?? false);
  });
}

// ----------------------------------------------------------------- reorder

export type LayerEdge = 'above' | 'below';

/** The layers of a mask group, bottom first, as the mask records them. */
function groupMembers(mask: LayerMask): string[] {
  return [...mask.layerIds, mask.maskLayerId];
}

/** Moves a layer (a mask layer with its whole group) directly above or below a target layer. */
export function moveLayer(project: Project, sourceId: string, targetId: string, edge: LayerEdge): Project {
  if (edge !== 'above' && edge !== 'below') throw new Error('Choose an original layer insertion edge.');
  const source = project.layers.find((layer) => layer.id === sourceId);
  const target = project.layers.find((layer) => layer.id === targetId);
  if (!source || !target) throw new Error('Choose original source and destination layers.');
  if (sourceId === targetId) return project;
  const sourceGroup = maskGroupOf(project, sourceId);
  const targetGroup = maskGroupOf(project, targetId);
  const sourceMasked = maskHolding(project, sourceId);
  if (sourceMasked && targetGroup !== sourceMasked) throw new Error('Keep masked layers inside their mask group when reordering.');
  const sourceMask = maskOf(project, sourceId);
  const moving = new Set(sourceMask ? groupMembers(sourceMask) : [sourceId]);
  if (moving.has(targetId)) return project;
  if (project.layers.some((layer) => moving.has(layer.id) && layer.locked)) throw new Error('Unlock the layer group before reordering.');
  let anchorId = targetId;
  if (targetGroup && targetGroup !== sourceGroup) anchorId = edge === 'above' ? targetGroup.maskLayerId : targetGroup.layerIds[0];
  const movingLayers = project.layers.filter((layer) => moving.has(layer.id));
  const rest = project.layers.filter((layer) => !moving.has(layer.id));
  const anchor = rest.findIndex((layer) => layer.id === anchorId);
  const at = edge === 'above' ? anchor + 1 : anchor;
  const order = [...rest.slice(0, at), ...movingLayers, ...rest.slice(at)];
  const folderId = target.folderId;
  const unchanged = order.every((layer, index) => layer === project.layers[index]) && movingLayers.every((layer) => layer.folderId === folderId);
  if (unchanged) return project;
  const next = produceValue(project, (draft) => {
    const byId = new Map(draft.layers.map((layer) => [layer.id, layer]));
    draft.layers = order.map((layer) => byId.get(layer.id) as Layer);
    for (const id of moving) {
      const layer = byId.get(id) as Layer;
      if (folderId === undefined) delete layer.folderId;
      else layer.folderId = folderId;
    }
    sortMaskedLists(draft);
  });
  if ((project.layerMasks?.length ?? 0) > 0) validateProject(next);
  return next;
}
