// The selection commands of the current layer on an editor store: picking
// artwork on the stage, select all and clear, Delete, grouping and
// ungrouping, and entering and leaving groups. Document changes go through
// the edit pipeline as one labelled step each; selection and scope changes
// through the editor view.
import { batch } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setGroupScope, setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, Point, Project, Shape } from '../document/records';
import { clearPaintRegionOf, paintRegionOf } from './selectionState';
import { enterableGroup, expandToUnits, groupShapes, hitTestArtwork, inGroupScope, selectedUnits, ungroupShapes, type ArtworkHit } from './selectionModel';

export const LIVE_SAMPLED_READ_ONLY = 'Live sampled artwork is read-only.';
export const ENTERED_GROUP_STATUS = 'Editing group · Escape exits one level';
export const ENTER_GROUP_PEN_REFUSAL = 'Finish or cancel the pen path before entering a group.';
export const EXIT_GROUP_PEN_REFUSAL = 'Finish or cancel the pen path before exiting the group.';

/** What the commands may not run during: a gesture, busy work, an unfinished Pen path. */
export interface SelectionEnvironment {
  gesture?: boolean;
  busy?: boolean;
  penPathOpen?: boolean;
}

export function currentLayer(store: EditorStore, project: Project = store.state.document.value): Layer | undefined {
  const id = store.state.activeLayerId.value;
  return project.layers.find((layer) => layer.id === id);
}

/** The shapes of the current layer's key in effect at the playhead. */
export function currentKeyShapes(store: EditorStore): readonly Shape[] {
  const layer = currentLayer(store);
  return layer ? keyAtFrame(layer, store.state.frame.value).shapes : [];
}

function usable(layer: Layer | undefined): layer is Layer {
  return layer !== undefined && layer.visible && !layer.locked;
}

/** `hitTestArtwork` against the store's document, frame, layer and scope. */
export function hitTestStore(store: EditorStore, point: Point, unlockedOnly: boolean, tolerance = 5, editableOnly = false): ArtworkHit | undefined {
  const state = store.state;
  return hitTestArtwork(state.document.value, { activeLayerId: state.activeLayerId.value, frame: state.frame.value, scope: state.groupScope.value }, point, unlockedOnly, tolerance, editableOnly);
}

/** The shape under the point within 4/zoom; a hit on another layer makes that layer current and clears the selection. */
export function pickArtwork(store: EditorStore, point: Point, zoom: number, unlockedOnly = true, editableOnly = false): Shape | undefined {
  const hit = hitTestStore(store, point, unlockedOnly, 4 / zoom, editableOnly);
  if (!hit) return undefined;
  if (hit.layer.id !== store.state.activeLayerId.value) {
    batch(() => {
      setActiveLayer(store, hit.layer.id);
      setSelection(store, []);
      clearPaintRegionOf(store);
    });
  }
  return hit.shape;
}

/** Every in-scope shape of a visible unlocked current layer, widened to units; the paint region is cleared. */
export function selectAllOnLayer(store: EditorStore): void {
  const layer = currentLayer(store);
  if (!usable(layer)) return;
  const scope = store.state.groupScope.value;
  const shapes = keyAtFrame(layer, store.state.frame.value).shapes;
  batch(() => {
    clearPaintRegionOf(store);
    setSelection(
      store,
      expandToUnits(
        shapes,
        shapes.filter((shape) => inGroupScope(shape, scope)).map((shape) => shape.id),
        scope,
      ),
    );
  });
}

/** Clears the selection and the paint region. */
export function clearSelection(store: EditorStore): void {
  batch(() => {
    setSelection(store, []);
    clearPaintRegionOf(store);
  });
}

/** Removes the selected shapes of the current key as "Delete selection"; opacity bindings of removed shapes go with them. */
export function deleteSelection(store: EditorStore, removePaintRegion?: () => void): void {
  const state = store.state;
  if (state.liveMotionView.value) {
    showNotice(store, LIVE_SAMPLED_READ_ONLY);
    return;
  }
  const layer = currentLayer(store);
  if (!usable(layer)) return;
  if (paintRegionOf(store).value) {
    removePaintRegion?.();
    return;
  }
  const selected = new Set(state.selection.value);
  if (selected.size === 0) return;
  const frame = state.frame.value;
  // The selection is dropped before the edit: on a merge layer the step is
  // recorded when the merge completion answers, and only while the
  // selection it started with still holds.
  const previous = state.selection.value;
  setSelection(store, []);
  const applied = applyEdit(store, 'Delete selection', (draft) => {
    const target = keyAtFrame(draft.layers.find((candidate) => candidate.id === layer.id)!, frame);
    const removed = target.shapes.filter((shape) => selected.has(shape.id)).map((shape) => shape.id);
    if (removed.length === 0) return;
    target.shapes = target.shapes.filter((shape) => !selected.has(shape.id));
    const gone = new Set(removed);
    if (draft.opacityBindings && !layer.keys.some((key) => key !== keyAtFrame(layer, frame) && key.shapes.some((shape) => gone.has(shape.id)))) {
      draft.opacityBindings = draft.opacityBindings.filter((binding) => binding.layerId !== layer.id || !gone.has(binding.shapeId));
    }
  });
  if (!applied) setSelection(store, previous);
}

