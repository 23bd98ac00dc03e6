// Edited and selected pieces of merged paint put back into their key: merged into it, dropped onto
// the drop-eligible paint, cut into the paint by a line of ink, or resolved with the selection
// carried on to the pieces made from selected shapes.
import { assertLiveData, assertPlainData } from '../base/plainData';
import { newId } from '../document/project';
import type { Shape } from '../document/records';
import { CURVE_REFUSAL, verifyCurvedSeams } from './curvedSeams';
import { neighbourhood } from './drawingCommits';
import { boxesTouch, cutInkStroke, NEAR, safeBounds } from './inkCuts';
import { findStrokeMerges, type StrokeMerge } from './strokeMerges';
import { dropPaint, MOVED_ARTWORK_CHANGED, SKIPPED_FAILURES, type Absorption, type PaintDrop } from './paintDrops';
import { withIntersectionBudget } from './paintRegions';
import { normalizePlanarArtwork } from './planarNormalization';
import { normalizeMergedPaint } from './polygonPaintResolution';
import { isPlainInk } from './seamPaint';
import { isFilledShape } from './shapeFillRegions';
import { shapeMatrix } from './shapeMatrix';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface SelectedArtwork {
  artwork: Shape[];
  selected: string[];
  retainedOverlap?: true;
}

function isDistinctStrings(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((id) => typeof id === 'string') && new Set(value).size === value.length;
}

/**
 * Normalises the key around the moved shapes (all shapes when none moved) and carries the selection
 * on to the pieces made from selected shapes. A result that would straighten a curve keeps the
 * artwork unchanged, marked `retainedOverlap`.
 */
export function resolveSelectedArtwork(shapes: Shape[], selected: unknown, preserveStrokeCurves: unknown, rebuildAll: unknown, moved?: unknown): SelectedArtwork {
  if (!isDistinctStrings(selected) || typeof preserveStrokeCurves !== 'boolean' || typeof rebuildAll !== 'boolean') {
    throw new Error('Invalid original artwork selection.');
  }
  const ids = new Set(shapes.map((shape) => shape.id));
  if (!selected.every((id) => ids.has(id))) throw new Error('The original selected artwork changed.');
  let movedIds: string[] | undefined;
  if (moved !== undefined) {
    try {
      assertPlainData(moved);
    } catch {
      throw new Error(MOVED_ARTWORK_CHANGED);
    }
    const list = Array.isArray(moved) ? moved.map((entry) => (typeof entry === 'string' ? entry : (entry as Shape)?.id)) : undefined;
    if (!isDistinctStrings(list) || !list.every((id) => ids.has(id)) || !selected.every((id) => list.includes(id))) throw new Error(MOVED_ARTWORK_CHANGED);
    movedIds = list;
  }
  const chosen = new Set(selected);
  const seeds = new Set<number>();
  shapes.forEach((shape, index) => {
    if (!movedIds || movedIds.includes(shape.id)) seeds.add(index);
  });
  try {
    const planar = normalizePlanarArtwork(shapes, seeds, { all: !movedIds });
    if (planar) {
      assertLiveData(planar.shapes);
      const selectedIndices = new Set(shapes.flatMap((shape, index) => (chosen.has(shape.id) ? [index] : [])));
      const fromSelected = new Set(planar.pieces.filter((_, k) => planar.contributors[k].some((index) => selectedIndices.has(index))));
      const next = planar.shapes.filter((shape, k) => fromSelected.has(shape) || (planar.origins[k] !== undefined && selectedIndices.has(planar.origins[k]!)));
      return { artwork: planar.shapes, selected: next.map((shape) => shape.id) };
    }
  } catch {
    // The polygon resolution below.
  }
  const unchanged = (): SelectedArtwork => ({ artwork: shapes, selected, retainedOverlap: true });
  // The resolution marks every piece it makes from a selected shape: those pieces are the new selection.
  const selection = { original: chosen as ReadonlySet<string>, rebuilt: new Set<string>() };
  try {
    let artwork: Shape[];
    if (movedIds) {
      const members = new Set<number>();
      for (const id of movedIds) for (const index of neighbourhood(shapes, shapes.findIndex((shape) => shape.id === id))) members.add(index);
      const order = [...members].sort((a, b) => a - b);
      const resolved = normalizeMergedPaint(
        order.map((index) => shapes[index]),
        undefined,
        preserveStrokeCurves,
        selection,
      );
      artwork = [];
      shapes.forEach((shape, index) => {
        if (index === order[0]) artwork.push(...resolved);
        else if (!members.has(index)) artwork.push(shape);
      });
    } else {
      artwork = normalizeMergedPaint(shapes, undefined, preserveStrokeCurves, selection);
    }
    verifyCurvedSeams(shapes, artwork);
    const before = new Set(shapes);
    const next = artwork.filter((shape) => (before.has(shape) ? chosen.has(shape.id) : selection.rebuilt.has(shape.id)));
    return { artwork, selected: next.map((shape) => shape.id) };
  } catch (error) {
    const message = messageOf(error);
    if (message === CURVE_REFUSAL || (movedIds && SKIPPED_FAILURES.has(message))) return unchanged();
    throw error;
  }
}

