// Selection across layers at the current frame, as plain functions: the
// exposed layers (visible and unlocked), items naming a shape by layer, key
// and id, picking the topmost exposed unit under a point (Alt cycles, Shift
// toggles), selecting by polygon, and the in-place edits of the picked units
// (move, transform, delete, copy, cut, paste, duplicate, group, ungroup)
// computed on a copy of the document.
import { batch } from '@preact/signals';
import { produceValue, sameJsonText } from '../document/documentValues';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { holdEditor, setActiveLayer, setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import { clearPaintRegionOf, paintRegionOf, selectionExtras, type CrossLayerPaintCut } from './selectionState';
import type { Layer, Matrix, Point, Project, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { stageCorners } from '../geometry/shapeBounds';
import { movedCopies, transformedCopies } from './selectionTransform';
import { combineSelection, outsideHitReach, quadInsidePolygon, type SelectionMode } from './selectionModel';
import { tabClipboards, type CrossLayerClipboard } from './artworkClipboardCommands';
import { copyCrossLayerArtwork, CROSS_LAYER_CLIPBOARD_MESSAGES, maskLayerOf, pasteCrossLayerArtwork, tweenOwnsKey, type LayerPicks } from './crossLayerClipboard';
import { beginCrossLayerRebuild, CROSS_LAYER_EDIT_CANCELLED, endCrossLayerRebuild, mergeLayersToRebuild, PREPARING_CLIPBOARD_EDIT, RESOLVING_PAINT, rebuildMergeLayers, type MergeRebuild } from './crossLayerMerge';
import { groupCrossLayerArtwork, ungroupCrossLayerArtwork, type CrossLayerGroupDestination } from './crossLayerGrouping';

export const EXIT_GROUP_FIRST = 'Exit group isolation before selecting across layers.';
export const TOO_MANY_POINTS = 'Selection requires at most 1,024 finite points.';
export const LASSO_TOO_LONG = 'Multi-frame lasso exceeded 1,024 points; selection cancelled.';
export const TWEEN_OWNED = 'Selected artwork belongs to a tween. Edit it from its keyframe controls.';
export const SELECTION_UNCHANGED = 'Selection unchanged.';
export const STALE_SELECTION = 'Original cross-layer selection, clipboard or input changed. Pick artwork again.';
export const MASK_ESCAPE = 'Keep the cross-layer edit inside the mask.';
export const GESTURE_CANCELLED = 'Cross-layer selection source or view changed; gesture cancelled.';

const MAX_POINTS = 1024;

/** The JSON text of [layer id, key frame, shape id]. */
export function crossLayerItem(layerId: string, keyFrame: number, shapeId: string): string {
  return JSON.stringify([layerId, keyFrame, shapeId]);
}

export function parseCrossLayerItem(item: string): { layerId: string; keyFrame: number; shapeId: string } | undefined {
  try {
    const value: unknown = JSON.parse(item);
    if (!Array.isArray(value) || value.length !== 3) return undefined;
    const [layerId, keyFrame, shapeId] = value as unknown[];
    if (typeof layerId !== 'string' || !Number.isSafeInteger(keyFrame) || typeof shapeId !== 'string') return undefined;
    return { layerId, keyFrame: keyFrame as number, shapeId };
  } catch {
    return undefined;
  }
}

/**
 * The document as cross-layer selection sees it: each merge key a marquee or
 * lasso cut at its edge stands as its cut pieces while the key is unchanged.
 * The cut looks the same as the paint it came from; only an edit of the
 * picks writes it into the document.
 */
export function withPaintCuts(project: Project, frame: number, cuts: readonly CrossLayerPaintCut[]): Project {
  const standing = cuts.filter((cut) => {
    const layer = project.layers.find((candidate) => candidate.id === cut.layerId);
    if (!layer) return false;
    const key = keyAtFrame(layer, frame);
    return key.frame === cut.keyFrame && key.shapes === cut.base;
  });
  if (standing.length === 0) return project;
  return produceValue(project, (copy) => {
    for (const cut of standing) keyAtFrame(copy.layers.find((layer) => layer.id === cut.layerId)!, frame).shapes = cut.artwork;
  });
}

/** The cuts whose pieces the picks still name: once the picks leave them, the paint is seen whole again. */
export function pickedCuts(cuts: readonly CrossLayerPaintCut[], items: readonly string[]): CrossLayerPaintCut[] {
  return cuts.filter((cut) => {
    const whole = new Set(cut.base.map((shape) => shape.id));
    return items.some((text) => {
      const item = parseCrossLayerItem(text);
      return item?.layerId === cut.layerId && item.keyFrame === cut.keyFrame && !whole.has(item.shapeId);
    });
  });
}

/** The store's document at its frame with the paint cuts its picks name. */
export function crossLayerDocument(store: EditorStore): Project {
  const extras = selectionExtras(store);
  return withPaintCuts(store.state.document.value, store.state.frame.value, pickedCuts(extras.crossLayerCuts.value, extras.crossLayerItems.value));
}

/** Every visible, unlocked layer, top of the stack first. */
export function exposedLayers(project: Project): Layer[] {
  return project.layers.filter((layer) => layer.visible && !layer.locked).reverse();
}

const topUnit = (shape: Shape) => shape.groups?.[0] ?? shape.id;

/** The items of every shape of a layer's key whose top-level unit holds one of the given shapes. */
function unitItems(layer: Layer, frame: number, ids: ReadonlySet<string>): string[] {
  const key = keyAtFrame(layer, frame);
  const units = new Set(key.shapes.filter((shape) => ids.has(shape.id)).map(topUnit));
  return key.shapes.filter((shape) => units.has(topUnit(shape))).map((shape) => crossLayerItem(layer.id, key.frame, shape.id));
}

/** Widens items to whole top-level units per layer; items that name nothing drop out. */
export function widenCrossLayerItems(project: Project, frame: number, items: readonly string[]): string[] {
  const byLayer = new Map<string, Set<string>>();
  for (const item of items) {
    const parsed = parseCrossLayerItem(item);
    if (!parsed) continue;
    const set = byLayer.get(parsed.layerId) ?? new Set<string>();
    set.add(parsed.shapeId);
    byLayer.set(parsed.layerId, set);
  }
  const answer: string[] = [];
  for (const layer of project.layers) {
    const ids = byLayer.get(layer.id);
    if (ids) answer.push(...unitItems(layer, frame, ids));
  }
  return answer;
}

function visibleThroughMask(project: Project, layer: Layer, frame: number, point: Point): boolean {
  const mask = project.layerMasks?.find((candidate) => candidate.layerIds.includes(layer.id));
  const maskLayer = mask && project.layers.find((candidate) => candidate.id === mask.maskLayerId);
  return !maskLayer || keyAtFrame(maskLayer, frame).shapes.some((shape) => hitTestShape(shape, point, 0));
}

/**
 * A shape's footprint under its layer's mask as the corners of a rectangle:
 * its own transformed box on an unmasked layer, else that box clipped to the
 * box of the mask shapes it meets; null when the mask hides it entirely.
 */
export function maskFootprint(project: Project, layer: Layer, frame: number, shape: Shape): Point[] | null {
  const corners = stageCorners(shape);
  const maskId = maskLayerOf(project, layer.id);
  const maskLayer = maskId === undefined ? undefined : project.layers.find((candidate) => candidate.id === maskId);
  if (!maskLayer) return corners;
  const box = boxOfCorners(corners);
  const meeting = keyAtFrame(maskLayer, frame)
    .shapes.map((mask) => boxOfCorners(stageCorners(mask)))
    .filter((mask) => box.x0 <= mask.x1 && mask.x0 <= box.x1 && box.y0 <= mask.y1 && mask.y0 <= box.y1);
  if (meeting.length === 0) return null;
  const x0 = Math.max(box.x0, Math.min(...meeting.map((mask) => mask.x0)));
  const y0 = Math.max(box.y0, Math.min(...meeting.map((mask) => mask.y0)));
  const x1 = Math.min(box.x1, Math.max(...meeting.map((mask) => mask.x1)));
  const y1 = Math.min(box.y1, Math.max(...meeting.map((mask) => mask.y1)));
  return [
    { x: x0, y: y0 },
    { x: x1, y: y0 },
    { x: x1, y: y1 },
    { x: x0, y: y1 },
  ];
}

/** Every exposed unit under the point, topmost first, as widened items. */
export function unitsUnder(project: Project, frame: number, point: Point, tolerance: number): string[][] {
  const maskLayers = new Set((project.layerMasks ?? []).map((mask) => mask.maskLayerId));
  const units: string[][] = [];
  for (const layer of exposedLayers(project)) {
    if (maskLayers.has(layer.id)) continue;
    const key = keyAtFrame(layer, frame);
    const seen = new Set<string>();
    for (let i = key.shapes.length - 1; i >= 0; i -= 1) {
      const shape = key.shapes[i];
      const unit = topUnit(shape);
      if (seen.has(unit) || outsideHitReach(shape, point, tolerance) || !hitTestShape(shape, point, tolerance)) continue;
      if (!visibleThroughMask(project, layer, frame, point)) continue;
      seen.add(unit);
      units.push(unitItems(layer, frame, new Set([shape.id])));
    }
  }
  return units;
}

/**
 * A press with the Selection tool in cross-layer mode: the topmost exposed
 * unit under the point replaces the picks; Alt cycles to the unit after the
 * one picked; Shift toggles the unit. Answers undefined when nothing is hit.
 */
export function pickCrossLayer(project: Project, frame: number, point: Point, tolerance: number, current: readonly string[], modifiers: { shiftKey: boolean; altKey: boolean }): string[] | undefined {
  const units = unitsUnder(project, frame, point, tolerance);
  if (units.length === 0) return undefined;
  let unit = units[0];
  if (modifiers.altKey) {
    const at = units.findIndex((candidate) => candidate.length === current.length && candidate.every((item) => current.includes(item)));
    unit = units[(at + 1) % units.length];
  }
  if (!modifiers.shiftKey) return modifiers.altKey || !unit.every((item) => current.includes(item)) ? unit : [...current];
  if (unit.every((item) => current.includes(item))) return current.filter((item) => !unit.includes(item));
  return [...new Set([...current, ...unit])];
}

/**
 * Selection by polygon across the exposed layers at the frame: the units
 * whose transformed boxes lie inside, combined with the current picks by
 * mode. At most 1,024 finite points.
 */
export function lassoSelectFrames(project: Project, frame: number, polygon: readonly Point[], current: readonly string[], mode: SelectionMode): string[] {
  if (polygon.length > MAX_POINTS || !polygon.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error(TOO_MANY_POINTS);
  if (polygon.length < 3) return mode === 'replace' ? [] : [...current];
  const maskLayers = new Set((project.layerMasks ?? []).map((mask) => mask.maskLayerId));
  const hits: string[] = [];
  for (const layer of exposedLayers(project)) {
    if (maskLayers.has(layer.id)) continue;
    const key = keyAtFrame(layer, frame);
    const inside = new Set<string>();
    const hidden = new Set<string>();
    for (const shape of key.shapes) {
      // A masked layer offers only what shows through its mask.
      const corners = maskFootprint(project, layer, frame, shape);
      if (!corners) hidden.add(shape.id);
      else if (corners.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)) && quadInsidePolygon(corners, polygon)) inside.add(shape.id);
    }
    // A unit is taken when every shape of it that shows is inside.
    const units = new Map<string, Shape[]>();
    for (const shape of key.shapes) units.set(topUnit(shape), [...(units.get(topUnit(shape)) ?? []), shape]);
    for (const members of units.values()) {
      if (members.some((shape) => inside.has(shape.id)) && members.every((shape) => inside.has(shape.id) || hidden.has(shape.id))) {
        hits.push(...members.map((shape) => crossLayerItem(layer.id, key.frame, shape.id)));
      }
    }
  }
  return widenCrossLayerItems(project, frame, combineSelection(current, hits, mode));
}

/** Every item of every layer's key at the frame. */
function allItems(project: Project, frame: number): string[] {
  return project.layers.flatMap((layer) => {
    const key = keyAtFrame(layer, frame);
    return key.shapes.map((shape) => crossLayerItem(layer.id, key.frame, shape.id));
  });
}

/** Every exposed item at the frame; on a masked layer the units that show through the mask. */
export function allExposedItems(project: Project, frame: number): string[] {
  const maskLayers = new Set((project.layerMasks ?? []).map((mask) => mask.maskLayerId));
  const items: string[] = [];
  for (const layer of [...exposedLayers(project)].reverse()) {
    if (maskLayers.has(layer.id)) continue;
    const key = keyAtFrame(layer, frame);
    for (const shape of key.shapes) if (maskFootprint(project, layer, frame, shape)) items.push(crossLayerItem(layer.id, key.frame, shape.id));
  }
  return widenCrossLayerItems(project, frame, items);
}

export type CrossLayerEdit =
  | { kind: 'move'; dx: number; dy: number }
  | { kind: 'transform'; matrix: Matrix }
  | { kind: 'delete' }
  | { kind: 'copy' }
  | { kind: 'cut' }
  | { kind: 'paste'; inPlace?: boolean }
  | { kind: 'duplicate' }
  | { kind: 'group'; destination: CrossLayerGroupDestination }
  | { kind: 'ungroup' };

/** What an edit answers: the edited copy, the items that follow the edited artwork and, for copy and cut, the new clipboard. */
export interface CrossLayerEditResult {
  project: Project;
  items: string[];
  clipboard?: CrossLayerClipboard;
  /** Merge layers whose picked paint moved: the geometry worker resolves it into the layer's paint. */
  movedPaint?: string[];
}

/** The picks per layer of a project copy; every item must still name a shape of a visible, unlocked layer's key at the frame. */
export function picksByLayer(project: Project, frame: number, items: readonly string[]): LayerPicks[] {
  const byLayer = new Map<string, { keyFrame: number; ids: Set<string> }>();
  for (const item of items) {
    const parsed = parseCrossLayerItem(item);
    if (!parsed) throw new Error(STALE_SELECTION);
    const entry = byLayer.get(parsed.layerId) ?? { keyFrame: parsed.keyFrame, ids: new Set<string>() };
    if (entry.keyFrame !== parsed.keyFrame) throw new Error(STALE_SELECTION);
    entry.ids.add(parsed.shapeId);
    byLayer.set(parsed.layerId, entry);
  }
  const picks: LayerPicks[] = [];
  for (const [layerId, { keyFrame, ids }] of byLayer) {
    const layer = project.layers.find((candidate) => candidate.id === layerId);
    if (!layer || !layer.visible || layer.locked) throw new Error(STALE_SELECTION);
    const key = keyAtFrame(layer, frame);
    if (key.frame !== keyFrame || [...ids].some((id) => !key.shapes.some((shape) => shape.id === id))) throw new Error(STALE_SELECTION);
    picks.push({ layer, keyFrame, ids });
  }
  return picks;
}

const itemsOf = (layerId: string, keyFrame: number, ids: Iterable<string>) => [...ids].map((id) => crossLayerItem(layerId, keyFrame, id));

/** Masked artwork must stay visible through its mask: its box keeps a point inside the box of a mask shape. */
function insideMask(project: Project, layerId: string, frame: number, shapes: readonly Shape[]): boolean {
  const maskId = maskLayerOf(project, layerId);
  const maskLayer = maskId === undefined ? undefined : project.layers.find((layer) => layer.id === maskId);
  if (!maskLayer) return true;
  const masks = keyAtFrame(maskLayer, frame).shapes.map((shape) => boxOfCorners(stageCorners(shape)));
  return shapes.every((shape) => {
    const box = boxOfCorners(stageCorners(shape));
    return masks.some((mask) => box.x0 <= mask.x1 && mask.x0 <= box.x1 && box.y0 <= mask.y1 && mask.y0 <= box.y1);
  });
}

function boxOfCorners(points: readonly Point[]): { x0: number; y0: number; x1: number; y1: number } {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  return { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) };
}

