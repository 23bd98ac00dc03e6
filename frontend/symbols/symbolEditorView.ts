// The symbol artwork editor's view is the main stage's plain view: the stage
// origin in canvas pixels and the zoom, shown on the canvas box; points map
// through the stage view's own mappings. This module keeps what the editor
// decides about that view: where an in-place edit opens (the definition's
// origin on the instance's screen position at the stage zoom), what "Fit"
// shows, and zooming within the user's canvas zoom range.
import type { Matrix, Point } from '../document/records';
import type { StageView } from '../motion/sampledStageView';
import type { Size } from '../stage/stageView';
import { clampZoom, fitZoom, wheelZoomFactor, zoomRange, zoomViewportAt, type ZoomRange } from '../tools/stageNavigation';

/** What the editor keeps of the stage view between repaints: canvas pixel = zoom × stage point + origin. */
export type SymbolEditorView = Pick<StageView, 'origin' | 'zoom'>;

/** Where a definition without surroundings sits at 100 %: a small inset from the canvas corner. */
const PLAIN_INSET = 20;

/** The origin is a pan from the canvas corner: the stage's zoom about a point with no viewport to centre the extent in. */
const CORNER: Size = { width: 0, height: 0 };

/** The user's minimum and maximum canvas zoom. */
export const editorZoomRange = (preferences: { minCanvasZoom: number; maxCanvasZoom: number }): ZoomRange =>
  zoomRange(preferences.minCanvasZoom, preferences.maxCanvasZoom);

/** The stage view of the canvas: the editor's view, the canvas's size in pixels and its box on screen. */
export function canvasStageView(view: SymbolEditorView, canvas: Size, box: { left: number; top: number; width: number; height: number }): StageView {
  return { origin: view.origin, zoom: view.zoom, width: canvas.width, height: canvas.height, left: box.left, top: box.top, cssWidth: box.width, cssHeight: box.height };
}

/** Stage units to canvas pixels. */
export function stageToCanvas(view: SymbolEditorView): Matrix {
  return [view.zoom, 0, 0, view.zoom, view.origin.x, view.origin.y];
}

/** The view at `zoom` (clamped to the range) that keeps the stage point under `anchor` (canvas pixels) where it is. */
export function zoomViewAt(view: SymbolEditorView, anchor: Point, zoom: number, range: ZoomRange): SymbolEditorView {
  if (!Number.isFinite(zoom) || !(view.zoom > 0)) return view;
  const next = clampZoom(zoom, range);
  let origin: Point;
  try {
    origin = zoomViewportAt(view.origin, anchor, CORNER, view.zoom, next);
  } catch {
    return view;
  }
  return Number.isFinite(origin.x) && Number.isFinite(origin.y) ? { zoom: next, origin } : view;
}

/** One wheel event's zoom about the pointer: exp(-0.002 × delta), the delta in pixels (a line 16, a page the canvas height) limited to ±100. */
export function wheelZoomView(view: SymbolEditorView, wheel: { deltaY: number; deltaMode: number }, anchor: Point, canvasHeight: number, range: ZoomRange): SymbolEditorView {
  return zoomViewAt(view, anchor, view.zoom * wheelZoomFactor(wheel.deltaY, wheel.deltaMode, canvasHeight), range);
}

/**
 * The view of an in-place edit: the stage zoom (within the range), placed so
 * that the definition's origin, which the context matrix puts at (e, f) on
 * the stage, lies on the instance's screen position. `pixelRatio` turns the
 * camera's CSS pixels into canvas pixels.
 */
export function cameraView(camera: { x: number; y: number; zoom: number }, matrix: Matrix, range: ZoomRange, pixelRatio = 1): SymbolEditorView | null {
  const zoom = clampZoom(camera.zoom, range);
  const view = { zoom, origin: { x: camera.x * pixelRatio - zoom * matrix[4], y: camera.y * pixelRatio - zoom * matrix[5] } };
  return [view.zoom, view.origin.x, view.origin.y].every(Number.isFinite) && view.zoom > 0 ? view : null;
}

/**
 * "Fit": in place, the whole surrounding stage with margins of 100 and 90
 * pixels, at most 100 %, centred; otherwise the definition at 100 %.
 */
export function fitView(canvas: Size, stage: Size | null, range: ZoomRange): SymbolEditorView {
  if (!stage) return { zoom: clampZoom(1, range), origin: { x: PLAIN_INSET, y: PLAIN_INSET } };
  const zoom = fitZoom(canvas, { width: Math.max(1, stage.width), height: Math.max(1, stage.height) }, range);
  return { zoom, origin: { x: (canvas.width - stage.width * zoom) / 2, y: (canvas.height - stage.height * zoom) / 2 } };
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
