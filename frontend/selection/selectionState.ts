// What the selection of a document tab holds beside the selected ids and the
// group scope kept by the editor store: the paint region of a merge layer
// with the context it was made for, and the pending merge completions of
// artwork that floats on top of merged paint.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Matrix, Point, Project, Shape } from '../document/records';
import type { Box } from '../geometry/geometryTypes';
import type { PaintMultiPolygon } from '../geometry/paintPrecision';

/** The exact editing context a paint region or a completion was made for. */
export interface SelectionContext {
  document: Project;
  revision: number;
  layerId: string;
  frame: number;
  scope: readonly string[];
  /** The layer's visibility, lock and drawing mode as text. */
  layerState: string;
}

export interface PaintRegion {
  /** The region's footprint, document coordinates. */
  polygons: PaintMultiPolygon;
  /** The worker's cached mask of the region. */
  mask: PaintMultiPolygon;
  /** The region marks separate pieces. */
  separate: boolean;
  omitted: string[];
  cutCandidates: string[];
  context: SelectionContext;
  /** The transform box its last transform left (the region's bounds before any). */
  frame?: { basis: Matrix; box: Box };
  /** The pivot the user set or a transform carried along (the frame's centre before any). */
  pivot?: Point;
}

export type PendingSelection =
  | { kind: 'objects'; selected: string[] }
  | { kind: 'region'; moved: string[]; eligible: string[] }
  | { kind: 'node-edit'; selected: string[]; edited: string[] };

/** Moved, pasted or node-edited artwork that stays on top of a merge layer's paint until it is dropped. */
export interface PendingMergeCompletion {
  document: Project;
  history: unknown;
  layer: string;
  key: number;
  frame: number;
  scope: readonly string[];
  revision: number;
  selection: PendingSelection;
  /** Copies of stroke paint that the move uncovered. */
  vacatedInk: Shape[];
}

export interface SelectionExtras {
  paintRegion: Signal<PaintRegion | null>;
  pendingCompletions: Signal<readonly PendingMergeCompletion[]>;
  /** The picks of cross-layer selection: JSON texts of [layer id, key frame, shape id]. */
  crossLayerItems: Signal<readonly string[]>;
  /** Moves on every change of the cross-layer mode, its picks or the layer masks. */
  crossLayerPolicy: Signal<number>;
  /** Merge keys a cross-layer marquee or lasso cut at its edge, so that the picks can name the paint inside. */
  crossLayerCuts: Signal<readonly CrossLayerPaintCut[]>;
}

/** A merge key cut along a selection's edge: it stands in for the key while the key's shapes are still `base`. */
export interface CrossLayerPaintCut {
  layerId: string;
  keyFrame: number;
  base: readonly Shape[];
  artwork: Shape[];
}

declare module '../document/editorStore' {
  interface EditorSelection {
    extras?: SelectionExtras;
  }
}

export function selectionExtras(store: EditorStore): SelectionExtras {
  return (store.editor.selection.extras ??= {
    paintRegion: signal(null),
    pendingCompletions: signal([]),
    crossLayerItems: signal([]),
    crossLayerPolicy: signal(0),
    crossLayerCuts: signal([]),
  });
}

export function paintRegionOf(store: EditorStore): Signal<PaintRegion | null> {
  return selectionExtras(store).paintRegion;
}

export function clearPaintRegionOf(store: EditorStore): void {
  const region = selectionExtras(store).paintRegion;
  if (region.peek() !== null) region.value = null;
}

/** The store's current editing context. */
export function selectionContextOf(store: EditorStore): SelectionContext {
  const state = store.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  return {
    document: state.document.value,
    revision: state.revision.value,
    layerId: state.activeLayerId.value,
    frame: state.frame.value,
    scope: state.groupScope.value,
    layerState: layer ? `${layer.visible}/${layer.locked}/${layer.drawingMode ?? 'object'}` : '',
  };
}

export function sameSelectionContext(a: SelectionContext, b: SelectionContext): boolean {
  return (
    a.document === b.document &&
    a.revision === b.revision &&
    a.layerId === b.layerId &&
    a.frame === b.frame &&
    a.scope.join('\u0000') === b.scope.join('\u0000') &&
    a.layerState === b.layerState
  );
}
