// Paint regions on merge layers: a marquee, lasso or polygon asks the
// geometry worker for the paint it encloses, combined with the current region
// by mode; the answer is used only while the document, layer, frame, scope
// and tool are still those of the request. Deleting a region asks the worker
// to cut its paint out of the key and records one step. One request runs at a
// time per document; a new one aborts the old, and Escape cancels. Moves of a
// region queue behind the one being applied and run in turn.
import { cloneJson } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { holdEditor, setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Matrix, Point, Project, Shape } from '../document/records';
import { insidePolygon } from '../geometry/hitTesting';
import { requestDeleteRegion, requestPaintCut, requestPaintRegion } from '../geometry/geometryRequests';
import { validateMergeCandidate } from '../tools/mergeCandidate';
import { signal, type Signal } from '@preact/signals';
import { paintRegionBounds } from '../geometry/artworkTransforms';
import { isInkStroke } from '../geometry/shapeFillRegions';
import { applyMatrix, multiplyMatrix } from '../geometry/shapeMatrix';
import { frameCentre, regionFrame, type SelectionFrame } from './transformBox';
import { movedCopies, transformedCopies } from './artworkCopies';
import type { PaintMultiPolygon } from '../geometry/paintPrecision';
import type { FootprintAnswer } from '../geometry/paintRegions';
import type { SelectionMode } from './selectionModel';
import { paintRegionOf, sameSelectionContext, selectionContextOf, type PaintRegion } from './selectionState';
import { currentKeyShapes, currentLayer } from './selectionCommands';
import { inGroupScope } from './selectionModel';
import { floatPendingSelection } from './pendingMerges';

export const REGION_PARTIAL = 'Selected the paint that could be resolved. Some drawings were too fine to cut and were left out.';
export const REGION_NONE_RESOLVED = 'No paint could be selected. Enclose a complete drawing if its edge is too fine to cut.';
export const REGION_WHOLE = 'Selected complete drawings. The paint outline was too fine to calculate.';
export const REGION_READY = 'Paint region ready: copy, cut or move.';
export const REGION_EMPTY = 'Paint region is empty.';
export const REGION_CHANGED = 'Paint selection changed before the operation finished.';
export const REGION_TOO_FINE = 'The selection crosses paint too fine to cut. Enclose the affected strokes to delete them whole.';
export const REGION_NO_PAINT = 'No vector paint in this region.';
export const DELETE_PAINT_REGION = 'Delete paint region';

declare module '../document/editorStore' {
  interface EditorWork {
    /** The tab's running region request or deletion, with how its cancel reads. */
    paintRegion?: { controller: AbortController; cancelled?: string };
  }
  interface EditorSelection {
    /** The moves of the tab's paint region that wait for the running one. */
    regionMoves?: RegionMoveQueue;
  }
}

function start(store: EditorStore, cancelled?: string): AbortController {
  const work = store.editor.work;
  work.paintRegion?.controller.abort();
  const controller = new AbortController();
  work.paintRegion = { controller, cancelled };
  return controller;
}

function finish(store: EditorStore, controller: AbortController): void {
  if (store.editor.work.paintRegion?.controller === controller) delete store.editor.work.paintRegion;
}

/** Registers region work that Escape cancels with the given status (a copy or cut elsewhere); answers its controller. */
export function beginPaintRegionWork(store: EditorStore, cancelled?: string): AbortController {
  return start(store, cancelled);
}

/**
 * Runs region work while it holds the editor: `run` gets the hold's release; when it throws, the hold is released and
 * the error shown unless the work was cancelled, and the answer is `refused`, as when the editor cannot be held. The
 * controller's work ends after.
 */
export async function holdForPaintRegion<T>(store: EditorStore, controller: AbortController, refused: T, run: (release: () => void) => Promise<T>): Promise<T> {
  let release: () => void;
  try {
    release = holdEditor(store, 'paint region');
  } catch {
    finish(store, controller);
    return refused;
  }
  try {
    return await run(release);
  } catch (error) {
    release();
    if (!controller.signal.aborted) showNotice(store, error instanceof Error ? error : new Error(String(error)));
    return refused;
  } finally {
    finish(store, controller);
  }
}

/**
 * Asks the worker to cut the key's paint along the region, then releases the editor hold: nothing when the work was
 * cancelled or the region holds no paint (the status says so); an error when the region or its context changed.
 */
