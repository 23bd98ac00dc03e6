// The box around every coordinate of a path and its subpath starts, read in one pass: every segment
// box of the path (its ends and control points) lies inside that box, so a box that keeps clear of it
// keeps clear of each of them.
import type { Point } from '../document/records';
import type { Box } from './geometryTypes';
import type { PathCommand } from './pathCommandList';

export interface PathExtent {
  box: Box;
  starts: Point[];
}

export function pathExtent(path: readonly PathCommand[]): PathExtent {
  const box: Box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  const starts: Point[] = [];
  const extend = (x: number, y: number) => {
    if (x < box.left) box.left = x;
    if (y < box.top) box.top = y;
    if (x > box.right) box.right = x;
    if (y > box.bottom) box.bottom = y;
  };
  for (const command of path) {
    if (command[0] === 'M') {
      starts.push({ x: command[1], y: command[2] });
      extend(command[1], command[2]);
    } else if (command[0] === 'L') {
      extend(command[1], command[2]);
    } else if (command[0] === 'C') {
      extend(command[1], command[2]);
      extend(command[3], command[4]);
      extend(command[5], command[6]);
    }
  }
  return { box, starts };
}
