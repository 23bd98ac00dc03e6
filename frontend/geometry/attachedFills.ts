// Fills attached to lines of merge-mode artwork: a fill whose boundary runs
// along a line has its anchors on the line, at the line's anchors or inside
// one of its segments. When the line is reshaped, every fill anchor on the old
// line goes to the same place (segment and parameter) on the new line, and
// every fill edge that ran along an old segment becomes the matching piece of
// the new segment, so the fill keeps following the line.
import { cloneJson } from '../base/plainData';
import type { ContourPoint, Point, Shape } from '../document/records';
import { editableRings } from './nodeEditing';
import { ownRingsClose, ringsClose } from './shapeKinds/shapeKindTable';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

const WORK_LIMIT = 1_000_000;
/** Anchors closer than this (document units) are one anchor. */
const TOLERANCE = 1e-7;
/** Parameter samples used to find the nearest point of a curved segment before refining it. */
const CURVE_SAMPLES = 32;
const REFINE_STEPS = 60;

export interface AttachedFills {
  /** The ids of the fills attached to the edited lines. */
  readonly ids: readonly string[];
  /** The attached fills reshaped to follow the edited lines (`edited` replaces the lines by id). */
  prepare(edited: readonly Shape[]): Shape[];
}

interface DocumentAnchor {
  at: Point;
  in?: Point;
  out?: Point;
}

/** One segment of a line in document coordinates: straight when neither end has a handle toward the other. */
interface Segment {
  /** Index of the segment among all segments of the edited lines, the same before and after the edit. */
  index: number;
  controls: [Point, Point, Point, Point];
  straight: boolean;
}

/** Where a fill anchor lies on an old line. */
interface Hit {
  segment: number;
  t: number;
}

const takesPart = (shape: Shape) => shape.drawingMode !== undefined && shape.drawingMode !== 'object';
const near = (a: Point, b: Point) => Math.abs(a.x - b.x) <= TOLERANCE && Math.abs(a.y - b.y) <= TOLERANCE;
const lerp = (a: Point, b: Point, t: number): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });

function isSource(shape: Shape, unstrokedClosed: boolean): boolean {
  if (!takesPart(shape)) return false;
  if (shape.strokeWidth !== 0) return true;
  return unstrokedClosed && ringsClose(shape);
}

/** The anchors of every ring of an item in document coordinates, ring by ring. */
function documentRings(shape: Shape): DocumentAnchor[][] {
  const m = shapeMatrix(shape);
  return editableRings(shape).map((ring) =>
    ring.map((point) => {
      const anchor: DocumentAnchor = { at: applyMatrix(m, point) };
      if (point.in) anchor.in = applyMatrix(m, point.in);
      if (point.out) anchor.out = applyMatrix(m, point.out);
      return anchor;
    }),
  );
}

/** The segments of the rings, numbered from `first`; a closed item's rings also run from the last anchor back to the first. */
function segmentsOf(rings: DocumentAnchor[][], closed: boolean, first: number): Segment[] {
  const segments: Segment[] = [];
  for (const ring of rings) {
    const count = closed ? ring.length : ring.length - 1;
    for (let i = 0; i < count; i += 1) {
      const from = ring[i];
      const to = ring[(i + 1) % ring.length];
      segments.push({
        index: first + segments.length,
        controls: [from.at, from.out ?? from.at, to.in ?? to.at, to.at],
        straight: from.out === undefined && to.in === undefined,
      });
    }
  }
  return segments;
}

/** The blossom of a cubic: with a = b = c it is the curve's point at that parameter; other triples give the control points of its pieces. */
function blossom(c: readonly Point[], a: number, b: number, d: number): Point {
  const l = [lerp(c[0], c[1], a), lerp(c[1], c[2], a), lerp(c[2], c[3], a)];
  const m = [lerp(l[0], l[1], b), lerp(l[1], l[2], b)];
  return lerp(m[0], m[1], d);
}

function pointAt(segment: Segment, t: number): Point {
  const [p0, , , p3] = segment.controls;
  return segment.straight ? lerp(p0, p3, t) : blossom(segment.controls, t, t, t);
}

