// Split preparation: the candidate document in which every requested track
// of one capture is cut at the captured frame by the motion engine, checked
// against its capture before and after every step. The given documents are
// never changed; the answer is a fresh validated clone.
import { contentStamp, isOwnDataField, isPlainRecord } from '../base/plainData';
import type { Layer, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { callSynchronously } from '../presentation/liveStageSource';
import { ownerCapture, type CaptureInternals, type LiveSplitOwner } from './liveSplitCapture';

export interface LiveSplitRequest {
  owner: LiveSplitOwner;
  rightSpanId: string;
}

export interface LiveSplitOptions {
  validate?: () => unknown;
}

/** What differs between the kinds of preparation. */
export interface SplitPreparationRules {
  /** The data check of the requests. */
  dataCheck(value: unknown): void;
  emptyMessage: string;
  ownerMessage: string;
  onceMessage: string;
  /** The motion engine's cut of the kind. */
  cut(project: Project, layer: Layer, span: NonNullable<Layer['liveMotionSpans']>[number], frame: number, rightSpanId: string): Layer;
  /** Stricter request and option reading (the symbol and group kinds). */
  strict?: {
    denseMessage: string;
    fieldsMessage: string;
    ownFieldMessage: string;
    synchronousFieldMessage: string;
    crossedMessage: string;
    sourceMessage: string;
  };
  /** The candidate must keep the capture's clock plan stamp (the movie kinds). */
  clock?: { stamp(project: Project): string; candidateMessage: string; outputMessage: string };
  /** The candidate clone must share no object with the source. */
  detachedMessage?: string;
}

const running = new WeakMap<object, { invalid: boolean }>();

const has = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key);

function readOptions(options: unknown, rules: SplitPreparationRules): (() => unknown) | undefined {
  if (options === undefined) return undefined;
  if (rules.strict) {
    if (typeof options !== 'object' || options === null || Object.getPrototypeOf(options) !== Object.prototype) throw new Error('Invalid sparse split admission.');
    if (!has(options, 'validate') && 'validate' in options) throw new Error(rules.strict.ownFieldMessage);
    if (Object.keys(options).some((key) => key !== 'validate') || Object.getOwnPropertyNames(options).some((key) => key !== 'validate')) {
      throw new Error('Invalid sparse split admission.');
    }
    if (!has(options, 'validate')) return undefined;
    const descriptor = Object.getOwnPropertyDescriptor(options, 'validate')!;
    if (!descriptor.enumerable || !('value' in descriptor) || typeof descriptor.value !== 'function') throw new Error(rules.strict.synchronousFieldMessage);
    return descriptor.value as () => unknown;
  }
  if (!isPlainRecord(options) || Object.keys(options).some((key) => key !== 'validate')) throw new Error('Invalid sparse split admission.');
  const validate = options.validate;
  if (validate !== undefined && typeof validate !== 'function') throw new Error('Invalid sparse split admission.');
  return validate as (() => unknown) | undefined;
}

function readRequests(requests: unknown, rules: SplitPreparationRules): { owner: LiveSplitOwner; rightSpanId: string; capture: CaptureInternals }[] {
  rules.dataCheck(requests);
  if (!Array.isArray(requests) || requests.length === 0) throw new Error(rules.emptyMessage);
  if (rules.strict) {
    if (Object.getPrototypeOf(requests) !== Array.prototype) throw new Error(rules.strict.denseMessage);
    for (let index = 0; index < requests.length; index += 1) if (!isOwnDataField(requests, String(index))) throw new Error(rules.strict.denseMessage);
  }
  return requests.map((request: unknown) => {
    if (typeof request !== 'object' || request === null || Object.keys(request).some((key) => key !== 'owner' && key !== 'rightSpanId')) {
      throw new Error('Invalid sparse split request.');
    }
    if (rules.strict && (!isOwnDataField(request, 'owner') || !isOwnDataField(request, 'rightSpanId'))) throw new Error(rules.strict.fieldsMessage);
    const { owner, rightSpanId } = request as LiveSplitRequest;
    const capture = ownerCapture(owner);
    if (!capture) throw new Error(rules.ownerMessage);
    if (typeof rightSpanId !== 'string' || rightSpanId === '') throw new Error('Choose a new live span identity.');
    return { owner, rightSpanId, capture };
  });
}

