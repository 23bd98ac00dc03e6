// Lines of ink and the paint beneath them: a dropped line cuts the fills it crosses, and fills that
// a line used to divide flow together again once it has moved away.
import { newId } from '../document/project';
import type { Point, Shape } from '../document/records';
import { hasCurves } from './curvedSeams';
import type { Box } from './geometryTypes';
import { paintRingSet } from './paintRings';
import { mergeSameFillSeams } from './recolourSeams';
import { hasEffects, isSeamPaint, sameGroupPath, sameSeamPaint } from './seamPaint';
import { isFilledShape, isInkStroke, paddedStageBounds } from './shapeFillRegions';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { sharedPaintPartition, type PartitionCapture } from './sharedPaintPartition';

export const NEAR = 2 / 4096;

export type BoundsOf = (shape: Shape) => Box | undefined;

/** Padded stage bounds, or nothing when they are not finite. */
export function safeBounds(shape: Shape): Box | undefined {
  try {
    const box = paddedStageBounds(shape);
    return [box.left, box.top, box.right, box.bottom].every(Number.isFinite) ? box : undefined;
  } catch {
    return undefined;
  }
}

export function boxesTouch(a: Box | undefined, b: Box | undefined, margin = NEAR): boolean {
  if (!a || !b) return false;
  return a.left <= b.right + margin && b.left <= a.right + margin && a.top <= b.bottom + margin && b.top <= a.bottom + margin;
}

/** Ink that merges with fills: an ink stroke with its fill disabled, opaque, without paint effects. */
export function isMergeInk(shape: Shape, groupOf?: Shape): boolean {
  return (
    isInkStroke(shape) &&
    shape.fillEnabled === false &&
    shape.drawingMode !== 'object' &&
    (shape.opacity ?? 1) === 1 &&
    shape.gradient === undefined &&
    shape.bitmap === undefined &&
    !hasEffects(shape) &&
    (groupOf === undefined || sameGroupPath(shape, groupOf))
  );
}

function isPlainPaint(shape: Shape): boolean {
  return !shape.groups?.length && shape.gradient === undefined && shape.bitmap === undefined && !hasEffects(shape) && shape.kind !== 'brush' && shape.drawingMode !== 'object';
}

function unrotated(shape: Shape): boolean {
  return !shape.rotation && shape.transform === undefined;
}

export interface InkCut {
  background: Map<Shape, Shape[]>;
  strokes: Shape[];
}

/** Remembers the last declined cut so that the same cut is not tried again. */
export interface InkCutCache {
  declined?: string;
}

function endKey(p: Point): string {
  return `${p.x},${p.y}`;
}

function strokeEnds(shape: Shape): Point[] {
  try {
    const set = paintRingSet(shape, true);
    return set.rings.flatMap((ring, r) => (set.closed[r] || ring.length === 0 ? [] : [ring[0].curve[0], ring[ring.length - 1].curve[3]]));
  } catch {
    return [];
  }
}

/**
 * Cuts a line of ink into the paint beneath it. Answers each cut shape's pieces and the ink's own
 * strokes, or nothing when the cut declines.
 */
export function cutInkStroke(
  shapes: readonly Shape[],
  ink: Shape,
  boundsOf: BoundsOf = safeBounds,
  eligible?: readonly string[],
  force = false,
  strict = false,
  cache?: InkCutCache,
): InkCut | undefined {
  if (!isInkStroke(ink) || !isPlainPaint(ink) || !unrotated(ink) || ink.closed === true || ink.contours !== undefined) return undefined;
  const inkBox = boundsOf(ink);
  if (!inkBox) return undefined;
  const allowed = eligible ? new Set(eligible) : undefined;
  const candidates = shapes.filter((shape) => shape !== ink && shape.id !== ink.id && (!allowed || allowed.has(shape.id)));
  let beneath = candidates.filter((shape) => boxesTouch(boundsOf(shape), inkBox, 0));
  if (beneath.length === 0) return undefined;
  if (beneath.some((shape) => !isVectorDrawing(shape))) return undefined;
  if (!force && !hasCurves(ink) && !beneath.some(hasCurves)) return undefined;
  const strokeLike = (shape: Shape) => isInkStroke(shape) && unrotated(shape);
  const fillLike = (shape: Shape) => isFilledShape(shape) && !shape.strokeWidth;
  if (!beneath.every((shape) => isPlainPaint(shape) && (strokeLike(shape) || fillLike(shape)))) return undefined;

  // Strokes joined end to end with a touched stroke take part when fills and strokes both lie beneath.
  if (beneath.some(fillLike) && beneath.some(strokeLike)) {
    const members = new Set(beneath);
    const ends = new Map<string, Shape[]>();
    for (const shape of candidates) {
      if (!strokeLike(shape) || !isPlainPaint(shape)) continue;
      for (const end of strokeEnds(shape)) ends.set(endKey(end), [...(ends.get(endKey(end)) ?? []), shape]);
    }
    const queue = beneath.filter(strokeLike);
    while (queue.length > 0) {
      const stroke = queue.pop()!;
      for (const end of strokeEnds(stroke)) {
        for (const other of ends.get(endKey(end)) ?? []) {
          if (members.has(other)) continue;
          members.add(other);
          queue.push(other);
        }
      }
    }
    beneath = candidates.filter((shape) => members.has(shape));
  }

  const remembered = !force && !strict && !eligible && cache ? JSON.stringify([ink, beneath]) : undefined;
  if (remembered !== undefined && cache!.declined === remembered) return undefined;
  // Plain cuts report ink edges that pass a lower junction too closely to be cut in order; the
  // partition is then replayed once, cutting them at the junctions, and that answer is taken.
  const plain = !strict && !beneath.some(strokeLike);
  const capture: PartitionCapture = { candidates: [], refined: 0 };
  let result = sharedPaintPartition(beneath, ink, 'ink', strict ? { rejectCoincidentInk: true } : undefined, undefined, undefined, plain ? { capture } : undefined);
  if (plain && capture.candidates.length > 0) {
    const refined = sharedPaintPartition(beneath, ink, 'ink', undefined, undefined, undefined, { replay: true, requireRefinement: true });
    if (refined) result = refined;
  }
  if (!result) {
    if (remembered !== undefined) cache!.declined = remembered;
    return undefined;
  }
  if (allowed && [...result.background.values()].some((pieces) => pieces.length === 0)) return undefined;
  const strokes = result.strokes;
  if (!beneath.some(fillLike) && strokes.length > 1) {
    const keeper = strokes.find((stroke) => stroke.id === ink.id);
    if (keeper) keeper.id = newId();
  }
  return { background: result.background, strokes };
}

