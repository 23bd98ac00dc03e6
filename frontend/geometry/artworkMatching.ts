// Node matching over the whole artwork of two keys: pairs start and end items, then gives each pair equal node structures.
import type { NodeHintPairs } from '../document/motionRecords';
import type { ContourPoint, Shape } from '../document/records';
import { hasHandles, isMorphable, isPrimitiveShape, morphForm } from './morphForms';
import { matchContourNodes, type NodeHintPair } from './nodeMatching';

export interface ArtworkHint {
  sourceId: string;
  targetId: string;
  hints: NodeHintPairs[] | null;
}

const TOPOLOGY = 'Update shape hints for the changed artwork topology.';
const BIRTH_POINT = 'Shape morph birth point exceeds numeric limits.';

/** `matchContourNodes` under the name the motion engine uses for one pair of paths or polygons. */
export const matchShapeNodes = matchContourNodes;

function ringsOf(shape: Shape): ContourPoint[][] {
  return shape.kind === 'polygon' ? (shape.contours ?? []) : shape.nodes ? [shape.nodes] : [];
}

/**
 * The birth point of a path or polygon in its own frame: the mean of its anchors, where it grows out of nothing (or
 * shrinks away) when the other key holds no partner for it. The mean is taken as a running mean so that far anchors do
 * not overflow a sum; the point must also stay finite once placed at the item's origin.
 */
function birthPoint(shape: Shape): { x: number; y: number } {
  const anchors = ringsOf(shape).flat();
  if (anchors.length === 0) throw new Error(TOPOLOGY);
  let x = 0;
  let y = 0;
  anchors.forEach((anchor, index) => {
    x += (anchor.x - x) / (index + 1);
    y += (anchor.y - y) / (index + 1);
  });
  if (![x, y, shape.x + x, shape.y + y].every(Number.isFinite)) throw new Error(BIRTH_POINT);
  return { x, y };
}

/** A copy of a path or polygon with every anchor and handle drawn together at its birth point. */
function collapsedCopy(shape: Shape): Shape {
  const { x, y } = birthPoint(shape);
  const collapse = (ring: ContourPoint[]) =>
    ring.map((node) => ({ ...node, x, y, ...(node.in ? { in: { x, y } } : {}), ...(node.out ? { out: { x, y } } : {}) }));
  return shape.kind === 'polygon' ? { ...shape, contours: ringsOf(shape).map(collapse) } : { ...shape, nodes: collapse(shape.nodes ?? []) };
}

/**
 * Pairs the items of a start and an end key: answers, for each end index that has a partner, the start index and the
 * node hints of that pair. Hinted pairs are found by their item ids; the other items pair in order, each start item with
 * the next end item that `sameArtwork` accepts.
 */
export function pairArtworkItems<H>(
  startShapes: readonly Shape[],
  endShapes: readonly Shape[],
  hints: H | undefined,
  sameArtwork: (start: Shape, end: Shape) => boolean,
  artworkHints: readonly { sourceId: string; targetId: string; hints: H | null }[] = [],
): Map<number, { start: number; hints: H | undefined }> {
  const endPartner = new Map<number, { start: number; hints: H | undefined }>();
  const usedStarts = new Set<number>();
  for (const hint of artworkHints) {
    const s = startShapes.findIndex((shape) => shape.id === hint.sourceId);
    const e = endShapes.findIndex((shape) => shape.id === hint.targetId);
    if (s < 0 || e < 0) throw new Error(TOPOLOGY);
    if (!isMorphable(startShapes[s]) || !sameArtwork(startShapes[s], endShapes[e])) {
      throw new Error('Hinted artwork no longer matches its original endpoint pair.');
    }
    usedStarts.add(s);
    endPartner.set(e, { start: s, hints: hint.hints ?? undefined });
  }
  // Unhinted items pair in order among themselves.
  let cursor = 0;
  for (let s = 0; s < startShapes.length; s += 1) {
    if (usedStarts.has(s)) continue;
    for (let e = cursor; e < endShapes.length; e += 1) {
      if (endPartner.has(e) || !sameArtwork(startShapes[s], endShapes[e])) continue;
      endPartner.set(e, { start: s, hints });
      usedStarts.add(s);
      cursor = e + 1;
      break;
    }
  }
  return endPartner;
}

/**
 * Pairs the artwork of a start and an end key (`pairArtworkItems`) and matches the nodes of each pair (curved
 * matching). A path or polygon left without a partner grows from (or shrinks to) the mean of its anchors; any other
 * unpaired item, or a hint whose items are gone, asks for new hints.
 */
