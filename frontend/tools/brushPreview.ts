// The Brush stroke being drawn, over the stage artwork. The view cannot
// change while a stroke is drawn, so the stroke is painted once into a
// raster of the stage canvas's size and each repaint adds only the stamps of
// the samples that arrived since the last one; the raster is then laid over
// the stage at the stroke's opacity. A new stroke or a changed view starts
// the raster afresh. Inside an enclosing mask the stage paints the stroke
// with its artwork, so that the mask clips it as it is drawn.
import type { Signal } from '@preact/signals';
import type { Shape } from '../document/records';
import { cos, sin } from '../base/deterministicMath';
import { brushStamps } from '../geometry/brushGeometry';
import type { StageOverlay } from '../stage/editingStage';

interface PreviewRaster {
  id: string;
  canvas: HTMLCanvasElement;
  context: CanvasRenderingContext2D;
  /** The stage context's transform (stage units to device pixels) the raster was painted with. */
  transform: string;
  /** Samples painted so far. */
  painted: number;
}

/** Paints the stamps of `shape`'s samples from index `from` on (the sample before it joins them up). */
function paintStamps(context: CanvasRenderingContext2D, shape: Shape, from: number): void {
  const start = Math.max(0, from - 1);
  const part: Shape = { ...shape, points: shape.points.slice(start) };
  context.beginPath();
  for (const tip of brushStamps(part)) {
    context.moveTo(tip.x + tip.rx * cos(tip.angle), tip.y + tip.rx * sin(tip.angle));
    context.ellipse(tip.x, tip.y, Math.max(tip.rx, 1e-3), Math.max(tip.ry, 1e-3), tip.angle, 0, 2 * Math.PI);
  }
  context.fill('nonzero');
}

/**
 * A painter of the Brush stroke being drawn onto a stage context in stage
 * space: the raster it keeps is painted afresh for a new stroke or a changed
 * view, else only the new samples' stamps are added.
 */
export function brushStrokePainter(): (target: CanvasRenderingContext2D, shape: Shape) => void {
  let raster: PreviewRaster | null = null;
  return (target, shape) => {
    const m = target.getTransform();
    const transform = [m.a, m.b, m.c, m.d, m.e, m.f, target.canvas.width, target.canvas.height].join(',');
    if (!raster || raster.id !== shape.id || raster.transform !== transform || shape.points.length < raster.painted) {
      const canvas = raster?.canvas ?? document.createElement('canvas');
      canvas.width = target.canvas.width;
      canvas.height = target.canvas.height;
      const context = canvas.getContext('2d');
      if (!context) return;
      raster = { id: shape.id, canvas, context, transform, painted: 0 };
    }
    const context = raster.context;
    if (shape.points.length > raster.painted) {
      context.setTransform(m.a, m.b, m.c, m.d, m.e + m.a * shape.x + m.c * shape.y, m.f + m.b * shape.x + m.d * shape.y);
      context.fillStyle = shape.fill;
      paintStamps(context, shape, raster.painted);
      raster.painted = shape.points.length;
    }
    target.save();
    target.setTransform(1, 0, 0, 1, 0, 0);
    target.globalAlpha *= shape.opacity ?? 1;
    target.drawImage(raster.canvas, 0, 0);
    target.restore();
  };
}

/** The Brush stroke being drawn as a stage overlay; `drawnByStage` answers true while the stage paints the stroke with its artwork instead. */
export function brushPreviewOverlay(provisional: Signal<Shape | null>, order = 801, drawnByStage: () => boolean = () => false): StageOverlay {
  let painter = brushStrokePainter();
  return {
    order,
    draw(frame) {
      const shape = provisional.value;
      if (!shape || shape.kind !== 'brush' || typeof document === 'undefined' || drawnByStage()) {
        painter = brushStrokePainter();
        return;
      }
      painter(frame.context as CanvasRenderingContext2D, shape);
    },
  };
}
