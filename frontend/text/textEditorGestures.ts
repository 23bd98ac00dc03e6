// The pointer in the on-canvas text editor. A press outside the box finishes
// the session; a press on a corner starts a resize that sets the wrap width
// (a double click on a corner toggles wrapping); elsewhere a press places the
// caret (Shift extends the selection), a double click selects a word and a
// triple click a paragraph, and a drag extends the selection. A resize is one
// undo step, and one that ends where it began leaves no step.
import type { Point } from '../document/records';
import { hypot } from '../base/deterministicMath';
import { paragraphRangeAt, resizedTextShape, toggledWrap } from './textEditorModel';
import { cornerAt, editingBoxWidth, editorPlacement, linearScale, measuringContext, textOffsetAt, toShapePoint } from './textEditorGeometry';
import { cancelGesture, finish, publish, syncArea, type ResizeGesture, type TextEditorSession } from './textEditorSession';

export const RESIZE_CAPTURE_CHANGED = 'Original text or view changed before resize capture.';
export const RESIZE_TEXT_CHANGED = 'Text changed during resizing; the resize was cancelled.';
export const RESIZE_VIEW_CHANGED = 'Text view changed; the resize was cancelled.';
const HANDLE_PIXELS = 7;

/** The region point of a pointer event. */
function regionPoint(session: TextEditorSession, event: { clientX: number; clientY: number }): Point {
  const box = session.region.current!.getBoundingClientRect();
  return { x: event.clientX - box.left, y: event.clientY - box.top };
}

/** Starts a corner resize, unless the text or view changed while its state was taken. */
function startResize(session: TextEditorSession, event: PointerEvent, corner: ResizeGesture['corner'], local: Point): void {
  const { model, latest, region } = session;
  const view = JSON.stringify(latest.current.view);
  const box = JSON.stringify(region.current!.getBoundingClientRect());
  const original = model.shape;
  const json = JSON.stringify(original);
  const revision = model.revision;
  const undo = [...model.undoStack];
  const redo = [...model.redoStack];
  model.undoStack.push(model.snapshot());
  if (
    model.shape !== original ||
    JSON.stringify(model.shape) !== json ||
    model.revision !== revision ||
    JSON.stringify(latest.current.view) !== view ||
    JSON.stringify(region.current!.getBoundingClientRect()) !== box
  ) {
    model.undoStack = undo;
    model.fail(new Error(RESIZE_CAPTURE_CHANGED));
    return;
  }
  session.gesture = { kind: 'resize', pointerId: event.pointerId, corner, original, json, revision, undo, redo, view, box, press: local, changed: false };
  model.gesture = true;
  region.current!.setPointerCapture?.(event.pointerId);
}

/** Fits the box to the pointer's horizontal move from the press; a change of text or view cancels the resize. */
function moveResize(session: TextEditorSession, active: ResizeGesture, event: PointerEvent): void {
  const { model, latest } = session;
  if (model.revision !== active.revision) {
    cancelGesture(session, false);
    model.fail(new Error(RESIZE_TEXT_CHANGED));
    return;
  }
  if (JSON.stringify(latest.current.view) !== active.view || JSON.stringify(session.region.current!.getBoundingClientRect()) !== active.box) {
    cancelGesture(session, true);
    model.fail(new Error(RESIZE_VIEW_CHANGED));
    return;
  }
  const local = toShapePoint(latest.current.view, active.original, regionPoint(session, event));
  const d = local.x - active.press.x;
  const corner = active.corner.endsWith('left') ? 'left' : 'right';
  const next = Math.abs(d) < 1e-7 ? active.original : resizedTextShape(active.original, corner, d);
  const fitted = next === active.original ? next : model.operations.fitTextBox(measuringContext(), next);
  model.shape = fitted;
  model.revision += 1;
  active.revision = model.revision;
  active.changed = fitted !== active.original;
  publish(session);
}

