// Trace bitmap around the tracing itself: which selection can be traced,
// and how a trace replaces the placed bitmap with one even-odd polygon per
// traced paint, scaled from raster pixels to the shape's size.
import { batch } from '@preact/signals';
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { BitmapAssetInfo, Layer, Project, Shape } from '../document/records';
import { isTraceableBitmap, type BitmapTrace } from '../geometry/traceBitmapAsset';
import { paintRegionOf } from './selectionState';

export const TRACE_SELECTION_CHANGED = 'The original bitmap selection changed. Reopen Trace bitmap.';
export const TRACE_ALREADY_APPLYING = 'The bitmap trace is already being applied.';

/** The shell's part of the test: symbol editing or multi-frame editing rule Trace bitmap out. */
export interface TraceEnvironment {
  symbolEditing: boolean;
  multiFrameEditing: boolean;
}

export interface TraceSource {
  shape: Shape;
  layer: Layer;
  bitmap: BitmapAssetInfo & { dataUrl: string };
}

/** The one selected, editable, traceable bitmap shape, or nothing when Trace bitmap is unavailable. */
export function traceSource(store: EditorStore, environment: TraceEnvironment): TraceSource | undefined {
  const state = store.state;
  const project = state.document.value;
  if (environment.symbolEditing || environment.multiFrameEditing || paintRegionOf(store).value !== null) return undefined;
  const selected = state.selection.value;
  if (selected.length !== 1) return undefined;
  const layer = project.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (!layer || !layer.visible || layer.locked || (layer.motionSpans?.length ?? 0) > 0 || (layer.liveMotionSpans?.length ?? 0) > 0) return undefined;
  const shape = keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === selected[0]);
  const scope = state.groupScope.value;
  if (!shape || (shape.groups?.length ?? 0) !== scope.length || !isTraceableBitmap(shape)) return undefined;
  if ((project.opacityBindings ?? []).some((binding) => binding.layerId === layer.id && binding.shapeId === shape.id)) return undefined;
  const bitmap = project.assets.find((asset) => asset.id === shape.bitmap!.assetId)?.bitmap;
  if (!bitmap?.dataUrl) return undefined;
  return { shape, layer, bitmap: bitmap as TraceSource['bitmap'] };
}

/** One polygon per traced paint, copied from the bitmap shape. */
export function tracedPolygons(shape: Shape, trace: BitmapTrace): Shape[] {
  const sx = shape.width / trace.width;
  const sy = shape.height / trace.height;
  return trace.paint.map((paint) => {
    const { bitmap: _bitmap, gradient: _gradient, ...rest } = shape;
    return {
      ...rest,
      id: newId(),
      kind: 'polygon',
      closed: true,
      fillRule: 'evenodd',
      fill: paint.fill,
      points: [],
      opacity: paint.opacity * (shape.opacity ?? 1),
      contours: paint.contours.map((contour) => contour.map((point) => ({ x: point.x * sx, y: point.y * sy }))),
    };
  });
}

/** What the dialog opened on; any change closes the way. */
export interface TraceOpening {
  document: Project;
  historyRevision: number;
  revision: number;
  frame: number;
  layerId: string;
  selection: readonly string[];
  folder: string | null;
}

export function traceOpening(store: EditorStore): TraceOpening {
  const state = store.state;
  return {
    document: state.document.value,
    historyRevision: state.historyRevision.value,
    revision: state.revision.value,
    frame: state.frame.value,
    layerId: state.activeLayerId.value,
    selection: state.selection.value,
    folder: state.folder.value,
  };
}

function unchanged(store: EditorStore, opening: TraceOpening): boolean {
  const now = traceOpening(store);
  return (
    now.document === opening.document &&
    now.historyRevision === opening.historyRevision &&
    now.revision === opening.revision &&
    now.frame === opening.frame &&
    now.layerId === opening.layerId &&
    now.folder === opening.folder &&
    now.selection.join('\n') === opening.selection.join('\n')
  );
}

let applying = false;

/** "Apply": replaces the bitmap shape in its key by the traced polygons, selects them; "Trace bitmap", status "Traced bitmap". */
export function applyBitmapTrace(store: EditorStore, opening: TraceOpening, shapeId: string, trace: BitmapTrace): void {
  if (applying) throw new Error(TRACE_ALREADY_APPLYING);
  if (!unchanged(store, opening)) throw new Error(TRACE_SELECTION_CHANGED);
  applying = true;
  try {
    let placed: string[] = [];
    let failure: unknown;
    const before = applyValidatedEdit(store, 'Trace bitmap', (document) => {
      try {
        const layer = document.layers.find((candidate) => candidate.id === opening.layerId);
        const key = layer && keyAtFrame(layer, opening.frame);
        const index = key ? key.shapes.findIndex((shape) => shape.id === shapeId) : -1;
        if (!key || index < 0) throw new Error(TRACE_SELECTION_CHANGED);
        const polygons = tracedPolygons(key.shapes[index], trace);
        key.shapes.splice(index, 1, ...polygons);
        placed = polygons.map((shape) => shape.id);
      } catch (error) {
        failure = error;
        throw error;
      }
    });
    if (failure !== undefined) throw failure;
    if (before === undefined) throw new Error(store.state.notice.value.replace(/^Error: /, '') || TRACE_SELECTION_CHANGED);
    batch(() => {
      setSelection(store, placed);
      setStatus(store, 'Traced bitmap');
    });
  } finally {
    applying = false;
  }
}
