// Checks of the worker's paint-drop answers. Each check refuses the whole answer
// with one sentence; what passes has its index references swapped back in.
import { assertLiveData } from '../base/plainData';
import type { Shape } from '../document/records';
import { isFilledShape } from './shapeFillRegions';
import { isPieceOf, isPlainInk, isSeamPaint, sameSeamPaint } from './seamPaint';

export const INVALID_PAINT_DROP = 'Geometry worker returned an invalid paint drop.';
export const INVALID_DIVIDER_HEALING = 'Geometry worker returned invalid divider healing.';

type Entry = Shape | number;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isShape(value: unknown): value is Shape {
  return isRecord(value) && typeof value.id === 'string';
}

function isIndex(value: unknown, length: number): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) < length;
}

/**
 * Checks an artwork list: every entry a shape with an id or an index into the
 * input (strictly increasing when asked). Answers the list with inputs swapped in.
 */
function resolveArtwork(artwork: unknown, input: readonly Shape[], increasing: boolean, message: string): Shape[] {
  if (!Array.isArray(artwork)) throw new Error(message);
  let previous = -1;
  return artwork.map((entry: unknown) => {
    if (typeof entry === 'number') {
      if (!isIndex(entry, input.length) || (increasing && entry <= previous)) throw new Error(message);
      previous = entry;
      return input[entry];
    }
    if (!isShape(entry)) throw new Error(message);
    return entry;
  });
}

function indexEntries(artwork: unknown[]): number[] {
  return artwork.filter((entry): entry is number => typeof entry === 'number');
}

function isStringList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === 'string');
}

// ---------------------------------------------------------------- planar drop

export interface PlanarDropAnswer {
  artwork: Shape[];
  replacements: [string, string[]][];
}

export function checkPlanarDropAnswer(answer: unknown, input: readonly Shape[], moved: readonly string[], eligible: readonly string[]): PlanarDropAnswer | null {
  if (answer === null) return null;
  if (!isRecord(answer) || !Array.isArray(answer.replacements)) throw new Error(INVALID_PAINT_DROP);
  const artwork = resolveArtwork(answer.artwork, input, true, INVALID_PAINT_DROP);
  const ids = new Set<string>();
  for (const shape of artwork) {
    if (ids.has(shape.id)) throw new Error(INVALID_PAINT_DROP);
    ids.add(shape.id);
  }
  const referenced = new Set(indexEntries(answer.artwork as unknown[]));
  const replaceable = new Set([...moved, ...eligible]);
  input.forEach((shape, index) => {
    if (!referenced.has(index) && !replaceable.has(shape.id)) throw new Error(INVALID_PAINT_DROP);
  });
  const movedIds = new Set(moved);
  for (const pair of answer.replacements as unknown[]) {
    if (!Array.isArray(pair) || pair.length !== 2 || !movedIds.has(pair[0]) || !isStringList(pair[1])) throw new Error(INVALID_PAINT_DROP);
    if (!pair[1].every((id) => ids.has(id))) throw new Error(INVALID_PAINT_DROP);
  }
  try {
    assertLiveData(artwork);
  } catch {
    throw new Error(INVALID_PAINT_DROP);
  }
  return { artwork, replacements: answer.replacements as [string, string[]][] };
}

// ---------------------------------------------------------------- vacated ink

export interface VacatedInkAnswer {
  artwork: Shape[];
  absorbed: [string, string][];
}

export function checkVacatedInkAnswer(answer: unknown, input: readonly Shape[], eligible: readonly string[]): VacatedInkAnswer | null {
  if (answer === null) return null;
  const fail = () => new Error(INVALID_DIVIDER_HEALING);
  if (!isRecord(answer) || !Array.isArray(answer.absorbed) || answer.absorbed.length === 0) throw fail();
  const artwork = resolveArtwork(answer.artwork, input, true, INVALID_DIVIDER_HEALING);
  if (artwork.length + answer.absorbed.length !== input.length) throw fail();
  const eligibleIds = new Set(eligible);
  const original = new Map(input.map((shape) => [shape.id, shape]));
  const fresh = (answer.artwork as unknown[]).filter((entry): entry is Shape => typeof entry !== 'number');
  for (const shape of fresh) {
    const before = original.get(shape.id);
    if (!eligibleIds.has(shape.id) || !before || !sameSeamPaint(shape, before)) throw fail();
  }
  const freshIds = new Set(fresh.map((shape) => shape.id));
  const targets = new Set<string>();
  for (const pair of answer.absorbed as unknown[]) {
    if (!Array.isArray(pair) || pair.length !== 2) throw fail();
    const [from, into] = pair as unknown[];
    if (typeof from !== 'string' || typeof into !== 'string' || from === into) throw fail();
    if (!eligibleIds.has(from) || !eligibleIds.has(into) || !freshIds.has(into)) throw fail();
    const source = original.get(from);
    const target = original.get(into);
    if (!source || !target || !sameSeamPaint(source, target)) throw fail();
    targets.add(into);
  }
  if (![...freshIds].every((id) => targets.has(id))) throw fail();
  return { artwork, absorbed: answer.absorbed as [string, string][] };
}

