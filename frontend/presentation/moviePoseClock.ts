// The movie pose clock: the movie clips of a document run on the clocks of its
// stored timelines while the artwork drawn at each frame may come from
// elsewhere (sampled live motion). A pose is accepted only when it keeps the
// original's id, frame rate, duration, library and movie tree, so the clocks
// sampled on the original hold for it. Every call re-reads the source and
// proves it unchanged; a failure closes the clock until it is reset.
import { contentWitness, matchesContent, type ContentWitness } from '../base/contentKeys';
import { cloneJson, contentStamp, freezeSnapshot, isOwnDataField, isPlainRecord, isRegisteredSnapshot, readOnlyJsonCopy } from '../base/plainData';
import type { Project } from '../document/records';
import { checkProject, createValidationMemo } from '../document/validateProject';
import { compileMovieClockPlan, compileMovieTree, createNestedMovieClock, type MovieTree, type NestedMovieClock } from '../motion/movieClock';
import type { PresentationClockRecord } from '../motion/symbolPlayback';

/** A captured pose: frozen, accepted back only by the clock that captured it. */
export interface MoviePose {
  readonly project: Project;
}

export interface MovieClockSample {
  readonly frames: PresentationClockRecord;
  readonly origins: PresentationClockRecord;
}

export interface MoviePoseClock {
  capture(project: Project): MoviePose;
  sample(pose: MoviePose, frame: number, seconds: number, position: number): MovieClockSample;
  /** A fresh clock run from position 0 to `position`: the records of its last sample. */
  replay(pose: MoviePose, position: number): MovieClockSample;
  reset(): void;
  dispose(): void;
}

const CLOSED = 'Movie pose clock closed. Capture again.';
const EXACT = 'Choose exact movie frame, time and root position.';

/** Layer topologies kept per first key. */
const KEPT_TOPOLOGIES = 8;

/** A root layer's movie clip topology, remembered by the frozen keys it was compiled from. */
interface LayerTopology {
  id: string;
  visible: boolean;
  keys: readonly object[];
  symbols: unknown;
  duration: number;
  stamp: string;
}

/** What the identities of one clock's poses remember: stamps of root layers by their first key, and of library timelines by library. */
interface Topologies {
  layers: WeakMap<object, LayerTopology[]>;
  definitions: WeakMap<object, string>;
}

/**
 * The clock topology and library a pose must keep: the document's id, frame
 * rate, duration and library, the movie clips of the library's timelines and
 * each root layer's movie clip timeline. Poses of one play share most frozen
 * keys and the library: `known` remembers their layers' stamps, so that each
 * layer is compiled once for as long as it keeps the same keys.
 */
function identity(project: Project, known: Topologies): string[] {
  const symbols = project.symbols ?? [];
  const layers = project.layers.map((layer) => {
    const frozen = layer.keys.length > 0 && layer.keys.every(isRegisteredSnapshot);
    const held = frozen ? known.layers.get(layer.keys[0]) : undefined;
    const match = held?.find(
      (entry) => entry.id === layer.id && entry.visible === layer.visible && entry.symbols === project.symbols && entry.duration === project.duration &&
        entry.keys.length === layer.keys.length && entry.keys.every((key, index) => key === layer.keys[index]),
    );
    if (match) return match.stamp;
    const stamp = contentStamp(compileMovieClockPlan({ ...project, layers: [layer] }).layers[0]);
    if (frozen) {
      const entries = held ?? [];
      if (!held) known.layers.set(layer.keys[0], entries);
      // A layer whose later keys are sampled afresh (live motion) meets its first key again and again: only the last few are kept.
      if (entries.length >= KEPT_TOPOLOGIES) entries.shift();
      entries.push({ id: layer.id, visible: layer.visible, keys: [...layer.keys], symbols: project.symbols, duration: project.duration, stamp });
    }
    return stamp;
  });
  // The library's timelines depend on the library alone.
  let definitions = isRegisteredSnapshot(symbols) ? known.definitions.get(symbols) : undefined;
  if (definitions === undefined) {
    definitions = contentStamp(compileMovieClockPlan({ ...project, layers: [] }).definitions);
    if (isRegisteredSnapshot(symbols)) known.definitions.set(symbols, definitions);
  }
  // Compared part by part: a stamp remembered for a layer is the same text object again, where one JSON text would copy every stamp.
  return [String(project.id), String(project.fps), String(project.duration), contentStamp(symbols), definitions, ...layers];
}

const sameIdentity = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((part, index) => part === b[index]);

