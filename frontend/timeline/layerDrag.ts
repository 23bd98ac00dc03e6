// Dragging layer and folder rows: where a drop lands (inside a folder or a
// mask group, above or below a layer), the row that shows the marker, the
// automatic scroll near the list's edges, and the drop itself, which proves
// the document unchanged since the drag started.
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import { contentStamp } from '../base/plainData';
import { LIVE_VIEW_READ_ONLY, applyEdit } from '../document/editPipeline';
import { setActiveLayer, showNotice } from '../document/editorView';
import { moveLayerToFolder, updateFolder } from './folders';
import { moveLayer, type LayerEdge } from './layerOperations';
import { maskGroupOf, moveLayerIntoMask } from './layerRoles';

/** How far, in CSS pixels, a pressed row must travel before the press becomes a drag. */
export const LAYER_DRAG_THRESHOLD = 4;

/** Whether a press on a row has travelled far enough to become a drag (a shorter move stays a click). */
export function layerDragStarts(start: { x: number; y: number }, now: { x: number; y: number }): boolean {
  const dx = now.x - start.x;
  const dy = now.y - start.y;
  return dx * dx + dy * dy >= LAYER_DRAG_THRESHOLD * LAYER_DRAG_THRESHOLD;
}

export interface LayerDrag {
  kind: 'layer' | 'folder';
  id: string;
  document: Project;
  revision: number;
  historyRevision: number;
  order: string;
}

/** The row under the pointer: a layer id or "folder:" + a folder id, with the pointer's height inside it. */
export interface RowTarget {
  rowId: string;
  /** Pointer y minus the row's top, in pixels; below 0 or past the height means outside the row. */
  offset: number;
  height: number;
}

export type LayerDrop =
  | { kind: 'folder'; folderId: string; markerRowId: string }
  | { kind: 'mask'; maskLayerId: string; markerRowId: string }
  | { kind: 'edge'; targetId: string; edge: LayerEdge; markerRowId: string };

/** The marker class of the row a drop shows on. */
export function dropMarkerClass(drop: LayerDrop): string {
  return drop.kind === 'edge' ? `layer-drop-${drop.edge}` : 'layer-drop-inside';
}

const orderOf = (project: Project) => project.layers.map((layer) => layer.id).join('\n');

/**
 * Starts a drag of a layer or folder row; none while another operation works,
 * and while a symbol is edited neither folder rows nor its base layer move.
 */
export function beginLayerDrag(store: EditorStore, kind: 'layer' | 'folder', id: string, symbolBaseLayerId?: string): LayerDrag | null {
  const state = store.state;
  if (state.busy.value !== '' || state.gesture.value) return null;
  if (symbolBaseLayerId !== undefined && (kind === 'folder' || id === symbolBaseLayerId)) return null;
  const document = state.document.value;
  return { kind, id, document, revision: state.revision.value, historyRevision: state.historyRevision.value, order: orderOf(document) };
}

/** Where a drag would drop over a row, or nothing. */
export function layerDropAt(project: Project, drag: Pick<LayerDrag, 'kind' | 'id'>, target: RowTarget, symbolBaseLayerId?: string): LayerDrop | null {
  if (target.rowId.startsWith('folder:')) {
    const folderId = target.rowId.slice('folder:'.length);
    if (drag.kind === 'folder' && drag.id === folderId) return null;
    return { kind: 'folder', folderId, markerRowId: target.rowId };
  }
  if (drag.kind === 'folder') return null;
  const group = maskGroupOf(project, target.rowId);
  const inside = target.offset < 0 || target.offset > target.height || (target.offset >= 6 && target.offset <= target.height - 6);
  if (group && inside && drag.id !== group.maskLayerId) return { kind: 'mask', maskLayerId: group.maskLayerId, markerRowId: target.rowId };
  let edge: LayerEdge = target.offset < target.height / 2 ? 'above' : 'below';
  let markerRowId = target.rowId;
  if (group && group !== maskGroupOf(project, drag.id)) {
    markerRowId = edge === 'above' ? group.maskLayerId : group.layerIds[0];
  }
  if (symbolBaseLayerId !== undefined && markerRowId === symbolBaseLayerId && edge === 'below') edge = 'above';
  return { kind: 'edge', targetId: target.rowId, edge, markerRowId };
}

/** The pointer offsets of a row's upper edge, middle and lower edge, as the keyboard steps through them. */
const KEYBOARD_OFFSETS = [2, 14, 26];
const KEYBOARD_ROW_HEIGHT = 28;

