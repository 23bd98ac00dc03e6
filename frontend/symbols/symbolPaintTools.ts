// The Brush, the Ink stroke, the Paint bucket and the Eyedropper of the
// symbol artwork editor: the main editor's tools run on one list of symbol
// artwork in definition coordinates, under the symbol limits. A brush stroke
// is gathered from the pointer here and committed by the geometry worker in
// its symbol mode; bucket fills and stroke networks come from the worker
// too. Each finished paint becomes one step of the editor's own history.
import { signal, type Signal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import type { PathPoint, Point, Shape } from '../document/records';
import { requestBrushCommit, requestBucketFill, requestStrokeSelection, type BrushCommitAnswer } from '../geometry/geometryRequests';
import { BREAK_APART_FIRST, BRUSH_HAS_NO_OUTLINE, bucketFill, inkedShapes, strokeNetworkSearch, type StrokeNetwork } from '../tools/bucketTool';
import { BRUSH_KEPT_SEPARATELY, BrushStroke, brushCommitPlan, brushContact, brushSizeAfterKey, NO_ELIGIBLE_FILL, type BrushOptions, type BrushPreferences } from '../tools/brushTool';
import { sampledPaint, type SampledPaint } from '../tools/eyedropperTool';
import { topmostIndexAt, type EyedropperSource, type InkScope } from '../tools/paintToolOptions';
import type { SymbolArtworkModel } from './symbolArtworkModel';
import type { SymbolToolKey } from './symbolCanvasTool';

export const GAP_TOLERANCE = 'Gap tolerance must be between 0 and 40 symbol units.';
export const BRUSH_SIZE = 'Brush size must be greater than zero and at most 1000.';
export const BRUSH_SIMPLIFY = 'Choose Simplify from 0 to 200 percent.';
export const INK_WIDTH = 'Stroke width must be nonnegative.';
export const NO_ENCLOSED_SYMBOL_REGION = 'No enclosed region here. Close the outline or increase gap tolerance.';
export const STROKE_CAPACITY = 'Stroke exceeds the document point capacity; no partial stroke was committed.';
export const PAINT_SOURCE_CHANGED = 'Symbol artwork changed while the paint was worked out. Paint again.';

/** The widest symbol brush stroke, in symbol units. */
const BRUSH_SIZE_LIMIT = 1000;
const GAP_LIMIT = 40;

/** A paint's new artwork and the shape it selects. */
export interface SymbolPaintResult {
  artwork: Shape[];
  selected?: string;
  /** A line for the editor's result line. */
  notice?: string;
}

/** The Brush's settings at the press: the user's brush preferences and options, the drawing paint and the editor's zoom. */
export interface SymbolBrushSettings {
  /** The brush size: symbol units, or screen pixels when the preferences keep it on screen. */
  size: number;
  fill: string;
  stroke: string;
  options: BrushOptions;
  preferences: BrushPreferences;
  /** The editor's zoom. */
  viewScale: number;
  /** A pen press and its pressure, which may set the stroke's contact opacity. */
  pen?: { pressure: number };
}

/**
 * One brush stroke being drawn in the symbol's units: the editor's Brush
 * stroke, its size and simplify checked against the symbol limits at the press.
 */
export class SymbolBrushStroke extends BrushStroke {
  constructor(start: PathPoint, settings: SymbolBrushSettings) {
    const { preferences, options } = settings;
    const width = preferences.brushScreenSize ? settings.size / settings.viewScale : settings.size;
    if (!Number.isFinite(width) || width <= 0 || width > BRUSH_SIZE_LIMIT) throw new Error(BRUSH_SIZE);
    const smoothing = preferences.brushSmoothing;
    if (!Number.isFinite(smoothing) || smoothing < 0 || smoothing > 200) throw new Error(BRUSH_SIMPLIFY);
    const contact = settings.pen ? brushContact(true, settings.pen.pressure, options, preferences) : {};
    super({ origin: start, first: start, width, fill: settings.fill, stroke: settings.stroke, options, preferences, contact, viewScale: settings.viewScale });
  }
}

export type BrushRequester = (shapes: Shape[], request: Parameters<typeof requestBrushCommit>[1]) => Promise<BrushCommitAnswer>;

const requestSymbolBrush: BrushRequester = (shapes, request) => requestBrushCommit(shapes, request, undefined, 0);

/**
 * The artwork after a finished brush stroke: the worker smooths it as a
 * plain round symbol brush, applies the paint mode and merges it into the
 * artwork's merge paint, or (Separate brush objects) keeps it as its own
 * shape on top (Behind artwork: at the bottom), selected.
 */
export async function commitSymbolBrush(artwork: readonly Shape[], brush: SymbolBrushStroke, selected: readonly string[], request: BrushRequester = requestSymbolBrush): Promise<SymbolPaintResult> {
  const shapes = cloneJson(artwork as Shape[]);
  const mode = brush.mode;
  const plan = brushCommitPlan(shapes, [], {
    stroke: cloneJson(brush.stroke),
    amount: brush.strokeFilter.amount,
    optimize: brush.strokeFilter.optimize,
    mode,
    objects: brush.objects,
    selected,
    removeCoveredStrokes: brush.removeCoveredStrokes,
    viewScale: 1,
  });
  const answer = await request(plan.sent, { ...plan.request, symbol: true });
  if (plan.unchanged(answer)) throw new Error(NO_ELIGIBLE_FILL);
  const result: SymbolPaintResult = { artwork: plan.place(shapes, answer), selected: brush.objects && mode !== 'selection' ? plan.added(answer)[0] : undefined };
  if (answer.retainedOverlap) result.notice = BRUSH_KEPT_SEPARATELY;
  return result;
}

export type BucketRequester = typeof requestBucketFill;

/**
 * The Paint bucket: a symbol instance under the point is refused; the fill
 * lying under the point takes the drawing fill; otherwise the region the
 * artwork encloses around the point (gaps up to `gap` closed) becomes a new
 * fill below the artwork, selected.
 */
export async function symbolBucketFill(
  artwork: readonly Shape[],
  point: Point,
  paint: { fill: string; stroke: string; gap: number },
  tolerance: number,
  request: BucketRequester = requestBucketFill,
): Promise<SymbolPaintResult> {
  if (!Number.isFinite(paint.gap) || paint.gap < 0 || paint.gap > GAP_LIMIT) throw new Error(GAP_TOLERANCE);
  const shapes = cloneJson(artwork as Shape[]);
  const hit = shapes[topmostIndexAt(shapes, point, tolerance)];
  if (hit?.kind === 'symbol') throw new Error(BREAK_APART_FIRST);
  const result = await bucketFill(shapes, point, hit, paint, [], undefined, request);
  if (!result) throw new Error(NO_ENCLOSED_SYMBOL_REGION);
  return { artwork: result.shapes, selected: result.painted[0] };
}

const requestNetwork: StrokeNetwork = (shapes, id, point, tolerance) => requestStrokeSelection(shapes, id, point, tolerance);

/** The Ink stroke's search for connected contours, which Escape stops. */
export interface StrokeSearch {
  network: StrokeNetwork;
  /** Stops a running search; answers whether one ran. */
  cancel(): boolean;
}

/** A connected-contour search whose progress the result line shows, cleared when it answers. */
export function createStrokeSearch(notice: (text: string) => void): StrokeSearch {
  let stop: (() => void) | null = null;
  const network = strokeNetworkSearch({
    say: notice,
    running: (next) => (stop = next),
    ended: (ended) => {
      if (stop === ended) stop = null;
    },
    found: () => notice(''),
  });
  return {
    network,
    cancel() {
      if (!stop) return false;
      stop();
      stop = null;
      return true;
    },
  };
}

/**
 * The Ink stroke: the drawing stroke and line width on the outline of the
 * shape under the point, within the ink scope (the whole object, one
 * contour, one edge, or the connected strokes). A symbol instance and a
 * Brush stroke (a fill without outline) are refused; a click beside every
 * outline paints nothing (null).
 */
export async function symbolInkStroke(
  artwork: readonly Shape[],
  point: Point,
  ink: { stroke: string; width: number; scope: InkScope },
  tolerance: number,
  network: StrokeNetwork = requestNetwork,
): Promise<SymbolPaintResult | null> {
  if (!Number.isFinite(ink.width) || ink.width < 0) throw new Error(INK_WIDTH);
  const shapes = cloneJson(artwork as Shape[]);
  const hit = shapes[topmostIndexAt(shapes, point, tolerance)];
  if (!hit) return null;
  if (hit.kind === 'symbol') throw new Error(BREAK_APART_FIRST);
  if (hit.kind === 'brush') throw new Error(BRUSH_HAS_NO_OUTLINE);
  const outcome = await inkedShapes(shapes, hit, { point, radius: tolerance, stroke: ink.stroke, width: ink.width, scope: ink.scope }, network);
  if (!outcome) return null;
  return { artwork: outcome.shapes, selected: outcome.selection.at(-1) };
}

/**
 * The Eyedropper: the rendered colour under the point (the `render` reader,
 * null where nothing is drawn), or the stored paint or whole style of the
 * topmost shape there. Nothing when nothing was sampled.
 */
export function symbolEyedropper(
  artwork: readonly Shape[],
  point: Point,
  tolerance: number,
  source: EyedropperSource,
  render: (point: Point) => string | null,
): SampledPaint | undefined {
  return sampledPaint(point, tolerance, source, false, render, () => artwork[topmostIndexAt(artwork, point, tolerance)]);
}

/**
 * Runs one paint as an edit of the artwork editor: the work runs on a copy
 * of the artwork while the editor counts as busy; its result is one local
 * step, installed only when the artwork did not change meanwhile. A refusal
 * is shown in the editor's alert line. Answers whether the artwork changed.
 */
export async function runSymbolPaint(model: SymbolArtworkModel, work: (artwork: readonly Shape[]) => Promise<SymbolPaintResult | null>): Promise<boolean> {
  if (model.working || model.text.peek() || model.simplifying.peek()) return false;
  const source = model.artwork.peek();
  model.painting.value = true;
  let result: SymbolPaintResult | null;
  try {
    result = await work(source);
  } catch (error) {
    model.message.value = error instanceof Error ? error.message : String(error);
    return false;
  } finally {
    model.painting.value = false;
  }
  if (!result) return false;
  if (model.artwork.peek() !== source) {
    model.message.value = PAINT_SOURCE_CHANGED;
    return false;
  }
  const { artwork, selected } = result;
  const changed = model.edit(() => ({ artwork, selected }));
  if (changed && result.notice) model.notice.value = result.notice;
  return changed;
}

/** The eyedropper sources of the symbol artwork editor, with their labels. */
export const SYMBOL_EYEDROPPER_SOURCES: readonly { id: EyedropperSource; label: string }[] = [
  { id: 'stored', label: 'Stored fill or stroke' },
  { id: 'object', label: 'Whole object style' },
  { id: 'rendered', label: 'Rendered fill' },
];

/** The paint tools' settings of one artwork editor: brush size (from the user's preference), gap, ink scope, eyedropper source and "Keep sampling". */
export interface SymbolPaintOptions {
  brushSize: Signal<number>;
  gap: Signal<number>;
  inkScope: Signal<InkScope>;
  eyedropperSource: Signal<EyedropperSource>;
  /** The Eyedropper stays chosen after sampling stored paint. */
  keepSampling: Signal<boolean>;
}

export function createSymbolPaintOptions(brushSize: number): SymbolPaintOptions {
  return { brushSize: signal(brushSize), gap: signal(0), inkScope: signal('object'), eyedropperSource: signal('stored'), keepSampling: signal(false) };
}

/** The Brush size after a size key ("[" "{" smaller, "]" "}" larger; Shift by 10), within the symbol limit; undefined for other keys. */
export function symbolBrushSizeAfterKey(size: number, key: SymbolToolKey): number | undefined {
  return brushSizeAfterKey(size, key.key, key.shiftKey, key.ctrlKey || key.metaKey, key.altKey, BRUSH_SIZE_LIMIT);
}
