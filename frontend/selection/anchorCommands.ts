// The anchor commands of the Subselection on an editor store: deleting and
// nudging picked anchors, smooth and corner anchors, inserting after the
// picked anchor, dissolving it, splitting, opening and closing a path, and
// joining two paths. Each is one labelled step through the edit pipeline;
// all are refused on a locked layer.
import { batch } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { dissolveNode, locateNode } from '../geometry/nodeEditing';
import { cutPathAt, joinPaths } from '../geometry/pathCutting';
import { dissolveRedundantFillNode, dissolveRedundantStrokeNode } from '../geometry/redundantAnchors';
import { vertexCount } from './anchorGeometry';
import { deletedAnchors, nudgedAnchors } from './anchorEditing';
import { convertAnchors, insertAnchor, nodeForm } from './nodeEdits';
import { nodeSelectionOf, nodeSetsOf, pickedAnchorCount } from './nodeSets';
import { editableInScope } from './selectionModel';
import { activeLayer, currentShapes, focusedShape, pickNodes, replaceShapes } from './subselectionTool';

export const DISSOLVE_REFUSED = 'This anchor cannot be removed without changing the curve. Artwork is unchanged.';
export const JOIN_NOT_ADJACENT = 'Join two adjacent paths in the current group.';
export const JOIN_MISMATCH = 'Join requires matching paint and affine bases with coincident endpoints.';
export const DISSOLVE_TOLERANCE_HINT = 'Dissolve removes a smooth anchor with up to 0.25 document pixels of curve deviation.';
export const DISSOLVE_SPLIT_HINT = 'Dissolve joins compatible split curves. Delete can reshape them.';

/** The active layer when it can be edited (visible and unlocked). */
function editableLayer(store: EditorStore): Layer | undefined {
  const layer = activeLayer(store);
  return layer && layer.visible && !layer.locked && layer.keys.length > 0 ? layer : undefined;
}

function picked(store: EditorStore) {
  return nodeSetsOf(store.state.nodeSelection.value);
}

/** The one picked anchor of the focused shape, when exactly one anchor is picked. */
function singleAnchor(store: EditorStore): { shape: Shape; index: number } | undefined {
  if (pickedAnchorCount(store.state.nodeSelection.value) !== 1) return undefined;
  const [[shapeId, [index]]] = [...picked(store)];
  const shape = currentShapes(store).find((candidate) => candidate.id === shapeId);
  return shape ? { shape, index } : undefined;
}

function edit(store: EditorStore, layer: Layer, label: string, change: (shapes: Shape[]) => void) {
  const frame = store.state.frame.value;
  return applyEdit(store, label, (draft: Project) => {
    const target = draft.layers.find((candidate) => candidate.id === layer.id);
    if (target) change(keyAtFrame(target, frame).shapes);
  });
}

/** Delete or Backspace with picked anchors: "Delete vector nodes". */
export function deleteSelectedNodes(store: EditorStore): boolean {
  const layer = editableLayer(store);
  const sets = picked(store);
  if (!layer || sets.size === 0) return false;
  let edited: Shape[];
  try {
    edited = deletedAnchors(currentShapes(store), sets);
  } catch (error) {
    showNotice(store, (error as Error).message);
    return false;
  }
  const applied = applyEdit(store, 'Delete vector nodes', replaceShapes(layer.id, store.state.frame.value, edited, true));
  if (applied) pickNodes(store, null);
  return applied !== undefined;
}

/** An arrow key with picked anchors: "Nudge vector nodes" by (dx, dy) stage units. */
export function nudgeSelectedNodes(store: EditorStore, dx: number, dy: number): boolean {
  const layer = editableLayer(store);
  const sets = picked(store);
  if (!layer || sets.size === 0) return false;
  let edited: Shape[];
  try {
    edited = nudgedAnchors(currentShapes(store), sets, dx, dy);
  } catch (error) {
    showNotice(store, error as Error);
    return false;
  }
  return applyEdit(store, 'Nudge vector nodes', replaceShapes(layer.id, store.state.frame.value, edited, true)) !== undefined;
}

