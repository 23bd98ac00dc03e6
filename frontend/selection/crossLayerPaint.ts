// Selecting paint across merge layers: a marquee or lasso of cross-layer
// selection asks the geometry worker, one merge layer at a time, which of the
// layer's paint the polygon encloses, cuts the drawings its edge crosses
// there, and picks the drawings and pieces inside. Object layers are picked by their boxes as usual. The
// editor is held while the worker runs; Escape cancels, and a change of the
// picks, document, frame, policy or view in the meantime discards the answer.
import { batch } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { holdEditor, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { stageCorners } from '../geometry/shapeBounds';
import { requestPaintCut, requestPaintRegion } from '../geometry/geometryRequests';
import { beginCrossLayerRebuild, endCrossLayerRebuild, RESOLVING_PAINT } from './crossLayerMerge';
import { crossLayerItem, exposedLayers, lassoSelectFrames, parseCrossLayerItem, pickedCuts, widenCrossLayerItems, withPaintCuts } from './crossLayerSelection';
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
 * What a worker answer selects of one merge key: the drawings wholly inside
 * the polygon, taken whole, and those its edge crosses, to be cut there.
 * Candidates the worker could not cut count as left out. An answer naming
 * shapes the key does not hold, or not shaped as a selection, is refused.
 */
export function resolveLayerPaint(shapes: readonly Shape[], polygon: readonly Point[], answer: unknown): { selected: string[]; crossed: string[]; leftOut: number } {
  if (typeof answer !== 'object' || answer === null) throw new Error(INVALID_LAYER_SELECTION);
  const record = answer as Record<string, unknown>;
  const byId = new Map(shapes.map((shape) => [shape.id, shape]));
  const known = (ids: string[]) => ids.every((id) => byId.has(id));
  if (!Array.isArray(record.footprint)) throw new Error(INVALID_LAYER_SELECTION);
  if ('whole' in record) {
    if (!stringList(record.whole) || !known(record.whole)) throw new Error(INVALID_LAYER_SELECTION);
    return { selected: [...new Set(record.whole)], crossed: [], leftOut: 0 };
  }
  const omitted = record.omitted ?? [];
  if (!stringList(record.cutCandidates) || !known(record.cutCandidates) || !stringList(omitted) || !known(omitted)) throw new Error(INVALID_LAYER_SELECTION);
  if (record.footprint.length === 0) return { selected: [], crossed: [], leftOut: omitted.length };
  const skipped = new Set(omitted);
  const selected: string[] = [];
  const crossed: string[] = [];
  for (const id of new Set(record.cutCandidates)) {
    if (skipped.has(id)) continue;
    const corners = stageCorners(byId.get(id)!);
    if (corners.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)) && quadInsidePolygon(corners, polygon)) selected.push(id);
    else crossed.push(id);
  }
  return { selected, crossed, leftOut: skipped.size };
}

/** Cuts a merge key's eligible paint along a region; the default asks the geometry worker. */
export type LayerPaintCut = (shapes: Shape[], region: unknown, eligible: string[], signal: AbortSignal) => Promise<{ inside: Shape[]; outside: Shape[] }>;

export const workerPaintCut: LayerPaintCut = (shapes, region, eligible, signal) => requestPaintCut(shapes, region, eligible, newId, signal);

export interface PaintSelectionContext {
  /** The policy counter and view still hold (the gesture's own test). */
  unchanged(): boolean;
  request?: LayerPaintRequest;
  cut?: LayerPaintCut;
}

/**
 * Selects the paint a marquee or lasso encloses across merge layers, with
 * the box-enclosed units of the other exposed layers, combined with the picks
 * the gesture started from by mode. Paint the edge crosses is cut there, as
 * on one layer: the pieces inside are picked and the cut stands in for the
 * key until an edit of the picks writes it. Answers whether the picks were
 * replaced.
 */
export async function selectPaintAcrossLayers(store: EditorStore, polygon: Point[], mode: SelectionMode, context: PaintSelectionContext): Promise<boolean> {
  const state = store.state;
  const extras = selectionExtras(store);
  const picks = extras.crossLayerItems;
  const document = state.document.value;
  const frame = state.frame.value;
  const current = picks.peek();
  // A new selection starts from the paint as it is; others keep the pieces the picks name.
  const earlierCuts = mode === 'replace' ? [] : pickedCuts(extras.crossLayerCuts.peek(), current);
  const seen = withPaintCuts(document, frame, earlierCuts);
  const layerIds = paintLayers(seen, frame);
  let release: () => void;
  try {
    release = holdEditor(store, 'cross-layer paint selection');
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  }
  const controller = beginCrossLayerRebuild(store);
  const request = context.request ?? workerPaintRequest;
  const cutPaint = context.cut ?? workerPaintCut;
  const stale = () => state.document.value !== document || state.frame.value !== frame || picks.peek() !== current || !context.unchanged();
  try {
    setStatus(store, SELECTING_PAINT);
    const paintHits: string[] = [];
    const cuts = new Map(earlierCuts.map((cut) => [cut.layerId, cut]));
    let leftOut = 0;
    for (const layerId of layerIds) {
      const key = keyAtFrame(seen.layers.find((layer) => layer.id === layerId)!, frame);
      const answer = await request(key.shapes, polygon, controller.signal);
      if (controller.signal.aborted) return false;
      const resolved = resolveLayerPaint(key.shapes, polygon, answer);
      leftOut += resolved.leftOut;
      let taken = resolved.selected;
      if (resolved.crossed.length > 0) {
        setStatus(store, RESOLVING_PAINT);
        const { inside, outside } = await cutPaint(key.shapes, (answer as { mask: unknown }).mask, resolved.crossed, controller.signal);
        if (controller.signal.aborted) return false;
        if (inside.length > 0) {
          const base = keyAtFrame(document.layers.find((layer) => layer.id === layerId)!, frame).shapes;
          cuts.set(layerId, { layerId, keyFrame: key.frame, base, artwork: [...outside, ...inside] });
          taken = [...taken, ...inside.map((shape) => shape.id)];
        }
      }
      paintHits.push(...taken.map((id) => crossLayerItem(layerId, key.frame, id)));
    }
    release();
    if (stale()) {
      showNotice(store, new Error(PAINT_SELECTION_CHANGED));
      return false;
    }
    const cutList = [...cuts.values()];
    const view = withPaintCuts(document, frame, cutList);
    const paintLayerIds = new Set(layerIds);
    // The other layers are picked by their boxes, as without paint.
    const objectHits = lassoSelectFrames(view, frame, polygon, [], 'replace').filter((item) => !paintLayerIds.has(parseCrossLayerItem(item)?.layerId ?? ''));
    batch(() => {
      extras.crossLayerCuts.value = cutList;
      picks.value = widenCrossLayerItems(view, frame, combineSelection(current, [...objectHits, ...paintHits], mode));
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
