// Small shape records for the geometry tests.
import type { Shape } from '../document/records';

export function makeShape(fields: Partial<Shape> & Pick<Shape, 'kind'>): Shape {
  return {
    id: 'shape-1',
    x: 0,
    y: 0,
    width: 10,
    height: 10,
    rotation: 0,
    fill: '#336699',
    stroke: '#000000',
    strokeWidth: 0,
    points: [],
    ...fields,
  };
}

/** Shoelace area of a closed or open ring of points. */
export function ringArea(ring: readonly { x: number; y: number }[]): number {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

export { seededRandom } from '../base/seededRandom';
