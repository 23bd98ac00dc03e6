// Selecting paint across merge layers: a marquee or lasso of cross-layer
// selection asks the geometry worker, one merge layer at a time, which of the
// layer's paint the polygon encloses, and turns each answer into picks of the
// drawings it resolves. Object layers are picked by their boxes as usual. The
// editor is held while the worker runs; Escape cancels, and a change of the
// picks, document, frame, policy or view in the meantime discards the answer.
import { batch } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { holdEditor, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { stageCorners } from '../geometry/shapeBounds';
import { requestPaintRegion } from '../geometry/geometryRequests';
import { beginCrossLayerRebuild, endCrossLayerRebuild, RESOLVING_PAINT } from './crossLayerMerge';
import { crossLayerItem, exposedLayers, lassoSelectFrames, parseCrossLayerItem, widenCrossLayerItems } from './crossLayerSelection';
import { REGION_PARTIAL } from './paintRegionSelection';
import { combineSelection, quadInsidePolygon, type SelectionMode } from './selectionModel';
import { selectionExtras } from './selectionState';

export const SELECTING_PAINT = 'Selecting paint across layers…';
export const PAINT_SELECTED = 'Paint selected across layers.';
export const PAINT_SELECTION_CHANGED = 'Selection changed before the paint could be selected.';
export const INVALID_LAYER_SELECTION = 'Geometry worker returned an invalid layer selection.';

/** Asks which paint of a merge key a polygon encloses; the default asks the geometry worker. */
export type LayerPaintRequest = (shapes: Shape[], polygon: Point[], signal: AbortSignal) => Promise<unknown>;

export const workerPaintRequest: LayerPaintRequest = (shapes, polygon, signal) =>
  requestPaintRegion(shapes, { current: [], polygon: polygon.map((p) => ({ x: p.x, y: p.y })), mode: 'replace' }, shapes.map((shape) => shape.id), signal);

/** The merge layers whose paint a cross-layer marquee or lasso selects: exposed, not mask layers, with paint at the frame. */
export function paintLayers(project: Project, frame: number): string[] {
  const maskLayers = new Set((project.layerMasks ?? []).map((mask) => mask.maskLayerId));
  return exposedLayers(project)
    .filter((layer) => layer.drawingMode === 'merge' && !maskLayers.has(layer.id) && keyAtFrame(layer, frame).shapes.length > 0)
    .map((layer) => layer.id);
}

/** A marquee or lasso selects paint when its extent exceeds one screen pixel. */
export function selectsPaint(polygon: readonly Point[], zoom: number): boolean {
  if (polygon.length < 3) return false;
  const xs = polygon.map((p) => p.x);
  const ys = polygon.map((p) => p.y);
  const reach = 1 / zoom;
  return Math.max(...xs) - Math.min(...xs) > reach || Math.max(...ys) - Math.min(...ys) > reach;
}

const stringList = (value: unknown): value is string[] => Array.isArray(value) && value.every((id) => typeof id === 'string');

/**
 * The drawings of one merge key that a worker answer selects: complete
 * drawings it names, or the candidates whose paint lies wholly inside the
 * polygon. Candidates the polygon crosses or the worker left out count as
 * left out. An answer naming shapes the key does not hold, or not shaped as
 * a selection, is refused.
 */
export function resolveLayerPaint(shapes: readonly Shape[], polygon: readonly Point[], answer: unknown): { selected: string[]; leftOut: number } {
  if (typeof answer !== 'object' || answer === null) throw new Error(INVALID_LAYER_SELECTION);
  const record = answer as Record<string, unknown>;
  const byId = new Map(shapes.map((shape) => [shape.id, shape]));
  const known = (ids: string[]) => ids.every((id) => byId.has(id));
  if (!Array.isArray(record.footprint)) throw new Error(INVALID_LAYER_SELECTION);
  if ('whole' in record) {
    if (!stringList(record.whole) || !known(record.whole)) throw new Error(INVALID_LAYER_SELECTION);
    return { selected: [...new Set(record.whole)], leftOut: 0 };
  }
  const omitted = record.omitted ?? [];
  if (!stringList(record.cutCandidates) || !known(record.cutCandidates) || !stringList(omitted) || !known(omitted)) throw new Error(INVALID_LAYER_SELECTION);
  if (record.footprint.length === 0) return { selected: [], leftOut: omitted.length };
  const skipped = new Set(omitted);
  const selected: string[] = [];
  let leftOut = skipped.size;
  for (const id of new Set(record.cutCandidates)) {
    if (skipped.has(id)) continue;
    const corners = stageCorners(byId.get(id)!);
    if (corners.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)) && quadInsidePolygon(corners, polygon)) selected.push(id);
    else leftOut += 1;
  }
  return { selected, leftOut };
}

