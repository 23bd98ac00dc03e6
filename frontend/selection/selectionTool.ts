// The Selection and Lasso tools on the stage. A press on artwork picks its
// unit (Shift toggles) and hands over to the move of the selection; a press
// on empty space starts a marquee, a freehand lasso or polygon corners, by
// the Selection tool's Gesture setting or the Lasso's mode. Releases select
// the enclosed units on object layers and ask for a paint region on merge
// layers. A double-click enters a selected group or selects connected lines
// or paint. The drag and the unfinished polygon are drawn as a stage overlay.
import { batch, signal, type Signal } from '@preact/signals';
import { hypot } from '../base/deterministicMath';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus, showNotice } from '../document/editorView';
import type { Matrix, Point } from '../document/records';
import type { ShownTransformBox } from './transformGesture';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import type { GestureBehaviour, PressHook, StagePress } from '../tools/stageGestures';
import type { ToolId } from '../tools/toolTable';
import { appendPathPoint } from '../tools/pointerInput';
import { currentKeyShapes, currentLayer, deleteSelection, enterGroup, exitGroup, groupToEnter, hitTestStore, pickArtwork, type SelectionEnvironment } from './selectionCommands';
import { boxOf, clickSelection, lassoSelection, selectionModeOf, shapesInsideBox, type SelectionMode } from './selectionModel';
import { clearPaintRegionOf, paintRegionOf, selectionExtras } from './selectionState';
import { crossLayerDocument, editCrossLayerArtwork, lassoSelectFrames, pickCrossLayer } from './crossLayerSelection';
import { CLEAR_CROSS_LAYER, createCrossLayerTool } from './crossLayerTool';
import type { SelectionDrag, SelectionGesture } from './selectionDrag';
import { cancelConnectedSelection } from './connectedSelection';
import { cancelPaintRegionWork, deletePaintRegion, paintRegionWorkRunning, queuedRegionOffset, queuePaintRegionMove, regionMoveQueued } from './paintRegionSelection';

export const POLYGON_HINT = 'Click to add corners. Finish on the first corner, with a double-click or with Enter. Escape cancels.';

/** Lasso tool options: kept for the window's life. */
export interface LassoOptions {
  /** "Lasso mode". */
  mode: Signal<'freehand' | 'polygon'>;
  /** "Lasso selection mode". */
  selectionMode: Signal<SelectionMode>;
  /** "Partial paint region". */
  partialRegion: Signal<boolean>;
  /** "Drag paint region". */
  dragRegion: Signal<boolean>;
}

export function createLassoOptions(): LassoOptions {
  return { mode: signal('freehand'), selectionMode: signal('replace'), partialRegion: signal(false), dragRegion: signal(false) };
}

export interface SelectionToolHost {
  store(): EditorStore;
  tool(): ToolId;
  zoom(): number;
  /** The Selection tool's "Gesture" (preference `selectionGesture`). */
  gesture(): SelectionGesture;
  lasso: LassoOptions;
  environment(): SelectionEnvironment;
  /** Starts the move of the selection after a pick; absent, the press only selects. */
  startMove?: (press: StagePress, begin: Parameters<PressHook>[1]) => boolean;
  /** The paint-region request of a merge layer's marquee, lasso or polygon. */
  requestPaintRegion?: (polygon: Point[], mode: SelectionMode) => void;
  /** The double-click search for connected lines or paint from a hit; false when the hit qualifies for neither. */
  selectConnected?: (seedId: string, point: Point) => boolean;
  /** The press point lies inside the paint region or on its ink. */
  insidePaintRegion?: (point: Point) => boolean;
  /** Cross-layer selection is on. */
  crossLayer?: () => boolean;
  /** The stage view as text; a cross-layer gesture is cancelled when it changes. */
  crossLayerViewKey?: () => string;
  /** The angle increment of Shift in degrees (0: the tool defaults). */
  angleIncrement?: () => number;
}

