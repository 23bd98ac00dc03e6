// Node (anchor) editing: moving nodes and handles, deleting, inserting, dissolving, corner and smooth.
import { splitCubic } from './flattening';
import type { ContourPoint, Point, Shape } from '../document/records';
import type { Cubic } from './geometryTypes';
import { ownRingsClose } from './shapeKinds/shapeKindTable';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

export interface VertexRef {
  ring: ContourPoint[];
  index: number;
  offset: number;
}

/** The editable rings: contours, else nodes, else points. */
export function editableRings(shape: Shape): ContourPoint[][] {
  if (shape.contours) return shape.contours;
  if (shape.nodes) return [shape.nodes];
  return [shape.points ?? []];
}

export function vertexAt(shape: Shape, vertex: number): VertexRef | undefined {
  if (!Number.isInteger(vertex) || vertex < 0) return undefined;
  let offset = 0;
  for (const ring of editableRings(shape)) {
    if (vertex < offset + ring.length) return { ring, index: vertex - offset, offset };
    offset += ring.length;
  }
  return undefined;
}

export interface LocatedNode {
  ring: ContourPoint[];
  index: number;
  offset: number;
  closed: boolean;
}

/** Anchor operations work on even-odd polygon contours and bezier nodes only. */
export function locateNode(shape: Shape, vertex: number): LocatedNode | undefined {
  if (shape.kind === 'polygon' && shape.fillRule === 'evenodd' && shape.contours) {
    const ref = vertexAt(shape, vertex);
    return ref && { ...ref, closed: true };
  }
  if (shape.kind === 'bezier' && shape.nodes && shape.nodes.length > 0 && !shape.contours) {
    const ref = vertexAt(shape, vertex);
    return ref && { ...ref, closed: shape.closed === true };
  }
  return undefined;
}

const copyPoint = (p: Point): Point => ({ x: p.x, y: p.y });
const finitePoint = (p: Point | undefined) => p !== undefined && Number.isFinite(p.x) && Number.isFinite(p.y);

export function moveNodes(target: Shape, source: Shape, indices: number[], dx: number, dy: number): void {
  for (const vertex of new Set(indices)) {
    const to = vertexAt(target, vertex);
    const from = vertexAt(source, vertex);
    if (!to || !from) continue;
    const original = from.ring[from.index];
    const moved: ContourPoint = { ...original, x: original.x + dx, y: original.y + dy };
    if (original.in) moved.in = { x: original.in.x + dx, y: original.in.y + dy };
    if (original.out) moved.out = { x: original.out.x + dx, y: original.out.y + dy };
    to.ring[to.index] = moved;
  }
}

export function setNodeHandle(target: Shape, source: Shape, vertex: number, side: 'in' | 'out', point: Point, independent = false): void {
  const to = vertexAt(target, vertex);
  const from = vertexAt(source, vertex);
  if (!to || !from || !finitePoint(point)) return;
  const anchor = from.ring[from.index];
  const other = side === 'in' ? 'out' : 'in';
  const updated: ContourPoint = { ...to.ring[to.index], x: anchor.x, y: anchor.y };
  updated[side] = copyPoint(point);
  const opposite = anchor[other];
  if (!opposite) {
    delete updated[other];
  } else if (independent) {
    updated[other] = copyPoint(opposite);
  } else {
    const m = shapeMatrix(source);
    const a = applyMatrix(m, anchor);
    const h = applyMatrix(m, point);
    const o = applyMatrix(m, opposite);
    const away = { x: a.x - h.x, y: a.y - h.y };
    const reach = Math.sqrt(away.x ** 2 + away.y ** 2);
    let mirrored = copyPoint(opposite);
    if (reach > 1e-9) {
      const length = Math.sqrt((o.x - a.x) ** 2 + (o.y - a.y) ** 2);
      mirrored = applyInverseMatrix(m, { x: a.x + (away.x / reach) * length, y: a.y + (away.y / reach) * length });
    }
    if (!finitePoint(mirrored)) return;
    updated[other] = mirrored;
  }
  to.ring[to.index] = updated;
}

export function deleteNodes(shape: Shape, indices: number[]): boolean {
  if (indices.length === 0) return false;
  const selected = new Set(indices);
  const minimum = ownRingsClose(shape) ? 3 : 2;
  const rings = editableRings(shape);
  let offset = 0;
  const kept = rings.map((ring) => {
    const survivors = ring.filter((_, i) => !selected.has(offset + i));
    offset += ring.length;
    return survivors;
  });
  if (kept.every((ring, i) => ring.length === rings[i].length)) return false;
  if (kept.some((ring) => ring.length < minimum)) return false;
  rings.forEach((ring, i) => ring.splice(0, ring.length, ...kept[i]));
  return true;
}

export function nodesInMarquee(shape: Shape, corner: Point, other: Point): number[] {
  const m = shapeMatrix(shape);
  const left = Math.min(corner.x, other.x);
  const right = Math.max(corner.x, other.x);
  const top = Math.min(corner.y, other.y);
  const bottom = Math.max(corner.y, other.y);
  const found: number[] = [];
  let offset = 0;
  for (const ring of editableRings(shape)) {
    ring.forEach((vertex, i) => {
      const p = applyMatrix(m, vertex);
      if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) found.push(offset + i);
    });
    offset += ring.length;
  }
  return found;
}

