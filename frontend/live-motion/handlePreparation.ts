// The preparation every live handle family shares: it checks the control
// requests and admission options, refuses a second preparation on the same
// source project, writes the family's changes into copies of the spans'
// paths on the capture's snapshot, admits them with `updateLiveMotionSpans`
// and answers a validated clone of the candidate. The admission check (the
// options, the caller's synchronous `validate`, the requests and the
// capture's re-check) runs before and after every stage.
import { contentKey } from '../base/contentKeys';
import { assertPlainData, cloneSharingSnapshots, freezeSnapshot, isOwnDataField, isPlainRecord } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { updateLiveMotionSpans, validateLiveCandidate } from '../motion/liveMotionAdmission';
import { callSynchronously } from '../presentation/liveStageSource';
import { capitalised, type HandleFamily } from './handleFamily';
import { clockTopologyStamp, handleOwner, type CaptureScope, type HandleRecord } from './liveHandleCapture';
import type { LiveHandle } from './liveHandleTypes';

/** One checked request: the private record behind its owner and its target. */
export interface PreparedRequest<R extends HandleRecord = HandleRecord> {
  readonly owner: LiveHandle;
  readonly record: R;
  readonly target: { x: number; y: number };
}

/** What one family adds to the shared preparation. */
export interface PreparationMember<R extends HandleRecord, V = MotionPath> {
  readonly family: HandleFamily;
  /** The noun of the ownership sentences ("cubic" in "Choose original private cubic ownership and document target data."). */
  readonly ownerNoun: string;
  /** The span field the changes are written into: the shared `path` unless named. */
  readonly field?: 'path' | 'groupPaths';
  /** Every request must come from one capture, in both variants (else only the aligned variant requires it). */
  readonly oneScope?: string;
  /** The refusal of aligned options that do not say "aligned". */
  readonly couplingRefusal?: string;
  /** The checked copy of the span's field (made once per span); a structured clone of its `path` unless given. */
  copy?(span: LiveMotionSpan): V;
  /** Writes one request into the copy of its span's field; throws the family's sentences. */
  change(request: PreparedRequest<R>, value: V, snapshot: Project, aligned: boolean, slots: Set<string>): void;
}

const preparing = new WeakMap<object, { invalid: boolean }>();

function readRequests<R extends HandleRecord, V>(member: PreparationMember<R, V>, requests: unknown): PreparedRequest<R>[] {
  const subject = member.family.capturePhrase;
  const noun = member.ownerNoun;
  // A family that words the dense-list refusal checks the list's shape before its content.
  const dense = member.family.wording?.dense;
  if (dense && Array.isArray(requests) && requests.length > 0 && !isDensePlainList(requests)) throw new Error(dense);
  assertPlainData(requests);
  if (!Array.isArray(requests) || requests.length === 0) throw new Error(`Choose original ${subject} controls.`);
  return requests.map((request: unknown) => {
    if (!isPlainRecord(request) || Object.keys(request).length !== 2 || !('owner' in request) || !('target' in request)) {
      throw new Error(`Invalid ${subject} control request.`);
    }
    if (!isOwnDataField(request, 'owner')) throw new Error(`Choose enumerable original ${noun} owner data fields.`);
    if (!isOwnDataField(request, 'target')) throw new Error(`Choose enumerable original ${noun} target data fields.`);
    const owned = handleOwner(request.owner);
    const target = request.target;
    const keys = isPlainRecord(target) ? Object.keys(target) : [];
    if (!owned || !isPlainRecord(target) || keys.length !== 2 || !keys.includes('x') || !keys.includes('y')) {
      throw new Error(`Choose original private ${noun} ownership and document target data.`);
    }
    if (!isOwnDataField(target, 'x') || !isOwnDataField(target, 'y') || !Number.isFinite(target.x) || !Number.isFinite(target.y)) {
      throw new Error('Choose finite original document target coordinates.');
    }
    return { owner: request.owner as LiveHandle, record: owned.record as R, target: { x: target.x as number, y: target.y as number } };
  });
}

/** A list with the list prototype whose own keys are exactly its indices and `length`, each index an enumerable data field. */
function isDensePlainList(list: unknown[]): boolean {
  if (Object.getPrototypeOf(list) !== Array.prototype) return false;
  const keys = Reflect.ownKeys(list);
  if (keys.length !== list.length + 1 || !keys.includes('length')) return false;
  for (let index = 0; index < list.length; index += 1) {
    if (!isOwnDataField(list as unknown as Record<string, unknown>, String(index))) return false;
  }
  return true;
}

interface ReadOptions {
  prototype: object | null;
  keys: string;
  validate: (() => unknown) | undefined;
  coupling: unknown;
}

function readOptions(family: HandleFamily, options: unknown, aligned: boolean, couplingRefusal = 'Choose explicit aligned waypoint control coupling data.'): ReadOptions {
  const subject = family.capturePhrase;
  if (typeof options !== 'object' || options === null || Array.isArray(options)) throw new Error(`Invalid ${subject} control admission.`);
  const prototype = Object.getPrototypeOf(options) as object | null;
  const allowed = aligned ? ['validate', 'coupling'] : ['validate'];
  const keys = Reflect.ownKeys(options);
  if ((prototype !== Object.prototype && prototype !== null) || keys.some((key) => typeof key !== 'string' || !allowed.includes(key))) {
    throw new Error(`Invalid ${subject} control admission.`);
  }
  const record = options as Record<string, unknown>;
  if (family.wording && 'validate' in record && !Object.hasOwn(record, 'validate')) throw new Error('Choose an own admission field.');
  if (aligned && (!isOwnDataField(record, 'coupling') || record.coupling !== 'aligned')) throw new Error(couplingRefusal);
  if ('validate' in record && (!isOwnDataField(record, 'validate') || (record.validate !== undefined && typeof record.validate !== 'function'))) {
    throw new Error('Choose an original admission callback data field.');
  }
  return { prototype, keys: JSON.stringify(keys), validate: record.validate as (() => unknown) | undefined, coupling: record.coupling };
}