export function matchArtworkNodes(
  startShapes: readonly Shape[],
  endShapes: readonly Shape[],
  hints: NodeHintPair[][] | undefined,
  distance: boolean,
  sameArtwork: (start: Shape, end: Shape) => boolean,
  artworkHints: readonly ArtworkHint[] = [],
): [Shape, Shape][] {
  const partners = pairArtworkItems(startShapes, endShapes, hints, sameArtwork, artworkHints);
  const usedStarts = new Set([...partners.values()].map((partner) => partner.start));
  const match = (start: Shape, end: Shape, pairHints: NodeHintPair[][] | undefined): [Shape, Shape] => {
    if (!isMorphable(start) && !isMorphable(end)) return [start, end];
    // Two rectangles or two ovals keep their records: their sizes and corner radii move.
    if (isPrimitiveShape(start) && start.kind === end.kind && isPrimitiveShape(end)) return [start, end];
    return matchMorphForms(start, end, pairHints, distance);
  };
  const pairs: [Shape, Shape][] = [];
  // Answer the pairs in end-key stacking order; an item that only the start key holds keeps its place after the
  // partner of the start item just below it.
  const placed = new Set<number>();
  const emitStartOnly = (upTo: number) => {
    for (let s = 0; s < upTo; s += 1) {
      if (usedStarts.has(s) || placed.has(s)) continue;
      placed.add(s);
      if (!isMorphable(startShapes[s])) throw new Error(TOPOLOGY);
      const form = morphForm(startShapes[s]);
      pairs.push([form, collapsedCopy(form)]);
    }
  };
  endShapes.forEach((end, e) => {
    const partner = partners.get(e);
    if (!partner) {
      if (!isMorphable(end)) throw new Error(TOPOLOGY);
      const form = morphForm(end);
      pairs.push([collapsedCopy(form), form]);
      return;
    }
    emitStartOnly(partner.start);
    pairs.push(match(startShapes[partner.start], end, partner.hints));
  });
  emitStartOnly(startShapes.length);
  return pairs;
}

/**
 * Matches the node forms of two items: curved when asked, when either carries handles (curved merged paint) or when
 * they are paths; straight for plain polygons.
 */
function matchMorphForms(start: Shape, end: Shape, hints: NodeHintPair[][] | undefined, distance: boolean, curved = false): [Shape, Shape] {
  const a = morphForm(start);
  const b = morphForm(end);
  const bent = curved || a.kind === 'bezier' || hasHandles(a) || hasHandles(b);
  return matchContourNodes(a, b, hints, bent, bent && distance);
}

/** What node matching answers for one pair, reworded for a shape tween's own hints. */
const SHAPE_PAIR_MESSAGES = new Map([
  ['Node matching requires the same contour count.', 'Update shape hints for the changed contour topology.'],
  ['Provide one node hint list per contour.', 'Provide one shape hint list per matched contour.'],
  ['Matched nodes exceed the existing vector point limit.', 'Matched shape exceeds the existing vector point limit.'],
]);

/**
 * Matches a start and an end item of a shape tween the way its `shapes` node matching pairs artwork: an artwork hint
 * naming the pair brings its own contour hints, otherwise `contourHints` (one list per matched contour) apply. Answers
 * the matched pair; throws the sentence the shape tween's hint editor shows.
 */
export function matchShapePair(
  start: Shape,
  end: Shape,
  contourHints: NodeHintPair[][] | undefined,
  curved: boolean,
  artworkHints: readonly ArtworkHint[] = [],
  distance = false,
): [Shape, Shape] {
  for (const shape of [start, end]) {
    if (!Number.isFinite(shape.x) || !Number.isFinite(shape.y)) throw new Error('Shape morph origin exceeds numeric limits.');
  }
  // Either item grows from its birth point when the pair is later broken by other artwork; it must exist.
  for (const shape of [start, end]) if (isMorphable(shape)) birthPoint(morphForm(shape));
  const sameArtwork = (a: Shape, b: Shape) => isMorphable(a) && morphForm(a).kind === morphForm(b).kind;
  const partner = pairArtworkItems([start], [end], contourHints, sameArtwork, artworkHints).get(0);
  if (!partner) throw new Error(TOPOLOGY);
  try {
    return matchMorphForms(start, end, partner.hints, distance, curved);
  } catch (failure) {
    const message = failure instanceof Error ? SHAPE_PAIR_MESSAGES.get(failure.message) : undefined;
    throw message ? new Error(message) : failure;
  }
}
