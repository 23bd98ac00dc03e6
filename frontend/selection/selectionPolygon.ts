// Polygon selection, corner by corner, and the release of a lasso or
// polygon: cross-layer picks, a paint-region request on merge layers, or
// the enclosed units.
import { batch } from '@preact/signals';
import { hypot } from '../base/deterministicMath';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus, showNotice } from '../document/editorView';
import type { Point } from '../document/records';
import type { StagePress } from '../tools/stageGestures';
import type { ToolId } from '../tools/toolTable';
import { crossLayerDocument, lassoSelectFrames } from './crossLayerSelection';
import { currentKeyShapes, currentLayer } from './selectionCommands';
import { lassoSelection, selectionModeOf, type SelectionMode } from './selectionModel';
import { onMergeLayer, type SelectionSession } from './selectionSession';
import { clearPaintRegionOf, selectionExtras } from './selectionState';

export const POLYGON_HINT = 'Click to add corners. Finish on the first corner, with a double-click or with Enter. Escape cancels.';

const POLYGON_CLOSE_PIXELS = 9;

/** What a polygon depends on; a polygon started in another context is dropped. */
export function polygonContextKey(session: SelectionSession, store: EditorStore): string {
  const state = store.state;
  const layer = currentLayer(store);
  return [state.document.value.layers.length, state.activeLayerId.value, state.frame.value, state.groupScope.value.join('\u0000'), layer?.visible, layer?.locked, layer?.drawingMode, session.host.crossLayer?.() ?? false].join('|');
}

export const wantsPolygon = (session: SelectionSession, tool: ToolId) =>
  tool === 'select' ? session.host.gesture() === 'polygon' : tool === 'lasso' && session.host.lasso.mode.peek() === 'polygon';

export function cancelPolygon(session: SelectionSession): void {
  session.polygon = null;
  if (session.drag.peek()?.kind === 'polygon') session.drag.value = null;
}

export function finishPolygon(session: SelectionSession): void {
  const open = session.polygon;
  if (!open) return;
  cancelPolygon(session);
  if (open.corners.length < 3) return;
  const layer = currentLayer(session.host.store());
  if (!layer || !layer.visible || layer.locked) return;
  applyLassoSelection(session, open.corners, open.mode, open.tool);
}

/** Shows the polygon's corners as the drag. */
function showPolygon(session: SelectionSession, corners: Point[]): void {
  session.drag.value = { kind: 'polygon', corners: [...corners], hover: null };
}

/** A press of polygon selection: starts the polygon, adds a corner, or closes it on the first corner or a double-click. */
export function addCorner(session: SelectionSession, press: StagePress, doubleClick: boolean): void {
  const { host } = session;
  const store = press.store;
  const zoom = host.zoom();
  if (session.polygon && session.polygon.context !== polygonContextKey(session, store)) session.polygon = null;
  const polygon = session.polygon;
  if (!polygon) {
    const fallback = press.tool === 'lasso' ? host.lasso.selectionMode.peek() : 'replace';
    const mode = selectionModeOf(press.event, fallback);
    if (press.tool === 'select' && !press.event.shiftKey) setSelection(store, []);
    session.polygon = { corners: [press.point], mode, tool: press.tool, context: polygonContextKey(session, store) };
    if (press.tool === 'select') setStatus(store, POLYGON_HINT);
    showPolygon(session, session.polygon.corners);
    return;
  }
  const first = polygon.corners[0];
  const closing = polygon.corners.length >= 3 && hypot(press.point.x - first.x, press.point.y - first.y) <= POLYGON_CLOSE_PIXELS / zoom;
  if (doubleClick || closing) {
    if (!closing && polygon.corners.length < 3) cancelPolygon(session);
    else finishPolygon(session);
    return;
  }
  polygon.corners.push(press.point);
  showPolygon(session, polygon.corners);
}

/** The keys of an unfinished polygon: Enter finishes, Escape cancels, Backspace/Delete removes the last corner. */
export function polygonKeyDown(session: SelectionSession, event: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  const polygon = session.polygon!;
  if (event.ctrlKey || event.metaKey) {
    cancelPolygon(session);
    return false;
  }
  if (event.key === 'Enter') finishPolygon(session);
  else if (event.key === 'Escape') cancelPolygon(session);
  else if (event.key === 'Backspace' || event.key === 'Delete') {
    polygon.corners.pop();
    if (polygon.corners.length === 0) cancelPolygon(session);
    else showPolygon(session, polygon.corners);
  } else return false;
  return true;
}

/** The release of a lasso, a polygon and (on merge layers) a marquee. */
export function applyLassoSelection(session: SelectionSession, points: Point[], mode: SelectionMode, tool: ToolId): void {
  const { host } = session;
  const store = host.store();
  if (tool === 'select' && host.crossLayer?.()) {
    const picks = selectionExtras(store).crossLayerItems;
    try {
      picks.value = lassoSelectFrames(crossLayerDocument(store), store.state.frame.value, points, picks.peek(), mode);
    } catch (error) {
      showNotice(store, error instanceof Error ? error : new Error(String(error)));
    }
    return;
  }
  const merge = onMergeLayer(store);
  if (merge && (tool === 'select' || host.lasso.partialRegion.peek()) && host.requestPaintRegion) {
    host.requestPaintRegion(points, mode);
    return;
  }
  const state = store.state;
  batch(() => {
    clearPaintRegionOf(store);
    setSelection(store, lassoSelection(currentKeyShapes(store), state.selection.value, points, mode, state.groupScope.value));
  });
}
