// The drag-time part cache of the editing stage: while a selection is
// dragged under a preview matrix, the artwork is split into the paint below
// the moving shapes, the moving shapes and the paint above them; each part
// is rasterised once for the view and the document, and every drag frame
// only draws the three rasters, the moving one under the preview matrix.
import type { Layer, LayerKey, Matrix, Project, Shape } from '../document/records';
import { keyAtFrame } from '../document/project';
import { createScratchCanvas, PIXEL_BUDGET, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';

/** Shapes of one layer's key drawn under a matrix while a drag runs. */
export interface MovingPreview {
  layerId: string;
  frame: number;
  ids: ReadonlySet<string>;
  /** Stage-space matrix applied to the moving shapes. */
  matrix: Matrix;
}

export type DragPartName = 'below' | 'moving' | 'above';

function withKeyShapes(layer: Layer, frame: number, pick: (shapes: Shape[]) => Shape[]): Layer {
  const inEffect = keyAtFrame(layer, frame);
  const keys = layer.keys.map((key): LayerKey => (key === inEffect ? { ...key, shapes: pick(key.shapes) } : key));
  return { ...layer, keys };
}

/**
 * The document of one part: the layers below the moving shapes' layer and
 * its shapes under the first moving one ("below"), the moving shapes alone
 * ("moving"), or the rest ("above"); the other layers are hidden.
 */
export function dragPartDocument(project: Project, preview: MovingPreview, part: DragPartName): Project {
  const index = project.layers.findIndex((layer) => layer.id === preview.layerId);
  if (index < 0) return project;
  const layer = project.layers[index];
  const shapes = keyAtFrame(layer, preview.frame).shapes;
  const first = shapes.findIndex((shape) => preview.ids.has(shape.id));
  const hidden = (other: Layer): Layer => (other.visible ? { ...other, visible: false } : other);
  const layers = project.layers.map((other, position) => {
    if (position === index) {
      if (part === 'below') return withKeyShapes(other, preview.frame, (list) => list.slice(0, Math.max(0, first)).filter((shape) => !preview.ids.has(shape.id)));
      if (part === 'moving') return withKeyShapes(other, preview.frame, (list) => list.filter((shape) => preview.ids.has(shape.id)));
      return withKeyShapes(other, preview.frame, (list) => list.filter((shape, at) => at >= first && !preview.ids.has(shape.id)));
    }
    if (part === 'moving') return hidden(other);
    return (position < index) === (part === 'below') ? other : hidden(other);
  });
  return { ...project, layers };
}

/** Whether the "above" part holds any shape: a selection on top of the stack leaves it empty, and it is not drawn. */
export function abovePartHasArtwork(project: Project, preview: MovingPreview): boolean {
  const part = dragPartDocument(project, preview, 'above');
  return part.layers.some((layer) => layer.visible && keyAtFrame(layer, preview.frame).shapes.length > 0);
}

/** The text of a preview's id set, made once per set: a drag keeps one set for all its frames. */
const idTexts = new WeakMap<ReadonlySet<string>, string>();

export function previewIdsText(ids: ReadonlySet<string>): string {
  let text = idTexts.get(ids);
  if (text === undefined) {
    text = JSON.stringify([...ids]);
    idTexts.set(ids, text);
  }
  return text;
}

/** The three rasters of one drag, kept while the key (view, document, preview set) stays the same. */
export class DragPartCache {
  private key: string | null = null;
  private source: object | null = null;
  private withAbove = true;
  private parts: ScratchCanvas[] = [];

  /** Draws the parts onto the device-pixel context; `paint` renders one part's document into a scratch context. */
  draw(
    target: Context2D,
    width: number,
    height: number,
    key: string,
    source: object,
    screenMatrix: Matrix,
    paint: (scratch: Context2D, part: DragPartName) => void,
    above: boolean | (() => boolean) = true,
  ): boolean {
    if (this.prepare(width, height, key, source, paint, above) === null) return false;
    this.drawOnto(target, screenMatrix);
    return true;
  }

  /**
   * Paints the parts when the key or document changed: answers true when it
   * did, false when the kept parts serve, null when they would not fit the budget.
   */
  prepare(
    width: number,
    height: number,
    key: string,
    source: object,
    paint: (scratch: Context2D, part: DragPartName) => void,
    above: boolean | (() => boolean) = true,
  ): boolean | null {
    if (3 * width * height > PIXEL_BUDGET) return null;
    if (this.key === key && this.source === source && this.parts.length === 3) return false;
    this.clear();
    // Asked only when the parts are painted anew, not on every drag frame.
    const withAbove = typeof above === 'function' ? above() : above;
    this.parts = (['below', 'moving', 'above'] as const).map((part) => {
      const canvas = createScratchCanvas(part === 'above' && !withAbove ? 1 : width, part === 'above' && !withAbove ? 1 : height);
      if (part !== 'above' || withAbove) paint(scratchContext(canvas), part);
      return canvas;
    });
    this.withAbove = withAbove;
    this.key = key;
    this.source = source;
    return true;
  }

  /** Draws the prepared parts, the moving one under `screenMatrix` (device pixels). */
  drawOnto(target: Context2D, screenMatrix: Matrix): void {
    if (this.parts.length !== 3) return;
    target.save();
    target.setTransform(1, 0, 0, 1, 0, 0);
    target.drawImage(this.parts[0] as CanvasImageSource, 0, 0);
    target.setTransform(...(screenMatrix as [number, number, number, number, number, number]));
    target.drawImage(this.parts[1] as CanvasImageSource, 0, 0);
    target.setTransform(1, 0, 0, 1, 0, 0);
    if (this.withAbove) target.drawImage(this.parts[2] as CanvasImageSource, 0, 0);
    target.restore();
  }

  clear(): void {
    for (const canvas of this.parts) releaseCanvas(canvas);
    this.parts = [];
    this.key = null;
    this.source = null;
  }
}