export function createMoviePoseClock(reader: () => { project: Project; revision: number }): MoviePoseClock {
  if (typeof reader !== 'function') throw new Error('Choose an original movie source reader.');
  let reading = false;
  let reentered = false;
  const read = (): { project: Project; revision: number } => {
    if (reading) {
      reentered = true;
      throw new Error('Original movie source cannot reenter.');
    }
    reading = true;
    let answer: unknown;
    try {
      answer = reader();
    } finally {
      reading = false;
    }
    if (reentered) throw new Error('Original movie source reentered.');
    if (!isPlainRecord(answer)) throw new Error('Choose original movie source data.');
    const fields = isOwnDataField(answer, 'project') && isOwnDataField(answer, 'revision') && Object.keys(answer).includes('project') && Object.keys(answer).includes('revision');
    const { project, revision } = answer as { project: unknown; revision: unknown };
    if (!fields || !isPlainRecord(project) || typeof revision !== 'number' || !Number.isSafeInteger(revision) || revision < 0) {
      throw new Error('Choose original movie source fields and revision.');
    }
    return { project: project as unknown as Project, revision };
  };

  const source = read();
  const sourceStamp = contentStamp(source.project);
  const copy = cloneJson(source.project);
  if (contentStamp(copy) !== sourceStamp) throw new Error('Original movie clone changed.');
  const original = freezeSnapshot(copy);
  const tree: MovieTree = compileMovieTree(original);
  const topologies: Topologies = { layers: new WeakMap(), definitions: new WeakMap() };
  const originalIdentity = identity(original, topologies);
  let clock: NestedMovieClock = createNestedMovieClock(tree);
  /** The content key of each captured pose: its frozen records remember theirs, so a check is one identity test. */
  const poses = new WeakMap<MoviePose, ContentWitness>();
  /** Poses of one play share most keys and the library: each is checked once. */
  const memo = createValidationMemo();
  let closed = false;
  let disposed = false;
  let busy = false;

  /** Runs one call: the source re-read and proven unchanged, no nesting, a failure closes the clock. */
  const admitted = <T>(work: () => T): T => {
    if (disposed || closed) throw new Error(CLOSED);
    if (busy) {
      closed = true;
      throw new Error('Movie pose preparation cannot reenter.');
    }
    busy = true;
    try {
      const now = read();
      if (now.project !== source.project || now.revision !== source.revision || contentStamp(now.project) !== sourceStamp) {
        throw new Error('Original movie source changed. Capture again.');
      }
      return work();
    } catch (error) {
      closed = true;
      throw error;
    } finally {
      busy = false;
    }
  };

  const poseKey = (pose: MoviePose): void => {
    const witness = typeof pose === 'object' && pose !== null ? poses.get(pose) : undefined;
    if (witness === undefined || !matchesContent(pose.project, witness)) throw new Error('Choose unchanged privately captured movie artwork.');
  };

  const records = (frames: PresentationClockRecord, origins: PresentationClockRecord): MovieClockSample => freezeSnapshot({ frames: { ...frames }, origins: { ...origins } });

  return {
    capture(project) {
      return admitted(() => {
        checkProject(project, memo);
        const given = contentWitness(project);
        // A frozen pose serves as its own copy; any other is copied and frozen, so its key is taken once and remembered.
        const clone = freezeSnapshot(readOnlyJsonCopy(project));
        if (!matchesContent(clone, given)) throw new Error('Movie pose clone changed.');
        if (!sameIdentity(identity(clone, topologies), originalIdentity)) throw new Error('Movie pose must preserve original clocks, library and exposure lifetimes.');
        if (!matchesContent(clone, given)) throw new Error('Movie pose changed during topology admission.');
        if (!matchesContent(project, given)) throw new Error('Movie pose input changed after source admission.');
        const pose: MoviePose = Object.freeze({ project: clone });
        poses.set(pose, given);
        return pose;
      });
    },
    sample(pose, frame, seconds, position) {
      return admitted(() => {
        poseKey(pose);
        const exact =
          Number.isSafeInteger(frame) && frame >= 0 && frame < original.duration &&
          Number.isFinite(seconds) && seconds >= 0 && Number.isSafeInteger(Math.floor(seconds * original.fps + 0.0000001)) &&
          Number.isSafeInteger(position) && position >= 0 && position % original.duration === frame;
        if (!exact) throw new Error(EXACT);
        const frames = clock.sample(frame, seconds, position);
        return records(frames, clock.origins());
      });
    },
    replay(pose, position) {
      return admitted(() => {
        poseKey(pose);
        if (!Number.isSafeInteger(position) || position < 0) throw new Error(EXACT);
        const fresh = createNestedMovieClock(tree);
        let frames: PresentationClockRecord = {};
        for (let p = 0; p <= position; p += 1) frames = fresh.sample(p % original.duration, p / original.fps, p);
        return records(frames, fresh.origins());
      });
    },
    reset() {
      if (disposed) throw new Error(CLOSED);
      clock = createNestedMovieClock(tree);
      closed = false;
    },
    dispose() {
      disposed = true;
    },
  };
}