/** "Smooth selected anchors" / "Corner selected anchors" on every node set. */
export function convertSelectedAnchors(store: EditorStore, kind: 'smooth' | 'corner'): boolean {
  const layer = editableLayer(store);
  const sets = picked(store);
  if (!layer || sets.size === 0) return false;
  const edited: Shape[] = [];
  for (const [id, indices] of sets) {
    const shape = currentShapes(store).find((candidate) => candidate.id === id);
    const converted = shape && convertAnchors(shape, indices, kind);
    if (converted) edited.push(converted);
  }
  if (edited.length === 0) return false;
  return applyEdit(store, `Convert anchors to ${kind}`, replaceShapes(layer.id, store.state.frame.value, edited, true)) !== undefined;
}

/** "Insert anchor after selection": splits the segment after the one picked anchor at the position (percent). */
export function insertAnchorAfterSelection(store: EditorStore, position: number): boolean {
  const layer = editableLayer(store);
  const one = singleAnchor(store);
  if (!layer || !one || !(position > 0 && position < 100)) return false;
  if (vertexCount(one.shape) >= 100_000) return false;
  const inserted = insertAnchor(one.shape, one.index, position / 100);
  if (!inserted) return false;
  const applied = applyEdit(store, 'Insert Bezier anchor', replaceShapes(layer.id, store.state.frame.value, [inserted.shape], true));
  if (applied) pickNodes(store, nodeSelectionOf(new Map([[one.shape.id, [inserted.index]]]), one.shape.id, { index: inserted.index, part: 'anchor' }));
  return applied !== undefined;
}

function insideMotionSpan(layer: Layer, frame: number): boolean {
  const spans = [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])];
  return spans.some((span) => span.start <= frame && frame <= span.end);
}

/** Whether the approximate dissolve (within 0.25) applies: open unfilled paths, and filled shapes without stroke outside motion spans. */
export function approximateDissolveAllowed(shape: Shape, layer: Layer, frame: number): boolean {
  if (shape.kind === 'bezier' && shape.closed !== true && shape.fillEnabled === false) return true;
  return shape.fillEnabled !== false && shape.strokeWidth === 0 && !insideMotionSpan(layer, frame);
}

/** "Dissolve anchor": exactly when nothing changes, else within 0.25 when allowed, else the refusal in the status line. */
export function dissolveSelectedAnchor(store: EditorStore): boolean {
  const layer = editableLayer(store);
  const one = singleAnchor(store);
  if (!layer || !one) return false;
  const form = nodeForm(one.shape);
  if (!form) return false;
  const frame = store.state.frame.value;
  const exact = cloneJson(form);
  if (dissolveNode(exact, one.index)) {
    const applied = applyEdit(store, 'Dissolve redundant curve anchor', replaceShapes(layer.id, frame, [exact], true));
    if (applied) pickNodes(store, null);
    return applied !== undefined;
  }
  if (approximateDissolveAllowed(form, layer, frame)) {
    const stroke = cloneJson(form);
    let result: Shape | undefined;
    if (dissolveRedundantStrokeNode(stroke, one.index)) result = stroke;
    else result = dissolveRedundantFillNode(form, one.index)?.artwork;
    if (result) {
      const applied = applyEdit(store, 'Dissolve curve anchor', replaceShapes(layer.id, frame, [result], true));
      if (applied) pickNodes(store, null);
      return applied !== undefined;
    }
  }
  setStatus(store, DISSOLVE_REFUSED);
  return false;
}

/** The hint under the dissolve button for the focused shape. */
export function dissolveHint(store: EditorStore): string {
  const layer = activeLayer(store);
  const shape = focusedShape(store);
  return layer && shape && approximateDissolveAllowed(shape, layer, store.state.frame.value) ? DISSOLVE_TOLERANCE_HINT : DISSOLVE_SPLIT_HINT;
}

