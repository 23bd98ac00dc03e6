// The outline of a round Brush stroke of constant size traced on a lattice: the stroke covers the
// points within its radius of the centre line, so the distance to the centre line is sampled on a
// square lattice, its level line at the radius is followed through the cells, and each traced
// contour is simplified and fitted with curves. Used when the merged outline has many contours,
// where a fitted trace holds far fewer nodes.
import type { ContourPoint, Point, Shape } from '../document/records';
import { pointSegmentDistance } from './compoundFitProofs';
import { fitCurves } from './curveFitting';
import { cubicSamples } from './flattening';
import { insidePolygon } from './hitTesting';
import type { Cubic } from './geometryTypes';
import { douglasPeucker } from './pathSimplification';
import { outlinesMatch } from './seamedBrushOutline';
import { normalizeShapeBounds } from './shapeBounds';

export const TRACE_RANGE_MESSAGE = 'Round Brush trace coordinates exceed the supported range.';
export const TRACE_DIMENSIONS_MESSAGE = 'Invalid round Brush trace dimensions.';
export const TRACE_SIMPLIFICATION_MESSAGE = 'Round Brush trace simplification work limit reached.';

const CELL_LIMIT = 4_000_000;
const LATTICE_WORK_LIMIT = 32_000_000;
const COORDINATE_LIMIT = 1e12;
const SIMPLIFY_WORK_LIMIT = 1_000_000;
const FIT_WORK_LIMIT = 200_000;
const POINT_SHARE = 0.8;

interface Lattice {
  left: number;
  top: number;
  spacing: number;
  columns: number;
  rows: number;
  /** Distance to the centre line minus the radius at every lattice node: negative inside the stroke. */
  level: Float64Array;
}

/** The signed level of every lattice node, each centre-line segment updating the nodes near it. */
function sampleLattice(centre: Point[], r: number, spacing: number): Lattice {
  if (!(r > 0) || !(spacing > 0) || centre.length < 1) throw new Error(TRACE_DIMENSIONS_MESSAGE);
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const p of centre) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y) || Math.abs(p.x) > COORDINATE_LIMIT || Math.abs(p.y) > COORDINATE_LIMIT) throw new Error(TRACE_RANGE_MESSAGE);
    left = Math.min(left, p.x);
    top = Math.min(top, p.y);
    right = Math.max(right, p.x);
    bottom = Math.max(bottom, p.y);
  }
  const margin = r + 2 * spacing;
  left -= margin;
  top -= margin;
  const columns = Math.ceil((right + margin - left) / spacing) + 1;
  const rows = Math.ceil((bottom + margin - top) / spacing) + 1;
  if (!Number.isSafeInteger(columns) || !Number.isSafeInteger(rows) || (columns - 1) * (rows - 1) > CELL_LIMIT) throw new Error(TRACE_DIMENSIONS_MESSAGE);
  const level = new Float64Array(columns * rows).fill(Infinity);
  let work = 0;
  const reach = r + spacing;
  for (let i = 0; i < centre.length; i += 1) {
    const a = centre[i];
    const b = centre[Math.min(i + 1, centre.length - 1)];
    const c0 = Math.max(0, Math.floor((Math.min(a.x, b.x) - reach - left) / spacing));
    const c1 = Math.min(columns - 1, Math.ceil((Math.max(a.x, b.x) + reach - left) / spacing));
    const r0 = Math.max(0, Math.floor((Math.min(a.y, b.y) - reach - top) / spacing));
    const r1 = Math.min(rows - 1, Math.ceil((Math.max(a.y, b.y) + reach - top) / spacing));
    work += (c1 - c0 + 1) * (r1 - r0 + 1);
    if (work > LATTICE_WORK_LIMIT) throw new Error(TRACE_DIMENSIONS_MESSAGE);
    for (let row = r0; row <= r1; row += 1) {
      for (let column = c0; column <= c1; column += 1) {
        const d = pointSegmentDistance({ x: left + column * spacing, y: top + row * spacing }, a, b) - r;
        const k = row * columns + column;
        if (d < level[k]) level[k] = d;
      }
    }
  }
  return { left, top, spacing, columns, rows, level };
}

