// The presses of the Selection and Lasso tools and the drags they start: a
// pick moves the selection, empty space starts a marquee, a lasso or polygon
// corners, and a press inside a merge layer's paint region drags the region.
import { batch } from '@preact/signals';
import { hypot } from '../base/deterministicMath';
import type { EditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import type { Point } from '../document/records';
import { appendPathPoint } from '../tools/pointerInput';
import type { BeginGesture, GestureBehaviour, StagePress } from '../tools/stageGestures';
import { pickCrossLayer } from './crossLayerSelection';
import { queuedRegionOffset, queuePaintRegionMove, regionMoveQueued } from './paintRegionSelection';
import { addCorner, applyLassoSelection, cancelPolygon, polygonContextKey, wantsPolygon } from './selectionPolygon';
import { currentKeyShapes, enterGroup, groupToEnter, hitTestStore, pickArtwork } from './selectionCommands';
import { boxOf, clickSelection, selectionModeOf, shapesInsideBox, type SelectionMode } from './selectionModel';
import { onMergeLayer, type SelectionSession } from './selectionSession';
import { clearPaintRegionOf, paintRegionOf } from './selectionState';

const DOUBLE_CLICK_MS = 500;
const DOUBLE_CLICK_PIXELS = 4;

/**
 * The first press of the double-click the press completes, or null when it
 * completes none; a double-click's second press starts the count again.
 */
function doubleClickStart(session: SelectionSession, press: StagePress, onPivot: boolean): SelectionSession['lastPress'] {
  const now = performance.now();
  const previous = session.lastPress;
  session.lastPress = { time: now, clientX: press.event.clientX, clientY: press.event.clientY, onPivot };
  if (!previous) return null;
  const near = hypot(previous.clientX - press.event.clientX, previous.clientY - press.event.clientY) <= DOUBLE_CLICK_PIXELS;
  if (now - previous.time <= DOUBLE_CLICK_MS && near) {
    session.lastPress = null;
    return previous;
  }
  return null;
}

function marqueeBehaviour(session: SelectionSession): GestureBehaviour {
  const { host, drag } = session;
  return {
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
}

function lassoBehaviour(session: SelectionSession): GestureBehaviour {
  const { host, drag } = session;
  return {
    move(gesture, point) {
      const points = gesture.data.points as Point[];
      appendPathPoint(points as never, { ...point } as never, false, 0.5 / host.zoom());
      drag.value = { kind: 'lasso', points: [...points] };
    },
    release(gesture) {
      drag.value = null;
      applyLassoSelection(session, gesture.data.points as Point[], gesture.data.mode as SelectionMode, gesture.tool);
    },
    cancel() {
      drag.value = null;
    },
  };
}

function startEmptyGesture(session: SelectionSession, press: StagePress, begin: BeginGesture, gestureKind: 'box' | 'lasso', mode: SelectionMode): void {
  const drag = session.drag;
  if (gestureKind === 'lasso') {
    begin('lasso', lassoBehaviour(session), { points: [press.point], mode });
    drag.value = { kind: 'lasso', points: [press.point] };
  } else {
    begin('marquee', marqueeBehaviour(session), { mode });
    drag.value = { kind: 'marquee', start: press.point, end: press.point };
  }
}

function regionMoveBehaviour(regionOffset: SelectionSession['regionOffset']): GestureBehaviour {
  return {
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
}

/** The press lies inside the paint region, as far on as the queued moves will take it. */
function pressInRegion(session: SelectionSession, press: StagePress): boolean {
  const queued = queuedRegionOffset(press.store).peek();
  return session.host.insidePaintRegion?.({ x: press.point.x - queued.x, y: press.point.y - queued.y }) ?? false;
}

/** A press inside the paint region drags it; the move is applied on release. */
function startRegionMove(session: SelectionSession, press: StagePress, begin: BeginGesture): boolean {
  begin('region-move', regionMoveBehaviour(session.regionOffset), { store: press.store });
  session.regionOffset.value = { x: 0, y: 0 };
  return true;
}

/** Presses let through while a move of the paint region is being applied: drags of the region, to be queued. */
export function busyPress(session: SelectionSession, press: StagePress): boolean {
  const { host } = session;
  const store = press.store;
  if (!regionMoveQueued(store) || !paintRegionOf(store).peek() || !onMergeLayer(store)) return false;
  if (press.tool === 'select') return !host.crossLayer?.() && pressInRegion(session, press);
  return press.tool === 'lasso' && host.lasso.partialRegion.peek() && host.lasso.dragRegion.peek() && !session.polygon && pressInRegion(session, press);
}

export function selectionPress(session: SelectionSession, press: StagePress, begin: BeginGesture): boolean {
  if (press.tool !== 'select') return false;
  const { host } = session;
  const store = press.store;
  const doubleClick = session.pressDoubleClick;
  if (host.crossLayer?.()) {
    if (host.gesture() === 'polygon' && !pickCrossLayer(store.state.document.value, store.state.frame.value, press.point, 4 / host.zoom(), [], press.event)) {
      addCorner(session, press, doubleClick);
      return true;
    }
    return session.crossLayer.press(press, begin);
  }
  // 1. A press inside the paint region of a merge layer moves the region.
  if (onMergeLayer(store) && paintRegionOf(store).peek() && pressInRegion(session, press)) {
    return startRegionMove(session, press, begin);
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
    addCorner(session, press, doubleClick);
    return true;
  }
  const mode = selectionModeOf(press.event);
  if (!press.event.shiftKey) setSelection(store, []);
  startEmptyGesture(session, press, begin, gestureKind, mode);
  return true;
}

export function lassoPress(session: SelectionSession, press: StagePress, begin: BeginGesture): boolean {
  const { host } = session;
  const store = press.store;
  const doubleClick = session.pressDoubleClick;
  const dragsPaint = host.lasso.partialRegion.peek() && host.lasso.dragRegion.peek() && !session.polygon;
  if (dragsPaint && paintRegionOf(store).peek() && pressInRegion(session, press)) {
    return startRegionMove(session, press, begin);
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
    addCorner(session, press, doubleClick);
    return true;
  }
  const mode = selectionModeOf(press.event, host.lasso.selectionMode.peek());
  startEmptyGesture(session, press, begin, 'lasso', mode);
  return true;
}

/**
 * Seen before the transform box and the other press steps: presses while a
 * polygon is unfinished add corners, and a Selection-tool double-click on
 * artwork enters its group or selects what is connected to it.
 */
export function earlyPress(session: SelectionSession, press: StagePress): boolean {
  if (press.tool !== 'select' && press.tool !== 'lasso') return false;
  if (press.store.state.busy.value !== '') return false;
  const { host } = session;
  const onPivot = press.tool === 'select' && (host.pivotAt?.(press.point) ?? false);
  const first = doubleClickStart(session, press, onPivot);
  session.pressDoubleClick = first !== null;
  session.doubleClickTaken = false;
  const polygon = session.polygon;
  if (polygon) {
    if (polygon.context !== polygonContextKey(session, press.store) || polygon.tool !== press.tool || !wantsPolygon(session, press.tool)) {
      cancelPolygon(session);
      return false;
    }
    addCorner(session, press, session.pressDoubleClick);
    return true;
  }
  if (press.tool !== 'select' || !first) return false;
  // Both presses on the pivot the box already showed: the pivot's own double-click.
  if (first.onPivot && onPivot) return false;
  const store = press.store;
  const hit = hitTestStore(store, press.point, true, 4 / host.zoom());
  if (!hit || hit.layer.id !== store.state.activeLayerId.value) return false;
  if (store.state.selection.value.includes(hit.shape.id) && groupToEnter(store) !== undefined) {
    enterGroup(store, host.environment());
    session.doubleClickTaken = true;
    return true;
  }
  session.doubleClickTaken = host.selectConnected?.(hit.shape.id, press.point) ?? false;
  return session.doubleClickTaken;
}
