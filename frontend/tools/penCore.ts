// The Pen's gesture, apart from where its paths live: a click places an
// anchor, a drag pulls its handles, a click on the first anchor closes the
// path and Enter or a Ctrl/Cmd-click away finishes it. A press on an
// endpoint of the selected open path continues that path; with no path being
// drawn a press adds, removes or converts anchors of the selected path. The
// scope it draws in answers what shapes there are, turns finished paths into
// kept ones and shows the status: the active layer of the document on the
// stage, or the artwork list of the symbol artwork editor.
import { signal, type Signal } from '@preact/signals';
import type { ContourPoint, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { setNodeKind } from '../geometry/nodeEditing';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import {
  applyPenAnchorAction,
  draggedHandles,
  newPenPath,
  onPenPathEnd,
  PEN_ANCHOR_RADIUS,
  penAnchorAction,
  penAnchorActionLabel,
  penAnchorsInDocument,
  penObjectSnap,
  penPathHit,
  reversedAnchors,
  type PenAnchorAction,
} from './penGeometry';

export const PEN_DRAWING_STATUS =
  'Pen: click anchors, drag handles · Shift: constrain segments and handles · Backspace: remove last · Ctrl/Command-click away or Enter: finish';
export const PEN_CONTINUING_STATUS = 'Pen: continuing open path. Enter commits; Escape cancels.';
export const PEN_HANDLE_REMOVED = 'Pen: outgoing handle removed; continue from this anchor';
export const PEN_LAST_REMOVED = 'Pen: last anchor removed';
export const PEN_EMPTY_CANCELLED = 'Pen: empty draft cancelled';
export const PEN_CONTINUATION_KEPT = 'Pen continuation cancelled; original anchors retained.';
export const PEN_CONTINUATION_CHANGED = 'Pen continuation cancelled because its editing context changed.';

/** A press, move or hover of the Pen, in the scope's coordinates. */
export interface PenPointer {
  point: Point;
  shift: boolean;
  alt: boolean;
  /** Ctrl or Command. */
  command: boolean;
}

/**
 * Where the Pen draws. `C` is what a continuation remembers of its editing
 * context, so that the scope can tell whether it still holds.
 */
export interface PenScope<C> {
  /** The unfinished path, when the scope keeps it (so that its other edits can wait for it). */
  readonly path?: Signal<Shape | null>;
  /** Screen pixels per scope unit. */
  zoom(): number;
  /** The Shift increment in degrees; 45 when 0 or less. */
  angleIncrement(): number;
  /** Fill, stroke and stroke width of a new path. */
  newPaint(): { fill: string; stroke: string; strokeWidth: number };
  /** The anchors a path may hold, and the sentence that refuses one more. */
  readonly anchorLimit: { count: number; sentence: string };
  /** Whether paths may be drawn and snapped here now (the target visible and unlocked). */
  drawable(): boolean;
  /** The shapes a press may land on, topmost first. */
  shapesTopFirst(): readonly Shape[];
  /** The single selected shape. */
  selectedPath(): Shape | undefined;
  /** Whether anchors of the selected path may be added, removed or converted now. */
  anchorsEditable(shape: Shape): boolean;
  /** Changes the selected path as one step. */
  editPath(shape: Shape, label: string, change: (target: Shape) => void): void;
  /** "Snap to objects", the snap distance in screen pixels, and the shapes whose outlines it meets. */
  snapObjects(): boolean;
  snapDistance(): number;
  snapCandidates(): Shape[];
  /** The ordinary snap of a point, without Alt. */
  snapPoint?(point: Point): Point;
  /** "Smooth anchors on finish". */
  smoothOnFinish(): boolean;
  /** Keeps a finished new path (closed when asked, bounds not yet normalized); false keeps it open instead. */
  commitPath(shape: Shape): boolean;
  /** The editing context of a continuation of the shape, or null when it may not be continued here. */
  takeContinuation(shape: Shape): C | null;
  continuationValid(context: C): boolean;
  /** Puts a finished continued path in place of its original; false keeps it open instead. */
  replacePath(context: C, shape: Shape): boolean;
  /** A line for the status; `context` is the dropped continuation's when it says so. */
  status(text: string, context?: C): void;
  /** A refusal for the user. */
  alert(text: string): void;
  clearSelection(): void;
  /** Busy with other work, queued drawing jobs apart. */
  busy(): boolean;
  /** Drawing jobs wait in the queue. */
  queued(): boolean;
  /** A pointer gesture (the Pen's own drag among them) is under way. */
  gestureActive(): boolean;
  cancelGesture(): void;
  /** The Pen becomes the chosen tool. */
  chooseTool?(): void;
  /** The drawing surface takes the keyboard focus. */
  focus?(): void;
  /** A path is being drawn or none is. */
  setOpen(open: boolean): void;
}

/** The drag of a newly placed anchor. */
export interface PenDrag {
  move(pointer: PenPointer): void;
}

export type PenKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

export interface PenCore {
  /** The unfinished path, null when none is being drawn. */
  readonly path: Signal<Shape | null>;
  /** The pointer's last point, snapped while a path is open, for the next segment's preview. */
  readonly hover: Signal<Point | null>;
  /** The anchor action the pointer is over, for the cursor. */
  readonly hoverAction: Signal<PenAnchorAction['kind'] | null>;
  /** The press steps before drawing: a Ctrl/Cmd-click while a path is open, an anchor action on the selected path when none is; answers whether the press was used. */
  shortcut(pointer: PenPointer): boolean;
  /** A drawing press: answers the drag of the anchor it placed, or null. */
  press(pointer: PenPointer): PenDrag | null;
  hoverMove(pointer: PenPointer): void;
  finish(closed?: boolean): void;
  /** Takes up the open path from the anchor at the index (its first or last); answers whether it did. */
  continuePath(shape: Shape, index: number): boolean;
  /** Whether the open path continues an existing one. */
  continuing(): boolean;
  /** Enter, Escape, Backspace and Delete, and a Ctrl/Cmd shortcut; answers true when the Pen consumed the key. */
  key(event: PenKey): boolean;
  /** Escape: drops the open path; answers whether there was one. */
  cancel(): boolean;
  /** Drops a continuation whose editing context changed. */
  checkContinuation(): void;
}

const distance = (a: Point, b: Point) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);
const toPathLocal = (shape: Shape, point: Point): Point => applyInverseMatrix(shapeMatrix(shape), point);
const continuable = (shape: Shape) => shape.kind === 'bezier' && shape.closed !== true && !shape.contours && (shape.nodes?.length ?? 0) >= 2;

