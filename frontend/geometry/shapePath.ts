// A shape's outline as path commands in its local frame.
import { cos, sin } from '../base/deterministicMath';
import type { Point, Shape } from '../document/records';
import type { PathCommand } from './pathCommandList';
import { kindOutline } from './shapeKinds/shapeKindTable';

/** The outline of a shape in its local frame, as its kind draws it. */
export function shapePathCommands(shape: Shape): PathCommand[] {
  return kindOutline(shape);
}

/** Vertices of the polygon and star tools inside a width × height box, first vertex straight up. */
export function regularPolygonPoints(width: number, height: number, sides = 5, innerRatio = 1): Point[] {
  const n = Math.min(32, Math.max(3, Math.floor(sides)));
  const star = innerRatio < 1;
  const count = star ? 2 * n : n;
  const points: Point[] = [];
  for (let k = 0; k < count; k += 1) {
    const angle = (k * 2 * Math.PI) / count - Math.PI / 2;
    const factor = star && k % 2 === 1 ? Math.max(0.05, innerRatio) : 1;
    points.push({
      x: width / 2 + ((cos(angle) * width) / 2) * factor,
      y: height / 2 + ((sin(angle) * height) / 2) * factor,
    });
  }
  return points;
}
