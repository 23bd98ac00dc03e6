// Artwork across the symbol timeline's frame range: the keys of the chosen
// tracks (the checked tracks, else the active layer) from the key held at
// From through Through, edited with the multi-frame operations on the
// temporary timeline project and written back without changing time.
import { atan, atan2, cos, radians, sin, tan } from '../base/deterministicMath';
import type { Matrix, Point, Shape } from '../document/records';
import type { Box } from '../geometry/geometryTypes';
import {
  deleteMultiFrameArtwork,
  moveMultiFrameArtwork,
  multiFrameBounds,
  multiFrameToken,
  multiFrameUnits,
  pickMultiFrameArtwork,
  selectMultiFrameArea,
  transformMultiFrameArtwork,
  type MultiFrameSelection,
} from '../selection/multiFrameEditing';
import { rotationScaleAbout } from '../selection/multiFrameSession';
import type { SelectionMode } from '../selection/selectionModel';
import { type SymbolTimelineDraft } from './symbolTimelineDraft';
import { fromSymbolTimelineProject } from './symbolTimelineProject';

export type RangeArtworkEdit =
  | { kind: 'move'; dx: number; dy: number }
  | { kind: 'transform'; degrees: number; percent: number; pivot: Point }
  | { kind: 'matrix'; matrix: Matrix }
  | { kind: 'delete' };

/** The checked tracks, else the active layer. */
export function rangeTracks(editor: SymbolTimelineDraft): string[] {
  const { tracks, layer } = editor.view.value;
  return tracks.length > 0 ? [...tracks] : [layer];
}

function scope(editor: SymbolTimelineDraft) {
  const { from, through } = editor.view.value;
  return { project: editor.project(), tracks: rangeTracks(editor), start: from - 1, end: through - 1 };
}

/**
 * Moves, transforms or deletes the selection in every key of the range; one
 * edit of the draft with the motion refresh. A transform that neither turns
 * nor scales leaves the draft as it is.
 */
export function editSymbolRangeArtwork(editor: SymbolTimelineDraft, edit: RangeArtworkEdit, selection: MultiFrameSelection): boolean {
  const { tracks, start, end } = scope(editor);
  return editor.editSymbolDraft((draft) => {
    const project = editor.project(draft);
    let edited;
    if (edit.kind === 'move') edited = moveMultiFrameArtwork(project, tracks, start, end, edit.dx, edit.dy, selection);
    else if (edit.kind === 'delete') edited = deleteMultiFrameArtwork(project, tracks, start, end, selection);
    else if (edit.kind === 'matrix') edited = transformMultiFrameArtwork(project, tracks, start, end, edit.matrix, selection);
    else if (edit.percent === 100 && edit.degrees % 360 === 0) return;
    else edited = transformMultiFrameArtwork(project, tracks, start, end, rotationScaleAbout(edit.pivot, edit.degrees, edit.percent), selection);
    return fromSymbolTimelineProject(draft, edited);
  });
}

/** Every shape of the keys in play, and the selected ones. */
export function rangeArtwork(editor: SymbolTimelineDraft, selection: MultiFrameSelection): { all: Shape[]; selected: Shape[] } {
  const { project, tracks, start, end } = scope(editor);
  const units = multiFrameUnits(project, tracks, start, end);
  const chosen = selection === null ? null : new Set(selection);
  const all: Shape[] = [];
  const selected: Shape[] = [];
  for (const unit of units) {
    for (const key of unit.keys) {
      for (const shape of key.shapes) {
        all.push(shape);
        if (chosen === null || chosen.has(multiFrameToken(unit.layerId, key.frame, shape.id))) selected.push(shape);
      }
    }
  }
  return { all, selected };
}

/** The bounds of the selection, or null when nothing is selected. */
export function rangeSelectionBounds(editor: SymbolTimelineDraft, selection: MultiFrameSelection): Box | null {
  const { project, tracks, start, end } = scope(editor);
  return multiFrameBounds(project, tracks, start, end, selection);
}

/** What the preview draws while range artwork is edited: every shape in play, the selected ones and their bounds; none when the range cannot be read. */
export function rangeArtworkParts(editor: SymbolTimelineDraft, selection: MultiFrameSelection): { all: Shape[]; selected: Shape[]; box: Box | null } | undefined {
  try {
    const { all, selected } = rangeArtwork(editor, selection);
    return { all, selected, box: rangeSelectionBounds(editor, selection) };
  } catch {
    return undefined;
  }
}

/** The centre of the selection's bounds, or null when nothing is selected. */
export function rangeSelectionCentre(editor: SymbolTimelineDraft, selection: MultiFrameSelection): Point | null {
  const box = rangeSelectionBounds(editor, selection);
  return box ? { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 } : null;
}

/** "Pick objects/groups": the topmost artwork under the point with its outer group; Alt cycles, Shift toggles. */
export function pickRangeArtwork(editor: SymbolTimelineDraft, hit: (shape: Shape) => boolean, selection: MultiFrameSelection, cycle: boolean, toggle: boolean): string[] {
  const { project, tracks, start, end } = scope(editor);
  const picked = pickMultiFrameArtwork(multiFrameUnits(project, tracks, start, end), hit, cycle ? selection : null, cycle) ?? [];
  if (!toggle) return picked;
  const current = new Set(selection ?? []);
  for (const token of picked) {
    if (current.has(token)) current.delete(token);
    else current.add(token);
  }
  return [...current];
}

