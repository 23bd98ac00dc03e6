// The request wrappers every editor caller goes through; each checks the worker's answer before use.
import { assertLiveData, contentStamp } from '../base/plainData';
import type { Shape } from '../document/records';
import type { BrushCommitRequest } from './geometryProtocol';
import type { GeometryRequest, ShapeReference } from './geometryProtocol';
import { CANCELLED_MESSAGE, runGeometryRequest, type GeometryWorkerLike } from './geometryClient';
import { buildSimplifyRequest, checkSimplifyResponse } from './symbolSimplifyAnswer';
import type { SymbolSimplifyAnswer } from './symbolSimplification';
import type { SmoothSelectionAnswer } from './selectionSimplification';
import { nodeCount } from './shapeNodes';
import { brushKeyPart, describePlacedAnswer, pencilKeyPart, placePartAnswer } from './partialKeyCommits';
import { checkBitmapTraceAnswer, type TracedPaint } from './bitmapTraceAnswer';
import {
  checkEditedPiecesAnswer,
  checkJoinedPaintInkAnswer,
  checkPlanarDropAnswer,
  checkVacatedInkAnswer,
  type EditedPiecesAnswer,
  type JoinedInkEntry,
  type PlanarDropAnswer,
  type VacatedInkAnswer,
} from './paintDropAnswers';

type Run = typeof runGeometryRequest;
let run: Run = runGeometryRequest;

/** Replaces the runner (tests drive the wrappers without workers). */
export function setGeometryRunner(runner: Run): void {
  run = runner;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function distinctStrings(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === 'string') && new Set(value).size === value.length;
}

export function requestBitmapTrace(raster: NonNullable<GeometryRequest['bitmapTrace']>, signal?: AbortSignal): Promise<TracedPaint[]> {
  return run({ id: 1, bitmapTrace: raster }, signal).then((answer) => checkBitmapTraceAnswer(answer, raster.width, raster.height));
}

/**
 * Simplifies the request's selected symbol artwork in the worker: a
 * detached, validated copy is sent, and the answer is used only once it
 * proves to change nothing but the selected units' vertices.
 */
export async function requestSymbolSimplify(request: unknown, signal?: AbortSignal): Promise<SymbolSimplifyAnswer> {
  if (signal?.aborted) throw new Error(CANCELLED_MESSAGE);
  const captured = buildSimplifyRequest(request);
  const stamp = contentStamp(captured);
  const sent = structuredClone(captured);
  if (contentStamp(sent) !== stamp) throw new Error('Symbol worker request changed after cloning.');
  const answer = await run({ id: 1, shapes: [], symbolSimplify: sent as NonNullable<GeometryRequest['symbolSimplify']> }, signal);
  if (contentStamp(captured) !== stamp || contentStamp(sent) !== stamp) throw new Error('Symbol worker request changed.');
  return checkSimplifyResponse(captured, answer);
}

export async function requestSmoothSelection(
  shapes: Shape[],
  payload: NonNullable<GeometryRequest['smoothSelection']>,
  signal?: AbortSignal,
): Promise<SmoothSelectionAnswer> {
  return checkSmoothSelectionAnswer(await run({ id: 1, shapes, smoothSelection: payload }, signal), shapes, payload);
}

/**
 * A simplified selection: live shapes with distinct ids, a selection among them, a whole count of
 * removed nodes that is above 0 exactly when something changed and, without a region, equal to the
 * drop of the selection's node count.
 */
export function checkSmoothSelectionAnswer(answer: unknown, input: Shape[], payload: NonNullable<GeometryRequest['smoothSelection']>): SmoothSelectionAnswer {
  const invalid = 'Simplification returned an invalid selection.';
  if (!isRecord(answer) || !Array.isArray(answer.artwork) || !distinctStrings(answer.selected)) throw new Error(invalid);
  checkDistinctShapes(answer.artwork, invalid);
  const artwork = answer.artwork as Shape[];
  const present = new Set(artwork.map((shape) => shape.id));
  if (!answer.selected.every((id) => present.has(id))) throw new Error(invalid);
  const { removed, changed } = answer;
  if (!Number.isSafeInteger(removed) || (removed as number) < 0 || !Number.isSafeInteger(changed) || (changed as number) < 0 || (removed as number) > 0 !== (changed as number) > 0) {
    throw new Error('Simplification returned an invalid vertex reduction.');
  }
  if (payload.region === undefined) {
    const before = nodesOf(input, new Set(payload.selected));
    const after = nodesOf(artwork, new Set(answer.selected));
    if (before - after !== removed) throw new Error('Simplification did not preserve its vertex reduction.');
  }
  return answer as unknown as SmoothSelectionAnswer;
}

function nodesOf(shapes: Shape[], ids: ReadonlySet<string>): number {
  return shapes.reduce((sum, shape) => sum + (ids.has(shape.id) ? nodeCount(shape) : 0), 0);
}