/** The parameter of the point of the segment nearest to `p`, when `p` lies on the segment. */
function parameterOn(segment: Segment, p: Point, step: (count?: number) => void): number | undefined {
  const [p0, , , p3] = segment.controls;
  const distance = (t: number) => {
    const q = pointAt(segment, t);
    return (q.x - p.x) ** 2 + (q.y - p.y) ** 2;
  };
  let t: number;
  if (segment.straight) {
    step();
    const dx = p3.x - p0.x;
    const dy = p3.y - p0.y;
    const length = dx * dx + dy * dy;
    t = length === 0 ? 0 : Math.min(1, Math.max(0, ((p.x - p0.x) * dx + (p.y - p0.y) * dy) / length));
  } else {
    step(CURVE_SAMPLES + REFINE_STEPS);
    let best = 0;
    for (let i = 1; i <= CURVE_SAMPLES; i += 1) if (distance(i / CURVE_SAMPLES) < distance(best / CURVE_SAMPLES)) best = i;
    let low = Math.max(0, (best - 1) / CURVE_SAMPLES);
    let high = Math.min(1, (best + 1) / CURVE_SAMPLES);
    for (let i = 0; i < REFINE_STEPS; i += 1) {
      const a = low + (high - low) / 3;
      const b = high - (high - low) / 3;
      if (distance(a) <= distance(b)) high = b;
      else low = a;
    }
    t = (low + high) / 2;
  }
  // The ends of a segment are its anchors exactly.
  if (near(p, p0)) t = 0;
  else if (near(p, p3)) t = 1;
  return near(pointAt(segment, t), p) ? t : undefined;
}

/** The control points of the piece of the segment from parameter `a` to `b` (reversed when b < a). */
function piece(segment: Segment, a: number, b: number): [Point, Point, Point, Point] | undefined {
  if (segment.straight) return undefined;
  const c = segment.controls;
  return [blossom(c, a, a, a), blossom(c, a, a, b), blossom(c, a, b, b), blossom(c, b, b, b)];
}

/** Whether the fill edge from `from` to `to` runs along the old segment between the two parameters. */
function runsAlong(segment: Segment, from: DocumentAnchor, to: DocumentAnchor, a: number, b: number): boolean {
  if (a === b) return false;
  const outHandle = from.out ?? from.at;
  const inHandle = to.in ?? to.at;
  if (segment.straight) return near(outHandle, from.at) && near(inHandle, to.at);
  const controls = piece(segment, a, b)!;
  return near(controls[1], outHandle) && near(controls[2], inHandle);
}

/** An item that paints its fill inside closed rings of its own anchors. */
const hasFill = (shape: Shape) =>
  shape.fillEnabled !== false &&
  ownRingsClose(shape) &&
  editableRings(shape).some((ring) => ring.length > 0);

/**
 * The fills of the key attached to the edited lines: merge-mode items with a
 * fill that have an anchor on one of them. Only items whose drawing mode is
 * not "object" take part.
 */
