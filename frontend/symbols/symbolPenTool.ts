// The Pen of the symbol artwork editor, on the artwork in definition
// coordinates: a click places an anchor, a drag pulls its handles, a click on
// the first anchor closes the path, Enter or a Ctrl/Cmd-click away finishes
// it. A press on an endpoint of the selected open path continues that path;
// with no path being drawn a press adds, removes or converts an anchor of the
// selected path. While a path is open the model refuses every other edit;
// the finished path is one local step. A symbol path holds at most 4096
// anchors. The main Pen's settings apply: with Snap to objects on, presses
// and the next segment's end snap to crossings of the artwork's outlines (or
// a tangent from the last anchor), and "Smooth anchors on finish" rebuilds
// the finished path's handles.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { smoothOrStraighten } from '../geometry/nodeEditing';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { paintShapeAnchors } from '../selection/nodeOverlay';
import {
  applyPenAnchorAction,
  draggedHandles,
  newPenPath,
  onPenPathEnd,
  PEN_ANCHOR_RADIUS,
  penAnchorAction,
  penAnchorsInDocument,
  penObjectSnap,
  penPathHit,
  penSnapsTo,
  reversedAnchors,
  type PenAnchorAction,
} from '../tools/penGeometry';
import {
  createPenOptions,
  PEN_CONTINUATION_CHANGED,
  PEN_CONTINUATION_KEPT,
  PEN_CONTINUING_STATUS,
  PEN_DRAWING_STATUS,
  PEN_EMPTY_CANCELLED,
  PEN_HANDLE_REMOVED,
  PEN_LAST_REMOVED,
  penActionCursor,
  type PenOptions,
} from '../tools/penTool';
import { matrixZoom, type SymbolCanvasTool, type SymbolPointer, type SymbolToolKey, type SymbolToolView } from './symbolCanvasTool';
import type { SymbolArtworkModel } from './symbolArtworkModel';

export const SYMBOL_PEN_ANCHOR_LIMIT = 4096;
export const SYMBOL_PEN_LIMIT_REACHED = 'Finish this path before adding more than 4096 anchors.';
/** Shift constrains segments and handles to steps of this many degrees. */
const PEN_INCREMENT = 45;

/** The paint a new path takes. */
export interface SymbolPenPaint {
  fill: string;
  stroke: string;
  lineWidth: number;
}

const distance = (a: Point, b: Point) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);

/** The selected shape when it is an open Bezier path that the Pen can continue from one of its ends. */
function continuable(shape: Shape | undefined): shape is Shape {
  return shape !== undefined && shape.kind === 'bezier' && shape.closed !== true && !shape.contours && (shape.nodes?.length ?? 0) >= 2;
}

export interface SymbolPenTool extends SymbolCanvasTool {
  /** Ends the open path: kept as one step when it has two anchors or more, else dropped. */
  finish(closed?: boolean): void;
}

/** The main Pen's settings the symbol Pen follows: "Smooth anchors on finish", and Snap to objects with the snap distance in screen pixels. */
export interface SymbolPenSettings {
  options: PenOptions;
  snap(): { objects: boolean; distance: number };
}

const unsnapped: SymbolPenSettings = { options: createPenOptions(), snap: () => ({ objects: false, distance: 0 }) };

