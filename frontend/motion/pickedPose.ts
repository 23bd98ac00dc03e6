// Promoting a pose picked in the remembered-motion preview: the span is split
// at the picked frame with the regenerated pose kept as a key, and the picked
// item is then edited there as a shared endpoint of the two new spans.
import { cloneJson } from '../base/plainData';
import type { Point, Project } from '../document/records';
import { checkProject, validateProject, type ValidationMemo } from '../document/validateProject';
import { promoteMotionPose } from './rememberedSplit';
import { rotateSharedEndpoint, scaleSharedEndpoint, skewSharedEndpoint, translateSharedEndpoint } from './sharedEndpoints';

export interface PickedPose {
  layerId: string;
  shapeId: string;
  start: number;
  end: number;
  frame: number;
}

export interface PickedPoseChange {
  offset?: Point;
  degrees?: number;
  scale?: { x: number; y: number };
  skew?: { axis: 'x' | 'y'; degrees: number };
}

/** Throws when the change cannot be made to the document's picked artwork. */
export function checkPickedPoseChange(document: Project, picked: PickedPose, change: PickedPoseChange): void {
  const { offset } = change;
  if (offset !== undefined) {
    if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y) || (offset.x === 0 && offset.y === 0)) throw new Error('Enter a finite, nonzero offset.');
    if (document.layers.find((layer) => layer.id === picked.layerId)?.drawingMode === 'merge') throw new Error('Moving a picked pose requires object-mode artwork.');
  }
}

/** A copy of the document with the pose at the picked frame promoted and nothing changed there yet. */
export function splitPickedPose(document: Project, picked: PickedPose): Project {
  const copy = cloneJson(document);
  promoteMotionPose(copy, [picked.layerId], picked.start, picked.end, picked.frame);
  return copy;
}

/**
 * Applies the changes at the picked frame of a promoted copy and validates it
 * (with a memo, frozen records checked before are not checked again). The
 * edits replace the picked layer's keys and spans and change nothing else, so
 * a copy that shares every other record with an earlier promotion serves.
 */
export function editPickedPose(promoted: Project, picked: PickedPose, change: PickedPoseChange, memo?: ValidationMemo): Project {
  const tracks = [{ layerId: picked.layerId, shapeIds: [picked.shapeId] }];
  if (change.offset !== undefined) translateSharedEndpoint(promoted, picked.frame, tracks, change.offset.x, change.offset.y);
  if (change.degrees !== undefined) rotateSharedEndpoint(promoted, picked.frame, tracks, change.degrees);
  if (change.scale !== undefined) scaleSharedEndpoint(promoted, picked.frame, tracks, change.scale.x, change.scale.y);
  if (change.skew !== undefined) skewSharedEndpoint(promoted, picked.frame, tracks, change.skew.axis, change.skew.degrees);
  checkProject(promoted, memo);
  return promoted;
}

/** Answers a copy of the document with the pose at the picked frame promoted and the given changes applied there. */
export function promotePickedPose(document: Project, picked: PickedPose, change: PickedPoseChange = {}): Project {
  validateProject(document);
  checkPickedPoseChange(document, picked, change);
  return editPickedPose(splitPickedPose(document, picked), picked, change);
}