// ---------------------------------------------------------------- joined paint ink

export interface JoinedInkEntry {
  source: number;
  pieces: Shape[];
}

export function checkJoinedPaintInkAnswer(answer: unknown, input: readonly Shape[], inkIds: readonly string[]): JoinedInkEntry[] {
  const fail = () => new Error(INVALID_PAINT_DROP);
  if (!Array.isArray(answer) || answer.length > input.length) throw fail();
  // Nothing changed: the ink met no fill it could cut.
  if (answer.length === 0) return [];
  const ink = new Set(inkIds);
  const seenSources = new Set<number>();
  const seenIds = new Set(input.map((shape) => shape.id));
  let cutFill = false;
  let movedInk = false;
  for (const entry of answer as unknown[]) {
    if (!isRecord(entry) || !isIndex(entry.source, input.length) || seenSources.has(entry.source)) throw fail();
    if (!Array.isArray(entry.pieces) || entry.pieces.length === 0) throw fail();
    seenSources.add(entry.source);
    const source = input[entry.source];
    const isInk = ink.has(source.id);
    const isFillToCut = !isInk && isSeamPaint(source);
    entry.pieces.forEach((piece: unknown, index: number) => {
      if (!isShape(piece)) throw fail();
      if (index === 0 ? piece.id !== source.id : seenIds.has(piece.id)) throw fail();
      seenIds.add(piece.id);
      if (!isPieceOf(piece, source) || (isFillToCut && !sameSeamPaint(piece, source))) throw fail();
    });
    cutFill ||= isFillToCut;
    movedInk ||= isInk;
  }
  if (!cutFill || !movedInk) throw fail();
  return answer as JoinedInkEntry[];
}

// ---------------------------------------------------------------- edited pieces

export interface Absorption {
  moving: string;
  into: string;
}

export interface InkCut {
  source: number;
  pieces: Shape[];
}

export interface StrokeMerge {
  sources: number[];
  strokes: Shape[];
}

export interface EditedPiecesAnswer {
  artwork: Shape[];
  clearMargin: boolean;
  preservedDestination?: boolean;
  strokeMerges?: StrokeMerge[];
  inkCuts?: InkCut[];
  absorbedFill?: Absorption;
  absorbedFills?: Absorption[];
}

export interface EditedPiecesRequest {
  edited: readonly string[];
  dropEligible?: readonly string[];
  strokeEdit?: unknown;
  keepFillIds?: readonly string[];
}