/** "Marquee" and "Lasso": the artwork inside the polygon combined with the selection by mode. */
export function selectRangeArea(editor: SymbolTimelineDraft, points: readonly Point[], selection: MultiFrameSelection, mode: SelectionMode): string[] {
  const { project, tracks, start, end } = scope(editor);
  return selectMultiFrameArea(project, tracks, start, end, points, selection, mode);
}

export type HandleName = 'pivot' | 'nw' | 'ne' | 'se' | 'sw' | 'rotate' | 'skew-n' | 'skew-e' | 'skew-s' | 'skew-w';

/** A selection box and its pivot in symbol coordinates. */
export interface HandleBox {
  box: Box;
  pivot: Point;
}

/** The ten handles of the box: pivot, corners, rotate (24 / s above the top centre) and the edge midpoints. */
export function handlePositions(handles: HandleBox, s: number): [HandleName, Point][] {
  const { left, top, right, bottom } = handles.box;
  const cx = (left + right) / 2;
  const cy = (top + bottom) / 2;
  return [
    ['pivot', handles.pivot],
    ['nw', { x: left, y: top }],
    ['ne', { x: right, y: top }],
    ['se', { x: right, y: bottom }],
    ['sw', { x: left, y: bottom }],
    ['rotate', { x: cx, y: top - 24 / s }],
    ['skew-n', { x: cx, y: top }],
    ['skew-e', { x: right, y: cy }],
    ['skew-s', { x: cx, y: bottom }],
    ['skew-w', { x: left, y: cy }],
  ];
}

/** The handle within 8 / s of the point, the pivot first. */
export function handleAt(handles: HandleBox, s: number, point: Point): HandleName | undefined {
  const reach = 8 / s;
  return handlePositions(handles, s).find(([, at]) => Math.abs(at.x - point.x) <= reach && Math.abs(at.y - point.y) <= reach)?.[0];
}

const SNAP = radians(15);
const snap = (angle: number) => Math.round(angle / SNAP) * SNAP;

/**
 * The matrix of a handle drag from `from` to `to`. Corners scale from the
 * opposite corner (Alt: about the pivot; Shift keeps proportions), the rotate
 * handle turns about the pivot, edge midpoints skew parallel to their edge
 * from the opposite edge (Shift snaps angles to 15 degrees). The pivot
 * handle moves no artwork and answers the identity.
 */
export function handleDragMatrix(handle: HandleName, handles: HandleBox, from: Point, to: Point, shift: boolean, alt: boolean): Matrix {
  const { left, top, right, bottom } = handles.box;
  const pivot = handles.pivot;
  if (handle === 'rotate') {
    let angle = atan2(to.y - pivot.y, to.x - pivot.x) - atan2(from.y - pivot.y, from.x - pivot.x);
    if (shift) angle = snap(angle);
    const c = cos(angle);
    const sn = sin(angle);
    return [c, sn, -sn, c, pivot.x - c * pivot.x + sn * pivot.y, pivot.y - sn * pivot.x - c * pivot.y];
  }
  if (handle === 'nw' || handle === 'ne' || handle === 'se' || handle === 'sw') {
    const anchor = alt
      ? pivot
      : { x: handle === 'nw' || handle === 'sw' ? right : left, y: handle === 'nw' || handle === 'ne' ? bottom : top };
    const ratio = (a: number, b: number) => (Math.abs(b) < 1e-12 ? 1 : a / b);
    let sx = ratio(to.x - anchor.x, from.x - anchor.x);
    let sy = ratio(to.y - anchor.y, from.y - anchor.y);
    if (shift) {
      const k = Math.abs(sx) >= Math.abs(sy) ? sx : sy;
      sx = k;
      sy = k;
    }
    return [sx, 0, 0, sy, anchor.x - sx * anchor.x, anchor.y - sy * anchor.y];
  }
  if (handle === 'skew-n' || handle === 'skew-s') {
    const anchorY = handle === 'skew-n' ? bottom : top;
    const height = (handle === 'skew-n' ? top : bottom) - anchorY;
    let angle = Math.abs(height) < 1e-12 ? 0 : atan((to.x - from.x) / height);
    if (shift) angle = snap(angle);
    const k = tan(angle);
    return [1, 0, k, 1, -k * anchorY, 0];
  }
  if (handle === 'skew-e' || handle === 'skew-w') {
    const anchorX = handle === 'skew-e' ? left : right;
    const width = (handle === 'skew-e' ? right : left) - anchorX;
    let angle = Math.abs(width) < 1e-12 ? 0 : atan((to.y - from.y) / width);
    if (shift) angle = snap(angle);
    const k = tan(angle);
    return [1, k, 0, 1, 0, -k * anchorX];
  }
  return [1, 0, 0, 1, 0, 0];
}

/** The pivot dragged to the point; Shift keeps it on the axis of the larger movement. */
export function draggedPivot(pivot: Point, from: Point, to: Point, shift: boolean): Point {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (!shift) return { x: pivot.x + dx, y: pivot.y + dy };
  return Math.abs(dx) >= Math.abs(dy) ? { x: pivot.x + dx, y: pivot.y } : { x: pivot.x, y: pivot.y + dy };
}
