// Transforms of the selection on the current layer as undoable edits: a
// matrix applied to the selected shapes (with the ink-stroke rule for
// scaling and skewing), moves and nudges (inserting a key on a frame that
// is not a keyframe), pivot edits, the numeric Transform fields and flips.
import { cloneJson } from '../base/plainData';
import { applyEdit, commitFloatingEdit, completeMergeEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { keyAtFrame } from '../document/project';
import { addTweenKey, newKeyJoinsTween } from '../timeline/keyframes';
import type { Layer, LayerKey, Matrix, Matrix2, Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { isInkStroke } from '../geometry/shapeFillRegions';
import { sampleEndpointSpans } from './liveSpanProof';
import { followJunctions, strokeJunctions, type StrokeJunction } from './strokeJunctions';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { fieldsChanged, flipMatrix, numericTransform, placementMatrix, placementOf, selectionPivot, type PlacementField, type TransformFields } from './transformBox';
import { floatPendingSelection } from './pendingMerges';
import { movedCopies, transformedCopies } from './artworkCopies';
import { paintRegionPivot, setPaintRegionPivot, transformPaintRegion } from './paintRegionSelection';
import { paintRegionOf, sameSelectionContext, selectionContextOf, type PaintRegion } from './selectionState';

/** The identity as the unskewed operation: ink strokes keep their own matrix while their points follow. */
export const STROKE_RULE: Matrix2 = [1, 0, 0, 1];

export const KEY_LOST_ARTWORK = 'The inserted key lost selected artwork.';
export const SELECTION_CHANGED = 'The original selection or timeline changed. Try moving again.';

/** Where the selection lives: the current layer, the key in effect at the frame and the selected shapes in stacking order. */
export interface SelectionPlace {
  layer: Layer;
  key: LayerKey;
  shapes: Shape[];
}

export function selectionPlace(project: Project, layerId: string, frame: number, ids: readonly string[]): SelectionPlace | null {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer || ids.length === 0) return null;
  const key = keyAtFrame(layer, frame);
  const wanted = new Set(ids);
  const shapes = key.shapes.filter((shape) => wanted.has(shape.id));
  return shapes.length > 0 ? { layer, key, shapes } : null;
}

/** The selection of a document tab, on a visible and unlocked layer. */
export function editableSelection(store: EditorStore): SelectionPlace | null {
  const state = store.state;
  const place = selectionPlace(state.document.value, state.activeLayerId.value, state.frame.value, state.selection.value);
  return place && place.layer.visible && !place.layer.locked ? place : null;
}

function draftLayer(document: Project, layerId: string): Layer {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  if (!layer) throw new Error(SELECTION_CHANGED);
  return layer;
}

export interface SelectionChange {
  layerId: string;
  frame: number;
  ids: readonly string[];
  /** Shapes to write in place of the selected ones, by id (their originals when absent). */
  replace?: (selected: Shape[]) => Shape[];
  /** Insert a key at the frame when it is not a keyframe (moves and nudges; any change where the key would join a tween). */
  insertKey?: boolean;
  /** Unselected shapes written in place by id: strokes whose joined ends follow the selection. */
  followers?: readonly Shape[];
}

/** The key at the frame; a new one when the frame is not a keyframe, attached to the tween it ends or continues. */
function keyOfChange(document: Project, layer: Layer, frame: number): LayerKey {
  return layer.keys.find((key) => key.frame === frame) ?? addTweenKey(document, layer, frame);
}

/**
 * Writes changed selected shapes into a draft document: on a merge layer the
 * selected shapes go to the top of the key; the selection of the key must
 * still be complete. Validates the document on merge layers and when live
 * motion or opacity bindings depend on the artwork, and samples the live
 * spans that start or end at the frame.
 */
export function writeSelection(document: Project, change: SelectionChange): void {
  const layer = draftLayer(document, change.layerId);
  const wanted = new Set(change.ids);
  // A transform where a new key would join a tween keys the frame as a move does.
  const inserting = change.insertKey === true || newKeyJoinsTween(document, layer, change.frame);
  const key = inserting ? keyOfChange(document, layer, change.frame) : keyAtFrame(layer, change.frame);
  const selected = key.shapes.filter((shape) => wanted.has(shape.id));
  if (selected.length !== wanted.size) throw new Error(inserting ? KEY_LOST_ARTWORK : SELECTION_CHANGED);
  const replaced = change.replace ? change.replace(selected) : selected;
  const byId = new Map(replaced.map((shape) => [shape.id, shape]));
  const followers = new Map((change.followers ?? []).map((shape) => [shape.id, shape]));
  if ([...followers.keys()].some((id) => wanted.has(id) || !key.shapes.some((shape) => shape.id === id))) throw new Error(SELECTION_CHANGED);
  const rest = key.shapes.filter((shape) => !wanted.has(shape.id)).map((shape) => followers.get(shape.id) ?? shape);
  if (layer.drawingMode === 'merge') {
    key.shapes = [...rest, ...selected.map((shape) => byId.get(shape.id)!)];
  } else {
    key.shapes = key.shapes.map((shape) => byId.get(shape.id) ?? followers.get(shape.id) ?? shape);
  }
  // A merge layer's key is checked as merge paint; live motion and opacity bindings must still hold.
  if (layer.drawingMode === 'merge' || (layer.liveMotionSpans?.length ?? 0) > 0 || (document.opacityBindings?.length ?? 0) > 0) {
    validateProject(document);
    sampleEndpointSpans(document, layer.id, change.frame);
  }
}

export const MOVE_TWEEN_ENDPOINT = 'Move tween endpoint artwork';

/** The selection is the whole artwork of a keyframe where a live or remembered motion span of the layer starts or ends. */
export function wholeTweenEndpointArtwork(project: Project, layerId: string, frame: number, ids: readonly string[]): boolean {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer) return false;
  const key = keyAtFrame(layer, frame);
  if (key.frame !== frame || key.shapes.length === 0) return false;
  const spans = [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])];
  if (!spans.some((span) => span.start === frame || span.end === frame)) return false;
  const selected = new Set(ids);
  return key.shapes.every((shape) => selected.has(shape.id));
}

