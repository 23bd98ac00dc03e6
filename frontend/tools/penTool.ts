// The Pen: builds a Bezier path anchor by anchor. A click places an anchor,
// a drag pulls its handles, a click on the first anchor closes the path and
// Enter or a Ctrl/Cmd-click away finishes it. A new path is queued as a
// "shape" job (one undo step, merged on merge layers); an open path can be
// continued from an endpoint and is then replaced in place. With no path
// being drawn the Pen adds, removes or converts anchors of the selected path.
import { signal, type Signal } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import type { StageOverlay } from '../stage/editingStage';
import { checkContinuation, continuePenPath, finishPenPath } from './penPathCommit';
import { penPathOverlay } from './penPathOverlay';
import {
  applyPenAnchorAction,
  draggedHandles,
  newPenPath,
  PEN_ANCHOR_LIMIT,
  penAnchorAction,
  penAnchorActionLabel,
  penPathHit,
  type PenAnchorAction,
} from './penGeometry';
import { anchorEditable, continuableEndpoint, onOwnPath, penSnap, selectedPath, shapeAt } from './penPointing';
import {
  angleStep,
  distance,
  dropPenPath,
  layerOf,
  PEN_ANCHOR_LIMIT_REACHED,
  PEN_CONTINUATION_KEPT,
  PEN_CONTINUING_STATUS,
  PEN_DRAWING_STATUS,
  PEN_EMPTY_CANCELLED,
  PEN_HANDLE_REMOVED,
  PEN_LAST_REMOVED,
  setPenPath,
  toPathLocal,
  type PenOptions,
  type PenSession,
  type PenToolHost,
} from './penSession';
import type { BeginGesture, GestureBehaviour, PressHook, StagePress } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { ToolId } from './toolTable';

export {
  PEN_CONTINUATION_CHANGED,
  PEN_CONTINUATION_KEPT,
  PEN_CONTINUING_STATUS,
  PEN_DRAWING_STATUS,
  PEN_EMPTY_CANCELLED,
  PEN_HANDLE_REMOVED,
  PEN_LAST_REMOVED,
  type PenOptions,
} from './penSession';

export const SMOOTH_ON_FINISH_TOOLTIP = 'Rebuild curve handles while keeping anchor positions. Turn off to preserve manual handles.';

export function createPenOptions(): PenOptions {
  return { smoothOnFinish: signal(false) };
}

export interface PenTool {
  /** The unfinished path, null when none is being drawn. */
  readonly path: Signal<Shape | null>;
  /** The pointer's last document point over the stage, for the next segment's preview. */
  readonly hover: Signal<Point | null>;
  /** The anchor action the pointer is over, for the cursor. */
  readonly hoverAction: Signal<PenAnchorAction['kind'] | null>;
  /** Press steps: Ctrl/Cmd-click finishing and anchor actions (before capture), and drawing. */
  shortcuts: PressHook;
  press: PressHook;
  hoverMove(event: StagePointerEvent, point: Point, tool: ToolId): void;
  finishPenPath(closed?: boolean): void;
  continuePenPath(shape: Shape, index: number): boolean;
  /** The Pen's keys: answers true when it consumed the key. */
  keyDown(event: PenKey): boolean;
  /** Drops a continuation whose editing context changed. */
  checkContinuation(): void;
  overlay(order?: number): StageOverlay;
}

type PenKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

export function createPenTool(host: PenToolHost): PenTool {
  const session: PenSession = {
    host,
    path: signal<Shape | null>(null),
    hover: signal<Point | null>(null),
    hoverAction: signal<PenAnchorAction['kind'] | null>(null),
    continuation: null,
  };
  return {
    path: session.path,
    hover: session.hover,
    hoverAction: session.hoverAction,
    shortcuts: (press) => penShortcuts(session, press),
    press: (press, begin) => penPress(session, press, begin),
    hoverMove: (event, point, tool) => penHoverMove(session, event, point, tool),
    finishPenPath: (closed = false) => finishPenPath(session, closed),
    continuePenPath: (shape, index) => continuePenPath(session, shape, index),
    keyDown: (event) => penKeyDown(session, event),
    checkContinuation: () => checkContinuation(session),
    overlay: (order = 820) => penPathOverlay(session.path, session.hover, order),
  };
}

