// Split captures: one frozen reading of a document at a frame, the sampled
// scene of that frame, the tracks whose live span can be split there, and the
// private owners that split requests name. Every later use re-reads the
// source and refuses when anything moved; any failure disposes the capture.
import { contentStamp } from '../base/plainData';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { captureLiveFrames, type LiveFrameEntry } from '../motion/liveFrameCapture';

/** The identity of one pickable owner of a split (an artwork item, a symbol instance or an outer group). */
export interface LiveSplitChoice {
  layerId: string;
  shapeId?: string;
  spanId?: string;
  symbolId?: string;
  groupId?: string;
}

/** A frozen owner handed out by `resolve`; the only way back to its capture. */
export interface LiveSplitOwner {
  readonly layerId: string;
  readonly shapeId: string;
  readonly spanId: string;
  readonly start: number;
  readonly end: number;
  readonly frame: number;
  readonly revision: number;
  readonly shapeIds: readonly string[];
  readonly symbolId?: string;
  readonly groupId?: string;
  readonly groupShapeIds?: readonly string[];
}

export interface LiveSplitCapture {
  /** A fresh clone of the sampled scene of the frame. */
  readonly scene: LiveFrameEntry[];
  /** A fresh clone of the pickable owners. */
  readonly choices: LiveSplitChoice[];
  resolve(layerId: string, id: string): LiveSplitOwner;
  dispose(): void;
}

/** One eligible track of a capture. */
export interface SplitTrack {
  layerId: string;
  spanId: string;
  start: number;
  end: number;
  shapeIds: readonly string[];
  /** The sampled shapes at the frame. */
  pose: Shape[];
}

/** The private side of a capture, reached from its owners. */
export interface CaptureInternals {
  /** The reader's project object. */
  source: Project;
  stamp: string;
  revision: number;
  frame: number;
  /** The validated structured clone. */
  snapshot: Project;
  tracks: ReadonlyMap<string, SplitTrack>;
  recheck(): void;
  /** A movie clock plan stamp kept by the movie kinds. */
  clockStamp?: string;
}

/** What differs between the kinds of capture. */
export interface SplitCaptureRules {
  /** The subject of the sentences: "Live root", "Live graphic split"… */
  subject: string;
  readerMessage: string;
  /** The reader's fields must also be enumerable, and the enumerability message. */
  enumerableMessage?: string;
  /** The data check of the project (run at the first read, and with `checkEveryRead` at every re-check). */
  dataCheck(value: unknown): void;
  checkEveryRead?: boolean;
  /** The reader itself refuses re-entry with these sentences (movie kinds). */
  readerGuard?: { cannot: string; reentered: string };
  /** The span test of the kind. */
  spanTest(span: LiveMotionSpan): boolean;
  membershipMessage: string;
  /** Pickable owners of one eligible track, in paint order. */
  choices(track: SplitTrack, startShapes: readonly Shape[]): LiveSplitChoice[];
  /** The owner of an identity on an eligible track (undefined when the layer has none), or a thrown refusal. */
  owner(track: SplitTrack | undefined, id: string, startShapes: readonly Shape[]): Omit<LiveSplitOwner, 'layerId' | 'spanId' | 'start' | 'end' | 'frame' | 'revision' | 'shapeIds'>;
  /** The identities `resolve` takes must be texts (and the message when they are not). */
  identityMessage?: string;
  /** Extra state kept with the capture (a clock plan stamp). */
  clockStamp?(project: Project): string;
}

const registry = new WeakMap<object, CaptureInternals>();

/** The capture an owner came from, or undefined for anything not handed out by `resolve`. */
export function ownerCapture(owner: unknown): CaptureInternals | undefined {
  return typeof owner === 'object' && owner !== null ? registry.get(owner) : undefined;
}

interface Reading {
  project: Project;
  revision: number;
  frame: number;
}

