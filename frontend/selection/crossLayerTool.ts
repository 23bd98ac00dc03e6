// The Selection tool while cross-layer selection is on: a press picks the
// topmost exposed unit under the pointer (Alt cycles without moving, Shift
// toggles) and a drag moves the picks as one transaction (Shift locks the
// larger axis); a press on empty space starts a marquee or lasso whose
// release selects the enclosed units across the exposed layers (on merge
// layers, the enclosed paint, which the geometry worker resolves). The picks
// are drawn as boxes, offset while they are dragged.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { setStatus, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Matrix, Point, Shape } from '../document/records';
import { applyMatrix } from '../geometry/shapeMatrix';
import { frameCentre, selectionFrame, selectionPivot } from './transformBox';
import type { ShownTransformBox } from './transformGesture';
import { stageCorners } from '../geometry/shapeBounds';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import { appendPathPoint } from '../tools/pointerInput';
import type { GestureBehaviour, PressHook } from '../tools/stageGestures';
import { crossLayerDocument, editCrossLayerArtwork, GESTURE_CANCELLED, LASSO_TOO_LONG, lassoSelectFrames, parseCrossLayerItem, pickCrossLayer } from './crossLayerSelection';
import { dragBoxPolygon, handleDragBehaviour, pressedHandle, previewedBox } from './multiFrameTool';
import { paintLayers, selectPaintAcrossLayers, selectsPaint, type LayerPaintRequest } from './crossLayerPaint';
import { selectionModeOf, type SelectionMode } from './selectionModel';
import { selectionExtras } from './selectionState';
import type { SelectionDrag, SelectionGesture } from './selectionDrag';

export const CLEAR_CROSS_LAYER = 'Clear cross-layer selection';
export const SELECT_ALL_VISIBLE = 'Select all visible artwork';
const MAX_LASSO_POINTS = 1024;

export interface CrossLayerToolHost {
  zoom(): number;
  /** The angle increment of Shift (0: the tool defaults). */
  angleIncrement?(): number;
  gesture(): SelectionGesture;
  drag: Signal<SelectionDrag | null>;
  /** The view matrix, canvas size and stage rectangle as text; a gesture is cancelled when it changes. */
  viewKey?(): string;
  /** Asks which paint of a merge key a polygon encloses (the geometry worker by default). */
  paintRequest?: LayerPaintRequest;
}

export interface CrossLayerTool {
  press: PressHook;
  /** The offset of a running drag of the picks. */
  offset: Signal<Point | null>;
  /** The operation a running handle drag previews. */
  preview: Signal<Matrix | null>;
  overlay(store: () => EditorStore): StageOverlay;
  /** The transform box of the picks, previewed during a handle drag. */
  box(store: EditorStore): ShownTransformBox | null;
}

/** The picked shapes, across layers. */
export function pickedShapes(store: EditorStore): Shape[] {
  const state = store.state;
  const project = crossLayerDocument(store);
  const shapes: Shape[] = [];
  for (const text of selectionExtras(store).crossLayerItems.value) {
    const item = parseCrossLayerItem(text);
    const layer = item && project.layers.find((candidate) => candidate.id === item.layerId);
    const shape = layer && keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === item.shapeId);
    if (shape) shapes.push(shape);
  }
  return shapes;
}

/** The drag offset, its larger axis only with Shift. */
function dragOffset(start: Point, point: Point, shift: boolean): Point {
  const dx = point.x - start.x;
  const dy = point.y - start.y;
  if (!shift) return { x: dx, y: dy };
  return Math.abs(dx) >= Math.abs(dy) ? { x: dx, y: 0 } : { x: 0, y: dy };
}