export interface JoinedInkEntry {
  source: number;
  pieces: Shape[];
}

/**
 * Cuts each listed line of ink, in key order, into the shapes around it (with `stackOrder` only
 * those below it). Answers, for every shape whose pieces changed, its index and its pieces.
 */
export function joinPaintInk(shapes: readonly Shape[], inkIds: readonly string[], boundsOf: BoundsOf = safeBounds, stackOrder = false): JoinedInkEntry[] {
  let current = shapes.map((shape, source) => ({ shape, source }));
  const listed = new Set(inkIds);
  const order = shapes.filter((shape) => listed.has(shape.id)).map((shape) => shape.id);
  for (const id of order) {
    const at = current.findIndex((entry) => entry.shape.id === id);
    if (at < 0) continue;
    const ink = current[at].shape;
    const inkBox = boundsOf(ink);
    const around = current.filter((entry, k) => k !== at && (!stackOrder || k < at) && boxesTouch(boundsOf(entry.shape), inkBox, 0)).map((entry) => entry.shape);
    if (around.length === 0) continue;
    const cut = cutInkStroke(around, ink, boundsOf, undefined, true);
    if (!cut) continue;
    const reached = [...cut.background.keys()];
    if (reached.every((shape) => !isFilledShape(shape))) continue;
    current = current.flatMap((entry) => {
      if (entry.shape === ink) return cut.strokes.map((shape) => ({ shape, source: entry.source }));
      const pieces = cut.background.get(entry.shape);
      return pieces ? pieces.map((shape) => ({ shape, source: entry.source })) : [entry];
    });
  }
  const answer: JoinedInkEntry[] = [];
  shapes.forEach((shape, source) => {
    const pieces = current.filter((entry) => entry.source === source).map((entry) => entry.shape);
    if (pieces.length === 1 && pieces[0] === shape) return;
    if (pieces.length === 0) return;
    if (pieces[0].id !== shape.id) {
      const holder = pieces.find((piece) => piece.id === shape.id);
      if (holder) holder.id = newId();
      pieces[0] = { ...pieces[0], id: shape.id };
    }
    answer.push({ source, pieces });
  });
  return answer;
}

// ---------------------------------------------------------------- vacated ink

export interface VacatedInk {
  artwork: Shape[];
  absorbed: [string, string][];
}

/**
 * Fills that the original lines divided merge across the places those lines left. Only eligible
 * mergeable fills touching an original line may merge. Nothing when none were absorbed.
 */
export function healVacatedInk(shapes: Shape[], originals: readonly Shape[], eligible: readonly string[]): VacatedInk | null {
  const lines = originals.filter((shape) => isInkStroke(shape) && shape.drawingMode !== 'object');
  if (lines.length === 0) return null;
  const allowed = new Set(eligible);
  const lineBoxes = lines.map(safeBounds);
  const fills = shapes.filter((shape) => allowed.has(shape.id) && isSeamPaint(shape) && sameSeamPaint(shape, shape) && lineBoxes.some((box) => boxesTouch(safeBounds(shape), box)));
  if (fills.length < 2) return null;
  const merged = mergeSameFillSeams(shapes, fills.map((shape) => shape.id), true, [...lines]);
  if (merged.absorbed.size === 0) return null;
  return { artwork: merged.artwork, absorbed: [...merged.absorbed.entries()] };
}
