// Node hints of a split tween: each hinted pair of anchors meets at one node
// of the split pose, found at its index in the expanded (matched) node list,
// so the left half pairs each source anchor with that node and the right half
// that node with the target anchor.
import type { NodeHintPairs, NodeMatchingRecipe } from '../document/motionRecords';
import type { Shape } from '../document/records';
import { matchContourNodes } from '../geometry/nodeMatching';

const UNSHARED = 'Preserved hints require shared expanded indices across artwork.';

const matchable = (shape: Shape | undefined) => shape !== undefined && (shape.kind === 'bezier' || shape.kind === 'polygon');

type ArtworkHints = NonNullable<Exclude<NodeMatchingRecipe, boolean>['artworkHints']>;

/**
 * Artwork-specific hints of each half. A hinted pair's item in the split pose keeps the start item's id, so the left
 * half pairs the source with that id and the right half that id with the target; each pair's hints meet at the
 * expanded indices its own matching gives.
 */
function splitArtworkHints(entries: ArtworkHints, items: readonly (readonly [Shape, Shape | undefined])[], distance: boolean): [ArtworkHints, ArtworkHints] {
  const starts = items.map(([start]) => start);
  const ends = items.flatMap(([, end]) => (end ? [end] : []));
  const left: ArtworkHints = [];
  const right: ArtworkHints = [];
  for (const entry of entries) {
    const start = starts.find((shape) => shape.id === entry.sourceId);
    const end = ends.find((shape) => shape.id === entry.targetId);
    if (!matchable(start) || !matchable(end)) throw new Error(UNSHARED);
    const owners = entry.contourOwners === undefined ? {} : { contourOwners: entry.contourOwners };
    if (entry.hints === null) {
      left.push({ sourceId: entry.sourceId, targetId: entry.sourceId, hints: null, ...owners });
      right.push({ sourceId: entry.sourceId, targetId: entry.targetId, hints: null, ...owners });
      continue;
    }
    const hints = entry.hints;
    let indices: number[][] = [];
    const curved = start!.kind === 'bezier';
    matchContourNodes(start!, end!, hints, curved, curved && distance, (found) => (indices = found));
    if (indices.length !== hints.length || indices.some((contour, index) => contour.length !== hints[index].length)) throw new Error(UNSHARED);
    left.push({ sourceId: entry.sourceId, targetId: entry.sourceId, hints: hints.map((contour, c) => contour.map(([a], k) => [a, indices[c][k]])), ...owners });
    right.push({ sourceId: entry.sourceId, targetId: entry.targetId, hints: hints.map((contour, c) => contour.map(([, b], k) => [indices[c][k], b])), ...owners });
  }
  return [left, right];
}

/**
 * The node matching of each half. `items` holds every artwork item's start and end shapes; the expanded indices of
 * the shared hinted anchors must be the same for every item that is matched node by node. Artwork-specific hints are
 * carried pair by pair.
 */
export function splitNodeHints(nodes: NodeMatchingRecipe, items: readonly (readonly [Shape, Shape | undefined])[]): [NodeMatchingRecipe, NodeMatchingRecipe] {
  if (typeof nodes !== 'object' || nodes === null) return [nodes, nodes];
  if (nodes.artworkHints !== undefined) {
    const [leftEntries, rightEntries] = splitArtworkHints(nodes.artworkHints, items, nodes.distance === true);
    const rest = { ...nodes };
    delete rest.artworkHints;
    const hinted = new Set(nodes.artworkHints.map((entry) => entry.sourceId));
    const others = items.filter(([start]) => !hinted.has(start.id));
    const [leftRest, rightRest] = splitNodeHints(rest, others) as [Exclude<NodeMatchingRecipe, boolean>, Exclude<NodeMatchingRecipe, boolean>];
    return [
      { ...leftRest, artworkHints: leftEntries },
      { ...rightRest, artworkHints: rightEntries },
    ];
  }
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
