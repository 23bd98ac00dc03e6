// Live frame capture: the artwork of every visible layer at a frame, with the
// frames inside live motion spans computed. The document is frozen once, one
// proven live sampler is made per live span, and every request proves that the
// source still answers the very document and revision that were frozen and
// that the sampled frame, written into a copy of the document as plain keys,
// makes a valid document.
import { contentKey, type ContentKey } from '../base/contentKeys';
import { adoptFrozenSnapshot, freezeSnapshot, isOwnDataField, isPlainRecord, readOnlyJsonCopy, sameContent } from '../base/plainData';
import type { LiveMotionSpan } from '../document/motionRecords';
import { keyAtFrame } from '../document/project';
import type { Layer, LayerKey, Project } from '../document/records';
import { checkProject, createValidationMemo, type ValidationMemo } from '../document/validateProject';
import { compileMovieTree } from './movieClock';
import { movieTreeStamp } from './liveContinuity';
import { createProvenLiveSampler } from './liveMotionAdmission';
import type { MotionSampler } from './liveMotionSampler';

/** What a source reader answers: the current document and its edit revision. */
export interface LiveSourceReading {
  project: Project;
  revision: number;
}

export type LiveSourceReader = () => LiveSourceReading;

/** One visible layer at the captured frame; the key is frozen. */
export interface LiveFrameEntry {
  layerId: string;
  key: LayerKey;
  /** True when the key was computed from a live span. */
  sampled: boolean;
  spanId?: string;
}

export interface LiveFrameCapture {
  sample(frame: number): LiveFrameEntry[];
  dispose(): void;
}

const STALE = 'Live motion capture is stale or disposed.';
const CHANGED = 'Live motion source changed. Capture it again.';

/** Reads the source once and checks the shape of its answer. */
export function readLiveSource(reader: LiveSourceReader): LiveSourceReading {
  const answer: unknown = reader();
  if (!isPlainRecord(answer)) throw new Error('Invalid live motion source.');
  if (!isOwnDataField(answer, 'project') || !isOwnDataField(answer, 'revision')) {
    throw new Error('Live motion requires an original project and exact revision data fields.');
  }
  const { project, revision } = answer;
  if (!isPlainRecord(project) || typeof revision !== 'number' || !Number.isSafeInteger(revision) || revision < 0) {
    throw new Error('Invalid live motion source.');
  }
  return { project: project as unknown as Project, revision };
}

/** Some layer of the document has a live motion span. */
export function hasLiveMotionSpans(project: Project): boolean {
  return project.layers.some((layer) => (layer.liveMotionSpans?.length ?? 0) > 0);
}

/** Some live span keeps nested movie clocks (its continuity or nested graphic movies). */
export function hasNestedMovieSpans(project: Project): boolean {
  return project.layers.some((layer) => (layer.liveMotionSpans ?? []).some((span) => span.symbolContinuity === 'movie-trees' || span.nestedGraphicMovies !== undefined));
}

/** Puts a key into a layer's sorted key list, replacing a stored key at the same frame. */
export function placeKey(layer: Layer, key: LayerKey): void {
  const index = layer.keys.findIndex((candidate) => candidate.frame >= key.frame);
  if (index < 0) layer.keys.push(key);
  else if (layer.keys[index].frame === key.frame) layer.keys[index] = key;
  else layer.keys.splice(index, 0, key);
}

interface SpanSampler {
  span: LiveMotionSpan;
  sampler: MotionSampler;
}

interface Frozen {
  project: Project;
  revision: number;
  stamp: ContentKey;
  clone: Project;
  samplers: Map<string, SpanSampler[]>;
  /** The frozen document without live spans, validated whole once. */
  base: Project;
  memo: ValidationMemo;
  treeStamp?: string;
}

/**
 * What the captures proved of frozen keys and libraries: documents that share
 * them with earlier ones (each draft of a drag, each edit, each frame document
 * holding a capture's sampled keys) check only the records that are new.
 */
export const liveCaptureMemo = createValidationMemo();

/**
 * Freezes the document the reader answers and answers its frames. A capture
 * never follows edits: after the source changes, every request fails and the
 * caller makes a new capture.
 */