export function checkEditedPiecesAnswer(answer: unknown, input: readonly Shape[], request: EditedPiecesRequest): EditedPiecesAnswer {
  const fail = () => new Error(INVALID_PAINT_DROP);
  if (!isRecord(answer) || typeof answer.clearMargin !== 'boolean') throw fail();
  const artwork = resolveArtwork(answer.artwork, input, false, INVALID_PAINT_DROP);
  if (request.dropEligible === undefined) return { ...(answer as object), artwork } as EditedPiecesAnswer;

  const entries = answer.artwork as Entry[];
  const edited = new Set(request.edited);
  const eligible = new Set(request.dropEligible);
  const byId = new Map(input.map((shape, index) => [shape.id, index]));
  const strokeEdit = Boolean(request.strokeEdit);
  const keepFillIds = request.keepFillIds !== undefined;
  if (typeof answer.preservedDestination !== 'boolean') throw fail();
  if (!request.edited.every((id) => byId.has(id))) throw fail();

  // Absorptions.
  const { absorbedFill, absorbedFills } = answer;
  if (absorbedFill !== undefined && absorbedFills !== undefined) throw fail();
  let absorptions: unknown[] = [];
  if (absorbedFill !== undefined) {
    if (request.edited.length !== 1) throw fail();
    absorptions = [absorbedFill];
  }
  if (absorbedFills !== undefined) {
    if (!Array.isArray(absorbedFills) || request.edited.length < 2 || absorbedFills.length > request.edited.length) throw fail();
    absorptions = absorbedFills;
  }
  if (absorptions.length > 0 && (strokeEdit || keepFillIds || answer.preservedDestination)) throw fail();
  const absorbed = new Set<string>();
  for (const absorption of absorptions) {
    if (!isRecord(absorption) || typeof absorption.moving !== 'string' || typeof absorption.into !== 'string') throw fail();
    const { moving, into } = absorption;
    if (!edited.has(moving) || absorbed.has(moving) || !eligible.has(into) || edited.has(into)) throw fail();
    absorbed.add(moving);
    const target = input[byId.get(into) ?? -1];
    if (!target || !sameSeamPaint(input[byId.get(moving)!], target)) throw fail();
    const merged = entries.find((entry): entry is Shape => typeof entry !== 'number' && entry.id === into);
    if (!merged || !sameSeamPaint(merged, target)) throw fail();
  }

  // Order of the artwork.
  const indices = indexEntries(entries);
  if (strokeEdit) {
    if (entries.length !== input.length || !entries.every((entry, index) => entry === index)) throw fail();
  } else {
    const staying = request.edited.filter((id) => !absorbed.has(id)).map((id) => byId.get(id)!).sort((a, b) => a - b);
    const tail = entries.slice(entries.length - staying.length);
    if (entries.length < staying.length || !tail.every((entry, k) => entry === staying[k])) throw fail();
    let previous = -1;
    for (const entry of entries.slice(0, entries.length - staying.length)) {
      if (typeof entry !== 'number') continue;
      if (entry <= previous || edited.has(input[entry].id)) throw fail();
      previous = entry;
    }
  }

  const merges = answer.strokeMerges;
  if (merges !== undefined) checkStrokeMerges(merges, artwork, edited, fail);

  if (answer.inkCuts !== undefined) {
    const onlyPiece = request.edited.length === 1 ? input[byId.get(request.edited[0])!] : undefined;
    if (
      (Array.isArray(merges) && merges.length > 0) ||
      absorptions.length > 0 ||
      answer.preservedDestination ||
      keepFillIds ||
      !onlyPiece ||
      !isPlainInk(onlyPiece) ||
      entries.length !== input.length ||
      indices.length !== entries.length
    ) {
      throw fail();
    }
    checkInkCuts(answer.inkCuts, input, onlyPiece, eligible, strokeEdit, fail);
  }
  return { ...(answer as object), artwork } as EditedPiecesAnswer;
}

function checkStrokeMerges(merges: unknown, artwork: readonly Shape[], edited: ReadonlySet<string>, fail: () => Error): void {
  if (!Array.isArray(merges)) throw fail();
  const seen = new Set(artwork.map((shape) => shape.id));
  for (const merge of merges as unknown[]) {
    if (!isRecord(merge) || !Array.isArray(merge.sources) || merge.sources.length < 2) throw fail();
    let previous = -1;
    for (const source of merge.sources as unknown[]) {
      if (!isIndex(source, artwork.length) || source <= previous || !isPlainInk(artwork[source])) throw fail();
      previous = source;
    }
    const sources = (merge.sources as number[]).map((index) => artwork[index]);
    if (!sources.some((shape) => edited.has(shape.id)) || sources.every((shape) => edited.has(shape.id))) throw fail();
    if (!Array.isArray(merge.strokes) || merge.strokes.length === 0) throw fail();
    for (const stroke of merge.strokes as unknown[]) {
      if (!isShape(stroke) || seen.has(stroke.id) || !isPlainInk(stroke) || stroke.drawingMode !== 'merge') throw fail();
      seen.add(stroke.id);
    }
  }
}

function checkInkCuts(
  cuts: unknown,
  input: readonly Shape[],
  piece: Shape,
  eligible: ReadonlySet<string>,
  strokeEdit: boolean,
  fail: () => Error,
): void {
  if (!Array.isArray(cuts)) throw fail();
  const sources = new Set<number>();
  const ids = new Set(input.map((shape) => shape.id));
  let fill = false;
  let split = false;
  for (const cut of cuts as unknown[]) {
    if (!isRecord(cut) || !isIndex(cut.source, input.length) || sources.has(cut.source)) throw fail();
    const source = input[cut.source];
    if (source !== piece && !eligible.has(source.id)) throw fail();
    if (!Array.isArray(cut.pieces) || cut.pieces.length === 0) throw fail();
    sources.add(cut.source);
    (cut.pieces as unknown[]).forEach((candidate, index) => {
      if (!isShape(candidate) || !isPieceOf(candidate, source)) throw fail();
      const keepsId = source === piece && index === 0;
      if (keepsId ? candidate.id !== source.id : ids.has(candidate.id)) throw fail();
      ids.add(candidate.id);
    });
    fill ||= isFilledShape(source);
    split ||= cut.pieces.length > 1;
  }
  if (!((sources.size >= 2 && fill) || (strokeEdit && split))) throw fail();
}
