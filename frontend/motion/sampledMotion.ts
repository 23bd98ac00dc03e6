// Picking a pose from the remembered timeline: one frame sampled with the
// document's opacity bindings applied, the items that may be promoted there,
// and the picked record that promotion and the live motion editor take.
import type { Layer, Project, Shape } from '../document/records';
import type { RememberedMotionSpan } from '../document/motionRecords';
import { validateOpacityBindings, type OpacityInterval, type OpacityTracks } from '../document/timelineRecords';
import { createRememberedSampler } from './rememberedMotion';
import { createRememberedTimelineSampler, type TimelineEntry } from './rememberedCapture';
import { bindingOpacityAt } from './stageOpacity';

export interface SourceReading {
  project: Project;
  revision: number;
}

export type SourceReader = () => SourceReading;

export interface OpacityBindingSampler {
  sample(frame: number): TimelineEntry[];
  dispose(): void;
}

const DURATION_LIMIT = 100_000;

/** The last interval starting at or before the frame, by binary search. */
function intervalAt(intervals: readonly OpacityInterval[], frame: number): OpacityInterval | undefined {
  let lo = 0;
  let hi = intervals.length - 1;
  let found: OpacityInterval | undefined;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (intervals[mid].start <= frame) {
      found = intervals[mid];
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** The remembered timeline sampled frame by frame with the document's opacity bindings applied. */
export function createOpacityBindingSampler(reader: SourceReader): OpacityBindingSampler {
  let reading = false;
  let disposed = false;
  const read = (): SourceReading => {
    if (reading) throw new Error('Opacity source reading cannot reenter.');
    reading = true;
    try {
      return reader();
    } finally {
      reading = false;
    }
  };
  const first = read();
  const { project, revision } = first;
  if (!Number.isSafeInteger(revision) || revision < 0 || !Number.isSafeInteger(project?.duration) || project.duration < 1 || project.duration > DURATION_LIMIT) {
    throw new Error('Invalid opacity binding source.');
  }
  const tracks: OpacityTracks = validateOpacityBindings(project.opacityBindings ?? [], project.layers, project.duration);
  const checked = (): SourceReading => {
    const now = read();
    if (now.project !== project || now.revision !== revision) throw new Error('Opacity binding source changed; prepare bindings again.');
    return now;
  };
  const timeline = createRememberedTimelineSampler(() => {
    const now = checked();
    return { project: now.project, revision: now.revision };
  });
  return {
    sample(frame) {
      if (disposed) throw new Error('Opacity binding sampler is disposed.');
      const entries = timeline.sample(frame);
      return entries.map((entry) => {
        const bound = tracks.get(entry.layerId);
        if (!bound) return entry;
        let shapes: Shape[] | undefined;
        for (const [shapeId, intervals] of bound) {
          const interval = intervalAt(intervals, frame);
          if (!interval || frame > interval.end) continue;
          const matches = entry.key.shapes.filter((shape) => shape.id === shapeId);
          if (matches.length !== 1 || matches[0].kind !== interval.kind || matches[0].symbolId !== interval.symbolId) {
            throw new Error('Sampled opacity target no longer matches its binding.');
          }
          const opacity = bindingOpacityAt({ layerId: entry.layerId, shapeId, start: interval.start, end: interval.end, keys: interval.keys }, frame, project.duration);
          shapes ??= [...entry.key.shapes];
          shapes = shapes.map((shape) => (shape.id === shapeId ? { ...shape, opacity } : shape));
        }
        return shapes ? { ...entry, key: { ...entry.key, shapes } } : entry;
      });
    },
    dispose() {
      disposed = true;
      timeline.dispose();
    },
  };
}

export interface PickedPoseRecord {
  layerId: string;
  shapeId: string;
  frame: number;
  spanId: string;
  start: number;
  end: number;
  revision: number;
}

export interface SampledMotionCapture {
  scene: TimelineEntry[];
  choices: { layerId: string; shapeId: string }[];
  resolve(layerId: string, shapeId: string): PickedPoseRecord;
  dispose(): void;
}

interface RecordedTrack {
  span: RememberedMotionSpan;
  counts: Map<string, number>;
}

/** The frame sample from which a pose is picked for promotion. */
export function captureSampledMotion(reader: SourceReader, frame: number): SampledMotionCapture {
  const first = reader();
  const { project, revision } = first;
  let disposed = false;
  const unchanged = () => {
    if (disposed) throw new Error('Sampled motion capture is disposed.');
    const now = reader();
    if (now.project !== project || now.revision !== revision) throw new Error('Sampled motion source changed. Sample the frame again.');
  };
  const ids = project.layers.map((layer) => layer.id);
  if (new Set(ids).size !== ids.length) throw new Error('Ambiguous root track identity.');
  let scene: TimelineEntry[];
  if ((project.opacityBindings?.length ?? 0) > 0) {
    const sampler = createOpacityBindingSampler(() => (unchanged(), { project, revision }));
    try {
      scene = sampler.sample(frame);
    } finally {
      sampler.dispose();
    }
  } else {
    const sampler = createRememberedTimelineSampler(() => (unchanged(), { project, revision }));
    try {
      scene = sampler.sample(frame);
    } finally {
      sampler.dispose();
    }
  }
  const layerOf = (id: string): Layer | undefined => project.layers.find((layer) => layer.id === id);
  const recorded = new Map<string, RecordedTrack>();
  for (const entry of scene) {
    const layer = layerOf(entry.layerId);
    if (!entry.sampled || !layer || layer.locked) continue;
    const span = (layer.motionSpans ?? []).find((candidate) => candidate.start < frame && frame < candidate.end);
    if (!span) continue;
    const counts = new Map<string, number>();
    for (const shape of entry.key.shapes) counts.set(shape.id, (counts.get(shape.id) ?? 0) + 1);
    recorded.set(layer.id, { span, counts });
  }
  /** The key each recorded span regenerates at the frame, made once per track: the source is bound to its first reading. */
  const regenerated = new Map<string, Shape[]>();
  const regeneratedKey = (layerId: string, start: number, end: number): Shape[] => {
    let shapes = regenerated.get(layerId);
    if (shapes === undefined) {
      const sampler = createRememberedSampler(project, [layerId], start, end);
      try {
        shapes = sampler.sample(frame)[0];
      } finally {
        sampler.dispose();
      }
      regenerated.set(layerId, shapes);
    }
    return shapes;
  };
  const choices: { layerId: string; shapeId: string }[] = [];
  for (const [layerId, { span, counts }] of recorded) {
    if (frame - span.start < 2 || span.end - frame < 2) continue;
    for (const [shapeId, count] of counts) if (shapeId !== '' && count === 1) choices.push({ layerId, shapeId });
  }
  return {
    scene,
    choices,
    resolve(layerId, shapeId) {
      unchanged();
      const track = recorded.get(layerId);
      if (!track || track.counts.get(shapeId) !== 1) throw new Error('Choose one sampled root artwork item on a visible, unlocked track.');
      const layers = project.layers.filter((layer) => layer.id === layerId);
      if (layers.length !== 1 || !layers[0].visible || layers[0].locked) throw new Error('Sampled motion track is missing, locked, hidden or ambiguous.');
      const layer = layers[0];
      const containing = (layer.motionSpans ?? []).filter((span) => span.start <= frame && frame <= span.end);
      const span = containing[0];
      const unique = (layer.motionSpans ?? []).filter((candidate) => candidate.id === span?.id).length === 1;
      if (containing.length !== 1 || span.id !== track.span.id || span.start !== track.span.start || span.end !== track.span.end || !unique) {
        throw new Error('Sampled artwork no longer has its original unique recipe.');
      }
      if (frame - span.start < 2 || span.end - frame < 2) throw new Error('Promotion requires at least three frames in each half.');
      const regenerated = regeneratedKey(layerId, span.start, span.end);
      const stored = layer.keys.find((key) => key.frame === frame)?.shapes ?? [];
      const once = (shapes: readonly Shape[]) => shapes.filter((shape) => shape.id === shapeId).length === 1;
      if (!once(regenerated) || !once(stored)) throw new Error('Selected artwork does not uniquely belong to this generated key.');
      unchanged();
      return { layerId, shapeId, frame, spanId: span.id, start: span.start, end: span.end, revision };
    },
    dispose() {
      disposed = true;
    },
  };
}

/** The document showing the sampled scene at the frame: each sampled layer holds just its sampled key, so the stage painter draws exactly that pose. */
export function sampledSceneProject(project: Project, scene: readonly TimelineEntry[], frame: number): Project {
  const keys = new Map(scene.map((entry) => [entry.layerId, entry.key]));
  return {
    ...project,
    layers: project.layers.map((layer) => {
      const key = keys.get(layer.id);
      if (!key) return layer;
      const { motionSpans: _spans, liveMotionSpans: _live, ...rest } = layer;
      return { ...rest, keys: [{ ...key, frame }] };
    }),
  };
}