export interface BrushCommitAnswer {
  shapes: Shape[];
  retainedOverlap?: boolean;
  damage?: unknown;
  unchangedRoots?: { input: number; output: number }[];
}

export async function requestBrushCommit(
  shapes: Shape[],
  stroke: BrushCommitRequest,
  worker: GeometryWorkerLike | undefined,
  displayPadding: number,
  retainRoots = false,
): Promise<BrushCommitAnswer> {
  // A merge that can only reach part of the key is sent with that part; the worker declines when
  // its paint went beyond the part's box, and the whole key is sent then.
  const part = brushKeyPart(shapes, stroke);
  if (part) {
    const sent = part.indices.map((index) => shapes[index]);
    const answer = await run({ id: 1, shapes: sent, brushCommit: { ...stroke, within: part.within }, brushRetainRoots: true }, undefined, worker);
    // A worker handed in serves one request and has ended: the whole key goes to one of the editor's own.
    worker = undefined;
    const placed = placePartAnswer(shapes, part, answer, retainRoots, 'Geometry worker returned invalid Brush artwork.', 'Geometry worker returned invalid Brush references.');
    if (placed) {
      const output = placed.shapes.map((entry) => (typeof entry === 'number' ? shapes[entry] : entry));
      const { damage } = describePlacedAnswer(shapes, output, displayPadding);
      return checkBrushAnswer(damage ? { ...placed, damage } : placed, shapes, retainRoots);
    }
  }
  const request: GeometryRequest = { id: 1, shapes, brushCommit: stroke, brushDisplayPadding: displayPadding };
  if (retainRoots) request.brushRetainRoots = true;
  const answer = await run(request, undefined, worker);
  return checkBrushAnswer(answer, shapes, retainRoots);
}

export function checkBrushAnswer(answer: unknown, input: Shape[], retainRoots: boolean): BrushCommitAnswer {
  const invalid = 'Geometry worker returned invalid Brush artwork.';
  if (!isRecord(answer) || !Array.isArray(answer.shapes)) throw new Error(invalid);
  const entries = answer.shapes as ShapeReference[];
  const hasReferences = entries.some((entry) => typeof entry === 'number');
  if (hasReferences && (!retainRoots || answer.retainedOverlap)) throw new Error('Geometry worker returned unexpected Brush references.');
  const unchangedRoots: { input: number; output: number }[] = [];
  let previous = -1;
  const resolved = entries.map((entry, output) => {
    if (typeof entry !== 'number') return entry;
    if (!Number.isSafeInteger(entry) || entry <= previous || entry >= input.length) {
      throw new Error('Geometry worker returned invalid Brush references.');
    }
    previous = entry;
    unchangedRoots.push({ input: entry, output });
    return input[entry];
  });
  // Shape ids are checked also when nothing is referenced: a repeated id would corrupt the key.
  const seen = new Set<string>();
  for (const shape of resolved) {
    if (!isRecord(shape) || typeof shape.id !== 'string' || seen.has(shape.id)) throw new Error(invalid);
    seen.add(shape.id);
  }
  if (!hasReferences) return { shapes: resolved, retainedOverlap: answer.retainedOverlap as boolean | undefined, damage: answer.damage };
  return { shapes: resolved, damage: answer.damage, unchangedRoots };
}

export interface PencilAnswer {
  shape: Shape;
  shapes: Shape[];
  retainedOverlap?: true;
}

export async function requestPencilStroke(
  shapes: Shape[],
  stroke: Shape,
  mode: string,
  merge: boolean,
  smoothing: number | undefined,
  optimize: boolean | undefined,
  symbol: boolean | undefined,
  worker: GeometryWorkerLike | undefined,
  viewScale?: number,
): Promise<PencilAnswer> {
  const pencil: NonNullable<GeometryRequest['pencil']> = { stroke, mode, merge };
  if (smoothing !== undefined) pencil.smoothing = smoothing;
  if (optimize !== undefined) pencil.optimize = optimize;
  if (symbol !== undefined) pencil.symbol = symbol;
  if (viewScale !== undefined) pencil.viewScale = viewScale;
  // A merge is sent with the part of the key it can reach, as a Brush merge is; the worker declines
  // when its answer needs more of the key, and the whole key is sent then.
  const part = pencilKeyPart(shapes, pencil);
  if (part) {
    const sent = part.indices.map((index) => shapes[index]);
    const answer = await run({ id: 1, shapes: sent, pencil: { ...pencil, within: part.within } }, undefined, worker);
    // A worker handed in serves one request and has ended: the whole key goes to one of the editor's own.
    worker = undefined;
    // A kept overlap answers the stroke alone, checked against the whole key.
    if (isRecord(answer) && answer.retainedOverlap === true) return checkPencilAnswer(answer, shapes, stroke, merge);
    const invalid = 'Geometry worker returned invalid Pencil artwork.';
    const placed = placePartAnswer(shapes, part, answer, true, invalid, invalid);
    if (placed) return checkPencilAnswer({ ...(answer as Record<string, unknown>), shapes: placed.shapes }, shapes, stroke, merge);
  }
  const answer = await run({ id: 1, shapes, pencil }, undefined, worker);
  return checkPencilAnswer(answer, shapes, stroke, merge);
}

