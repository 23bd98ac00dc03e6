// The Pen: builds a Bezier path anchor by anchor. A click places an anchor,
// a drag pulls its handles, a click on the first anchor closes the path and
// Enter or a Ctrl/Cmd-click away finishes it. A new path is queued as a
// "shape" job (one undo step, merged on merge layers); an open path can be
// continued from an endpoint and is then replaced in place. With no path
// being drawn the Pen adds, removes or converts anchors of the selected path.
import { signal, type Signal } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { ContourPoint, Layer, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { setNodeKind } from '../geometry/nodeEditing';
import { normalizeShapeBounds } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import type { DrawingJob } from './drawingJobQueue';
import {
  applyPenAnchorAction,
  draggedHandles,
  newPenPath,
  PEN_ANCHOR_LIMIT,
  PEN_ANCHOR_RADIUS,
  penAnchorAction,
  penAnchorActionLabel,
  penAnchorsInDocument,
  penObjectSnap,
  onPenPathEnd,
  penPathHit,
  penSnapsTo,
  reversedAnchors,
  type PenAnchorAction,
} from './penGeometry';
import { showsLiveSampledArtwork } from './snapping';
import type { GestureBehaviour, PressHook, StagePress } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export const PEN_DRAWING_STATUS =
  'Pen: click anchors, drag handles · Shift: constrain segments and handles · Backspace: remove last · Ctrl/Command-click away or Enter: finish';
export const PEN_CONTINUING_STATUS = 'Pen: continuing open path. Enter commits; Escape cancels.';
export const PEN_HANDLE_REMOVED = 'Pen: outgoing handle removed; continue from this anchor';
export const PEN_LAST_REMOVED = 'Pen: last anchor removed';
export const PEN_EMPTY_CANCELLED = 'Pen: empty draft cancelled';
export const PEN_CONTINUATION_KEPT = 'Pen continuation cancelled; original anchors retained.';
export const PEN_CONTINUATION_CHANGED = 'Pen continuation cancelled because its editing context changed.';
export const PEN_ANCHOR_LIMIT_REACHED = 'Path reached the 100,000 anchor limit. Finish this path before drawing another.';
export const SMOOTH_ON_FINISH_TOOLTIP = 'Rebuild curve handles while keeping anchor positions. Turn off to preserve manual handles.';

/** "Smooth anchors on finish": window lifetime, off at start. */
export interface PenOptions {
  smoothOnFinish: Signal<boolean>;
}

export function createPenOptions(): PenOptions {
  return { smoothOnFinish: signal(false) };
}

interface Continuation {
  store: EditorStore;
  layerId: string;
  frame: number;
  revision: number;
  /** The path as it was when taken. */
  initial: Shape;
}

export interface PenToolHost {
  store(): EditorStore;
  tools: ToolState;
  options: PenOptions;
  zoom(): number;
  /** The Shift increment in degrees (45 by default). */
  angleIncrement(): number;
  /** The ordinary snap of a stage point; Alt bypasses it. */
  snapPoint?(point: Point, alt: boolean): Point;
  /** "Snap to objects" and the snap distance in screen pixels. */
  snapObjects(): boolean;
  snapDistance(): number;
  removeCoveredStrokes(): boolean;
  queue(job: DrawingJob): void;
  queued(): boolean;
  /** Busy apart from queued drawing jobs. */
  working(): boolean;
  gestureActive(): boolean;
  cancelGesture(): void;
  chooseTool(tool: ToolId): void;
  focusStage(): void;
  /** The path is open or closed: the shell's "Pen path" work flag. */
  setOpen(open: boolean): void;
  changed(): void;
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
  keyDown(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean;
  /** Drops a continuation whose editing context changed. */
  checkContinuation(): void;
  overlay(order?: number): StageOverlay;
}

const layerOf = (store: EditorStore, id: string): Layer | undefined => store.state.document.value.layers.find((layer) => layer.id === id);

const inMotionSpan = (layer: Layer, frame: number) =>
  [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])].some((span) => frame > span.start && frame < span.end);