/**
 * Applies one cross-layer edit to a copy of the document: every item must
 * still name a shape of an exposed layer's key; artwork of a tween is
 * refused, masked artwork must stay inside its mask and merged paint is not
 * moved across layers. Answers the edited copy, the items that follow the
 * edited artwork and, for copy and cut, the new clipboard.
 */
export function applyCrossLayerEdit(
  project: Project,
  frame: number,
  items: readonly string[],
  edit: CrossLayerEdit,
  clipboard: CrossLayerClipboard | null = null,
  makeId: () => string = newId,
): CrossLayerEditResult {
  // A copy only reads the document.
  if (edit.kind === 'copy') return { project, items: [...items], clipboard: copyCrossLayerArtwork(project, frame, picksByLayer(project, frame, items)) };
  // The edit runs on a draft of the document: untouched records stay shared.
  let answer: Omit<CrossLayerEditResult, 'project'> = { items: [] };
  const change = edit;
  const edited = produceValue(project, (copy) => {
    answer = editDraft(copy, change);
  });
  return { project: edited, ...answer };

  function editDraft(copy: Project, edit: Exclude<CrossLayerEdit, { kind: 'copy' }>): Omit<CrossLayerEditResult, 'project'> {
    if (edit.kind === 'paste') {
      const pasted = pasteCrossLayerArtwork(copy, frame, clipboard, edit.inPlace ?? false, makeId);
      return { items: [...pasted].flatMap(([layerId, shapes]) => itemsOf(layerId, keyFrameOf(copy, layerId, frame), shapes.map((shape) => shape.id))) };
    }
    const picks = picksByLayer(copy, frame, items);
    let made: CrossLayerClipboard | undefined;
    if (edit.kind === 'cut' || edit.kind === 'duplicate') {
      made = copyCrossLayerArtwork(copy, frame, picks);
      if (edit.kind === 'duplicate') {
        const pasted = pasteCrossLayerArtwork(copy, frame, made, false, makeId);
        return { items: [...pasted].flatMap(([layerId, shapes]) => itemsOf(layerId, keyFrameOf(copy, layerId, frame), shapes.map((shape) => shape.id))) };
      }
    }
    if (edit.kind === 'group') {
      const grouped = groupCrossLayerArtwork(copy, frame, picks, edit.destination, makeId());
      return { items: itemsOf(grouped.layerId, keyFrameOf(copy, grouped.layerId, frame), grouped.shapes.map((shape) => shape.id)) };
    }
    if (edit.kind === 'ungroup') {
      const kept = ungroupCrossLayerArtwork(frame, picks);
      return { items: [...kept].flatMap(([layerId, ids]) => itemsOf(layerId, keyFrameOf(copy, layerId, frame), ids)) };
    }
    const kept: string[] = [];
    const movedPaint: string[] = [];
    for (const { layer, keyFrame, ids } of picks) {
      if (tweenOwnsKey(layer, keyFrame, frame)) throw new Error(TWEEN_OWNED);
      const key = keyAtFrame(layer, frame);
      if (edit.kind === 'delete' || edit.kind === 'cut') {
        key.shapes = key.shapes.filter((shape) => !ids.has(shape.id));
        continue;
      }
      if (layer.drawingMode === 'merge') movedPaint.push(layer.id);
      const chosen = key.shapes.filter((shape) => ids.has(shape.id));
      const placed = edit.kind === 'move' ? movedCopies(chosen, edit.dx, edit.dy) : transformedCopies(chosen, edit.matrix);
      if (!insideMask(copy, layer.id, frame, placed)) throw new Error(MASK_ESCAPE);
      const byId = new Map(placed.map((shape) => [shape.id, shape]));
      key.shapes = key.shapes.map((shape) => byId.get(shape.id) ?? shape);
      kept.push(...itemsOf(layer.id, keyFrame, ids));
    }
    if (edit.kind === 'cut') return { items: [], clipboard: made };
    return movedPaint.length > 0 ? { items: kept, movedPaint } : { items: kept };
  }
}

