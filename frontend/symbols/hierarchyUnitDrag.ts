// The transform a drag of the symbol artwork editor's hierarchy tools asks
// for: a move, or a turn, scale or skew about the pivot. Points are in
// definition space.
import { atan2, hypot } from '../base/deterministicMath';
import type { UnitTransform } from './symbolArtworkModel';

type Point = { x: number; y: number };

/** The hierarchy tools that drag the checked units. */
export type UnitTool = 'unitMove' | 'unitRotate' | 'unitScale' | 'unitSkew';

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