export function setNodeKind(shape: Shape, indices: number[], kind: 'corner' | 'smooth'): void {
  const closed = ownRingsClose(shape);
  for (const vertex of new Set(indices)) {
    const ref = vertexAt(shape, vertex);
    if (!ref || ref.ring.length < 2) continue;
    const { ring, index } = ref;
    const node: ContourPoint = { ...ring[index] };
    delete node.in;
    delete node.out;
    if (kind === 'smooth') {
      const n = ring.length;
      const prev = closed ? ring[(index - 1 + n) % n] : ring[index - 1] ?? node;
      const next = closed ? ring[(index + 1) % n] : ring[index + 1] ?? node;
      let dx = next.x - prev.x;
      let dy = next.y - prev.y;
      let length = Math.sqrt(dx * dx + dy * dy);
      if (length < 1e-9) {
        dx = next.x - node.x;
        dy = next.y - node.y;
        length = Math.sqrt(dx * dx + dy * dy);
      }
      if (length >= 1e-9) {
        const ux = dx / length;
        const uy = dy / length;
        const back = Math.sqrt((node.x - prev.x) ** 2 + (node.y - prev.y) ** 2) / 3;
        const ahead = Math.sqrt((next.x - node.x) ** 2 + (next.y - node.y) ** 2) / 3;
        node.in = { x: node.x - ux * back, y: node.y - uy * back };
        node.out = { x: node.x + ux * ahead, y: node.y + uy * ahead };
      }
    }
    ring[index] = node;
  }
}

function countLocated(shape: Shape): number {
  return shape.contours ? shape.contours.reduce((sum, ring) => sum + ring.length, 0) : shape.nodes?.length ?? 0;
}

export function segmentCubic(a: ContourPoint, b: ContourPoint): Cubic {
  return [copyPoint(a), copyPoint(a.out ?? a), copyPoint(b.in ?? b), copyPoint(b)];
}

export function insertNode(shape: Shape, vertex: number, t = 0.5): number | undefined {
  const located = locateNode(shape, vertex);
  if (!located || located.ring.length < 2 || countLocated(shape) >= 100_000) return undefined;
  if (!located.closed && located.index === located.ring.length - 1) return undefined;
  if (!(t > 0 && t < 1)) return undefined;
  const { ring, index } = located;
  const nextIndex = (index + 1) % ring.length;
  const [left, right] = splitCubic(segmentCubic(ring[index], ring[nextIndex]), t);
  ring[index] = { ...ring[index], out: left[1] };
  ring[nextIndex] = { ...ring[nextIndex], in: right[2] };
  ring.splice(index + 1, 0, { x: left[3].x, y: left[3].y, in: left[2], out: right[1] });
  return located.offset + index + 1;
}

const near = (a: Point, b: Point, m: ReturnType<typeof shapeMatrix>, tolerance: number) => {
  const p = applyMatrix(m, a);
  const q = applyMatrix(m, b);
  return Math.sqrt((p.x - q.x) ** 2 + (p.y - q.y) ** 2) <= tolerance;
};

export function dissolveNode(shape: Shape, vertex: number): boolean {
  const located = locateNode(shape, vertex);
  if (!located) return false;
  const { ring, index, closed } = located;
  const n = ring.length;
  if (n <= (closed ? 3 : 2)) return false;
  if (!closed && (index === 0 || index === n - 1)) return false;
  const node = ring[index];
  if (!node.in || !node.out) return false;
  const prevIndex = (index - 1 + n) % n;
  const nextIndex = (index + 1) % n;
  const prev = ring[prevIndex];
  const next = ring[nextIndex];
  const inLength = Math.sqrt((node.in.x - node.x) ** 2 + (node.in.y - node.y) ** 2);
  const outLength = Math.sqrt((node.out.x - node.x) ** 2 + (node.out.y - node.y) ** 2);
  const h = inLength / (inLength + outLength);
  if (!(h >= 1e-6 && h <= 1 - 1e-6)) return false;
  const prevOut = prev.out ?? prev;
  const nextIn = next.in ?? next;
  const c1 = { x: prev.x + (prevOut.x - prev.x) / h, y: prev.y + (prevOut.y - prev.y) / h };
  const c2 = { x: next.x + (nextIn.x - next.x) / (1 - h), y: next.y + (nextIn.y - next.y) / (1 - h) };
  if (![c1.x, c1.y, c2.x, c2.y].every((v) => Number.isFinite(v) && Math.abs(v) <= 100_000)) return false;
  const [left, right] = splitCubic([copyPoint(prev), c1, c2, copyPoint(next)], h);
  const m = shapeMatrix(shape);
  const checks: [Point, Point][] = [
    [left[1], prevOut],
    [left[2], node.in],
    [left[3], node],
    [right[1], node.out],
    [right[2], nextIn],
  ];
  if (!checks.every(([a, b]) => near(a, b, m, 1e-7))) return false;
  ring[prevIndex] = { ...prev, out: c1 };
  ring[nextIndex] = { ...next, in: c2 };
  ring.splice(index, 1);
  return true;
}

export function smoothOrStraighten(shape: Shape, straighten = false): void {
  if (shape.kind === 'bezier' && shape.nodes) {
    setNodeKind(
      shape,
      shape.nodes.map((_, i) => i),
      straighten ? 'corner' : 'smooth',
    );
    return;
  }
  if (shape.kind !== 'path' || shape.contours || shape.points.length < 2) return;
  const points = shape.points;
  const closed = shape.closed === true;
  if (straighten) {
    if (!closed) shape.points = [points[0], points[points.length - 1]];
    return;
  }
  const n = points.length;
  shape.points = points.map((p, i) => {
    if (!closed && (i === 0 || i === n - 1)) return p;
    const prev = points[(i - 1 + n) % n];
    const next = points[(i + 1) % n];
    return { ...p, x: (prev.x + 2 * p.x + next.x) / 4, y: (prev.y + 2 * p.y + next.y) / 4 };
  });
}
