// Zooming and fitting the stage view: `zoomStageTo` about an anchor within
// the allowed range, `fitStage`, the wheel, and the zoom selector's options.
import type { Point } from '../document/records';
import type { StageView } from '../stage/editingStage';
import { viewedExtent, zoomPresetList, type Size } from '../stage/stageView';
import { clampZoom, fitZoom, wheelZoomFactor, zoomRange, zoomViewportAt, type ZoomRange } from './stageNavigation';

export interface StageZoomHost {
  view: StageView;
  /** The stage canvas's size in canvas pixels. */
  canvasSize(): Size;
  /** The extent shown: the document's size. */
  extent(): Size;
  range(): ZoomRange;
  /** A gesture runs or the editor is busy: zooming and fitting are refused. */
  refused(): boolean;
  /** Cancels a selection preview, node preview or free-transform gesture before a zoom. */
  cancelPreviews?(): void;
  /** Ends a middle-button or Space pan. */
  endPan(): void;
  /** Clears the Pen hover preview and the snap indicators. */
  clearHover?(): void;
}

/** The zoom range from the preferences (no symbol stage is open on the editing stage). */
export const preferenceZoomRange = (preferences: { minCanvasZoom: number; maxCanvasZoom: number }): ZoomRange =>
  zoomRange(preferences.minCanvasZoom, preferences.maxCanvasZoom);

/**
 * Zooms to `zoom` keeping the stage point under `anchor` (canvas pixels,
 * default the centre) at `target` (default the anchor). Answers whether
 * the view changed.
 */
export function zoomStageTo(host: StageZoomHost, zoom: number, anchor?: Point, target?: Point): boolean {
  host.cancelPreviews?.();
  if (host.refused() || !Number.isFinite(zoom)) return false;
  host.endPan();
  const size = host.canvasSize();
  const at = anchor ?? { x: size.width / 2, y: size.height / 2 };
  const to = target ?? at;
  const view = host.view;
  const next = clampZoom(zoom, host.range());
  let pan: Point;
  try {
    pan = zoomViewportAt(view.pan.value, at, size, view.zoom.value, next);
  } catch {
    return false;
  }
  pan = { x: pan.x + (to.x - at.x), y: pan.y + (to.y - at.y) };
  if (!Number.isFinite(pan.x) || !Number.isFinite(pan.y)) return false;
  view.zoom.value = next;
  view.pan.value = pan;
  host.clearHover?.();
  return true;
}

/** One wheel event's zoom about the pointer. */
export function wheelZoomStage(host: StageZoomHost, event: { deltaY: number; deltaMode: number }, pointer: Point): boolean {
  const factor = wheelZoomFactor(event.deltaY, event.deltaMode, host.canvasSize().height);
  return zoomStageTo(host, host.view.zoom.value * factor, pointer);
}

/** Fits the document, as the view turns, stretches and shears it, into the stage (at most 100 %) and centres it. */
export function fitStage(host: StageZoomHost): boolean {
  if (host.refused()) return false;
  host.endPan();
  const view = host.view;
  const shown = viewedExtent(host.extent(), view.rotation.value, view.aspect.value, view.shear.value);
  view.zoom.value = fitZoom(host.canvasSize(), shown, host.range());
  host.view.pan.value = { x: 0, y: 0 };
  return true;
}

/** The zoom selector's options: zoom and its percentage label, ascending. */
export function zoomSelectorOptions(range: ZoomRange, current: number): { zoom: number; label: string }[] {
  return zoomPresetList(range.minimum, range.maximum, current).map((zoom) => ({ zoom, label: `${Math.round(zoom * 1000) / 10}%` }));
}
