// Smooth curves fitted to the straight outlines of selected fills, proved to keep their topology.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { fitCompound, type CompoundFit } from './compoundFitProofs';
import { normalizeShapeBounds } from './shapeBounds';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

export interface ContourFitRecord {
  shape: Shape;
  tolerance: number;
  maxError: number;
  sourceAnchors: number;
  fittedAnchors: number;
  joins: CompoundFit['joins'];
  parents: number[];
  depths: number[];
}

const SHAPE_LIMIT = 64;
const POINT_LIMIT = 8192;

function isStraightEvenOddPolygon(shape: Shape): boolean {
  return (
    shape.kind === 'polygon' &&
    shape.fillRule === 'evenodd' &&
    shape.strokeWidth === 0 &&
    shape.fillEnabled !== false &&
    Array.isArray(shape.contours) &&
    shape.contours.length > 0 &&
    shape.contours.every((contour) => contour.every((node) => !node.in && !node.out))
  );
}

export function fitSelectedContours(shapes: Shape[], selected: string[], tolerance = 0.25): { shapes: Shape[]; fits: ContourFitRecord[] } {
  const ids = shapes.map((shape) => shape.id);
  if (
    !Array.isArray(selected) ||
    selected.length === 0 ||
    !selected.every((id) => typeof id === 'string') ||
    new Set(selected).size !== selected.length ||
    new Set(ids).size !== ids.length ||
    !Number.isFinite(tolerance) ||
    tolerance <= 0
  ) {
    throw new Error('Invalid contour-fit selection');
  }
  const byId = new Map(shapes.map((shape) => [shape.id, shape]));
  if (!selected.every((id) => byId.has(id))) throw new Error('Contour-fit selection is missing artwork');
  const chosen = selected.map((id) => byId.get(id)!);
  const points = chosen.reduce((sum, shape) => sum + (shape.contours ?? []).reduce((n, contour) => n + contour.length, 0), 0);
  if (chosen.length > SHAPE_LIMIT || points > POINT_LIMIT) throw new Error('Contour-fit selection exceeds work limits');
  const fitted = new Map<string, Shape>();
  const fits: ContourFitRecord[] = [];
  for (const shape of chosen) {
    if (!isStraightEvenOddPolygon(shape)) throw new Error('Contour fitting requires straight, fill-only even-odd polygon contours');
    const m = shapeMatrix(shape);
    const det = m[0] * m[3] - m[1] * m[2];
    if (!m.every(Number.isFinite) || !Number.isFinite(det) || det === 0) throw new Error('Contour fitting requires an invertible transform');
    const rings: Point[][] = shape.contours!.map((contour) => contour.map((node) => applyMatrix(m, node)));
    const fit = fitCompound(rings, tolerance, 2 * tolerance);
    const toLocal = (p: Point) => {
      const local = applyInverseMatrix(m, p);
      if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error('Invalid fitted local coordinate');
      return local;
    };
    const contours: ContourPoint[][] = fit.nodes.map((ring) =>
      ring.map((node) => {
        const local: ContourPoint = toLocal(node);
        if (node.in) local.in = toLocal(node.in);
        if (node.out) local.out = toLocal(node.out);
        return local;
      }),
    );
    const result = cloneJson(shape);
    result.contours = contours;
    normalizeShapeBounds(result);
    fitted.set(shape.id, result);
    fits.push({
      shape: result,
      tolerance,
      maxError: fit.maxError,
      sourceAnchors: shape.contours!.reduce((n, contour) => n + contour.length, 0),
      fittedAnchors: contours.reduce((n, contour) => n + contour.length, 0),
      joins: fit.joins,
      parents: fit.parents,
      depths: fit.depths,
    });
  }
  return { shapes: shapes.map((shape) => fitted.get(shape.id) ?? cloneJson(shape)), fits };
}
