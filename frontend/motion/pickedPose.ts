// Promoting a pose picked in the remembered-motion preview: the span is split
// at the picked frame with the regenerated pose kept as a key, and the picked
// item is then edited there as a shared endpoint of the two new spans.
import { cloneJson } from '../base/plainData';
import type { Point, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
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

/** Answers a copy of the document with the pose at the picked frame promoted and the given changes applied there. */
export function promotePickedPose(document: Project, picked: PickedPose, change: PickedPoseChange = {}): Project {
  validateProject(document);
  const { offset } = change;
  if (offset !== undefined) {
    if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y) || (offset.x === 0 && offset.y === 0)) throw new Error('Enter a finite, nonzero offset.');
    if (document.layers.find((layer) => layer.id === picked.layerId)?.drawingMode === 'merge') throw new Error('Moving a picked pose requires object-mode artwork.');
  }
  const copy = cloneJson(document);
  promoteMotionPose(copy, [picked.layerId], picked.start, picked.end, picked.frame);
  const tracks = [{ layerId: picked.layerId, shapeIds: [picked.shapeId] }];
  if (offset !== undefined) translateSharedEndpoint(copy, picked.frame, tracks, offset.x, offset.y);
  if (change.degrees !== undefined) rotateSharedEndpoint(copy, picked.frame, tracks, change.degrees);
  if (change.scale !== undefined) scaleSharedEndpoint(copy, picked.frame, tracks, change.scale.x, change.scale.y);
  if (change.skew !== undefined) skewSharedEndpoint(copy, picked.frame, tracks, change.skew.axis, change.skew.degrees);
  validateProject(copy);
  return copy;
}