/** Where a drop lands: the folder, the mask group, or the edge of the row that shows the marker. */
function dropPlace(drop: LayerDrop): string {
  if (drop.kind === 'folder') return `folder ${drop.folderId}`;
  if (drop.kind === 'mask') return `mask ${drop.maskLayerId}`;
  return `${drop.edge} ${drop.markerRowId}`;
}

/**
 * The drops a keyboard drag steps through, top to bottom: for each row the
 * drops of its upper edge, middle and lower edge, each once, leaving out the
 * dragged row itself (and a dragged mask layer's own group).
 */
export function keyboardDrops(project: Project, rows: readonly { id: string }[], drag: Pick<LayerDrag, 'kind' | 'id'>, symbolBaseLayerId?: string): LayerDrop[] {
  const own = drag.kind === 'folder' ? `folder:${drag.id}` : drag.id;
  const group = drag.kind === 'layer' ? maskGroupOf(project, drag.id) : undefined;
  const moving = new Set(group && group.maskLayerId === drag.id ? [group.maskLayerId, ...group.layerIds] : [own]);
  const drops: LayerDrop[] = [];
  const places = new Set<string>();
  for (const row of rows) {
    if (moving.has(row.id)) continue;
    for (const offset of KEYBOARD_OFFSETS) {
      const drop = layerDropAt(project, drag, { rowId: row.id, offset, height: KEYBOARD_ROW_HEIGHT }, symbolBaseLayerId);
      if (!drop || places.has(dropPlace(drop))) continue;
      places.add(dropPlace(drop));
      drops.push(drop);
    }
  }
  return drops;
}

/** Whether a drop would change the document; a refused drop counts as a change, so that its refusal can be shown. */
function dropChanges(project: Project, drag: Pick<LayerDrag, 'kind' | 'id'>, drop: LayerDrop, symbolBaseLayerId?: string): boolean {
  try {
    return dropCandidate(project, drag, drop, symbolBaseLayerId).candidate !== project;
  } catch {
    return true;
  }
}

/**
 * The next place of a keyboard drag, one step up or down from the drop its
 * marker shows (or, at the start, from the dragged row), passing over places
 * where the drop would change nothing; the same drop at either end.
 */
export function stepKeyboardDrop(
  project: Project,
  rows: readonly { id: string }[],
  drag: Pick<LayerDrag, 'kind' | 'id'>,
  current: LayerDrop | null,
  direction: -1 | 1,
  symbolBaseLayerId?: string,
): LayerDrop | null {
  const drops = keyboardDrops(project, rows, drag, symbolBaseLayerId);
  const rowIndex = new Map(rows.map((row, index) => [row.id, index]));
  const own = rowIndex.get(drag.kind === 'folder' ? `folder:${drag.id}` : drag.id) ?? 0;
  const known = current ? drops.findIndex((drop) => dropPlace(drop) === dropPlace(current)) : -1;
  let index = known + direction;
  if (known < 0) {
    // From the dragged row: the first place past it in the direction of the step.
    const beyond = (drop: LayerDrop) => ((rowIndex.get(drop.markerRowId) ?? 0) - own) * direction > 0;
    index = direction > 0 ? drops.findIndex(beyond) : drops.length - 1 - [...drops].reverse().findIndex(beyond);
    if (!drops.some(beyond)) return current;
  }
  for (; index >= 0 && index < drops.length; index += direction) {
    if (dropChanges(project, drag, drops[index], symbolBaseLayerId)) return drops[index];
  }
  return current;
}

/** The words a screen reader hears for a drop: where the dragged row would go. */
export function dropDescription(project: Project, drop: LayerDrop): string {
  const layerName = (id: string) => project.layers.find((layer) => layer.id === id)?.name ?? id;
  if (drop.kind === 'folder') return `Inside folder ${(project.folders ?? []).find((folder) => folder.id === drop.folderId)?.name ?? drop.folderId}`;
  if (drop.kind === 'mask') return `Inside the mask group of ${layerName(drop.maskLayerId)}`;
  return `${drop.edge === 'above' ? 'Above' : 'Below'} ${layerName(drop.markerRowId)}`;
}

/** Rows scroll by one (-1 up, +1 down) within 38 pixels of the list's top or 14 of its bottom, at most every 100 ms. */
export function autoScrollStep(pointerY: number, listTop: number, listBottom: number, now: number, lastScroll: number): -1 | 0 | 1 {
  if (now - lastScroll < 100) return 0;
  if (pointerY < listTop + 38) return -1;
  if (pointerY > listBottom - 14) return 1;
  return 0;
}