export function checkPencilAnswer(answer: unknown, input: Shape[], stroke: Shape, merge: boolean): PencilAnswer {
  const invalid = 'Geometry worker returned invalid Pencil artwork.';
  if (!isRecord(answer) || !isRecord(answer.shape) || answer.shape.id !== stroke.id) throw new Error(invalid);
  const shape = answer.shape as unknown as Shape;
  if (answer.retainedOverlap === true) {
    const recovery = 'Geometry worker returned invalid Pencil recovery artwork.';
    const open = shape.closed === undefined && shape.contours === undefined;
    const geometry =
      (shape.kind === 'path' && Array.isArray(shape.points) && shape.points.length >= 2) ||
      (shape.kind === 'bezier' && Array.isArray(shape.nodes) && shape.nodes.length >= 2 && Array.isArray(shape.points));
    const sized =
      Number.isFinite(shape.width) && Number.isFinite(shape.height) && shape.width >= 0 && shape.height >= 0 && shape.width + shape.height > 2;
    if (
      !merge ||
      'shapes' in answer ||
      !open ||
      !geometry ||
      shape.drawingMode !== 'merge' ||
      shape.fillEnabled !== false ||
      !sized ||
      input.some((existing) => existing.id === shape.id)
    ) {
      throw new Error(recovery);
    }
    assertLiveData(shape);
    return { shape, shapes: [...input, shape], retainedOverlap: true };
  }
  if ('retainedOverlap' in answer || !Array.isArray(answer.shapes)) throw new Error(invalid);
  // The finished stroke is live data; the key comes back as the normalised key does, its unchanged
  // shapes as their index in it (the editor's checked document, not walked again).
  checkDistinctShapes([shape], invalid);
  return { shape, shapes: checkLayerArtwork(answer.shapes, input, invalid) };
}

export async function requestSelectedArtwork(
  shapes: Shape[],
  selected: string[],
  preserveStrokeCurves: boolean,
  signal?: AbortSignal,
  movedArtwork?: unknown,
  dropEligible?: string[],
): Promise<{ artwork: Shape[]; selected: string[]; [field: string]: unknown }> {
  const request: GeometryRequest = { id: 1, shapes, selectedArtwork: selected, preserveStrokeCurves };
  if (movedArtwork !== undefined) request.movedArtwork = movedArtwork;
  if (dropEligible !== undefined) request.dropEligible = dropEligible;
  const answer = await run(request, signal);
  const invalid = 'Geometry worker returned an invalid selection.';
  if (!isRecord(answer) || !Array.isArray(answer.artwork) || !distinctStrings(answer.selected)) throw new Error(invalid);
  try {
    assertLiveData(answer.artwork);
  } catch {
    throw new Error(invalid);
  }
  const artworkIds = (answer.artwork as unknown[]).map((shape) => (isRecord(shape) ? shape.id : undefined));
  if (!distinctStrings(artworkIds)) throw new Error(invalid);
  const ids = new Set(artworkIds);
  if (!answer.selected.every((id) => ids.has(id))) throw new Error(invalid);
  // A kept overlap answers the artwork and the selection as they were.
  if (answer.retainedOverlap !== undefined) {
    const unchanged = contentStamp(answer.artwork) === contentStamp(shapes) && contentStamp(answer.selected) === contentStamp(selected);
    if (answer.retainedOverlap !== true || !unchanged) throw new Error(invalid);
  }
  return answer as { artwork: Shape[]; selected: string[] };
}

export function requestPlanarNormalize(shapes: Shape[]): Promise<Shape[]>;
export function requestPlanarNormalize(
  shapes: Shape[],
  selected: string[],
  preserveStrokeCurves: boolean,
  signal?: AbortSignal,
): Promise<{ artwork: Shape[]; selected: string[] }>;
export async function requestPlanarNormalize(
  shapes: Shape[],
  selected?: string[],
  preserveStrokeCurves?: boolean,
  signal?: AbortSignal,
): Promise<Shape[] | { artwork: Shape[]; selected: string[] }> {
  if (selected === undefined) return checkLayerArtwork(await run({ id: 1, shapes, preserveStrokeCurves: true }), shapes);
  if (selected.length > 0) return requestSelectedArtwork(shapes, selected, preserveStrokeCurves ?? false, signal);
  const answer = await run({ id: 1, shapes, preserveStrokeCurves }, signal);
  return { artwork: checkLayerArtwork(answer, shapes), selected: [] };
}

/** The key normalised around an edit (the shapes it added or changed, and those it removed or changed as they were). */
export async function requestEditedKeyNormalize(shapes: Shape[], edit: { edited: number[]; vacated: Shape[] }, signal?: AbortSignal): Promise<Shape[]> {
  return checkLayerArtwork(await run({ id: 1, shapes, editedKey: edit, preserveStrokeCurves: true }, signal), shapes);
}

