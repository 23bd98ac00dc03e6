// A uniform grid of boxes, cheap to build for one pass of queries over many boxes.
import { boxesBox } from './boundsIndex';

/**
 * A uniform grid of at most 64 × 64 cells over the boxes' extent: each entry is filed in every
 * cell its box meets, and a query visits each entry filed in the cells its box meets once.
 */
export class BoxGrid {
  private left: number;
  private top: number;
  private columns: number;
  private rows: number;
  private cellWidth: number;
  private cellHeight: number;
  private cells: number[][];
  private seen: Int32Array;
  private stamp = 0;

  constructor(boxes: { left: number; top: number; right: number; bottom: number }[]) {
    const { left, top, right, bottom } = boxesBox(boxes);
    const side = Math.max(1, Math.min(64, Math.ceil(Math.sqrt(boxes.length))));
    this.left = Number.isFinite(left) ? left : 0;
    this.top = Number.isFinite(top) ? top : 0;
    this.columns = side;
    this.rows = side;
    this.cellWidth = Number.isFinite(right - left) && right > left ? (right - left) / side : 1;
    this.cellHeight = Number.isFinite(bottom - top) && bottom > top ? (bottom - top) / side : 1;
    this.cells = Array.from({ length: side * side }, () => []);
    this.seen = new Int32Array(boxes.length);
  }

  private column(x: number): number {
    return Math.min(this.columns - 1, Math.max(0, Math.floor((x - this.left) / this.cellWidth)));
  }

  private row(y: number): number {
    return Math.min(this.rows - 1, Math.max(0, Math.floor((y - this.top) / this.cellHeight)));
  }

  add(entry: number, box: { left: number; top: number; right: number; bottom: number }): void {
    for (let row = this.row(box.top); row <= this.row(box.bottom); row += 1) {
      for (let column = this.column(box.left); column <= this.column(box.right); column += 1) this.cells[row * this.columns + column].push(entry);
    }
  }

  /** Whether `test` holds for an entry filed in the cells the box meets; stops at the first that does. */
  some(box: { left: number; top: number; right: number; bottom: number }, test: (entry: number) => boolean): boolean {
    this.stamp += 1;
    for (let row = this.row(box.top); row <= this.row(box.bottom); row += 1) {
      for (let column = this.column(box.left); column <= this.column(box.right); column += 1) {
        for (const entry of this.cells[row * this.columns + column]) {
          if (this.seen[entry] === this.stamp) continue;
          this.seen[entry] = this.stamp;
          if (test(entry)) return true;
        }
      }
    }
    return false;
  }

  visit(box: { left: number; top: number; right: number; bottom: number }, found: (entry: number) => void): void {
    this.some(box, (entry) => {
      found(entry);
      return false;
    });
  }
}
