// "Bitmap handles" and "Gradient handles" in the symbol artwork editor: the
// handles of the selected shape's bitmap or gradient paint, dragged in
// definition coordinates. The drag is a preview; its release is one local
// step. A press away from the handles selects the shape under the pointer.
import type { Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { drawPaintHandles, hitPaintHandle, type PaintHandleHit } from '../geometry/paintHandles';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { draggedPaint } from '../tools/gradientTool';
import { matrixZoom, withReplaced, type SymbolCanvasTool, type SymbolPointer, type SymbolToolView } from './symbolCanvasTool';
import type { SymbolArtworkModel } from './symbolArtworkModel';

export type SymbolPaintKind = PaintHandleHit['kind'];

/** The shape with only the paint of one kind, so that only that kind's handles show and answer. */
export function paintOfKind(shape: Shape, kind: SymbolPaintKind): Shape {
  const { bitmap, gradient, ...rest } = shape;
  if (kind === 'bitmap' && bitmap) return { ...rest, bitmap };
  if (kind === 'gradient' && gradient) return { ...rest, gradient };
  return rest;
}

export function createSymbolPaintHandleTool(model: SymbolArtworkModel, kind: SymbolPaintKind): SymbolCanvasTool {
  /** The dragged handle and the shape as the drag has left it so far. */
  let drag: { handle: PaintHandleHit; original: Shape; shape: Shape } | null = null;

  const selected = () => model.artwork.peek().find((shape) => shape.id === model.selected.peek());
  const toScreen = (view: SymbolToolView) => (point: { x: number; y: number }) => applyMatrix(view.matrix, point);

  function press(pointer: SymbolPointer, view: SymbolToolView): boolean {
    if (model.working || model.simplifying.peek() || model.text.peek()) return false;
    const shape = selected();
    const handle = shape ? hitPaintHandle(paintOfKind(shape, kind), toScreen(view), pointer.screen) : null;
    if (shape && handle) {
      drag = { handle, original: shape, shape };
      return true;
    }
    const tolerance = 4 / matrixZoom(view.matrix);
    const under = [...model.artwork.peek()].reverse().find((candidate) => hitTestShape(candidate, pointer.point, tolerance));
    model.selected.value = under?.id ?? '';
    return false;
  }

  function move(pointer: SymbolPointer): void {
    if (!drag) return;
    const local = applyInverseMatrix(shapeMatrix(drag.shape), pointer.point);
    try {
      const next = draggedPaint(drag.shape, drag.handle, local);
      drag = { ...drag, handle: next.handle, shape: next.shape };
      model.message.value = '';
    } catch (error) {
      model.message.value = (error as Error).message;
    }
  }

  function release(): void {
    const ended = drag;
    drag = null;
    if (!ended || ended.shape === ended.original) return;
    model.edit((artwork) => ({ artwork: withReplaced(artwork, [structuredClone(ended.shape)]) }));
  }

  function cancel(): boolean {
    if (!drag) return false;
    drag = null;
    return true;
  }

  function shown(artwork: readonly Shape[]): readonly Shape[] {
    return drag ? withReplaced(artwork, [drag.shape]) : artwork;
  }

  function paint(context: Parameters<SymbolCanvasTool['paint']>[0], view: SymbolToolView): void {
    const shape = drag?.shape ?? selected();
    if (shape) drawPaintHandles(paintOfKind(shape, kind), toScreen(view), context);
  }

  return { press, move, release, cancel, key: () => false, shown, paint, leave: cancel };
}