const distance = (a: Point, b: Point) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);

/** The frame's shapes of visible layers, topmost first, each with its layer. */
function visibleShapesTopFirst(store: EditorStore): { shape: Shape; layer: Layer }[] {
  const state = store.state;
  const found: { shape: Shape; layer: Layer }[] = [];
  for (const layer of state.document.value.layers) {
    if (!layer.visible || layer.guideLayer) continue;
    for (const shape of keyAtFrame(layer, state.frame.value).shapes) found.push({ shape, layer });
  }
  // Layers are listed bottom to top and shapes bottom to top within a key.
  return found.reverse();
}

export function createPenTool(host: PenToolHost): PenTool {
  const path = signal<Shape | null>(null);
  const hover = signal<Point | null>(null);
  const hoverAction = signal<PenAnchorAction['kind'] | null>(null);
  let continuation: Continuation | null = null;

  const setPath = (next: Shape | null) => {
    path.value = next;
    host.setOpen(next !== null);
    host.changed();
  };

  const drop = () => {
    continuation = null;
    setPath(null);
  };

  const continuationValid = (): boolean => {
    if (!continuation) return true;
    const store = host.store();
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
  };

  function checkContinuation(): void {
    if (!continuation || continuationValid()) return;
    const store = continuation.store;
    drop();
    setStatus(store, PEN_CONTINUATION_CHANGED);
  }

  const toLocal = (shape: Shape, point: Point): Point => applyInverseMatrix(shapeMatrix(shape), point);

  const increment = () => (host.angleIncrement() > 0 ? host.angleIncrement() : 45);

  /** The single selected shape the Pen may edit, with its layer. */
  function selectedPath(store: EditorStore): { shape: Shape; layer: Layer } | undefined {
    const state = store.state;
    const selection = state.selection.value;
    if (selection.length !== 1) return undefined;
    const layer = layerOf(store, state.activeLayerId.value);
    if (!layer) return undefined;
    const shape = keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === selection[0]);
    return shape ? { shape, layer } : undefined;
  }

  function finishPenPath(closed = false): void {
    const current = path.value;
    if (!current || host.gestureActive()) return;
    if (host.working() || (host.queued() && continuation)) return;
    const taken = continuation;
    const valid = continuationValid();
    continuation = null;
    setPath(null);
    if (!valid || (current.nodes?.length ?? 0) < 2) return;
    if (taken) {
      if (JSON.stringify(current) === JSON.stringify(taken.initial)) return;
      const store = taken.store;
      const shape: Shape = structuredClone(current);
      if (closed) shape.closed = true;
      if (host.options.smoothOnFinish.value) setNodeKind(shape, shape.nodes!.map((_, index) => index), 'smooth');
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
      return;
    }
    const shape: Shape = structuredClone(current);
    if (closed) shape.closed = true;
    if (shape.closed && host.tools.noStroke.value) shape.strokeWidth = 0;
    normalizeShapeBounds(shape);
    host.queue({ kind: 'shape', shape, removeCoveredStrokes: host.removeCoveredStrokes(), smoothPen: host.options.smoothOnFinish.value });
  }

  function continuePenPath(shape: Shape, index: number): boolean {
    const store = host.store();
    const state = store.state;
    const layer = layerOf(store, state.activeLayerId.value);
    const nodes = shape.nodes ?? [];
    if (!layer || !layer.visible || layer.locked || layer.drawingMode === 'merge') return false;
    if (host.working() || host.queued() || host.gestureActive() || path.value) return false;
    if (shape.kind !== 'bezier' || shape.closed === true || shape.contours || nodes.length < 2) return false;
    if (index !== 0 && index !== nodes.length - 1) return false;
    const copy: Shape = structuredClone(shape);
    if (index === 0) copy.nodes = reversedAnchors(nodes);
    continuation = { store, layerId: layer.id, frame: state.frame.value, revision: state.revision.value, initial: structuredClone(copy) };
    host.chooseTool('pen');
    setSelection(store, []);
    setPath(copy);
    setStatus(store, PEN_CONTINUING_STATUS);
    return true;
  }

  /** Whether the point lies on the unfinished path (an anchor or a segment, within the anchor radius). */
  function onOwnPath(current: Shape, point: Point, zoom: number): boolean {
    const radius = PEN_ANCHOR_RADIUS / zoom;
    const anchors = penAnchorsInDocument(current);
    if (anchors.some((anchor) => distance(anchor, point) <= radius)) return true;
    // The next segment runs from the last anchor to the press: always on it, so every press near the path counts.
    return hitTestShape({ ...current, fillEnabled: false, strokeWidth: Math.max(current.strokeWidth, 1) }, point, radius);
  }

  const shortcuts: PressHook = (press) => {
    if (press.tool !== 'pen' || press.temporarySelection) return false;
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
      const tolerance = 4 / zoom;
      if (visibleShapesTopFirst(store).some(({ shape }) => hitTestShape(shape, press.point, tolerance))) return true;
      finishPenPath(false);
      return true;
    }
    if (current || event.altKey || host.gestureActive()) return false;
    const selected = selectedPath(store);
    if (!selected || !anchorEditable(store, selected)) return false;
    const action = penAnchorAction(selected.shape, press.point, host.zoom());
    if (!action) return false;
    // Artwork on top of the selected path at the point takes the press from it.
    const tolerance = 4 / host.zoom();
    const above = visibleShapesTopFirst(store).find(({ shape }) => hitTestShape(shape, press.point, tolerance));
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
  };

  function anchorEditable(store: EditorStore, { layer }: { shape: Shape; layer: Layer }): boolean {
    const frame = store.state.frame.value;
    return (
      layer.visible &&
      !layer.locked &&
      layer.drawingMode !== 'merge' &&
      !showsLiveSampledArtwork(layer, frame) &&
      !host.queued() &&
      !inMotionSpan(layer, frame)
    );
  }

  /** The endpoint index of the selected open path under the point, if any. */
  function continuableEndpoint(store: EditorStore, point: Point): { shape: Shape; index: number } | undefined {
    const selected = selectedPath(store);
    if (!selected) return undefined;
    const { shape } = selected;
    const nodes = shape.nodes ?? [];
    if (shape.kind !== 'bezier' || shape.closed === true || shape.contours || nodes.length < 2) return undefined;
    const anchors = penAnchorsInDocument(shape);
    const radius = PEN_ANCHOR_RADIUS / host.zoom();
    if (distance(anchors[0], point) <= radius) return { shape, index: 0 };
    if (distance(anchors[anchors.length - 1], point) <= radius) return { shape, index: nodes.length - 1 };
    return undefined;
  }

  /** Whether the ordinary snap may move the point: not on the path's own end anchors nor a continuable endpoint. */
  function snapAllowed(store: EditorStore, point: Point): boolean {
    const current = path.value;
    return current ? !onPenPathEnd(current, point, host.zoom()) : !continuableEndpoint(store, point);
  }

  /** Shapes whose outlines the Pen snaps to: the group scope's on visible layers, leaving out what has no outline to meet. */
  function snapCandidates(store: EditorStore): Shape[] {
    const state = store.state;
    const project = state.document.value;
    const frame = state.frame.value;
    const scope = state.groupScope.value;
    const masked = new Set((project.layerMasks ?? []).flatMap((mask) => [mask.maskLayerId, ...mask.layerIds]));
    const found: Shape[] = [];
    for (const layer of project.layers) {
      if (!layer.visible || masked.has(layer.id) || showsLiveSampledArtwork(layer, frame)) continue;
      for (const shape of keyAtFrame(layer, frame).shapes) {
        if (scope.every((group, index) => shape.groups?.[index] === group) && penSnapsTo(shape)) found.push(shape);
      }
    }
    return found;
  }

  /**
   * The Pen's snap of a press or hover point: a crossing of outlines (or a
   * tangent from the last anchor) when Snap to objects is on and it gives the
   * same path hit; otherwise the ordinary snap. Alt, the path's own end
   * anchors and a continuable endpoint keep the point as it is.
   */
  function penSnap(store: EditorStore, point: Point, alt: boolean, shift: boolean): Point {
    const layer = layerOf(store, store.state.activeLayerId.value);
    if (alt || !layer || !layer.visible || layer.locked || !snapAllowed(store, point)) return point;
    if (host.snapObjects()) {
      const settings = { zoom: host.zoom(), distance: host.snapDistance(), increment: shift ? increment() : 0, smooth: host.options.smoothOnFinish.value };
      const own = penObjectSnap(snapCandidates(store), path.value, point, settings);
      if (own) return own;
    }
    return host.snapPoint ? host.snapPoint(point, false) : point;
  }

  const press: PressHook = (current, begin) => {
    const store = current.store;
    const event = current.event;
    checkContinuation();
    const point = penSnap(store, current.point, event.altKey, event.shiftKey);
    if (!path.value && !host.queued()) {
      const endpoint = continuableEndpoint(store, point);
      if (endpoint) {
        continuePenPath(endpoint.shape, endpoint.index);
        return true;
      }
    }
    let target = point;
    let open = path.value;
    if (open) {
      const hit = penPathHit(open, point, host.zoom(), event.shiftKey ? increment() : 0);
      if (hit.kind === 'corner') {
        const nodes = open.nodes!.map((node) => ({ ...node }));
        const last = nodes[nodes.length - 1];
        delete last.out;
        setPath({ ...open, nodes });
        setStatus(store, PEN_HANDLE_REMOVED);
        return true;
      }
      if (hit.kind === 'close') {
        finishPenPath(true);
        return true;
      }
      target = hit.target;
      if ((open.nodes?.length ?? 0) >= PEN_ANCHOR_LIMIT) {
        setStatus(store, PEN_ANCHOR_LIMIT_REACHED);
        return true;
      }
    } else {
      open = newPath(point);
      continuation = null;
    }
    const local = toLocal(open, target);
    const nodes: ContourPoint[] = [...(open.nodes ?? []), { x: local.x, y: local.y }];
    setPath({ ...open, nodes });
    if (store.state.selection.value.length > 0) setSelection(store, []);
    setStatus(store, continuation ? PEN_CONTINUING_STATUS : PEN_DRAWING_STATUS);
    const offset = { x: target.x - current.point.x, y: target.y - current.point.y };
    begin('pen', penDrag(offset, current.point), {}, undefined);
    return true;
  };

  function newPath(point: Point): Shape {
    const tools = host.tools;
    return newPenPath(point, tools.fill.value, tools.stroke.value, tools.shapeStrokeWidth.value);
  }

  /** The drag of a new anchor: pulls its handles once the pointer has left the press by more than 2 screen pixels. */
  function penDrag(offset: Point, pressPoint: Point): GestureBehaviour {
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
        const handles = draggedHandles(anchor, pointer, event.shiftKey ? increment() : 0, event.altKey);
        const updated: ContourPoint = { x: last.x, y: last.y, out: toLocal(open, handles.out!) };
        if (handles.in) updated.in = toLocal(open, handles.in);
        nodes[nodes.length - 1] = updated;
        setPath({ ...open, nodes });
      },
    };
  }

  function hoverMove(event: StagePointerEvent, point: Point, tool: ToolId): void {
    if (tool !== 'pen') {
      if (hover.value) hover.value = null;
      if (hoverAction.value) hoverAction.value = null;
      return;
    }
    hover.value = path.value ? penSnap(host.store(), point, event.altKey, event.shiftKey) : point;
    if (path.value) {
      if (hoverAction.value) hoverAction.value = null;
      host.changed();
      return;
    }
    const store = host.store();
    const selected = selectedPath(store);
    const action = selected && !event.altKey && anchorEditable(store, selected) ? penAnchorAction(selected.shape, point, host.zoom()) : null;
    const kind = action && action.kind !== 'blocked' ? action.kind : null;
    if (hoverAction.value !== kind) hoverAction.value = kind;
  }

  function keyDown(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
    const current = path.value;
    if (!current) return false;
    const store = host.store();
    if (event.ctrlKey || event.metaKey) {
      if (!['Control', 'Meta', 'Shift', 'Alt'].includes(event.key)) finishPenPath(false);
      return false;
    }
    if (event.key === 'Enter') {
      finishPenPath(false);
      return true;
    }
    if (event.key === 'Escape') {
      host.cancelGesture();
      drop();
      return true;
    }
    if ((event.key === 'Backspace' || event.key === 'Delete') && !host.gestureActive()) {
      const nodes = current.nodes ?? [];
      if (continuation && nodes.length <= (continuation.initial.nodes?.length ?? 0)) {
        drop();
        setStatus(store, PEN_CONTINUATION_KEPT);
        return true;
      }
      if (nodes.length <= 1) {
        drop();
        setStatus(store, PEN_EMPTY_CANCELLED);
        return true;
      }
      setPath({ ...current, nodes: nodes.slice(0, -1) });
      setStatus(store, PEN_LAST_REMOVED);
      return true;
    }
    return false;
  }

  function overlay(order = 820): StageOverlay {
    return {
      order,
      draw(frame) {
        const open = path.value;
        if (!open || !open.nodes || open.nodes.length === 0) return;
        const { context } = frame;
        const m = shapeMatrix(open);
        const toScreen = overlayScreenSpace(frame);
        const screen = (p: Point) => toScreen(applyMatrix(m, p));
        const nodes = open.nodes;
        context.save();
        context.lineWidth = 1.5;
        context.strokeStyle = '#1284c4';
        context.beginPath();
        const first = screen(nodes[0]);
        context.moveTo(first.x, first.y);
        const segment = (a: ContourPoint, b: ContourPoint) => {
          const c1 = screen(a.out ?? a);
          const c2 = screen(b.in ?? b);
          const end = screen(b);
          context.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        };
        for (let i = 1; i < nodes.length; i += 1) segment(nodes[i - 1], nodes[i]);
        if (open.closed) segment(nodes[nodes.length - 1], nodes[0]);
        context.stroke();
        const last = nodes[nodes.length - 1];
        const pointer = hover.value;
        if (pointer && !open.closed) {
          context.setLineDash([4, 3]);
          context.beginPath();
          const from = screen(last);
          const control = screen(last.out ?? last);
          const to = toScreen(pointer);
          context.moveTo(from.x, from.y);
          context.quadraticCurveTo(control.x, control.y, to.x, to.y);
          context.stroke();
          context.setLineDash([]);
        }
        context.fillStyle = '#ffffff';
        for (const node of nodes) {
          const p = screen(node);
          context.fillRect(p.x - 3, p.y - 3, 6, 6);
          context.strokeRect(p.x - 3, p.y - 3, 6, 6);
        }
        const anchor = screen(last);
        for (const handle of [last.in, last.out]) {
          if (!handle) continue;
          const h = screen(handle);
          context.beginPath();
          context.moveTo(anchor.x, anchor.y);
          context.lineTo(h.x, h.y);
          context.stroke();
          context.beginPath();
          context.arc(h.x, h.y, 3, 0, 2 * Math.PI);
          context.fill();
          context.stroke();
        }
        context.restore();
      },
    };
  }

  return { path, hover, hoverAction, shortcuts, press, hoverMove, finishPenPath, continuePenPath, keyDown, checkContinuation, overlay };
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
