// The document gate for paint that a merge could not resolve: when the
// geometry worker keeps a stroke or shape beside the paint it overlaps, the
// key it answers is installed only if the layer, as a merge layer holding
// that key, still passes the document validator.
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { checkProject } from '../document/validateProject';

/**
 * Checks `shapes` as the merge paint of `layer`'s key at `frame` in
 * `document`, the layer appended when the document does not hold it yet;
 * throws the validator's message otherwise. The candidate shares every
 * untouched record with the document, which is left as it was.
 */
export function validateMergeCandidate(document: Project, layer: Layer, frame: number, shapes: readonly Shape[]): void {
  const held = layer.keys.length > 0 ? keyAtFrame(layer, frame) : undefined;
  const keys = held ? layer.keys.map((key) => (key === held ? { ...key, shapes: [...shapes] } : key)) : [{ frame: 0, shapes: [...shapes] }];
  const candidate: Layer = { ...layer, drawingMode: 'merge', keys: keys as Layer['keys'] };
  const present = document.layers.some((each) => each.id === layer.id);
  const layers = present ? document.layers.map((each) => (each.id === layer.id ? candidate : each)) : [...document.layers, candidate];
  checkProject({ ...document, layers });
}
