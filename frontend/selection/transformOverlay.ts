// The transform box overlay of the Selection tool, drawn in CSS pixels over
// the stage: the box outline, square handles (circles at the corners in
// Rotate and skew mode), the rotate handle on its stem in Free transform
// mode, and the pivot circle with its cross.
import { hypot } from '../base/deterministicMath';
import type { Point } from '../document/records';
import type { OverlayFrame, StageOverlay } from '../stage/editingStage';
import { BOX_HANDLES, frameHandles, isCorner, type TransformMode } from './transformBox';
import type { ShownTransformBox } from './transformGesture';

const OUTLINE = '#877aff';
const HANDLE = 6;
const ROTATE_RADIUS = 4;
const PIVOT_RADIUS = 5;
const PIVOT_CROSS = 8;

export interface TransformOverlaySource {
  /** The box to show now, or nothing (another tool, no selection, playback). */
  shown(): ShownTransformBox | null;
  mode(): TransformMode;
}

function toScreen(matrix: readonly number[], p: Point): Point {
  return { x: matrix[0] * p.x + matrix[2] * p.y + matrix[4], y: matrix[1] * p.x + matrix[3] * p.y + matrix[5] };
}

export function transformBoxOverlay(source: TransformOverlaySource, order = 700): StageOverlay {
  return {
    order,
    draw(frame: OverlayFrame) {
      const shown = source.shown();
      if (!shown) return;
      const mode = source.mode();
      const m = frame.matrix;
      const scale = { x: hypot(m[0], m[1]), y: hypot(m[2], m[3]) };
      const handles = frameHandles(shown.frame, scale, mode);
      const screen = new Map([...handles].map(([name, p]) => [name, toScreen(m, p)]));
      const context = frame.context;
      const d = frame.devicePixelRatio;
      context.setTransform(d, 0, 0, d, 0, 0);
      context.strokeStyle = OUTLINE;
      context.fillStyle = '#ffffff';
      context.lineWidth = 1.5;
      context.beginPath();
      ['nw', 'ne', 'se', 'sw'].forEach((name, index) => {
        const p = screen.get(name as never)!;
        if (index === 0) context.moveTo(p.x, p.y);
        else context.lineTo(p.x, p.y);
      });
      context.closePath();
      context.stroke();
      const rotate = screen.get('rotate');
      if (rotate) {
        const north = screen.get('n')!;
        context.beginPath();
        context.moveTo(north.x, north.y);
        context.lineTo(rotate.x, rotate.y);
        context.stroke();
        context.beginPath();
        context.arc(rotate.x, rotate.y, ROTATE_RADIUS, 0, 2 * Math.PI);
        context.fill();
        context.stroke();
      }
      for (const name of BOX_HANDLES) {
        const p = screen.get(name)!;
        context.beginPath();
        if (mode === 'rotate-skew' && isCorner(name)) context.arc(p.x, p.y, ROTATE_RADIUS, 0, 2 * Math.PI);
        else context.rect(p.x - HANDLE / 2, p.y - HANDLE / 2, HANDLE, HANDLE);
        context.fill();
        context.stroke();
      }
      const pivot = toScreen(m, shown.pivot);
      context.beginPath();
      context.moveTo(pivot.x - PIVOT_CROSS, pivot.y);
      context.lineTo(pivot.x + PIVOT_CROSS, pivot.y);
      context.moveTo(pivot.x, pivot.y - PIVOT_CROSS);
      context.lineTo(pivot.x, pivot.y + PIVOT_CROSS);
      context.stroke();
      context.beginPath();
      context.arc(pivot.x, pivot.y, PIVOT_RADIUS, 0, 2 * Math.PI);
      context.fill();
      context.stroke();
    },
  };
}
