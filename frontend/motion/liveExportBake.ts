// Baking live motion for export: every live span of the root timeline becomes
// ordinary keys, one per interior frame, sampled once through a proven live
// sampler, so that a self-contained player can show the document without the
// sampler. The document given is never changed.
import { assertPlainData, cloneJson } from '../base/plainData';
import type { LayerKey, Project } from '../document/records';
import { checkProject } from '../document/validateProject';
import { compileMovieTree } from './movieClock';
import { movieTreeStamp } from './liveContinuity';
import { hasNestedMovieSpans } from './liveFrameCapture';
import { createProvenLiveSampler } from './liveMotionAdmission';

/** The most shapes one bake may generate. */
export const LIVE_EXPORT_SHAPE_BUDGET = 1_000_000;

/** A copy of the document whose live spans are written out as keys at each of their interior frames. */
export function bakeLiveMotionForExport(document: Project): Project {
  const nested = document.layers.some((layer) => layer.visible) && hasNestedMovieSpans({ ...document, layers: document.layers.filter((layer) => layer.visible) });
  const treeStamp = nested ? movieTreeStamp(compileMovieTree(document)) : '';
  const result = cloneJson(document);
  let total = 0;
  result.layers = result.layers.map((layer, index) => {
    const spans = document.layers[index].liveMotionSpans;
    if (spans === undefined) return layer;
    const { liveMotionSpans: _spans, ...rest } = layer;
    if (!layer.visible) return rest;
    const sampled: LayerKey[] = [];
    for (const span of spans) {
      const count = (at: number) => layer.keys.find((key) => key.frame === at)?.shapes.length ?? 0;
      total += (span.end - span.start - 1) * Math.max(count(span.start), count(span.end));
      if (total > LIVE_EXPORT_SHAPE_BUDGET) throw new Error('Live motion HTML export exceeds one million compiled shapes.');
      const sampler = createProvenLiveSampler(document, layer.id, span);
      try {
        for (let frame = span.start + 1; frame < span.end; frame += 1) sampled.push({ frame, shapes: sampler.sample(frame) });
      } finally {
        sampler.dispose();
      }
    }
    return { ...rest, keys: [...rest.keys, ...sampled].sort((a, b) => a.frame - b.frame) };
  });
  assertPlainData(result);
  checkProject(result);
  if (nested && movieTreeStamp(compileMovieTree(result)) !== treeStamp) throw new Error('Live motion HTML export changed the original nested movie clocks.');
  return result;
}