/** Presses before capture: a Ctrl/Cmd-click away from everything finishes the path; with none drawn, an anchor action on the selected path. */
function penShortcuts(session: PenSession, press: StagePress): boolean {
  if (press.tool !== 'pen' || press.temporarySelection) return false;
  const { host, path } = session;
  const store = press.store;
  const event = press.event;
  const current = path.value;
  const command = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
  if (current && command) {
    host.focusStage();
    const layer = layerOf(store, store.state.activeLayerId.value);
    if (!layer || !layer.visible || layer.locked) return true;
    const zoom = host.zoom();
    if (onOwnPath(current, press.point, zoom)) return true;
    if (shapeAt(store, press.point, zoom)) return true;
    finishPenPath(session, false);
    return true;
  }
  if (current || event.altKey || host.gestureActive()) return false;
  const selected = selectedPath(store);
  if (!selected || !anchorEditable(host, store, selected)) return false;
  const action = penAnchorAction(selected.shape, press.point, host.zoom());
  if (!action) return false;
  // Artwork on top of the selected path at the point takes the press from it.
  const above = shapeAt(store, press.point, host.zoom());
  if (above && above.shape.id !== selected.shape.id) return false;
  const label = penAnchorActionLabel(action);
  if (!label) return true;
  const layerId = selected.layer.id;
  const frame = store.state.frame.value;
  applyEdit(store, label, (draft) => {
    const layer = draft.layers.find((candidate) => candidate.id === layerId);
    const target = layer && keyAtFrame(layer, frame).shapes.find((candidate) => candidate.id === selected.shape.id);
    if (target && applyPenAnchorAction(target, action)) normalizeShapeBounds(target);
  });
  return true;
}

/** A drawing press: continues a selected open path from its endpoint, removes the last handle, closes, or adds an anchor and starts its drag. */
function penPress(session: PenSession, current: StagePress, begin: BeginGesture): boolean {
  const { host, path } = session;
  const store = current.store;
  const event = current.event;
  checkContinuation(session);
  const point = penSnap(session, store, current.point, event.altKey, event.shiftKey);
  if (!path.value && !host.queued()) {
    const endpoint = continuableEndpoint(store, point, host.zoom());
    if (endpoint) {
      continuePenPath(session, endpoint.shape, endpoint.index);
      return true;
    }
  }
  let target = point;
  let open = path.value;
  if (open) {
    const hit = penPathHit(open, point, host.zoom(), event.shiftKey ? angleStep(host) : 0);
    if (hit.kind === 'corner') {
      const nodes = open.nodes!.map((node) => ({ ...node }));
      const last = nodes[nodes.length - 1];
      delete last.out;
      setPenPath(session, { ...open, nodes });
      setStatus(store, PEN_HANDLE_REMOVED);
      return true;
    }
    if (hit.kind === 'close') {
      finishPenPath(session, true);
      return true;
    }
    target = hit.target;
    if ((open.nodes?.length ?? 0) >= PEN_ANCHOR_LIMIT) {
      setStatus(store, PEN_ANCHOR_LIMIT_REACHED);
      return true;
    }
  } else {
    const tools = host.tools;
    open = newPenPath(point, tools.fill.value, tools.stroke.value, tools.shapeStrokeWidth.value);
    session.continuation = null;
  }
  const local = toPathLocal(open, target);
  const nodes: ContourPoint[] = [...(open.nodes ?? []), { x: local.x, y: local.y }];
  setPenPath(session, { ...open, nodes });
  if (store.state.selection.value.length > 0) setSelection(store, []);
  setStatus(store, session.continuation ? PEN_CONTINUING_STATUS : PEN_DRAWING_STATUS);
  const offset = { x: target.x - current.point.x, y: target.y - current.point.y };
  begin('pen', penDrag(session, offset, current.point), {}, undefined);
  return true;
}

