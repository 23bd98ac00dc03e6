// The vertices of vector artwork as an anchor editor reads them: the shape's
// own contours, nodes or points, else the Bezier form of its outline (a
// primitive becomes a path when its anchors are edited).
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Shape } from '../document/records';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';

/** Shapes whose vertices the Subselection edits; text and symbol instances have none. */
export function hasEditableVertices(shape: Shape): boolean {
  return isVectorDrawing(shape);
}

/** The shape has vertices of its own (contours, nodes or points). */
function ownsVertices(shape: Shape): boolean {
  return (shape.contours?.length ?? 0) > 0 || (shape.nodes?.length ?? 0) > 0 || (shape.points?.length ?? 0) > 0;
}

/**
 * The Bezier form of a shape's outline in its own frame: one node list, closed
 * when the outline closes; a last node that coincides with the first within
 * 1e-6 is merged into it. Nothing for outlines of several pieces.
 */
export function bezierNodes(shape: Shape): { nodes: ContourPoint[]; closed: boolean } | undefined {
  const nodes: ContourPoint[] = [];
  let closed = false;
  let moves = 0;
  for (const command of shapePathCommands(shape)) {
    if (command[0] === 'M') {
      moves += 1;
      if (moves > 1) return undefined;
      nodes.push({ x: command[1], y: command[2] });
    } else if (command[0] === 'L') {
      const previous = nodes[nodes.length - 1];
      // Zero-length pieces (the corners of a rectangle without rounding) add no anchor.
      if (previous && previous.x === command[1] && previous.y === command[2]) continue;
      nodes.push({ x: command[1], y: command[2] });
    } else if (command[0] === 'C') {
      const previous = nodes[nodes.length - 1];
      if (!previous) return undefined;
      const at = (x: number, y: number) => x === previous.x && y === previous.y;
      if (at(command[1], command[2]) && at(command[3], command[4]) && at(command[5], command[6])) continue;
      previous.out = { x: command[1], y: command[2] };
      nodes.push({ x: command[5], y: command[6], in: { x: command[3], y: command[4] } });
    } else {
      closed = true;
    }
  }
  if (nodes.length < 2) return undefined;
  const first = nodes[0];
  const last = nodes[nodes.length - 1];
  if (Math.abs(first.x - last.x) <= 1e-6 && Math.abs(first.y - last.y) <= 1e-6) {
    if (last.in) first.in = last.in;
    nodes.pop();
    closed = true;
  }
  return { nodes, closed };
}

/** A copy of the shape as an editable Bezier path, keeping its placement and paint. */
export function asBezierPath(shape: Shape): Shape | undefined {
  const form = bezierNodes(shape);
  if (!form) return undefined;
  const path = cloneJson(shape);
  path.kind = 'bezier';
  path.nodes = form.nodes;
  path.points = [];
  if (form.closed) path.closed = true;
  else delete path.closed;
  delete path.cornerRadius;
  delete path.contours;
  return path;
}

/**
 * The shape the anchors are read from: the shape itself when it has vertices,
 * else its path form (a primitive becomes a path when its anchors are edited).
 */
export function vertexSource(shape: Shape): Shape | undefined {
  if (!hasEditableVertices(shape)) return undefined;
  if (ownsVertices(shape)) return shape;
  return asBezierPath(shape);
}
