// The node form a shape tween moves. Paths and polygons move their own nodes;
// rectangles, ovals, lines, Pencil paths, point polygons and Brush strokes
// are read as the node rings they draw, so that any two drawn shapes can be
// matched node for node.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Shape } from '../document/records';
import { pathContours } from './planarNormalization';
import { outlineFromBox } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';

/** A rectangle or oval kept as its own record: its width, height and corner radius move instead of nodes. */
export function isPrimitiveShape(shape: Shape): boolean {
  return outlineFromBox(shape);
}

/** A path with nodes or a polygon with contours: what node matching moves. */
export function isNodeShape(shape: Shape): boolean {
  return (shape.kind === 'bezier' && Array.isArray(shape.nodes)) || (shape.kind === 'polygon' && Array.isArray(shape.contours));
}

const MORPHED_KINDS: readonly string[] = ['rectangle', 'ellipse', 'line', 'path', 'polygon', 'brush'];

/** Whether a shape tween can move the shape's nodes (as they are or as the rings it draws). */
export function isMorphable(shape: Shape): boolean {
  return isNodeShape(shape) || (MORPHED_KINDS.includes(shape.kind) && shape.symbolId === undefined && shape.text === undefined && shape.bitmap === undefined);
}

/** Whether any node of the shape's rings carries a Bézier handle. */
export function hasHandles(shape: Shape): boolean {
  const rings = shape.kind === 'polygon' ? (shape.contours ?? []) : [shape.nodes ?? []];
  return rings.some((ring) => ring.some((node) => node.in !== undefined || node.out !== undefined));
}

const plainNode = ({ x, y, in: before, out: after }: ContourPoint): ContourPoint => ({
  x,
  y,
  ...(before ? { in: { x: before.x, y: before.y } } : {}),
  ...(after ? { out: { x: after.x, y: after.y } } : {}),
});

const NODE_FIELDS: readonly string[] = ['x', 'y', 'in', 'out'];

/** Whether a node carries pen data (pressure, tilt) beside its anchor and handles, as Pencil paths do. */
function carriesPenData(shape: Shape): boolean {
  const rings = shape.kind === 'polygon' ? (shape.contours ?? []) : [shape.nodes ?? []];
  return rings.some((ring) => ring.some((node) => Object.keys(node).some((key) => !NODE_FIELDS.includes(key))));
}

/** The shape with its nodes reduced to anchors and handles: a tween moves the outline, not the pen data. */
function withPlainNodes(shape: Shape): Shape {
  const copy = cloneJson(shape);
  if (copy.contours) copy.contours = copy.contours.map((ring) => ring.map(plainNode));
  if (copy.nodes) copy.nodes = copy.nodes.map(plainNode);
  return copy;
}

/**
 * The shape as a path or polygon in its own frame, with the same paint: a node shape as it is; a single outline as a
 * Bezier path (closed when the shape is), several outlines as a polygon; a Brush stroke as the filled polygon of its outline. A shape without rings
 * (text, a symbol, a bitmap) is answered unchanged.
 */
export function morphForm(shape: Shape): Shape {
  if (isNodeShape(shape)) return carriesPenData(shape) ? withPlainNodes(shape) : shape;
  if (!isMorphable(shape)) return shape;
  const contours = pathContours(shapePathCommands(shape)).filter((contour) => contour.nodes.length > 0);
  if (contours.length === 0) return shape;
  const form = cloneJson(shape) as Shape & Record<string, unknown>;
  delete form.cornerRadius;
  delete form.brush;
  form.points = [];
  form.controlBounds = true;
  if (shape.kind === 'brush') {
    // A Brush stroke is painted as the fill of its outline.
    form.kind = 'polygon';
    form.strokeWidth = 0;
    form.contours = contours.map((contour) => contour.nodes.map(plainNode));
    return form;
  }
  if (contours.length > 1) {
    form.kind = 'polygon';
    form.contours = contours.map((contour) => contour.nodes.map(plainNode));
    return form;
  }
  form.kind = 'bezier';
  form.nodes = contours[0].nodes.map(plainNode);
  form.closed = contours[0].closed;
  return form;
}