function keyFrameOf(project: Project, layerId: string, frame: number): number {
  return keyAtFrame(project.layers.find((layer) => layer.id === layerId)!, frame).frame;
}

// ------------------------------------------------------------ on a store

/** The undo step of each edit that changes the document. */
export function crossLayerEditLabel(edit: CrossLayerEdit): string {
  switch (edit.kind) {
    case 'move':
      return 'Move cross-layer artwork';
    case 'transform':
      return 'Transform cross-layer artwork';
    case 'delete':
      return 'Delete cross-layer artwork';
    case 'copy':
      return CROSS_LAYER_CLIPBOARD_MESSAGES.copied;
    case 'cut':
      return 'Cut cross-layer artwork';
    case 'paste':
      return edit.inPlace ? 'Paste cross-layer artwork in place' : 'Paste cross-layer artwork';
    case 'duplicate':
      return 'Duplicate cross-layer artwork';
    case 'group':
      return 'Group cross-layer artwork';
    case 'ungroup':
      return 'Ungroup cross-layer artwork';
  }
}

/** The current layer's selection as items (whole objects only: no paint region, no picked anchors). */
export function carriedItems(store: EditorStore): string[] {
  const state = store.state;
  if (paintRegionOf(store).peek() || state.nodeSelection.peek()) return [];
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (!layer) return [];
  const key = keyAtFrame(layer, state.frame.value);
  const selected = new Set(state.selection.value);
  return key.shapes.filter((shape) => selected.has(shape.id)).map((shape) => crossLayerItem(layer.id, key.frame, shape.id));
}

