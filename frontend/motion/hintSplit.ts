// Node hints of a split tween: each hinted pair of anchors meets at one node
// of the split pose, found at its index in the expanded (matched) node list,
// so the left half pairs each source anchor with that node and the right half
// that node with the target anchor.
import type { NodeHintPairs, NodeMatchingRecipe } from '../document/motionRecords';
import type { Shape } from '../document/records';
import { matchContourNodes } from '../geometry/nodeMatching';

const UNSHARED = 'Preserved hints require shared expanded indices across artwork.';

const matchable = (shape: Shape | undefined) => shape !== undefined && (shape.kind === 'bezier' || shape.kind === 'polygon');

/**
 * The node matching of each half. `items` holds every artwork item's start and end shapes; the expanded indices of
 * the hinted anchors must be the same for every item that is matched node by node. Artwork-specific hints cannot be
 * carried through the pose's shared nodes and are refused.
 */
export function splitNodeHints(nodes: NodeMatchingRecipe, items: readonly (readonly [Shape, Shape | undefined])[]): [NodeMatchingRecipe, NodeMatchingRecipe] {
  if (typeof nodes !== 'object' || nodes === null) return [nodes, nodes];
  if (nodes.artworkHints !== undefined) throw new Error(UNSHARED);
  const hints = nodes.hints;
  if (hints === undefined) return [nodes, nodes];
  let shared: number[][] | undefined;
  for (const [start, end] of items) {
    if (!matchable(start) || !matchable(end)) continue;
    let indices: number[][] = [];
    matchContourNodes(start, end!, hints, nodes.curves === true, nodes.distance === true, (found) => (indices = found));
    const complete = indices.length === hints.length && indices.every((contour, index) => contour.length === hints[index].length);
    if (!complete || (shared !== undefined && JSON.stringify(shared) !== JSON.stringify(indices))) throw new Error(UNSHARED);
    shared = indices;
  }
  if (shared === undefined) return [nodes, nodes];
  const expanded = shared;
  const left: NodeHintPairs[] = hints.map((contour, c) => contour.map(([a], k) => [a, expanded[c][k]]));
  const right: NodeHintPairs[] = hints.map((contour, c) => contour.map(([, b], k) => [expanded[c][k], b]));
  return [
    { ...nodes, hints: left },
    { ...nodes, hints: right },
  ];
}
