// Grouping and ungrouping the picks of cross-layer selection. Grouping moves
// every picked unit, from whatever layer it is on, into one new group under a
// destination group of one object layer (or of a new object layer), keeping
// each shape where it is on the stage; ungrouping removes the outer group of
// every picked group on its own layer. Plain functions over a project copy.
import { createLayer, keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { maskLayerOf, tweenOwnsKey, type LayerPicks } from './crossLayerClipboard';
import { groupPaths, type StackPlacement } from './groupHierarchy';
import { inGroupScope, MAX_GROUP_DEPTH, unitOf, ungroupShapes } from './selectionModel';

export const CROSS_LAYER_GROUP_MESSAGES = {
  tooFew: 'Select at least two complete artwork units to group.',
  notObjectLayer: 'Choose a visible unlocked object layer.',
  maskedDestination: 'Choose a destination layer outside mask groups.',
  maskedRoot: 'Group masked artwork at the root of its original layer.',
  maskedLayer: 'Group masked artwork on its original Object Drawing layer.',
  newLayerRoot: 'A new layer starts at its root.',
  tooDeep: 'Group nesting exceeds 32.',
  movieClock: 'Group movie clips and buttons on their own layer; moving them to another layer restarts their clocks.',
  destinationChanged: 'Group destination changed. Review the current destination and try again.',
  tween: 'Selected artwork belongs to a tween. Edit it from its keyframe controls.',
} as const;

/** The deepest destination group a new group can be made in. */
export const MAX_DESTINATION_DEPTH = MAX_GROUP_DEPTH - 1;

export interface CrossLayerGroupDestination {
  /** An exposed object layer's id, or null for "New object layer". */
  layerId: string | null;
  /** The destination group path on that layer; empty for the root. */
  group: readonly string[];
  placement: StackPlacement;
}

interface PickedUnit {
  layer: Layer;
  shapes: Shape[];
}

/** The complete top-level units of the picks, bottom layer first, in stacking order. */
function pickedUnits(project: Project, frame: number, picks: readonly LayerPicks[]): PickedUnit[] {
  const units: PickedUnit[] = [];
  for (const layer of project.layers) {
    const entry = picks.find((pick) => pick.layer.id === layer.id);
    if (!entry) continue;
    const shapes = keyAtFrame(layer, frame).shapes;
    const chosen = new Map<string, Shape[]>();
    for (const shape of shapes) if (entry.ids.has(shape.id)) chosen.set(unitOf(shape, 0), [...(chosen.get(unitOf(shape, 0)) ?? []), shape]);
    for (const [unit, members] of chosen) {
      const complete = shapes.filter((shape) => unitOf(shape, 0) === unit).length === members.length;
      if (complete) units.push({ layer, shapes: members });
    }
  }
  return units;
}

/** An instance that keeps a clock of its own: a movie clip or a button. */
function independentlyClocked(project: Project, shape: Shape): boolean {
  if (shape.symbolId === undefined) return false;
  const symbol = project.symbols?.find((candidate) => candidate.id === shape.symbolId);
  return shape.symbolPlayback?.mode === 'movie' || (shape.symbolPlayback === undefined && symbol?.defaultPlayback === 'movie') || symbol?.buttonStates !== undefined;
}

/** Checks the destination against the picks; answers the destination layer (a new one is created in `project`). */
function destinationLayer(project: Project, frame: number, units: readonly PickedUnit[], destination: CrossLayerGroupDestination): Layer {
  const messages = CROSS_LAYER_GROUP_MESSAGES;
  if (units.length < 2) throw new Error(messages.tooFew);
  if (units.some((unit) => tweenOwnsKey(unit.layer, keyAtFrame(unit.layer, frame).frame, frame))) throw new Error(messages.tween);
  const masks = project.layerMasks ?? [];
  if (destination.layerId === null) {
    if (destination.group.length > 0) throw new Error(messages.newLayerRoot);
  } else {
    const layer = project.layers.find((candidate) => candidate.id === destination.layerId);
    if (!layer || !layer.visible || layer.locked || layer.drawingMode === 'merge' || layer.guideLayer) throw new Error(messages.notObjectLayer);
    if (tweenOwnsKey(layer, keyAtFrame(layer, frame).frame, frame)) throw new Error(messages.tween);
  }
  for (const unit of units) {
    if (maskLayerOf(project, unit.layer.id) === undefined) continue;
    if (unit.layer.id !== destination.layerId) throw new Error(messages.maskedLayer);
    if (destination.group.length > 0) throw new Error(messages.maskedRoot);
  }
  const target = destination.layerId;
  if (target !== null && (masks.some((mask) => mask.maskLayerId === target) || (maskLayerOf(project, target) !== undefined && units.some((unit) => unit.layer.id !== target)))) {
    throw new Error(messages.maskedDestination);
  }
  if (units.some((unit) => unit.layer.id !== target && unit.shapes.some((shape) => independentlyClocked(project, shape)))) throw new Error(messages.movieClock);
  if (target !== null) {
    const layer = project.layers.find((candidate) => candidate.id === target)!;
    const key = keyAtFrame(layer, frame);
    const exists = destination.group.length === 0 || key.shapes.some((shape) => inGroupScope(shape, destination.group));
    if (!exists || destination.group.length > MAX_DESTINATION_DEPTH) throw new Error(messages.destinationChanged);
    return layer;
  }
  // A new object layer above the topmost layer of the picks, with a key at the frame.
  const layer = createLayer(`Layer ${project.layers.length + 1}`);
  layer.drawingMode = 'object';
  if (frame > 0) layer.keys.push({ frame, shapes: [] });
  const above = Math.max(...units.map((unit) => project.layers.indexOf(unit.layer)));
  const topmost = project.layers[above];
  if (topmost.folderId !== undefined) layer.folderId = topmost.folderId;
  project.layers.splice(above + 1, 0, layer);
  return layer;
}

/**
 * Moves every picked unit into one new group under the destination; the
 * members keep their stage positions and their stacking order, bottom layer
 * first. Changes `project` (a copy) and answers the destination layer and
 * the grouped shapes.
 */
export function groupCrossLayerArtwork(
  project: Project,
  frame: number,
  picks: readonly LayerPicks[],
  destination: CrossLayerGroupDestination,
  groupId: string,
): { layerId: string; shapes: Shape[] } {
  const units = pickedUnits(project, frame, picks);
  const layer = destinationLayer(project, frame, units, destination);
  const grouped = units.flatMap((unit) =>
    unit.shapes.map((shape) => {
      const groups = [...destination.group, groupId, ...(shape.groups ?? [])];
      if (groups.length > MAX_GROUP_DEPTH) throw new Error(CROSS_LAYER_GROUP_MESSAGES.tooDeep);
      return { ...shape, groups } as Shape;
    }),
  );
  const moving = new Set(grouped.map((shape) => shape.id));
  for (const unit of units) {
    const key = keyAtFrame(unit.layer, frame);
    key.shapes = key.shapes.filter((shape) => !moving.has(shape.id));
  }
  const key = keyAtFrame(layer, frame);
  const rest = key.shapes;
  const inDestination = (shape: Shape) => inGroupScope(shape, destination.group);
  let at = rest.length;
  const placement = destination.placement;
  if (placement.kind === 'append') {
    if (destination.group.length > 0) at = rest.reduce((found, shape, index) => (inDestination(shape) ? index + 1 : found), rest.length);
  } else {
    const members = rest.flatMap((shape, index) => (inDestination(shape) && unitOf(shape, destination.group.length) === placement.anchor ? [index] : []));
    if (members.length === 0) throw new Error(CROSS_LAYER_GROUP_MESSAGES.destinationChanged);
    at = placement.kind === 'below' ? members[0] : members[members.length - 1] + 1;
  }
  key.shapes = [...rest.slice(0, at), ...grouped, ...rest.slice(at)];
  return { layerId: layer.id, shapes: grouped };
}

/** Removes the outer group of every picked group on its own layer; answers the shapes that stay picked per layer. */
export function ungroupCrossLayerArtwork(frame: number, picks: readonly LayerPicks[]): Map<string, string[]> {
  const kept = new Map<string, string[]>();
  for (const { layer, ids } of picks) {
    if (tweenOwnsKey(layer, keyAtFrame(layer, frame).frame, frame)) throw new Error(CROSS_LAYER_GROUP_MESSAGES.tween);
    const key = keyAtFrame(layer, frame);
    const result = ungroupShapes(key.shapes, ids, []);
    if (result) key.shapes = result.shapes;
    kept.set(layer.id, result ? result.selected : [...ids]);
  }
  return kept;
}

/** The layers the grouping dialog offers: every exposed visible, unlocked object layer that is not a mask, top of the stack first. */
export function groupDestinationLayers(project: Project): Layer[] {
  const maskLayers = new Set((project.layerMasks ?? []).map((mask) => mask.maskLayerId));
  return project.layers.filter((layer) => layer.visible && !layer.locked && layer.drawingMode !== 'merge' && !layer.guideLayer && !maskLayers.has(layer.id)).reverse();
}

/** The destination groups of a layer's key at the frame: every group path at most 31 deep. */
export function groupDestinationPaths(layer: Layer, frame: number): string[][] {
  return groupPaths(keyAtFrame(layer, frame).shapes).filter((path) => path.length <= MAX_DESTINATION_DEPTH);
}
