// The symbol artwork editor's viewport: a scale and a translation from the
// surrounding stage's space to canvas pixels. Where an in-place edit opens
// (the definition's origin on the instance's screen position at the stage
// zoom), what "Fit" shows, and how the wheel and pinches zoom it within the
// user's canvas zoom range. Plain functions over numbers.
import type { Matrix, Point } from '../document/records';
import type { Size } from '../stage/stageView';
import { clampZoom, fitZoom, wheelZoomFactor, zoomRange, type ZoomRange } from '../tools/stageNavigation';

/** Canvas pixel = scale × stage point + (x, y). */
export interface SymbolEditorView {
  scale: number;
  x: number;
  y: number;
}

/** Where a definition without surroundings sits at 100 %: a small inset from the canvas corner. */
const PLAIN_INSET = 20;

/** The user's minimum and maximum canvas zoom. */
export const editorZoomRange = (preferences: { minCanvasZoom: number; maxCanvasZoom: number }): ZoomRange =>
  zoomRange(preferences.minCanvasZoom, preferences.maxCanvasZoom);

/** The view at `scale` (clamped to the range) that keeps the stage point under `anchor` (canvas pixels) where it is. */
export function zoomViewAt(view: SymbolEditorView, anchor: Point, scale: number, range: ZoomRange): SymbolEditorView {
  if (!Number.isFinite(scale) || !(view.scale > 0)) return view;
  const next = clampZoom(scale, range);
  const ratio = next / view.scale;
  const x = anchor.x - (anchor.x - view.x) * ratio;
  const y = anchor.y - (anchor.y - view.y) * ratio;
  if (!Number.isFinite(x) || !Number.isFinite(y)) return view;
  return { scale: next, x, y };
}

/** One wheel event's zoom about the pointer: exp(-0.002 × delta), the delta in pixels (a line 16, a page the canvas height) limited to ±100. */
export function wheelZoomView(view: SymbolEditorView, wheel: { deltaY: number; deltaMode: number }, anchor: Point, canvasHeight: number, range: ZoomRange): SymbolEditorView {
  return zoomViewAt(view, anchor, view.scale * wheelZoomFactor(wheel.deltaY, wheel.deltaMode, canvasHeight), range);
}

/**
 * The view of an in-place edit: the stage zoom (within the range), placed so
 * that the definition's origin, which the context matrix puts at (e, f) on
 * the stage, lies on the instance's screen position. `pixelRatio` turns the
 * camera's CSS pixels into canvas pixels.
 */
export function cameraView(camera: { x: number; y: number; zoom: number }, matrix: Matrix, range: ZoomRange, pixelRatio = 1): SymbolEditorView | null {
  const scale = clampZoom(camera.zoom, range);
  const view = { scale, x: camera.x * pixelRatio - scale * matrix[4], y: camera.y * pixelRatio - scale * matrix[5] };
  return [view.scale, view.x, view.y].every(Number.isFinite) && view.scale > 0 ? view : null;
}

/**
 * "Fit": in place, the whole surrounding stage with margins of 100 and 90
 * pixels, at most 100 %, centred; otherwise the definition at 100 %.
 */
export function fitView(canvas: Size, stage: Size | null, range: ZoomRange): SymbolEditorView {
  if (!stage) return { scale: clampZoom(1, range), x: PLAIN_INSET, y: PLAIN_INSET };
  const scale = fitZoom(canvas, { width: Math.max(1, stage.width), height: Math.max(1, stage.height) }, range);
  return { scale, x: (canvas.width - stage.width * scale) / 2, y: (canvas.height - stage.height * scale) / 2 };
}

/** The view an editor opens with: at the stage camera when there is one, else as "Fit" shows it. */
export function initialEditorView(
  canvas: Size,
  inPlace: { stage: Size; matrix: Matrix; camera?: { x: number; y: number; zoom: number } } | null,
  range: ZoomRange,
  pixelRatio = 1,
): SymbolEditorView {
  const placed = inPlace?.camera ? cameraView(inPlace.camera, inPlace.matrix, range, pixelRatio) : null;
  return placed ?? fitView(canvas, inPlace?.stage ?? null, range);
}