/** Groups the selected units below the scope as "Group selection"; nothing on merge layers or when the depth rules refuse. */
export function groupSelection(store: EditorStore): boolean {
  const layer = currentLayer(store);
  if (!usable(layer) || layer.drawingMode === 'merge') return false;
  const state = store.state;
  const frame = state.frame.value;
  const scope = state.groupScope.value;
  const grouped = groupShapes(keyAtFrame(layer, frame).shapes, state.selection.value, scope, newId());
  if (!grouped) return false;
  const applied = applyEdit(store, 'Group selection', (draft) => {
    keyAtFrame(draft.layers.find((candidate) => candidate.id === layer.id)!, frame).shapes = grouped.shapes;
  });
  if (applied) setSelection(store, grouped.selected);
  return applied !== undefined;
}

/** Removes the group at the scope's depth from the selected units as "Ungroup selection". */
export function ungroupSelection(store: EditorStore): boolean {
  const layer = currentLayer(store);
  if (!usable(layer)) return false;
  const state = store.state;
  const frame = state.frame.value;
  const ungrouped = ungroupShapes(keyAtFrame(layer, frame).shapes, state.selection.value, state.groupScope.value);
  if (!ungrouped) return false;
  const applied = applyEdit(store, 'Ungroup selection', (draft) => {
    keyAtFrame(draft.layers.find((candidate) => candidate.id === layer.id)!, frame).shapes = ungrouped.shapes;
  });
  if (applied) setSelection(store, ungrouped.selected);
  return applied !== undefined;
}

function refused(store: EditorStore, environment: SelectionEnvironment, penMessage: string): boolean {
  if (environment.gesture || environment.busy || store.state.gesture.value || store.state.busy.value !== '') return true;
  if (environment.penPathOpen) {
    setStatus(store, penMessage);
    return true;
  }
  return false;
}

/** The group the selection can enter (one grouped unit), if any. */
export function groupToEnter(store: EditorStore): string | undefined {
  return enterableGroup(currentKeyShapes(store), store.state.selection.value, store.state.groupScope.value);
}

/** Enters the selected group: its members stay selected as loose members of the new scope. */
export function enterGroup(store: EditorStore, environment: SelectionEnvironment = {}): boolean {
  if (refused(store, environment, ENTER_GROUP_PEN_REFUSAL)) return false;
  const group = groupToEnter(store);
  if (group === undefined) return false;
  const scope = [...store.state.groupScope.value, group];
  batch(() => {
    clearPaintRegionOf(store);
    setGroupScope(store, scope);
    setSelection(store, []);
    setStatus(store, ENTERED_GROUP_STATUS);
  });
  return true;
}

/** Leaves one level of groups and selects the members of the group left. */
export function exitGroup(store: EditorStore, environment: SelectionEnvironment = {}): boolean {
  const scope = store.state.groupScope.value;
  if (scope.length === 0) return false;
  if (refused(store, environment, EXIT_GROUP_PEN_REFUSAL)) return false;
  const left = scope[scope.length - 1];
  const outer = scope.slice(0, -1);
  const members = currentKeyShapes(store).filter((shape) => shape.groups?.[outer.length] === left && inGroupScope(shape, outer));
  batch(() => {
    clearPaintRegionOf(store);
    setGroupScope(store, outer);
    setSelection(store, members.map((shape) => shape.id));
  });
  return true;
}

/** The number of units the selection holds at the scope's depth. */
export function selectedUnitCount(store: EditorStore): number {
  return selectedUnits(currentKeyShapes(store), store.state.selection.value, store.state.groupScope.value).length;
}

/** Some selected shape belongs to a group below the scope. */
export function groupedItemSelected(store: EditorStore): boolean {
  const selected = new Set(store.state.selection.value);
  const depth = store.state.groupScope.value.length;
  return currentKeyShapes(store).some((shape) => selected.has(shape.id) && (shape.groups?.length ?? 0) > depth);
}

/** The shape the selection commands act on: the node selection's shape when selected, else the first selected shape of the key. */
export function selectionFocus(store: EditorStore): Shape | undefined {
  const state = store.state;
  const shapes = currentKeyShapes(store);
  const owner = state.nodeSelection.value?.shapeId;
  const id = owner && state.selection.value.includes(owner) ? owner : state.selection.value.find((candidate) => shapes.some((shape) => shape.id === candidate));
  return shapes.find((shape) => shape.id === id);
}

function paintKey(shape: Shape, which: 'fill' | 'stroke'): string | undefined {
  if (which === 'fill') {
    if (shape.fillEnabled === false || shape.kind === 'line' || shape.kind === 'text' || shape.kind === 'symbol') return undefined;
    return JSON.stringify([shape.fill, shape.gradient ?? null, shape.bitmap ?? null]);
  }
  if (!(shape.strokeWidth > 0) || shape.kind === 'brush' || shape.kind === 'symbol') return undefined;
  return JSON.stringify([shape.stroke]);
}

/** The focused shape has the paint (a fill, or a stroke) to match. */
export function focusHasPaint(store: EditorStore, which: 'fill' | 'stroke'): boolean {
  const focus = selectionFocus(store);
  return focus !== undefined && paintKey(focus, which) !== undefined;
}

/** Selects the in-scope shapes of the key whose fill, or stroke, equals the focused shape's. */
export function selectMatchingPaint(store: EditorStore, which: 'fill' | 'stroke'): void {
  const focus = selectionFocus(store);
  const wanted = focus && paintKey(focus, which);
  if (wanted === undefined) return;
  const scope = store.state.groupScope.value;
  const matching = currentKeyShapes(store).filter((shape) => inGroupScope(shape, scope) && paintKey(shape, which) === wanted);
  batch(() => {
    clearPaintRegionOf(store);
    setSelection(store, matching.map((shape) => shape.id));
    setStatus(store, `Selected matching ${which} paint`);
  });
}