export interface SelectionTool {
  drag: Signal<SelectionDrag | null>;
  /** The offset of a running drag of the paint region. */
  regionOffset: Signal<Point | null>;
  /** The picks' boxes of cross-layer selection. */
  crossLayerOverlay: StageOverlay;
  /** The offset of a running drag of cross-layer picks. */
  crossLayerOffset: Signal<Point | null>;
  /** The operation a running handle drag of cross-layer picks previews. */
  crossLayerPreview: Signal<Matrix | null>;
  /** The transform box of the cross-layer picks. */
  crossLayerBox(store: EditorStore): ShownTransformBox | null;
  /** Finishes the unfinished polygon (Enter, "Finish polygon"). */
  finishPolygon(): void;
  /** Clears the unfinished polygon (Escape, "Cancel polygon", a change of context). */
  cancelPolygon(): void;
  /** The stage's key handling: answers true when it took the key. */
  keyDown(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): boolean;
  overlay: StageOverlay;
  /** The press steps to install. */
  hooks: { selection: PressHook; lasso: PressHook; polygonSelection: PressHook; busyPress: (press: StagePress) => boolean; clearTransient: () => void };
}

const DOUBLE_CLICK_MS = 500;
const DOUBLE_CLICK_PIXELS = 4;
const POLYGON_CLOSE_PIXELS = 9;

function onMergeLayer(store: EditorStore): boolean {
  return currentLayer(store)?.drawingMode === 'merge';
}

