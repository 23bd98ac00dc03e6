// The candidate document of a handle move, shared by the pointer gesture's
// drafts and the panel's numeric Preview: the family prepares the owner moved
// to the target (aligned coupling turns the opposite control too) and the
// result is frozen so that a draft can tell it was not changed afterwards.
import { freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import type { DocumentPoint, LiveHandle } from './liveHandleTypes';
import type { ControllerMember } from './handleControllerTypes';

export function prepareCandidate(member: ControllerMember, owner: LiveHandle, target: DocumentPoint, validate: () => void, aligned: boolean): Project {
  const requests = [{ owner, target: { x: target.x, y: target.y } }];
  return freezeSnapshot(member.prepare(requests, aligned ? { validate, coupling: 'aligned' } : { validate }, aligned));
}

/** The opposite control's new point in a candidate, where there is an opposite owner and the family reads one. */
export function oppositePointIn(member: ControllerMember, candidate: Project, oppositeOwner: LiveHandle | undefined): DocumentPoint | undefined {
  return oppositeOwner && member.opposite ? Object.freeze(member.opposite(candidate, oppositeOwner)) : undefined;
}