/** A move on a merge layer that takes the whole artwork of a tween endpoint is recorded as moving that endpoint. */
function moveLabel(project: Project, label: string, change: { layerId: string; frame: number; ids: readonly string[] }): string {
  if (label !== 'Move selection' || !onMergeLayer(project, change.layerId)) return label;
  return wholeTweenEndpointArtwork(project, change.layerId, change.frame, change.ids) ? MOVE_TWEEN_ENDPOINT : label;
}

export { movedCopies, transformedCopies };

function lyingInMotion(layer: Layer, frame: number): boolean {
  const spans = [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])];
  return spans.some((span) => span.start <= frame && frame <= span.end) || keyAtFrame(layer, frame).openMotionTween !== undefined;
}

/**
 * After a recorded change of a merge layer's selection: the moved shapes
 * float on top of the paint as a pending completion of kind "objects",
 * unless their key carries an open tween or lies in a motion span.
 */
function registerFloating(store: EditorStore, layerId: string, frame: number, ids: readonly string[], before: Project): void {
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === layerId);
  if (!layer || layer.drawingMode !== 'merge' || lyingInMotion(layer, frame)) return;
  // The ink strokes as they were before the change: the fills they divided may close where they were.
  const earlier = before.layers.find((candidate) => candidate.id === layerId);
  const wanted = new Set(ids);
  const vacated = earlier ? cloneJson(keyAtFrame(earlier, frame).shapes.filter((shape) => wanted.has(shape.id) && isInkStroke(shape))) : [];
  floatPendingSelection(store, layerId, frame, { kind: 'objects', selected: [...ids] }, vacated);
}

const onMergeLayer = (document: Project, layerId: string) => document.layers.find((layer) => layer.id === layerId)?.drawingMode === 'merge';

/** Runs a change of the selection as one step; on a merge layer the changed shapes float instead of being merged at once. */
function editSelection(store: EditorStore, label: string, change: SelectionChange, after?: (document: Project) => void): boolean {
  const before = store.state.document.value;
  const merge = onMergeLayer(before, change.layerId);
  const revision = store.state.revision.value;
  const ran =
    applyEdit(
      store,
      moveLabel(store.state.document.value, label, change),
      (document) => {
        writeSelection(document, change);
        after?.(document);
      },
      merge,
    ) !== undefined;
  if (ran && merge && store.state.revision.value !== revision) registerFloating(store, change.layerId, change.frame, change.ids, before);
  return ran;
}

/** Records a stage gesture's installed change of the selection (its release). */
export function commitSelectionGesture(store: EditorStore, before: Project, label: string, layerId: string, frame: number, ids: readonly string[]): void {
  if (!onMergeLayer(store.state.document.value, layerId) || label === 'Move transform pivot') {
    completeMergeEdit(store, before, label);
    return;
  }
  if (commitFloatingEdit(store, before, moveLabel(before, label, { layerId, frame, ids }))) registerFloating(store, layerId, frame, ids, before);
}

function selectionChange(store: EditorStore, place: SelectionPlace): Omit<SelectionChange, 'replace'> {
  const state = store.state;
  return { layerId: place.layer.id, frame: state.frame.value, ids: place.shapes.map((shape) => shape.id) };
}

/** The paint region of the editing context, when there is one: transforms and pivots apply to it. */
export function activePaintRegion(store: EditorStore): PaintRegion | null {
  const region = paintRegionOf(store).value;
  return region && sameSelectionContext(region.context, selectionContextOf(store)) ? region : null;
}

/**
 * Applies a matrix to the selection as one step; answers whether it ran. With
 * a paint region its paint is transformed instead, as the region's own
 * step, once the worker has split it.
 */
export function applySelectionTransform(store: EditorStore, matrix: Matrix, label = 'Transform selection', strokeMatrix?: Matrix2): boolean {
  if (activePaintRegion(store)) {
    if (!matrix.every(Number.isFinite)) return false;
    void transformPaintRegion(store, matrix);
    return true;
  }
  const place = editableSelection(store);
  if (!place) return false;
  const change = selectionChange(store, place);
  return editSelection(store, label, { ...change, replace: (selected) => transformedCopies(selected, matrix, strokeMatrix) });
}