function readSource(reader: () => unknown, rules: SplitCaptureRules, first: boolean): Reading {
  const answer = reader();
  if (typeof answer !== 'object' || answer === null) throw new Error(`Invalid ${lower(rules.subject)} source.`);
  for (const key of ['project', 'revision', 'frame']) {
    const descriptor = Object.getOwnPropertyDescriptor(answer, key);
    if (!descriptor || !('value' in descriptor)) throw new Error(`${rules.subject} source requires original data fields.`);
    if (rules.enumerableMessage && !descriptor.enumerable) throw new Error(rules.enumerableMessage);
  }
  const { project, revision, frame } = answer as Reading;
  if (first || rules.checkEveryRead) rules.dataCheck(project);
  const invalid = `Invalid ${lower(rules.subject)} project/revision/frame.`;
  if (typeof project !== 'object' || project === null || !Array.isArray(project.layers)) throw new Error(invalid);
  if (!Number.isSafeInteger(revision) || revision < 0 || !Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error(invalid);
  return { project, revision, frame };
}

const lower = (subject: string) => subject.charAt(0).toLowerCase() + subject.slice(1);

const startKey = (layer: Layer, span: LiveMotionSpan): LayerKey | undefined => layer.keys.find((key) => key.frame === span.start);

/** A track's span can be split at the frame: a visible unlocked layer, the kind's span, three frames on each side. */
export function splitEligible(layer: Layer, span: LiveMotionSpan, frame: number, rules: Pick<SplitCaptureRules, 'spanTest'>): boolean {
  return layer.visible && !layer.locked && rules.spanTest(span) && frame - span.start >= 2 && span.end - frame >= 2;
}

/** Captures the frame the reader names for the splits of one kind. */
export function captureLiveSplit(reader: unknown, rules: SplitCaptureRules): LiveSplitCapture {
  if (typeof reader !== 'function') throw new Error(rules.readerMessage);
  let disposed = false;
  let checking = false;
  let readingNow = false;
  let reentered = false;
  const guarded = (): unknown => {
    if (!rules.readerGuard) return (reader as () => unknown)();
    if (readingNow) {
      reentered = true;
      throw new Error(rules.readerGuard.cannot);
    }
    readingNow = true;
    reentered = false;
    try {
      const answer = (reader as () => unknown)();
      if (reentered) throw new Error(rules.readerGuard.reentered);
      return answer;
    } finally {
      readingNow = false;
    }
  };
  const dispose = () => {
    disposed = true;
  };
  const first = readSource(guarded, rules, true);
  const stamp = contentStamp(first.project);
  let snapshot: Project | undefined;
  const recheck = () => {
    if (disposed) throw new Error(`${rules.subject} capture is stale or disposed.`);
    if (checking) {
      dispose();
      throw new Error(`${rules.subject} source cannot reenter.`);
    }
    checking = true;
    try {
      const again = readSource(guarded, rules, false);
      // A reader that re-entered the capture disposed it meanwhile.
      if (disposed) throw new Error(`${rules.subject} capture is stale or disposed.`);
      if (
        again.project !== first.project ||
        again.revision !== first.revision ||
        again.frame !== first.frame ||
        contentStamp(first.project) !== stamp ||
        (snapshot !== undefined && contentStamp(snapshot) !== stamp)
      ) {
        throw new Error(`${rules.subject} source changed. Capture the frame again.`);
      }
    } catch (error) {
      dispose();
      throw error;
    } finally {
      checking = false;
    }
  };
  try {
    validateProject(first.project);
    recheck();
    snapshot = structuredClone(first.project) as Project;
    recheck();
    const frames = captureLiveFrames(() => {
      recheck();
      return { project: snapshot!, revision: first.revision };
    });
    let sample: LiveFrameEntry[];
    try {
      sample = frames.sample(first.frame);
    } finally {
      frames.dispose();
    }
    const scene = structuredClone(sample);
    if (contentStamp(scene) !== contentStamp(sample) || contentStamp(snapshot) !== stamp) throw new Error(`${rules.subject} scene capture changed.`);
    const tracks = new Map<string, SplitTrack>();
    for (const entry of scene) {
      if (!entry.sampled) continue;
      const layer = snapshot.layers.find((candidate) => candidate.id === entry.layerId);
      const span = layer?.liveMotionSpans?.find((candidate) => candidate.id === entry.spanId);
      if (!layer || !span || !splitEligible(layer, span, first.frame, rules)) continue;
      const shapeIds = (startKey(layer, span)?.shapes ?? []).map((shape) => shape.id);
      if (JSON.stringify(shapeIds) !== JSON.stringify(entry.key.shapes.map((shape) => shape.id))) throw new Error(rules.membershipMessage);
      tracks.set(layer.id, { layerId: layer.id, spanId: span.id, start: span.start, end: span.end, shapeIds: Object.freeze(shapeIds), pose: entry.key.shapes });
    }
    const startShapes = (track: SplitTrack): Shape[] => {
      const layer = snapshot!.layers.find((candidate) => candidate.id === track.layerId)!;
      return layer.keys.find((key) => key.frame === track.start)!.shapes;
    };
    const choiceList = [...tracks.values()].flatMap((track) => rules.choices(track, startShapes(track)));
    const internals: CaptureInternals = {
      source: first.project,
      stamp,
      revision: first.revision,
      frame: first.frame,
      snapshot,
      tracks,
      recheck,
      clockStamp: rules.clockStamp?.(snapshot),
    };
    recheck();
    const publicCopy = <T>(value: T): T => {
      const copy = structuredClone(value);
      if (contentStamp(copy) !== contentStamp(value)) throw new Error(`${rules.subject} public clone changed.`);
      return copy;
    };
    return {
      get scene() {
        return publicCopy(scene);
      },
      get choices() {
        return publicCopy(choiceList);
      },
      resolve(layerId: string, id: string): LiveSplitOwner {
        recheck();
        if (rules.identityMessage && (typeof layerId !== 'string' || layerId === '' || typeof id !== 'string' || id === '')) {
          throw new Error(rules.identityMessage);
        }
        const track = tracks.get(layerId);
        const extra = rules.owner(track, id, track ? startShapes(track) : []);
        if (!track) throw new Error(`${rules.subject} owner has no track.`);
        const owner: LiveSplitOwner = Object.freeze({
          layerId,
          spanId: track.spanId,
          start: track.start,
          end: track.end,
          frame: first.frame,
          revision: first.revision,
          shapeIds: track.shapeIds,
          ...extra,
        });
        registry.set(owner, internals);
        return owner;
      },
      dispose,
    };
  } catch (error) {
    dispose();
    throw error;
  }
}
