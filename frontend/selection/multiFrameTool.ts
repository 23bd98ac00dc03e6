// The Selection tool while multi-frame editing picks objects across frames:
// a press picks the topmost unit at the pointer over the range's keys (top
// layer and latest key first; Shift adds or removes it, Alt cycles through
// the overlapping units without moving), a drag moves the chosen artwork in
// every key of the range, and a press on empty space starts a marquee or
// lasso over the range. A change of the document or the range meanwhile
// cancels the gesture. The chosen artwork is outlined on the stage; with
// "Show multi-frame transform handles" its box scales, rotates and skews it
// about the shared pivot.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { setStatus, showNotice } from '../document/editorView';
import type { Matrix, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { stageCorners } from '../geometry/shapeBounds';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import type { GestureBehaviour, PressHook, StageGesture } from '../tools/stageGestures';
import { multiFrameToken, multiFrameUnits, pickMultiFrameArtwork, selectMultiFrameArea } from './multiFrameEditing';
import { MOVEMENT_CANCELLED, moveMultiFrame, multiFramePivot, multiFrameScope, multiFrameSession, SELECTION_CANCELLED, transformMultiFrameMatrix } from './multiFrameSession';
import { applyMatrix, multiplyMatrix } from '../geometry/shapeMatrix';
import { dragTransformHandle, frameCentre, hitTestTransformHandle, selectionFrame, withPrimaryModifier, type SelectionFrame, type TransformHit } from './transformBox';
import type { ShownTransformBox } from './transformGesture';
import { selectionModeOf, type SelectionMode } from './selectionModel';

/** The hit tolerance of a multi-frame pick, in document units. */
const PICK_TOLERANCE = 2;
const MAX_AREA_POINTS = 1024;

export interface MultiFrameToolHost {
  store(): EditorStore;
  tool(): string;
  zoom(): number;
  /** The angle increment of Shift in degrees (0: the tool defaults). */
  angleIncrement?(): number;
  /** Cross-layer selection is on: its own picking runs instead. */
  crossLayer(): boolean;
  gesture(): 'point' | 'box' | 'lasso' | string;
}

export interface MultiFrameTool {
  press: PressHook;
  /** The offset of a running drag of the chosen artwork. */
  offset: Signal<Point | null>;
  /** The marquee or lasso being drawn. */
  area: Signal<Point[] | null>;
  overlay: StageOverlay;
  /** The operation a running handle drag previews. */
  preview: Signal<Matrix | null>;
  /** The transform box of the chosen artwork while "Show multi-frame transform handles" is on. */
  box(store: EditorStore): ShownTransformBox | null;
}

/** The chosen shapes of every key of the range. */
function chosenShapes(store: EditorStore): Shape[] {
  const { layerIds, start, end } = multiFrameScope(store);
  const picks = multiFrameSession(store).picks.value;
  const chosen = picks === null ? null : new Set(picks);
  try {
    return multiFrameUnits(store.state.document.value, layerIds, start, end).flatMap((unit) =>
      unit.keys.flatMap((key) => key.shapes.filter((shape) => !chosen || chosen.has(multiFrameToken(unit.layerId, key.frame, shape.id)))),
    );
  } catch {
    return [];
  }
}

/** The document and range a gesture starts in; it must still hold at the release. */
function contextOf(store: EditorStore): string {
  const { layerIds, start, end } = multiFrameScope(store);
  return JSON.stringify([store.state.revision.value, layerIds, start, end]);
}

/** The box as a running handle drag previews it, else as a running drag offsets it. */
export function previewedBox(frame: SelectionFrame, pivot: Point, preview: Signal<Matrix | null>, offset: Signal<Point | null>): ShownTransformBox {
  const operation = preview.value ?? (offset.value ? ([1, 0, 0, 1, offset.value.x, offset.value.y] as Matrix) : null);
  if (!operation) return { frame, pivot };
  return { frame: { ...frame, basis: multiplyMatrix(operation, frame.basis) }, pivot: applyMatrix(operation, pivot) };
}

/**
 * A handle drag: previews the operation of the gesture's handle about its pivot while it moves, and
 * hands the previewed operation to `finish` on release (nothing when no operation was previewed).
 */
export function handleDragBehaviour(
  preview: Signal<Matrix | null>,
  host: { angleIncrement?(): number },
  finish: (gesture: StageGesture, operation: Matrix) => string | void,
): GestureBehaviour {
  return {
    move(gesture, point, event) {
      const data = gesture.data as { frame: SelectionFrame; hit: TransformHit; pivot: Point };
      preview.value = dragTransformHandle(data.frame, data.hit, data.pivot, gesture.start, point, event.shiftKey, event.altKey, host.angleIncrement?.() || 15).operation;
    },
    release(gesture) {
      const operation = preview.value;
      preview.value = null;
      if (operation) return finish(gesture, operation);
    },
    commit() {},
    cancel() {
      preview.value = null;
    },
  };
}

/** The transform handle of the shown box under a press (Ctrl or Cmd gives its primary-modifier form); none for the pivot. */
export function pressedHandle(shown: ShownTransformBox, point: Point, event: { ctrlKey: boolean; metaKey: boolean }, zoom: number): TransformHit | null {
  let hit = hitTestTransformHandle(shown.frame, shown.pivot, point, { x: zoom, y: zoom }, 'free');
  if (hit && (event.ctrlKey || event.metaKey)) hit = withPrimaryModifier(hit);
  return hit && hit.kind !== 'pivot' ? hit : null;
}

/** The four corners of the box dragged from `start` to `point`, clockwise from the start. */
export function dragBoxPolygon(start: Point, point: Point): Point[] {
  return [start, { x: point.x, y: start.y }, point, { x: start.x, y: point.y }];
}

export function createMultiFrameTool(host: MultiFrameToolHost): MultiFrameTool {
  const offset = signal<Point | null>(null);
  const area = signal<Point[] | null>(null);
  const preview = signal<Matrix | null>(null);

  function box(store: EditorStore): ShownTransformBox | null {
    const session = multiFrameSession(store);
    if (!session.on.value || !session.showHandles.value) return null;
    const frame = selectionFrame(chosenShapes(store));
    if (!frame) return null;
    const pivot = multiFramePivot(store) ?? frameCentre(frame);
    return previewedBox(frame, pivot, preview, offset);
  }

  const handleBehaviour = handleDragBehaviour(preview, host, (gesture, operation) => {
    const store = gesture.data.store as EditorStore;
    if (contextOf(store) !== gesture.data.context || store.state.document.value !== gesture.data.document) {
      setStatus(store, MOVEMENT_CANCELLED);
      return;
    }
    // The command records its own step.
    transformMultiFrameMatrix(store, operation);
  });

  const moveBehaviour: GestureBehaviour = {
    move(gesture, point) {
      offset.value = { x: point.x - gesture.start.x, y: point.y - gesture.start.y };
    },
    release(gesture, point) {
      offset.value = null;
      const store = gesture.data.store as EditorStore;
      const dx = point.x - gesture.start.x;
      const dy = point.y - gesture.start.y;
      if (dx === 0 && dy === 0) return;
      if (contextOf(store) !== gesture.data.context || store.state.document.value !== gesture.data.document) {
        setStatus(store, MOVEMENT_CANCELLED);
        return;
      }
      // The command records its own step.
      moveMultiFrame(store, dx, dy);
    },
    commit() {},
    cancel() {
      offset.value = null;
    },
  };

  const areaBehaviour = (kind: 'box' | 'lasso'): GestureBehaviour => ({
    move(gesture, point) {
      const points = gesture.data.points as Point[];
      if (kind === 'box') area.value = dragBoxPolygon(gesture.start, point);
      else {
        points.push(point);
        area.value = [...points];
      }
    },
    release(gesture, point) {
      area.value = null;
      const store = gesture.data.store as EditorStore;
      if (contextOf(store) !== gesture.data.context) {
        setStatus(store, SELECTION_CANCELLED);
        return;
      }
      const polygon = kind === 'box' ? dragBoxPolygon(gesture.start, point) : (gesture.data.points as Point[]);
      const session = multiFrameSession(store);
      const { layerIds, start, end } = multiFrameScope(store);
      try {
        session.picks.value = selectMultiFrameArea(store.state.document.value, layerIds, start, end, polygon.slice(0, MAX_AREA_POINTS + 1), session.picks.peek(), gesture.data.mode as SelectionMode);
      } catch (error) {
        showNotice(store, error instanceof Error ? error : new Error(String(error)));
      }
    },
    cancel() {
      area.value = null;
    },
  });

  const press: PressHook = (current, begin) => {
    const store = current.store;
    const session = multiFrameSession(store);
    if (host.tool() !== 'select' || host.crossLayer() || !session.on.peek() || !session.pickAcross.peek()) return false;
    const { layerIds, start, end } = multiFrameScope(store);
    let units;
    try {
      units = multiFrameUnits(store.state.document.value, layerIds, start, end);
    } catch (error) {
      showNotice(store, error instanceof Error ? error : new Error(String(error)));
      return true;
    }
    const event = current.event;
    const shown = box(store);
    const hit = shown && pressedHandle(shown, current.point, event, host.zoom());
    if (shown && hit) {
      begin('multi-transform', handleBehaviour, { store, context: contextOf(store), document: store.state.document.value, frame: shown.frame, pivot: shown.pivot, hit });
      return true;
    }
    const picks = session.picks.peek();
    const picked = pickMultiFrameArtwork(units, (shape) => hitTestShape(shape, current.point, PICK_TOLERANCE), picks, event.altKey);
    const context = contextOf(store);
    if (picked) {
      if (event.altKey) {
        session.picks.value = picked;
        return true;
      }
      const all = picks ?? units.flatMap((unit) => unit.keys.flatMap((key) => key.shapes.map((shape) => multiFrameToken(unit.layerId, key.frame, shape.id))));
      const chosen = picked.every((token) => all.includes(token));
      if (event.shiftKey) {
        session.picks.value = chosen ? all.filter((token) => !picked.includes(token)) : [...new Set([...all, ...picked])];
        return true;
      }
      if (!chosen) session.picks.value = picked;
      begin('multi-frame', moveBehaviour, { store, context, document: store.state.document.value });
      return true;
    }
    const mode = selectionModeOf(event);
    const kind = host.gesture() === 'lasso' ? 'lasso' : 'box';
    begin('multi-frame', areaBehaviour(kind), { store, context, mode, points: [current.point] });
    return true;
  };

  const overlay: StageOverlay = {
    order: 818,
    draw(frame) {
      const store = host.store();
      const session = multiFrameSession(store);
      if (!session.on.value) return;
      const context = frame.context;
      context.save();
      context.strokeStyle = '#007eaa';
      context.lineWidth = 1.5;
      const shift = offset.value ?? { x: 0, y: 0 };
      const toScreen = overlayScreenSpace(frame);
      const { layerIds, start, end } = multiFrameScope(store);
      try {
        const picks = session.picks.value;
        const chosen = picks === null ? null : new Set(picks);
        for (const unit of multiFrameUnits(store.state.document.value, layerIds, start, end)) {
          for (const key of unit.keys) {
            for (const shape of key.shapes) {
              if (chosen && !chosen.has(multiFrameToken(unit.layerId, key.frame, shape.id))) continue;
              const corners = stageCorners(shape).map((p) => toScreen({ x: p.x + shift.x, y: p.y + shift.y }));
              context.beginPath();
              corners.forEach((p, index) => (index === 0 ? context.moveTo(p.x, p.y) : context.lineTo(p.x, p.y)));
              context.closePath();
              context.stroke();
            }
          }
        }
      } catch {
        // An unusable range outlines nothing; the commands report it.
      }
      const drawn = area.value;
      if (drawn && drawn.length > 1) {
        context.setLineDash([4, 4]);
        context.beginPath();
        drawn.map(toScreen).forEach((p, index) => (index === 0 ? context.moveTo(p.x, p.y) : context.lineTo(p.x, p.y)));
        context.closePath();
        context.stroke();
      }
      context.restore();
    },
  };

  return { press, offset, area, overlay, preview, box };
}
