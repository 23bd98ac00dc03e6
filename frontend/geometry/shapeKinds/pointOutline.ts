// Outlines drawn through a record's own anchors: its points as a polyline,
// or its contours as closed rings.
import type { ContourPoint, Point, Shape } from '../../document/records';
import type { PathCommand } from '../pathCommandList';

/** The points as a polyline (the box's diagonal when there are none), closed when asked. */
export function pointOutline(shape: Shape, closed: boolean): PathCommand[] {
  const list: PathCommand[] = [];
  const points: Point[] = shape.points.length > 0 ? shape.points : [{ x: 0, y: 0 }, { x: shape.width, y: shape.height }];
  points.forEach((p, index) => list.push([index === 0 ? 'M' : 'L', p.x, p.y]));
  if (closed) list.push(['Z']);
  return list;
}

/** Every contour as a closed ring; a segment is a cubic where either end has a handle toward the other. */
export function contourOutline(contours: readonly ContourPoint[][]): PathCommand[] {
  const list: PathCommand[] = [];
  for (const contour of contours) {
    const n = contour.length;
    if (n === 0) continue;
    list.push(['M', contour[0].x, contour[0].y]);
    for (let i = 0; i < n; i += 1) {
      const a = contour[i];
      const b = contour[(i + 1) % n];
      if (a.out || b.in) {
        const c1 = a.out ?? a;
        const c2 = b.in ?? b;
        list.push(['C', c1.x, c1.y, c2.x, c2.y, b.x, b.y]);
      } else if (i < n - 1) {
        list.push(['L', b.x, b.y]);
      }
    }
    list.push(['Z']);
  }
  return list;
}