export function createSelectionTool(host: SelectionToolHost): SelectionTool {
  const drag = signal<SelectionDrag | null>(null);
  const crossLayer = createCrossLayerTool({ zoom: host.zoom, gesture: host.gesture, drag, angleIncrement: host.angleIncrement, viewKey: host.crossLayerViewKey });
  let polygon: { corners: Point[]; mode: SelectionMode; tool: ToolId; context: string } | null = null;
  let lastPress: { time: number; clientX: number; clientY: number } | null = null;
  /** The current press is the second of a double-click. */
  let pressDoubleClick = false;

  const contextKey = (store: EditorStore) => {
    const state = store.state;
    const layer = currentLayer(store);
    return [state.document.value.layers.length, state.activeLayerId.value, state.frame.value, state.groupScope.value.join('\u0000'), layer?.visible, layer?.locked, layer?.drawingMode, host.crossLayer?.() ?? false].join('|');
  };

  const isDoubleClick = (press: StagePress): boolean => {
    const now = performance.now();
    const previous = lastPress;
    lastPress = { time: now, clientX: press.event.clientX, clientY: press.event.clientY };
    if (!previous) return false;
    const near = hypot(previous.clientX - press.event.clientX, previous.clientY - press.event.clientY) <= DOUBLE_CLICK_PIXELS;
    if (now - previous.time <= DOUBLE_CLICK_MS && near) {
      lastPress = null;
      return true;
    }
    return false;
  };

  function cancelPolygon(): void {
    polygon = null;
    if (drag.peek()?.kind === 'polygon') drag.value = null;
  }

  function applyPolygon(points: Point[], mode: SelectionMode, tool: ToolId): void {
    const store = host.store();
    const layer = currentLayer(store);
    if (!layer || !layer.visible || layer.locked || points.length < 3) return;
    applyLassoSelection(points, mode, tool);
  }

  /** The release of a lasso, a polygon and (on merge layers) a marquee. */
  function applyLassoSelection(points: Point[], mode: SelectionMode, tool: ToolId): void {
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

  function finishPolygon(): void {
    const open = polygon;
    if (!open) return;
    cancelPolygon();
    if (open.corners.length >= 3) applyPolygon(open.corners, open.mode, open.tool);
  }

  function addCorner(press: StagePress, doubleClick: boolean): void {
    const store = press.store;
    const zoom = host.zoom();
    if (polygon && polygon.context !== contextKey(store)) polygon = null;
    if (!polygon) {
      const fallback = press.tool === 'lasso' ? host.lasso.selectionMode.peek() : 'replace';
      const mode = selectionModeOf(press.event, fallback);
      if (press.tool === 'select' && !press.event.shiftKey) setSelection(store, []);
      polygon = { corners: [press.point], mode, tool: press.tool, context: contextKey(store) };
      if (press.tool === 'select') setStatus(store, POLYGON_HINT);
    } else {
      const first = polygon.corners[0];
      const closing = polygon.corners.length >= 3 && hypot(press.point.x - first.x, press.point.y - first.y) <= POLYGON_CLOSE_PIXELS / zoom;
      if (doubleClick || closing) {
        if (!closing && polygon.corners.length < 3) cancelPolygon();
        else finishPolygon();
        return;
      }
      polygon.corners.push(press.point);
    }
    drag.value = { kind: 'polygon', corners: [...polygon.corners], hover: null };
  }

  const wantsPolygon = (tool: ToolId) => (tool === 'select' ? host.gesture() === 'polygon' : tool === 'lasso' && host.lasso.mode.peek() === 'polygon');

  // ------------------------------------------------------------ behaviours

  const marqueeBehaviour: GestureBehaviour = {
    move(gesture, point) {
      drag.value = { kind: 'marquee', start: gesture.start, end: point };
    },
    release(gesture, point) {
      drag.value = null;
      const store = host.store();
      const mode = gesture.data.mode as SelectionMode;
      const box = boxOf(gesture.start, point);
      if (onMergeLayer(store)) {
        const size = 1 / host.zoom();
        if (box.right - box.left > size && box.bottom - box.top > size) {
          host.requestPaintRegion?.(
            [
              { x: box.left, y: box.top },
              { x: box.right, y: box.top },
              { x: box.right, y: box.bottom },
              { x: box.left, y: box.bottom },
            ],
            mode,
          );
        } else if (mode === 'replace') clearPaintRegionOf(store);
        return;
      }
      // On an object layer the marquee's release selects exactly what it encloses, whatever the modifiers.
      setSelection(store, shapesInsideBox(currentKeyShapes(store), box, store.state.groupScope.value));
    },
    cancel() {
      drag.value = null;
    },
  };

  const lassoBehaviour: GestureBehaviour = {
    move(gesture, point) {
      const points = gesture.data.points as Point[];
      appendPathPoint(points as never, { ...point } as never, false, 0.5 / host.zoom());
      drag.value = { kind: 'lasso', points: [...points] };
    },
    release(gesture) {
      drag.value = null;
      applyLassoSelection(gesture.data.points as Point[], gesture.data.mode as SelectionMode, gesture.tool);
    },
    cancel() {
      drag.value = null;
    },
  };

  function startEmptyGesture(press: StagePress, begin: Parameters<PressHook>[1], gestureKind: 'box' | 'lasso', mode: SelectionMode): void {
    if (gestureKind === 'lasso') {
      begin('lasso', lassoBehaviour, { points: [press.point], mode });
      drag.value = { kind: 'lasso', points: [press.point] };
    } else {
      begin('marquee', marqueeBehaviour, { mode });
      drag.value = { kind: 'marquee', start: press.point, end: press.point };
    }
  }

  /** The offset of a running drag of the paint region. */
  const regionOffset = signal<Point | null>(null);

  const regionMoveBehaviour: GestureBehaviour = {
    move(gesture, point) {
      regionOffset.value = { x: point.x - gesture.start.x, y: point.y - gesture.start.y };
    },
    release(gesture, point) {
      regionOffset.value = null;
      // Applied after any move of the region still being applied.
      void queuePaintRegionMove(gesture.data.store as EditorStore, point.x - gesture.start.x, point.y - gesture.start.y);
    },
    cancel() {
      regionOffset.value = null;
    },
    // The region's own move records its step; an earlier queued move may have changed the document during the drag.
    commit() {},
  };

  /** The press lies inside the paint region, as far on as the queued moves will take it. */
  function pressInRegion(press: StagePress): boolean {
    const queued = queuedRegionOffset(press.store).peek();
    return host.insidePaintRegion?.({ x: press.point.x - queued.x, y: press.point.y - queued.y }) ?? false;
  }

  /** Presses let through while a move of the paint region is being applied: drags of the region, to be queued. */
  const busyPress = (press: StagePress): boolean => {
    const store = press.store;
    if (!regionMoveQueued(store) || !paintRegionOf(store).peek() || !onMergeLayer(store)) return false;
    if (press.tool === 'select') return !host.crossLayer?.() && pressInRegion(press);
    return press.tool === 'lasso' && host.lasso.partialRegion.peek() && host.lasso.dragRegion.peek() && !polygon && pressInRegion(press);
  };

  /** A press inside the paint region drags it; the move is applied on release. */
  function startRegionMove(press: StagePress, begin: Parameters<PressHook>[1]): boolean {
    begin('region-move', regionMoveBehaviour, { store: press.store });
    regionOffset.value = { x: 0, y: 0 };
    return true;
  }

  // ----------------------------------------------------------------- presses

  const selectionPress: PressHook = (press, begin) => {
    if (press.tool !== 'select') return false;
    const store = press.store;
    const doubleClick = pressDoubleClick;
    if (host.crossLayer?.()) {
      if (host.gesture() === 'polygon' && !pickCrossLayer(store.state.document.value, store.state.frame.value, press.point, 4 / host.zoom(), [], press.event)) {
        addCorner(press, doubleClick);
        return true;
      }
      return crossLayer.press(press, begin);
    }
    // 1. A press inside the paint region of a merge layer moves the region.
    if (onMergeLayer(store) && paintRegionOf(store).peek() && pressInRegion(press)) {
      return startRegionMove(press, begin);
    }
    if (store.state.busy.value !== '') return true;
    const zoom = host.zoom();
    const hit = pickArtwork(store, press.point, zoom);
    if (hit) {
      const state = store.state;
      // 2. A hit: the region is cleared, the unit picked, and the selection moves.
      batch(() => {
        clearPaintRegionOf(store);
        setSelection(store, clickSelection(currentKeyShapes(store), state.selection.value, hit, press.event.shiftKey, state.groupScope.value));
      });
      if (host.startMove?.(press, begin)) return true;
      begin('move', {});
      return true;
    }
    // 3. Empty space.
    const gestureKind = host.gesture();
    if (gestureKind === 'polygon') {
      addCorner(press, doubleClick);
      return true;
    }
    const mode = selectionModeOf(press.event);
    if (!press.event.shiftKey) setSelection(store, []);
    startEmptyGesture(press, begin, gestureKind, mode);
    return true;
  };

  const lassoPress: PressHook = (press, begin) => {
    const store = press.store;
    const doubleClick = pressDoubleClick;
    const dragsPaint = host.lasso.partialRegion.peek() && host.lasso.dragRegion.peek() && !polygon;
    if (dragsPaint && paintRegionOf(store).peek() && pressInRegion(press)) {
      return startRegionMove(press, begin);
    }
    if (store.state.busy.value !== '') return true;
    // A press on a selected whole drawing of a merge layer drags it, as the Selection tool would.
    if (dragsPaint && onMergeLayer(store) && host.startMove) {
      const hit = hitTestStore(store, press.point, true, 4 / host.zoom());
      if (hit && hit.layer.id === store.state.activeLayerId.value && store.state.selection.value.includes(hit.shape.id)) {
        clearPaintRegionOf(store);
        if (host.startMove(press, begin)) return true;
      }
    }
    if (host.lasso.mode.peek() === 'polygon') {
      addCorner(press, doubleClick);
      return true;
    }
    const mode = selectionModeOf(press.event, host.lasso.selectionMode.peek());
    startEmptyGesture(press, begin, 'lasso', mode);
    return true;
  };

  /**
   * Seen before the transform box and the other press steps: presses while a
   * polygon is unfinished add corners, and a Selection-tool double-click on
   * artwork enters its group or selects what is connected to it.
   */
  const earlyPress: PressHook = (press) => {
    if (press.tool !== 'select' && press.tool !== 'lasso') return false;
    if (press.store.state.busy.value !== '') return false;
    pressDoubleClick = isDoubleClick(press);
    if (polygon) {
      if (polygon.context !== contextKey(press.store) || polygon.tool !== press.tool || !wantsPolygon(press.tool)) {
        cancelPolygon();
        return false;
      }
      addCorner(press, pressDoubleClick);
      return true;
    }
    if (press.tool !== 'select' || !pressDoubleClick) return false;
    const store = press.store;
    const hit = hitTestStore(store, press.point, true, 4 / host.zoom());
    if (!hit || hit.layer.id !== store.state.activeLayerId.value) return false;
    if (store.state.selection.value.includes(hit.shape.id) && groupToEnter(store) !== undefined) {
      enterGroup(store, host.environment());
      return true;
    }
    return host.selectConnected?.(hit.shape.id, press.point) ?? false;
  };

  function keyDown(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): boolean {
    const store = host.store();
    if (polygon) {
      if (event.ctrlKey || event.metaKey) {
        cancelPolygon();
        return false;
      }
      if (event.key === 'Enter') finishPolygon();
      else if (event.key === 'Escape') cancelPolygon();
      else if (event.key === 'Backspace' || event.key === 'Delete') {
        polygon.corners.pop();
        if (polygon.corners.length === 0) cancelPolygon();
        else drag.value = { kind: 'polygon', corners: [...polygon.corners], hover: null };
      } else return false;
      return true;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    if (host.crossLayer?.()) {
      const picks = selectionExtras(store).crossLayerItems;
      if (event.key === 'Escape' && picks.peek().length > 0) {
        picks.value = [];
        setStatus(store, CLEAR_CROSS_LAYER);
        return true;
      }
      if ((event.key === 'Delete' || event.key === 'Backspace') && picks.peek().length > 0) {
        editCrossLayerArtwork(store, { kind: 'delete' });
        return true;
      }
      return false;
    }
    if (event.key === 'Escape' && store.state.groupScope.value.length > 0) {
      exitGroup(store, host.environment());
      return true;
    }
    if (event.key === 'Escape' && (cancelConnectedSelection(store) || (paintRegionWorkRunning(store) && cancelPaintRegionWork(store)))) return true;
    if ((event.key === 'Delete' || event.key === 'Backspace') && (host.tool() === 'select' || host.tool() === 'lasso')) {
      const environment = host.environment();
      if (environment.gesture || environment.busy) return true;
      deleteSelection(store, () => void deletePaintRegion(store));
      return true;
    }
    return false;
  }

  const overlay: StageOverlay = {
    order: 820,
    draw(frame) {
      const context = frame.context;
      const at = overlayScreenSpace(frame);
      const region = paintRegionOf(host.store()).value;
      // The outline stands where the queued moves and the running drag take it.
      const queued = queuedRegionOffset(host.store()).value;
      const dragged = regionOffset.value ?? { x: 0, y: 0 };
      const shift = { x: queued.x + dragged.x, y: queued.y + dragged.y };
      if (region && region.context.layerId === host.store().state.activeLayerId.value) {
        context.save();
        context.setLineDash([6, 4]);
        context.lineWidth = 1;
        context.strokeStyle = '#ff7a1a';
        context.beginPath();
        for (const polygon of region.polygons) {
          for (const ring of polygon) {
            ring.forEach(([x, y], index) => {
              const p = at({ x: x + shift.x, y: y + shift.y });
              if (index === 0) context.moveTo(p.x, p.y);
              else context.lineTo(p.x, p.y);
            });
            context.closePath();
          }
        }
        context.stroke();
        context.restore();
      }
      const shown = drag.value;
      if (!shown) return;
      let outline: Point[];
      let closed = true;
      if (shown.kind === 'marquee') {
        outline = [shown.start, { x: shown.end.x, y: shown.start.y }, shown.end, { x: shown.start.x, y: shown.end.y }].map(at);
      } else if (shown.kind === 'lasso') outline = shown.points.map(at);
      else {
        outline = [...shown.corners, ...(shown.hover ? [shown.hover] : [])].map(at);
        closed = false;
      }
      if (outline.length === 0) return;
      context.save();
      context.setLineDash([4, 3]);
      context.lineWidth = 1;
      context.strokeStyle = '#3a7afe';
      context.fillStyle = 'rgba(58, 122, 254, 0.08)';
      context.beginPath();
      context.moveTo(outline[0].x, outline[0].y);
      for (const p of outline.slice(1)) context.lineTo(p.x, p.y);
      if (closed) {
        context.closePath();
        context.fill();
      }
      context.stroke();
      if (shown.kind === 'polygon') {
        context.setLineDash([]);
        for (const p of outline.slice(0, shown.corners.length)) context.strokeRect(p.x - 3, p.y - 3, 6, 6);
      }
      context.restore();
    },
  };

  return {
    drag,
    regionOffset,
    crossLayerOverlay: crossLayer.overlay(host.store),
    crossLayerOffset: crossLayer.offset,
    crossLayerPreview: crossLayer.preview,
    crossLayerBox: crossLayer.box,
    finishPolygon,
    cancelPolygon,
    keyDown,
    overlay,
    hooks: {
      selection: selectionPress,
      lasso: lassoPress,
      polygonSelection: earlyPress,
      busyPress,
      clearTransient: () => {
        if (drag.peek()?.kind !== 'polygon') drag.value = null;
      },
    },
  };
}

/** Moves of the pointer over the stage while a polygon is unfinished show its rubber band. */
export function polygonHover(tool: SelectionTool, point: Point): void {
  const shown = tool.drag.peek();
  if (shown?.kind === 'polygon') tool.drag.value = { ...shown, hover: point };
}