/**
 * The strokes of a merge layer's key joined to the selection, as they are,
 * and their junctions: moves and transforms carry the joined ends along.
 */
export function selectionJunctions(layer: Layer, key: LayerKey, ids: readonly string[]): { junctions: StrokeJunction[]; strokes: Map<string, Shape> } | null {
  if (layer.drawingMode !== 'merge') return null;
  const junctions = strokeJunctions(key.shapes, ids);
  if (junctions.length === 0) return null;
  const joined = new Set(junctions.map((junction) => junction.strokeId));
  return { junctions, strokes: new Map(key.shapes.filter((shape) => joined.has(shape.id)).map((shape) => [shape.id, shape])) };
}

/** Moves the selection by (dx, dy) as one step, inserting a key on a frame that is not a keyframe; joined strokes follow on merge layers. */
export function moveSelection(store: EditorStore, dx: number, dy: number, label = 'Move selection'): boolean {
  const place = editableSelection(store);
  if (!place || !Number.isFinite(dx) || !Number.isFinite(dy) || (dx === 0 && dy === 0)) return false;
  const change = selectionChange(store, place);
  const joined = selectionJunctions(place.layer, place.key, change.ids);
  const followers = joined ? followJunctions(joined.strokes, joined.junctions, [1, 0, 0, 1, dx, dy]) : undefined;
  return editSelection(store, label, { ...change, insertKey: true, replace: (selected) => movedCopies(selected, dx, dy), ...(followers ? { followers } : {}) });
}

/** The arrow keys: 1 unit, 10 with Shift. */
export function nudgeSelection(store: EditorStore, dx: number, dy: number): boolean {
  return moveSelection(store, dx, dy, 'Nudge selection');
}

/** Shapes whose `pivot` is the stage point in their local coordinates, or without one for a reset. */
export function shapesWithPivot(shapes: readonly Shape[], point?: Point): Shape[] {
  return shapes.map((shape) => {
    const copy = cloneJson(shape);
    if (!point) {
      delete copy.pivot;
      return copy;
    }
    const local = applyInverseMatrix(shapeMatrix(shape), point);
    if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error('Pivot position requires an invertible finite artwork basis.');
    copy.pivot = local;
    return copy;
  });
}

/** Sets the pivot of the selected shapes (or of the paint region) at a stage point, or resets it to the centre. */
export function moveSelectionPivot(store: EditorStore, point?: Point): boolean {
  if (activePaintRegion(store)) return setPaintRegionPivot(store, point);
  const place = editableSelection(store);
  if (!place) return false;
  if (point && (!Number.isFinite(point.x) || !Number.isFinite(point.y))) return false;
  const change = selectionChange(store, place);
  return (
    applyEdit(store, 'Move transform pivot', (document) => {
      writeSelection(document, { ...change, replace: (selected) => shapesWithPivot(selected, point) });
      validateProject(document);
    }, true) !== undefined
  );
}

/** The current pivot of the selection on the stage. */
export function currentSelectionPivot(store: EditorStore): Point | null {
  const region = activePaintRegion(store);
  if (region) return paintRegionPivot(region);
  const place = editableSelection(store);
  return place ? selectionPivot(place.shapes) : null;
}

/** "Apply transform": the Transform fields about the pivot, when any differs from its initial value. */
export function applyTransformFields(store: EditorStore, fields: TransformFields): boolean {
  if (!fieldsChanged(fields)) return false;
  const pivot = currentSelectionPivot(store);
  if (!pivot) return false;
  const { matrix, distorts } = numericTransform(fields, pivot);
  return applySelectionTransform(store, matrix, 'Transform selection', distorts ? STROKE_RULE : undefined);
}

/** "Flip horizontal" and "Flip vertical": the mirror about the pivot. */
export function flipSelection(store: EditorStore, axis: 'horizontal' | 'vertical'): boolean {
  const pivot = currentSelectionPivot(store);
  if (!pivot) return false;
  return applySelectionTransform(store, flipMatrix(axis, pivot), axis === 'horizontal' ? 'Flip horizontal' : 'Flip vertical');
}

/**
 * The "POSITION AND SIZE" fields: X and Y move the selection's top-left
 * corner to the value ("Change x", "Change y"; a key is inserted on a frame
 * that is not a keyframe); width and height stretch it about that corner
 * with the ink-stroke rule ("Change width", "Change height").
 */
export function changeSelectionPlacement(store: EditorStore, field: PlacementField, value: number): boolean {
  const place = editableSelection(store);
  const placement = place && placementOf(place.shapes);
  if (!placement || !Number.isFinite(value)) return false;
  const matrix = placementMatrix(placement, field, Math.min(100_000, Math.max(-100_000, value)));
  const label = `Change ${field}`;
  if (field === 'x' || field === 'y') return moveSelection(store, matrix[4], matrix[5], label);
  return applySelectionTransform(store, matrix, label, STROKE_RULE);
}
