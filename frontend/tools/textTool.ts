// The Text tool: a press on a text shape of the current group scope opens a
// text editing session on it; a press elsewhere starts a creation drag,
// shown as a dashed box, whose release opens a new text — wrapped at the
// drag's width when it was dragged more than 3 screen pixels across.
import { signal, type Signal } from '@preact/signals';
import { contentStamp } from '../base/plainData';
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Point, Shape } from '../document/records';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import type { StageOverlay } from '../stage/editingStage';
import type { PressHook, StageGestureHooks } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { StageRoute } from './stagePointerRouter';

export const TEXT_CREATION_CHANGED = 'Text creation source changed.';
export const TEXT_DRAG_COLOR = '#1284c4';
/** A creation drag wider than this many screen pixels sets the wrap width. */
export const WRAP_DRAG_PIXELS = 3;

/** A creation drag of the Text tool. */
export interface TextDrag {
  pointerId: number;
  start: Point;
  last: Point;
  stamp: string;
  frame: number;
  layer: string;
}

export interface TextToolHost {
  store(): EditorStore;
  zoom(): number;
  /** The text size of the next new text. */
  defaultSize(): number;
  documentPoint(event: StagePointerEvent): Point;
  /** `openTextSession`: on an existing shape at a point, or a new text at a point with an optional wrap width. */
  openTextSession(existing: Shape | undefined, point: Point, wrapWidth?: number): void;
  changed(): void;
}

export interface TextTool {
  readonly drag: Signal<TextDrag | null>;
  /** The Text tool's press step. */
  press: PressHook;
  /** The route of the creation drag's moves, release and interruption. */
  route: StageRoute;
  overlay: StageOverlay;
}

function inScope(shape: Shape, scope: readonly string[]): boolean {
  const groups = shape.groups ?? [];
  return scope.every((group, index) => groups[index] === group);
}

/** The topmost text shape of the current key and group scope whose box holds the point. */
export function textShapeAt(store: EditorStore, point: Point): Shape | undefined {
  const state = store.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (!layer) return undefined;
  return textShapeIn(keyAtFrame(layer, state.frame.value).shapes, point, state.groupScope.value);
}

/** The topmost text shape of the list within the group scope whose box holds the point. */
export function textShapeIn(shapes: readonly Shape[], point: Point, scope: readonly string[] = []): Shape | undefined {
  for (let index = shapes.length - 1; index >= 0; index -= 1) {
    const shape = shapes[index];
    if (shape.kind !== 'text' || !shape.text || !inScope(shape, scope)) continue;
    const local = applyInverseMatrix(shapeMatrix(shape), point);
    if (local.x >= 0 && local.y >= 0 && local.x <= shape.width && local.y <= shape.height) return shape;
  }
  return undefined;
}

/** What a released creation drag opens: a wrapped text at the drag's left edge, or a growing text at the press. */
export function textCreationTarget(drag: Pick<TextDrag, 'start' | 'last'>, zoom: number): { point: Point; wrapWidth?: number } {
  const width = Math.abs(drag.last.x - drag.start.x);
  if (width * zoom > WRAP_DRAG_PIXELS) return { point: { x: Math.min(drag.start.x, drag.last.x), y: drag.start.y }, wrapWidth: width };
  return { point: drag.start };
}

/** `beginTextGesture`: installs the Text tool's press step on the stage gestures and answers the tool. */
export function beginTextGesture(hooks: StageGestureHooks, host: TextToolHost): TextTool {
  const drag = signal<TextDrag | null>(null);

  const press: PressHook = (current) => {
    const store = current.store;
    const state = store.state;
    const hit = textShapeAt(store, current.point);
    if (hit) {
      // The editor takes the keyboard: the press must not move the focus to the stage afterwards.
      current.event.preventDefault?.();
      host.openTextSession(hit, current.point);
      return true;
    }
    drag.value = {
      pointerId: current.event.pointerId,
      start: current.point,
      last: current.point,
      stamp: contentStamp(state.document.value),
      frame: state.frame.value,
      layer: state.activeLayerId.value,
    };
    host.changed();
    return true;
  };

  const ours = (event: StagePointerEvent) => drag.value !== null && drag.value.pointerId === event.pointerId;

  const route: StageRoute = {
    active: () => drag.value !== null,
    move(event) {
      if (!ours(event)) return false;
      drag.value = { ...drag.value!, last: host.documentPoint(event) };
      host.changed();
      return true;
    },
    up(event) {
      if (!ours(event)) return false;
      const finished = { ...drag.value!, last: host.documentPoint(event) };
      drag.value = null;
      host.changed();
      const store = host.store();
      const state = store.state;
      if (contentStamp(state.document.value) !== finished.stamp || state.frame.value !== finished.frame || state.activeLayerId.value !== finished.layer) {
        setStatus(store, TEXT_CREATION_CHANGED);
        return true;
      }
      const target = textCreationTarget(finished, host.zoom());
      host.openTextSession(undefined, target.point, target.wrapWidth);
      return true;
    },
    cancel() {
      if (!drag.value) return;
      drag.value = null;
      host.changed();
    },
  };

  const overlay: StageOverlay = {
    order: 40,
    draw({ context, pixelSize }) {
      const active = drag.value;
      if (!active) return;
      const left = Math.min(active.start.x, active.last.x);
      const width = Math.abs(active.last.x - active.start.x);
      context.strokeStyle = TEXT_DRAG_COLOR;
      context.lineWidth = pixelSize;
      context.setLineDash([3 * pixelSize, 3 * pixelSize]);
      context.strokeRect(left, active.start.y, width, 1.2 * host.defaultSize());
    },
  };

  hooks.draw = { ...hooks.draw, text: press };
  hooks.holdsPointer = (pointerId) => drag.value !== null && drag.value.pointerId === pointerId;
  return { drag, press, route, overlay };
}
