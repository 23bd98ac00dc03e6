// The Selection and Lasso tools on the stage. A press on artwork picks its
// unit (Shift toggles) and hands over to the move of the selection; a press
// on empty space starts a marquee, a freehand lasso or polygon corners, by
// the Selection tool's Gesture setting or the Lasso's mode. Releases select
// the enclosed units on object layers and ask for a paint region on merge
// layers. A double-click enters a selected group or selects connected lines
// or paint. The drag and the unfinished polygon are drawn as a stage overlay.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import type { Matrix, Point } from '../document/records';
import type { ShownTransformBox } from './transformGesture';
import type { StageOverlay } from '../stage/editingStage';
import type { PressHook, StagePress } from '../tools/stageGestures';
import { deleteSelection, exitGroup } from './selectionCommands';
import { selectionExtras } from './selectionState';
import { editCrossLayerArtwork } from './crossLayerSelection';
import { CLEAR_CROSS_LAYER, createCrossLayerTool } from './crossLayerTool';
import type { SelectionDrag } from './selectionDrag';
import { afterConnectedSearch, cancelConnectedSelection } from './connectedSelection';
import { cancelPaintRegionWork, deletePaintRegion, paintRegionWorkRunning } from './paintRegionSelection';
import { selectionOverlay } from './selectionOverlay';
import { cancelPolygon, finishPolygon, polygonKeyDown } from './selectionPolygon';
import { busyPress, earlyPress, lassoPress, selectionPress } from './selectionPresses';
import type { SelectionSession, SelectionToolHost } from './selectionSession';

export { POLYGON_HINT } from './selectionPolygon';
export { createLassoOptions, type LassoOptions, type SelectionToolHost } from './selectionSession';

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
  /** Whether the latest double-click was taken by the tool (entering a group, selecting connected artwork); nothing else answers it. */
  doubleClickTaken(): boolean;
  /** The stage's key handling: answers true when it took the key. */
  keyDown(event: SelectionKey): boolean;
  overlay: StageOverlay;
  /** The press steps to install. */
  hooks: { selection: PressHook; lasso: PressHook; polygonSelection: PressHook; busyPress: (press: StagePress) => boolean; clearTransient: () => void };
}

type SelectionKey = { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean };

export function createSelectionTool(host: SelectionToolHost): SelectionTool {
  const drag = signal<SelectionDrag | null>(null);
  const crossLayer = createCrossLayerTool({ zoom: host.zoom, gesture: host.gesture, drag, angleIncrement: host.angleIncrement, viewKey: host.crossLayerViewKey });
  const session: SelectionSession = { host, drag, regionOffset: signal<Point | null>(null), crossLayer, polygon: null, lastPress: null, pressDoubleClick: false, doubleClickTaken: false };
  return {
    drag,
    regionOffset: session.regionOffset,
    crossLayerOverlay: crossLayer.overlay(host.store),
    crossLayerOffset: crossLayer.offset,
    crossLayerPreview: crossLayer.preview,
    crossLayerBox: crossLayer.box,
    finishPolygon: () => finishPolygon(session),
    cancelPolygon: () => cancelPolygon(session),
    doubleClickTaken: () => session.doubleClickTaken,
    keyDown: (event) => selectionKeyDown(session, event),
    overlay: selectionOverlay(session),
    hooks: {
      selection: (press, begin) => selectionPress(session, press, begin),
      lasso: (press, begin) => lassoPress(session, press, begin),
      polygonSelection: (press) => earlyPress(session, press),
      busyPress: (press) => busyPress(session, press),
      clearTransient: () => {
        if (drag.peek()?.kind !== 'polygon') drag.value = null;
      },
    },
  };
}

/** The stage's keys: the unfinished polygon's, cross-layer picks', leaving a group, cancelling work, deleting the selection. */
function selectionKeyDown(session: SelectionSession, event: SelectionKey): boolean {
  const { host } = session;
  const store = host.store();
  if (session.polygon) return polygonKeyDown(session, event);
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
    // Pressed while a double-click's connected selection is searched, Delete waits for it and removes it all.
    afterConnectedSearch(store, () => {
      if (host.store() === store && !store.state.gesture.value) deleteSelection(store, () => void deletePaintRegion(store));
    });
    return true;
  }
  return false;
}

/** Moves of the pointer over the stage while a polygon is unfinished show its rubber band. */
export function polygonHover(tool: SelectionTool, point: Point): void {
  const shown = tool.drag.peek();
  if (shown?.kind === 'polygon') tool.drag.value = { ...shown, hover: point };
}
