// The pointer gestures over the symbol timeline preview while artwork across
// the frame range is edited: where a press lands in symbol units, how a
// move, handle or area gesture follows the pointer, and what its release
// asks of the range artwork.
import type { Point, Shape } from '../document/records';
import type { Box } from '../geometry/geometryTypes';
import type { SelectionMode } from '../selection/selectionModel';
import { transformedCopies } from '../selection/selectionTransform';
import { draggedPivot, handleAt, handleDragMatrix, type HandleBox, type HandleName, type RangeArtworkEdit } from './symbolRangeArtwork';

export type RangeGesture =
  | { kind: 'move'; from: Point; to: Point; shift: boolean }
  | { kind: 'handle'; handle: HandleName; from: Point; to: Point; shift: boolean; alt: boolean }
  | { kind: 'area'; points: Point[]; marquee: boolean; mode: SelectionMode };

/** A lasso stops taking points at this many. */
export const LASSO_POINTS = 1024;

/** The preview's margin around the symbol's artwork, in canvas pixels. */
const PREVIEW_MARGIN = 20;

/** A pointer position in symbol units: the canvas box on screen is scaled to the canvas size, less the margin, over the preview scale. */
export function previewPointAt(rect: { left: number; top: number; width: number; height: number }, canvas: { width: number; height: number }, scale: number, clientX: number, clientY: number): Point {
  return {
    x: (((clientX - rect.left) * canvas.width) / rect.width - PREVIEW_MARGIN) / scale,
    y: (((clientY - rect.top) * canvas.height) / rect.height - PREVIEW_MARGIN) / scale,
  };
}

/** Shift adds, Alt subtracts, both intersect; a plain area replaces the selection. */
export function areaSelectionMode(shift: boolean, alt: boolean): SelectionMode {
  return shift && alt ? 'intersect' : shift ? 'add' : alt ? 'subtract' : 'replace';
}

/** The gesture a press of the move, marquee or lasso action starts at a point. */
export function rangeGestureStart(action: 'move' | 'marquee' | 'lasso', point: Point, shift: boolean, alt: boolean): RangeGesture {
  if (action === 'move') return { kind: 'move', from: point, to: point, shift };
  return { kind: 'area', points: [point], marquee: action === 'marquee', mode: areaSelectionMode(shift, alt) };
}

/**
 * What a primary press on the preview starts: a drag of the shown handle
 * within reach, else "pick" for the pick action, else the action's gesture.
 */
export function rangePress(
  action: 'move' | 'pick' | 'marquee' | 'lasso',
  handles: HandleBox | undefined,
  scale: number,
  point: Point,
  shift: boolean,
  alt: boolean,
): RangeGesture | 'pick' {
  const handle = handles ? handleAt(handles, scale, point) : undefined;
  if (handle) return { kind: 'handle', handle, from: point, to: point, shift, alt };
  if (action === 'pick') return 'pick';
  return rangeGestureStart(action, point, shift, alt);
}

/**
 * The gesture after the pointer moved to a point: a handle follows it with the current modifiers; a move follows it,
 * kept on the axis of the larger movement with Shift; a marquee spans the press and the point; a lasso adds the point
 * until it holds LASSO_POINTS.
 */
export function rangeGestureTo(gesture: RangeGesture, point: Point, shift: boolean, alt: boolean): RangeGesture {
  if (gesture.kind === 'handle') return { ...gesture, to: point, shift, alt };
  if (gesture.kind === 'move') {
    let to = point;
    if (shift) {
      const dx = point.x - gesture.from.x;
      const dy = point.y - gesture.from.y;
      to = Math.abs(dx) >= Math.abs(dy) ? { x: point.x, y: gesture.from.y } : { x: gesture.from.x, y: point.y };
    }
    return { ...gesture, to };
  }
  if (gesture.marquee) {
    const from = gesture.points[0];
    return { ...gesture, points: [from, { x: point.x, y: from.y }, point, { x: from.x, y: point.y }] };
  }
  if (gesture.points.length < LASSO_POINTS) return { ...gesture, points: [...gesture.points, point] };
  return gesture;
}

/** What a release asks for: a new pivot, an edit of the range artwork, an area selection, or nothing. */
export type RangeRelease = { kind: 'pivot'; pivot: Point } | { kind: 'edit'; edit: RangeArtworkEdit } | { kind: 'select'; points: Point[]; mode: SelectionMode } | null;

/** The release of a gesture over the selection's box (null when nothing is selected) and pivot; a drag that did not move edits nothing. */
export function rangeGestureRelease(gesture: RangeGesture, box: Box | null | undefined, pivot: Point): RangeRelease {
  if (gesture.kind === 'handle') {
    if (gesture.handle === 'pivot') return { kind: 'pivot', pivot: draggedPivot(pivot, gesture.from, gesture.to, gesture.shift) };
    if (!box || (gesture.from.x === gesture.to.x && gesture.from.y === gesture.to.y)) return null;
    return { kind: 'edit', edit: { kind: 'matrix', matrix: handleDragMatrix(gesture.handle, { box, pivot }, gesture.from, gesture.to, gesture.shift, gesture.alt) } };
  }
  if (gesture.kind === 'move') {
    const dx = gesture.to.x - gesture.from.x;
    const dy = gesture.to.y - gesture.from.y;
    return dx !== 0 || dy !== 0 ? { kind: 'edit', edit: { kind: 'move', dx, dy } } : null;
  }
  return { kind: 'select', points: gesture.points, mode: gesture.mode };
}

/**
 * What the preview shows of the selected range artwork during a gesture: moved by a move's offset, transformed by a
 * handle drag over the selection's box (unchanged while the pending matrix is singular), and the pivot where a pivot
 * drag puts it.
 */
export function rangeGesturePreview(selected: readonly Shape[], box: Box | null | undefined, pivot: Point, gesture: RangeGesture | null): { selection: Shape[]; pivot: Point } {
  const offset = gesture?.kind === 'move' ? { x: gesture.to.x - gesture.from.x, y: gesture.to.y - gesture.from.y } : { x: 0, y: 0 };
  let selection = selected.map((shape) => ({ ...shape, x: shape.x + offset.x, y: shape.y + offset.y }));
  if (!box || gesture?.kind !== 'handle') return { selection, pivot };
  if (gesture.handle === 'pivot') return { selection, pivot: draggedPivot(pivot, gesture.from, gesture.to, gesture.shift) };
  try {
    selection = transformedCopies(selected, handleDragMatrix(gesture.handle, { box, pivot }, gesture.from, gesture.to, gesture.shift, gesture.alt));
  } catch {
    // A singular pending matrix shows the selection unchanged until the pointer moves on.
  }
  return { selection, pivot };
}
