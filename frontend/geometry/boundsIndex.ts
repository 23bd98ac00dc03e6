// The kernel's one spatial index: a static tree of boxes answering overlap queries.
import type { Box } from './geometryTypes';

interface IndexNode {
  box: Box;
  entries?: number[];
  children?: [IndexNode, IndexNode];
}

export type BoundsQuery = (query: Box, margin?: number) => number[];

/** Fails for a box with a coordinate that is not finite: the spatial indexes cannot file it. */
export function assertFiniteBox(box: Box): void {
  if (!(Number.isFinite(box.left) && Number.isFinite(box.top) && Number.isFinite(box.right) && Number.isFinite(box.bottom))) {
    throw new Error('Paint connectivity requires finite bounds.');
  }
}

export function boundsIndex(boxes: readonly Box[]): BoundsQuery {
  const kept: number[] = [];
  // Twice each box's centre on either axis, the order in which a node's boxes are halved.
  const centreX = new Float64Array(boxes.length);
  const centreY = new Float64Array(boxes.length);
  for (let index = 0; index < boxes.length; index += 1) {
    const box = boxes[index];
    assertFiniteBox(box);
    if (box.left <= box.right && box.top <= box.bottom) kept.push(index);
    centreX[index] = box.left + box.right;
    centreY[index] = box.top + box.bottom;
  }
  const root = kept.length === 0 ? null : kept.every((index) => Number.isFinite(centreX[index]) && Number.isFinite(centreY[index])) ? buildSorted(boxes, kept, centreX, centreY) : build(boxes, kept, centreX, centreY);
  return (query, margin = 0) => {
    const found: number[] = [];
    if (!root) return found;
    const stack: IndexNode[] = [root];
    while (stack.length > 0) {
      const node = stack.pop()!;
      if (!overlaps(node.box, query, margin)) continue;
      if (node.entries) {
        for (const index of node.entries) if (overlaps(boxes[index], query, margin)) found.push(index);
      } else {
        stack.push(node.children![0], node.children![1]);
      }
    }
    return found;
  };
}

function overlaps(r: Box, q: Box, m: number): boolean {
  return r.right + m >= q.left && q.right + m >= r.left && r.bottom + m >= q.top && q.bottom + m >= r.top;
}

function build(boxes: readonly Box[], entries: number[], centreX: Float64Array, centreY: Float64Array): IndexNode {
  const box = boxesBox(boxes, entries);
  if (entries.length <= 8) return { box, entries };
  const centre = box.right - box.left >= box.bottom - box.top ? centreX : centreY;
  const sorted = [...entries].sort((a, b) => centre[a] - centre[b] || a - b);
  const half = Math.floor(sorted.length / 2);
  return { box, children: [build(boxes, sorted.slice(0, half), centreX, centreY), build(boxes, sorted.slice(half), centreX, centreY)] };
}

/**
 * The tree `build` makes, from the entries sorted once on either axis: a node's entries sorted on its
 * axis are those of its parent's list on that axis that it holds, in order (centres and indices order
 * the entries totally when every centre is finite).
 */
function buildSorted(boxes: readonly Box[], entries: number[], centreX: Float64Array, centreY: Float64Array): IndexNode {
  const byX = [...entries].sort((a, b) => centreX[a] - centreX[b] || a - b);
  const byY = [...entries].sort((a, b) => centreY[a] - centreY[b] || a - b);
  const side = new Uint8Array(boxes.length);
  const node = (entries: number[], byX: number[], byY: number[]): IndexNode => {
    const box = boxesBox(boxes, entries);
    if (entries.length <= 8) return { box, entries };
    const alongX = box.right - box.left >= box.bottom - box.top;
    const sorted = alongX ? byX : byY;
    const half = Math.floor(sorted.length / 2);
    const low = sorted.slice(0, half);
    const high = sorted.slice(half);
    for (const index of low) side[index] = 0;
    for (const index of high) side[index] = 1;
    const other = alongX ? byY : byX;
    const otherLow: number[] = [];
    const otherHigh: number[] = [];
    for (const index of other) (side[index] === 0 ? otherLow : otherHigh).push(index);
    return {
      box,
      children: alongX ? [node(low, low, otherLow), node(high, high, otherHigh)] : [node(low, otherLow, low), node(high, otherHigh, high)],
    };
  };
  return node(entries, byX, byY);
}

/** The box around the boxes, or around those at `entries` (none: an inverted box that no query returns). */
export function boxesBox(boxes: readonly Box[], entries?: readonly number[]): Box {
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  const count = entries ? entries.length : boxes.length;
  for (let k = 0; k < count; k += 1) {
    const b = boxes[entries ? entries[k] : k];
    if (b.left < box.left) box.left = b.left;
    if (b.top < box.top) box.top = b.top;
    if (b.right > box.right) box.right = b.right;
    if (b.bottom > box.bottom) box.bottom = b.bottom;
  }
  return box;
}

/** The box of a list of points (empty: an inverted box that no query returns). */
export function pointsBox(points: readonly { x: number; y: number }[]): Box {
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const p of points) {
    if (p.x < box.left) box.left = p.x;
    if (p.y < box.top) box.top = p.y;
    if (p.x > box.right) box.right = p.x;
    if (p.y > box.bottom) box.bottom = p.y;
  }
  return box;
}

/**
 * Groups of indices whose boxes come within the margin of each other, transitively; each group lists its indices in
 * order and the groups follow their first indices. `query` is the boxes' index when the caller has one.
 */
export function connectedGroups(boxes: readonly Box[], margin: number, query: BoundsQuery = boundsIndex(boxes)): number[][] {
  const parent = boxes.map((_, i) => i);
  const find = (i: number): number => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  boxes.forEach((box, i) => {
    for (const j of query(box, margin)) {
      const a = find(i);
      const b = find(j);
      if (a !== b) parent[Math.max(a, b)] = Math.min(a, b);
    }
  });
  const groups = new Map<number, number[]>();
  boxes.forEach((_, i) => {
    const root = find(i);
    const group = groups.get(root);
    if (group) group.push(i);
    else groups.set(root, [i]);
  });
  return [...groups.values()];
}
