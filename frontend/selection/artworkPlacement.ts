// Putting new artwork on the stage: placed bitmaps and symbol instances
// centred on a point, appended to the key at the frame of the current layer
// (or of a new object layer above a merge layer) within the group scope.
import { createLayer, ensureKeyframe, keyAtFrame, newId } from '../document/project';
import type { Layer, Point, Project, Shape, SymbolDefinition } from '../document/records';
import { inGroupScope } from './selectionModel';

export const EDITABLE_DROP_TARGET = 'Choose an editable frame and layer before dropping artwork.';

/** Where new artwork goes: the current layer, frame and group scope. */
export interface PlacementTarget {
  layerId: string;
  frame: number;
  scope: readonly string[];
}

/** A rectangle of the bitmap's size, centred on the point, with the bitmap as its fill. */
export function placedBitmapShape(assetId: string, width: number, height: number, centre: Point): Shape {
  return {
    id: newId(),
    kind: 'rectangle',
    x: centre.x - width / 2,
    y: centre.y - height / 2,
    width,
    height,
    rotation: 0,
    strokeWidth: 0,
    fill: '#ffffff',
    stroke: '#000000',
    points: [],
    bitmap: { assetId, x: 0, y: 0, width, height },
  };
}

/** An instance of the symbol at (x, y); movie clips play as movies. */
export function placeSymbolInstance(symbol: SymbolDefinition, x: number, y: number): Shape {
  if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error('Invalid symbol placement.');
  const instance: Shape = {
    id: newId(),
    kind: 'symbol',
    symbolId: symbol.id,
    x,
    y,
    width: symbol.width,
    height: symbol.height,
    rotation: 0,
    strokeWidth: 0,
    fill: '#000000',
    stroke: '#000000',
    points: [],
  };
  if (symbol.defaultPlayback === 'movie') instance.symbolPlayback = { mode: 'movie', firstFrame: 0 };
  return instance;
}

/** An instance centred on the point. */
export function centredSymbolInstance(symbol: SymbolDefinition, centre: Point): Shape {
  return placeSymbolInstance(symbol, centre.x - symbol.width / 2, centre.y - symbol.height / 2);
}

/** The frame lies inside one of the layer's motion spans, or its key holds an open motion tween. */
export function frameInMotion(layer: Layer, frame: number): boolean {
  const spans = [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])];
  if (spans.some((span) => span.start <= frame && frame <= span.end)) return true;
  return keyAtFrame(layer, frame).openMotionTween !== undefined;
}

/** The layer can take dropped artwork at the frame. */
export function droppableLayer(layer: Layer | undefined, frame: number): layer is Layer {
  return layer !== undefined && layer.visible && !layer.locked && !frameInMotion(layer, frame);
}

/**
 * Appends shapes to the target's key, in place: on a merge layer, when a
 * name is given, into a new object layer of that name inserted above it in
 * the same folder; in a
 * group scope as members of the scope, above its topmost member. Answers the
 * layer that received them.
 */
export function appendPlacedArtwork(document: Project, target: PlacementTarget, shapes: Shape[], newLayerName?: string): string {
  const index = document.layers.findIndex((layer) => layer.id === target.layerId);
  if (index < 0) throw new Error(EDITABLE_DROP_TARGET);
  let layer = document.layers[index];
  let scope = target.scope;
  if (layer.drawingMode === 'merge' && newLayerName !== undefined) {
    const added = createLayer(newLayerName);
    added.drawingMode = 'object';
    if (layer.folderId !== undefined) added.folderId = layer.folderId;
    document.layers.splice(index + 1, 0, added);
    layer = added;
    scope = [];
  }
  const key = ensureKeyframe(layer, target.frame);
  const placed = shapes.map((shape) => (scope.length > 0 ? { ...shape, groups: [...scope, ...(shape.groups ?? [])] } : shape));
  let at = key.shapes.length;
  if (scope.length > 0) {
    for (let i = key.shapes.length - 1; i >= 0; i -= 1) {
      if (inGroupScope(key.shapes[i], scope)) {
        at = i + 1;
        break;
      }
    }
  }
  key.shapes.splice(at, 0, ...placed);
  return layer.id;
}
