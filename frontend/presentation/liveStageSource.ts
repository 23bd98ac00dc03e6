// The live stage source: a document with live motion spans read at one exact
// frame as a plain frame document. The spans are removed and every visible
// layer that lies strictly inside one of its live spans at that frame holds
// the span's sampled pose as its key there. The source keeps a frozen copy of
// the document it read and proves, before and after every step, that the
// reader still answers that very document and revision.
import { contentWitness, matchesContent, type ContentWitness } from '../base/contentKeys';
import { assertLiveData, cloneJson, contentStamp, freezeSnapshot, isOwnDataField, isPlainRecord, isRegisteredSnapshot, isThenable, readOnlyJsonCopy, sameContent } from '../base/plainData';
import type { Project } from '../document/records';
import { checkProject } from '../document/validateProject';
import { captureLiveFrames, liveCaptureMemo, type LiveFrameCapture } from '../motion/liveFrameCapture';
import { placeSampledKeys } from './livePresentation';
import { revisionSnapshot } from '../motion/rememberedCapture';
import { applyStageOpacityBindings } from '../motion/stageOpacity';

/** One frame as the source hands it out: frozen, and current only until the next `sample`. */
export interface LiveStageFrame {
  readonly frame: number;
  /** A validated plain document: no layer keeps live spans; each sampled layer holds its pose as a key at `frame`. */
  readonly project: Project;
  /** The layers given a sampled pose at `frame`, in layer order. */
  readonly sampledLayerIds: readonly string[];
}

export interface LiveStageSource {
  sample(frame: number): LiveStageFrame;
  /** Throws unless the record is the current one for the frame and its artwork is unchanged. */
  assertFrame(record: LiveStageFrame, frame: number): void;
  /** Throws unless the layers may be edited by hand at the frame: visible, unlocked and not sampled there. */
  assertAuthored(record: LiveStageFrame, frame: number, layerIds: readonly string[]): void;
  dispose(): void;
}

export interface LiveStageSourceOptions {
  validate?: () => void;
  signal?: AbortSignal;
}

export type LiveStageReader = () => { project: Project; revision: number };

const STALE = 'Live stage capture is stale or disposed.';
const NOT_CURRENT = 'Choose the current privately owned live stage frame.';

/**
 * What the sources and their captures proved of frozen keys and libraries: a
 * source made for a document that shares them with earlier ones (each draft
 * of a drag) checks only the records that are new, and a frame document
 * checks only the sampled keys its capture did not prove already.
 */
const memo = liveCaptureMemo;

const readersInUse = new WeakSet<object>();
const liveDataProven = new WeakSet<object>();

/** Calls a validator that must finish synchronously; a returned promise is refused and its rejection swallowed. */
export function callSynchronously(validate: () => unknown, refusal: string): void {
  const answer: unknown = validate();
  if (isThenable(answer)) {
    (answer as Promise<unknown>).then(undefined, () => undefined);
    throw new Error(refusal);
  }
}

function readStageSource(reader: LiveStageReader): { project: Project; revision: number; stamp: string } {
  if (readersInUse.has(reader)) throw new Error('Live stage source cannot reenter.');
  readersInUse.add(reader);
  let answer: unknown;
  try {
    answer = reader();
  } finally {
    readersInUse.delete(reader);
  }
  const reading = revisionSnapshot(answer, 'Live stage requires original project/revision data fields.');
  // A frozen snapshot cannot change, so it is walked for live data once.
  if (!liveDataProven.has(reading.project)) {
    assertLiveData(reading.project);
    if (isRegisteredSnapshot(reading.project)) liveDataProven.add(reading.project);
  }
  return reading;
}

function checkOptions(options: unknown): LiveStageSourceOptions {
  const valid =
    isPlainRecord(options) &&
    Object.keys(options).every((key) => (key === 'validate' || key === 'signal') && isOwnDataField(options, key)) &&
    (options.validate === undefined || typeof options.validate === 'function') &&
    (options.signal === undefined || options.signal instanceof AbortSignal);
  if (!valid) throw new Error('Invalid live stage admission.');
  return options as LiveStageSourceOptions;
}

/**
 * A copy of a document whose records down to its key lists are new: the keys,
 * the library and the assets are frozen snapshots and are shared, as they
 * cannot change. Records of the document that are not frozen are copied deeply.
 */
function copyOfFrozen(project: Project): Project {
  const share = <T>(value: T): T => (isRegisteredSnapshot(value) ? value : cloneJson(value));
  const copy = { ...project } as Record<string, unknown>;
  for (const [field, value] of Object.entries(copy)) if (field !== 'layers') copy[field] = share(value);
  copy.layers = project.layers.map((layer) => {
    const record = { ...layer } as Record<string, unknown>;
    for (const [field, value] of Object.entries(record)) if (field !== 'keys') record[field] = share(value);
    record.keys = layer.keys.map(share);
    return record;
  });
  return copy as unknown as Project;
}

interface LastFrame {
  frame: number;
  project: Project;
  /** What the frame document is compared with: itself (frozen), so a copy that shares its records is compared down to those. */
  witness: ContentWitness;
  sampledLayerIds: readonly string[];
}