/** Freshly made pieces merged into their key, around those pieces only where it can be. */
export function mergeNewPaint(shapes: Shape[], newShapes: readonly Shape[]): Shape[] {
  assertPlainData(shapes);
  if (newShapes.length === 0) return [...shapes];
  const fresh = new Set(newShapes);
  const seeds = new Set(shapes.flatMap((shape, index) => (fresh.has(shape) ? [index] : [])));
  try {
    const planar = normalizePlanarArtwork(shapes, seeds);
    if (planar) {
      assertPlainData(planar.shapes);
      return [...planar.shapes];
    }
  } catch {
    // The polygon resolution below.
  }
  try {
    const members = new Set<number>();
    for (const seed of seeds) for (const index of neighbourhood(shapes, seed)) members.add(index);
    if (members.size === shapes.length) return normalizeMergedPaint(shapes);
    const order = [...members].sort((a, b) => a - b);
    const resolved = normalizeMergedPaint(order.map((index) => shapes[index]));
    const result: Shape[] = [];
    shapes.forEach((shape, index) => {
      if (index === order[0]) result.push(...resolved);
      else if (!members.has(index)) result.push(shape);
    });
    return result;
  } catch (error) {
    if (SKIPPED_FAILURES.has(messageOf(error))) return [...shapes];
    throw error;
  }
}

/** No untouched shape comes near the destination mask. */
function clearMargin(shapes: readonly Shape[], edited: ReadonlySet<string>, mask: unknown): boolean {
  const box = maskBox(mask);
  if (!box) return true;
  return shapes.every((shape) => {
    if (edited.has(shape.id)) return true;
    const bounds = safeBounds(shape);
    if (!bounds) return false;
    const m = shapeMatrix(shape);
    const margin = NEAR + 1e-8 * Math.sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    return !boxesTouch(bounds, box, margin);
  });
}

function maskBox(mask: unknown): { left: number; top: number; right: number; bottom: number } | undefined {
  const points: [number, number][] = [];
  const walk = (value: unknown) => {
    if (!Array.isArray(value)) return;
    if (value.length === 2 && typeof value[0] === 'number' && typeof value[1] === 'number') points.push([value[0], value[1]]);
    else for (const item of value) walk(item);
  };
  walk(mask);
  const finite = points.filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y));
  if (finite.length === 0) return undefined;
  return {
    left: Math.min(...finite.map(([x]) => x)),
    top: Math.min(...finite.map(([, y]) => y)),
    right: Math.max(...finite.map(([x]) => x)),
    bottom: Math.max(...finite.map(([, y]) => y)),
  };
}

export interface EditedPiecesRequest {
  edited: string[];
  destinationMask?: unknown;
  dropEligible?: string[];
  strokeEdit?: unknown;
  keepFillIds?: string[];
  includeStraightPaint?: boolean;
}

export interface EditedPieces {
  artwork: (Shape | number)[];
  clearMargin: boolean;
  preservedDestination?: boolean;
  strokeMerges?: StrokeMerge[];
  inkCuts?: { source: number; pieces: Shape[] }[];
  absorbedFill?: Absorption;
  absorbedFills?: Absorption[];
}

function references(input: readonly Shape[], output: readonly Shape[]): (Shape | number)[] {
  const indices = new Map<Shape, number>();
  input.forEach((shape, index) => indices.set(shape, index));
  return output.map((shape) => indices.get(shape) ?? shape);
}

function inkCutAnswer(shapes: Shape[], piece: Shape, cut: NonNullable<ReturnType<typeof cutInkStroke>>, strokeEdit: boolean, margin: boolean): EditedPieces {
  const order = strokeEdit ? shapes.map((_, index) => index) : [...shapes.map((_, index) => index).filter((index) => shapes[index] !== piece), shapes.indexOf(piece)];
  const inkCuts = [{ source: shapes.indexOf(piece), pieces: cut.strokes }];
  shapes.forEach((shape, source) => {
    // Only the edited piece's first piece keeps an id; cut shapes are new pieces throughout.
    const pieces = cut.background.get(shape);
    if (pieces) inkCuts.push({ source, pieces: pieces.map((piece) => ({ ...piece, id: newId() })) });
  });
  return { artwork: order, inkCuts, clearMargin: margin, preservedDestination: false };
}

