// The editor's paint drop: moved, pasted or edited pieces let go over merged paint. It chains the
// worker's drop answers, each checked before use, into the key that is committed.
import type { Shape } from '../document/records';
import { requestEditedPieces, requestJoinedPaintInk, requestPlanarDrop, requestVacatedInk } from './geometryRequests';
import type { Absorption } from './paintDropAnswers';
import { isPlainInk, isSeamPaint, sameSeamPaint } from './seamPaint';
import { paddedStageBounds } from './shapeFillRegions';

export interface PaintDropOptions {
  planar?: boolean;
  keepFillIds?: string[];
  /** The moved strokes as they were before the move. */
  vacatedInk?: Shape[];
  cutPlacedInk?: boolean;
  cutEditedInk?: boolean;
  strokeEdit?: boolean;
}

export interface ResolvedPaintDrop {
  artwork: Shape[];
  clearMargin?: boolean;
  preservedDestination: boolean;
  absorbedFills: Absorption[];
  /** Moved ids to the ids of the pieces they became. */
  replacements: Map<string, string[]>;
  strokeReplacements: Map<string, string[]>;
  fillReplacements: Map<string, string[]>;
}

function isMergeableFill(shape: Shape): boolean {
  return isSeamPaint(shape) && sameSeamPaint(shape, shape);
}

function boxesTouch(a: Shape, b: Shape): boolean {
  try {
    const p = paddedStageBounds(a);
    const q = paddedStageBounds(b);
    return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
  } catch {
    return false;
  }
}

/** Follows earlier replacements of an id to the ids that now stand for it. */
function follow(id: string, replacements: Map<string, string[]>): string[] {
  const next = replacements.get(id);
  return next ? next.flatMap((piece) => (piece === id ? [piece] : follow(piece, replacements))) : [id];
}

/**
 * Drops the moved pieces onto the drop-eligible paint: the curve-exact planar drop when asked and
 * possible, otherwise divider healing, the edited-piece drop and a final cut of moved ink into the
 * fills it now crosses. Any answer that fails its check rejects the whole drop.
 */
export async function resolvePaintDrop(
  shapes: Shape[],
  movedIds: string[],
  destinationMask: unknown,
  dropEligible: string[] | undefined,
  options: PaintDropOptions = {},
  signal?: AbortSignal,
): Promise<ResolvedPaintDrop> {
  const result: ResolvedPaintDrop = {
    artwork: shapes,
    preservedDestination: false,
    absorbedFills: [],
    replacements: new Map(),
    strokeReplacements: new Map(),
    fillReplacements: new Map(),
  };
  const keepFillIds = options.keepFillIds;
  if (options.planar && dropEligible && dropEligible.length > 0 && keepFillIds === undefined && movedIds.length > 0) {
    const planar = await requestPlanarDrop(shapes, { moved: movedIds, eligible: dropEligible, ...(options.vacatedInk ? { vacated: options.vacatedInk } : {}) }, signal);
    if (planar) {
      result.artwork = planar.artwork;
      for (const [id, pieces] of planar.replacements) result.replacements.set(id, pieces);
      return result;
    }
  }

  let artwork = shapes;
  let healed = false;
  if (options.vacatedInk && options.vacatedInk.length > 0 && keepFillIds === undefined && dropEligible) {
    const healing = await requestVacatedInk(artwork, { original: options.vacatedInk, eligible: dropEligible }, signal);
    if (healing) {
      artwork = healing.artwork;
      healed = true;
      for (const [from, into] of healing.absorbed) result.fillReplacements.set(from, [into]);
    }
  }

  const present = new Set(artwork.map((shape) => shape.id));
  const edited = movedIds.filter((id) => present.has(id));
  const answer = await requestEditedPieces(
    artwork,
    edited,
    {
      destinationMask,
      dropEligible,
      strokeEdit: options.strokeEdit,
      keepFillIds,
      includeStraightPaint: healed || options.cutPlacedInk === true,
    },
    signal,
  );
  let next = answer.artwork;
  result.clearMargin = answer.clearMargin;
  result.preservedDestination = answer.preservedDestination === true;
  if (answer.inkCuts) {
    const cuts = new Map(answer.inkCuts.map((cut) => [artwork[cut.source].id, cut.pieces]));
    next = next.flatMap((shape) => cuts.get(shape.id) ?? [shape]);
    for (const [id, pieces] of cuts) {
      const ids = pieces.map((piece) => piece.id);
      if (edited.includes(id)) result.strokeReplacements.set(id, ids);
      else result.fillReplacements.set(id, ids);
    }
  }
  for (const merge of answer.strokeMerges ?? []) {
    const sources = merge.sources.map((index) => answer.artwork[index]);
    const first = next.indexOf(sources[0]);
    const gone = new Set(sources);
    next = [...next.slice(0, first).filter((shape) => !gone.has(shape)), ...merge.strokes, ...next.slice(first).filter((shape) => !gone.has(shape))];
    for (const source of sources) result.strokeReplacements.set(source.id, merge.strokes.map((stroke) => stroke.id));
  }
  const absorbed = answer.absorbedFills ?? (answer.absorbedFill ? [answer.absorbedFill] : []);
  result.absorbedFills = absorbed;
  for (const absorption of absorbed) {
    result.fillReplacements.set(absorption.moving, [absorption.into]);
    result.replacements.set(absorption.moving, [absorption.into]);
  }

  // Moved ink cuts the fills it now crosses.
  const placedInk = (options.cutPlacedInk === true || healed) && movedIds.length > 1;
  if ((absorbed.length > 0 || options.cutEditedInk === true || placedInk) && keepFillIds === undefined && dropEligible && dropEligible.length > 0) {
    const moved = new Set(movedIds.flatMap((id) => follow(id, result.strokeReplacements)));
    const eligible = new Set(dropEligible);
    const inkShapes = next.filter((shape) => moved.has(shape.id) && isPlainInk(shape));
    const chosen = new Set<Shape>(inkShapes);
    const into = new Set(absorbed.map((absorption) => absorption.into));
    for (const shape of next) {
      if (into.has(shape.id)) chosen.add(shape);
      const candidate = eligible.has(shape.id) || movedIds.includes(shape.id);
      if (placedInk && candidate && isMergeableFill(shape) && (!moved.has(shape.id) || inkShapes.some((ink) => next.indexOf(ink) > next.indexOf(shape) && boxesTouch(ink, shape)))) {
        chosen.add(shape);
      }
      if (placedInk && candidate && isPlainInk(shape)) chosen.add(shape);
      if (options.cutEditedInk && eligible.has(shape.id) && !moved.has(shape.id) && isMergeableFill(shape)) chosen.add(shape);
    }
    const sent = next.filter((shape) => chosen.has(shape));
    if (inkShapes.length > 0 && sent.some((shape) => !inkShapes.includes(shape))) {
      const joined = await requestJoinedPaintInk(sent, inkShapes.map((shape) => shape.id), placedInk, signal);
      const pieces = new Map(joined.map((entry) => [sent[entry.source], entry.pieces]));
      next = next.flatMap((shape) => pieces.get(shape) ?? [shape]);
      for (const [source, list] of pieces) {
        const ids = list.map((piece) => piece.id);
        if (moved.has(source.id)) result.strokeReplacements.set(source.id, ids);
        else result.fillReplacements.set(source.id, ids);
      }
    }
  }
  result.artwork = next;
  return result;
}
