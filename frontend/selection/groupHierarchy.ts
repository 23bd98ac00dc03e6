// Moving the selected units into another group of the key: the group paths
// a key offers as destinations, the sibling units that can anchor the
// placement, and the move itself, which keeps every shape where it is on
// the stage and changes only its group path and its place in the stack.
import { applyEdit } from '../document/editPipeline';
import { jsonText } from '../document/documentValues';
import type { EditorStore } from '../document/editorStore';
import { batch } from '@preact/signals';
import { setGroupScope, setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { expandToUnits, inGroupScope, MAX_GROUP_DEPTH, unitOf } from './selectionModel';
import { editableSelection } from './selectionTransform';

export const INVALID_PLACEMENT = 'Invalid group placement.';
export const INTO_ITSELF = 'Cannot move a group into itself or its descendants.';
export const NESTING_EXCEEDED = 'Group nesting exceeds 32.';
export const DESTINATION_GONE = 'Destination group changed. Select an existing group.';
export const HIERARCHY_REFUSED = 'Finish pending work and select unlocked object artwork before moving hierarchy units.';
export const HIERARCHY_SOURCE_CHANGED = 'Hierarchy source, selection or frame changed. Start a new drag.';
export const HIERARCHY_NEW_DRAG = 'Start a new hierarchy drag from this selection.';
export const HIERARCHY_DESTINATION_CHANGED = 'Hierarchy destination or anchor changed.';
export const HIERARCHY_CHANGED_BEFORE_PLACEMENT = 'Hierarchy source changed before placement.';

/** The drag type that carries a hierarchy drag's token. */
export const HIERARCHY_DRAG_TYPE = 'application/x-tavrin-hierarchy';

export type StackPlacement = { kind: 'append' } | { kind: 'below' | 'above'; anchor: string };

/** Every group path of a key's shapes, outermost first, each once, in stacking order. */
export function groupPaths(shapes: readonly Shape[]): string[][] {
  const seen = new Map<string, string[]>();
  for (const shape of shapes) {
    const groups = shape.groups ?? [];
    for (let depth = 1; depth <= groups.length; depth += 1) {
      const path = groups.slice(0, depth);
      const text = path.join(' / ');
      if (!seen.has(text)) seen.set(text, path);
    }
  }
  return [...seen.values()];
}

/** The units directly inside a destination, as "Group " + id or kind + " · " + id, keyed by their unit id. */
export function anchorUnits(shapes: readonly Shape[], destination: readonly string[], leaving: ReadonlySet<string> = new Set()): { unit: string; label: string }[] {
  const depth = destination.length;
  const units = new Map<string, string>();
  for (const shape of shapes) {
    if (!inGroupScope(shape, destination) || leaving.has(shape.id)) continue;
    const unit = unitOf(shape, depth);
    if (!units.has(unit)) units.set(unit, shape.groups?.[depth] !== undefined ? `Group ${unit}` : `${shape.kind} · ${shape.id}`);
  }
  return [...units].map(([unit, label]) => ({ unit, label }));
}

/**
 * The key's shapes with the selected units (shape ids, complete units)
 * moved into the destination group: each member's path becomes the
 * destination followed by its path below the unit's depth.
 */
export function placeInGroup(shapes: readonly Shape[], ids: readonly string[], scope: readonly string[], destination: readonly string[], placement: StackPlacement): Shape[] {
  const depth = scope.length;
  const moving = new Set(ids);
  const movedShapes = shapes.filter((shape) => moving.has(shape.id));
  if (movedShapes.length === 0) throw new Error(INVALID_PLACEMENT);
  const inDestination = (shape: Shape) => destination.every((group, index) => shape.groups?.[index] === group);
  if (!shapes.some(inDestination)) throw new Error(DESTINATION_GONE);
  const unitGroups = new Set(movedShapes.map((shape) => shape.groups?.[depth]).filter((group): group is string => group !== undefined));
  if (destination.some((group) => unitGroups.has(group))) throw new Error(INTO_ITSELF);
  const moved = movedShapes.map((shape) => {
    const groups = [...destination, ...(shape.groups ?? []).slice(depth)];
    if (groups.length > MAX_GROUP_DEPTH) throw new Error(NESTING_EXCEEDED);
    const copy: Shape = { ...shape };
    if (groups.length > 0) copy.groups = groups;
    else delete copy.groups;
    return copy;
  });
  const rest = shapes.filter((shape) => !moving.has(shape.id));
  let at: number;
  if (placement.kind === 'append') {
    const last = rest.reduce((found, shape, index) => (inDestination(shape) ? index : found), -1);
    // With no other member left the moved units keep their place in the stack.
    at = destination.length === 0 ? rest.length : last >= 0 ? last + 1 : shapes.slice(0, shapes.findIndex((shape) => moving.has(shape.id))).length;
  } else {
    const members = rest.map((shape, index) => (inDestination(shape) && unitOf(shape, destination.length) === placement.anchor ? index : -1)).filter((index) => index >= 0);
    if (members.length === 0) throw new Error(INVALID_PLACEMENT);
    at = placement.kind === 'below' ? members[0] : members[members.length - 1] + 1;
  }
  return [...rest.slice(0, at), ...moved, ...rest.slice(at)];
}

/** "Move selection to group": the complete selected units into the destination, entered and selected afterwards. */
export function moveSelectionToGroup(store: EditorStore, destination: readonly string[], placement: StackPlacement, pendingWork = false): boolean {
  return placeSelection(store, destination, placement, pendingWork, 'Move selection to group');
}

function placeSelection(store: EditorStore, destination: readonly string[], placement: StackPlacement, pendingWork: boolean, label: string, unchanged: () => boolean = () => true): boolean {
  const place = editableSelection(store);
  if (!place || pendingWork || place.layer.drawingMode === 'merge' || !place.layer.visible) {
    setStatus(store, HIERARCHY_REFUSED);
    return false;
  }
  const state = store.state;
  const scope = state.groupScope.value;
  const ids = expandToUnits(place.key.shapes, state.selection.value, scope);
  const layerId = place.layer.id;
  const frame = state.frame.value;
  let failure: string | undefined;
  try {
    placeInGroup(place.key.shapes, ids, scope, destination, placement);
  } catch (error) {
    failure = error instanceof Error ? error.message : String(error);
  }
  if (failure) {
    setStatus(store, failure);
    return false;
  }
  if (!unchanged()) {
    setStatus(store, HIERARCHY_CHANGED_BEFORE_PLACEMENT);
    return false;
  }
  const ran =
    applyEdit(store, label, (document) => {
      const layer = document.layers.find((candidate) => candidate.id === layerId)!;
      const key = keyAtFrame(layer, frame);
      key.shapes = placeInGroup(key.shapes, ids, scope, destination, placement);
      validateProject(document);
    }) !== undefined;
  if (!ran) return false;
  batch(() => {
    setGroupScope(store, [...destination]);
    setSelection(store, ids);
    setStatus(store, `Moved selection to ${destination.length > 0 ? destination.join(' / ') : 'root'}`);
  });
  return true;
}

// ------------------------------------------------------------------ dragging

/** What a hierarchy drag started from: the editing context and selection it must still find at the drop. */
interface HierarchyDrag {
  token: string;
  store: EditorStore;
  document: unknown;
  text: string | undefined;
  frame: number;
  layerId: string;
  scope: string;
  selection: string;
}

let activeDrag: HierarchyDrag | null = null;

function dragContext(store: EditorStore): Omit<HierarchyDrag, 'token'> {
  const state = store.state;
  return {
    store,
    document: state.document.value,
    text: jsonText(state.document.value),
    frame: state.frame.value,
    layerId: state.activeLayerId.value,
    scope: state.groupScope.value.join('\u0000'),
    selection: state.selection.value.join('\u0000'),
  };
}

function sameContext(drag: HierarchyDrag, store: EditorStore): boolean {
  const now = dragContext(store);
  return (
    drag.store === now.store &&
    drag.document === now.document &&
    drag.text === now.text &&
    drag.frame === now.frame &&
    drag.layerId === now.layerId &&
    drag.scope === now.scope &&
    drag.selection === now.selection
  );
}

/** Starts dragging the selection's units: answers the random token the drag carries as its data, or undefined when the selection cannot move. */
export function startHierarchyDrag(store: EditorStore, pendingWork = false): string | undefined {
  const place = editableSelection(store);
  if (!place || pendingWork || place.layer.drawingMode === 'merge' || !place.layer.visible) {
    setStatus(store, HIERARCHY_REFUSED);
    return undefined;
  }
  const token = globalThis.crypto.randomUUID();
  activeDrag = { token, ...dragContext(store) };
  return token;
}

/** The drag ended without a drop: its token no longer places anything. */
export function endHierarchyDrag(token: string): void {
  if (activeDrag?.token === token) activeDrag = null;
}

/**
 * A drop of a hierarchy drag onto a destination group: the token must be the
 * running drag's, the document, its text, frame, layer, scope and selection
 * unchanged since the drag started, and the destination and anchor still
 * offered; the units then move as "Move hierarchy selection".
 */
export function dropHierarchySelection(store: EditorStore, token: string | undefined, destination: readonly string[], placement: StackPlacement, pendingWork = false): boolean {
  const drag = activeDrag;
  if (!drag || token === undefined || drag.token !== token) {
    setStatus(store, HIERARCHY_NEW_DRAG);
    return false;
  }
  activeDrag = null;
  if (!sameContext(drag, store)) {
    setStatus(store, HIERARCHY_SOURCE_CHANGED);
    return false;
  }
  const place = editableSelection(store);
  if (place) {
    const shapes = place.key.shapes;
    const offered = destination.length === 0 || groupPaths(shapes).some((path) => path.join('\u0000') === destination.join('\u0000'));
    const leaving = new Set(expandToUnits(shapes, store.state.selection.value, store.state.groupScope.value));
    const anchored = placement.kind === 'append' || anchorUnits(shapes, destination, leaving).some((unit) => unit.unit === placement.anchor);
    if (!offered || !anchored) {
      setStatus(store, HIERARCHY_DESTINATION_CHANGED);
      return false;
    }
  }
  return placeSelection(store, destination, placement, pendingWork, 'Move hierarchy selection', () => sameContext(drag, store));
}