/**
 * A normalised key: whole shapes, or indices of unchanged input shapes in increasing order; every id
 * a distinct string and every new shape plain live data.
 */
export function checkLayerArtwork(answer: unknown, input: Shape[], invalid = 'Geometry worker returned invalid layer artwork.'): Shape[] {
  if (!Array.isArray(answer)) throw new Error(invalid);
  let previous = -1;
  const ids = new Set<string>();
  return answer.map((entry: unknown) => {
    let shape: Shape;
    if (typeof entry === 'number') {
      if (!Number.isSafeInteger(entry) || entry <= previous || entry >= input.length) throw new Error(invalid);
      previous = entry;
      shape = input[entry];
    } else {
      if (!isRecord(entry) || typeof entry.id !== 'string') throw new Error(invalid);
      try {
        assertLiveData(entry);
      } catch {
        throw new Error(invalid);
      }
      shape = entry as unknown as Shape;
    }
    if (ids.has(shape.id)) throw new Error(invalid);
    ids.add(shape.id);
    return shape;
  });
}

export async function requestStrokeSelection(
  shapes: Shape[],
  seed: string,
  point: { x: number; y: number },
  tolerance: number,
  signal?: AbortSignal,
): Promise<string[]> {
  const answer = await run({ id: 1, shapes, strokeSelection: { seed, point, tolerance } }, signal);
  const ids = new Set(shapes.map((shape) => shape.id));
  if (!distinctStrings(answer) || !answer.every((id) => ids.has(id))) throw new Error('Geometry worker returned an invalid stroke selection.');
  return answer;
}

export async function requestConnectedPaint(shapes: Shape[], request: string, signal?: AbortSignal): Promise<string[]> {
  const answer = await run({ id: 1, shapes, connected: request }, signal);
  if (!Array.isArray(answer) || !answer.every((shape) => isRecord(shape) && typeof shape.id === 'string')) {
    throw new Error('Geometry worker returned an invalid paint selection.');
  }
  return answer.map((shape) => (shape as Shape).id);
}

/** A connected set: shapes of the key, each once, in key order. */
export function checkConnectedAnswer(answer: unknown, input: Shape[]): Shape[] {
  const invalid = 'Geometry worker returned an invalid paint selection.';
  if (!Array.isArray(answer)) throw new Error(invalid);
  const position = new Map(input.map((shape, index) => [shape.id, index]));
  let previous = -1;
  for (const shape of answer) {
    const index = isRecord(shape) && typeof shape.id === 'string' ? position.get(shape.id) : undefined;
    if (index === undefined || index <= previous) throw new Error(invalid);
    previous = index;
  }
  return answer.map((shape) => input[position.get((shape as Shape).id)!]);
}

/**
 * A stroke conversion: live shapes with distinct ids; every shape that was not listed comes back
 * unchanged in its order, and each converted shape's pieces are new ids or its own.
 */
export function checkConvertAnswer(answer: unknown, input: Shape[], listed: string[]): Shape[] {
  const invalid = 'Geometry worker returned an invalid stroke conversion.';
  if (!Array.isArray(answer)) throw new Error(invalid);
  checkDistinctShapes(answer, invalid);
  const converted = new Set(listed);
  const inputIds = new Set(input.map((shape) => shape.id));
  const kept = input.filter((shape) => !converted.has(shape.id));
  const answeredKept = (answer as Shape[]).filter((shape) => inputIds.has(shape.id) && !converted.has(shape.id));
  if (answeredKept.length !== kept.length || answeredKept.some((shape, i) => JSON.stringify(shape) !== JSON.stringify(kept[i]))) throw new Error(invalid);
  return answer as Shape[];
}

export function requestPaintOperation(
  shapes: Shape[],
  erase: GeometryRequest['erase'],
  convert: GeometryRequest['convert'],
  bucket: GeometryRequest['bucket'],
  connected: GeometryRequest['connected'],
  paint: GeometryRequest['paint'],
  clip: GeometryRequest['clip'],
): Promise<unknown> {
  const normalize = [erase, convert, bucket, connected, paint, clip].every((payload) => payload === undefined);
  return run({ id: 1, shapes, erase, convert, bucket, connected, paint, clip }).then((answer) => {
    if (normalize) return checkLayerArtwork(answer, shapes);
    if (paint !== undefined && erase === undefined && convert === undefined && bucket === undefined && connected === undefined) return checkPaintPieces(answer, shapes);
    // The worker answers the bucket unless a kind it tests first is present.
    if (bucket && [clip, paint, connected].every((payload) => !payload)) return checkBucketAnswer(answer, shapes, bucket.paint as Shape);
    // The worker answers the clip before paint, connected paint, the bucket, convert and erase.
    if (clip) return checkClipAnswer(answer);
    if (paint) return checkPaintPieces(answer, shapes);
    if (connected) return checkConnectedAnswer(answer, shapes);
    if (convert) return checkConvertAnswer(answer, shapes, convert);
    if (erase) return checkEraseAnswer(answer, shapes, erase.eligible);
    return answer;
  });
}

