// What a shared paint partition works on and answers: the mode of the new
// paint, and the new paint's piece with the pieces of the paint below it.
import type { Shape } from '../document/records';

export type PartitionMode = 'paint' | 'union' | 'ink' | 'selection';

export interface PaintPartition {
  foreground: Shape;
  background: Map<Shape, Shape[]>;
  strokes: Shape[];
  upperArtwork?: Shape[];
  selection?: { inside: Shape[]; outside: Shape[] };
}
