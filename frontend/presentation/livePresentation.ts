// Live frame presentation: a read-only copy of a document with live motion
// prepared for one frame. The frame is sampled by the live frame capture, the
// sampled keys replace the live spans in a copy, and, when asked, the
// remembered motion of the symbols it shows is generated too. Between steps
// the source must stay the very document and revision that were read.
import { contentKey } from '../base/contentKeys';
import { cloneJson, contentStamp, freezeSnapshot, isOwnDataField, isPlainRecord, readOnlyJsonCopy } from '../base/plainData';
import { reentryGuard } from '../base/reentryGuard';
import type { Layer, Project } from '../document/records';
import { checkProject, createValidationMemo, type ValidationMemo } from '../document/validateProject';
import { movieTreeStamp } from '../motion/liveContinuity';
import { captureLiveFrames, placeKey, type LiveFrameCapture, type LiveFrameEntry } from '../motion/liveFrameCapture';
import { compileMovieTree } from '../motion/movieClock';
import { captureRememberedChildren, revisionSnapshot } from '../motion/rememberedCapture';

export interface LivePresentationOptions {
  signal?: AbortSignal;
  validate?: () => void;
  rememberedChildren?: boolean;
}

const OPTION_KINDS: Record<string, (value: unknown) => boolean> = {
  signal: (value) => value === undefined || value instanceof AbortSignal,
  validate: (value) => value === undefined || typeof value === 'function',
  rememberedChildren: (value) => value === undefined || typeof value === 'boolean',
};

const reading = reentryGuard('Live presentation source cannot reenter.');

function readSource(reader: () => unknown): { project: Project; revision: number; stamp: string } {
  return revisionSnapshot(reading(reader), 'Live presentation requires original project/revision data fields.');
}

/** The document with the live motion of one frame written as plain keys: a validated, frozen copy. */
export async function prepareLivePresentation(
  reader: () => { project: Project; revision: number },
  frame: number,
  options: LivePresentationOptions = {},
): Promise<Project> {
  if (typeof reader !== 'function') throw new Error('Choose a live presentation source reader.');
  const given: unknown = options;
  if (!isPlainRecord(given) || !Object.keys(given).every((key) => key in OPTION_KINDS)) throw new Error('Invalid live presentation options.');
  if (!Object.entries(given).every(([key, value]) => isOwnDataField(given, key) && OPTION_KINDS[key](value))) {
    throw new Error('Invalid live presentation ownership.');
  }
  const source = readSource(reader);
  const step = () => {
    options.signal?.throwIfAborted();
    const answer: unknown = options.validate?.();
    if (answer !== undefined && typeof (answer as { then?: unknown } | null)?.then === 'function') {
      throw new Error('Live presentation validation must be synchronous.');
    }
    const now = readSource(reader);
    if (now.project !== source.project || now.revision !== source.revision || now.stamp !== source.stamp) throw new Error('Live presentation source changed.');
  };
  step();
  const prepared = preparedSource(source.project, source.revision, source.stamp);
  const entries = sampleLive(prepared, source.project, frame);
  step();
  const pose = liveFramePose(prepared.clone, entries, 'Live presentation pose clone changed.');
  let output = freezeSnapshot(checkProject(pose, prepared.memo));
  step();
  if (options.rememberedChildren) {
    const rootStamp = contentStamp(output.layers);
    output = freezeSnapshot(await captureRememberedChildren(output, { signal: options.signal, validate: step }));
    if (contentStamp(output.layers) !== rootStamp) throw new Error('Live presentation root ownership changed during child preparation.');
    step();
  }
  const outputStamp = contentStamp(output);
  const nested = source.project.layers.some((layer) => (layer.liveMotionSpans ?? []).some((span) => span.symbolContinuity === 'movie-trees'));
  if (nested && movieTreeStamp(compileMovieTree(output)) !== movieTreeStamp(compileMovieTree(source.project))) {
    throw new Error('Nested movie presentation changed original clock lifetimes.');
  }
  checkProject(output, prepared.memo);
  step();
  if (contentStamp(output) !== outputStamp) throw new Error('Live presentation output changed during admission.');
  return output;
}

/**
 * The document without live spans and with the sampled keys of one frame
 * written in: it shares the frozen document's keys and library, only its
 * layers are new. A sampled key that does not copy faithfully fails with
 * `changed`.
 */
function liveFramePose(clone: Project, entries: readonly LiveFrameEntry[], changed: string): Project {
  const pose: Project = {
    ...clone,
    layers: clone.layers.map((layer) => {
      const { liveMotionSpans: _spans, ...rest } = layer;
      return { ...rest, keys: [...rest.keys] };
    }),
  };
  placeSampledKeys(pose, entries, changed);
  return pose;
}

/**
 * Writes a copy of each sampled key of one frame into its layer of `project`
 * and answers those layers' ids in entry order. A key that does not copy
 * faithfully fails with `changed`.
 */
export function placeSampledKeys(project: Project, entries: readonly LiveFrameEntry[], changed: string): string[] {
  const placed: string[] = [];
  for (const entry of entries) {
    if (!entry.sampled) continue;
    // A frozen key that a JSON copy reproduces exactly serves as its own copy, with its remembered content key.
    const key = readOnlyJsonCopy(entry.key);
    if (key !== entry.key && contentKey(key) !== contentKey(entry.key)) throw new Error(changed);
    placeKey(project.layers.find((layer) => layer.id === entry.layerId) as Layer, key);
    placed.push(entry.layerId);
  }
  return placed;
}

/**
 * What one source document and revision prepare once for every frame: a
 * frozen copy proven equal to the source, the live frame capture whose
 * samplers serve every frame (it proves the source unchanged on each sample),
 * and the validation memo of the copy's frozen keys.
 */
interface PreparedSource {
  revision: number;
  clone: Project;
  capture: LiveFrameCapture;
  memo: ValidationMemo;
}

const prepared = new WeakMap<Project, PreparedSource>();

function preparedSource(project: Project, revision: number, stamp: string): PreparedSource {
  const known = prepared.get(project);
  if (known && known.revision === revision) return known;
  known?.capture.dispose();
  prepared.delete(project);
  const clone = freezeSnapshot(cloneJson(project));
  if (contentStamp(clone) !== stamp) throw new Error('Live presentation source clone changed.');
  const entry = { revision, clone, capture: captureLiveFrames(() => ({ project, revision })), memo: createValidationMemo() };
  prepared.set(project, entry);
  return entry;
}

function sampleLive(source: PreparedSource, project: Project, frame: number): LiveFrameEntry[] {
  try {
    return source.capture.sample(frame);
  } catch (error) {
    // A failed sample disposes the capture; the next request prepares the source again.
    if (prepared.get(project) === source) prepared.delete(project);
    throw error;
  }
}
