// Ending and taking up Pen paths: a new path is queued as a "shape" job; a
// continued open path is replaced in place while its editing context holds.
import { applyEdit } from '../document/editPipeline';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Shape } from '../document/records';
import { setNodeKind } from '../geometry/nodeEditing';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { reversedAnchors } from './penGeometry';
import {
  dropPenPath,
  layerOf,
  PEN_CONTINUATION_CHANGED,
  PEN_CONTINUING_STATUS,
  setPenPath,
  type Continuation,
  type PenSession,
} from './penSession';

/** Whether the continuation (if any) still has its store, layer, frame and revision, on a drawable layer. */
export function continuationValid(session: PenSession): boolean {
  const continuation = session.continuation;
  if (!continuation) return true;
  const store = session.host.store();
  const state = store.state;
  const layer = layerOf(store, continuation.layerId);
  return (
    store === continuation.store &&
    state.activeLayerId.value === continuation.layerId &&
    state.frame.value === continuation.frame &&
    state.revision.value === continuation.revision &&
    layer !== undefined &&
    layer.visible &&
    !layer.locked &&
    layer.drawingMode !== 'merge'
  );
}

export function checkContinuation(session: PenSession): void {
  if (!session.continuation || continuationValid(session)) return;
  const store = session.continuation.store;
  dropPenPath(session);
  setStatus(store, PEN_CONTINUATION_CHANGED);
}

export function finishPenPath(session: PenSession, closed = false): void {
  const { host, path } = session;
  const current = path.value;
  if (!current || host.gestureActive()) return;
  if (host.working() || (host.queued() && session.continuation)) return;
  const taken = session.continuation;
  const valid = continuationValid(session);
  dropPenPath(session);
  if (!valid || (current.nodes?.length ?? 0) < 2) return;
  if (taken) {
    commitContinuation(session, taken, current, closed);
    return;
  }
  const shape: Shape = structuredClone(current);
  if (closed) shape.closed = true;
  if (shape.closed && host.tools.noStroke.value) shape.strokeWidth = 0;
  normalizeShapeBounds(shape);
  host.queue({ kind: 'shape', shape, removeCoveredStrokes: host.removeCoveredStrokes(), smoothPen: host.options.smoothOnFinish.value });
}

/** Replaces the continued path in its key, unless nothing changed. */
function commitContinuation(session: PenSession, taken: Continuation, current: Shape, closed: boolean): void {
  if (JSON.stringify(current) === JSON.stringify(taken.initial)) return;
  const store = taken.store;
  const shape: Shape = structuredClone(current);
  if (closed) shape.closed = true;
  if (session.host.options.smoothOnFinish.value) setNodeKind(shape, shape.nodes!.map((_, index) => index), 'smooth');
  normalizeShapeBounds(shape);
  // Selected before the edit: a merge layer records the step when its
  // merge completion answers, while this selection still holds.
  const previous = store.state.selection.value;
  setSelection(store, [shape.id]);
  const applied = applyEdit(store, 'Continue Bezier path', (draft) => {
    const layer = draft.layers.find((candidate) => candidate.id === taken.layerId);
    if (!layer) return;
    const key = keyAtFrame(layer, taken.frame);
    const at = key.shapes.findIndex((candidate) => candidate.id === shape.id);
    if (at >= 0) key.shapes[at] = shape;
  });
  if (!applied) setSelection(store, previous);
}

export function continuePenPath(session: PenSession, shape: Shape, index: number): boolean {
  const host = session.host;
  const store = host.store();
  const state = store.state;
  const layer = layerOf(store, state.activeLayerId.value);
  const nodes = shape.nodes ?? [];
  if (!layer || !layer.visible || layer.locked || layer.drawingMode === 'merge') return false;
  if (host.working() || host.queued() || host.gestureActive() || session.path.value) return false;
  if (shape.kind !== 'bezier' || shape.closed === true || shape.contours || nodes.length < 2) return false;
  if (index !== 0 && index !== nodes.length - 1) return false;
  const copy: Shape = structuredClone(shape);
  if (index === 0) copy.nodes = reversedAnchors(nodes);
  session.continuation = { store, layerId: layer.id, frame: state.frame.value, revision: state.revision.value, initial: structuredClone(copy) };
  host.chooseTool('pen');
  setSelection(store, []);
  setPenPath(session, copy);
  setStatus(store, PEN_CONTINUING_STATUS);
  return true;
}