/** A paint clip: whole live shapes with distinct ids. */
export function checkClipAnswer(answer: unknown): Shape[] {
  const invalid = 'Geometry worker returned an invalid paint clip.';
  if (!Array.isArray(answer)) throw new Error(invalid);
  checkDistinctShapes(answer, invalid);
  return answer as Shape[];
}

/** Brush paint pieces: live shapes with distinct ids, none the id of a shape already in the key. */
export function checkPaintPieces(answer: unknown, input: Shape[]): Shape[] {
  const invalid = 'Geometry worker returned invalid Brush artwork.';
  if (!Array.isArray(answer)) throw new Error(invalid);
  const taken = new Set(input.map((shape) => shape.id));
  const ids = new Set<string>();
  for (const piece of answer) {
    if (!isRecord(piece) || typeof piece.id !== 'string' || ids.has(piece.id) || taken.has(piece.id) || piece.kind !== 'polygon') throw new Error(invalid);
    ids.add(piece.id);
  }
  try {
    assertLiveData(answer);
  } catch {
    throw new Error(invalid);
  }
  return answer as Shape[];
}

export async function requestEraseObjects(shapes: Shape[], trail: unknown, radius: number, eligible: string[]): Promise<Shape[]> {
  return checkEraseObjectsAnswer(await run({ id: 1, shapes, eraseObjects: { trail, radius, eligible } }), shapes, eligible);
}

/** Whole-object erasing only removes eligible shapes: the answer keeps the others in their order. */
export function checkEraseObjectsAnswer(answer: unknown, input: Shape[], eligible: string[]): Shape[] {
  const invalid = 'Geometry worker returned invalid erased artwork.';
  if (!Array.isArray(answer)) throw new Error(invalid);
  const removable = new Set(eligible);
  let next = 0;
  for (const shape of answer as unknown[]) {
    if (!isRecord(shape) || typeof shape.id !== 'string') throw new Error(invalid);
    while (next < input.length && input[next].id !== shape.id) {
      if (!removable.has(input[next].id)) throw new Error(invalid);
      next += 1;
    }
    if (next === input.length) throw new Error(invalid);
    next += 1;
  }
  if (input.slice(next).some((shape) => !removable.has(shape.id))) throw new Error(invalid);
  try {
    assertLiveData(answer);
  } catch {
    throw new Error(invalid);
  }
  return answer as Shape[];
}

export interface EraseAnswer {
  artwork: Shape[];
  preserved: number;
  retainedBoundaries?: true;
}

export async function requestErase(shapes: Shape[], erase: NonNullable<GeometryRequest['erase']>, signal?: AbortSignal): Promise<EraseAnswer> {
  return checkEraseAnswer(await run({ id: 1, shapes, erase }, signal), shapes, erase.eligible);
}

/**
 * An eraser pass: live shapes with distinct ids, a whole count of kept drawings no larger than the
 * key, and every shape outside the eligible ids answered unchanged in its order.
 */
export function checkEraseAnswer(answer: unknown, input: Shape[], eligible?: string[]): EraseAnswer {
  const invalid = 'Geometry worker returned invalid erased artwork.';
  if (!isRecord(answer) || !Array.isArray(answer.artwork)) throw new Error(invalid);
  const { artwork, preserved, retainedBoundaries } = answer;
  if (typeof preserved !== 'number' || !Number.isInteger(preserved) || preserved < 0 || preserved > input.length) throw new Error(invalid);
  if (retainedBoundaries !== undefined && retainedBoundaries !== true) throw new Error(invalid);
  const ids = new Set<string>();
  for (const shape of artwork as unknown[]) {
    if (!isRecord(shape) || typeof shape.id !== 'string' || ids.has(shape.id)) throw new Error(invalid);
    ids.add(shape.id);
  }
  if (eligible) {
    const allowed = new Set(eligible);
    const fixedIds = new Set(input.filter((shape) => !allowed.has(shape.id)).map((shape) => shape.id));
    const fixed = input.filter((shape) => fixedIds.has(shape.id)).map((shape) => JSON.stringify(shape));
    const answered = (artwork as Shape[]).filter((shape) => fixedIds.has(shape.id));
    if (answered.length !== fixed.length || answered.some((shape, i) => JSON.stringify(shape) !== fixed[i])) throw new Error(invalid);
  }
  try {
    assertLiveData(artwork);
  } catch {
    throw new Error(invalid);
  }
  return answer as unknown as EraseAnswer;
}

export interface ShapeDrawingAnswer {
  shapes: Shape[];
  retainedOverlap?: true;
}

export async function requestShapeDrawing(shapes: Shape[], drawing: NonNullable<GeometryRequest['shapeDrawing']>): Promise<ShapeDrawingAnswer> {
  return checkShapeDrawingAnswer(await run({ id: 1, shapes, shapeDrawing: drawing }), shapes, drawing);
}