/**
 * The level line at zero as closed polylines: marching squares with the crossing on each cell edge
 * placed by linear interpolation, saddles decided by the cell's mean level.
 */
function traceContours(lattice: Lattice): Point[][] {
  const { left, top, spacing, columns, rows, level } = lattice;
  const at = (column: number, row: number) => level[row * columns + column];
  // Edge ids: horizontal edge (column, row) → 2k, vertical edge → 2k + 1.
  const crossing = new Map<number, Point>();
  const pointOn = (id: number): Point => {
    let p = crossing.get(id);
    if (p) return p;
    const k = id >> 1;
    const column = k % columns;
    const row = Math.floor(k / columns);
    const [c2, r2] = id & 1 ? [column, row + 1] : [column + 1, row];
    const v0 = at(column, row);
    const v1 = at(c2, r2);
    const s = v0 / (v0 - v1);
    p = { x: left + (column + (c2 - column) * s) * spacing, y: top + (row + (r2 - row) * s) * spacing };
    crossing.set(id, p);
    return p;
  };
  const next = new Map<number, number>();
  for (let row = 0; row + 1 < rows; row += 1) {
    for (let column = 0; column + 1 < columns; column += 1) {
      const inside = [at(column, row) < 0, at(column + 1, row) < 0, at(column + 1, row + 1) < 0, at(column, row + 1) < 0];
      const code = (inside[0] ? 1 : 0) | (inside[1] ? 2 : 0) | (inside[2] ? 4 : 0) | (inside[3] ? 8 : 0);
      if (code === 0 || code === 15) continue;
      const topEdge = 2 * (row * columns + column);
      const bottomEdge = 2 * ((row + 1) * columns + column);
      const leftEdge = 2 * (row * columns + column) + 1;
      const rightEdge = 2 * (row * columns + column + 1) + 1;
      // Links run with the inside on their right, from one crossed edge to the other.
      const links: [number, number][] = [];
      switch (code) {
        case 1: links.push([leftEdge, topEdge]); break;
        case 2: links.push([topEdge, rightEdge]); break;
        case 3: links.push([leftEdge, rightEdge]); break;
        case 4: links.push([rightEdge, bottomEdge]); break;
        case 6: links.push([topEdge, bottomEdge]); break;
        case 7: links.push([leftEdge, bottomEdge]); break;
        case 8: links.push([bottomEdge, leftEdge]); break;
        case 9: links.push([bottomEdge, topEdge]); break;
        case 11: links.push([bottomEdge, rightEdge]); break;
        case 12: links.push([rightEdge, leftEdge]); break;
        case 13: links.push([rightEdge, topEdge]); break;
        case 14: links.push([topEdge, leftEdge]); break;
        case 5:
        case 10: {
          const mean = (at(column, row) + at(column + 1, row) + at(column + 1, row + 1) + at(column, row + 1)) / 4;
          const joined = mean < 0;
          if (code === 5) links.push(...(joined ? ([[leftEdge, bottomEdge], [rightEdge, topEdge]] as [number, number][]) : ([[leftEdge, topEdge], [rightEdge, bottomEdge]] as [number, number][])));
          else links.push(...(joined ? ([[topEdge, leftEdge], [bottomEdge, rightEdge]] as [number, number][]) : ([[topEdge, rightEdge], [bottomEdge, leftEdge]] as [number, number][])));
          break;
        }
      }
      for (const [from, to] of links) next.set(from, to);
    }
  }
  const contours: Point[][] = [];
  const seen = new Set<number>();
  for (const start of [...next.keys()].sort((a, b) => a - b)) {
    if (seen.has(start)) continue;
    const ring: Point[] = [];
    for (let id: number | undefined = start; id !== undefined && !seen.has(id); id = next.get(id)) {
      seen.add(id);
      ring.push(pointOn(id));
    }
    if (ring.length >= 3) contours.push(ring);
  }
  return contours;
}

