// What the sampled symbol stage's canvas shows and how the pointer maps onto
// it: the symbol sits at (20, 20) in a 540 × 330 logical area, scaled to fit;
// a click picks the topmost sampled artwork under it when that artwork can be
// promoted; the pose drafts turn into the change a promotion applies.
import type { Point, Shape, SymbolDefinition } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import type { TimelineEntry } from '../motion/rememberedCapture';
import type { StageView } from '../motion/sampledStageView';
import { SAMPLED_STAGE, sampledStageZoom, type PoseChange } from './sampledSymbol';

export const PICK_BLOCKED = 'Foreground artwork cannot be promoted at this frame.';
export const PICK_NOT_GROUP = 'Foreground artwork is not a sampled complete group.';
export const PICK_GONE = 'Choose a current sampled symbol item.';
export const NOTHING_PICKED = 'No sampled item selected.';
export const ORIGINAL_POSE = 'Original sampled pose. Selection does not change artwork.';

export const pickedStatus = (layerId: string, shapeId: string) => `Picked ${layerId} / ${shapeId}. Selection does not change artwork.`;

/**
 * The displayed canvas's view of the symbol: the logical 540 × 330 area at the symbol's zoom, shown at
 * `cssWidth` × `cssHeight` element pixels; points on the canvas are element pixels (the box at 0, 0).
 */
export function sampledStageView(definition: Pick<SymbolDefinition, 'width' | 'height'>, cssWidth: number, cssHeight: number): StageView {
  const { width, height, origin } = SAMPLED_STAGE;
  return { origin: { ...origin }, zoom: sampledStageZoom(definition), width, height, left: 0, top: 0, cssWidth, cssHeight };
}

export type SampledPickResult = { kind: 'pick'; layerId: string; shapeId: string } | { kind: 'blocked' } | { kind: 'empty' };

/**
 * The topmost sampled artwork under a document point (last layer, last item first): a pick when it is one of the
 * choices, blocked when the artwork on top cannot be picked, empty when nothing lies there.
 */
export function pickSampledSymbolArtwork(scene: readonly TimelineEntry[], choices: readonly { layerId: string; shapeId: string }[], point: Point, tolerance: number): SampledPickResult {
  for (let l = scene.length - 1; l >= 0; l -= 1) {
    const shapes = scene[l].key.shapes;
    for (let s = shapes.length - 1; s >= 0; s -= 1) {
      const shape = shapes[s];
      if ((shape.opacity ?? 1) === 0 || !hitTestShape(shape, point, tolerance)) continue;
      const chosen = choices.some((choice) => choice.layerId === scene[l].layerId && choice.shapeId === shape.id);
      return chosen ? { kind: 'pick', layerId: scene[l].layerId, shapeId: shape.id } : { kind: 'blocked' };
    }
  }
  return { kind: 'empty' };
}

/** The shapes of one layer's sampled key that form the picked unit, or its complete outer group. */
export function pickedShapes(scene: readonly TimelineEntry[], layerId: string, shapeId: string, groups: boolean): Shape[] {
  const shapes = scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];
  const picked = shapes.find((shape) => shape.id === shapeId);
  const outer = picked?.groups?.[0];
  if (!picked) return [];
  return groups && outer !== undefined ? shapes.filter((shape) => shape.groups?.[0] === outer) : [picked];
}

/** The pose drafts of the stage's form: offsets in symbol units, rotation in degrees, scales in percent. */
export interface PoseDrafts {
  x: number;
  y: number;
  degrees: number;
  scaleX: number;
  scaleY: number;
  axis: 'x' | 'y';
  skew: number;
}

export const DEFAULT_POSE: Readonly<PoseDrafts> = { x: 0, y: 0, degrees: 0, scaleX: 100, scaleY: 100, axis: 'x', skew: 0 };

export type PoseEdit = 'move' | 'rotate' | 'scale' | 'skew';

/** The change one pose button applies, or undefined while its drafts would leave the pose as it is. */
export function poseChange(edit: PoseEdit, drafts: PoseDrafts): PoseChange | undefined {
  const finite = (...values: number[]) => values.every(Number.isFinite);
  if (edit === 'move') return finite(drafts.x, drafts.y) && (drafts.x !== 0 || drafts.y !== 0) ? { offset: { x: drafts.x, y: drafts.y } } : undefined;
  if (edit === 'rotate') return finite(drafts.degrees) && drafts.degrees % 360 !== 0 ? { degrees: drafts.degrees } : undefined;
  if (edit === 'scale') {
    return finite(drafts.scaleX, drafts.scaleY) && drafts.scaleX !== 0 && drafts.scaleY !== 0 && (drafts.scaleX !== 100 || drafts.scaleY !== 100)
      ? { scales: { x: drafts.scaleX / 100, y: drafts.scaleY / 100 } }
      : undefined;
  }
  return finite(drafts.skew) && drafts.skew % 180 !== 0 ? { skew: { axis: drafts.axis, degrees: drafts.skew } } : undefined;
}

export const POSE_PREVIEW_STATUS: Record<PoseEdit, string> = {
  move: 'Unapplied moved pose. Canvas picks still use the original sampled artwork.',
  rotate: 'Unapplied rotated pose. Canvas picks still use the original sampled artwork.',
  scale: 'Unapplied scaled pose. Canvas picks still use the original sampled artwork.',
  skew: 'Unapplied skewed pose. Canvas picks still use the original sampled artwork.',
};

export const POSE_CHANGED: Record<PoseEdit, string> = {
  move: 'Sampled symbol pick or offset changed. Pick the pose again.',
  rotate: 'Sampled symbol rotation changed. Choose the angle again.',
  scale: 'Sampled symbol scale changed. Choose the factors again.',
  skew: 'Sampled symbol skew changed. Choose the axis and angle again.',
};

export const OWNERSHIP_CHANGED = 'The original sampled symbol ownership changed.';

/** Every field of the drafts finite and at least one differing from the original. */
export function finiteChange(fields: readonly string[], original: Readonly<Record<string, number>>, drafts: Readonly<Record<string, number>>): boolean {
  return fields.every((field) => Number.isFinite(drafts[field])) && fields.some((field) => drafts[field] !== original[field]);
}

/** The help line under the offsets for the drag's authoring option. */
export function offsetDragHelp(authoring: boolean): string {
  const release = authoring ? 'Valid release freshly promotes and moves the pose in one local edit.' : 'Release sets offsets without editing the draft; commit remains explicit.';
  return `Drag starts on the original sampled artwork. Shift constrains the dominant document axis. ${release} Escape cancels the drag. Zero travel leaves artwork unchanged.`;
}