export function linkAttachedFills(items: readonly Shape[], lineIds: readonly string[], unstrokedClosed = false): AttachedFills {
  let work = 0;
  const step = (count = 1) => {
    work += count;
    if (work > WORK_LIMIT) throw new Error('Attached fill boundary work limit reached.');
  };
  const lines = lineIds.map((id) => {
    const matches = items.filter((shape) => shape.id === id);
    if (matches.length !== 1) throw new Error('Attached line changed.');
    return matches[0];
  });
  const sources = lines.filter((line) => isSource(line, unstrokedClosed));
  const sourceIds = new Set(sources.map((line) => line.id));
  const oldRings = new Map(sources.map((line) => [line.id, documentRings(line)]));
  const oldSegments: Segment[] = [];
  for (const line of sources) oldSegments.push(...segmentsOf(oldRings.get(line.id)!, ringsClose(line), oldSegments.length));
  const hitsOf = (p: Point): Hit[] =>
    oldSegments.flatMap((segment) => {
      const t = parameterOn(segment, p, step);
      return t === undefined ? [] : [{ segment: segment.index, t }];
    });
  const fills = items.filter((shape) => !sourceIds.has(shape.id) && !lineIds.includes(shape.id) && takesPart(shape) && hasFill(shape));
  const attached = fills.flatMap((fill) => {
    const rings = documentRings(fill);
    const hits = rings.map((ring) => ring.map((anchor) => hitsOf(anchor.at)));
    return hits.some((ring) => ring.some((list) => list.length > 0)) ? [{ fill, rings, hits }] : [];
  });
  const ids = attached.map(({ fill }) => fill.id);
  return Object.freeze({
    ids: Object.freeze(ids),
    prepare(edited: readonly Shape[]): Shape[] {
      if (attached.length === 0) return [];
      const newSegments: Segment[] = [];
      for (const line of sources) {
        const replaced = edited.filter((shape) => shape.id === line.id);
        if (replaced.length !== 1) throw new Error('Attached line changed.');
        const before = oldRings.get(line.id)!;
        const after = documentRings(replaced[0]);
        if (after.length !== before.length || after.some((ring, index) => ring.length !== before[index].length) || ringsClose(replaced[0]) !== ringsClose(line)) {
          throw new Error('Attached line topology changed.');
        }
        newSegments.push(...segmentsOf(after, ringsClose(line), newSegments.length));
      }
      const changed: Shape[] = [];
      for (const { fill, rings, hits } of attached) {
        const m = shapeMatrix(fill);
        const det = m[0] * m[3] - m[1] * m[2];
        if (!m.every(Number.isFinite) || !Number.isFinite(det) || det === 0) throw new Error('Attached fill transform cannot be inverted.');
        const local = (p: Point) => {
          const q = applyInverseMatrix(m, p);
          if (!Number.isFinite(q.x) || !Number.isFinite(q.y)) throw new Error('Attached fill exceeds finite geometry.');
          return q;
        };
        const result = cloneJson(fill);
        let moved = false;
        editableRings(result).forEach((ring, r) => {
          const anchors = rings[r];
          // New anchor places: every line the anchor lies on must put it in the same place.
          const targets = hits[r].map((list) => {
            let target: Point | undefined;
            for (const hit of list) {
              step();
              const place = pointAt(newSegments[hit.segment], hit.t);
              if (target && !near(target, place)) throw new Error('Attached boundary edits disagree.');
              target ??= place;
            }
            return target;
          });
          const next: ContourPoint[] = ring.map((point, i) => {
            const target = targets[i];
            if (!target) return point;
            const dx = target.x - anchors[i].at.x;
            const dy = target.y - anchors[i].at.y;
            const shifted: ContourPoint = { ...point, ...local(target) };
            for (const side of ['in', 'out'] as const) {
              const handle = anchors[i][side];
              if (handle) shifted[side] = local({ x: handle.x + dx, y: handle.y + dy });
            }
            return shifted;
          });
          // Edges that ran along an old segment take the matching piece of the new segment.
          for (let i = 0; i < ring.length && ring.length > 1; i += 1) {
            const j = (i + 1) % ring.length;
            for (const a of hits[r][i]) {
              step(hits[r][j].length);
              const b = hits[r][j].find((hit) => hit.segment === a.segment && runsAlong(oldSegments[a.segment], anchors[i], anchors[j], a.t, hit.t));
              if (!b) continue;
              const controls = piece(newSegments[a.segment], a.t, b.t);
              next[i] = { ...next[i] };
              next[j] = { ...next[j] };
              // A handle lying on its own anchor is no handle.
              if (controls && !near(controls[1], controls[0])) next[i].out = local(controls[1]);
              else delete next[i].out;
              if (controls && !near(controls[2], controls[3])) next[j].in = local(controls[2]);
              else delete next[j].in;
              break;
            }
          }
          next.forEach((point, i) => {
            if (JSON.stringify(point) !== JSON.stringify(ring[i])) moved = true;
            ring[i] = point;
          });
        });
        if (moved) changed.push(result);
      }
      return changed;
    },
  });
}
