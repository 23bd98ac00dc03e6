// Completing floating artwork on merge layers: moved, pasted or node-edited
// shapes that stay on top of the key's paint are dropped into it by the
// geometry worker, one pending record at a time. Each drop is proved against
// the document it started from, validated as the layer's merge paint and
// recorded as one step; the selection follows the pieces the moved shapes
// became. A record whose layer, key or shapes are gone is dropped silently.
import { cloneJson } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit, redoEdit, undoEdit, type PreparedSource } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setCurrentFrame, setGroupScope, setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { resolvePaintDrop } from '../geometry/paintDropResolution';
import { selectionExtras, type PendingMergeCompletion, type PendingSelection } from './selectionState';

export const MERGE_MOVED_PAINT = 'Merge moved paint';
export const APPLY_CURVE_EDITS = 'Apply curve edits';
export const UNCUT_PAINT_KEPT = 'Some underlying paint was kept where the overlap was too fine to cut.';
export const DROP_CHANGED = 'Drawing changed before queued geometry finished.';

/**
 * Registers artwork on a merge layer that floats above the paint until the
 * selection drops it: the record captures the document, history, key, scope
 * and revision that the drop will check against, and the ink strokes as they
 * were before the move, whose old places the drop lets divided fills close.
 */
export function floatPendingSelection(store: EditorStore, layerId: string, frame: number, selection: PendingSelection, vacatedInk: Shape[] = []): void {
  const state = store.state;
  const document = state.document.value;
  const layer = document.layers.find((candidate) => candidate.id === layerId) as Layer;
  const pending = selectionExtras(store).pendingCompletions;
  pending.value = [
    ...pending.peek(),
    {
      document,
      history: state.history.value,
      layer: layerId,
      key: keyAtFrame(layer, frame).frame,
      frame,
      scope: state.groupScope.value,
      revision: state.revision.value,
      selection,
      vacatedInk,
    },
  ];
}

/** The ids a record floats. */
export function floatingIds(record: PendingMergeCompletion): string[] {
  const selection = record.selection;
  if (selection.kind === 'objects') return selection.selected;
  if (selection.kind === 'region') return selection.moved;
  return selection.edited;
}

/** The ids that stay selected while a record floats. */
function selectedIds(record: PendingMergeCompletion): string[] {
  const selection = record.selection;
  return selection.kind === 'region' ? selection.moved : selection.selected;
}

function keepsFills(project: Project, layer: Layer, frame: number): boolean {
  const spans = [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])];
  return spans.some((span) => span.start <= frame && frame <= span.end) || (project.opacityBindings ?? []).some((binding) => binding.layerId === layer.id);
}

/** Takes every pending record of the store off the list. */
export function takePendingMerges(store: EditorStore): PendingMergeCompletion[] {
  const pending = selectionExtras(store).pendingCompletions;
  const taken = [...pending.peek()];
  if (taken.length > 0) pending.value = [];
  return taken;
}

/** Drops one record's floating shapes into the paint of its key; answers whether a step was recorded. */
export async function completePendingMerge(store: EditorStore, record: PendingMergeCompletion, signal?: AbortSignal): Promise<boolean> {
  const state = store.state;
  const project = state.document.value;
  const layer = project.layers.find((candidate) => candidate.id === record.layer);
  if (!layer || layer.drawingMode !== 'merge') return false;
  const key = keyAtFrame(layer, record.frame);
  if (key.frame !== record.key) return false;
  const present = new Set(key.shapes.map((shape) => shape.id));
  const moved = floatingIds(record).filter((id) => present.has(id));
  if (moved.length === 0) return false;
  // Floating shapes that changed since (an undo, a later move) belong to a newer record or to none.
  const recorded = record.document.layers.find((candidate) => candidate.id === record.layer);
  const then = new Map((recorded ? keyAtFrame(recorded, record.frame).shapes : []).map((shape) => [shape.id, JSON.stringify(shape)]));
  if (key.shapes.some((shape) => present.has(shape.id) && moved.includes(shape.id) && then.get(shape.id) !== JSON.stringify(shape))) return false;
  const movedSet = new Set(moved);
  const eligible = key.shapes.filter((shape) => !movedSet.has(shape.id)).map((shape) => shape.id);
  const keepFills = keepsFills(project, layer, record.frame);
  const source = capturePreparedSource(store);
  const dropped = await resolvePaintDrop(
    key.shapes as never,
    moved,
    undefined,
    eligible,
    {
      planar: !keepFills,
      ...(keepFills ? { keepFillIds: eligible } : {}),
      ...(record.vacatedInk.length > 0 ? { vacatedInk: record.vacatedInk } : {}),
      cutPlacedInk: true,
      strokeEdit: record.selection.kind === 'node-edit',
    },
    signal,
  );
  if (state.document.value !== source.document) throw new Error(DROP_CHANGED);
  const candidate = cloneJson(project) as Project;
  keyAtFrame(candidate.layers.find((candidate) => candidate.id === layer.id)!, record.frame).shapes = cloneJson(dropped.artwork) as never;
  const own = record.selection.kind === 'node-edit' ? APPLY_CURVE_EDITS : MERGE_MOVED_PAINT;
  const current = state.selection.value;
  const label = joinOrRecord(store, record, source, candidate, own);
  // The selection follows the pieces the selected shapes became, while it still names them.
  const wanted = new Set(selectedIds(record));
  if (current.length > 0 && current.every((id) => wanted.has(id))) {
    const follow = (id: string): string[] => dropped.replacements.get(id) ?? dropped.strokeReplacements.get(id) ?? [id];
    const kept = new Set(dropped.artwork.map((shape) => shape.id));
    setSelection(store, [...new Set(current.flatMap(follow))].filter((id) => kept.has(id)));
  }
  if (dropped.preservedDestination) setStatus(store, `${label}. ${UNCUT_PAINT_KEPT}`);
  return true;
}

