// The part of the stage a partial repaint covers, from the device pixels it
// repaints: the shapes wholly outside it are skipped.
import type { Shape } from '../document/records';
import type { DeviceRectangle } from './artworkCache';
import { shapeListBounds } from './paintItems';
import { invertMatrix, transformPoint } from './stageView';

/** The part of the stage a partial repaint covers: shapes wholly outside it are skipped. */
export interface CullRegion {
  meets(shape: Shape): boolean;
}

const cullBounds = new WeakMap<Shape, { source: unknown; bounds: ReturnType<typeof shapeListBounds> }>();

/**
 * Stage-space boxes of device strips under `device` (stage → device pixels).
 * Shape bounds are kept per shape and source key: the document changes only
 * with a new source key.
 */
export function cullRegion(strips: readonly DeviceRectangle[], device: readonly number[], source: unknown, padding: number): CullRegion {
  const inverse = invertMatrix(device as never);
  const boxes = strips.map((strip) => {
    const corners = [
      transformPoint(inverse, { x: strip.x, y: strip.y }),
      transformPoint(inverse, { x: strip.x + strip.width, y: strip.y }),
      transformPoint(inverse, { x: strip.x, y: strip.y + strip.height }),
      transformPoint(inverse, { x: strip.x + strip.width, y: strip.y + strip.height }),
    ];
    return {
      left: Math.min(...corners.map((p) => p.x)) - padding,
      right: Math.max(...corners.map((p) => p.x)) + padding,
      top: Math.min(...corners.map((p) => p.y)) - padding,
      bottom: Math.max(...corners.map((p) => p.y)) + padding,
    };
  });
  return {
    meets(shape) {
      let entry = cullBounds.get(shape);
      if (!entry || entry.source !== source) {
        let bounds: ReturnType<typeof shapeListBounds>;
        try {
          bounds = shapeListBounds([shape], 0);
        } catch {
          bounds = null;
        }
        entry = { source, bounds };
        cullBounds.set(shape, entry);
      }
      const b = entry.bounds;
      if (b === null) return true;
      for (const box of boxes) if (b.left <= box.right && b.right >= box.left && b.top <= box.bottom && b.bottom >= box.top) return true;
      return false;
    },
  };
}
