// Artwork across the symbol timeline's frame range: the keys of the chosen
// tracks (the checked tracks, else the active layer) from the key held at
// From through Through, edited with the multi-frame operations on the
// temporary timeline project and written back without changing time.
import type { Point, Shape } from '../document/records';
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
import { fromSymbolTimelineProject, type SymbolTimelineDraft } from './symbolTimelineDraft';

export type RangeArtworkEdit =
  | { kind: 'move'; dx: number; dy: number }
  | { kind: 'transform'; degrees: number; percent: number; pivot: Point }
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
