// "Edit anchors" in the symbol artwork editor: the editor's anchor editing
// on the symbol's artwork in definition coordinates. A press picks and
// drags anchors or a handle, inserts an anchor with Alt, or bends a
// segment; a press anywhere else draws a lasso that picks the anchors inside
// it. Delete removes the picked anchors and the arrows nudge them. Every
// change is one local step of the artwork model; a drag is shown as a
// preview until its release.
import type { Point, Shape } from '../document/records';
import { keyboardHandleTravel } from '../document/documentSettings';
import { insidePolygon } from '../geometry/hitTesting';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyMatrix } from '../geometry/shapeMatrix';
import { hasEditableVertices } from '../geometry/vertexSource';
import { anchorPress, anchorsInside, artworkUnder, bentEdge, deletedAnchors, dragNodes, nodeDrag, nudgedAnchors, type NodeDrag } from '../selection/anchorEditing';
import type { SegmentHit } from '../selection/anchorGeometry';
import { paintShapeAnchors } from '../selection/nodeOverlay';
import { TOO_FEW_ANCHORS } from '../selection/nodeEdits';
import { focusAfterToggle, toggledIndex, type CombineMode, type NodeSets } from '../selection/nodeSets';
import type { SymbolArtworkModel } from './symbolArtworkModel';
import { matrixZoom, withReplaced, type SymbolCanvasTool, type SymbolPointer, type SymbolToolKey, type SymbolToolView } from './symbolCanvasTool';

export const ANCHOR_LASSO_LIMIT = 1024;
export const ANCHOR_LASSO_CANCELLED = 'Anchor lasso cancelled: use at most 1,024 sampled points.';
export const SYMBOL_TOO_FEW_ANCHORS = 'Keep at least two open-path or three closed-ring anchors.';
/** Shift turns handles in steps of this many degrees. */
const HANDLE_INCREMENT = 45;

type AnchorDrag =
  | ({ kind: 'node'; from: Point } & NodeDrag)
  | { kind: 'edge'; from: Point; source: Shape; segment: SegmentHit }
  | { kind: 'lasso'; points: Point[]; mode: CombineMode };

/** The picked anchors of the artwork list they were picked on. */
interface Picks {
  artwork: readonly Shape[];
  sets: NodeSets;
}

/**
 * The picks after a lasso: the vertex indices of each shape whose anchors lie
 * inside it, combined with the current picks by the mode; shapes left
 * without picks are dropped. Refuses a lasso of more than 1,024 sampled points.
 */
export function lassoAnchors(artwork: readonly Shape[], lasso: readonly Point[], current: NodeSets, mode: CombineMode): NodeSets {
  if (lasso.length > ANCHOR_LASSO_LIMIT) throw new Error(ANCHOR_LASSO_CANCELLED);
  return anchorsInside(artwork, current, mode, (point) => insidePolygon(lasso, point));
}

/** The artwork with the picked anchors of every shape deleted; too few remaining anchors refuse. */
export function deletePickedAnchors(artwork: readonly Shape[], sets: NodeSets): Shape[] {
  try {
    return withReplaced(artwork, deletedAnchors(artwork, sets).map(normalized));
  } catch (error) {
    throw (error as Error).message === TOO_FEW_ANCHORS ? new Error(SYMBOL_TOO_FEW_ANCHORS) : error;
  }
}

function normalized(shape: Shape): Shape {
  normalizeShapeBounds(shape);
  return shape;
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
    const scope = {
      shapes: artwork,
      candidates: [...artwork].reverse().filter(hasEditableVertices),
      focus: focused(),
      picked: picked(),
      toScreen: (point: Point) => applyMatrix(view.matrix, point),
      zoom: matrixZoom(view.matrix),
    };
    let pressed: ReturnType<typeof anchorPress>;
    try {
      pressed = anchorPress(scope, pointer.point, pointer.screen, pointer);
    } catch (error) {
      fail(error);
      return false;
    }
    switch (pressed.kind) {
      case 'toggle': {
        const { shapeId, index } = pressed.hit;
        const sets = toggledIndex(scope.picked, shapeId, index);
        pick(sets);
        model.selected.value = focusAfterToggle(sets, scope.focus?.id, shapeId);
        return false;
      }
      case 'node':
        pick(pressed.sets);
        model.selected.value = pressed.hit.shapeId;
        drag = { kind: 'node', from: pointer.point, ...nodeDrag(artwork, pressed.hit, pressed.sets) };
        return true;
      case 'insert':
        if (pressed.inserted) commit([pressed.inserted.shape], new Map([[pressed.focus.id, [pressed.inserted.index]]]));
        return false;
      case 'edge':
        pick(new Map([[pressed.focus.id, [pressed.segment.from, pressed.segment.to]]]));
        drag = { kind: 'edge', from: pointer.point, source: pressed.source, segment: pressed.segment };
        return true;
      case 'pick':
        drag = { kind: 'lasso', points: [pointer.point], mode: pressed.mode };
        return true;
    }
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
    try {
      if (drag.kind === 'node') preview = dragNodes(drag, d, { shift: pointer.shift, alt: pointer.alt, angleIncrement: HANDLE_INCREMENT }).edited;
      else {
        const bent = bentEdge(drag.source, drag.segment, d, pointer.shift);
        preview = bent ? [bent] : [];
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
      model.selected.value = artworkUnder(model.artwork.peek(), pointer.point, zoom)?.id ?? '';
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
      commit(nudgedAnchors(model.artwork.peek(), sets, arrow.dx, arrow.dy), sets);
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
