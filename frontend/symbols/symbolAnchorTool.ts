// "Edit anchors" in the symbol artwork editor: the anchors and handles of the
// artwork in definition coordinates. A press on an anchor drags the picked
// anchors (Shift toggles the pick), a press on a handle of the selected shape
// drags that handle, Alt on the selected shape's curve inserts an anchor,
// a plain press on its curve bends the segment, and a press anywhere else
// draws a lasso that picks the anchors inside it. Delete removes the picked
// anchors and the arrows nudge them. Every change is one local step; a drag
// is shown as a preview until its release.
import type { Point, Shape } from '../document/records';
import { keyboardHandleTravel } from '../document/documentSettings';
import { hitTestShape, insidePolygon } from '../geometry/hitTesting';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyMatrix } from '../geometry/shapeMatrix';
import {
  axisLocked,
  hitAnchor,
  hitSegment,
  roundedHandle,
  stageVertices,
  type AnchorHit,
} from '../selection/anchorGeometry';
import { hasEditableVertices, vertexSource } from '../geometry/vertexSource';
import { paintShapeAnchors } from '../selection/nodeOverlay';
import { bendEdge, deleteAnchors, dragAnchors, dragHandle, insertAnchor, nodeForm, TOO_FEW_ANCHORS } from '../selection/nodeEdits';
import { combineIndices, marqueeMode, type CombineMode, type NodeSets } from '../selection/nodeSets';
import { CHOOSE_CURRENT_ARTWORK, type SymbolArtworkModel } from './symbolArtworkModel';
import { matrixZoom, withReplaced, type SymbolCanvasTool, type SymbolPointer, type SymbolToolKey, type SymbolToolView } from './symbolCanvasTool';

export const ANCHOR_LASSO_LIMIT = 1024;
export const ANCHOR_LASSO_CANCELLED = 'Anchor lasso cancelled: use at most 1,024 sampled points.';
export const SYMBOL_TOO_FEW_ANCHORS = 'Keep at least two open-path or three closed-ring anchors.';
/** Shift turns handles in steps of this many degrees. */
const HANDLE_INCREMENT = 45;

type AnchorDrag =
  | { kind: 'anchors'; from: Point; hit: AnchorHit; sets: NodeSets; sources: Map<string, Shape> }
  | { kind: 'handle'; from: Point; hit: AnchorHit & { part: 'in' | 'out' }; source: Shape }
  | { kind: 'edge'; from: Point; source: Shape; segment: number; t: number }
  | { kind: 'lasso'; points: Point[]; mode: CombineMode };

/** The picked anchors of the artwork list they were picked on. */
interface Picks {
  artwork: readonly Shape[];
  sets: NodeSets;
}

/**
 * The vertex indices of each shape whose anchors lie inside the lasso,
 * combined with the current picks by the mode; shapes left without picks
 * are dropped. Refuses a lasso of more than 1,024 sampled points.
 */
export function lassoAnchors(artwork: readonly Shape[], lasso: readonly Point[], current: NodeSets, mode: CombineMode): NodeSets {
  if (lasso.length > ANCHOR_LASSO_LIMIT) throw new Error(ANCHOR_LASSO_CANCELLED);
  const sets: NodeSets = new Map(current);
  for (const shape of artwork) {
    if (!hasEditableVertices(shape)) continue;
    const inside = stageVertices(shape)
      .filter((vertex) => insidePolygon(lasso, vertex.anchor))
      .map((vertex) => vertex.index);
    const combined = combineIndices(sets.get(shape.id) ?? [], inside, mode).sort((a, b) => a - b);
    if (combined.length > 0) sets.set(shape.id, combined);
    else sets.delete(shape.id);
  }
  return sets;
}

/** The artwork with the picked anchors of every shape deleted; too few remaining anchors refuse. */
export function deletePickedAnchors(artwork: readonly Shape[], sets: NodeSets): Shape[] {
  const edited = [...sets].map(([id, indices]) => {
    const shape = artwork.find((candidate) => candidate.id === id);
    if (!shape) throw new Error(CHOOSE_CURRENT_ARTWORK);
    try {
      return deleteAnchors(shape, indices);
    } catch (error) {
      throw (error as Error).message === TOO_FEW_ANCHORS ? new Error(SYMBOL_TOO_FEW_ANCHORS) : error;
    }
  });
  return withReplaced(artwork, edited.map(normalized));
}

function normalized(shape: Shape): Shape {
  normalizeShapeBounds(shape);
  return shape;
}