/** Whole shapes with distinct ids; a kept overlap is the key followed by the new shape. */
export function checkShapeDrawingAnswer(answer: unknown, input: Shape[], drawing: NonNullable<GeometryRequest['shapeDrawing']>): ShapeDrawingAnswer {
  const invalid = 'Geometry worker returned invalid drawing artwork.';
  if (!isRecord(answer) || !Array.isArray(answer.shapes) || (answer.retainedOverlap !== undefined && answer.retainedOverlap !== true)) throw new Error(invalid);
  const list = answer.shapes as unknown[];
  checkDistinctShapes(list, invalid);
  if (answer.retainedOverlap === true) {
    const last = list[list.length - 1] as Shape | undefined;
    if (!drawing.merge || list.length !== input.length + 1 || last?.id !== drawing.shape.id || last.drawingMode !== 'merge') throw new Error(invalid);
    if (!input.every((shape, i) => (list[i] as Shape).id === shape.id)) throw new Error(invalid);
    return { shapes: list as Shape[], retainedOverlap: true };
  }
  if (!drawing.merge && (list.length !== 1 || (list[0] as Shape).id !== drawing.shape.id)) throw new Error(invalid);
  return { shapes: list as Shape[] };
}

/** The combined region, or with `regionPaint` the footprint answer; both checked before use. */
export async function requestPaintRegion(
  shapes: Shape[],
  region: unknown,
  regionPaint: unknown,
  signal?: AbortSignal,
  regionPaintOmissions?: unknown,
): Promise<unknown> {
  const answer = await run({ id: 1, shapes, region, regionPaint, regionPaintOmissions }, signal);
  return regionPaint === undefined ? checkRegionAnswer(answer) : checkFootprintAnswer(answer, shapes);
}

const INVALID_REGION = 'Geometry worker returned an invalid paint region.';

function isRegionValue(value: unknown): boolean {
  return (
    Array.isArray(value) &&
    value.every(
      (polygon) =>
        Array.isArray(polygon) &&
        polygon.every(
          (ring) =>
            Array.isArray(ring) &&
            ring.every((pair) => Array.isArray(pair) && pair.length === 2 && Number.isFinite(pair[0]) && Number.isFinite(pair[1])),
        ),
    )
  );
}

function checkRegionAnswer(answer: unknown): unknown {
  if (!isRegionValue(answer)) throw new Error(INVALID_REGION);
  return answer;
}

/** A footprint answer: a region mask and footprint, and ids that name shapes of the key. */
export function checkFootprintAnswer(answer: unknown, shapes: Shape[]): unknown {
  if (!isRecord(answer) || !isRegionValue(answer.mask)) throw new Error(INVALID_REGION);
  const known = new Set(shapes.map((shape) => shape.id));
  const idList = (value: unknown) => Array.isArray(value) && value.every((id) => typeof id === 'string' && known.has(id)) && new Set(value).size === value.length;
  if (answer.whole !== undefined) {
    if (!idList(answer.whole) || !Array.isArray(answer.footprint) || answer.footprint.length !== 0) throw new Error(INVALID_REGION);
    return answer;
  }
  const footprint = answer.separate === true ? [answer.footprint] : answer.footprint;
  if (!isRegionValue(footprint) || !idList(answer.cutCandidates) || (answer.omitted !== undefined && !idList(answer.omitted))) throw new Error(INVALID_REGION);
  if (answer.separate !== undefined && answer.separate !== true) throw new Error(INVALID_REGION);
  return answer;
}

export interface DeleteRegionAnswer {
  artwork: Shape[];
  changed: boolean;
  preserved?: number;
}

export async function requestDeleteRegion(shapes: Shape[], region: unknown, eligible: string[], signal?: AbortSignal): Promise<DeleteRegionAnswer> {
  return checkDeleteRegionAnswer(await run({ id: 1, shapes, deleteRegion: { region, eligible } }, signal));
}

/** Live shapes with distinct ids, a boolean `changed` and a positive count of kept shapes when present. */
export function checkDeleteRegionAnswer(answer: unknown): DeleteRegionAnswer {
  const invalid = 'Geometry worker returned an invalid paint deletion.';
  if (!isRecord(answer) || !Array.isArray(answer.artwork) || typeof answer.changed !== 'boolean') throw new Error(invalid);
  if (answer.preserved !== undefined && !(Number.isSafeInteger(answer.preserved) && (answer.preserved as number) > 0)) throw new Error(invalid);
  checkDistinctShapes(answer.artwork, invalid);
  return answer as unknown as DeleteRegionAnswer;
}

function checkDistinctShapes(list: unknown[], invalid: string): void {
  const ids = new Set<string>();
  for (const shape of list) {
    if (!isRecord(shape) || typeof shape.id !== 'string' || ids.has(shape.id)) throw new Error(invalid);
    ids.add(shape.id);
  }
  try {
    assertLiveData(list);
  } catch {
    throw new Error(invalid);
  }
}