export function captureLiveFrames(reader: LiveSourceReader): LiveFrameCapture {
  if (typeof reader !== 'function') throw new Error('Choose a live motion source reader.');
  let frozen: Frozen | undefined;
  let broken = false;
  let sampling = false;
  const made: MotionSampler[] = [];

  const dispose = () => {
    for (const sampler of made.splice(0)) sampler.dispose();
    frozen = undefined;
  };

  const sourceCheck = (state: Frozen | undefined): Frozen => {
    if (broken || !state || frozen !== state) throw new Error(STALE);
    const reading = readLiveSource(reader);
    if (reading.project !== state.project || reading.revision !== state.revision || contentKey(reading.project) !== state.stamp) {
      throw new Error(CHANGED);
    }
    return state;
  };

  try {
    const reading = readLiveSource(reader);
    checkProject(reading.project, liveCaptureMemo);
    // The editor's documents are deeply frozen: their content key is then
    // taken from the records that are new, and remembered, and the frozen
    // document serves as its own copy.
    adoptFrozenSnapshot(reading.project);
    const state: Frozen = { project: reading.project, revision: reading.revision, stamp: contentKey(reading.project), clone: reading.project, samplers: new Map(), base: reading.project, memo: liveCaptureMemo };
    frozen = state;
    sourceCheck(state);
    const clone = freezeSnapshot(readOnlyJsonCopy(reading.project));
    if (contentKey(clone) !== state.stamp) throw new Error('Live motion source clone changed.');
    state.clone = clone;
    if (hasNestedMovieSpans(clone)) state.treeStamp = movieTreeStamp(compileMovieTree(clone));
    state.base = freezeSnapshot(withoutSpans(clone));
    checkProject(state.base, state.memo);
    for (const layer of clone.layers) {
      const spans: SpanSampler[] = [];
      for (const span of layer.liveMotionSpans ?? []) {
        const sampler = createProvenLiveSampler(clone, layer.id, span);
        made.push(sampler);
        spans.push({ span, sampler });
      }
      if (spans.length > 0) state.samplers.set(layer.id, spans);
    }
    sourceCheck(state);
  } catch (error) {
    broken = true;
    dispose();
    throw error;
  }

  return {
    sample(frame: number): LiveFrameEntry[] {
      if (sampling) {
        broken = true;
        throw new Error('Live motion sampling cannot reenter.');
      }
      sampling = true;
      try {
        const state = sourceCheck(frozen);
        if (!Number.isSafeInteger(frame) || frame < 0 || frame >= state.clone.duration) throw new Error('Choose an exact live motion frame.');
        const entries = frameEntries(state, frame);
        proveFrame(state, frame, entries);
        sourceCheck(state);
        return entries;
      } catch (error) {
        broken = true;
        dispose();
        throw error;
      } finally {
        sampling = false;
      }
    },
    dispose(): void {
      broken = true;
      dispose();
    },
  };
}

/** Step 3 of a sample: each visible layer's key at the frame, sampled strictly inside a live span. */
function frameEntries(state: Frozen, frame: number): LiveFrameEntry[] {
  const entries: LiveFrameEntry[] = [];
  for (const layer of state.clone.layers) {
    if (!layer.visible) continue;
    const inside = state.samplers.get(layer.id)?.find(({ span }) => span.start < frame && frame < span.end);
    // Keys are answered as frozen snapshots: an unsampled key is the frozen
    // document's own (it can change no more than a copy could), and the
    // stamps of the proofs below are remembered instead of recomputed.
    if (inside) entries.push({ layerId: layer.id, key: freezeSnapshot({ frame, shapes: inside.sampler.sample(frame) }), sampled: true, spanId: inside.span.id });
    else entries.push({ layerId: layer.id, key: keyAtFrame(layer, frame), sampled: false });
  }
  return entries;
}

/**
 * The frozen document without live spans: its layers are new records whose
 * keys, like the library, are the frozen document's own.
 */
function withoutSpans(project: Project): Project {
  return {
    ...project,
    layers: project.layers.map((layer) => {
      const { liveMotionSpans: _spans, ...rest } = layer;
      return rest;
    }),
  };
}

/**
 * Step 4, for what changes from frame to frame. The frozen document without
 * its live spans (the base) passed the whole validation when the capture was
 * made; each frame replaces only the layers that received a sampled key, and
 * the validation of the proof document checks those layers' keys again while
 * reusing what it proved of the base's frozen keys and library. The proofs and
 * their sentences are those of a whole copy, applied to the layers that change.
 */
function proveFrame(state: Frozen, frame: number, entries: LiveFrameEntry[]): void {
  const sampled = entries.filter((entry) => entry.sampled);
  // The entries as they are now, holding the same frozen keys: compared at the end down to those keys.
  const entriesBefore = sampled.map((entry) => ({ ...entry }));
  const proof: Project = { ...state.base, layers: [...state.base.layers] };
  const touched: Layer[] = [];
  for (const entry of sampled) {
    const index = proof.layers.findIndex((layer) => layer.id === entry.layerId);
    const original = state.base.layers[index];
    const layer: Layer = { ...original, keys: [...original.keys] };
    if (contentKey(layer) !== contentKey(original)) throw new Error('Live motion validation clone changed.');
    // A frozen key that a JSON copy reproduces exactly serves as its own copy (its key and proofs are remembered).
    const key = readOnlyJsonCopy(entry.key);
    if (key !== entry.key && contentKey(key) !== contentKey(entry.key)) throw new Error('Live motion validation artwork changed.');
    placeKey(layer, key);
    proof.layers[index] = layer;
    touched.push(layer);
  }
  const touchedKey = state.treeStamp === undefined ? undefined : contentKey(touched);
  checkProject(proof, state.memo);
  if (state.treeStamp !== undefined) {
    if (movieTreeStamp(compileMovieTree(proof)) !== state.treeStamp) throw new Error('Nested movie timeline pose changed original clock lifetimes.');
    if (contentKey(touched) !== touchedKey) throw new Error('Nested movie timeline candidate changed during source admission.');
  }
  if (!sameContent(sampled, entriesBefore)) throw new Error('Live motion output changed during admission.');
}
