// A shape's outline as path commands in its local frame.
import { cos, sin } from '../base/deterministicMath';
import { brushOutlinePieces } from './brushGeometry';
import type { ContourPoint, Point, Shape } from '../document/records';
import { appendEllipse, KAPPA, type PathCommand } from './pathCommandList';

export function shapePathCommands(shape: Shape): PathCommand[] {
  if (shape.kind === 'symbol') throw new Error('Break apart the symbol instance before editing its geometry.');
  const list: PathCommand[] = [];
  if (shape.contours) {
    for (const contour of shape.contours) appendContour(list, contour);
    return list;
  }
  if (shape.kind === 'brush') {
    for (const piece of brushOutlinePieces(shape)) list.push(...piece);
    return list;
  }
  const w = shape.width;
  const h = shape.height;
  if (shape.kind === 'ellipse') {
    appendEllipse(list, w / 2, h / 2, w / 2, h / 2, 0);
    return list;
  }
  if (shape.kind === 'rectangle') {
    const r = Math.min(shape.cornerRadius ?? 0, w / 2, h / 2);
    const k = r * KAPPA;
    list.push(
      ['M', r, 0],
      ['L', w - r, 0],
      ['C', w - r + k, 0, w, r - k, w, r],
      ['L', w, h - r],
      ['C', w, h - r + k, w - r + k, h, w - r, h],
      ['L', r, h],
      ['C', r - k, h, 0, h - r + k, 0, h - r],
      ['L', 0, r],
      ['C', 0, r - k, r - k, 0, r, 0],
      ['Z'],
    );
    return list;
  }
  if (shape.kind === 'bezier' && shape.nodes && shape.nodes.length > 0) {
    const nodes = shape.nodes;
    const n = nodes.length;
    list.push(['M', nodes[0].x, nodes[0].y]);
    const segments = shape.closed ? n : n - 1;
    for (let i = 0; i < segments; i += 1) {
      const a = nodes[i];
      const b = nodes[(i + 1) % n];
      const c1 = a.out ?? a;
      const c2 = b.in ?? b;
      list.push(['C', c1.x, c1.y, c2.x, c2.y, b.x, b.y]);
    }
    if (shape.closed) list.push(['Z']);
    return list;
  }
  const points: Point[] = shape.points.length > 0 ? shape.points : [{ x: 0, y: 0 }, { x: w, y: h }];
  points.forEach((p, index) => list.push([index === 0 ? 'M' : 'L', p.x, p.y]));
  if (shape.kind === 'polygon' || shape.closed === true) list.push(['Z']);
  return list;
}

function appendContour(list: PathCommand[], contour: ContourPoint[]): void {
  const n = contour.length;
  if (n === 0) return;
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