/**
 * Switches cross-layer selection on or off for a store; answers the refusal
 * sentence when it cannot start. Turning it on carries the current layer's
 * selection over as picks; turning it off carries picks of one layer back.
 */
export function setCrossLayerSelection(store: EditorStore, on: boolean): string | undefined {
  const state = store.state;
  const picks = selectionExtras(store).crossLayerItems;
  if (on) {
    if (state.groupScope.value.length > 0) return EXIT_GROUP_FIRST;
    const carried = widenCrossLayerItems(state.document.value, state.frame.value, carriedItems(store));
    batch(() => {
      picks.value = carried;
      selectionExtras(store).crossLayerCuts.value = [];
      setSelection(store, []);
      clearPaintRegionOf(store);
    });
    return undefined;
  }
  const items = picks.peek().map(parseCrossLayerItem);
  const layers = new Set(items.map((item) => item?.layerId));
  // Pieces of a cut that no edit wrote into the document stay behind.
  const inDocument = new Set(allItems(state.document.value, state.frame.value));
  batch(() => {
    picks.value = [];
    selectionExtras(store).crossLayerCuts.value = [];
    if (items.length > 0 && layers.size === 1 && items.every((item) => item !== undefined && inDocument.has(crossLayerItem(item.layerId, item.keyFrame, item.shapeId)))) {
      setActiveLayer(store, items[0]!.layerId);
      setSelection(store, items.map((item) => item!.shapeId));
    }
  });
  return undefined;
}

