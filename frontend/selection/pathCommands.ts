// The path commands of the Subselection: converting primitives to editable
// Bezier paths, smoothing, straightening and simplifying paths, converting
// strokes to fills, previewing and applying fitted contours, and simplifying
// the selected artwork. Worker answers are checked by their request wrappers
// and applied only while the document they were made for is unchanged.
import { signal, type Signal } from '@preact/signals';
import { cloneJson } from '../base/plainData';
import { applyEdit, capturePreparedSource, commitPreparedEdit, type PreparedSource } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { holdEditor, setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Layer, Point, Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { checkConvertAnswer, requestContourFit, requestSmoothSelection } from '../geometry/geometryRequests';
import { smoothOrStraighten } from '../geometry/nodeEditing';
import { simplifyPath } from '../geometry/pathSimplification';
import { asBezierPath } from '../geometry/vertexSource';
import { editableInScope } from './selectionModel';
import { paintRegionOf, sameSelectionContext, selectionContextOf } from './selectionState';
import { activeLayer, currentShapes, replaceShapes } from './subselectionTool';

export const FIT_PREVIEW_STATUS = 'Fitted outline preview — Apply or Cancel';
export const SIMPLIFYING_STATUS = 'Simplifying selected artwork…';
export const SIMPLIFY_CANCELLED = 'Simplification cancelled.';
export const SIMPLIFY_NOTHING = 'No more vertices can be safely removed from this selection';
export const SIMPLIFY_SELECTION_CHANGED = 'The original selection changed before simplification completed.';
export const SIMPLIFY_REGION_STALE = 'Select the paint region again before simplification.';
export const DRAWING_CHANGED = 'Drawing changed before queued geometry finished.';

function editableLayer(store: EditorStore): Layer | undefined {
  const layer = activeLayer(store);
  return layer && layer.visible && !layer.locked && layer.keys.length > 0 ? layer : undefined;
}

/** The selected shapes of the current key that are editable at the group scope. */
function selectedShapes(store: EditorStore): Shape[] {
  const selected = new Set(store.state.selection.value);
  const scope = store.state.groupScope.value;
  return currentShapes(store).filter((shape) => selected.has(shape.id) && editableInScope(shape, scope));
}

/** Shapes "Convert to editable path" applies to: neither Brush, text, symbol, Bezier nor shapes with contours. */
export function convertibleToPath(shape: Shape): boolean {
  return !['brush', 'text', 'symbol', 'bezier'].includes(shape.kind) && !shape.contours;
}

/** "Convert to editable path": the selected primitives become Bezier paths; `then` chooses the Subselection tool. */
export function convertToEditablePath(store: EditorStore, then?: () => void): boolean {
  const layer = editableLayer(store);
  if (!layer) return false;
  const paths = selectedShapes(store).filter(convertibleToPath).flatMap((shape) => asBezierPath(shape) ?? []);
  if (paths.length === 0) return false;
  const applied = applyEdit(store, 'Convert to editable Bézier path', replaceShapes(layer.id, store.state.frame.value, paths, true)) !== undefined;
  if (applied) then?.();
  return applied;
}

/** "Smooth" / "Straighten" on the selected shapes. */
export function smoothPaths(store: EditorStore, straighten: boolean): boolean {
  const layer = editableLayer(store);
  if (!layer) return false;
  const edited = selectedShapes(store).map((shape) => {
    const copy = cloneJson(shape);
    smoothOrStraighten(copy, straighten);
    return copy;
  });
  if (edited.length === 0) return false;
  return applyEdit(store, straighten ? 'Straighten paths' : 'Smooth paths', replaceShapes(layer.id, store.state.frame.value, edited, true)) !== undefined;
}

/** "Simplify path" with the tolerance (stage units): open Pencil paths lose the points the tolerance allows. */
export function simplifyPaths(store: EditorStore, tolerance: number): boolean {
  const layer = editableLayer(store);
  if (!layer) return false;
  let edited: Shape[];
  try {
    edited = selectedShapes(store).flatMap((shape) => {
      const copy = cloneJson(shape);
      return simplifyPath(copy, tolerance) > 0 ? [copy] : [];
    });
  } catch (error) {
    showNotice(store, error as Error);
    return false;
  }
  if (edited.length === 0) return false;
  return applyEdit(store, 'Simplify paths', replaceShapes(layer.id, store.state.frame.value, edited, true)) !== undefined;
}

function keyOf(project: Project, layerId: string, frame: number): Shape[] {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  return layer ? keyAtFrame(layer, frame).shapes : [];
}

function withKey(project: Project, layerId: string, frame: number, shapes: Shape[]): Project {
  const candidate = cloneJson(project) as Project;
  keyAtFrame(candidate.layers.find((layer) => layer.id === layerId)!, frame).shapes = cloneJson(shapes);
  return candidate;
}

/** Runs worker work under the editor's busy state; errors go to the notice line. */
async function underHold(store: EditorStore, name: string, work: () => Promise<void>): Promise<void> {
  let release: () => void;
  try {
    release = holdEditor(store, name);
  } catch {
    return;
  }
  try {
    await work();
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
  } finally {
    release();
  }
}

/** "Convert stroke to fill" on an object layer: each selected stroke becomes its fill outline; the selection is cleared. */
export async function convertStrokeToFill(store: EditorStore): Promise<boolean> {
  const layer = editableLayer(store);
  if (!layer || layer.drawingMode === 'merge') return false;
  const ids = selectedShapes(store).filter((shape) => shape.strokeWidth > 0).map((shape) => shape.id);
  if (ids.length === 0) return false;
  const frame = store.state.frame.value;
  const source = capturePreparedSource(store);
  const shapes = keyOf(source.document, layer.id, frame);
  let done = false;
  await underHold(store, 'convert', async () => {
    const answer = checkConvertAnswer(await runGeometryRequest({ id: 1, shapes, convert: ids }), shapes, ids);
    commitPreparedEdit(store, source, withKey(source.document, layer.id, frame, answer), 'Convert stroke to fill', DRAWING_CHANGED);
    setSelection(store, []);
    done = true;
  });
  return done;
}

// ------------------------------------------------------------ contour fitting

export interface ContourFitPreview {
  source: PreparedSource;
  layerId: string;
  frame: number;
  tool: string;
  selection: readonly string[];
  tolerance: number;
  /** The key's shapes with the fitted contours in place. */
  shapes: Shape[];
  /** Ids of the fitted shapes. */
  fitted: string[];
  /** Stage points where fitted curves join badly. */
  issues: Point[];
}

declare module '../document/editorStore' {
  interface EditorSelection {
    contourFitPreview?: Signal<ContourFitPreview | null>;
  }
  interface EditorWork {
    /** The cancel of the tab's running simplification. */
    simplification?: AbortController;
  }
}

/** The contour-fit preview of a document tab. */
export function contourFitPreviewOf(store: EditorStore): Signal<ContourFitPreview | null> {
  return (store.editor.selection.contourFitPreview ??= signal(null));
}

/** Shapes contour fitting applies to: even-odd polygons with contours, filled, without stroke and without handles. */
export function fittableContour(shape: Shape): boolean {
  return (
    shape.kind === 'polygon' &&
    shape.fillRule === 'evenodd' &&
    (shape.contours?.length ?? 0) > 0 &&
    shape.fillEnabled !== false &&
    shape.strokeWidth === 0 &&
    shape.contours!.every((ring) => ring.every((vertex) => !vertex.in && !vertex.out))
  );
}

/** The selection qualifies for contour fitting at the tolerance: 1 to 64 fittable contours, a tolerance in (0, 2]. */
export function contourFitAvailable(store: EditorStore, tolerance: number): boolean {
  const chosen = selectedShapes(store);
  return chosen.length >= 1 && chosen.length <= 64 && chosen.length === store.state.selection.value.length && chosen.every(fittableContour) && tolerance > 0 && tolerance <= 2;
}

/** Whether the preview still belongs to the store's current document, selection, tool, frame, layer and tolerance. */
export function previewHolds(store: EditorStore, preview: ContourFitPreview, tool: string, tolerance: number): boolean {
  const state = store.state;
  return (
    state.document.value === preview.source.document &&
    state.revision.value === preview.source.revision &&
    state.selection.value === preview.selection &&
    state.frame.value === preview.frame &&
    state.activeLayerId.value === preview.layerId &&
    tool === preview.tool &&
    tolerance === preview.tolerance
  );
}

/** The finite points of a fit's join issues. */
function joinIssuePoints(joins: unknown): Point[] {
  const issues = (joins as { issues?: unknown } | undefined)?.issues;
  if (!Array.isArray(issues)) return [];
  return issues.flatMap((issue) => {
    const point = (issue as { point?: Point } | null)?.point;
    return point && Number.isFinite(point.x) && Number.isFinite(point.y) ? [{ x: point.x, y: point.y }] : [];
  });
}

/** "Preview fitted contours": asks the worker for the fit and shows it until it is applied, cancelled or invalidated. */
export async function previewFittedContours(store: EditorStore, tool: string, tolerance: number): Promise<boolean> {
  const layer = editableLayer(store);
  if (!layer || !contourFitAvailable(store, tolerance)) return false;
  const state = store.state;
  const frame = state.frame.value;
  const selection = state.selection.value;
  const source = capturePreparedSource(store);
  const shapes = keyOf(source.document, layer.id, frame);
  const preview = contourFitPreviewOf(store);
  preview.value = null;
  let shown = false;
  await underHold(store, 'contour fit', async () => {
    const answer = await requestContourFit(shapes, [...selection], tolerance);
    if (state.document.value !== source.document || state.selection.value !== selection) throw new Error(DRAWING_CHANGED);
    const issues = answer.fits.flatMap((fit) => joinIssuePoints(fit.joins));
    preview.value = { source, layerId: layer.id, frame, tool, selection, tolerance, shapes: answer.shapes, fitted: answer.fits.map((fit) => fit.shape.id), issues };
    shown = true;
  });
  if (shown) setStatus(store, FIT_PREVIEW_STATUS);
  return shown;
}

/** "Apply fitted contours": the previewed shapes replace the key's as "Fit selected contours". */
export function applyFittedContours(store: EditorStore, tool: string, tolerance: number): boolean {
  const preview = contourFitPreviewOf(store);
  const shown = preview.peek();
  if (!shown) return false;
  preview.value = null;
  if (!previewHolds(store, shown, tool, tolerance)) return false;
  try {
    commitPreparedEdit(store, shown.source, withKey(shown.source.document, shown.layerId, shown.frame, shown.shapes), 'Fit selected contours', DRAWING_CHANGED);
  } catch (error) {
    showNotice(store, error as Error);
    return false;
  }
  return true;
}

/** "Cancel contour fit" or Escape: the preview is discarded. */
export function cancelContourFit(store: EditorStore): boolean {
  const preview = contourFitPreviewOf(store);
  if (!preview.peek()) return false;
  preview.value = null;
  return true;
}

// --------------------------------------------------- simplifying artwork

/** Escape while a simplification runs: it is abandoned. */
export function cancelSimplification(store: EditorStore): boolean {
  const running = store.editor.work.simplification;
  if (!running) return false;
  running.abort();
  return true;
}

/** "Simplify selected artwork": the worker removes vertices of the paint region or the selected shapes. */
export async function simplifySelectedArtwork(store: EditorStore): Promise<boolean> {
  const layer = editableLayer(store);
  if (!layer || store.editor.work.simplification !== undefined) return false;
  const state = store.state;
  const region = paintRegionOf(store).value;
  if (region && !sameSelectionContext(region.context, selectionContextOf(store))) {
    setStatus(store, SIMPLIFY_REGION_STALE);
    return false;
  }
  const selection = state.selection.value;
  if (!region && selection.length === 0) return false;
  const frame = state.frame.value;
  const source = capturePreparedSource(store);
  const shapes = keyOf(source.document, layer.id, frame);
  const controller = new AbortController();
  store.editor.work.simplification = controller;
  setStatus(store, SIMPLIFYING_STATUS);
  let done = false;
  await underHold(store, 'simplify', async () => {
    const payload = region
      ? { selected: [...selection], simplify: true, region: region.polygons, eligible: shapes.map((shape) => shape.id) }
      : { selected: [...selection], simplify: true };
    let answer;
    try {
      answer = await requestSmoothSelection(shapes, payload, controller.signal);
    } catch (error) {
      if (controller.signal.aborted) {
        setStatus(store, SIMPLIFY_CANCELLED);
        return;
      }
      throw error;
    }
    if (controller.signal.aborted) {
      setStatus(store, SIMPLIFY_CANCELLED);
      return;
    }
    if (state.selection.value !== selection) throw new Error(SIMPLIFY_SELECTION_CHANGED);
    if (answer.removed === 0) {
      setStatus(store, SIMPLIFY_NOTHING);
      return;
    }
    commitPreparedEdit(store, source, withKey(source.document, layer.id, frame, answer.artwork), 'Simplify selected artwork', DRAWING_CHANGED);
    setSelection(store, answer.selected);
    setStatus(store, `Removed ${answer.removed} ${answer.removed === 1 ? 'vertex' : 'vertices'} from selection`);
    done = true;
  });
  delete store.editor.work.simplification;
  return done;
}
