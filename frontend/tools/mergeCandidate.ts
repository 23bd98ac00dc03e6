// The document gate for paint that a merge could not resolve: when the
// geometry worker keeps a stroke or shape beside the paint it overlaps, the
// key it answers is installed only if the layer, as a merge layer holding
// that key, still passes the document validator.
import { cloneJson } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';

/**
 * Checks `shapes` as the merge paint of `layer`'s key at `frame` in
 * `document`, the layer appended when the document does not hold it yet;
 * throws the validator's message otherwise.
 */
export function validateMergeCandidate(document: Project, layer: Layer, frame: number, shapes: readonly Shape[]): void {
  const candidate = cloneJson(document) as Project;
  const existing = candidate.layers.findIndex((each) => each.id === layer.id);
  const target = cloneJson(layer) as Layer;
  if (existing >= 0) candidate.layers[existing] = target;
  else candidate.layers.push(target);
  target.drawingMode = 'merge';
  if (target.keys.length === 0) target.keys.push({ frame: 0, shapes: [] } as unknown as Layer['keys'][number]);
  keyAtFrame(target, frame).shapes = cloneJson(shapes) as Shape[];
  validateProject(candidate);
}