export function pointerDown(session: TextEditorSession, event: PointerEvent): void {
  const { model, latest } = session;
  if (!event.isPrimary || event.button !== 0 || event.pointerType === 'touch' || session.gesture) return;
  const point = regionPoint(session, event);
  const local = toShapePoint(latest.current.view, model.shape, point);
  const radius = HANDLE_PIXELS / linearScale(editorPlacement(latest.current.view, model.shape));
  const w = editingBoxWidth(latest.current.creating, model.shape);
  const h = model.shape.height;
  const outside = local.x < -radius || local.y < -radius || local.x > w + radius || local.y > h + radius;
  // The text area keeps the focus, so a composition in progress goes on.
  event.preventDefault();
  if (outside) {
    event.stopPropagation();
    if (finish(session)) latest.current.outside?.(event);
    return;
  }
  if (model.composing) return;
  const now = event.timeStamp;
  const clicks = session.clicks;
  const repeat = now - clicks.time < 500 && hypot(point.x - clicks.x, point.y - clicks.y) < 5;
  session.clicks = { count: repeat ? clicks.count + 1 : 1, time: now, x: point.x, y: point.y };
  const count = session.clicks.count;
  session.area.current!.focus({ preventScroll: true });
  const corner = cornerAt(editingBoxWidth(latest.current.creating, model.shape), model.shape.height, local, radius);
  try {
    if (corner && count === 2) {
      model.reshape(toggledWrap(model.shape));
      syncArea(session);
      return;
    }
    if (corner) {
      startResize(session, event, corner, local);
      return;
    }
    const offset = textOffsetAt(model.operations, model.shape, local);
    if (count === 2 || count >= 3) {
      const range = count === 2 ? model.operations.wordRangeAt(model.content, offset) : paragraphRangeAt(model.content, offset);
      model.select(range.start, range.end, 'forward');
      syncArea(session);
      return;
    }
    if (event.shiftKey) model.moveFocus(offset, true);
    else model.select(offset, offset, 'none');
    syncArea(session);
    session.gesture = { kind: 'select', pointerId: event.pointerId, anchor: event.shiftKey ? (model.direction === 'backward' ? model.end : model.start) : offset };
    model.gesture = true;
    session.region.current!.setPointerCapture?.(event.pointerId);
  } catch (failure) {
    model.fail(failure);
  }
}

/** The running gesture of the event's pointer, if any. */
const gestureOf = (session: TextEditorSession, event: PointerEvent) => (session.gesture?.pointerId === event.pointerId ? session.gesture : null);

export function pointerMove(session: TextEditorSession, event: PointerEvent): void {
  const { model } = session;
  const active = gestureOf(session, event);
  if (!active) return;
  try {
    if (active.kind === 'resize') {
      moveResize(session, active, event);
      return;
    }
    const offset = textOffsetAt(model.operations, model.shape, toShapePoint(session.latest.current.view, model.shape, regionPoint(session, event)));
    if (offset < active.anchor) model.select(offset, active.anchor, 'backward');
    else model.select(active.anchor, offset, offset === active.anchor ? 'none' : 'forward');
    syncArea(session);
  } catch (failure) {
    model.fail(failure);
  }
}

export function pointerUp(session: TextEditorSession, event: PointerEvent): void {
  const { model } = session;
  const active = gestureOf(session, event);
  if (!active) return;
  session.gesture = null;
  model.gesture = false;
  if (active.kind === 'resize') {
    if (JSON.stringify(model.shape) === active.json) {
      // No net change: the pushed snapshot is dropped.
      model.undoStack = active.undo;
      model.shape = active.original;
    } else {
      model.redoStack = [];
      model.restartGrouping();
    }
  }
}

export function pointerCancel(session: TextEditorSession, event: PointerEvent): void {
  const active = gestureOf(session, event);
  if (!active) return;
  if (active.kind === 'resize') {
    const further = session.model.revision !== active.revision;
    cancelGesture(session, !further);
  } else {
    session.gesture = null;
    session.model.gesture = false;
  }
}