export interface PaintSelectionContext {
  /** The policy counter and view still hold (the gesture's own test). */
  unchanged(): boolean;
  request?: LayerPaintRequest;
}

/**
 * Selects the paint a marquee or lasso encloses across merge layers, with
 * the box-enclosed units of the other exposed layers, combined with the picks
 * the gesture started from by mode. Answers whether the picks were replaced.
 */
export async function selectPaintAcrossLayers(store: EditorStore, polygon: Point[], mode: SelectionMode, context: PaintSelectionContext): Promise<boolean> {
  const state = store.state;
  const picks = selectionExtras(store).crossLayerItems;
  const document = state.document.value;
  const frame = state.frame.value;
  const current = picks.peek();
  const layerIds = paintLayers(document, frame);
  let release: () => void;
  try {
    release = holdEditor(store, 'cross-layer paint selection');
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  }
  const controller = beginCrossLayerRebuild(store);
  const request = context.request ?? workerPaintRequest;
  const stale = () => state.document.value !== document || state.frame.value !== frame || picks.peek() !== current || !context.unchanged();
  try {
    setStatus(store, SELECTING_PAINT);
    const answers: { layerId: string; keyFrame: number; shapes: Shape[]; answer: unknown }[] = [];
    for (const layerId of layerIds) {
      const key = keyAtFrame(document.layers.find((layer) => layer.id === layerId)!, frame);
      const answer = await request(key.shapes, polygon, controller.signal);
      if (controller.signal.aborted) return false;
      answers.push({ layerId, keyFrame: key.frame, shapes: key.shapes, answer });
    }
    setStatus(store, RESOLVING_PAINT);
    const paintHits: string[] = [];
    let leftOut = 0;
    for (const { layerId, keyFrame, shapes, answer } of answers) {
      const resolved = resolveLayerPaint(shapes, polygon, answer);
      leftOut += resolved.leftOut;
      paintHits.push(...resolved.selected.map((id) => crossLayerItem(layerId, keyFrame, id)));
    }
    release();
    if (stale()) {
      showNotice(store, new Error(PAINT_SELECTION_CHANGED));
      return false;
    }
    const paintLayerIds = new Set(layerIds);
    // The other layers are picked by their boxes, as without paint.
    const objectHits = lassoSelectFrames(document, frame, polygon, [], 'replace').filter((item) => !paintLayerIds.has(parseCrossLayerItem(item)?.layerId ?? ''));
    batch(() => {
      picks.value = widenCrossLayerItems(document, frame, combineSelection(current, [...objectHits, ...paintHits], mode));
      setStatus(store, leftOut > 0 ? REGION_PARTIAL : PAINT_SELECTED);
    });
    return true;
  } catch (error) {
    if (!controller.signal.aborted) {
      setStatus(store, '');
      showNotice(store, error instanceof Error ? error : new Error(String(error)));
    }
    return false;
  } finally {
    release();
    endCrossLayerRebuild(store, controller);
    if (controller.signal.aborted) setStatus(store, '');
  }
}