export function createCrossLayerTool(host: CrossLayerToolHost): CrossLayerTool {
  const offset = signal<Point | null>(null);
  const preview = signal<Matrix | null>(null);

  /** The policy counter and view a gesture starts under. */
  const policyOf = (store: EditorStore) => ({ policy: selectionExtras(store).crossLayerPolicy.peek(), view: host.viewKey?.() ?? '' });
  /** The gesture's policy and view still hold; otherwise it is cancelled with the status. */
  function unchanged(data: Record<string, unknown>): boolean {
    const store = data.store as EditorStore;
    const now = policyOf(store);
    const then = data.policy as { policy: number; view: string };
    if (now.policy === then.policy && now.view === then.view) return true;
    setStatus(store, GESTURE_CANCELLED);
    return false;
  }

  function box(store: EditorStore): ShownTransformBox | null {
    const shapes = pickedShapes(store);
    if (shapes.length === 0) return null;
    const frame = selectionFrame(shapes);
    if (!frame) return null;
    const pivot = selectionPivot(shapes) ?? frameCentre(frame);
    return previewedBox(frame, pivot, preview, offset);
  }

  const handleBehaviour = handleDragBehaviour(preview, host, (gesture, operation) => {
    if (!unchanged(gesture.data)) return;
    const store = gesture.data.store as EditorStore;
    if (editCrossLayerArtwork(store, { kind: 'transform', matrix: operation }, gesture.data.items as string[])) return 'Transform cross-layer artwork';
  });

  const moveBehaviour: GestureBehaviour = {
    move(gesture, point, event) {
      offset.value = dragOffset(gesture.start, point, event.shiftKey);
    },
    release(gesture, point, event) {
      offset.value = null;
      const moved = dragOffset(gesture.start, point, event.shiftKey);
      if ((moved.x === 0 && moved.y === 0) || !unchanged(gesture.data)) return;
      const store = gesture.data.store as EditorStore;
      if (editCrossLayerArtwork(store, { kind: 'move', dx: moved.x, dy: moved.y }, gesture.data.items as string[])) return 'Move cross-layer artwork';
    },
    // The transaction records its own step.
    commit() {},
    cancel() {
      offset.value = null;
    },
  };

  const areaBehaviour = (kind: 'box' | 'lasso'): GestureBehaviour => ({
    move(gesture, point) {
      if (kind === 'box') {
        host.drag.value = { kind: 'marquee', start: gesture.start, end: point };
        return;
      }
      const points = gesture.data.points as Point[];
      appendPathPoint(points as never, { ...point } as never, false, 0.5 / host.zoom());
      host.drag.value = { kind: 'lasso', points: [...points] };
    },
    release(gesture, point) {
      host.drag.value = null;
      const store = gesture.data.store as EditorStore;
      if (!unchanged(gesture.data)) return;
      const polygon = kind === 'box' ? dragBoxPolygon(gesture.start, point) : (gesture.data.points as Point[]);
      if (polygon.length > MAX_LASSO_POINTS) {
        setStatus(store, LASSO_TOO_LONG);
        return;
      }
      const picks = selectionExtras(store).crossLayerItems;
      const mode = gesture.data.mode as SelectionMode;
      if (selectsPaint(polygon, host.zoom()) && paintLayers(crossLayerDocument(store), store.state.frame.value).length > 0) {
        const data = gesture.data;
        void selectPaintAcrossLayers(store, polygon.map((p) => ({ x: p.x, y: p.y })), mode, { unchanged: () => unchanged(data), request: host.paintRequest });
        return;
      }
      try {
        picks.value = lassoSelectFrames(crossLayerDocument(store), store.state.frame.value, polygon, picks.peek(), mode);
      } catch (error) {
        showNotice(store, error instanceof Error ? error : new Error(String(error)));
      }
    },
    cancel() {
      host.drag.value = null;
    },
  });

  const press: PressHook = (current, begin) => {
    const store = current.store;
    const state = store.state;
    const picks = selectionExtras(store).crossLayerItems;
    // The handles of the picks' box: scale, rotate and skew.
    const shown = picks.peek().length > 0 ? box(store) : null;
    const hit = shown && pressedHandle(shown, current.point, current.event, host.zoom());
    if (shown && hit) {
      begin('multi-transform', handleBehaviour, { store, items: [...picks.peek()], frame: shown.frame, pivot: shown.pivot, hit, policy: policyOf(store) });
      return true;
    }
    const picked = pickCrossLayer(crossLayerDocument(store), state.frame.value, current.point, 4 / host.zoom(), picks.peek(), current.event);
    if (picked) {
      picks.value = picked;
      if (current.event.altKey || picked.length === 0) return true;
      begin('multi-select', moveBehaviour, { store, items: picked, policy: policyOf(store) });
      return true;
    }
    const mode = selectionModeOf(current.event);
    if (!current.event.shiftKey && mode === 'replace') picks.value = [];
    const kind = host.gesture() === 'lasso' ? 'lasso' : 'box';
    begin('multi-select', areaBehaviour(kind), { store, mode, points: [current.point], policy: policyOf(store) });
    host.drag.value = kind === 'lasso' ? { kind: 'lasso', points: [current.point] } : { kind: 'marquee', start: current.point, end: current.point };
    return true;
  };

  function overlay(store: () => EditorStore): StageOverlay {
    return {
      order: 819,
      draw(frame) {
        const current = store();
        const items = selectionExtras(current).crossLayerItems.value;
        if (items.length === 0) return;
        const shift = offset.value ?? { x: 0, y: 0 };
        const operation = preview.value;
        const project = crossLayerDocument(current);
        const context = frame.context;
        context.save();
        const toScreen = overlayScreenSpace(frame);
        context.strokeStyle = '#877aff';
        context.lineWidth = 1.5;
        for (const text of items) {
          const item = parseCrossLayerItem(text);
          const layer = item && project.layers.find((candidate) => candidate.id === item.layerId);
          const shape = layer && keyAtFrame(layer, current.state.frame.value).shapes.find((candidate) => candidate.id === item.shapeId);
          if (!shape) continue;
          const corners = stageCorners(shape).map((p) => toScreen(operation ? applyMatrix(operation, p) : { x: p.x + shift.x, y: p.y + shift.y }));
          context.beginPath();
          corners.forEach((p, index) => (index === 0 ? context.moveTo(p.x, p.y) : context.lineTo(p.x, p.y)));
          context.closePath();
          context.stroke();
        }
        context.restore();
      },
    };
  }

  return { press, offset, preview, overlay, box };
}