/** Prepares the candidate in which every requested track is split at its capture's frame. */
export function prepareLiveSplit(requests: unknown, options: unknown, rules: SplitPreparationRules): Project {
  const read = readRequests(requests, rules);
  const first = read[0].capture;
  const key = first.source;
  const other = running.get(key);
  if (other) {
    other.invalid = true;
    throw new Error('Sparse split preparation cannot reenter.');
  }
  const entry = { invalid: false };
  running.set(key, entry);
  try {
    const validate = readOptions(options, rules);
    const list = requests as LiveSplitRequest[];
    const requestStamp = contentStamp(read.map(({ rightSpanId, owner }) => [rightSpanId, owner]));
    const admission = () => {
      if (validate) callSynchronously(validate, 'Sparse split admission must be synchronous.');
      const same =
        !entry.invalid &&
        list.length === read.length &&
        list.every((request, index) => request.owner === read[index].owner && request.rightSpanId === read[index].rightSpanId) &&
        contentStamp(read.map(({ rightSpanId, owner }) => [rightSpanId, owner])) === requestStamp;
      if (!same) throw new Error(rules.strict ? rules.strict.crossedMessage : 'Sparse split requests changed or reentered.');
      for (const { owner } of read) {
        const capture = ownerCapture(owner)!;
        if (rules.strict && capture !== first) throw new Error(rules.strict.crossedMessage);
        capture.recheck();
        if (capture.source !== first.source || capture.revision !== first.revision || capture.frame !== first.frame || capture.stamp !== first.stamp) {
          throw new Error('Split requests must share one original source/revision/frame.');
        }
      }
      if (rules.strict && contentStamp(first.source) !== first.stamp) throw new Error(rules.strict.sourceMessage);
    };
    admission();
    validateProject(first.source);
    admission();
    const candidate = structuredClone(first.source) as Project;
    if (contentStamp(candidate) !== first.stamp) throw new Error('Sparse split source clone changed.');
    if (rules.detachedMessage && sharesObjects(candidate, first.source)) throw new Error(rules.detachedMessage);
    const done = new Set<string>();
    for (const { owner, rightSpanId, capture } of read) {
      if (done.has(owner.layerId)) throw new Error(rules.onceMessage);
      done.add(owner.layerId);
      const layer = capture.snapshot.layers.find((candidateLayer) => candidateLayer.id === owner.layerId)!;
      const span = layer.liveMotionSpans!.find((candidateSpan) => candidateSpan.id === owner.spanId)!;
      const next = rules.cut(capture.snapshot, layer, span, capture.frame, rightSpanId);
      const key = next.keys.find((entryKey) => entryKey.frame === capture.frame);
      const pose = capture.tracks.get(owner.layerId)!.pose;
      if (!key || contentStamp(key.shapes) !== contentStamp(pose)) throw new Error('Sparse split promoted geometry changed from the original captured pose.');
      const index = candidate.layers.findIndex((candidateLayer) => candidateLayer.id === owner.layerId);
      candidate.layers[index] = next;
      admission();
    }
    validateProject(candidate);
    const candidateStamp = contentStamp(candidate);
    if (rules.clock && rules.clock.stamp(candidate) !== first.clockStamp) throw new Error(rules.clock.candidateMessage);
    admission();
    const output = structuredClone(candidate) as Project;
    validateProject(output);
    admission();
    if (contentStamp(output) !== candidateStamp || contentStamp(candidate) !== candidateStamp) throw new Error('Sparse split complete candidate changed.');
    if (rules.clock && rules.clock.stamp(output) !== first.clockStamp) throw new Error(rules.clock.outputMessage);
    return output;
  } finally {
    if (running.get(key) === entry) running.delete(key);
  }
}

/** Some object of the copy is an object of the source. */
function sharesObjects(copy: unknown, source: unknown): boolean {
  const seen = new Set<object>();
  const collect = (value: unknown) => {
    if (typeof value !== 'object' || value === null || seen.has(value)) return;
    seen.add(value);
    for (const item of Object.values(value)) collect(item);
  };
  collect(source);
  const walk = (value: unknown): boolean =>
    typeof value === 'object' && value !== null && (seen.has(value) || Object.values(value).some(walk));
  return walk(copy);
}
