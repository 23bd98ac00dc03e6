// Promoting a pose of the sampled motion stage: the remembered span that
// generates the picked frame is split there into two spans that reproduce the
// same motion, and the pose edit (move, rotate, scale, skew) is applied to the
// new shared key, which refreshes both spans from their recipes. Everything
// runs on a detached copy of the project; the caller publishes the answer as
// one undo step. One sampled root goes through the motion engine's picked-pose
// promotion; a complete outer group is promoted and edited here as one track.
import { cos, radians, tan } from '../base/deterministicMath';
import { cloneJson, freezeSnapshot } from '../base/plainData';
import type { Project, Shape } from '../document/records';
import { createValidationMemo, validateProject } from '../document/validateProject';
import { checkPickedPoseChange, editPickedPose, promotePickedPose, splitPickedPose, type PickedPose, type PickedPoseChange } from './pickedPose';
import { promoteMotionPose } from './rememberedSplit';
import { rotateSharedEndpoint, scaleSharedEndpoint, skewSharedEndpoint, translateSharedEndpoint, type EndpointTrack } from './sharedEndpoints';
import { sampledGroupMembers, type SampledGroupOwner, type SampledOwner } from './sampledUnits';

/** A pose edit: any of offset, rotation (degrees), scale factors and skew, applied in that order. */
export type SampledPoseEdit = PickedPoseChange;

/** The refusals of the value checks, worded for the kind of owner. */
export interface PoseEditSentences {
  offset: string;
  rotation: string;
  scale: string;
  skew: string;
  /** Checked after `skew` when given: the angle must have a finite, non-zero tangent. */
  skewRange?: string;
}

export const GROUP_EDIT_SENTENCES: PoseEditSentences = {
  offset: 'Enter a finite, nonzero offset.',
  rotation: 'Enter a finite rotation that changes the group pose.',
  scale: 'Enter finite nonzero scales that change the group pose.',
  skew: 'Choose a skew axis and a finite angle that changes the group pose.',
};

export const PROMOTED_GROUP_INCOMPLETE = 'Prepared group no longer contains the complete original unit.';
export const GROUP_OFFSET_UNREPRESENTABLE = 'Offset cannot be represented on every group member.';

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** Throws the sentence of the first value that is missing its mark; values that are not given pass. */
export function checkPoseEdit(edit: SampledPoseEdit, say: PoseEditSentences): void {
  const { offset, degrees, scale, skew } = edit;
  if (offset !== undefined && (!finite(offset?.x) || !finite(offset.y) || (offset.x === 0 && offset.y === 0))) throw new Error(say.offset);
  if (degrees !== undefined) {
    const ok = finite(degrees) && degrees % 360 !== 0 && Number.isFinite(radians(degrees)) && radians(degrees) !== 0;
    if (!ok) throw new Error(say.rotation);
  }
  if (scale !== undefined && (!finite(scale?.x) || !finite(scale.y) || scale.x === 0 || scale.y === 0 || (scale.x === 1 && scale.y === 1))) {
    throw new Error(say.scale);
  }
  if (skew !== undefined) {
    if ((skew?.axis !== 'x' && skew?.axis !== 'y') || !finite(skew.degrees) || skew.degrees % 180 === 0) throw new Error(say.skew);
    if (say.skewRange !== undefined) {
      const angle = radians(skew.degrees);
      const t = tan(angle);
      if (!Number.isFinite(angle) || Math.abs(cos(angle)) < 1e-8 || !Number.isFinite(t) || t === 0) throw new Error(say.skewRange);
    }
  }
}

const pickedOf = (owner: SampledOwner): PickedPose => ({ layerId: owner.layerId, shapeId: owner.shapeId, start: owner.start, end: owner.end, frame: owner.frame });

/** One sampled root promoted at its frame, with the edit applied about its own pivot; the given project is not changed. */
export function promoteSampledPose(project: Project, owner: SampledOwner, edit: SampledPoseEdit = {}): Project {
  return promotePickedPose(project, pickedOf(owner), edit);
}

/** One sampled root's promotion made once for a run of edits of the same project. */
export interface SampledPoseEditor {
  /** What `promoteSampledPose` answers for the edit, as a frozen copy. */
  edit(edit: SampledPoseEdit): Project;
  /** The frozen split that every answer shares all layers but the owner's with; null until an edit made it. */
  split(): Project | null;
}