/** The drag of a new anchor: pulls its handles once the pointer has left the press by more than 2 screen pixels. */
function penDrag(session: PenSession, offset: Point, pressPoint: Point): GestureBehaviour {
  const { host, path } = session;
  let dragging = false;
  return {
    move(_gesture, point, event) {
      const open = path.value;
      if (!open || !open.nodes || open.nodes.length === 0) return;
      if (!dragging && distance(point, pressPoint) <= 2 / host.zoom()) return;
      dragging = true;
      const m = shapeMatrix(open);
      const nodes = open.nodes.map((node) => ({ ...node }));
      const last = nodes[nodes.length - 1];
      const anchor = applyMatrix(m, last);
      const pointer = { x: point.x + offset.x, y: point.y + offset.y };
      const handles = draggedHandles(anchor, pointer, event.shiftKey ? angleStep(host) : 0, event.altKey);
      const updated: ContourPoint = { x: last.x, y: last.y, out: toPathLocal(open, handles.out!) };
      if (handles.in) updated.in = toPathLocal(open, handles.in);
      nodes[nodes.length - 1] = updated;
      setPenPath(session, { ...open, nodes });
    },
  };
}

function penHoverMove(session: PenSession, event: StagePointerEvent, point: Point, tool: ToolId): void {
  const { host, path, hover, hoverAction } = session;
  if (tool !== 'pen') {
    if (hover.value) hover.value = null;
    if (hoverAction.value) hoverAction.value = null;
    return;
  }
  hover.value = path.value ? penSnap(session, host.store(), point, event.altKey, event.shiftKey) : point;
  if (path.value) {
    if (hoverAction.value) hoverAction.value = null;
    host.changed();
    return;
  }
  const store = host.store();
  const selected = selectedPath(store);
  const action = selected && !event.altKey && anchorEditable(host, store, selected) ? penAnchorAction(selected.shape, point, host.zoom()) : null;
  const kind = action && action.kind !== 'blocked' ? action.kind : null;
  if (hoverAction.value !== kind) hoverAction.value = kind;
}

function penKeyDown(session: PenSession, event: PenKey): boolean {
  const { host, path, continuation } = session;
  const current = path.value;
  if (!current) return false;
  const store = host.store();
  if (event.ctrlKey || event.metaKey) {
    if (!['Control', 'Meta', 'Shift', 'Alt'].includes(event.key)) finishPenPath(session, false);
    return false;
  }
  if (event.key === 'Enter') {
    finishPenPath(session, false);
    return true;
  }
  if (event.key === 'Escape') {
    host.cancelGesture();
    dropPenPath(session);
    return true;
  }
  if ((event.key === 'Backspace' || event.key === 'Delete') && !host.gestureActive()) {
    const nodes = current.nodes ?? [];
    if (continuation && nodes.length <= (continuation.initial.nodes?.length ?? 0)) {
      dropPenPath(session);
      setStatus(store, PEN_CONTINUATION_KEPT);
      return true;
    }
    if (nodes.length <= 1) {
      dropPenPath(session);
      setStatus(store, PEN_EMPTY_CANCELLED);
      return true;
    }
    setPenPath(session, { ...current, nodes: nodes.slice(0, -1) });
    setStatus(store, PEN_LAST_REMOVED);
    return true;
  }
  return false;
}

/** The Pen cursor over an anchor action: a crosshair with a plus, minus or caret, hotspot (8, 8). */
export function penActionCursor(kind: PenAnchorAction['kind'] | null): string | null {
  if (kind === null || kind === 'blocked') return null;
  const mark =
    kind === 'add'
      ? '<path d="M11 13h4M13 11v4"/>'
      : kind === 'remove'
        ? '<path d="M11 13h4"/>'
        : '<path d="M10.5 14.5l2.5-3 2.5 3"/>';
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="17" height="17" fill="none" stroke="black" stroke-width="1"><path d="M8 1v14M1 8h14"/>${mark}</svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}") 8 8, crosshair`;
}

/** Installs the Pen's press steps on a tools instance. */
export function installPenTool(
  hooks: { draw?: Partial<Record<ToolId, PressHook>>; penShortcuts?: PressHook; finishPenPath?: () => void },
  pen: PenTool,
): void {
  hooks.draw ??= {};
  hooks.draw.pen = pen.press;
  const other = hooks.penShortcuts;
  hooks.penShortcuts = (press: StagePress, begin) => pen.shortcuts(press, begin) || (other?.(press, begin) ?? false);
  hooks.finishPenPath = () => pen.finishPenPath(false);
}
