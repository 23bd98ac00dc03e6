// The resolved pieces of a sampled frame: the owner of a picked root or outer
// group (the remembered span that generates it), the units and tracks of a
// sampled selection and its pivot.
import type { Point, Shape } from '../document/records';
import type { PickedPoseRecord } from './sampledMotion';

/** A resolved root: the item and the remembered span that generates it at the frame. */
export type SampledOwner = PickedPoseRecord;

/** A resolved complete outer group: its first resolved root's owner, the group and all members in paint order. */
export interface SampledGroupOwner extends SampledOwner {
  groupId: string;
  shapeIds: string[];
}

/** A member of a sampled selection: a root, or a complete outer group named by its first member. */
export interface SampledUnit extends SampledOwner {
  kind: 'root' | 'group';
  shapeIds: string[];
  groupId?: string;
}

/** Every selected member of one layer, in the paint order of the sampled key. */
export interface SampledTrack {
  layerId: string;
  spanId: string;
  start: number;
  end: number;
  frame: number;
  shapeIds: string[];
}

export interface ResolvedSampledSelection {
  frame: number;
  revision: number;
  units: SampledUnit[];
  tracks: SampledTrack[];
}

/** A resolution for turning, scaling or skewing: the pivot of all selected members at the frame. */
export interface PivotedSampledSelection extends ResolvedSampledSelection {
  pivot: Point;
}

/** The shapes of a key whose outer group is the given group, in key order. */
export function sampledGroupMembers(shapes: readonly Shape[], groupId: string): Shape[] {
  return shapes.filter((shape) => shape.groups?.[0] === groupId);
}
