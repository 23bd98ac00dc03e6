// The artwork a layer shows at a frame: the exposed key, or, strictly inside
// one of the layer's live motion spans, the frame the live motion sampler
// computes from the span's recipe and its two endpoint keys. Samplers are
// made once per document snapshot and span, and let go with the snapshot.
import type { LiveMotionSpan } from '../document/motionRecords';
import { keyAtFrame } from '../document/project';
import type { Layer, LayerKey, Project } from '../document/records';
import { createLiveMotionSampler, type MotionSampler } from '../motion/liveMotionSampler';

/** Per document snapshot: each live span's sampler, or the error that refused it. */
const samplers = new WeakMap<Project, Map<LiveMotionSpan, MotionSampler | Error>>();

function samplerOf(project: Project, layer: Layer, span: LiveMotionSpan): MotionSampler | Error {
  let spans = samplers.get(project);
  if (!spans) {
    spans = new Map();
    samplers.set(project, spans);
  }
  let sampler = spans.get(span);
  if (sampler === undefined) {
    try {
      sampler = createLiveMotionSampler(project, layer.id, span);
    } catch (error) {
      sampler = error instanceof Error ? error : new Error(String(error));
    }
    spans.set(span, sampler);
  }
  return sampler;
}

/**
 * The key a layer shows at the frame. Inside a live span it is a key at the
 * frame itself holding the sampled artwork; a span whose recipe the sampler
 * refuses shows its exposed key, as the timeline does.
 */
export function shownKeyAt(project: Project, layer: Layer, frame: number): LayerKey {
  const span = layer.liveMotionSpans?.find((candidate) => candidate.start < frame && frame < candidate.end);
  if (span && Number.isInteger(frame)) {
    const sampler = samplerOf(project, layer, span);
    if (!(sampler instanceof Error)) return { frame, shapes: sampler.sample(frame) };
  }
  return keyAtFrame(layer, frame);
}
