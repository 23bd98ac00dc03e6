// Boxes of shapes: authoring box, stage corners and bounds, normalisation, resizing, default pivot.
import { resizeBitmapFill } from './bitmapFillGeometry';
import type { ContourPoint, Point, Shape } from '../document/records';
import type { Box } from './geometryTypes';
import { resizeGradient } from './gradientGeometry';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

/** Every listed geometry point of a shape: contour vertices and handles, else nodes and handles, else points. */
export function controlPoints(shape: Shape): Point[] {
  // Pushed one by one: a merged piece's contours hold thousands of nodes.
  const points: Point[] = [];
  const withHandles = (list: ContourPoint[]) => {
    for (const p of list) {
      points.push(p);
      if (p.in) points.push(p.in);
      if (p.out) points.push(p.out);
    }
  };
  if (shape.contours) for (const contour of shape.contours) withHandles(contour);
  else if (shape.nodes) withHandles(shape.nodes);
  else return shape.points ?? [];
  return points;
}

function boxOf(points: Point[]): Box {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const p of points) {
    left = Math.min(left, p.x);
    top = Math.min(top, p.y);
    right = Math.max(right, p.x);
    bottom = Math.max(bottom, p.y);
  }
  return { left, top, right, bottom };
}

export function authoringBox(shape: Shape): Box {
  if (shape.controlBounds === true) {
    const points = controlPoints(shape);
    if (points.length > 0) return boxOf(points);
  }
  return { left: 0, top: 0, right: shape.width, bottom: shape.height };
}

export function stageCorners(shape: Shape): Point[] {
  const box = authoringBox(shape);
  const m = shapeMatrix(shape);
  return [
    applyMatrix(m, { x: box.left, y: box.top }),
    applyMatrix(m, { x: box.right, y: box.top }),
    applyMatrix(m, { x: box.right, y: box.bottom }),
    applyMatrix(m, { x: box.left, y: box.bottom }),
  ];
}

export function stageBounds(shape: Shape): Box {
  return boxOf(stageCorners(shape));
}

export function normalizeShapeBounds(shape: Shape): void {
  const points = controlPoints(shape);
  if (points.length === 0) return;
  const box = boxOf(points);
  if (shape.controlBounds === true) {
    shape.width = box.right - box.left;
    shape.height = box.bottom - box.top;
    return;
  }
  const origin = applyMatrix(shapeMatrix(shape), { x: box.left, y: box.top });
  const shift = (p: Point) => {
    p.x -= box.left;
    p.y -= box.top;
  };
  for (const p of points) shift(p);
  if (shape.pivot) shift(shape.pivot);
  if (shape.bitmap) shift(shape.bitmap);
  if (shape.gradient) {
    shift(shape.gradient.from);
    shift(shape.gradient.to);
  }
  shape.x = origin.x;
  shape.y = origin.y;
  shape.width = box.right - box.left;
  shape.height = box.bottom - box.top;
}

export function resizeShapeGeometry(shape: Shape, sx: number, sy: number): void {
  if (shape.bitmap) shape.bitmap = resizeBitmapFill(shape.bitmap, sx, sy);
  if (shape.gradient) {
    let gradient = shape.gradient;
    if (shape.kind === 'text' && !gradient.transform) {
      gradient = resizeGradient(gradient, shape.text?.scaleX ?? 1, shape.text?.scaleY ?? 1);
    }
    shape.gradient = resizeGradient(gradient, sx, sy);
  }
  const scale = (p: Point) => {
    p.x *= sx;
    p.y *= sy;
  };
  if (shape.pivot) scale(shape.pivot);
  for (const p of shape.points ?? []) scale(p);
  const handles = (list: ContourPoint[]) => {
    for (const p of list) {
      scale(p);
      if (p.in) scale(p.in);
      if (p.out) scale(p.out);
    }
  };
  for (const contour of shape.contours ?? []) handles(contour);
  if (shape.nodes) handles(shape.nodes);
  if (shape.kind === 'text' && shape.text) {
    shape.text.scaleX = (shape.text.scaleX ?? 1) * sx;
    shape.text.scaleY = (shape.text.scaleY ?? 1) * sy;
  }
  if (shape.controlBounds === true) {
    normalizeShapeBounds(shape);
  } else {
    shape.width *= sx;
    shape.height *= sy;
  }
}

function allFinite(value: unknown): boolean {
  if (typeof value === 'number') return Number.isFinite(value);
  if (value && typeof value === 'object') return Object.values(value).every(allFinite);
  return true;
}

export function defaultPivot(shape: Shape, allowDefault: boolean): Point {
  if (typeof allowDefault !== 'boolean') throw new Error('Choose an explicit default pivot policy.');
  if (allowDefault && !allFinite(shape)) throw new Error('Default pivot contains nonfinite original values.');
  if (shape.pivot || !allowDefault) {
    const pivot = shape.pivot;
    if (!pivot || !Number.isFinite(pivot.x) || !Number.isFinite(pivot.y)) {
      throw new Error('Saved artwork pivots must have finite coordinates.');
    }
    return { x: pivot.x, y: pivot.y };
  }
  const m = shapeMatrix(shape);
  const det = m[0] * m[3] - m[1] * m[2];
  if (!m.every(Number.isFinite) || !Number.isFinite(det) || det === 0 || !Number.isFinite(shape.width) || !Number.isFinite(shape.height)) {
    throw new Error('Default pivot requires a finite invertible authoring box.');
  }
  const bounds = stageBounds(shape);
  const centre = { x: (bounds.left + bounds.right) / 2, y: (bounds.top + bounds.bottom) / 2 };
  const local = applyInverseMatrix(m, centre);
  if (![bounds.left, bounds.right, bounds.top, bounds.bottom, centre.x, centre.y, local.x, local.y].every(Number.isFinite)) {
    throw new Error('Default pivot exceeds finite coordinates.');
  }
  return local;
}
