// Random star-shaped polygons for the paint Boolean benchmarks.
import { cos, sin } from '../../frontend/base/deterministicMath';
import type { PaintPolygon } from '../../frontend/geometry/paintPrecision';

export function randomPolygon(random: () => number, vertices: number): PaintPolygon {
  const cx = random() * 500;
  const cy = random() * 500;
  const ring: [number, number][] = [];
  for (let k = 0; k < vertices; k += 1) {
    const angle = ((k + random() * 0.8) / vertices) * 2 * Math.PI;
    const radius = 20 + random() * 80;
    ring.push([cx + radius * cos(angle), cy + radius * sin(angle)]);
  }
  ring.push([ring[0][0], ring[0][1]]);
  return [ring];
}