export function createPenCore<C>(scope: PenScope<C>): PenCore {
  const path = scope.path ?? signal<Shape | null>(null);
  const hover = signal<Point | null>(null);
  const hoverAction = signal<PenAnchorAction['kind'] | null>(null);
  /** The continued path's editing context and the path as it was taken. */
  let continuation: { context: C; initial: Shape } | null = null;

  const increment = (pointer: PenPointer) => (!pointer.shift ? 0 : scope.angleIncrement() > 0 ? scope.angleIncrement() : 45);
  const setPath = (next: Shape | null) => {
    path.value = next;
    scope.setOpen(next !== null);
  };
  const drop = () => {
    continuation = null;
    setPath(null);
  };
  const shapeAt = (point: Point) => {
    const tolerance = 4 / scope.zoom();
    return scope.shapesTopFirst().find((shape) => hitTestShape(shape, point, tolerance));
  };

  /** Whether the point lies on the unfinished path (an anchor or a segment, within the anchor radius). */
  function onOwnPath(current: Shape, point: Point): boolean {
    const radius = PEN_ANCHOR_RADIUS / scope.zoom();
    if (penAnchorsInDocument(current).some((anchor) => distance(anchor, point) <= radius)) return true;
    // The next segment runs from the last anchor to the press: always on it, so every press near the path counts.
    return hitTestShape({ ...current, fillEnabled: false, strokeWidth: Math.max(current.strokeWidth, 1) }, point, radius);
  }

  /** The endpoint of the selected open path under the point, if any. */
  function continuableEndpoint(point: Point): { shape: Shape; index: number } | undefined {
    const shape = scope.selectedPath();
    if (!shape || !continuable(shape)) return undefined;
    const anchors = penAnchorsInDocument(shape);
    const radius = PEN_ANCHOR_RADIUS / scope.zoom();
    if (distance(anchors[0], point) <= radius) return { shape, index: 0 };
    if (distance(anchors[anchors.length - 1], point) <= radius) return { shape, index: anchors.length - 1 };
    return undefined;
  }

  /**
   * The snap of a press or hover point: a crossing of outlines (or a tangent
   * from the last anchor) when Snap to objects is on and it gives the same
   * path hit; otherwise the ordinary snap. Alt, the path's own end anchors
   * and a continuable endpoint keep the point as it is.
   */
  function snap(pointer: PenPointer): Point {
    const { point } = pointer;
    const current = path.peek();
    const zoom = scope.zoom();
    const held = current ? onPenPathEnd(current, point, zoom) : continuableEndpoint(point) !== undefined;
    if (pointer.alt || !scope.drawable() || held) return point;
    if (scope.snapObjects()) {
      const settings = { zoom, distance: scope.snapDistance(), increment: increment(pointer), smooth: scope.smoothOnFinish() };
      const own = penObjectSnap(scope.snapCandidates(), current, point, settings);
      if (own) return own;
    }
    return scope.snapPoint ? scope.snapPoint(point) : point;
  }

  function checkContinuation(): void {
    if (!continuation || scope.continuationValid(continuation.context)) return;
    const { context } = continuation;
    drop();
    scope.status(PEN_CONTINUATION_CHANGED, context);
  }

  function finish(closed = false): void {
    const current = path.peek();
    if (!current || scope.gestureActive()) return;
    if (scope.busy() || (scope.queued() && continuation)) return;
    const taken = continuation;
    const valid = !taken || scope.continuationValid(taken.context);
    drop();
    if (!valid || (current.nodes?.length ?? 0) < 2) return;
    const shape: Shape = structuredClone(current);
    if (closed) shape.closed = true;
    if (!taken) {
      if (!scope.commitPath(shape)) setPath(current);
      return;
    }
    if (JSON.stringify(current) === JSON.stringify(taken.initial)) return;
    if (scope.smoothOnFinish()) setNodeKind(shape, shape.nodes!.map((_, index) => index), 'smooth');
    normalizeShapeBounds(shape);
    if (!scope.replacePath(taken.context, shape)) {
      continuation = taken;
      setPath(current);
    }
  }

  function continuePath(shape: Shape, index: number): boolean {
    if (scope.busy() || scope.queued() || scope.gestureActive() || path.peek()) return false;
    const nodes = shape.nodes ?? [];
    if (!continuable(shape) || (index !== 0 && index !== nodes.length - 1)) return false;
    const context = scope.takeContinuation(shape);
    if (context === null) return false;
    const copy: Shape = structuredClone(shape);
    if (index === 0) copy.nodes = reversedAnchors(nodes);
    continuation = { context, initial: structuredClone(copy) };
    scope.chooseTool?.();
    scope.clearSelection();
    setPath(copy);
    scope.status(PEN_CONTINUING_STATUS);
    return true;
  }

  function shortcut(pointer: PenPointer): boolean {
    const { point } = pointer;
    const current = path.peek();
    if (current && pointer.command && !pointer.alt && !pointer.shift) {
      scope.focus?.();
      // A press on the path, its next segment or other artwork leaves the path open.
      if (scope.drawable() && !onOwnPath(current, point) && !shapeAt(point)) finish(false);
      return true;
    }
    if (current || pointer.alt || scope.gestureActive()) return false;
    const selected = scope.selectedPath();
    if (!selected || !scope.anchorsEditable(selected)) return false;
    const action = penAnchorAction(selected, point, scope.zoom());
    if (!action) return false;
    // Artwork on top of the selected path at the point takes the press from it.
    const above = shapeAt(point);
    if (above && above.id !== selected.id) return false;
    if (action.kind === 'add' && (selected.nodes?.length ?? 0) >= scope.anchorLimit.count) {
      scope.alert(scope.anchorLimit.sentence);
      return true;
    }
    const label = penAnchorActionLabel(action);
    if (!label) return true;
    scope.editPath(selected, label, (target) => {
      if (applyPenAnchorAction(target, action)) normalizeShapeBounds(target);
    });
    return true;
  }

  function press(pointer: PenPointer): PenDrag | null {
    checkContinuation();
    const point = snap(pointer);
    if (!path.peek() && !scope.queued()) {
      const endpoint = continuableEndpoint(point);
      if (endpoint) {
        continuePath(endpoint.shape, endpoint.index);
        return null;
      }
    }
    let target = point;
    let open = path.peek();
    if (open) {
      const hit = penPathHit(open, point, scope.zoom(), increment(pointer));
      if (hit.kind === 'corner') {
        const nodes = open.nodes!.map((node) => ({ ...node }));
        delete nodes[nodes.length - 1].out;
        setPath({ ...open, nodes });
        scope.status(PEN_HANDLE_REMOVED);
        return null;
      }
      if (hit.kind === 'close') {
        finish(true);
        return null;
      }
      target = hit.target;
      if ((open.nodes?.length ?? 0) >= scope.anchorLimit.count) {
        scope.alert(scope.anchorLimit.sentence);
        return null;
      }
    } else {
      const paint = scope.newPaint();
      open = newPenPath(point, paint.fill, paint.stroke, paint.strokeWidth);
      continuation = null;
    }
    const local = toPathLocal(open, target);
    setPath({ ...open, nodes: [...(open.nodes ?? []), { x: local.x, y: local.y }] });
    scope.clearSelection();
    scope.status(continuation ? PEN_CONTINUING_STATUS : PEN_DRAWING_STATUS);
    return anchorDrag({ x: target.x - pointer.point.x, y: target.y - pointer.point.y }, pointer.point);
  }

  /** Pulls the new anchor's handles once the pointer has left the press by more than 2 screen pixels. */
  function anchorDrag(offset: Point, from: Point): PenDrag {
    let pulled = false;
    return {
      move(pointer) {
        const open = path.peek();
        if (!open?.nodes?.length) return;
        if (!pulled && distance(pointer.point, from) <= 2 / scope.zoom()) return;
        pulled = true;
        const m = shapeMatrix(open);
        const nodes = open.nodes.map((node) => ({ ...node }));
        const last = nodes[nodes.length - 1];
        // The handle follows the pointer, moved by the offset between the placed anchor and the press.
        const to = { x: pointer.point.x + offset.x, y: pointer.point.y + offset.y };
        const handles = draggedHandles(applyMatrix(m, last), to, increment(pointer), pointer.alt);
        const updated: ContourPoint = { x: last.x, y: last.y, out: toPathLocal(open, handles.out!) };
        if (handles.in) updated.in = toPathLocal(open, handles.in);
        nodes[nodes.length - 1] = updated;
        setPath({ ...open, nodes });
      },
    };
  }

  function hoverMove(pointer: PenPointer): void {
    const open = path.peek() !== null;
    hover.value = open ? snap(pointer) : pointer.point;
    const selected = open || pointer.alt ? undefined : scope.selectedPath();
    const action = selected && scope.anchorsEditable(selected) ? penAnchorAction(selected, pointer.point, scope.zoom()) : null;
    const kind = action && action.kind !== 'blocked' ? action.kind : null;
    if (hoverAction.value !== kind) hoverAction.value = kind;
  }

  function cancel(): boolean {
    if (!path.peek()) return false;
    scope.cancelGesture();
    drop();
    return true;
  }

  function key(event: PenKey): boolean {
    const current = path.peek();
    if (!current) return false;
    if (event.ctrlKey || event.metaKey) {
      // The shortcut acts on what the finished path leaves.
      if (!['Control', 'Meta', 'Shift', 'Alt'].includes(event.key)) finish(false);
      return false;
    }
    if (event.key === 'Enter') {
      finish(false);
      return true;
    }
    if (event.key === 'Escape') return cancel();
    if ((event.key === 'Backspace' || event.key === 'Delete') && !scope.gestureActive()) {
      const nodes = current.nodes ?? [];
      if (continuation && nodes.length <= (continuation.initial.nodes?.length ?? 0)) {
        drop();
        scope.status(PEN_CONTINUATION_KEPT);
      } else if (nodes.length <= 1) {
        drop();
        scope.status(PEN_EMPTY_CANCELLED);
      } else {
        setPath({ ...current, nodes: nodes.slice(0, -1) });
        scope.status(PEN_LAST_REMOVED);
      }
      return true;
    }
    return false;
  }

  return {
    path,
    hover,
    hoverAction,
    shortcut,
    press,
    hoverMove,
    finish,
    continuePath,
    continuing: () => continuation !== null,
    key,
    cancel,
    checkContinuation,
  };
}
