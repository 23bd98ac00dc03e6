// The Layer properties dialog's values and how applying them changes the
// layer: one edit that sets the type, name, visibility, lock and outline.
import { produceValue } from '../document/documentValues';
import type { Layer, Project } from '../document/records';
import { isColour } from '../document/records';
import { validateProject } from '../document/validateProject';
import { canBeGuide, maskOf, setLayerMaskType } from './layerRoles';

export const DEFAULT_OUTLINE_COLOR = '#00a6b8';
export const INVALID_LAYER_PROPERTIES = 'Choose valid layer properties.';
export const LAYER_PROPERTIES_STALE = 'The layer changed. Reopen Layer properties.';
export const LAYER_PROPERTIES_INPUT_CHANGED = 'Layer properties input changed during preparation.';
export const OUTLINE_HINT = 'Outline mode changes the editing view. Published artwork and exports keep their original colors.';
export const MASK_HINT = 'Drag other timeline layers onto this mask or its indented rows to include them in the masked group.';

export type LayerType = 'normal' | 'mask' | 'guide';

export interface LayerPropertyValues {
  type: LayerType;
  name: string;
  visible: boolean;
  locked: boolean;
  outline: boolean;
  outlineColor: string;
}

/** The dialog's starting values for a layer. */
export function layerPropertyValues(project: Project, layer: Layer): LayerPropertyValues {
  return {
    type: maskOf(project, layer.id) ? 'mask' : layer.guideLayer === true ? 'guide' : 'normal',
    name: layer.name,
    visible: layer.visible,
    locked: layer.locked,
    outline: layer.outline ?? false,
    outlineColor: layer.outlineColor ?? DEFAULT_OUTLINE_COLOR,
  };
}

/** The types the dialog offers: "Mask" when the layer could become one, "Guide" outside symbol editing for a layer in no mask. */
export function offeredLayerTypes(project: Project, layer: Layer, symbolEditing: boolean): LayerType[] {
  const types: LayerType[] = ['normal'];
  const index = project.layers.indexOf(layer);
  const below = project.layers[index - 1];
  if (maskOf(project, layer.id) || (below !== undefined && below.folderId === layer.folderId)) types.push('mask');
  if (!symbolEditing && canBeGuide(project, layer.id)) types.push('guide');
  return types;
}

function checkValues(values: LayerPropertyValues): void {
  const flags = [values.visible, values.locked, values.outline];
  if (
    !['normal', 'mask', 'guide'].includes(values.type) ||
    typeof values.name !== 'string' ||
    values.name.length < 1 ||
    values.name.length > 80 ||
    flags.some((flag) => typeof flag !== 'boolean') ||
    !isColour(values.outlineColor)
  ) {
    throw new Error(INVALID_LAYER_PROPERTIES);
  }
}

/** Applies the dialog's values to the layer; the same document when nothing differs. */
export function applyLayerProperties(project: Project, layerId: string, values: LayerPropertyValues): Project {
  checkValues(values);
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer) throw new Error(LAYER_PROPERTIES_STALE);
  const before = layerPropertyValues(project, layer);
  const keys = Object.keys(before) as (keyof LayerPropertyValues)[];
  if (keys.every((key) => before[key] === values[key])) return project;
  let next = setLayerMaskType(project, layerId, values.type === 'mask');
  next = produceValue(next, (draft) => {
    const target = draft.layers.find((candidate) => candidate.id === layerId) as Layer;
    if (values.type === 'guide') target.guideLayer = true;
    else delete target.guideLayer;
    target.name = values.name;
    target.visible = values.visible;
    target.locked = values.locked;
    if (values.outline !== before.outline) target.outline = values.outline;
    if (values.outlineColor !== before.outlineColor) target.outlineColor = values.outlineColor;
  });
  validateProject(next);
  return next;
}