/**
 * The one transaction of cross-layer edits: the picks are proved to name the
 * same artwork, the edit runs on a copy, an unchanged document says so, and
 * otherwise one step is recorded and the picks follow the edited artwork.
 */
export function editCrossLayerArtwork(
  store: EditorStore,
  edit: CrossLayerEdit,
  items: readonly string[] = selectionExtras(store).crossLayerItems.peek(),
  preparedUnder?: number,
  rebuild?: MergeRebuild,
): boolean | Promise<boolean> {
  const state = store.state;
  if (state.busy.value !== '') return false;
  if (items.length === 0 && edit.kind !== 'paste' && edit.kind !== 'copy') return false;
  if (preparedUnder !== undefined && preparedUnder !== selectionExtras(store).crossLayerPolicy.peek()) {
    showNotice(store, new Error(STALE_SELECTION));
    return false;
  }
  const clipboard = tabClipboards(store).crossLayer;
  const source = capturePreparedSource(store);
  // Paint the picks cut at a selection's edge is edited as its pieces.
  const seen = crossLayerDocument(store);
  let result: CrossLayerEditResult;
  try {
    result = applyCrossLayerEdit(seen, state.frame.value, items, edit, clipboard.peek());
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  }
  if (edit.kind === 'copy') {
    clipboard.value = result.clipboard ?? null;
    setStatus(store, CROSS_LAYER_CLIPBOARD_MESSAGES.copied);
    return true;
  }
  // A paste or duplicate always adds artwork; other edits may leave the document as it was.
  if (edit.kind !== 'paste' && edit.kind !== 'duplicate' && sameJsonText(result.project, state.document.value)) {
    setStatus(store, SELECTION_UNCHANGED);
    return false;
  }
  const merges = [...new Set([...mergeLayersToRebuild(seen, result.project, state.frame.value), ...(result.movedPaint ?? [])])];
  if (merges.length > 0) return commitAfterRebuild(store, source, result, merges, crossLayerEditLabel(edit), rebuild, result.movedPaint ? RESOLVING_PAINT : PREPARING_CLIPBOARD_EDIT);
  try {
    commitPreparedEdit(store, source, result.project, crossLayerEditLabel(edit), STALE_SELECTION);
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  }
  batch(() => {
    selectionExtras(store).crossLayerItems.value = result.items;
    selectionExtras(store).crossLayerCuts.value = [];
    if (result.clipboard) clipboard.value = result.clipboard;
  });
  return true;
}