export async function cutRegionPaint(
  store: EditorStore,
  region: PaintRegion,
  shapes: Shape[],
  controller: AbortController,
  release: () => void,
): Promise<{ inside: Shape[]; outside: Shape[] } | null> {
  const pieces = await requestPaintCut(shapes, region.mask, region.cutCandidates, newId, controller.signal);
  release();
  if (controller.signal.aborted) return null;
  if (paintRegionOf(store).peek() !== region || !sameSelectionContext(region.context, selectionContextOf(store))) throw new Error(REGION_CHANGED);
  if (pieces.inside.length === 0) {
    setStatus(store, REGION_NO_PAINT);
    return null;
  }
  return pieces;
}

/** Escape: aborts the running region work; answers whether there was some. */
export function cancelPaintRegionWork(store: EditorStore): boolean {
  const work = store.editor.work.paintRegion;
  if (!work) return false;
  work.controller.abort();
  delete store.editor.work.paintRegion;
  if (work.cancelled) setStatus(store, work.cancelled);
  return true;
}

/** A tool change: aborts a running region request silently (a running deletion goes on); answers whether one ran. */
export function abortPaintRegionRequest(store: EditorStore): boolean {
  const work = store.editor.work.paintRegion;
  if (!work || work.cancelled !== undefined) return false;
  work.controller.abort();
  delete store.editor.work.paintRegion;
  return true;
}

export function paintRegionWorkRunning(store: EditorStore): boolean {
  return store.editor.work.paintRegion !== undefined;
}

/** The point lies inside the region's footprint. */
export function insidePaintRegion(region: PaintRegion | null, point: Point): boolean {
  if (!region) return false;
  for (const polygon of region.polygons) {
    let inside = false;
    for (const ring of polygon) if (insidePolygon(ring.map(([x, y]) => ({ x, y })), point)) inside = !inside;
    if (inside) return true;
  }
  return false;
}

function footprintOf(answer: FootprintAnswer): PaintMultiPolygon {
  if ('whole' in answer) return [];
  return 'separate' in answer ? (answer.footprint as unknown as PaintMultiPolygon) : answer.footprint;
}

/** What the status line says about an answer. */
export function regionAnswerStatus(answer: FootprintAnswer): string {
  const footprint = footprintOf(answer);
  if ('omitted' in answer && answer.omitted && answer.omitted.length > 0) return footprint.length > 0 ? REGION_PARTIAL : REGION_NONE_RESOLVED;
  if ('whole' in answer) return REGION_WHOLE;
  return footprint.length > 0 ? REGION_READY : REGION_EMPTY;
}

/**
 * Asks the worker for the paint a polygon encloses, combined with the current
 * region by mode, and installs the answer while the context, the region and
 * the tool (`qualifies`) are unchanged.
 */
export async function requestPaintRegionSelection(store: EditorStore, polygon: Point[], mode: SelectionMode, qualifies: () => boolean): Promise<void> {
  const layer = currentLayer(store);
  if (!layer || layer.drawingMode !== 'merge' || !layer.visible || layer.locked || polygon.length < 3) return;
  const controller = start(store);
  const context = selectionContextOf(store);
  const regionSignal = paintRegionOf(store);
  const previous = regionSignal.peek();
  const scope = store.state.groupScope.value;
  const shapes = currentKeyShapes(store) as never[];
  const eligible = (shapes as { id: string; groups?: string[] }[]).filter((shape) => inGroupScope(shape as never, scope)).map((shape) => shape.id);
  return holdForPaintRegion<void>(store, controller, undefined, async (release) => {
    const request = { current: previous && mode !== 'replace' ? previous.mask : [], polygon: polygon.map((p) => ({ x: p.x, y: p.y })), mode };
    const answer = (await requestPaintRegion(shapes, request, eligible, controller.signal, mode !== 'replace' ? previous?.omitted : undefined)) as FootprintAnswer;
    release();
    if (controller.signal.aborted) return;
    if (!sameSelectionContext(context, selectionContextOf(store)) || regionSignal.peek() !== previous || !qualifies()) return;
    const footprint = footprintOf(answer);
    const whole = 'whole' in answer ? answer.whole : [];
    regionSignal.value =
      footprint.length > 0
        ? {
            polygons: footprint,
            mask: answer.mask,
            separate: 'separate' in answer && answer.separate === true,
            omitted: 'omitted' in answer && answer.omitted ? answer.omitted : [],
            cutCandidates: 'cutCandidates' in answer ? answer.cutCandidates : whole,
            context,
          }
        : null;
    setSelection(store, whole);
    setStatus(store, regionAnswerStatus(answer));
  });
}