/** "Split path at anchor" on an object layer: the pieces replace the path and are selected. */
export function splitPathAtAnchor(store: EditorStore): boolean {
  const layer = editableLayer(store);
  const one = singleAnchor(store);
  if (!layer || layer.drawingMode === 'merge' || !one || one.shape.kind !== 'bezier') return false;
  const pieces = cutPathAt(one.shape, one.index);
  if (!pieces) return false;
  const applied = edit(store, layer, 'Split Bezier path', (shapes) => {
    const at = shapes.findIndex((shape) => shape.id === one.shape.id);
    if (at >= 0) shapes.splice(at, 1, ...pieces);
  });
  if (applied) setSelection(store, pieces.map((piece) => piece.id));
  return applied !== undefined;
}

/** "Open Bezier path" / "Close Bezier path" on the focused Bezier. */
export function setPathClosed(store: EditorStore, closed: boolean): boolean {
  const layer = editableLayer(store);
  const shape = focusedShape(store);
  if (!layer || !shape || shape.kind !== 'bezier' || (shape.closed === true) === closed) return false;
  const changed = cloneJson(shape);
  if (closed) changed.closed = true;
  else delete changed.closed;
  const applied = applyEdit(store, closed ? 'Close Bezier path' : 'Open Bezier path', replaceShapes(layer.id, store.state.frame.value, [changed], true));
  return applied !== undefined;
}

/** "Join Bezier endpoints": two selected editable paths next to each other in the stack become one. */
export function joinBezierEndpoints(store: EditorStore): boolean {
  const layer = editableLayer(store);
  if (!layer || layer.drawingMode === 'merge') return false;
  const shapes = currentShapes(store);
  const scope = store.state.groupScope.value;
  const selected = store.state.selection.value;
  const positions = selected.map((id) => shapes.findIndex((shape) => shape.id === id)).sort((a, b) => a - b);
  const adjacent =
    positions.length === 2 &&
    positions[0] >= 0 &&
    positions[1] === positions[0] + 1 &&
    positions.every((at) => editableInScope(shapes[at], scope) && shapes[at].kind === 'bezier');
  if (!adjacent) {
    setStatus(store, JOIN_NOT_ADJACENT);
    return false;
  }
  const [lower, upper] = positions.map((at) => shapes[at]);
  const joined = joinPaths(lower, upper);
  if (!joined) {
    setStatus(store, JOIN_MISMATCH);
    return false;
  }
  const applied = edit(store, layer, 'Join Bezier paths', (key) => {
    const at = key.findIndex((shape) => shape.id === lower.id);
    if (at >= 0 && key[at + 1]?.id === upper.id) key.splice(at, 2, joined);
  });
  if (applied) batch(() => setSelection(store, [joined.id]));
  return applied !== undefined;
}

/** The picked endpoint of an open Bezier on an object layer, which the Pen can continue from. */
export function continuableEndpoint(store: EditorStore): { shape: Shape; index: number } | undefined {
  const layer = editableLayer(store);
  const one = singleAnchor(store);
  if (!layer || layer.drawingMode === 'merge' || !one) return undefined;
  const nodes = one.shape.kind === 'bezier' && one.shape.closed !== true ? one.shape.nodes : undefined;
  return nodes && nodes.length >= 2 && (one.index === 0 || one.index === nodes.length - 1) ? one : undefined;
}

/** Whether the focused shape's anchors can be converted, split, opened or closed (for the strip's buttons). */
export function anchorCommandState(store: EditorStore) {
  const shape = focusedShape(store);
  const layer = activeLayer(store);
  const count = pickedAnchorCount(store.state.nodeSelection.value);
  const one = singleAnchor(store);
  const located = one ? locateNode(nodeForm(one.shape) ?? one.shape, one.index) : undefined;
  const objectLayer = layer?.drawingMode !== 'merge';
  return {
    count,
    locked: layer?.locked ?? true,
    bezier: shape?.kind === 'bezier',
    closed: shape?.closed === true,
    convertible: count > 0,
    insertable: located !== undefined && (located.closed || located.index < located.ring.length - 1),
    dissolvable: one !== undefined,
    splittable: objectLayer && one?.shape.kind === 'bezier' && located !== undefined && (located.closed || (located.index > 0 && located.index < located.ring.length - 1)),
  };
}
