// The Gradient transform tool: the handles of the focused shape's gradient
// or bitmap paint on the stage, and their drags, each one undo step.
import { installGestureChange, restoreGestureDocument } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus, showNotice } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Gradient, Layer, Point, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { dragBitmapHandle } from '../geometry/bitmapFillGeometry';
import { dragSecondaryAxis, gradientBasisPoint } from '../geometry/gradientGeometry';
import { hitTestShape } from '../geometry/hitTesting';
import { drawPaintHandles, hitPaintHandle, type PaintHandleHit } from '../geometry/paintHandles';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import { inGroupScope } from './paintToolOptions';
import type { PressHook } from './stageGestures';
import type { ToolState } from './toolState';

export const GRADIENT_AXIS_COLLAPSED = 'Keep the gradient axis away from a collapsed line';
export const BITMAP_AXES_REFUSED = 'Keep bitmap axes apart and within paint coordinate limits';

export interface GradientToolHost {
  tools: ToolState;
  /** Document point to canvas CSS pixels. */
  toScreen(point: Point): Point;
  /** The ordinary snap; Alt bypasses it. */
  snapPoint?(point: Point, alt: boolean): Point;
}

/** The focused shape: the one selected shape of the current key, with its layer. */
export function focusedShape(store: EditorStore): { shape: Shape; layer: Layer } | undefined {
  const state = store.state;
  const selection = state.selection.value;
  if (selection.length !== 1) return undefined;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const shape = layer && keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === selection[0]);
  return layer && shape ? { shape, layer } : undefined;
}

/** The stop moved to the projection of the local point onto from → to, clamped to [0, 1]; the stops re-sorted. Answers the stop's new index. */
export function moveGradientStop(gradient: Gradient, index: number, local: Point): { gradient: Gradient; index: number } {
  const ux = gradient.to.x - gradient.from.x;
  const uy = gradient.to.y - gradient.from.y;
  const length = ux * ux + uy * uy;
  if (!(length >= 1e-10)) return { gradient, index };
  const p = gradientBasisPoint(gradient, local, true);
  const offset = Math.min(1, Math.max(0, ((p.x - gradient.from.x) * ux + (p.y - gradient.from.y) * uy) / length));
  if (!Number.isFinite(offset)) return { gradient, index };
  const stops = gradient.stops.map((stop) => ({ ...stop }));
  const moved = stops[index];
  moved.offset = offset;
  const order = stops.map((stop, at) => ({ stop, at })).sort((a, b) => a.stop.offset - b.stop.offset || a.at - b.at);
  const sorted = order.map((entry) => entry.stop);
  return { gradient: { ...gradient, stops: sorted }, index: sorted.indexOf(moved) };
}

/** The paint of a shape after one handle drag to the local point; throws the refusal's sentence. */
export function draggedPaint(shape: Shape, handle: PaintHandleHit, local: Point): { shape: Shape; handle: PaintHandleHit } {
  if (handle.kind === 'bitmap') {
    if (!shape.bitmap) return { shape, handle };
    try {
      return { shape: { ...shape, bitmap: dragBitmapHandle(shape.bitmap, handle.part, local) }, handle };
    } catch {
      throw new Error(BITMAP_AXES_REFUSED);
    }
  }
  const gradient = shape.gradient;
  if (!gradient) return { shape, handle };
  if (handle.part === 'from') return { shape: { ...shape, gradient: { ...gradient, from: { ...local } } }, handle };
  if (handle.part === 'to') return { shape: { ...shape, gradient: { ...gradient, to: gradientBasisPoint(gradient, local, true) } }, handle };
  if (handle.part === 'axis') {
    try {
      return { shape: { ...shape, gradient: dragSecondaryAxis(gradient, local) }, handle };
    } catch {
      throw new Error(GRADIENT_AXIS_COLLAPSED);
    }
  }
  if (handle.part !== 'stop') return { shape, handle };
  const moved = moveGradientStop(gradient, handle.index, local);
  return { shape: { ...shape, gradient: moved.gradient }, handle: { kind: 'gradient', part: 'stop', index: moved.index } };
}

/** The press of the Gradient transform tool: a handle starts its drag; any other press selects the shape under the pointer. */
export function gradientPress(host: GradientToolHost): PressHook {
  return (press, begin) => {
    if (press.tool !== 'gradient') return false;
    const store = press.store;
    const focused = focusedShape(store);
    const pointer = host.toScreen(press.point);
    if (focused && focused.layer.visible && !focused.layer.locked) {
      const hit = hitPaintHandle(focused.shape, host.toScreen, pointer);
      if (hit) {
        const layerId = focused.layer.id;
        const frame = store.state.frame.value;
        let handle = hit;
        begin(hit.kind, {
          move(_gesture, point, event) {
            const snapped = event.altKey || !host.snapPoint ? point : host.snapPoint(point, false);
            const current = keyAtFrame(store.state.document.value.layers.find((layer) => layer.id === layerId)!, frame).shapes.find(
              (shape) => shape.id === focused.shape.id,
            );
            if (!current) return;
            const local = applyInverseMatrix(shapeMatrix(current), snapped);
            let next: { shape: Shape; handle: PaintHandleHit };
            try {
              next = draggedPaint(current, handle, local);
            } catch (error) {
              setStatus(store, (error as Error).message);
              return;
            }
            handle = next.handle;
            if (next.shape === current) return;
            installGestureChange(store, (draft) => {
              const key = keyAtFrame(draft.layers.find((layer) => layer.id === layerId)!, frame);
              const at = key.shapes.findIndex((shape) => shape.id === current.id);
              if (at >= 0) key.shapes[at] = structuredClone(next.shape);
            });
          },
          release(gesture) {
            try {
              validateProject(store.state.document.value);
            } catch (error) {
              restoreGestureDocument(store, gesture.before);
              showNotice(store, error instanceof Error ? error : new Error(String(error)));
              return;
            }
            return hit.kind === 'bitmap' ? 'Edit bitmap paint' : 'Edit gradient';
          },
        });
        return true;
      }
    }
    // Any other press selects the shape under the pointer, or clears the selection.
    const state = store.state;
    const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
    const scope = state.groupScope.value;
    const shapes = layer && layer.visible && !layer.locked ? keyAtFrame(layer, state.frame.value).shapes.filter((shape) => inGroupScope(shape, scope)) : [];
    const under = [...shapes].reverse().find((shape) => hitTestShape(shape, press.point, 4 / Math.max(1e-6, screenScale(host, press.point))));
    setSelection(store, under ? [under.id] : []);
    return true;
  };
}

/** Screen pixels per document unit at the point. */
function screenScale(host: GradientToolHost, point: Point): number {
  const a = host.toScreen(point);
  const b = host.toScreen({ x: point.x + 1, y: point.y });
  return Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2);
}

/** The handles of the focused shape's paint while the Gradient transform tool is chosen. */
export function gradientHandlesOverlay(store: () => EditorStore, tools: ToolState, order = 830): StageOverlay {
  return {
    order,
    draw(frame) {
      if (tools.tool.value !== 'gradient') return;
      const focused = focusedShape(store());
      if (!focused || (!focused.shape.gradient && !focused.shape.bitmap)) return;
      drawPaintHandles(focused.shape, overlayScreenSpace(frame), frame.context as never);
    },
  };
}
