// Which artwork a press on the symbol artwork canvas reaches, and the
// transform a hierarchy drag asks for. All points are in definition space.
import type { Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { atan2, hypot } from '../base/deterministicMath';
import type { UnitTransform } from './symbolArtworkModel';

type Point = { x: number; y: number };

/** The hierarchy tools that drag the checked units. */
export type UnitTool = 'unitMove' | 'unitRotate' | 'unitScale' | 'unitSkew';

/**
 * The topmost shape whose painted fill or stroke lies under the point,
 * within `reach` definition units. A merge drawing's unfilled outline does
 * not hide the fill inside it: a press inside picks the fill, a press on the
 * line picks the line.
 */
export function pickArtwork(artwork: readonly Shape[], point: Point, reach = 0): Shape | undefined {
  for (let index = artwork.length - 1; index >= 0; index -= 1) {
    if (hitTestShape(artwork[index], point, reach)) return artwork[index];
  }
  return undefined;
}

/** The topmost text shape whose box holds the point. */
export function textAt(artwork: readonly Shape[], point: Point): Shape | undefined {
  for (let index = artwork.length - 1; index >= 0; index -= 1) {
    const shape = artwork[index];
    if (shape.kind !== 'text' || !shape.text) continue;
    const local = applyInverseMatrix(shapeMatrix(shape), point);
    if (local.x >= 0 && local.y >= 0 && local.x <= shape.width && local.y <= shape.height) return shape;
  }
  return undefined;
}

/** The transform a hierarchy drag from `from` to `to` asks for about the pivot. */
export function unitDrag(tool: UnitTool, from: Point, to: Point, pivot: Point): UnitTransform {
  if (tool === 'unitMove') return { dx: to.x - from.x, dy: to.y - from.y };
  if (tool === 'unitRotate') {
    const turn = atan2(to.y - pivot.y, to.x - pivot.x) - atan2(from.y - pivot.y, from.x - pivot.x);
    return { rotation: (turn * 180) / Math.PI };
  }
  if (tool === 'unitScale') {
    const before = hypot(from.x - pivot.x, from.y - pivot.y);
    const factor = before === 0 ? 1 : hypot(to.x - pivot.x, to.y - pivot.y) / before;
    return { scaleX: factor || 1, scaleY: factor || 1 };
  }
  const height = Math.max(1, Math.abs(from.y - pivot.y));
  return { skewX: (atan2(to.x - from.x, height) * 180) / Math.PI };
}
