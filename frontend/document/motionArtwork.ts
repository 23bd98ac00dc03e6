// The artwork a motion record leans on: the open path a linked guide names,
// and the fills whose colour a live span can key.
import type { LinkedGuide } from './motionRecords';
import type { Layer, Shape } from './records';

/** The guide shape: an open path or Bezier shape on another layer, on the key at the guide's frame. */
export function resolveLinkedGuide(layers: readonly Layer[], ownLayerId: string, guide: LinkedGuide): Shape {
  const layer = layers.find((candidate) => candidate.id === guide.layerId);
  const key = layer && layer.id !== ownLayerId ? layer.keys.find((candidate) => candidate.frame === guide.frame) : undefined;
  const shape = key?.shapes.find((candidate) => candidate.id === guide.shapeId);
  if (!shape || (shape.kind !== 'path' && shape.kind !== 'bezier') || shape.closed === true) {
    throw new Error('The linked guide needs its original open path on another layer.');
  }
  return shape;
}

/** Fill colour can be keyed. */
export function isSolidFillArtwork(shape: Shape): boolean {
  if (shape.fillEnabled === false || shape.gradient !== undefined || shape.bitmap !== undefined) return false;
  if (shape.kind === 'rectangle' || shape.kind === 'ellipse' || shape.kind === 'polygon' || shape.kind === 'brush') {
    return true;
  }
  return (shape.kind === 'bezier' || shape.kind === 'path') && shape.closed === true;
}