/**
 * Cuts the key along a region. When the cut is restricted to `allowed` candidates and outside fill
 * curves are not preserved, only the candidates are sent with their positions in the key; the
 * answer refers to unchanged shapes by their index in the whole key either way.
 */
export async function requestSplitPaintRegion(
  shapes: Shape[],
  region: unknown,
  eligible: string[],
  preserveOutsideFillCurves: boolean,
  allowed?: string[],
  signal?: AbortSignal,
): Promise<{ inside: ShapeReference[]; outside: ShapeReference[] }> {
  const allowedIds = allowed ? new Set(allowed) : undefined;
  const cutEligible = allowedIds ? eligible.filter((id) => allowedIds.has(id)) : eligible;
  let sent = shapes;
  let sourceSlots: { count: number; indices: number[] } | undefined;
  if (allowedIds && !preserveOutsideFillCurves) {
    const cut = new Set(cutEligible);
    const indices = shapes.flatMap((shape, index) => (cut.has(shape.id) ? [index] : []));
    sent = indices.map((index) => shapes[index]);
    sourceSlots = { count: shapes.length, indices };
  }
  const payload = { region, eligible: cutEligible, preserveOutsideFillCurves, ...(sourceSlots ? { sourceSlots } : {}) };
  const answer = await run({ id: 1, shapes: sent, splitPaintRegion: payload }, signal);
  return checkSplitAnswer(answer, shapes.length, sourceSlots?.indices);
}

/**
 * Cuts a whole key along a region into the paint inside and the key outside,
 * both as shapes in stacking order. Inside pieces that share an id with a
 * piece outside take new ids, so the two can stand in one key.
 */
export async function requestPaintCut(
  shapes: Shape[],
  region: unknown,
  eligible: string[],
  makeId: () => string,
  signal?: AbortSignal,
): Promise<{ inside: Shape[]; outside: Shape[] }> {
  const split = await requestSplitPaintRegion(shapes, region, eligible, false, undefined, signal);
  const resolve = (reference: ShapeReference) => (typeof reference === 'number' ? shapes[reference] : reference);
  const outside = split.outside.map(resolve);
  const taken = new Set(outside.map((shape) => shape.id));
  const inside = split.inside.map(resolve).map((shape) => (taken.has(shape.id) ? { ...shape, id: makeId() } : shape));
  return { inside, outside };
}

/** Both lists with distinct ids; index entries in order below the key's length; unsent positions all referenced after a cut. */
export function checkSplitAnswer(answer: unknown, keyLength: number, sentIndices?: number[]): { inside: ShapeReference[]; outside: ShapeReference[] } {
  const invalid = 'Geometry worker returned an invalid paint cut.';
  const invalidReference = 'Geometry worker returned an invalid paint cut reference.';
  if (!isRecord(answer) || !Array.isArray(answer.inside) || !Array.isArray(answer.outside)) throw new Error(invalid);
  const ids = new Set<string>();
  const whole: unknown[] = [];
  for (const entry of [...answer.inside, ...answer.outside]) {
    if (typeof entry === 'number') continue;
    if (!isRecord(entry) || typeof entry.id !== 'string' || ids.has(entry.id)) throw new Error(invalid);
    ids.add(entry.id);
    whole.push(entry);
  }
  try {
    assertLiveData(whole);
  } catch {
    throw new Error(invalid);
  }
  const referenced = new Set<number>();
  for (const list of [answer.inside, answer.outside]) {
    let previous = -1;
    for (const entry of list) {
      if (typeof entry !== 'number') continue;
      if (!Number.isSafeInteger(entry) || entry <= previous || entry >= keyLength) throw new Error(invalidReference);
      previous = entry;
      referenced.add(entry);
    }
  }
  if (sentIndices && answer.inside.length > 0) {
    const sent = new Set(sentIndices);
    for (let position = 0; position < keyLength; position += 1) {
      if (!sent.has(position) && !referenced.has(position)) throw new Error(invalidReference);
    }
  }
  return answer as { inside: ShapeReference[]; outside: ShapeReference[] };
}

export interface ContourFitAnswer {
  shapes: Shape[];
  fits: { shape: Shape; tolerance: number; maxError: number; sourceAnchors: number; fittedAnchors: number; [field: string]: unknown }[];
}

export async function requestContourFit(shapes: Shape[], selected: string[], tolerance = 0.25, signal?: AbortSignal): Promise<ContourFitAnswer> {
  return checkContourFitAnswer(await run({ id: 1, shapes, fit: { selected, tolerance } }, signal), shapes, selected);
}