/**
 * Prepares a candidate document for handle requests of one family: aligned
 * coupling (tangent families) pairs each control with its opposite.
 */
export function prepareHandleControls<R extends HandleRecord, V = MotionPath>(member: PreparationMember<R, V>, requests: unknown, options: unknown, aligned = false): Project {
  const { family } = member;
  const subject = family.capturePhrase;
  const Subject = capitalised(subject);
  // The candidate refusals of a family with its own wording use its short subject.
  const Short = capitalised(family.wording?.short ?? subject);
  const checked = readRequests(member, requests);
  const requestKey = contentKey(requests);
  const scope = handleOwner(checked[0].owner)!.scope as CaptureScope<R>;
  const active = preparing.get(scope.source);
  if (active) {
    active.invalid = true;
    throw new Error(`${Subject} control preparation cannot reenter.`);
  }
  const entry = { invalid: false };
  preparing.set(scope.source, entry);
  try {
    const scopeRefusal = member.oneScope ?? (aligned ? 'Paired waypoint controls require one original capture scope.' : undefined);
    if (scopeRefusal && checked.some((request) => handleOwner(request.owner)!.scope !== scope)) throw new Error(scopeRefusal);
    const read = readOptions(family, options, aligned, member.couplingRefusal);
    const list = requests as { owner: unknown }[];
    const optionsUnchanged = () => {
      const record = options as Record<string, unknown>;
      if (
        Object.getPrototypeOf(options) !== read.prototype ||
        JSON.stringify(Reflect.ownKeys(options as object)) !== read.keys ||
        record.validate !== read.validate ||
        record.coupling !== read.coupling
      ) {
        throw new Error(`${Subject} admission callback changed.`);
      }
    };
    const requestsUnchanged = (message: string) => {
      if (
        entry.invalid ||
        contentKey(requests) !== requestKey ||
        list.some((request, index) => request.owner !== checked[index].owner || handleOwner(request.owner)?.scope !== scope)
      ) {
        throw new Error(message);
      }
    };
    const admission = () => {
      optionsUnchanged();
      if (read.validate) callSynchronously(read.validate, `${Subject} admission must be synchronous.`);
      optionsUnchanged();
      requestsUnchanged(`${Subject} requests changed, reentered or crossed capture scopes.`);
      scope.assertCurrent();
      if (family.wording && scope.currentSource() !== scope.source) throw new Error(`${Short} original source changed.`);
      optionsUnchanged();
      requestsUnchanged(`${Subject} requests changed after source admission.`);
    };
    admission();

    const snapshot = scope.snapshot;
    const field = member.field ?? 'path';
    const values = new Map<string, { layerId: string; spanId: string; value: V }>();
    const slots = new Set<string>();
    for (const request of checked) {
      const key = JSON.stringify([request.record.layerId, request.record.spanId]);
      let update = values.get(key);
      if (!update) {
        const span = snapshot.layers.find((layer) => layer.id === request.record.layerId)?.liveMotionSpans?.find((candidate) => candidate.id === request.record.spanId);
        if (!span?.[field]) throw new Error(`${Subject} capture is stale or disposed.`);
        const value = member.copy ? member.copy(span) : (structuredClone(span.path) as V);
        update = { layerId: request.record.layerId, spanId: request.record.spanId, value };
        values.set(key, update);
      }
      member.change(request, update.value, snapshot, aligned, slots);
    }
    const updates = [...values.values()].map(({ layerId, spanId, value }) => ({ layerId, spanId, changes: { [field]: value } }));

    admission();
    const candidate = updateLiveMotionSpans(snapshot, updates, { validate: admission });
    // Frozen results remember their proofs and content keys, so the checks
    // after every later stage compare keys without walking the document again.
    // Each result is validated against the valid document it was made from: only the keys it does not share with it are walked.
    const checkResult = (project: Project, message: string, from: Project) => {
      freezeSnapshot(project);
      assertPlainData(project);
      const resultKey = contentKey(project);
      validateLiveCandidate(project, from);
      if (scope.topologyStamp !== undefined && clockTopologyStamp(project) !== scope.topologyStamp) throw new Error(message);
      admission();
      return resultKey;
    };
    const candidateKey = checkResult(candidate, `${Short} candidate clock topology changed.`, snapshot);
    const output = cloneSharingSnapshots(candidate);
    const outputKey = checkResult(output, `${Short} output clock topology changed.`, candidate);
    if (contentKey(candidate) !== candidateKey || contentKey(output) !== candidateKey || outputKey !== candidateKey) {
      throw new Error(family.wording ? `${Short} complete candidate changed.` : `${Subject} complete candidate changed during final admission.`);
    }
    return output;
  } finally {
    preparing.delete(scope.source);
  }
}
