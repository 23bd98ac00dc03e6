// Edits of artwork on a key where a live motion span starts or ends must
// leave a span that still samples: each such span is sampled once at its
// middle frame on the edited document, and a span that cannot be sampled
// refuses the edit with its own sentence.
import { current, isDraft } from 'immer';
import type { Project } from '../document/records';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';

/** The live spans of the layer that start or end at the frame. */
export function liveSpansAtEndpoint(document: Project, layerId: string, frame: number) {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  return (layer?.liveMotionSpans ?? []).filter((span) => span.start === frame || span.end === frame);
}

/** Samples each live span of the layer that starts or ends at the frame once at its middle frame; throws what the sampler throws. */
export function sampleEndpointSpans(document: Project, layerId: string, frame: number): void {
  const spans = liveSpansAtEndpoint(document, layerId, frame);
  if (spans.length === 0) return;
  // An edit's draft is sampled as the plain document it will become.
  const plain = isDraft(document) ? (current(document) as Project) : document;
  for (const span of spans) {
    const sampler = createLiveMotionSampler(plain, layerId, span);
    try {
      sampler.sample(Math.floor((span.start + span.end) / 2));
    } finally {
      sampler.dispose();
    }
  }
}
