// Copy, Cut, Paste, Paste in place and Duplicate of the stage on an editor
// store. Each document tab keeps its own clipboard of copied artwork with the
// group depth it was copied at; copying empties the tab's cross-layer
// clipboard. Document changes go through the edit pipeline as one labelled
// step; on a merge layer pasted artwork floats on top of the paint as a
// pending completion until the selection is dropped.
import { batch, signal, type Signal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { applyEdit, capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { validateMergeCandidate } from '../tools/mergeCandidate';
import { copyArtwork, insertAboveScope, pasteRefusal, PASTE_OFFSET, rebuildArtwork, type ArtworkClip } from './artworkPaste';
import { currentLayer, deleteSelection, LIVE_SAMPLED_READ_ONLY } from './selectionCommands';
import { inGroupScope } from './selectionModel';
import { beginPaintRegionWork, cutRegionPaint, holdForPaintRegion, REGION_CHANGED } from './paintRegionSelection';
import { paintRegionOf, sameSelectionContext, selectionContextOf } from './selectionState';
import { floatPendingSelection } from './pendingMerges';

export const SELECTION_CHANGED_AGAIN = 'The selected artwork changed. Select it again.';

/** The in-memory artwork of a cross-layer selection copy; pasted only into the same document and layers. */
export interface CrossLayerClipboard {
  format: 'tavrin-cross-layer-artwork-1';
  projectId: string;
  tracks: { layer: string; maskLayer?: string; shapes: Shape[] }[];
}

export interface TabClipboards {
  artwork: Signal<ArtworkClip | null>;
  crossLayer: Signal<CrossLayerClipboard | null>;
}

declare module '../document/editorStore' {
  interface EditorClipboard {
    tab?: TabClipboards;
  }
}

/** The clipboards of a document tab; a new or opened document starts with them empty. */
export function tabClipboards(store: EditorStore): TabClipboards {
  return (store.editor.clipboard.tab ??= { artwork: signal(null), crossLayer: signal(null) });
}

/** What the stage commands may not run during, beside the store's own gesture and busy state. */
export interface ClipboardEnvironment {
  /** Queued or running drawing work. */
  queuedWork?: boolean;
  /** The cross-layer selection is active: its own copy and paste run instead. */
  crossLayer?: boolean;
}

function usable(layer: Layer | undefined): layer is Layer {
  return layer !== undefined && layer.visible && !layer.locked;
}

function blocked(store: EditorStore): boolean {
  return store.state.busy.value !== '' || store.state.gesture.value;
}

/** Copy (cut = false) or Cut of the selection; answers whether the clipboard took new content. */
export function copySelection(store: EditorStore, cut: boolean, environment: ClipboardEnvironment = {}): boolean {
  const state = store.state;
  if (environment.crossLayer) return false;
  if (state.liveMotionView.value) {
    showNotice(store, LIVE_SAMPLED_READ_ONLY);
    return false;
  }
  const layer = currentLayer(store);
  if (blocked(store) || !usable(layer)) return false;
  if (paintRegionOf(store).value) {
    void copyPaintRegion(store, cut);
    return true;
  }
  const scope = state.groupScope.value;
  const frame = state.frame.value;
  const shapes = keyAtFrame(layer, frame).shapes;
  const selected = state.selection.value;
  if (selected.length === 0) return false;
  const present = new Set(shapes.filter((shape) => inGroupScope(shape, scope)).map((shape) => shape.id));
  const bound = (state.document.value.opacityBindings?.length ?? 0) > 0 && layer.drawingMode !== 'merge';
  if (cut && bound && !selected.every((id) => present.has(id))) {
    showNotice(store, new Error(SELECTION_CHANGED_AGAIN));
    return false;
  }
  const clip = copyArtwork(shapes, selected.filter((id) => present.has(id)), scope.length);
  if (clip.shapes.length === 0) return false;
  const held = tabClipboards(store);
  batch(() => {
    held.artwork.value = clip;
    held.crossLayer.value = null;
  });
  if (!cut) return true;
  if (bound) cutBoundSelection(store, layer.id, frame, new Set(selected));
  else deleteSelection(store);
  return true;
}

export const COPIED_PAINT_REGION = 'Copied paint region';
export const CUT_PAINT_REGION = 'Cut paint region';
export const CUT_PAINT_REGION_CANCELLED = 'Cut paint region cancelled.';

/**
 * Copy or Cut of a paint region: the worker splits the key along the region;
 * the inside pieces go to the tab's clipboard, and a cut keeps the outside
 * pieces on the layer as one step. The region's context must hold throughout.
 */
export async function copyPaintRegion(store: EditorStore, cut: boolean): Promise<boolean> {
  const region = paintRegionOf(store).peek();
  if (!region) return false;
  if (!sameSelectionContext(region.context, selectionContextOf(store))) {
    showNotice(store, new Error(REGION_CHANGED));
    return false;
  }
  const layer = currentLayer(store) as Layer;
  const frame = store.state.frame.value;
  const shapes = keyAtFrame(layer, frame).shapes;
  const source = capturePreparedSource(store, () => layer.id);
  // Escape cancels a cut while the worker splits the paint; a copy changes nothing and runs on.
  const controller = beginPaintRegionWork(store, cut ? CUT_PAINT_REGION_CANCELLED : undefined);
  return holdForPaintRegion<boolean>(store, controller, false, async (release) => {
    const pieces = await cutRegionPaint(store, region, shapes as Shape[], controller, release);
    if (!pieces) return false;
    const { inside, outside } = pieces;
    const held = tabClipboards(store);
    if (cut) {
      const candidate = cloneJson(source.document) as Project;
      keyAtFrame(candidate.layers.find((each) => each.id === layer.id)!, frame).shapes = cloneJson(outside);
      commitPreparedEdit(store, source, candidate, CUT_PAINT_REGION, REGION_CHANGED);
      batch(() => {
        paintRegionOf(store).value = null;
        setSelection(store, []);
      });
    } else {
      setStatus(store, COPIED_PAINT_REGION);
    }
    batch(() => {
      held.artwork.value = copyArtwork(inside, inside.map((shape) => shape.id), 0);
      held.crossLayer.value = null;
    });
    return true;
  });
}

/** Removes the selection of an object layer whose document has opacity bindings, with the bindings of removed shapes. */
function cutBoundSelection(store: EditorStore, layerId: string, frame: number, selected: ReadonlySet<string>): void {
  const applied = applyEdit(store, 'Cut selection', (draft) => {
    const layer = draft.layers.find((candidate) => candidate.id === layerId);
    if (!layer) throw new Error(SELECTION_CHANGED_AGAIN);
    const key = keyAtFrame(layer, frame);
    if (key.shapes.filter((shape) => selected.has(shape.id)).length !== selected.size) throw new Error(SELECTION_CHANGED_AGAIN);
    key.shapes = key.shapes.filter((shape) => !selected.has(shape.id));
    const stillUsed = new Set(layer.keys.flatMap((each) => each.shapes.map((shape) => shape.id)));
    if (draft.opacityBindings) {
      draft.opacityBindings = draft.opacityBindings.filter((binding) => binding.layerId !== layerId || stillUsed.has(binding.shapeId));
    }
    validateProject(draft);
  });
  if (applied) setSelection(store, []);
}

export type PasteKind = 'paste' | 'inPlace' | 'duplicate';

const PASTE_LABELS: Record<PasteKind, string> = { paste: 'Paste shapes', inPlace: 'Paste in place', duplicate: 'Duplicate shapes' };

/** What a paste did: the new shapes' ids and whether they float on a merge layer. */
export interface PasteOutcome {
  ids: string[];
  merge: boolean;
}

/** Paste, Paste in place or Duplicate as one step; answers what was pasted, or null when nothing was. */
export function pasteShapes(store: EditorStore, kind: PasteKind, environment: ClipboardEnvironment = {}): PasteOutcome | null {
  const state = store.state;
  if (environment.crossLayer) return null;
  if (state.liveMotionView.value) {
    showNotice(store, LIVE_SAMPLED_READ_ONLY);
    return null;
  }
  const layer = currentLayer(store);
  if (blocked(store) || !usable(layer)) return null;
  const merge = layer.drawingMode === 'merge';
  const frame = state.frame.value;
  const scope = state.groupScope.value;
  const source: ArtworkClip | null =
    kind === 'duplicate' ? copyArtwork(keyAtFrame(layer, frame).shapes, state.selection.value, scope.length) : tabClipboards(store).artwork.value;
  if (!source || source.shapes.length === 0) return null;
  if (merge && environment.queuedWork) return null;
  const offset = kind === 'inPlace' ? 0 : PASTE_OFFSET;
  const label = PASTE_LABELS[kind];
  let pasted: Shape[];
  try {
    pasted = rebuildArtwork(source, merge ? [] : scope, offset, offset, newId);
  } catch (error) {
    showNotice(store, error as Error);
    return null;
  }
  const refusal = pasteRefusal(state.document.value, pasted, merge, merge ? [] : scope);
  if (refusal) {
    if (refusal.status) setStatus(store, refusal.message);
    else showNotice(store, new Error(refusal.message));
    return null;
  }
  const shapes = insertAboveScope(keyAtFrame(layer, frame).shapes, pasted, merge ? [] : scope);
  if (merge) {
    try {
      validateMergeCandidate(state.document.value, layer, frame, shapes);
    } catch (error) {
      showNotice(store, error as Error);
      return null;
    }
  }
  const revision = state.revision.value;
  const applied = applyEdit(
    store,
    label,
    (draft: Project) => {
      const target = draft.layers.find((candidate) => candidate.id === layer.id) as Layer;
      keyAtFrame(target, frame).shapes = shapes;
    },
    merge,
  );
  if (!applied || state.revision.value === revision) return null;
  const ids = pasted.map((shape) => shape.id);
  batch(() => {
    setSelection(store, ids);
    // Pasted shapes on a merge layer stay separate objects until the selection is dropped.
    if (merge) floatPendingSelection(store, layer.id, frame, { kind: 'objects', selected: [...ids] });
  });
  return { ids, merge };
}
