// Shapes and strokes whose drawing job is still in the queue or the geometry
// worker, shown on the stage from the frame their gesture ends: painted as
// they were while drawn, by the same painters, until the job's own edit puts
// the committed artwork in their place.
import type { ReadonlySignal } from '@preact/signals';
import type { Shape } from '../document/records';
import type { StageOverlay } from '../stage/editingStage';
import { drawShape } from '../stage/renderShape';
import { brushStrokePainter } from './brushPreview';

/** The queue's shown drawings as a stage overlay, just under the shape being drawn. */
export function shownDrawingsOverlay(shown: ReadonlySignal<readonly Shape[]>, order = 799): StageOverlay {
  // One raster painter per Brush stroke shown; a stroke that went leaves with its painter.
  let painters = new Map<Shape, ReturnType<typeof brushStrokePainter>>();
  return {
    order,
    draw(frame) {
      const shapes = shown.value;
      const kept = new Map<Shape, ReturnType<typeof brushStrokePainter>>();
      for (const shape of shapes) {
        if (shape.kind !== 'brush') {
          drawShape(frame.context, shape, frame.document.assets);
          continue;
        }
        if (typeof document === 'undefined') continue;
        const painter = painters.get(shape) ?? brushStrokePainter();
        kept.set(shape, painter);
        painter(frame.context as CanvasRenderingContext2D, shape);
      }
      painters = kept;
    },
  };
}