/**
 * Resolves the artwork added to merge layers with the worker, one layer at a
 * time, while the editor is held; the source and the picks' policy must hold
 * afterwards. Escape ("Cancel cross-layer edit") aborts it without a step.
 */
async function commitAfterRebuild(
  store: EditorStore,
  source: ReturnType<typeof capturePreparedSource>,
  result: CrossLayerEditResult,
  layerIds: readonly string[],
  label: string,
  rebuild?: MergeRebuild,
  status = PREPARING_CLIPBOARD_EDIT,
): Promise<boolean> {
  const state = store.state;
  const policy = selectionExtras(store).crossLayerPolicy.peek();
  const frame = state.frame.value;
  let release: () => void;
  try {
    release = holdEditor(store, 'cross-layer edit');
  } catch {
    return false;
  }
  const controller = beginCrossLayerRebuild(store);
  setStatus(store, status);
  try {
    const rebuilt = await rebuildMergeLayers(result.project, frame, layerIds, controller.signal, rebuild);
    release();
    if (controller.signal.aborted) {
      setStatus(store, CROSS_LAYER_EDIT_CANCELLED);
      return false;
    }
    if (policy !== selectionExtras(store).crossLayerPolicy.peek() || frame !== state.frame.value) throw new Error(STALE_SELECTION);
    commitPreparedEdit(store, source, rebuilt, label, STALE_SELECTION);
    const present = new Set(rebuilt.layers.flatMap((layer) => keyAtFrame(layer, frame).shapes.map((shape) => crossLayerItem(layer.id, keyAtFrame(layer, frame).frame, shape.id))));
    batch(() => {
      selectionExtras(store).crossLayerItems.value = result.items.filter((item) => present.has(item));
      selectionExtras(store).crossLayerCuts.value = [];
      if (result.clipboard) tabClipboards(store).crossLayer.value = result.clipboard;
    });
    return true;
  } catch (error) {
    release();
    if (controller.signal.aborted) setStatus(store, CROSS_LAYER_EDIT_CANCELLED);
    else showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return false;
  } finally {
    endCrossLayerRebuild(store, controller);
  }
}

/** Moves the policy counter: a gesture or edit prepared before is refused after. */
export function bumpCrossLayerPolicy(store: EditorStore): void {
  const policy = selectionExtras(store).crossLayerPolicy;
  policy.value = policy.peek() + 1;
}

/** Ctrl/Cmd+A in cross-layer selection: every exposed item at the frame. */
export function selectAllVisible(store: EditorStore): void {
  selectionExtras(store).crossLayerItems.value = allExposedItems(store.state.document.value, store.state.frame.value);
  setStatus(store, 'Select all visible artwork');
}
