// The stage view's navigation arithmetic: zooming about a point, wheel and
// Zoom-tool steps, the zoom range, fitting the document into the stage, and
// mapping a pointer's client position to document coordinates. Plain
// functions over numbers; the controllers apply them to the stage view.
import { exp } from '../base/deterministicMath';
import type { Matrix, Point } from '../document/records';
import { invertMatrix, transformPoint, type Size } from '../stage/stageView';

/**
 * The pan after a zoom from oldZoom to newZoom that keeps the stage point
 * under `point` (canvas pixels) where it is.
 */
export function zoomViewportAt(pan: Point, point: Point, viewport: Size, oldZoom: number, newZoom: number): Point {
  const inputs = [pan.x, pan.y, point.x, point.y, viewport.width, viewport.height, oldZoom, newZoom];
  if (!inputs.every(Number.isFinite) || !(oldZoom > 0) || !(newZoom > 0)) throw new Error('Invalid viewport zoom');
  const a = point.x - viewport.width / 2;
  const b = point.y - viewport.height / 2;
  const c = newZoom / oldZoom;
  return { x: a - (a - pan.x) * c, y: b - (b - pan.y) * c };
}

/** WheelEvent.deltaMode values. */
const DOM_DELTA_LINE = 1;
const DOM_DELTA_PAGE = 2;

/** The zoom factor of one wheel event: the delta in pixels, limited to ±100, at 0.002 per pixel. */
export function wheelZoomFactor(deltaY: number, deltaMode: number, canvasHeight: number): number {
  const scale = deltaMode === DOM_DELTA_LINE ? 16 : deltaMode === DOM_DELTA_PAGE ? canvasHeight : 1;
  const delta = deltaY * scale;
  if (!Number.isFinite(delta)) return 1;
  return exp(-Math.min(100, Math.max(-100, delta)) * 0.002);
}

/** A Zoom-tool click: in by 1.25, out by 0.8 with Alt. */
export const zoomToolFactor = (alt: boolean): number => (alt ? 0.8 : 1.25);

export interface ZoomRange {
  minimum: number;
  maximum: number;
}

/**
 * The allowed zoom: the preferences' range, widened to the zoom at which a
 * symbol stage was entered and, for a symbol stage larger than the
 * document, down to its fit zoom.
 */
export function zoomRange(minCanvasZoom: number, maxCanvasZoom: number, symbolStage?: { entryZoom: number; fitZoom?: number }): ZoomRange {
  const lows = [minCanvasZoom];
  const highs = [maxCanvasZoom];
  if (symbolStage) {
    lows.push(symbolStage.entryZoom);
    highs.push(symbolStage.entryZoom);
    if (symbolStage.fitZoom !== undefined) lows.push(symbolStage.fitZoom);
  }
  return { minimum: Math.min(...lows), maximum: Math.max(...highs) };
}

export const clampZoom = (zoom: number, range: ZoomRange): number => Math.min(range.maximum, Math.max(range.minimum, zoom));

/** The zoom that fits extent into the canvas with margins of 100 × 90 pixels, never above 100 %, within range. */
export function fitZoom(canvas: Size, extent: Size, range: ZoomRange): number {
  const fit = Math.min(1, Math.max(1, canvas.width - 100) / extent.width, Math.max(1, canvas.height - 90) / extent.height);
  return clampZoom(fit, range);
}

/** A client position as canvas pixels: the offset from the canvas box, scaled by canvas size over box size. */
export function clientToCanvas(client: Point, box: { left: number; top: number; width: number; height: number }, canvas: Size): Point {
  const sx = box.width > 0 ? canvas.width / box.width : 1;
  const sy = box.height > 0 ? canvas.height / box.height : 1;
  return { x: (client.x - box.left) * sx, y: (client.y - box.top) * sy };
}

/** A canvas position in document coordinates through the inverse of the view matrix (stage units to canvas pixels). */
export function canvasToDocument(point: Point, viewMatrix: Matrix, origin: Point = { x: 0, y: 0 }): Point {
  const local = transformPoint(invertMatrix(viewMatrix), point);
  return { x: local.x + origin.x, y: local.y + origin.y };
}
