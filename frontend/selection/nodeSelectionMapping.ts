// Carrying picked anchors across a change that replaces the shapes (the
// normalisation of a merge layer): the anchors are captured by their stage
// positions and paint, and found again among the new shapes within a small
// tolerance.
import type { NodeSelection } from '../document/editorStore';
import type { Point, Shape } from '../document/records';
import { stageVertices, type AnchorPart } from './anchorGeometry';

export interface CapturedNodeSelection {
  shapeId: string;
  /** Stage positions of the selected anchors. */
  anchors: Point[];
  pick?: { index: number; part: AnchorPart };
  /** The picked anchor and the picked point (the anchor or one of its handles). */
  pickedAnchor?: Point;
  target?: Point;
  tolerance: number;
  signature: string;
}

/** What a shape looks like for matching: fill colour when filled, else stroke colour and width; and opacity. */
export function paintSignature(shape: Shape): string {
  const filled = shape.fillEnabled !== false && shape.kind !== 'line' && !(shape.kind === 'path' && shape.closed !== true);
  const paint = filled ? `fill ${shape.fill.toLowerCase()}` : `stroke ${shape.stroke.toLowerCase()} ${shape.strokeWidth}`;
  return `${paint} ${shape.opacity ?? 1}`;
}

function matchingTolerance(points: Point[]): number {
  let magnitude = 1;
  for (const p of points) magnitude = Math.max(magnitude, Math.abs(p.x), Math.abs(p.y));
  return Math.max(2 / 4096, 32 * Number.EPSILON * magnitude);
}

/** Captures one shape's selected anchors and pick; nothing when the picked index no longer exists. */
export function captureNodeSelection(shape: Shape, selection: Pick<NodeSelection, 'indices' | 'picked'>): CapturedNodeSelection | undefined {
  const vertices = stageVertices(shape);
  const pick = selection.picked;
  const picked = pick ? vertices[pick.index] : undefined;
  if (pick && !picked) return undefined;
  const anchors = [...new Set(selection.indices)].flatMap((index) => (vertices[index] ? [vertices[index].anchor] : []));
  const captured: CapturedNodeSelection = { shapeId: shape.id, anchors, tolerance: 0, signature: paintSignature(shape) };
  if (pick && picked) {
    captured.pick = { index: pick.index, part: pick.part };
    captured.pickedAnchor = picked.anchor;
    captured.target = pick.part === 'anchor' ? picked.anchor : (picked[pick.part] ?? picked.anchor);
    captured.tolerance = matchingTolerance([picked.anchor, captured.target]);
  } else {
    captured.tolerance = matchingTolerance(anchors);
  }
  return captured;
}

interface Candidate {
  shape: Shape;
  vertices: ReturnType<typeof stageVertices>;
}

/** Vertices of the candidate shapes in cells of the tolerance's size. */
function vertexGrid(candidates: Candidate[], tolerance: number) {
  const cells = new Map<string, { candidate: number; index: number; point: Point }[]>();
  const cellOf = (p: Point) => [Math.floor(p.x / tolerance), Math.floor(p.y / tolerance)];
  candidates.forEach((candidate, c) => {
    for (const vertex of candidate.vertices) {
      const [i, j] = cellOf(vertex.anchor);
      const key = `${i},${j}`;
      let cell = cells.get(key);
      if (!cell) cells.set(key, (cell = []));
      cell.push({ candidate: c, index: vertex.index, point: vertex.anchor });
    }
  });
  return (p: Point) => {
    const [i, j] = cellOf(p);
    const found: { candidate: number; index: number }[] = [];
    for (let di = -1; di <= 1; di += 1) {
      for (let dj = -1; dj <= 1; dj += 1) {
        for (const entry of cells.get(`${i + di},${j + dj}`) ?? []) {
          if (Math.abs(entry.point.x - p.x) <= tolerance && Math.abs(entry.point.y - p.y) <= tolerance) found.push(entry);
        }
      }
    }
    return found;
  };
}

/**
 * Finds captured anchors again among the shapes of the same paint: the shape
 * that matches most of them (the one holding the picked anchor first), the
 * indices that match and the pick found again; nothing when no shape matches.
 */
export function mapNodeSelection(captured: CapturedNodeSelection, artwork: readonly Shape[]): NodeSelection | null {
  const candidates: Candidate[] = artwork
    .filter((shape) => paintSignature(shape) === captured.signature)
    .map((shape) => ({ shape, vertices: stageVertices(shape) }));
  if (candidates.length === 0) return null;
  const near = vertexGrid(candidates, captured.tolerance);
  const matches = candidates.map(() => new Set<number>());
  for (const anchor of captured.anchors) for (const entry of near(anchor)) matches[entry.candidate].add(entry.index);
  const pickHits = captured.pickedAnchor ? near(captured.pickedAnchor) : [];
  let chosen = -1;
  for (let c = 0; c < candidates.length; c += 1) {
    const holdsPick = pickHits.some((entry) => entry.candidate === c);
    if (matches[c].size === 0 && !holdsPick) continue;
    if (chosen < 0) {
      chosen = c;
      continue;
    }
    const chosenHoldsPick = pickHits.some((entry) => entry.candidate === chosen);
    if ((holdsPick && !chosenHoldsPick) || (holdsPick === chosenHoldsPick && matches[c].size > matches[chosen].size)) chosen = c;
  }
  if (chosen < 0) return null;
  const result: NodeSelection = { shapeId: candidates[chosen].shape.id, indices: [...matches[chosen]].sort((a, b) => a - b) };
  const refound = pickHits.find((entry) => entry.candidate === chosen);
  if (captured.pick && refound) {
    const part = captured.pick.part;
    const vertex = candidates[chosen].vertices[refound.index];
    if (part === 'anchor' || vertex[part]) result.picked = { index: refound.index, part };
  }
  return result;
}

/** One captured record per shape with picked anchors, the focused shape first. */
export function captureNodeSets(shapes: readonly Shape[], selection: NodeSelection): CapturedNodeSelection[] {
  const byId = new Map(shapes.map((shape) => [shape.id, shape]));
  const records: CapturedNodeSelection[] = [];
  const focused = byId.get(selection.shapeId);
  const first = focused ? captureNodeSelection(focused, selection) : undefined;
  if (first) records.push(first);
  for (const set of selection.more ?? []) {
    const shape = byId.get(set.shapeId);
    const captured = shape ? captureNodeSelection(shape, { indices: set.indices }) : undefined;
    if (captured) records.push(captured);
  }
  return records;
}

/** The node sets found again after a change: the matched indices per new shape, focused on the first record's match. */
export function mapNodeSets(records: readonly CapturedNodeSelection[], artwork: readonly Shape[]): NodeSelection | null {
  const sets = new Map<string, Set<number>>();
  let focus: NodeSelection | null = null;
  for (const record of records) {
    const mapped = mapNodeSelection(record, artwork);
    if (!mapped) continue;
    focus ??= mapped;
    let set = sets.get(mapped.shapeId);
    if (!set) sets.set(mapped.shapeId, (set = new Set()));
    for (const index of mapped.indices) set.add(index);
  }
  if (!focus) return null;
  const sorted = (set: Set<number>) => [...set].sort((a, b) => a - b);
  const result: NodeSelection = { shapeId: focus.shapeId, indices: sorted(sets.get(focus.shapeId)!) };
  if (focus.picked) result.picked = focus.picked;
  const more = [...sets].filter(([id]) => id !== focus!.shapeId).map(([shapeId, set]) => ({ shapeId, indices: sorted(set) }));
  if (more.length > 0) result.more = more;
  return result;
}