/** The key with the same ids in the same order; one fit per selected shape, each the shape in the key. */
export function checkContourFitAnswer(answer: unknown, input: Shape[], selected: string[]): ContourFitAnswer {
  const invalid = 'Geometry worker returned an invalid contour fit.';
  if (!isRecord(answer) || !Array.isArray(answer.shapes) || !Array.isArray(answer.fits)) throw new Error(invalid);
  const list = answer.shapes as unknown[];
  if (list.length !== input.length || !list.every((shape, i) => isRecord(shape) && shape.id === input[i].id)) throw new Error(invalid);
  const fits = answer.fits as unknown[];
  const chosen = new Set(selected);
  const fitted = new Set<string>();
  for (const fit of fits) {
    if (!isRecord(fit) || !isRecord(fit.shape) || typeof fit.shape.id !== 'string' || !chosen.has(fit.shape.id) || fitted.has(fit.shape.id)) {
      throw new Error(invalid);
    }
    if (![fit.maxError, fit.sourceAnchors, fit.fittedAnchors].every((n) => typeof n === 'number' && Number.isFinite(n))) throw new Error(invalid);
    fitted.add(fit.shape.id);
  }
  if (fitted.size !== chosen.size) throw new Error(invalid);
  try {
    assertLiveData(list);
  } catch {
    throw new Error(invalid);
  }
  return answer as unknown as ContourFitAnswer;
}

export function requestPlanarDrop(
  shapes: Shape[],
  drop: NonNullable<GeometryRequest['planarDrop']>,
  signal?: AbortSignal,
): Promise<PlanarDropAnswer | null> {
  return run({ id: 1, shapes, planarDrop: drop }, signal).then((answer) => checkPlanarDropAnswer(answer, shapes, drop.moved, drop.eligible));
}

export function requestEditedPieces(
  shapes: Shape[],
  ids: string[],
  modifiers: Pick<GeometryRequest, 'destinationMask' | 'dropEligible' | 'strokeEdit' | 'keepFillIds' | 'includeStraightPaint'>,
  signal?: AbortSignal,
): Promise<EditedPiecesAnswer> {
  return run({ id: 1, shapes, editedPieces: ids, ...modifiers }, signal).then((answer) =>
    checkEditedPiecesAnswer(answer, shapes, {
      edited: ids,
      dropEligible: modifiers.dropEligible,
      strokeEdit: modifiers.strokeEdit,
      keepFillIds: modifiers.keepFillIds,
    }),
  );
}

export function requestVacatedInk(
  shapes: Shape[],
  vacated: NonNullable<GeometryRequest['vacatedInk']>,
  signal?: AbortSignal,
): Promise<VacatedInkAnswer | null> {
  return run({ id: 1, shapes, vacatedInk: vacated }, signal).then((answer) => checkVacatedInkAnswer(answer, shapes, vacated.eligible));
}

export function requestJoinedPaintInk(shapes: Shape[], ids: string[], stackOrder: unknown, signal?: AbortSignal): Promise<JoinedInkEntry[]> {
  return run({ id: 1, shapes, joinedPaintInk: ids, joinedPaintStackOrder: stackOrder }, signal).then((answer) =>
    checkJoinedPaintInkAnswer(answer, shapes, ids),
  );
}

/**
 * The Paint bucket: the new fill pieces under the click (empty when the click is not enclosed).
 * Every piece must be a plain even-odd fill of the bucket paint with a fresh id.
 */
export async function requestBucketFill(
  shapes: Shape[],
  bucket: { paint: Shape; point: { x: number; y: number }; gap: number },
  signal?: AbortSignal,
): Promise<Shape[]> {
  return checkBucketAnswer(await run({ id: 1, shapes, bucket }, signal), shapes, bucket.paint);
}

/** An absent curve handle, or a point with finite coordinates. */
function finiteHandle(handle: unknown): boolean {
  return handle === undefined || (isRecord(handle) && Number.isFinite(handle.x) && Number.isFinite(handle.y));
}

/** Refuses a bucket answer that is not fresh plain fill pieces of the bucket paint. */
function checkBucketAnswer(answer: unknown, shapes: Shape[], paint: Shape | undefined): Shape[] {
  const invalid = 'Geometry worker returned an invalid bucket fill.';
  if (!Array.isArray(answer)) throw new Error(invalid);
  const ids = new Set(shapes.map((shape) => shape.id));
  for (const entry of answer) {
    if (!isRecord(entry) || typeof entry.id !== 'string' || ids.has(entry.id)) throw new Error(invalid);
    ids.add(entry.id);
    try {
      assertLiveData(entry);
    } catch {
      throw new Error(invalid);
    }
    const contours = entry.contours;
    const validContours =
      Array.isArray(contours) &&
      contours.length > 0 &&
      contours.every(
        (ring) =>
          Array.isArray(ring) &&
          ring.length >= 3 &&
          ring.every((p) => isRecord(p) && Number.isFinite(p.x) && Number.isFinite(p.y) && finiteHandle(p.in) && finiteHandle(p.out)),
      );
    const fill = entry.kind === 'polygon' && entry.fillEnabled === true && entry.strokeWidth === 0 && entry.fill === paint?.fill;
    if (!validContours || !fill) throw new Error(invalid);
  }
  return answer as Shape[];
}
