// Which paint polygons can share paint with a given one. A polygon cut by many higher polygons is
// handed to Clipper with only those that reach it: a clip whose outline comes nowhere near the
// polygon's outline and that neither holds the polygon nor lies inside it removes nothing, and its
// edges would only add scanlines and active edges to the cut.
import { ringContainsPoint } from './bucketArrangement';
import type { Box } from './geometryTypes';
import type { PaintPolygon } from './paintPrecision';

function polygonBounds(polygon: PaintPolygon): Box {
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const ring of polygon) {
    for (const [x, y] of ring) {
      if (x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      if (y < box.top) box.top = y;
      if (y > box.bottom) box.bottom = y;
    }
  }
  return box;
}

/**
 * The subject's edges in a grid of at most 64 × 64 cells over its box: each cell lists the edges
 * whose boxes reach it, as left, top, right, bottom quadruples.
 */
class EdgeGrid {
  private readonly cells: number[][];
  private readonly columns: number;
  private readonly rows: number;
  private readonly cellWidth: number;
  private readonly cellHeight: number;

  constructor(
    polygon: PaintPolygon,
    private readonly box: Box,
  ) {
    let count = 0;
    for (const ring of polygon) count += ring.length;
    const side = Math.max(1, Math.min(64, Math.ceil(Math.sqrt(count))));
    this.columns = side;
    this.rows = side;
    this.cellWidth = (box.right - box.left) / side || 1;
    this.cellHeight = (box.bottom - box.top) / side || 1;
    this.cells = Array.from({ length: side * side }, () => []);
    for (const ring of polygon) {
      for (let i = 0; i < ring.length; i += 1) {
        const [ax, ay] = ring[i];
        const [bx, by] = ring[i + 1 < ring.length ? i + 1 : 0];
        const left = Math.min(ax, bx);
        const top = Math.min(ay, by);
        const right = Math.max(ax, bx);
        const bottom = Math.max(ay, by);
        this.visit(left, top, right, bottom, (cell) => {
          cell.push(left, top, right, bottom);
        });
      }
    }
  }

  private column(x: number): number {
    return Math.max(0, Math.min(this.columns - 1, Math.floor((x - this.box.left) / this.cellWidth)));
  }

  private row(y: number): number {
    return Math.max(0, Math.min(this.rows - 1, Math.floor((y - this.box.top) / this.cellHeight)));
  }

  private visit(left: number, top: number, right: number, bottom: number, use: (cell: number[]) => boolean | void): boolean {
    const [c0, c1, r0, r1] = [this.column(left), this.column(right), this.row(top), this.row(bottom)];
    for (let r = r0; r <= r1; r += 1) for (let c = c0; c <= c1; c += 1) if (use(this.cells[r * this.columns + c])) return true;
    return false;
  }

  /** Whether an edge box of the subject comes within the margin of the given box. */
  reaches(left: number, top: number, right: number, bottom: number, margin: number): boolean {
    return this.visit(left - margin, top - margin, right + margin, bottom + margin, (cell) => {
      for (let k = 0; k < cell.length; k += 4) {
        if (cell[k + 2] + margin >= left && right + margin >= cell[k] && cell[k + 3] + margin >= top && bottom + margin >= cell[k + 1]) return true;
      }
      return false;
    });
  }
}

/**
 * A test of other polygons against `subject`: true when one of their edges comes within `margin`
 * of one of the subject's edges (compared by edge boxes, so it errs towards true), or when a vertex
 * of either lies inside the other's outer ring. False means the two share no paint.
 */
export function polygonContact(subject: PaintPolygon, margin: number): (other: PaintPolygon) => boolean {
  const box = polygonBounds(subject);
  let grid: EdgeGrid | undefined;
  const outer = subject[0] ?? [];
  return (other) => {
    const near = polygonBounds(other);
    if (near.right + margin < box.left || box.right + margin < near.left || near.bottom + margin < box.top || box.bottom + margin < near.top) return false;
    grid ??= new EdgeGrid(subject, box);
    for (const ring of other) {
      for (let i = 0; i < ring.length; i += 1) {
        const [ax, ay] = ring[i];
        const [bx, by] = ring[i + 1 < ring.length ? i + 1 : 0];
        const left = Math.min(ax, bx);
        const top = Math.min(ay, by);
        const right = Math.max(ax, bx);
        const bottom = Math.max(ay, by);
        if (right + margin < box.left || box.right + margin < left || bottom + margin < box.top || box.bottom + margin < top) continue;
        if (grid.reaches(left, top, right, bottom, margin)) return true;
      }
    }
    const [first] = other[0] ?? [];
    if (first && outer.length > 0 && ringContainsPoint(outer, first[0], first[1])) return true;
    const [own] = outer;
    return own !== undefined && (other[0]?.length ?? 0) > 0 && ringContainsPoint(other[0], own[0], own[1]);
  };
}