/**
 * Records the drop: joined to the step of the edit that left the artwork
 * floating when nothing was recorded since (that step is taken back and
 * recorded again, from its before-image to the dropped paint, under its own
 * label), else as a step of its own. Answers the label recorded.
 */
function joinOrRecord(store: EditorStore, record: PendingMergeCompletion, source: PreparedSource, candidate: Project, own: string): string {
  const state = store.state;
  const previous = state.undoLabel.value;
  const joinable = previous !== undefined && state.revision.value === record.revision && state.history.value === record.history && state.document.value === record.document;
  if (!joinable) {
    commitPreparedEdit(store, source, candidate, own, DROP_CHANGED);
    return own;
  }
  const scope = state.groupScope.value;
  const frame = state.frame.value;
  const layer = state.activeLayerId.value;
  if (!undoEdit(store)) {
    commitPreparedEdit(store, source, candidate, own, DROP_CHANGED);
    return own;
  }
  const joined = own === APPLY_CURVE_EDITS ? own : previous;
  try {
    commitPreparedEdit(store, capturePreparedSource(store), candidate, joined, DROP_CHANGED);
  } catch (error) {
    // The taken-back step is put back as it was.
    redoEdit(store);
    throw error;
  } finally {
    setActiveLayer(store, layer);
    setCurrentFrame(store, frame);
    setGroupScope(store, scope);
  }
  return joined;
}

declare module '../document/editorStore' {
  interface EditorWork {
    /** The completion of the tab's pending merge records, which later requests follow. */
    pendingMergeCompletion?: Promise<void>;
  }
}

/**
 * Completes every pending record of the store in turn, then runs `then`.
 * Worker and validation errors go to the notice line and leave the document
 * as it was.
 */
export function completePendingMerges(store: EditorStore, then?: () => void): Promise<void> {
  const previous = store.editor.work.pendingMergeCompletion ?? Promise.resolve();
  const next = previous.then(async () => {
    for (const record of takePendingMerges(store)) {
      try {
        await completePendingMerge(store, record);
      } catch (error) {
        showNotice(store, error instanceof Error ? error : new Error(String(error)));
      }
    }
    then?.();
  });
  store.editor.work.pendingMergeCompletion = next;
  return next;
}

/** Some record floats shapes that the selection (or the paint region) no longer holds: the selection changed away from them. */
export function selectionLeftFloating(store: EditorStore): boolean {
  const selected = new Set(store.state.selection.value);
  const region = selectionExtras(store).paintRegion.peek();
  return selectionExtras(store).pendingCompletions.peek().some((record) =>
    // Moved region paint floats while the region stays on it.
    record.selection.kind === 'region' ? region === null : !selectedIds(record).some((id) => selected.has(id)),
  );
}

/**
 * Paint joined into other shapes of a merge key while records float there
 * (a Paint bucket fill merged with its same-colour neighbours): each record
 * of that layer and key names, instead of an absorbed id, the shape that
 * absorbed it, and remembers that shape as it now is so the change is not
 * taken for a later edit of the floating artwork. `absorbed` maps each
 * absorbed id to its survivor; `shapes` are the key's shapes after the join.
 */
export function notePaintAbsorbed(store: EditorStore, layer: string, key: number, absorbed: ReadonlyMap<string, string>, shapes: readonly Shape[]): void {
  if (absorbed.size === 0) return;
  const pending = selectionExtras(store).pendingCompletions;
  const survivors = new Map(shapes.map((shape) => [shape.id, shape]));
  const follow = (ids: readonly string[]) => [...new Set(ids.map((id) => absorbed.get(id) ?? id))];
  let changed = false;
  const records = pending.peek().map((record) => {
    if (record.layer !== layer || record.key !== key) return record;
    const floating = floatingIds(record);
    if (!floating.some((id) => absorbed.has(id))) return record;
    changed = true;
    const selection = record.selection;
    const mapped: PendingSelection =
      selection.kind === 'objects'
        ? { kind: 'objects', selected: follow(selection.selected) }
        : selection.kind === 'region'
          ? { kind: 'region', moved: follow(selection.moved), eligible: follow(selection.eligible) }
          : { kind: 'node-edit', selected: follow(selection.selected), edited: follow(selection.edited) };
    const taken = new Set(floating.map((id) => absorbed.get(id)).filter((id): id is string => id !== undefined));
    const document = cloneJson(record.document) as Project;
    const recorded = document.layers.find((candidate) => candidate.id === layer);
    if (recorded) {
      const held = keyAtFrame(recorded, record.frame);
      const kept = held.shapes.filter((shape) => !absorbed.has(shape.id)).map((shape) => (taken.has(shape.id) && survivors.has(shape.id) ? cloneJson(survivors.get(shape.id)!) : shape));
      for (const id of taken) if (!kept.some((shape) => shape.id === id) && survivors.has(id)) kept.push(cloneJson(survivors.get(id)!));
      held.shapes = kept as never;
    }
    return { ...record, document, selection: mapped };
  });
  if (changed) pending.value = records;
}