export function createSymbolPenTool(model: SymbolArtworkModel, paint: () => SymbolPenPaint, settings: SymbolPenSettings = unsnapped): SymbolPenTool {
  /** The continued shape's id and the path as it was taken, while an existing path is continued. */
  let continuation: { id: string; initial: Shape } | null = null;
  /** The new anchor's drag: the press point, the offset of the placed anchor from it, and whether the pointer has left it yet. */
  let drag: { from: Point; offset: Point; pulled: boolean } | null = null;
  /** The pointer over the canvas while a path is open: the next segment's preview ends there. */
  let pointerAt: Point | null = null;

  const path = () => model.penPath.peek();
  const setPath = (next: Shape | null) => {
    model.penPath.value = next;
  };
  const drop = () => {
    continuation = null;
    drag = null;
    setPath(null);
  };
  const status = (text: string) => {
    model.notice.value = text;
  };
  const selectedShape = () => model.artwork.peek().find((shape) => shape.id === model.selected.peek());

  function finish(closed = false): void {
    const current = path();
    if (!current) return;
    const taken = continuation;
    drop();
    status('');
    if ((current.nodes?.length ?? 0) < 2) return;
    const shape = cloneJson(current);
    if (closed) shape.closed = true;
    if (settings.options.smoothOnFinish.peek()) smoothOrStraighten(shape);
    normalizeShapeBounds(shape);
    if (taken) {
      if (JSON.stringify(current) === JSON.stringify(taken.initial)) return;
      const done = model.edit((artwork) => {
        const at = artwork.findIndex((candidate) => candidate.id === taken.id);
        if (at < 0) throw new Error(PEN_CONTINUATION_CHANGED);
        artwork[at] = shape;
        return { artwork, selected: shape.id };
      });
      // A refused path stays open, so that nothing drawn is lost.
      if (!done && model.message.peek() !== PEN_CONTINUATION_CHANGED) {
        continuation = taken;
        setPath(current);
      }
      return;
    }
    if (!model.add(shape)) setPath(current);
  }

  /** Ctrl/Cmd-click while a path is open: away from the path and from other artwork it finishes the path. */
  function commandPress(current: Shape, point: Point, zoom: number): void {
    const radius = PEN_ANCHOR_RADIUS / zoom;
    if (penAnchorsInDocument(current).some((anchor) => distance(anchor, point) <= radius)) return;
    if (hitTestShape({ ...current, fillEnabled: false, strokeWidth: Math.max(current.strokeWidth, 1) }, point, radius)) return;
    const tolerance = 4 / zoom;
    if (model.artwork.peek().some((shape) => shape.id !== continuation?.id && hitTestShape(shape, point, tolerance))) return;
    finish(false);
  }

  /** With no path open: an anchor edit of the selected path; answers whether the press was used. */
  function anchorPress(point: Point, zoom: number): boolean {
    const selected = selectedShape();
    if (!selected) return false;
    const action = penAnchorAction(selected, point, zoom);
    if (!action) return false;
    // Artwork on top of the selected path at the point takes the press from it.
    const artwork = model.artwork.peek();
    const tolerance = 4 / zoom;
    const above = artwork.slice(artwork.indexOf(selected) + 1).some((shape) => hitTestShape(shape, point, tolerance));
    if (above) return false;
    if (action.kind === 'blocked') return true;
    if (action.kind === 'add' && (selected.nodes?.length ?? 0) >= SYMBOL_PEN_ANCHOR_LIMIT) {
      model.message.value = SYMBOL_PEN_LIMIT_REACHED;
      return true;
    }
    model.edit((next) => {
      const target = next.find((shape) => shape.id === selected.id)!;
      if (applyPenAnchorAction(target, action)) normalizeShapeBounds(target);
      return { artwork: next };
    });
    return true;
  }

  /** The end anchor of the selected open path at the point (0 or the last index), or -1. */
  function continuableEnd(point: Point, zoom: number): number {
    const selected = selectedShape();
    if (!continuable(selected)) return -1;
    const anchors = penAnchorsInDocument(selected);
    const radius = PEN_ANCHOR_RADIUS / zoom;
    return distance(anchors[0], point) <= radius ? 0 : distance(anchors[anchors.length - 1], point) <= radius ? anchors.length - 1 : -1;
  }

  /**
   * The Pen's snap of a press or hover point: with Snap to objects on and no
   * Alt, away from the open path's end anchors and a continuable endpoint, a
   * crossing of the artwork's outlines near the point (or a tangent from the
   * last anchor) that gives the same path hit.
   */
  function snapped(pointer: SymbolPointer, zoom: number): Point {
    const { point } = pointer;
    const snap = settings.snap();
    const open = path();
    if (pointer.alt || !snap.objects || (open ? onPenPathEnd(open, point, zoom) : continuableEnd(point, zoom) >= 0)) return point;
    const candidates = model.artwork.peek().filter(penSnapsTo);
    const increment = pointer.shift ? PEN_INCREMENT : 0;
    return penObjectSnap(candidates, open, point, { zoom, distance: snap.distance, increment, smooth: settings.options.smoothOnFinish.peek() }) ?? point;
  }

  /** A press on an end anchor of the selected open path continues it from there. */
  function continuePress(point: Point, zoom: number): boolean {
    const index = continuableEnd(point, zoom);
    if (index < 0) return false;
    const selected = selectedShape()!;
    const copy = cloneJson(selected);
    if (index === 0) copy.nodes = reversedAnchors(selected.nodes!);
    continuation = { id: selected.id, initial: cloneJson(copy) };
    setPath(copy);
    status(PEN_CONTINUING_STATUS);
    return true;
  }

  function press(pointer: SymbolPointer, view: SymbolToolView): boolean {
    const zoom = matrixZoom(view.matrix);
    drag = null;
    let open = path();
    if (open && pointer.command && !pointer.alt && !pointer.shift) {
      commandPress(open, pointer.point, zoom);
      return false;
    }
    if (!open) {
      if (model.working || model.simplifying.peek() || model.text.peek()) return false;
      if (!pointer.alt && anchorPress(pointer.point, zoom)) return false;
    }
    const point = snapped(pointer, zoom);
    if (!open && continuePress(point, zoom)) return false;
    let target = point;
    if (open) {
      const hit = penPathHit(open, point, zoom, pointer.shift ? PEN_INCREMENT : 0);
      if (hit.kind === 'corner') {
        const nodes = open.nodes!.map((node) => ({ ...node }));
        delete nodes[nodes.length - 1].out;
        setPath({ ...open, nodes });
        status(PEN_HANDLE_REMOVED);
        return false;
      }
      if (hit.kind === 'close') {
        finish(true);
        return false;
      }
      if ((open.nodes?.length ?? 0) >= SYMBOL_PEN_ANCHOR_LIMIT) {
        model.message.value = SYMBOL_PEN_LIMIT_REACHED;
        return false;
      }
      target = hit.target;
    } else {
      const drawing = paint();
      open = newPenPath(point, drawing.fill, drawing.stroke, drawing.lineWidth);
      continuation = null;
    }
    const local = applyInverseMatrix(shapeMatrix(open), target);
    setPath({ ...open, nodes: [...(open.nodes ?? []), { x: local.x, y: local.y }] });
    model.message.value = '';
    status(continuation ? PEN_CONTINUING_STATUS : PEN_DRAWING_STATUS);
    drag = { from: pointer.point, offset: { x: target.x - pointer.point.x, y: target.y - pointer.point.y }, pulled: false };
    return true;
  }

  /** Pulls the new anchor's handles once the pointer has left the press by more than 2 screen pixels. */
  function move(pointer: SymbolPointer, view: SymbolToolView): void {
    const open = path();
    if (!drag || !open?.nodes?.length) return;
    if (!drag.pulled && distance(pointer.point, drag.from) <= 2 / matrixZoom(view.matrix)) return;
    drag.pulled = true;
    const m = shapeMatrix(open);
    const nodes = open.nodes.map((node) => ({ ...node }));
    const last = nodes[nodes.length - 1];
    // The handle follows the pointer, moved by the offset between the placed anchor and the press.
    const to = { x: pointer.point.x + drag.offset.x, y: pointer.point.y + drag.offset.y };
    const handles = draggedHandles(applyMatrix(m, last), to, pointer.shift ? PEN_INCREMENT : 0, pointer.alt);
    const updated: ContourPoint = { x: last.x, y: last.y, out: applyInverseMatrix(m, handles.out!) };
    if (handles.in) updated.in = applyInverseMatrix(m, handles.in);
    nodes[nodes.length - 1] = updated;
    setPath({ ...open, nodes });
  }

  function release(): void {
    drag = null;
  }

  /** The anchor edit a press would make on the selected path, shown by the cursor. */
  let hoverAction: PenAnchorAction['kind'] | null = null;

  function hover(pointer: SymbolPointer, view: SymbolToolView): boolean {
    const before = pointerAt;
    const beforeAction = hoverAction;
    pointerAt = path() ? snapped(pointer, matrixZoom(view.matrix)) : null;
    const selected = path() || pointer.alt ? undefined : selectedShape();
    hoverAction = selected ? (penAnchorAction(selected, pointer.point, matrixZoom(view.matrix))?.kind ?? null) : null;
    return before !== null || pointerAt !== null || hoverAction !== beforeAction;
  }

  function cancel(): boolean {
    if (!path()) return false;
    drop();
    status('');
    return true;
  }

  function key(event: SymbolToolKey): boolean {
    const current = path();
    if (!current) return false;
    if (event.key === 'Enter') {
      finish(false);
      return true;
    }
    if ((event.key === 'Backspace' || event.key === 'Delete') && !drag) {
      const nodes = current.nodes ?? [];
      if (continuation && nodes.length <= (continuation.initial.nodes?.length ?? 0)) {
        drop();
        status(PEN_CONTINUATION_KEPT);
      } else if (nodes.length <= 1) {
        drop();
        status(PEN_EMPTY_CANCELLED);
      } else {
        setPath({ ...current, nodes: nodes.slice(0, -1) });
        status(PEN_LAST_REMOVED);
      }
      return true;
    }
    return false;
  }

  function shown(artwork: readonly Shape[]): readonly Shape[] {
    const open = path();
    if (!open || (open.nodes?.length ?? 0) === 0) return artwork;
    if (continuation) return artwork.map((shape) => (shape.id === continuation!.id ? open : shape));
    return [...artwork, open];
  }

  function paintMarks(context: Parameters<SymbolCanvasTool['paint']>[0], view: SymbolToolView): void {
    const open = path();
    if (!open || (open.nodes?.length ?? 0) === 0) return;
    const m = view.matrix;
    context.save();
    context.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    context.lineWidth = 1 / matrixZoom(m);
    paintShapeAnchors({ context, pixelSize: 1 / matrixZoom(m) }, open, new Set([open.nodes!.length - 1]), true);
    if (pointerAt && !drag && open.closed !== true) {
      // The next segment: from the last anchor, bent by its outgoing handle, to the pointer.
      const shape = shapeMatrix(open);
      const last = open.nodes![open.nodes!.length - 1];
      const from = applyMatrix(shape, last);
      const control = applyMatrix(shape, last.out ?? last);
      context.strokeStyle = '#1284c4';
      context.setLineDash([4 / matrixZoom(m), 3 / matrixZoom(m)]);
      context.beginPath();
      context.moveTo(from.x, from.y);
      context.quadraticCurveTo(control.x, control.y, pointerAt.x, pointerAt.y);
      context.stroke();
    }
    context.restore();
  }

    const cursor = () => penActionCursor(path() ? null : hoverAction) ?? 'crosshair';

  return { press, move, release, hover, cursor, cancel, key, shown, paint: paintMarks, leave: () => finish(false), finish };
}