/** "Delete paint region": the worker cuts the region's paint out of the key; one step, or a sentence when nothing changed. */
export async function deletePaintRegion(store: EditorStore): Promise<void> {
  const region = paintRegionOf(store).peek();
  if (!region) return;
  if (!sameSelectionContext(region.context, selectionContextOf(store))) {
    showNotice(store, new Error(REGION_CHANGED));
    return;
  }
  const layer = currentLayer(store)!;
  const frame = store.state.frame.value;
  const controller = start(store, 'Delete paint region cancelled.');
  const source = capturePreparedSource(store);
  return holdForPaintRegion<void>(store, controller, undefined, async (release) => {
    const shapes = keyAtFrame(layer, frame).shapes;
    const answer = await requestDeleteRegion(shapes as never, region.mask, region.cutCandidates, controller.signal);
    release();
    if (controller.signal.aborted) return;
    if (paintRegionOf(store).peek() !== region || !sameSelectionContext(region.context, selectionContextOf(store))) throw new Error(REGION_CHANGED);
    if (!answer.changed) {
      setStatus(store, region.omitted.length > 0 ? REGION_TOO_FINE : REGION_NO_PAINT);
      return;
    }
    const candidate = cloneJson(source.document) as Project;
    keyAtFrame(candidate.layers.find((each) => each.id === layer.id)!, frame).shapes = cloneJson(answer.artwork) as never;
    commitPreparedEdit(store, source, candidate, DELETE_PAINT_REGION, REGION_CHANGED);
    paintRegionOf(store).value = null;
    setSelection(store, []);
    if (answer.preserved) {
      setStatus(store, `Deleted the resolved paint. Kept ${answer.preserved}${answer.preserved === 1 ? ' drawing' : ' drawings'} where the boundary was too fine to cut.`);
    }
  });
}

/** The region's transform box: the one its last transform left, else the identity basis and its bounds. */
export function paintRegionFrame(region: PaintRegion): SelectionFrame | null {
  if (region.frame) return region.frame;
  const bounds = paintRegionBounds(region.polygons);
  return bounds ? regionFrame(bounds) : null;
}

/** The region's pivot: the one set or carried along, else the centre of its frame. */
export function paintRegionPivot(region: PaintRegion): Point | null {
  if (region.pivot) return region.pivot;
  const frame = paintRegionFrame(region);
  return frame ? frameCentre(frame) : null;
}

/** Stores the pivot of the paint region, or puts it back at the frame's centre; no document change. */
export function setPaintRegionPivot(store: EditorStore, point?: Point): boolean {
  const holder = paintRegionOf(store);
  const region = holder.peek();
  if (!region || !sameSelectionContext(region.context, selectionContextOf(store))) return false;
  if (point && !(Number.isFinite(point.x) && Number.isFinite(point.y))) return false;
  const next: PaintRegion = { ...region };
  if (point) next.pivot = { x: point.x, y: point.y };
  else delete next.pivot;
  holder.value = next;
  return true;
}

export const MOVE_PAINT_REGION = 'Move paint region';
export const TRANSFORM_PAINT_REGION = 'Transform paint region';
export const MOVE_LIMIT = 'Move exceeds document coordinate limits.';
const COORDINATE_LIMIT = 100_000;

function mapped(region: PaintMultiPolygon, [a, b, c, d, e, f]: Matrix): PaintMultiPolygon {
  return region.map((polygon) => polygon.map((ring) => ring.map(([x, y]) => [a * x + c * y + e, b * x + d * y + f] as [number, number])));
}

/**
 * Moves the region's paint by an offset: the worker splits the key along the
 * region, the inside pieces move and float on top of the rest as a pending
 * completion, and the region follows them. One step, "Move paint region".
 */
export async function movePaintRegion(store: EditorStore, dx: number, dy: number): Promise<boolean> {
  if (!paintRegionOf(store).peek()) return false;
  if (!Number.isFinite(dx) || !Number.isFinite(dy) || Math.abs(dx) > COORDINATE_LIMIT || Math.abs(dy) > COORDINATE_LIMIT) {
    showNotice(store, new Error(MOVE_LIMIT));
    return false;
  }
  if (dx === 0 && dy === 0) return false;
  return placePaintRegion(store, [1, 0, 0, 1, dx, dy], MOVE_PAINT_REGION, (pieces) => movedCopies(pieces, dx, dy));
}