/** The `editedPieces` request: edited pieces merged into the key or dropped onto the drop-eligible paint. */
export function resolveEditedPieces(shapes: Shape[], request: EditedPiecesRequest): EditedPieces {
  const edited = new Set(request.edited);
  const margin = clearMargin(shapes, edited, request.destinationMask);
  const strokeEdit = Boolean(request.strokeEdit);
  if (request.dropEligible === undefined) {
    const merged = mergeNewPaint(shapes, shapes.filter((shape) => edited.has(shape.id)));
    return { artwork: references(shapes, merged), clearMargin: margin };
  }
  const eligible = request.dropEligible;
  const pieces = shapes.filter((shape) => edited.has(shape.id));
  if (pieces.length !== request.edited.length) throw new Error(MOVED_ARTWORK_CHANGED);
  const eligibleShapes = shapes.filter((shape) => eligible.includes(shape.id));
  if (pieces.length === 1 && request.keepFillIds === undefined && isPlainInk(pieces[0])) {
    const cut = cutInkStroke(eligibleShapes, pieces[0], safeBounds, eligible, request.includeStraightPaint === true);
    if (cut && [...cut.background.keys()].some(isFilledShape)) return inkCutAnswer(shapes, pieces[0], cut, strokeEdit, margin);
  }
  let drop: PaintDrop;
  if (strokeEdit) {
    drop = { artwork: shapes, preservedDestination: false };
  } else {
    drop = withIntersectionBudget(() => dropPaint(shapes, request.edited, eligible, request.keepFillIds === undefined));
  }
  const strokeMerges = findStrokeMerges(drop.artwork, request.edited, eligible);
  if (strokeEdit && strokeMerges.length === 0 && pieces.length === 1 && isPlainInk(pieces[0]) && request.keepFillIds === undefined) {
    const plainInk = eligibleShapes.filter(isPlainInk);
    const cut = cutInkStroke(plainInk, pieces[0], safeBounds, plainInk.map((shape) => shape.id), true, true);
    if (cut && (cut.strokes.length > 1 || [...cut.background.values()].some((list) => list.length > 1))) return inkCutAnswer(shapes, pieces[0], cut, true, margin);
  }
  const answer: EditedPieces = {
    artwork: references(shapes, drop.artwork),
    clearMargin: margin,
    preservedDestination: drop.preservedDestination,
    strokeMerges,
  };
  if (drop.absorbedFill) answer.absorbedFill = drop.absorbedFill;
  if (drop.absorbedFills) answer.absorbedFills = drop.absorbedFills;
  return answer;
}

/** The `selectedArtwork` request with drop-eligible paint: the selection dropped onto it. */
export function dropSelectedArtwork(shapes: Shape[], selected: string[], dropEligible: string[]): PaintDrop & { selected: string[] } {
  const drop = withIntersectionBudget(() => dropPaint(shapes, selected, dropEligible, true));
  const present = new Set(drop.artwork.map((shape) => shape.id));
  // A selected fill that joined a fill of its paint is selected as that fill.
  const into = new Map([...(drop.absorbedFill ? [drop.absorbedFill] : []), ...(drop.absorbedFills ?? [])].map((absorption) => [absorption.moving, absorption.into]));
  const next = selected.flatMap((id) => (present.has(id) ? [id] : into.has(id) && present.has(into.get(id)!) ? [into.get(id)!] : []));
  return { ...drop, selected: [...new Set(next)] };
}

export interface PlanarDrop {
  artwork: (Shape | number)[];
  replacements: [string, string[]][];
}

/** The curve-exact drop of the moved shapes among the eligible ones; nothing when it declines. */
export function planarDrop(shapes: Shape[], request: { moved: string[]; eligible: string[]; vacated?: Shape[] }): PlanarDrop | null {
  try {
    const byId = new Map(shapes.map((shape, index) => [shape.id, index]));
    if (!request.moved.every((id) => byId.has(id))) return null;
    const seeds = new Set(request.moved.map((id) => byId.get(id)!));
    const eligible = new Set(request.eligible.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : [])));
    const reach = (request.vacated ?? []).flatMap((shape) => {
      const box = safeBounds(shape);
      return box ? [box] : [];
    });
    const result = normalizePlanarArtwork(shapes, seeds, { eligible, reach });
    if (!result) return null;
    assertLiveData(result.shapes);
    const replacements: [string, string[]][] = request.moved.map((id) => {
      const index = byId.get(id)!;
      const pieces = new Set(result.pieces.filter((_, k) => result.sources[k] === index).map((piece) => piece.id));
      if (result.shapes.some((shape) => shape.id === id)) pieces.add(id);
      return [id, [...pieces]];
    });
    return { artwork: references(shapes, result.shapes), replacements };
  } catch {
    return null;
  }
}
