// Which frames of a layer show sampled live artwork: the frames strictly
// inside one of its live motion spans (a span's own start and end frames show
// their stored keys). Edits of what the user looks at, and commands that act
// on a range of frames, are read-only exactly there.
import type { Layer, Project } from '../document/records';

/** Layers and an inclusive range of frames that a command acts on. */
export interface SampledFrameRange {
  layerIds: readonly string[];
  start: number;
  end: number;
}

/** The layer shows sampled artwork on some frame from start to end (inclusive). */
export function layerSampledInRange(layer: Layer, start: number, end: number): boolean {
  return (layer.liveMotionSpans ?? []).some((span) => Math.max(start, span.start + 1) <= Math.min(end, span.end - 1));
}

/** Some layer of the range shows sampled artwork on a frame of the range. */
export function rangeShowsSampledArtwork(project: Project, range: SampledFrameRange): boolean {
  return project.layers.some((layer) => range.layerIds.includes(layer.id) && layerSampledInRange(layer, range.start, range.end));
}

export const SAMPLED_RANGE_READ_ONLY =
  'The chosen frames lie between tween keys, so their artwork is computed from them. Choose frames outside the tween, or make a key there first with Control › Insert live tween key….';

/** Refuses a range command on a range that shows sampled artwork. */
export function refuseSampledRange(project: Project, range: SampledFrameRange): void {
  if (rangeShowsSampledArtwork(project, range)) throw new Error(SAMPLED_RANGE_READ_ONLY);
}
