// The stage gestures of the transform box: a Selection-tool press on a
// handle starts a "resize" (scale, rotate, skew or a pivot drag), a press on
// selected artwork a "move"; every move rebuilds the selected shapes from
// their press-time copies, and the release leaves the change to the gesture
// pipeline, which records it as one step under the gesture's label.
import { hypot } from '../base/deterministicMath';
import { batch } from '@preact/signals';
import { installGestureChange, mutatedDocument, restoreGestureDocument } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import type { Matrix, Point, Project, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { validateProject } from '../document/validateProject';
import { isInkStroke } from '../geometry/shapeFillRegions';
import type { BeginGesture, GestureBehaviour, PressHook, StageGesture, StagePress } from '../tools/stageGestures';
import type { SnapLines, SnapRequest } from '../tools/snapping';
import type { StagePointerEvent } from '../tools/stagePointerEvents';
import type { ToolId } from '../tools/toolTable';
import { currentKeyShapes } from './selectionCommands';
import { followJunctions } from './strokeJunctions';
import { commitSelectionGesture, editableSelection, selectionJunctions, wholeTweenEndpointArtwork, movedCopies, shapesWithPivot, STROKE_RULE, transformedCopies, writeSelection, type SelectionPlace } from './selectionTransform';
import {
  dragTransformHandle,
  hitTestTransformHandle,
  localHandle,
  insideFrame,
  selectionFrame,
  selectionPivot,
  transformCursor,
  withPrimaryModifier,
  type BoxHandle,
  type SelectionFrame,
  type TransformHit,
  type TransformMode,
  type ViewScale,
} from './transformBox';
import { applyMatrix, multiplyMatrix } from '../geometry/shapeMatrix';
import type { MovingPreview } from '../stage/dragParts';
import { insidePaintRegion, paintRegionFrame, paintRegionPivot, queuedRegionOffset, setPaintRegionPivot, transformPaintRegion } from './paintRegionSelection';
import { paintRegionOf, sameSelectionContext, selectionContextOf, type PaintRegion } from './selectionState';

export const VIEW_CHANGED = 'Selection transform cancelled because the view or selection changed.';
/** The status of a press on a pivot that live motion holds in place; the press moves the artwork instead. */
export const TWEEN_PIVOT_HELD = 'The tween keeps this pivot the same on each of its keys, so it cannot be moved here. Dragging from it moves the artwork.';
export const PREVIEW_CANCELLED = 'Selection preview cancelled because its source or view changed.';

/** What the transform gestures read from the editor window. */
export interface TransformGestureHost {
  store(): EditorStore;
  tool(): ToolId;
  mode(): TransformMode;
  /** Screen pixels per document unit along each axis. */
  viewScale(): ViewScale;
  /** The view matrix and the canvas size as text: a drag ends when they change. */
  viewKey(): string;
  /** The View menu's angle increment (0: tool defaults). */
  angleIncrement(): number;
  snap(point: Point, bypass: boolean, request?: SnapRequest): Point;
  candidateLines(request?: SnapRequest): SnapLines;
  setCursor(cursor: string | null): void;
  /** Shows the moving shapes under a matrix without changing the document, or ends that preview. */
  preview(preview: MovingPreview | null): void;
}

/** The transform box as the stage shows it now, or nothing. */
export interface ShownTransformBox {
  frame: SelectionFrame;
  pivot: Point;
}

interface TransformData {
  [key: string]: unknown;
  hit: TransformHit;
  frame: SelectionFrame;
  pivot: Point;
  originals: Shape[];
  ids: string[];
  layerId: string;
  frameNumber: number;
  viewKey: string;
  /** The shape under a Shift press: toggled when the pointer stays within 3 pixels. */
  shiftToggle?: string;
  travelled: number;
  startClient: Point;
  /** The pivot the box shows during the drag. */
  previewPivot: Point;
  label: string;
  /** The drag is previewed as one matrix over the shapes as they were at the press, written on release. */
  previewing: boolean;
  previewMatrix?: Matrix;
  /** The ids of the previewed shapes as the stage's preview holds them. */
  idSet?: ReadonlySet<string>;
  /** The matrix keeps ink strokes' own width on release (scale and skew drags). */
  strokeRule?: boolean;
  /** A pivot drag's new pivot. */
  movedPivot?: Point;
  /** The document, revision and editing context at the press: a preview needs them unchanged. */
  source?: Project;
  revision?: number;
  context?: string;
  /** On merge layers, the strokes joined to the selection and their junctions, as at the press. */
  joined?: ReturnType<typeof selectionJunctions>;
}

export const PREVIEW_SOURCE_CHANGED = 'The original selection changed before release.';

/**
 * Moves and transforms are previewed unless opacity bindings or sampled live
 * artwork depend on the artwork, or live motion does (the whole artwork of a
 * tween endpoint excepted: it is proved once, at the release).
 */
function canPreview(store: EditorStore, place: SelectionPlace): boolean {
  const state = store.state;
  const project = state.document.value;
  if ((project.opacityBindings?.length ?? 0) > 0 || state.liveMotionView.value) return false;
  if (project.layers.every((layer) => (layer.liveMotionSpans?.length ?? 0) === 0)) return true;
  return wholeTweenEndpointArtwork(project, place.layer.id, state.frame.value, place.shapes.map((shape) => shape.id));
}

function showPreview(host: TransformGestureHost, data: TransformData, matrix: Matrix): void {
  data.previewMatrix = matrix;
  // One id set for the whole drag: the stage keeps its drag rasters while the set is the same.
  data.idSet ??= new Set(data.ids);
  host.preview({ layerId: data.layerId, frame: data.frameNumber, ids: data.idSet, matrix });
}

/** Writes a previewed drag into the document at its release. */
function writePreview(store: EditorStore, data: TransformData, insertKey: boolean): void {
  const matrix = data.previewMatrix;
  if (!matrix) return;
  const translation = matrix[0] === 1 && matrix[1] === 0 && matrix[2] === 0 && matrix[3] === 1;
  if (translation && matrix[4] === 0 && matrix[5] === 0) return;
  const copies = translation ? movedCopies(data.originals, matrix[4], matrix[5]) : transformedCopies(data.originals, matrix, data.strokeRule ? STROKE_RULE : undefined);
  try {
    installGestureChange(store, (document) => writeSelection(document, { layerId: data.layerId, frame: data.frameNumber, ids: data.ids, insertKey, replace: () => copies, ...followersOf(data, matrix) }));
  } catch (error) {
    if (error instanceof Error && error.message === 'The original selection or timeline changed. Try moving again.' && !insertKey) throw new Error(PREVIEW_SOURCE_CHANGED);
    throw error;
  }
}

/** The strokes joined to the selection with their joined ends carried by the operation, as a change's followers. */
function followersOf(data: TransformData, operation: Matrix): { followers?: Shape[] } {
  return data.joined ? { followers: followJunctions(data.joined.strokes, data.joined.junctions, operation) } : {};
}

/**
 * A drag goes on only while what it started from holds: a preview, which
 * leaves the document alone, needs the very document, revision and editing
 * context of its press; every drag needs the view and selection of its press.
 */
function checkSession(store: EditorStore, host: TransformGestureHost, data: TransformData): void {
  const state = store.state;
  if (data.previewing && (state.document.value !== data.source || state.revision.value !== data.revision || editingContext(store) !== data.context)) throw new Error(PREVIEW_CANCELLED);
  if (sessionKey(store, host) !== data.viewKey) throw new Error(VIEW_CHANGED);
}

function editingContext(store: EditorStore): string {
  const state = store.state;
  return JSON.stringify([state.activeLayerId.value, state.frame.value, state.groupScope.value]);
}

const TOGGLE_DISTANCE = 3;

function sessionKey(store: EditorStore, host: TransformGestureHost): string {
  const state = store.state;
  return JSON.stringify([state.activeLayerId.value, state.frame.value, state.revision.value, state.selection.value, host.viewKey(), host.mode()]);
}

/** The topmost of a key's shapes under a point. */
export function artworkUnder(shapes: readonly Shape[], point: Point, tolerance: number): Shape | undefined {
  for (let index = shapes.length - 1; index >= 0; index -= 1) {
    const shape = shapes[index];
    if (hitTestShape(shape, point, tolerance)) return shape;
  }
  return undefined;
}

export const INVALID_REGION_PREVIEW = 'Invalid paint selection preview transform.';

/** The box of the paint region of a merge layer, while it still belongs to the editing context. */
function regionBox(store: EditorStore): { frame: SelectionFrame; pivot: Point; region: PaintRegion } | null {
  const region = paintRegionOf(store).value;
  if (!region || !sameSelectionContext(region.context, selectionContextOf(store))) return null;
  const layer = store.state.document.value.layers.find((candidate) => candidate.id === store.state.activeLayerId.value);
  if (!layer || !layer.visible || layer.locked) return null;
  const frame = paintRegionFrame(region);
  const pivot = paintRegionPivot(region);
  return frame && pivot ? { frame, pivot, region } : null;
}

/** The box and pivot of the selection of a document tab, when the Selection tool shows it. */
export function shownTransformBox(store: EditorStore, gesture: StageGesture | null): ShownTransformBox | null {
  const data = gesture && (gesture.kind === 'resize' || gesture.kind === 'move') ? (gesture.data as TransformData) : null;
  const regional = regionBox(store);
  if (regional) {
    const pivot = data?.previewPivot ?? regional.pivot;
    if (data?.previewMatrix) return { frame: { basis: multiplyMatrix(data.previewMatrix, data.frame.basis), box: data.frame.box }, pivot };
    // The box rides along with a dragged region and with the moves queued for it.
    const queued = queuedRegionOffset(store).value;
    const dragged = gesture?.kind === 'region-move' ? { x: gesture.last.x - gesture.start.x, y: gesture.last.y - gesture.start.y } : { x: 0, y: 0 };
    const dx = queued.x + dragged.x;
    const dy = queued.y + dragged.y;
    if (dx === 0 && dy === 0) return { frame: regional.frame, pivot };
    const [a, b, c, d, e, f] = regional.frame.basis;
    return { frame: { basis: [a, b, c, d, e + dx, f + dy], box: regional.frame.box }, pivot: { x: pivot.x + dx, y: pivot.y + dy } };
  }
  // A previewed drag leaves the document alone: the press-time frame under the
  // preview matrix is the box, without measuring every selected shape again.
  if (data?.previewMatrix) return { frame: { basis: multiplyMatrix(data.previewMatrix, data.frame.basis), box: data.frame.box }, pivot: data.previewPivot };
  const place = editableSelection(store);
  if (!place) return null;
  const frame = selectionFrame(place.shapes);
  if (!frame) return null;
  const pivot = data?.previewPivot ?? selectionPivot(place.shapes);
  if (!pivot) return null;
  return { frame, pivot };
}

/** The document at the press with the selected shapes replaced. */
function showChange(store: EditorStore, before: Project, change: Parameters<typeof writeSelection>[1] | null): void {
  batch(() => {
    restoreGestureDocument(store, before);
    if (change) installGestureChange(store, (document) => writeSelection(document, change));
  });
}

function clientDistance(data: TransformData, event: StagePointerEvent): number {
  return hypot(event.clientX - data.startClient.x, event.clientY - data.startClient.y);
}

function trackShift(data: TransformData, event: StagePointerEvent): boolean {
  data.travelled = Math.max(data.travelled, clientDistance(data, event));
  for (const coalesced of event.getCoalescedEvents?.() ?? []) data.travelled = Math.max(data.travelled, clientDistance(data, coalesced));
  return data.shiftToggle !== undefined && data.travelled <= TOGGLE_DISTANCE;
}

function toggleOnRelease(store: EditorStore, gesture: StageGesture, data: TransformData): boolean {
  if (data.shiftToggle === undefined || data.travelled > TOGGLE_DISTANCE) return false;
  restoreGestureDocument(store, gesture.before);
  const selected = store.state.selection.value;
  const id = data.shiftToggle;
  setSelection(store, selected.includes(id) ? selected.filter((candidate) => candidate !== id) : [...selected, id]);
  return true;
}

/**
 * A drag of the selection: each move checks the session and, once the press can no longer toggle
 * the shape under it, runs `move`; the release drops the preview and, unless it toggled that shape,
 * answers what `release` answers. A cancel drops the preview, a commit records the selection's change.
 */
function selectionDrag(
  host: TransformGestureHost,
  steps: {
    move(store: EditorStore, data: TransformData, gesture: StageGesture, point: Point, event: StagePointerEvent): void;
    release(store: EditorStore, data: TransformData): string | void;
  },
): GestureBehaviour {
  return {
    move(gesture, point, event) {
      const store = host.store();
      const data = gesture.data as TransformData;
      checkSession(store, host, data);
      if (trackShift(data, event)) return;
      steps.move(store, data, gesture, point, event);
    },
    release(gesture) {
      const store = host.store();
      const data = gesture.data as TransformData;
      host.preview(null);
      if (toggleOnRelease(store, gesture, data)) return;
      return steps.release(store, data);
    },
    cancel() {
      host.preview(null);
    },
    commit(gesture, label) {
      const data = gesture.data as TransformData;
      commitSelectionGesture(host.store(), gesture.before, label, data.layerId, data.frameNumber, data.ids);
    },
  };
}

/** The status line of a handle drag. */
function handleStatus(hit: TransformHit, degrees: number | undefined): string {
  return hit.kind === 'rotate' ? `Rotate selection · ${(degrees ?? 0).toFixed(1)}°` : hit.kind === 'skew' ? 'Skew selection' : 'Scale selection';
}

function resizeBehaviour(host: TransformGestureHost): GestureBehaviour {
  return selectionDrag(host, {
    move(store, data, gesture, point, event) {
      const change = { layerId: data.layerId, frame: data.frameNumber, ids: data.ids };
      if (data.hit.kind === 'pivot') {
        data.label = 'Move transform pivot';
        if (point.x === gesture.start.x && point.y === gesture.start.y) return;
        const moved = host.snap({ x: data.pivot.x + point.x - gesture.start.x, y: data.pivot.y + point.y - gesture.start.y }, event.altKey);
        data.previewPivot = moved;
        data.movedPivot = moved;
        return;
      }
      const current = snappedPointer(host, gesture, data, point, event);
      const drag = dragTransformHandle(data.frame, data.hit, data.pivot, gesture.start, current, event.shiftKey, event.altKey, host.angleIncrement());
      const distorts = data.hit.kind === 'scale' || data.hit.kind === 'skew';
      data.previewPivot = drag.pivot;
      data.label = 'Transform selection';
      data.strokeRule = distorts;
      if (data.previewing) showPreview(host, data, drag.operation);
      else {
        const copies = transformedCopies(data.originals, drag.operation, distorts ? STROKE_RULE : undefined);
        showChange(store, gesture.before, { ...change, replace: () => copies, ...followersOf(data, drag.operation) });
      }
      setStatus(store, handleStatus(data.hit, drag.degrees));
    },
    release(store, data) {
      if (data.movedPivot) {
        const pivot = data.movedPivot;
        installGestureChange(store, (document) => {
          writeSelection(document, { layerId: data.layerId, frame: data.frameNumber, ids: data.ids, replace: () => shapesWithPivot(data.originals, pivot) });
          validateProject(document);
        });
      } else writePreview(store, data, false);
      return data.label;
    },
  });
}

/** Scale and skew drags without Shift or Alt snap the dragged handle itself; the pointer follows it. Rotations are not snapped. */
function snappedPointer(host: TransformGestureHost, gesture: StageGesture, data: TransformData, point: Point, event: StagePointerEvent): Point {
  if (data.hit.kind === 'rotate' || data.hit.kind === 'pivot' || event.shiftKey || event.altKey) return point;
  const handle = applyMatrix(data.frame.basis, localHandle(data.frame.box, data.hit.handle as BoxHandle));
  const moved = { x: handle.x + point.x - gesture.start.x, y: handle.y + point.y - gesture.start.y };
  const snapped = host.snap(moved, false, { skip: new Set(data.ids) });
  return { x: point.x + snapped.x - moved.x, y: point.y + snapped.y - moved.y };
}

/** A handle drag of a paint region: only a preview matrix is kept; the release transforms the region's paint. */
function regionResizeBehaviour(host: TransformGestureHost): GestureBehaviour {
  return {
    move(gesture, point, event) {
      const store = host.store();
      const data = gesture.data as TransformData;
      if (sessionKey(store, host) !== data.viewKey) throw new Error(VIEW_CHANGED);
      if (data.hit.kind === 'pivot') {
        data.previewPivot = host.snap({ x: data.pivot.x + point.x - gesture.start.x, y: data.pivot.y + point.y - gesture.start.y }, event.altKey);
        return;
      }
      const drag = dragTransformHandle(data.frame, data.hit, data.pivot, gesture.start, snappedPointer(host, gesture, data, point, event), event.shiftKey, event.altKey, host.angleIncrement());
      const m = drag.operation;
      if (!(Math.abs(m[0] * m[3] - m[1] * m[2]) >= 1e-10)) throw new Error(INVALID_REGION_PREVIEW);
      data.previewMatrix = m;
      data.previewPivot = drag.pivot;
      setStatus(store, handleStatus(data.hit, drag.degrees));
    },
    release(gesture) {
      const data = gesture.data as TransformData;
      if (data.hit.kind === 'pivot') {
        if (data.previewPivot !== data.pivot) setPaintRegionPivot(host.store(), data.previewPivot);
        return;
      }
      const m = data.previewMatrix;
      // The region's own operation records its step once the gesture has ended.
      if (m && !(m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1 && m[4] === 0 && m[5] === 0)) {
        const store = host.store();
        queueMicrotask(() => void transformPaintRegion(store, m));
      }
    },
  };
}

function moveBehaviour(host: TransformGestureHost): GestureBehaviour {
  return selectionDrag(host, {
    move(store, data, gesture, point, event) {
      const lines = (data.lines as SnapLines | undefined) ?? (data.lines = host.candidateLines({ moving: data.originals }));
      const offset = host.snap({ x: point.x - gesture.start.x, y: point.y - gesture.start.y }, event.altKey, { moving: data.originals, lines: lines as SnapLines });
      data.previewPivot = { x: data.pivot.x + offset.x, y: data.pivot.y + offset.y };
      if (data.previewing) {
        showPreview(host, data, [1, 0, 0, 1, offset.x, offset.y]);
        return;
      }
      if (offset.x === 0 && offset.y === 0) {
        showChange(store, gesture.before, null);
        return;
      }
      showChange(store, gesture.before, {
        layerId: data.layerId,
        frame: data.frameNumber,
        ids: data.ids,
        insertKey: true,
        replace: () => movedCopies(data.originals, offset.x, offset.y),
        ...followersOf(data, [1, 0, 0, 1, offset.x, offset.y]),
      });
    },
    release(store, data) {
      writePreview(store, data, true);
      return data.label;
    },
  });
}

function startData(store: EditorStore, host: TransformGestureHost, place: SelectionPlace, frame: SelectionFrame, pivot: Point, hit: TransformHit, press: StagePress, label: string): TransformData {
  const state = store.state;
  return {
    hit,
    frame,
    pivot,
    originals: JSON.parse(JSON.stringify(place.shapes)) as Shape[],
    ids: place.shapes.map((shape) => shape.id),
    layerId: state.activeLayerId.value,
    frameNumber: state.frame.value,
    viewKey: sessionKey(store, host),
    travelled: 0,
    startClient: { x: press.event.clientX, y: press.event.clientY },
    previewPivot: pivot,
    label,
    previewing: canPreview(store, place),
    source: state.document.value,
    revision: state.revision.value,
    context: editingContext(store),
    joined: selectionJunctions(place.layer, place.key, place.shapes.map((shape) => shape.id)),
  };
}

/**
 * Starts the "move" of the selection from a Selection-tool press on
 * selected artwork; `shiftToggle` names the shape a Shift press landed on.
 */
export function beginSelectionMove(host: TransformGestureHost, press: StagePress, begin: BeginGesture, shiftToggle?: string): StageGesture | null {
  const store = press.store;
  const place = editableSelection(store);
  if (!place) return null;
  const frame = selectionFrame(place.shapes);
  const pivot = selectionPivot(place.shapes);
  if (!frame || !pivot) return null;
  const data = startData(store, host, place, frame, pivot, { kind: 'scale', handle: 'se' }, press, 'Move selection');
  if (shiftToggle !== undefined) data.shiftToggle = shiftToggle;
  return begin('move', moveBehaviour(host), data);
}

/**
 * Whether the pivot of the selection may move at the current frame: on a key
 * of live motion that does not animate pivots, any other pivot breaks the
 * tween, which the release would refuse with the motion engine's error.
 */
function pivotMovable(store: EditorStore, place: SelectionPlace, pivot: Point): boolean {
  const state = store.state;
  const project = state.document.value;
  if (project.layers.every((layer) => (layer.liveMotionSpans?.length ?? 0) === 0)) return true;
  const moved = { x: pivot.x + 1, y: pivot.y + 1 };
  const ids = place.shapes.map((shape) => shape.id);
  try {
    mutatedDocument(project, (document) => {
      writeSelection(document, { layerId: state.activeLayerId.value, frame: state.frame.value, ids, replace: () => shapesWithPivot(place.shapes, moved) });
      validateProject(document);
    });
    return true;
  } catch {
    // Only the answer matters here: the pivot stays, and the press says so.
    return false;
  }
}

/** The press step of the transform box: a Selection-tool press on a handle starts a "resize". */
export function transformHandlePress(host: TransformGestureHost): PressHook {
  return (press, begin) => {
    if (press.tool !== 'select') return false;
    const store = press.store;
    // A press let through while a region move is being applied only drags the region.
    if (store.state.busy.value !== '') return false;
    const regional = regionBox(store);
    if (regional) return regionPress(host, press, begin, regional);
    const place = editableSelection(store);
    if (!place) return false;
    const frame = selectionFrame(place.shapes);
    const pivot = selectionPivot(place.shapes);
    if (!frame || !pivot) return false;
    const event = press.event;
    const primary = event.ctrlKey || event.metaKey;
    const scale = host.viewScale();
    const mode = host.mode();
    let hit = hitTestTransformHandle(frame, pivot, press.point, scale, mode);
    if (hit && primary) hit = withPrimaryModifier(hit);
    // Open strokes stay grabbable under a skew edge.
    const tolerance = 4 / Math.max(scale.x, scale.y);
    if (hit?.kind === 'skew' && mode === 'free' && !primary && place.shapes.some((shape) => isInkStroke(shape) && hitTestShape(shape, press.point, tolerance))) hit = null;
    // A pivot that live motion holds in place is no handle: the press goes to the artwork under it.
    if (hit?.kind === 'pivot' && !pivotMovable(store, place, pivot)) {
      setStatus(store, TWEEN_PIVOT_HELD);
      hit = null;
    }
    if (!hit) {
      const under = artworkUnder(place.key.shapes, press.point, tolerance);
      if (!under || !place.shapes.includes(under) || primary || event.altKey) return false;
      return beginSelectionMove(host, press, begin, event.shiftKey ? under.id : undefined) !== null;
    }
    const data = startData(store, host, place, frame, pivot, hit, press, hit.kind === 'pivot' ? 'Move transform pivot' : 'Transform selection');
    if (event.shiftKey && !primary && !event.altKey) {
      const under = artworkUnder(place.key.shapes, press.point, tolerance);
      if (under) data.shiftToggle = under.id;
    }
    begin('resize', resizeBehaviour(host), data);
    return true;
  };
}

/**
 * In Free transform mode a rotate or skew hit gives way where paint of the
 * key lies under the point outside the region (so that paint stays
 * pickable), and a skew hit inside both the box and the region (so the
 * region can be dragged from there).
 */
function ignoredOverRegion(store: EditorStore, regional: NonNullable<ReturnType<typeof regionBox>>, hit: TransformHit, point: Point, tolerance: number): boolean {
  if (hit.kind !== 'rotate' && hit.kind !== 'skew') return false;
  const inside = insidePaintRegion(regional.region, point);
  if (hit.kind === 'skew' && inside && insideFrame(regional.frame, point)) return true;
  if (inside) return false;
  return artworkUnder(currentKeyShapes(store), point, tolerance) !== undefined;
}

function regionPress(host: TransformGestureHost, press: StagePress, begin: BeginGesture, regional: NonNullable<ReturnType<typeof regionBox>>): boolean {
  const store = press.store;
  const event = press.event;
  const primary = event.ctrlKey || event.metaKey;
  const mode = host.mode();
  const scale = host.viewScale();
  let hit = hitTestTransformHandle(regional.frame, regional.pivot, press.point, scale, mode);
  if (hit && primary) hit = withPrimaryModifier(hit);
  if (hit && mode === 'free' && !primary && ignoredOverRegion(store, regional, hit, press.point, 4 / Math.max(scale.x, scale.y))) hit = null;
  if (!hit) return false;
  const state = store.state;
  const data: TransformData = {
    hit,
    frame: regional.frame,
    pivot: regional.pivot,
    originals: [],
    ids: [],
    layerId: state.activeLayerId.value,
    frameNumber: state.frame.value,
    viewKey: sessionKey(store, host),
    travelled: 0,
    startClient: { x: event.clientX, y: event.clientY },
    previewPivot: regional.pivot,
    label: 'Transform paint region',
    previewing: true,
  };
  begin('resize', regionResizeBehaviour(host), data);
  return true;
}

/** The hover step: the cursor over the transform box's handles. */
export function transformHover(host: TransformGestureHost, active: () => StageGesture | null) {
  return (event: StagePointerEvent, point: Point): void => {
    if (active() || host.tool() !== 'select') return;
    const shown = shownTransformBox(host.store(), null);
    if (!shown) {
      host.setCursor(null);
      return;
    }
    const scale = host.viewScale();
    const primary = event.ctrlKey || event.metaKey;
    let hit = hitTestTransformHandle(shown.frame, shown.pivot, point, scale, host.mode());
    if (hit && primary) hit = withPrimaryModifier(hit);
    const regional = hit && host.mode() === 'free' && !primary ? regionBox(host.store()) : null;
    if (hit && regional && ignoredOverRegion(host.store(), regional, hit, point, 4 / Math.max(scale.x, scale.y))) hit = null;
    host.setCursor(hit ? transformCursor(shown.frame, hit, scale) : null);
  };
}