/**
 * The promotion of one sampled root for a run of edits of the same project,
 * as a drag previews them. The project is validated and split at the owner's
 * frame on the first edit that gets that far and the split is kept; each edit
 * then works on a copy that shares every layer but the owner's with it. The
 * project must not change while the editor is used.
 */
export function sampledPoseEditor(project: Project, owner: SampledOwner): SampledPoseEditor {
  const picked = pickedOf(owner);
  let split: Project | null = null;
  const memo = createValidationMemo();
  return {
    edit(edit) {
      if (split === null) validateProject(project);
      checkPickedPoseChange(project, picked, edit);
      split ??= freezeSnapshot(splitPickedPose(project, picked));
      const copy: Project = { ...split, layers: split.layers.map((layer) => (layer.id === owner.layerId ? { ...layer } : layer)) };
      return freezeSnapshot(editPickedPose(copy, picked, edit, memo));
    },
    split: () => split,
  };
}

/** The members of an outer group in a key, in paint order, as ids with their ancestry. */
function memberSignature(shapes: readonly Shape[], groupId: string): string {
  return JSON.stringify(sampledGroupMembers(shapes, groupId).map((shape) => [shape.id, shape.groups ?? []]));
}

/** The key's shapes of a layer at a frame, or none. */
export function keyShapesAt(project: Project, layerId: string, frame: number): readonly Shape[] {
  return project.layers.find((layer) => layer.id === layerId)?.keys.find((key) => key.frame === frame)?.shapes ?? [];
}

/** Applies the given edits in order to the chosen shapes of the tracks at the frame; the joint pivot when none is given. */
export function editPromotedKey(project: Project, frame: number, tracks: readonly EndpointTrack[], edit: SampledPoseEdit, pivot?: { x: number; y: number }): void {
  if (edit.offset !== undefined) translateSharedEndpoint(project, frame, tracks, edit.offset.x, edit.offset.y);
  if (edit.degrees !== undefined) rotateSharedEndpoint(project, frame, tracks, edit.degrees, pivot);
  if (edit.scale !== undefined) scaleSharedEndpoint(project, frame, tracks, edit.scale.x, edit.scale.y, pivot);
  if (edit.skew !== undefined) skewSharedEndpoint(project, frame, tracks, edit.skew.axis, edit.skew.degrees, pivot);
}

/** Whether adding the offset changes at least one coordinate of every shape in floating point. */
export function offsetMovesEvery(shapes: readonly Shape[], offset: { x: number; y: number }): boolean {
  return shapes.every((shape) => shape.x + offset.x !== shape.x || shape.y + offset.y !== shape.y);
}

/**
 * A complete outer group promoted at its frame and edited as one track: every
 * member moves by the offset and turns, scales and shears about the members'
 * joint pivot. `sampledKey` is the layer's sampled key the group was resolved
 * from; `resolveAgain` re-resolves the group and throws when it no longer holds.
 * With no edit at all the answer is the bare promotion.
 */
export function promoteSampledGroup(project: Project, owner: SampledGroupOwner, sampledKey: readonly Shape[], edit: SampledPoseEdit, resolveAgain: () => void): Project {
  checkPoseEdit(edit, GROUP_EDIT_SENTENCES);
  const copy = cloneJson(project);
  promoteMotionPose(copy, [owner.layerId], owner.start, owner.end, owner.frame);
  const promoted = keyShapesAt(copy, owner.layerId, owner.frame);
  const sampledIds = sampledGroupMembers(sampledKey, owner.groupId).map((shape) => shape.id);
  if (memberSignature(promoted, owner.groupId) !== memberSignature(sampledKey, owner.groupId) || JSON.stringify(sampledIds) !== JSON.stringify(owner.shapeIds)) {
    throw new Error(PROMOTED_GROUP_INCOMPLETE);
  }
  const tracks = [{ layerId: owner.layerId, shapeIds: [...owner.shapeIds] }];
  if (edit.offset !== undefined && !offsetMovesEvery(promoted.filter((shape) => owner.shapeIds.includes(shape.id)), edit.offset)) {
    throw new Error(GROUP_OFFSET_UNREPRESENTABLE);
  }
  editPromotedKey(copy, owner.frame, tracks, edit);
  validateProject(copy);
  resolveAgain();
  return copy;
}
