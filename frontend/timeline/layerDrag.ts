// Dragging layer and folder rows: where a drop lands (inside a folder or a
// mask group, above or below a layer), the row that shows the marker, the
// automatic scroll near the list's edges, and the drop itself, which proves
// the document unchanged since the drag started.
import type { EditorStore } from '../document/editorStore';
import type { Project } from '../document/records';
import type { UndoHistory } from '../document/undoHistory';
import type { LayerEdge } from './layerOperations';
import { maskGroupOf } from './layerRoles';
import { moveFolderIntoFolderEdit, moveLayerIntoMaskEdit, moveLayerToFolderEdit, reorderLayersEdit } from './timelineEdits';
import { showNotice } from '../document/editorView';

export const LAYER_DRAG_TYPE = 'application/x-tavrin-layer';

export interface LayerDrag {
  kind: 'layer' | 'folder';
  id: string;
  document: Project;
  revision: number;
  history: UndoHistory;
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
  return { kind, id, document, revision: state.revision.value, history: state.history.value, order: orderOf(document) };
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

/** Rows scroll by one (-1 up, +1 down) within 38 pixels of the list's top or 14 of its bottom, at most every 100 ms. */
export function autoScrollStep(pointerY: number, listTop: number, listBottom: number, now: number, lastScroll: number): -1 | 0 | 1 {
  if (now - lastScroll < 100) return 0;
  if (pointerY < listTop + 38) return -1;
  if (pointerY > listBottom - 14) return 1;
  return 0;
}

/** The sentence of a drag whose source changed before the drop, or ''. */
export function staleDragMessage(store: EditorStore, drag: LayerDrag): string {
  const state = store.state;
  const document = state.document.value;
  if (drag.kind === 'layer' && !document.layers.some((layer) => layer.id === drag.id)) return 'Layer source changed. Drag the layer again.';
  if (orderOf(document) !== drag.order) return 'Layer order changed. Drag the layer again.';
  if (document !== drag.document || state.revision.value !== drag.revision || state.history.value !== drag.history) {
    return 'Layer snapshot changed. Drag the layer again.';
  }
  return '';
}

/** Drops a drag: into a folder, into a mask group, or above or below a layer; the dragged layer becomes current. */
export function dropLayer(store: EditorStore, drag: LayerDrag, drop: LayerDrop): void {
  const stale = staleDragMessage(store, drag);
  if (stale !== '') {
    showNotice(store, new Error(stale));
    return;
  }
  if (drag.kind === 'folder') {
    if (drop.kind === 'folder') moveFolderIntoFolderEdit(store, drag.id, drop.folderId);
    return;
  }
  if (drop.kind === 'folder') moveLayerToFolderEdit(store, drag.id, drop.folderId, true);
  else if (drop.kind === 'mask') moveLayerIntoMaskEdit(store, drop.maskLayerId, drag.id);
  else reorderLayersEdit(store, drag.id, drop.targetId, drop.edge);
}