export const LAYER_DRAG_MESSAGES = {
  order: 'Layer order changed. Drag the layer again.',
  source: 'Layer source changed. Drag the layer again.',
  snapshot: 'Layer snapshot changed. Drag the layer again.',
  candidate: 'Layer order candidate changed. Drag it again.',
} as const;

/** The sentence of a drag whose source changed before the drop, or ''. */
export function staleDragMessage(store: EditorStore, drag: LayerDrag): string {
  const state = store.state;
  const document = state.document.value;
  const present = drag.kind === 'layer' ? document.layers.some((layer) => layer.id === drag.id) : (document.folders ?? []).some((folder) => folder.id === drag.id);
  if (!present) return LAYER_DRAG_MESSAGES.source;
  if (orderOf(document) !== drag.order) return LAYER_DRAG_MESSAGES.order;
  if (document !== drag.document || state.revision.value !== drag.revision || state.historyRevision.value !== drag.historyRevision) {
    return LAYER_DRAG_MESSAGES.snapshot;
  }
  return '';
}

/** A drop prepared on the drag's document: the edit's label, the document it publishes and that document's stamp. */
export interface PreparedLayerDrop {
  drag: LayerDrag;
  label: string;
  candidate: Project;
  stamp: string;
  /** The layer that becomes current once the drop is published. */
  currentLayerId?: string;
}

/**
 * Prepares a drop on the document the drag started from: into a folder
 * ("Move into folder"), into a mask group ("Edit layer properties") or above
 * or below a layer ("Reorder layers"). Throws the sentence of a stale drag or
 * of the refused operation.
 */
export function prepareLayerDrop(store: EditorStore, drag: LayerDrag, drop: LayerDrop, symbolBaseLayerId?: string): PreparedLayerDrop {
  const stale = staleDragMessage(store, drag);
  if (stale !== '') throw new Error(stale);
  const { label, candidate } = dropCandidate(drag.document, drag, drop, symbolBaseLayerId);
  return { drag, label, candidate, stamp: contentStamp(candidate), currentLayerId: drag.kind === 'layer' ? drag.id : undefined };
}

/** The document a drop leads to with its undo label; the same document when it changes nothing. Throws a refusal. */
export function dropCandidate(source: Project, drag: Pick<LayerDrag, 'kind' | 'id'>, drop: LayerDrop, symbolBaseLayerId?: string): { label: string; candidate: Project } {
  if (drag.kind === 'folder') {
    // A folder row only drops on another folder row.
    const folder = (source.folders ?? []).find((entry) => entry.id === drag.id);
    return { label: 'Move into folder', candidate: drop.kind === 'folder' && folder ? updateFolder(source, drag.id, folder.name, drop.folderId) : source };
  }
  if (drop.kind === 'folder') return { label: 'Move into folder', candidate: moveLayerToFolder(source, drag.id, drop.folderId) };
  if (drop.kind === 'mask') return { label: 'Edit layer properties', candidate: moveLayerIntoMask(source, drop.maskLayerId, drag.id, symbolBaseLayerId) };
  return { label: 'Reorder layers', candidate: moveLayer(source, drag.id, drop.targetId, drop.edge) };
}

/**
 * Publishes a prepared drop as one undo step once the document, its history
 * and revision are still those the drag started from and the candidate is
 * still the one prepared; answers whether it was published.
 */
export function publishLayerDrop(store: EditorStore, prepared: PreparedLayerDrop): boolean {
  const stale = staleDragMessage(store, prepared.drag);
  if (stale !== '') throw new Error(stale);
  if (contentStamp(prepared.candidate) !== prepared.stamp) throw new Error(LAYER_DRAG_MESSAGES.candidate);
  if (prepared.candidate === prepared.drag.document) return false;
  // While live sampled artwork shows, layers are only added, renamed or toggled.
  if (store.state.liveMotionView.value) {
    showNotice(store, LIVE_VIEW_READ_ONLY);
    return false;
  }
  const revision = store.state.revision.value;
  applyEdit(store, prepared.label, () => prepared.candidate, true);
  if (store.state.revision.value === revision) return false;
  if (prepared.currentLayerId !== undefined) setActiveLayer(store, prepared.currentLayerId);
  return true;
}

/** Drops a drag: prepares it on the drag's document, re-checks and publishes it; a refusal shows its sentence. */
export function dropLayer(store: EditorStore, drag: LayerDrag, drop: LayerDrop, symbolBaseLayerId?: string): boolean {
  try {
    return publishLayerDrop(store, prepareLayerDrop(store, drag, drop, symbolBaseLayerId));
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  }
}