interface Work {
  used: number;
}

function fitClosed(ring: Point[], tolerance: number, simplifyWork: Work, fitWork: Work): Cubic[] {
  const chargeSimplify = (tests: number) => {
    simplifyWork.used += tests;
    if (simplifyWork.used > SIMPLIFY_WORK_LIMIT) throw new Error(TRACE_SIMPLIFICATION_MESSAGE);
  };
  const middle = Math.floor(ring.length / 2);
  const halves = [ring.slice(0, middle + 1), [...ring.slice(middle), ring[0]]];
  const curves: Cubic[] = [];
  for (const half of halves) {
    const simplified = douglasPeucker(half, tolerance, chargeSimplify);
    const fit = fitCurves(simplified, tolerance);
    fitWork.used += fit.work;
    if (fitWork.used > FIT_WORK_LIMIT) throw new Error(TRACE_SIMPLIFICATION_MESSAGE);
    const part = fit.curves.map((curve) => curve.map((p) => ({ x: p.x, y: p.y })) as Cubic);
    if (part.length === 0) return [];
    part[0][0] = { ...half[0] };
    part[part.length - 1][3] = { ...half[half.length - 1] };
    curves.push(...part);
  }
  return curves;
}

function depths(rings: Point[][]): number[] {
  return rings.map((ring, r) => rings.reduce((depth, other, o) => depth + (o !== r && insidePolygon(other, ring[0]) ? 1 : 0), 0));
}

/** Each traced contour matches a distinct plain contour within 0.5, at the same nesting depth. */
function matchesPlain(traced: Point[][], plain: Point[][]): boolean {
  if (traced.length !== plain.length) return false;
  const tracedDepths = depths(traced);
  const plainDepths = depths(plain);
  const used = new Set<number>();
  return traced.every((ring, t) => {
    const partner = plain.findIndex((other, p) => !used.has(p) && plainDepths[p] === tracedDepths[t] && outlinesMatch(ring, other));
    if (partner < 0) return false;
    used.add(partner);
    return true;
  });
}

/**
 * The piece with its outline traced on the lattice and fitted, or undefined when the trace does not
 * match the plain outline within 0.5 or keeps more than 80 % of its points. `centre` is the stroke's
 * centre line and `plain` the plain outline piece, both in stage coordinates of an untransformed
 * stroke; refusals of the trace's own limits are thrown with their sentences.
 */
export function traceRoundBrushOutline(plain: Shape, centre: Point[], r: number, amount: number): Shape | undefined {
  const spacing = Math.min(0.44, r / 6);
  const lattice = sampleLattice(centre, r, spacing);
  const rings = traceContours(lattice);
  const tolerance = Math.min(1.25, amount * 2);
  if (!(tolerance > 0) || rings.length === 0) return undefined;
  const simplifyWork = { used: 0 };
  const fitWork = { used: 0 };
  const fitted = rings.map((ring) => fitClosed(ring, tolerance, simplifyWork, fitWork));
  if (fitted.some((curves) => curves.length === 0)) return undefined;
  const plainRings = (plain.contours ?? []).map((contour) => contour.map((node) => ({ x: node.x + plain.x, y: node.y + plain.y })));
  const plainPoints = plainRings.reduce((sum, ring) => sum + ring.length, 0);
  const tracedPoints = fitted.reduce((sum, curves) => sum + curves.length, 0);
  if (tracedPoints > POINT_SHARE * plainPoints) return undefined;
  if (!matchesPlain(fitted.map(cubicSamples), plainRings)) return undefined;
  const piece: Shape = {
    ...plain,
    x: 0,
    y: 0,
    contours: fitted.map((curves) =>
      curves.map((curve, k): ContourPoint => {
        const previous = curves[(k - 1 + curves.length) % curves.length];
        return { x: curve[0].x, y: curve[0].y, in: { ...previous[2] }, out: { ...curve[1] } };
      }),
    ),
  };
  normalizeShapeBounds(piece);
  return piece;
}