/** The vertex sources of the shapes named by the sets, as they are in the artwork. */
function sourcesOf(artwork: readonly Shape[], ids: Iterable<string>): Map<string, Shape> {
  const sources = new Map<string, Shape>();
  for (const id of ids) {
    const shape = artwork.find((candidate) => candidate.id === id);
    const source = shape && vertexSource(shape);
    if (source) sources.set(id, source);
  }
  return sources;
}

export interface SymbolAnchorTool extends SymbolCanvasTool {
  /** The picked anchors, when they were picked on the current artwork. */
  picked(): NodeSets;
}

export function createSymbolAnchorTool(model: SymbolArtworkModel): SymbolAnchorTool {
  let picks: Picks | null = null;
  let drag: AnchorDrag | null = null;
  let preview: Shape[] = [];

  const picked = (): NodeSets => (picks && picks.artwork === model.artwork.peek() ? picks.sets : new Map());
  const pick = (sets: NodeSets) => {
    picks = { artwork: model.artwork.peek(), sets };
  };
  const focused = (): Shape | undefined => {
    const shape = model.artwork.peek().find((candidate) => candidate.id === model.selected.peek());
    return shape && hasEditableVertices(shape) ? shape : undefined;
  };
  const fail = (error: unknown) => {
    model.message.value = error instanceof Error ? error.message : String(error);
  };

  /** One local step replacing the edited shapes (bounds recomputed); the picks follow onto the new artwork. */
  function commit(edited: readonly Shape[], sets: NodeSets): boolean {
    const done = model.edit((artwork) => ({ artwork: withReplaced(artwork, edited.map((shape) => normalized(structuredClone(shape)))) }));
    if (done) pick(sets);
    return done;
  }

  function press(pointer: SymbolPointer, view: SymbolToolView): boolean {
    if (model.working || model.simplifying.peek() || model.text.peek()) return false;
    const artwork = model.artwork.peek();
    const toScreen = (point: Point) => applyMatrix(view.matrix, point);
    const focus = focused();
    const candidates = [...artwork].reverse().filter(hasEditableVertices);
    const hit = hitAnchor(candidates, toScreen, pointer.screen, focus?.id);
    const current = picked();
    if (hit && hit.part === 'anchor') {
      if (pointer.shift) {
        const indices = current.get(hit.shapeId) ?? [];
        const sets = new Map(current);
        const next = indices.includes(hit.index) ? indices.filter((index) => index !== hit.index) : [...indices, hit.index];
        if (next.length > 0) sets.set(hit.shapeId, next);
        else sets.delete(hit.shapeId);
        pick(sets);
        model.selected.value = hit.shapeId;
        return false;
      }
      const sets: NodeSets = current.get(hit.shapeId)?.includes(hit.index) ? current : new Map([[hit.shapeId, [hit.index]]]);
      pick(sets);
      model.selected.value = hit.shapeId;
      drag = { kind: 'anchors', from: pointer.point, hit, sets, sources: sourcesOf(artwork, sets.keys()) };
      return true;
    }
    if (hit && (hit.part === 'in' || hit.part === 'out')) {
      const source = focus && nodeForm(focus);
      if (!source) return false;
      pick(new Map([[hit.shapeId, [hit.index]]]));
      drag = { kind: 'handle', from: pointer.point, hit: hit as AnchorHit & { part: 'in' | 'out' }, source };
      return true;
    }
    if (focus && pointer.alt && !pointer.shift) {
      const segment = hitSegment(focus, toScreen, pointer.screen);
      if (segment) {
        try {
          const inserted = insertAnchor(focus, segment.from, segment.t);
          if (inserted) commit([inserted.shape], new Map([[focus.id, [inserted.index]]]));
        } catch (error) {
          fail(error);
        }
        return false;
      }
    }
    if (focus && !pointer.shift && !pointer.alt && !pointer.command) {
      const tolerance = 4 / matrixZoom(view.matrix);
      const top = [...artwork].reverse().find((shape) => hitTestShape(shape, pointer.point, tolerance));
      const segment = !top || top.id === focus.id ? hitSegment(focus, toScreen, pointer.screen) : undefined;
      const source = segment && nodeForm(focus);
      if (segment && source) {
        pick(new Map([[focus.id, [segment.from, segment.to]]]));
        drag = { kind: 'edge', from: pointer.point, source, segment: segment.from, t: segment.t };
        return true;
      }
    }
    drag = { kind: 'lasso', points: [pointer.point], mode: marqueeMode(pointer.shift, pointer.alt) };
    return true;
  }

  function move(pointer: SymbolPointer): void {
    if (!drag) return;
    if (drag.kind === 'lasso') {
      drag.points.push(pointer.point);
      if (drag.points.length > ANCHOR_LASSO_LIMIT) {
        drag = null;
        model.message.value = ANCHOR_LASSO_CANCELLED;
      }
      return;
    }
    const d = { x: pointer.point.x - drag.from.x, y: pointer.point.y - drag.from.y };
    if (d.x === 0 && d.y === 0) {
      // Back at the press: the artwork stays as it was.
      preview = [];
      return;
    }
    try {
      if (drag.kind === 'anchors') preview = dragAnchors(drag.sources, drag.sets, d);
      else if (drag.kind === 'edge') preview = [bendEdge(drag.source, drag.segment, drag.t, pointer.shift ? axisLocked(d) : d)];
      else {
        let handle = { x: drag.hit.point.x + d.x, y: drag.hit.point.y + d.y };
        if (pointer.shift) handle = roundedHandle(stageVertices(drag.source)[drag.hit.index].anchor, handle, HANDLE_INCREMENT).point;
        preview = [dragHandle(drag.source, drag.hit.index, drag.hit.part, handle, pointer.alt)];
      }
    } catch (error) {
      fail(error);
    }
  }

  function release(pointer: SymbolPointer, view: SymbolToolView): void {
    const ended = drag;
    const edited = preview;
    drag = null;
    preview = [];
    if (!ended) return;
    if (ended.kind !== 'lasso') {
      if (edited.length > 0) commit(edited, picked());
      return;
    }
    const zoom = matrixZoom(view.matrix);
    const tiny = ended.points.every((point) => Math.abs(point.x - ended.points[0].x) * zoom <= 1 && Math.abs(point.y - ended.points[0].y) * zoom <= 1);
    if (tiny && ended.mode === 'replace') {
      // A click away from the anchors picks the artwork under it instead.
      const artwork = model.artwork.peek();
      const under = [...artwork].reverse().find((shape) => hitTestShape(shape, pointer.point, 4 / zoom));
      model.selected.value = under?.id ?? '';
      pick(new Map());
      return;
    }
    try {
      const sets = lassoAnchors(model.artwork.peek(), ended.points, picked(), ended.mode);
      pick(sets);
      const first = sets.keys().next().value;
      if (first !== undefined && !sets.has(model.selected.peek())) model.selected.value = first;
    } catch (error) {
      fail(error);
    }
  }

  function cancel(): boolean {
    if (!drag) return false;
    drag = null;
    preview = [];
    return true;
  }

  function key(event: SymbolToolKey): boolean {
    const sets = picked();
    if (sets.size === 0 || drag || event.ctrlKey || event.metaKey || event.altKey) return false;
    if (event.key === 'Delete' || event.key === 'Backspace') {
      let next: Shape[];
      try {
        next = deletePickedAnchors(model.artwork.peek(), sets);
      } catch (error) {
        fail(error);
        return true;
      }
      if (model.edit(() => ({ artwork: next }))) picks = null;
      return true;
    }
    const arrow = keyboardHandleTravel(event.key, { shift: event.shiftKey, alt: false, ctrl: false, meta: false });
    if (!arrow) return false;
    try {
      commit(dragAnchors(sourcesOf(model.artwork.peek(), sets.keys()), sets, { x: arrow.dx, y: arrow.dy }), sets);
    } catch (error) {
      fail(error);
    }
    return true;
  }

  function shown(artwork: readonly Shape[]): readonly Shape[] {
    return preview.length > 0 ? withReplaced(artwork, preview) : artwork;
  }

  function paint(context: Parameters<SymbolCanvasTool['paint']>[0], view: SymbolToolView): void {
    const m = view.matrix;
    const pixelSize = 1 / matrixZoom(m);
    const sets = picked();
    const focus = focused();
    context.save();
    context.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    context.lineWidth = pixelSize;
    for (const shape of shown(model.artwork.peek())) {
      if (shape.id !== focus?.id && !sets.has(shape.id)) continue;
      paintShapeAnchors({ context, pixelSize }, shape, new Set(sets.get(shape.id) ?? []), shape.id === focus?.id);
    }
    if (drag?.kind === 'lasso' && drag.points.length > 1) {
      context.strokeStyle = '#877aff';
      context.setLineDash([4 * pixelSize, 3 * pixelSize]);
      context.beginPath();
      drag.points.forEach((point, index) => (index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y)));
      context.closePath();
      context.stroke();
    }
    context.restore();
  }

  return { press, move, release, cancel, key, shown, paint, leave: cancel, picked };
}