/** Reads the document once and answers its frames until it changes or the source is disposed. */
export function createLiveStageSource(reader: LiveStageReader, options: LiveStageSourceOptions = {}): LiveStageSource {
  if (typeof reader !== 'function') throw new Error('Choose a live stage source reader.');
  const { validate, signal } = checkOptions(options);
  let disposed = false;
  let poisoned = false;
  let checking = false;
  let sampling = false;
  let capture: LiveFrameCapture | undefined;
  let last: LastFrame | undefined;
  let epoch = 0;
  const handedOut = new WeakMap<LiveStageFrame, { epoch: number; witness: ContentWitness; sampledLayerIds: readonly string[] }>();

  const dispose = () => {
    disposed = true;
    capture?.dispose();
    capture = undefined;
    last = undefined;
  };

  const source = readStageSource(reader);
  let snapshot: Project | undefined;
  let snapshotStamp = '';

  /** The source check: run before and after every step; any failure disposes the source. */
  const check = () => {
    if (disposed || poisoned) throw new Error(STALE);
    if (checking) {
      poisoned = true;
      dispose();
      throw new Error('Live stage admission cannot reenter.');
    }
    checking = true;
    try {
      signal?.throwIfAborted();
      if (validate) callSynchronously(validate, 'Live stage admission must be synchronous.');
      const now = readStageSource(reader);
      const same = now.project === source.project && now.revision === source.revision && now.stamp === source.stamp;
      if (!same || (snapshot !== undefined && contentStamp(snapshot) !== snapshotStamp)) throw new Error('Live stage source changed. Capture again.');
      signal?.throwIfAborted();
    } catch (error) {
      dispose();
      throw error;
    } finally {
      checking = false;
    }
  };

  /** Runs a step; a failure of any kind leaves the source disposed. */
  const guarded = <T>(step: () => T): T => {
    try {
      return step();
    } catch (error) {
      dispose();
      throw error;
    }
  };

  const opacityAt = guarded(() => {
    check();
    checkProject(source.project, memo);
    check();
    // A frozen document serves as its own copy.
    const copy = readOnlyJsonCopy(source.project);
    if (contentStamp(copy) !== source.stamp) throw new Error('Live stage source clone changed.');
    snapshot = freezeSnapshot(copy);
    snapshotStamp = source.stamp;
    const frozen = snapshot;
    const bindings = (frozen.opacityBindings?.length ?? 0) > 0 ? applyStageOpacityBindings(frozen) : undefined;
    capture = captureLiveFrames(() => ({ project: frozen, revision: 0 }));
    check();
    return bindings;
  });

  const assertFrame = (record: LiveStageFrame, frame: number) => {
    check();
    const entry = typeof record === 'object' && record !== null ? handedOut.get(record) : undefined;
    if (!entry || entry.epoch !== epoch || !last || last.frame !== frame || record.frame !== frame) throw new Error(NOT_CURRENT);
    if (!matchesContent(record.project, entry.witness) || !matchesContent(last.project, last.witness)) throw new Error('Public live stage artwork changed.');
  };

  return {
    sample(frame: number): LiveStageFrame {
      if (sampling) {
        poisoned = true;
        dispose();
        throw new Error('Live stage sampling cannot reenter.');
      }
      sampling = true;
      try {
        return guarded(() => {
          check();
          const frozen = snapshot as Project;
          if (!Number.isSafeInteger(frame) || frame < 0 || frame >= frozen.duration) throw new Error('Choose an exact live stage frame.');
          if (!last || last.frame !== frame) {
            last = undefined;
            const entries = (capture as LiveFrameCapture).sample(frame);
            const base = opacityAt ? opacityAt(frame) : frozen;
            const project = copyOfFrozen(base);
            if (!sameContent(project, base)) throw new Error('Live stage render source clone changed.');
            for (const layer of project.layers) delete layer.liveMotionSpans;
            const sampledLayerIds = placeSampledKeys(project, entries, 'Live stage pose clone changed.');
            checkProject(project, memo);
            check();
            freezeSnapshot(project);
            last = { frame, project, witness: contentWitness(project), sampledLayerIds: Object.freeze(sampledLayerIds) };
          }
          const copy = freezeSnapshot(copyOfFrozen(last.project));
          checkProject(copy, memo);
          // The copy must hold what the frame held: it shares the frame's frozen keys, so it is compared down to those.
          if (!matchesContent(copy, last.witness)) throw new Error('Live stage complete frame clone changed.');
          const record: LiveStageFrame = Object.freeze({ frame, project: copy, sampledLayerIds: last.sampledLayerIds });
          epoch += 1;
          handedOut.set(record, { epoch, witness: contentWitness(copy), sampledLayerIds: last.sampledLayerIds });
          return record;
        });
      } finally {
        sampling = false;
      }
    },
    assertFrame,
    assertAuthored(record: LiveStageFrame, frame: number, layerIds: readonly string[]): void {
      assertFrame(record, frame);
      assertLiveData(layerIds);
      const ids = layerIds as unknown;
      const listStamp = contentStamp(ids);
      if (!Array.isArray(ids) || ids.length === 0 || !ids.every((id) => typeof id === 'string') || new Set(ids).size !== ids.length) {
        throw new Error('Choose distinct original authored tracks.');
      }
      const frozen = snapshot as Project;
      const sampled = new Set(handedOut.get(record)?.sampledLayerIds ?? []);
      for (const id of ids as string[]) {
        const layer = frozen.layers.find((candidate) => candidate.id === id);
        if (!layer || !layer.visible || layer.locked) throw new Error('Choose visible unlocked original authored tracks.');
        if (sampled.has(id)) throw new Error('Insert an authored live tween key before editing this sampled track.');
      }
      assertFrame(record, frame);
      if (contentStamp(ids) !== listStamp) throw new Error('Live stage authoring tracks changed.');
    },
    dispose,
  };
}
