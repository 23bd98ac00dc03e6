// Proposals of the sampled selection set: a move, rotation, scale or skew of
// the chosen units, prepared from the sampled stage's selection context on a
// snapshot of the document and answered with everything its publication
// needs. The selection capture lives for one proposal and is disposed on every
// path; the proposal's `validate` re-checks the context it was made from.
import type { Point, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureSampledSelection, type SampledSelection, type SampledSelectionContext, type SampledUnitRequest } from '../motion/sampledCapture';
import type { PivotedSampledSelection } from '../motion/sampledUnits';
import type { PreparedSelectionEdit } from './sampledPosePublication';

export const PROPOSAL_REQUESTS = 'Choose actual original sampled unit requests.';
export const PROPOSAL_SIZE = 'Choose units within the original sampled selection.';
export const PROPOSAL_REQUESTS_CHANGED = 'The original sampled selection changed while being read.';

/** Reads the unit requests once into plain records, within the number of units the set offers. */
function readProposalRequests(requests: unknown, choices: number): SampledUnitRequest[] {
  if (!Array.isArray(requests)) throw new Error(PROPOSAL_REQUESTS);
  const length = requests.length;
  if (length < 1 || length > choices) throw new Error(PROPOSAL_SIZE);
  const read = Array.from({ length }, (_, index): SampledUnitRequest => {
    const request: unknown = requests[index];
    const record = (typeof request === 'object' && request !== null ? request : {}) as Partial<SampledUnitRequest>;
    return { layerId: record.layerId as string, shapeId: record.shapeId as string };
  });
  if (requests.length !== length) throw new Error(PROPOSAL_REQUESTS_CHANGED);
  return read;
}

type Preparation = (selection: SampledSelection, requests: SampledUnitRequest[], validate: () => void) => Omit<PreparedSelectionEdit, 'snapshot' | 'validate'>;

/** Runs one proposal: the context checked around its snapshot, a capture over the snapshot, the candidate validated. */
function propose(context: SampledSelectionContext, requests: unknown, validate: (() => void) | undefined, prepare: Preparation): PreparedSelectionEdit {
  const check = () => {
    context.validate();
    validate?.();
  };
  check();
  check();
  const snapshot: Project = context.snapshot();
  check();
  const { frame, revision } = context;
  const selection = captureSampledSelection(() => {
    check();
    return { project: snapshot, revision, frame };
  });
  try {
    const read = readProposalRequests(requests, selection.choices.length);
    const prepared = prepare(selection, read, check);
    validateProject(prepared.candidate);
    return { snapshot, validate: check, ...prepared };
  } finally {
    selection.dispose();
  }
}

const pivotOf = (owner: PivotedSampledSelection): Point => ({ x: owner.pivot.x, y: owner.pivot.y });

export function proposeSelectionTranslation(context: SampledSelectionContext, requests: unknown, offset: Point, validate?: () => void): PreparedSelectionEdit {
  return propose(context, requests, validate, (selection, read, check) => {
    const candidate = selection.prepareTranslation(read, offset, { validate: check });
    return { candidate, owner: selection.resolveSelection(read, { validate: check }) };
  });
}

export function proposeSelectionRotation(context: SampledSelectionContext, requests: unknown, degrees: number, validate?: () => void): PreparedSelectionEdit {
  return propose(context, requests, validate, (selection, read, check) => {
    const candidate = selection.prepareRotation(read, degrees, { validate: check });
    const owner = selection.resolveRotation(read, { validate: check });
    return { candidate, owner, rotation: { degrees, pivot: pivotOf(owner) } };
  });
}

export function proposeSelectionScale(context: SampledSelectionContext, requests: unknown, x: number, y: number, validate?: () => void): PreparedSelectionEdit {
  return propose(context, requests, validate, (selection, read, check) => {
    const candidate = selection.prepareScale(read, x, y, { validate: check });
    const owner = selection.resolveScale(read, { validate: check });
    return { candidate, owner, scaling: { x, y, pivot: pivotOf(owner) } };
  });
}

export function proposeSelectionSkew(context: SampledSelectionContext, requests: unknown, axis: 'x' | 'y', degrees: number, validate?: () => void): PreparedSelectionEdit {
  return propose(context, requests, validate, (selection, read, check) => {
    const candidate = selection.prepareSkew(read, axis, degrees, { validate: check });
    const owner = selection.resolveSkew(read, { validate: check });
    return { candidate, owner, shearing: { axis, degrees, pivot: pivotOf(owner) } };
  });
}
