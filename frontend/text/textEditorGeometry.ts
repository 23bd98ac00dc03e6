// Where the on-canvas text editor's box sits: the placement of the edited
// shape in the region's CSS pixels, the box's width while a new text is still
// empty, the corner under a press, and the text offset under a point.
import type { Matrix, Point, Shape } from '../document/records';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { hypot } from '../base/deterministicMath';
import { invertMatrix, transformPoint } from '../stage/stageView';
import type { MeasuringContext, TextEditingOperations } from './textEditorModel';

export type Corner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right';

let measuringCanvas: HTMLCanvasElement | undefined;
/** The one 2D context the editor measures text with. */
export function measuringContext(): MeasuringContext {
  measuringCanvas ??= document.createElement('canvas');
  const context = measuringCanvas.getContext('2d');
  if (!context) throw new Error('Text measuring needs a 2D canvas.');
  return context;
}

/** How much a matrix scales lengths (1 for a degenerate one). */
export const linearScale = (m: Matrix) => Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2])) || 1;

/** The shape's units to the region's CSS pixels. */
export const editorPlacement = (view: Matrix, shape: Shape): Matrix => multiplyMatrix(view, shapeMatrix(shape));

/** A region point in the shape's units. */
export const toShapePoint = (view: Matrix, shape: Shape, point: Point): Point => transformPoint(invertMatrix(editorPlacement(view, shape)), point);

/** The box's width: a text being created shows at least one em while it is empty. */
export const editingBoxWidth = (creating: boolean, shape: Shape) => (creating && shape.text!.content === '' ? Math.max(shape.width, shape.text!.size) : shape.width);

/** The box corner within `radius` of a point in the shape's units, if any. */
export function cornerAt(width: number, height: number, local: Point, radius: number): Corner | undefined {
  const corners: [Corner, number, number][] = [
    ['top-left', 0, 0],
    ['top-right', width, 0],
    ['bottom-left', 0, height],
    ['bottom-right', width, height],
  ];
  for (const [name, x, y] of corners) if (hypot(local.x - x, local.y - y) <= radius) return name;
  return undefined;
}

/** The text offset under a point in the shape's units (the text's own scale undone). */
export function textOffsetAt(operations: TextEditingOperations, shape: Shape, local: Point): number {
  const text = shape.text!;
  const measuring = measuringContext();
  const lines = operations.editingTextLines(measuring, shape);
  return operations.textOffsetAt(measuring, shape, lines, { x: local.x / (text.scaleX || 1), y: local.y / (text.scaleY || 1) });
}