/** Transforms the region's paint by a document matrix, as "Transform paint region"; the region follows. */
export async function transformPaintRegion(store: EditorStore, matrix: Matrix): Promise<boolean> {
  if (!paintRegionOf(store).peek() || !matrix.every(Number.isFinite)) return false;
  return placePaintRegion(store, matrix, TRANSFORM_PAINT_REGION, (pieces) => transformedCopies(pieces, matrix));
}

async function placePaintRegion(store: EditorStore, matrix: Matrix, label: string, place: (pieces: Shape[]) => Shape[]): Promise<boolean> {
  const region = paintRegionOf(store).peek();
  if (!region) return false;
  if (!sameSelectionContext(region.context, selectionContextOf(store))) {
    showNotice(store, new Error(REGION_CHANGED));
    return false;
  }
  const layer = currentLayer(store)!;
  const frame = store.state.frame.value;
  const controller = start(store);
  const source = capturePreparedSource(store);
  return holdForPaintRegion<boolean>(store, controller, false, async (release) => {
    const pieces = await cutRegionPaint(store, region, keyAtFrame(layer, frame).shapes as Shape[], controller, release);
    if (!pieces) return false;
    const { inside, outside } = pieces;
    const moved = place(inside);
    const artwork = [...outside, ...moved];
    validateMergeCandidate(source.document, layer, frame, artwork);
    const candidate = cloneJson(source.document) as Project;
    keyAtFrame(candidate.layers.find((each) => each.id === layer.id)!, frame).shapes = cloneJson(artwork) as never;
    commitPreparedEdit(store, source, candidate, label, REGION_CHANGED);
    const context = selectionContextOf(store);
    // The box and pivot follow the paint, so the next transform starts from the oriented box.
    const box = paintRegionFrame(region);
    const pivot = paintRegionPivot(region);
    // The region now holds the moved pieces: a further move or cut takes them.
    const next: PaintRegion = { ...region, polygons: mapped(region.polygons, matrix), mask: mapped(region.mask, matrix), cutCandidates: moved.map((shape) => shape.id), context };
    if (box) next.frame = { basis: multiplyMatrix(matrix, box.basis), box: box.box };
    if (pivot) next.pivot = applyMatrix(matrix, pivot);
    paintRegionOf(store).value = next;
    // Ink that left its place lets the fills it divided close there when the paint is dropped.
    const vacated = cloneJson(inside.filter(isInkStroke));
    floatPendingSelection(store, layer.id, frame, { kind: 'region', moved: moved.map((shape) => shape.id), eligible: outside.map((shape) => shape.id) }, vacated);
    return true;
  });
}

interface RegionMoveQueue {
  tail: Promise<unknown>;
  waiting: Point[];
  /** The sum of the moves queued and not yet applied: the region's outline is shown this far on. */
  offset: Signal<Point>;
}

function moveQueueOf(store: EditorStore): RegionMoveQueue {
  return (store.editor.selection.regionMoves ??= { tail: Promise.resolve(), waiting: [], offset: signal({ x: 0, y: 0 }) });
}

function showWaiting(queue: RegionMoveQueue): void {
  queue.offset.value = queue.waiting.reduce((sum, move) => ({ x: sum.x + move.x, y: sum.y + move.y }), { x: 0, y: 0 });
}

/** How far the queued moves of the paint region will take it. */
export function queuedRegionOffset(store: EditorStore): Signal<Point> {
  return moveQueueOf(store).offset;
}

/** A move of the paint region is being applied or waits for one. */
export function regionMoveQueued(store: EditorStore): boolean {
  return moveQueueOf(store).waiting.length > 0;
}

/**
 * Moves the paint region after the moves queued before this one (drags and
 * nudges made while one is being applied). A move that fails drops those
 * queued after it, which were made from where it would have left the region.
 */
export function queuePaintRegionMove(store: EditorStore, dx: number, dy: number): Promise<boolean> {
  const queue = moveQueueOf(store);
  const move = { x: dx, y: dy };
  // With nothing waiting the move starts at once, so the editor is busy from this moment.
  const first = queue.waiting.length === 0;
  queue.waiting.push(move);
  showWaiting(queue);
  const run = async () => {
    if (!queue.waiting.includes(move)) return false;
    let moved = false;
    try {
      moved = await movePaintRegion(store, dx, dy);
    } finally {
      if (!moved && (dx !== 0 || dy !== 0)) queue.waiting = [];
      else queue.waiting = queue.waiting.filter((other) => other !== move);
      showWaiting(queue);
    }
    return moved;
  };
  const result = first ? run() : queue.tail.then(run);
  queue.tail = result.catch(() => false);
  return result;
}
