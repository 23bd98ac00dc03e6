// Which paint polygons can share paint with a given one. A polygon cut by many higher polygons is
// handed to Clipper with only those that reach it: a clip whose outline comes nowhere near the
// polygon's outline and that neither holds the polygon nor lies inside it removes nothing, and its
// edges would only add scanlines and active edges to the cut.
import { ringContainsPoint } from './bucketArrangement';
import type { Box } from './geometryTypes';
import { paintRingsBox, type PaintPolygon } from './paintPrecision';

/**
 * The subject's edge boxes in a grid of at most 64 × 64 cells over its box, stored flat: the cells'
 * edge lists one after another (`start` and `edges`), each edge as left, top, right, bottom.
 */
class EdgeGrid {
  private readonly side: number;
  private readonly cellWidth: number;
  private readonly cellHeight: number;
  private readonly start: Int32Array;
  private readonly edges: Float64Array;

  constructor(
    polygon: PaintPolygon,
    private readonly box: Box,
  ) {
    const boxes: number[] = [];
    for (const ring of polygon) {
      for (let i = 0; i < ring.length; i += 1) {
        const a = ring[i];
        const b = ring[i + 1 < ring.length ? i + 1 : 0];
        boxes.push(Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[0], b[0]), Math.max(a[1], b[1]));
      }
    }
    const count = boxes.length / 4;
    this.side = Math.max(1, Math.min(64, Math.ceil(Math.sqrt(count))));
    this.cellWidth = (box.right - box.left) / this.side || 1;
    this.cellHeight = (box.bottom - box.top) / this.side || 1;
    // Two passes over the edges: the number in each cell, then the edges at their cells' places.
    const fill = new Int32Array(this.side * this.side + 1);
    for (let k = 0; k < boxes.length; k += 4) this.cells(boxes[k], boxes[k + 1], boxes[k + 2], boxes[k + 3], (cell) => (fill[cell + 1] += 1));
    for (let c = 1; c < fill.length; c += 1) fill[c] += fill[c - 1];
    this.start = fill.slice();
    this.edges = new Float64Array(4 * fill[fill.length - 1]);
    for (let k = 0; k < boxes.length; k += 4) {
      this.cells(boxes[k], boxes[k + 1], boxes[k + 2], boxes[k + 3], (cell) => {
        const at = 4 * fill[cell];
        fill[cell] += 1;
        for (let j = 0; j < 4; j += 1) this.edges[at + j] = boxes[k + j];
      });
    }
  }

  private cells(left: number, top: number, right: number, bottom: number, use: (cell: number) => void): void {
    const [c0, c1, r0, r1] = this.range(left, top, right, bottom);
    for (let r = r0; r <= r1; r += 1) for (let c = c0; c <= c1; c += 1) use(r * this.side + c);
  }

  private range(left: number, top: number, right: number, bottom: number): [number, number, number, number] {
    const { side, box, cellWidth, cellHeight } = this;
    return [
      Math.max(0, Math.min(side - 1, Math.floor((left - box.left) / cellWidth))),
      Math.max(0, Math.min(side - 1, Math.floor((right - box.left) / cellWidth))),
      Math.max(0, Math.min(side - 1, Math.floor((top - box.top) / cellHeight))),
      Math.max(0, Math.min(side - 1, Math.floor((bottom - box.top) / cellHeight))),
    ];
  }

  /** Whether an edge box of the subject comes within the margin of the given box. */
  reaches(left: number, top: number, right: number, bottom: number, margin: number): boolean {
    // Called for every clip edge near the subject: plain loops, no callback per cell.
    const [c0, c1, r0, r1] = this.range(left - margin, top - margin, right + margin, bottom + margin);
    const { edges, start, side } = this;
    for (let r = r0; r <= r1; r += 1) {
      for (let c = c0; c <= c1; c += 1) {
        const cell = r * side + c;
        for (let k = 4 * start[cell], end = 4 * start[cell + 1]; k < end; k += 4) {
          if (edges[k + 2] + margin >= left && right + margin >= edges[k] && edges[k + 3] + margin >= top && bottom + margin >= edges[k + 1]) return true;
        }
      }
    }
    return false;
  }
}

/**
 * A test of other polygons against `subject`: true when one of their edges comes within `margin`
 * of one of the subject's edges (compared by edge boxes, so it errs towards true), or when a vertex
 * of either lies inside the other's outer ring. False means the two share no paint. The other
 * polygon's box may be given when the caller has it.
 */
export function polygonContact(subject: PaintPolygon, margin: number): (other: PaintPolygon, otherBox?: Box) => boolean {
  const box = paintRingsBox(subject);
  const left = box.left - margin;
  const top = box.top - margin;
  const right = box.right + margin;
  const bottom = box.bottom + margin;
  let grid: EdgeGrid | undefined;
  const outer = subject[0] ?? [];
  return (other, otherBox = paintRingsBox(other)) => {
    if (otherBox.right < left || right < otherBox.left || otherBox.bottom < top || bottom < otherBox.top) return false;
    grid ??= new EdgeGrid(subject, box);
    for (const ring of other) {
      for (let i = 0; i < ring.length; i += 1) {
        const a = ring[i];
        const b = ring[i + 1 < ring.length ? i + 1 : 0];
        const ax = a[0];
        const ay = a[1];
        const bx = b[0];
        const by = b[1];
        // Edges wholly on one side of the subject's box are passed over before any other work.
        if ((ax < left && bx < left) || (ax > right && bx > right) || (ay < top && by < top) || (ay > bottom && by > bottom)) continue;
        if (grid.reaches(Math.min(ax, bx), Math.min(ay, by), Math.max(ax, bx), Math.max(ay, by), margin)) return true;
      }
    }
    const first = other[0]?.[0];
    if (first && outer.length > 0 && ringContainsPoint(outer, first[0], first[1])) return true;
    const own = outer[0];
    return own !== undefined && (other[0]?.length ?? 0) > 0 && ringContainsPoint(other[0], own[0], own[1]);
  };
}
