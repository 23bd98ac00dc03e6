// Ghosted and outlined artwork: onion skins, outline layers and previews
// drawn through one scratch raster, recoloured or reduced to their edges.
import type { Asset, Shape } from '../document/records';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { edgePixels } from './pixelFilters';
import { drawShape, replayCommands, toRenderShape } from './renderShape';
import { createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

export interface ShapeOverlayPainter {
  paint(shapes: readonly Shape[], alpha: number, colour?: string, edgesOnly?: boolean): void;
  dispose(): void;
}

export function createShapeOverlayPainter(context: Context2D, assets: readonly Asset[], onBitmapReady?: () => void): ShapeOverlayPainter {
  let canvas: ScratchCanvas | undefined;
  let readBack = false;
  return {
    paint(shapes, alpha, colour, edgesOnly = false) {
      const width = context.canvas.width;
      const height = context.canvas.height;
      if (shapes.length === 0 || alpha === 0 || width === 0 || height === 0) return;
      if (!canvas || readBack !== edgesOnly) {
        releaseCanvas(canvas);
        canvas = createScratchCanvas(width, height);
        readBack = edgesOnly;
      }
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      const scratch = scratchContext(canvas, edgesOnly);
      scratch.setTransform(1, 0, 0, 1, 0, 0);
      scratch.globalCompositeOperation = 'source-over';
      scratch.globalAlpha = 1;
      scratch.clearRect(0, 0, width, height);
      scratch.setTransform(context.getTransform());
      for (const shape of shapes) drawShape(scratch, shape, assets, onBitmapReady);
      scratch.setTransform(1, 0, 0, 1, 0, 0);
      if (edgesOnly) {
        const pixels = scratch.getImageData(0, 0, width, height);
        edgePixels(pixels.data, width, height);
        scratch.putImageData(pixels, 0, 0);
      }
      if (colour) {
        scratch.globalCompositeOperation = 'source-in';
        scratch.fillStyle = colour;
        scratch.fillRect(0, 0, width, height);
        scratch.globalCompositeOperation = 'source-over';
      }
      context.save();
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.globalAlpha *= alpha;
      context.drawImage(canvas as CanvasImageSource, 0, 0);
      context.restore();
    },
    dispose() {
      releaseCanvas(canvas);
      canvas = undefined;
    },
  };
}

/** A shape as a one-colour outline: strokes of its path, or the edges of text and brush artwork. */
export function drawShapeOutline(
  context: Context2D,
  shape: Shape,
  colour: string,
  lineWidth: number,
  assets: readonly Asset[],
  onBitmapReady?: () => void,
  overlay?: ShapeOverlayPainter,
): void {
  if (shape.kind === 'text' || shape.kind === 'brush') {
    const painter = overlay ?? createShapeOverlayPainter(context, assets, onBitmapReady);
    try {
      painter.paint([shape], 1, colour, true);
    } finally {
      if (!overlay) painter.dispose();
    }
    return;
  }
  let commands;
  try {
    commands = toRenderShape(shape).commands;
  } catch {
    return;
  }
  if (commands.length === 0) return;
  const [a, b, c, d, e, f] = shapeMatrix(shape);
  context.save();
  context.transform(a, b, c, d, e, f);
  context.beginPath();
  replayCommands(context, commands);
  context.restore();
  context.save();
  context.strokeStyle = colour;
  context.lineWidth = lineWidth;
  context.lineJoin = 'round';
  context.lineCap = 'round';
  context.stroke();
  context.restore();
}

/**
 * Shapes in paint order, each as a one-colour outline `pixel` wide when it
 * comes with its layer's outline colour, else through the shape painter;
 * `onBitmapReady` repaints once a bitmap fill has decoded.
 */
export function drawShapeList(
  context: Context2D,
  items: readonly { shape: Shape; outline: string | null }[],
  assets: readonly Asset[],
  pixel: number,
  onBitmapReady?: () => void,
): void {
  for (const { shape, outline } of items) {
    if (outline) drawShapeOutline(context, shape, outline, pixel, assets, onBitmapReady);
    else drawShape(context as CanvasRenderingContext2D, shape, assets, onBitmapReady);
  }
}
