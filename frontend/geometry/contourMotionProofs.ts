// Proofs that a contour moving linearly from a start to an end shape stays sound at every moment.
import type { ContourPoint, Point, Shape } from '../document/records';

const EPSILON = 128 * Number.EPSILON;
const WORK_LIMIT = 200_000;

type V = [number, number];

interface Rings {
  rings: ContourPoint[][];
  closed: boolean;
}

function hasHandle(shape: Shape): boolean {
  const rings = shape.kind === 'polygon' ? shape.contours ?? [] : shape.kind === 'bezier' ? [shape.nodes ?? []] : [];
  return rings.some((ring) => Array.isArray(ring) && ring.some((v) => v && (v.in !== undefined || v.out !== undefined)));
}

// ---------------------------------------------------------------------------------------------
// Straight contours: closed-form critical times, no subdivision.

function straightRings(shape: Shape): Rings {
  const plain = 'Contact checking requires plain straight Bezier or polygon contours without handles.';
  const rings = shape.kind === 'polygon' ? shape.contours : shape.kind === 'bezier' ? (shape.nodes ? [shape.nodes] : undefined) : undefined;
  if (!Array.isArray(rings)) throw new Error(plain);
  for (const ring of rings) {
    if (!Array.isArray(ring)) throw new Error(plain);
    for (const v of ring) {
      if (!v || Object.keys(v).some((key) => key !== 'x' && key !== 'y') || !Number.isFinite(v.x) || !Number.isFinite(v.y)) throw new Error(plain);
    }
  }
  return { rings, closed: shape.kind === 'polygon' || shape.closed === true };
}

interface StraightEdge {
  ring: number;
  index: number;
  a: [Point, Point];
  b: [Point, Point];
}

function edgesOf(rings: ContourPoint[][], endRings: ContourPoint[][], closed: boolean): StraightEdge[] {
  const edges: StraightEdge[] = [];
  rings.forEach((ring, r) => {
    const count = closed ? ring.length : ring.length - 1;
    for (let i = 0; i < count; i += 1) {
      const j = (i + 1) % ring.length;
      edges.push({ ring: r, index: i, a: [ring[i], endRings[r][i]], b: [ring[j], endRings[r][j]] });
    }
  });
  return edges;
}

function adjacency(p: StraightEdge, q: StraightEdge, rings: ContourPoint[][], closed: boolean): 'none' | 'pq' | 'qp' {
  if (p.ring !== q.ring) return 'none';
  const n = rings[p.ring].length;
  const count = closed ? n : n - 1;
  if (q.index === p.index + 1 || (closed && p.index === count - 1 && q.index === 0)) return 'pq';
  if (p.index === q.index + 1 || (closed && q.index === count - 1 && p.index === 0)) return 'qp';
  return 'none';
}

function quadraticTimes(v0: number, vh: number, v1: number): number[] {
  const a = 2 * v1 - 4 * vh + 2 * v0;
  const b = 4 * vh - 3 * v0 - v1;
  const c = v0;
  const times: number[] = [];
  if (a !== 0) {
    times.push(-b / (2 * a));
    const disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const root = Math.sqrt(disc);
      times.push((-b - root) / (2 * a), (-b + root) / (2 * a));
    }
  } else if (b !== 0) {
    times.push(-c / b);
  }
  return times;
}

const orient = (a: V, b: V, c: V) => (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
const at = (p: [V, V], u: number): V => [p[0][0] + (p[1][0] - p[0][0]) * u, p[0][1] + (p[1][1] - p[0][1]) * u];

function inGrownBox(p: V, a: V, b: V): boolean {
  return (
    p[0] >= Math.min(a[0], b[0]) - EPSILON &&
    p[0] <= Math.max(a[0], b[0]) + EPSILON &&
    p[1] >= Math.min(a[1], b[1]) - EPSILON &&
    p[1] <= Math.max(a[1], b[1]) + EPSILON
  );
}

function checkStraightPair(p: StraightEdge, q: StraightEdge, adjacent: 'none' | 'pq' | 'qp'): void {
  const boxOf = (e: StraightEdge) => {
    const xs = [e.a[0].x, e.a[1].x, e.b[0].x, e.b[1].x];
    const ys = [e.a[0].y, e.a[1].y, e.b[0].y, e.b[1].y];
    return [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  };
  const bp = boxOf(p);
  const bq = boxOf(q);
  if (bp[1] < bq[0] || bq[1] < bp[0] || bp[3] < bq[2] || bq[3] < bp[2]) return;
  // End points at both moments, relative to the first edge's first vertex and normalised.
  const raw = [p.a, p.b, q.a, q.b].map(([s, e]): [V, V] => [
    [s.x - p.a[0].x, s.y - p.a[0].y],
    [e.x - p.a[1].x, e.y - p.a[1].y],
  ]);
  let scale = 0;
  for (const [s, e] of raw) scale = Math.max(scale, Math.abs(s[0]), Math.abs(s[1]), Math.abs(e[0]), Math.abs(e[1]));
  if (!(scale > 0) || !Number.isFinite(scale)) throw new Error('Straight contour contact is numerically unresolved.');
  const [A, B, C, D] = raw.map(([s, e]): [V, V] => [
    [s[0] / scale, s[1] / scale],
    [e[0] / scale, e[1] / scale],
  ]);
  const orientations = (u: number) => {
    const [a, b, c, d] = [at(A, u), at(B, u), at(C, u), at(D, u)];
    return [orient(a, b, c), orient(a, b, d), orient(c, d, a), orient(c, d, b)];
  };
  const critical = [0, 1];
  const [o0, oh, o1] = [orientations(0), orientations(0.5), orientations(1)];
  for (let k = 0; k < 4; k += 1) critical.push(...quadraticTimes(o0[k], oh[k], o1[k]));
  for (const m of [A, B]) {
    for (const n of [C, D]) {
      for (const axis of [0, 1]) {
        const d0 = m[0][axis] - n[0][axis];
        const d1 = m[1][axis] - n[1][axis];
        if (d0 !== d1) critical.push(d0 / (d0 - d1));
      }
    }
  }
  const sorted = [...new Set(critical.filter((t) => t === 0 || t === 1 || (t > 0 && t < 1)))].sort((x, y) => x - y);
  const times: number[] = [];
  sorted.forEach((t, i) => {
    times.push(t);
    if (i + 1 < sorted.length) times.push((t + sorted[i + 1]) / 2);
  });
  for (const u of times) {
    const [a, b, c, d] = [at(A, u), at(B, u), at(C, u), at(D, u)];
    if (adjacent !== 'none') {
      // The shared vertex is p's end and q's start (or the reverse).
      const [s, far1, far2] = adjacent === 'pq' ? [b, a, d] : [a, b, c];
      const u1: V = [far1[0] - s[0], far1[1] - s[1]];
      const u2: V = [far2[0] - s[0], far2[1] - s[1]];
      if (Math.abs(u1[0] * u2[1] - u1[1] * u2[0]) <= EPSILON && u1[0] * u2[0] + u1[1] * u2[1] > 0) {
        throw new Error('Adjacent straight contour edges retrace during motion.');
      }
      continue;
    }
    const [oc, od, oa, ob] = [orient(a, b, c), orient(a, b, d), orient(c, d, a), orient(c, d, b)];
    const proper = ((oc > EPSILON && od < -EPSILON) || (oc < -EPSILON && od > EPSILON)) && ((oa > EPSILON && ob < -EPSILON) || (oa < -EPSILON && ob > EPSILON));
    const touch =
      (Math.abs(oc) <= EPSILON && inGrownBox(c, a, b)) ||
      (Math.abs(od) <= EPSILON && inGrownBox(d, a, b)) ||
      (Math.abs(oa) <= EPSILON && inGrownBox(a, c, d)) ||
      (Math.abs(ob) <= EPSILON && inGrownBox(b, c, d));
    if (proper || touch) throw new Error('Nonadjacent straight contour edges touch or cross during motion.');
  }
}

export function checkContourContacts(start: Shape, end: Shape): void {
  if (hasHandle(start) || hasHandle(end)) {
    checkCurveContacts(start, end);
    return;
  }
  const a = straightRings(start);
  const b = straightRings(end);
  const matching =
    start.kind === end.kind &&
    a.closed === b.closed &&
    a.rings.length === b.rings.length &&
    a.rings.every((ring, i) => ring.length === b.rings[i].length && ring.length >= (a.closed ? 3 : 2));
  if (!matching) throw new Error('Contact checking requires matching straight contours.');
  const edges = edgesOf(a.rings, b.rings, a.closed);
  let pairs = 0;
  for (let i = 0; i < edges.length; i += 1) {
    for (let j = i + 1; j < edges.length; j += 1) {
      pairs += 1;
      if (pairs > WORK_LIMIT) throw new Error('Contact checking exceeded its 200000 edge-pair work budget.');
      checkStraightPair(edges[i], edges[j], adjacency(edges[i], edges[j], a.rings, a.closed));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Curved contours: Bernstein boxes over time and curve parameters.

interface CurveInput {
  start: ContourPoint[][];
  end: ContourPoint[][];
  closed: boolean;
}

interface Messages {
  compound: string;
  bezier: string;
  plain: string;
  finite: string;
  minimumClosed: number;
}

function curveInput(start: Shape, end: Shape, messages: Messages): CurveInput {
  let input: CurveInput;
  if (start.kind === 'polygon' || end.kind === 'polygon') {
    const a = start.contours;
    const b = end.contours;
    const ok =
      start.kind === 'polygon' &&
      end.kind === 'polygon' &&
      start.fillRule === 'evenodd' &&
      end.fillRule === 'evenodd' &&
      Array.isArray(a) &&
      Array.isArray(b) &&
      a.length > 0 &&
      a.length === b.length &&
      a.every((ring, i) => Array.isArray(ring) && Array.isArray(b[i]) && ring.length >= 3 && ring.length === b[i].length);
    if (!ok) throw new Error(messages.compound);
    input = { start: a!, end: b!, closed: true };
  } else {
    const a = start.nodes;
    const b = end.nodes;
    const closed = start.closed === true;
    const ok =
      start.kind === 'bezier' &&
      end.kind === 'bezier' &&
      Array.isArray(a) &&
      Array.isArray(b) &&
      closed === (end.closed === true) &&
      a.length === b.length &&
      a.length >= (closed ? messages.minimumClosed : 2);
    if (!ok) throw new Error(messages.bezier);
    input = { start: [a!], end: [b!], closed };
  }
  for (const rings of [input.start, input.end]) {
    for (const ring of rings) {
      for (const v of ring) {
        if (!v || typeof v !== 'object' || Object.keys(v).some((key) => !['x', 'y', 'in', 'out'].includes(key))) throw new Error(messages.plain);
        for (const p of [v, v.in, v.out]) {
          if (p !== undefined && (!Number.isFinite(p.x) || !Number.isFinite(p.y))) throw new Error(messages.finite);
        }
      }
    }
  }
  return input;
}

type Segment = [V, V, V, V];

function segments(input: CurveInput, finite: string): { ring: number; index: number; start: Segment; end: Segment }[] {
  const list: { ring: number; index: number; start: Segment; end: Segment }[] = [];
  const point = (p: Point | undefined, fallback: Point): V => {
    const q = p ?? fallback;
    if (!Number.isFinite(q.x) || !Number.isFinite(q.y)) throw new Error(finite);
    return [q.x, q.y];
  };
  const segmentOf = (ring: ContourPoint[], i: number): Segment => {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    return [point(undefined, a), point(a.out, a), point(b.in, b), point(undefined, b)];
  };
  input.start.forEach((ring, r) => {
    const count = input.closed ? ring.length : ring.length - 1;
    for (let i = 0; i < count; i += 1) list.push({ ring: r, index: i, start: segmentOf(ring, i), end: segmentOf(input.end[r], i) });
  });
  return list;
}

function halves(values: number[]): [number[], number[]] {
  // De Casteljau at ½ for a Bernstein row of any degree.
  const left = [values[0]];
  const right = [values[values.length - 1]];
  let row = values;
  while (row.length > 1) {
    const next: number[] = [];
    for (let i = 0; i + 1 < row.length; i += 1) next.push((row[i] + row[i + 1]) / 2);
    left.push(next[0]);
    right.unshift(next[next.length - 1]);
    row = next;
  }
  return [left, right];
}

/** Splits a tensor of coefficients (each a vector) at ½ along one axis. */
function splitTensor(coefficients: V[], dims: number[], axis: number): [V[], V[]] {
  const stride = dims.slice(axis + 1).reduce((a, b) => a * b, 1);
  const size = dims[axis];
  const lower = coefficients.map((v): V => [v[0], v[1]]);
  const upper = coefficients.map((v): V => [v[0], v[1]]);
  const total = coefficients.length;
  for (let base = 0; base < total; base += 1) {
    if (Math.floor(base / stride) % size !== 0) continue;
    for (const c of [0, 1]) {
      const row = Array.from({ length: size }, (_, k) => coefficients[base + k * stride][c]);
      const [l, u] = halves(row);
      for (let k = 0; k < size; k += 1) {
        lower[base + k * stride][c] = l[k];
        upper[base + k * stride][c] = u[k];
      }
    }
  }
  return [lower, upper];
}

function oneSided(coefficients: V[]): boolean {
  for (const c of [0, 1]) {
    if (coefficients.every((v) => v[c] > EPSILON) || coefficients.every((v) => v[c] < -EPSILON)) return true;
  }
  return false;
}

function normalise(vectors: V[], zero: () => never, nonFinite: () => never): V[] {
  let scale = 0;
  for (const v of vectors) {
    if (!Number.isFinite(v[0]) || !Number.isFinite(v[1])) nonFinite();
    scale = Math.max(scale, Math.abs(v[0]), Math.abs(v[1]));
  }
  if (scale === 0) zero();
  return vectors.map((v): V => [v[0] / scale, v[1] / scale]);
}

function unitOf(v: V): V {
  const l = Math.sqrt(v[0] * v[0] + v[1] * v[1]);
  return l > 0 ? [v[0] / l, v[1] / l] : [0, 0];
}

function jointAccepted(coefficients: V[]): boolean {
  const corner = (m: number, i: number, j: number) => coefficients[m * 16 + i * 4 + j];
  const sum = [corner(0, 0, 0), corner(0, 3, 3), corner(1, 0, 0), corner(1, 3, 3)].map(unitOf).reduce((a, b): V => [a[0] + b[0], a[1] + b[1]], [0, 0]);
  const directions: V[] = [[1, 0], [0, 1], unitOf(sum)];
  const witnesses = [0, 1].flatMap((m) => [corner(m, 0, 0), corner(m, 0, 3), corner(m, 3, 3)]).map(unitOf);
  for (const d of directions) {
    if (d[0] === 0 && d[1] === 0) continue;
    const project = (v: V) => v[0] * d[0] + v[1] * d[1];
    if (coefficients.every((v) => project(v) >= 0) && witnesses.every((v) => project(v) > EPSILON)) return true;
    if (coefficients.every((v) => project(v) <= 0) && witnesses.every((v) => project(v) < -EPSILON)) return true;
  }
  return false;
}

export function checkCurveContacts(start: Shape, end: Shape): void {
  const input = curveInput(start, end, {
    compound: 'Curve contact checking requires matching compound contours.',
    bezier: 'Curve contact checking requires matching Bezier contours.',
    plain: 'Curve contact checking requires plain Bezier nodes.',
    finite: 'Curve contact coordinates must be finite.',
    minimumClosed: 3,
  });
  const list = segments(input, 'Curve contact coordinates must be finite.');
  const unresolved = () => {
    throw new Error('Curve segments touch or are numerically unresolved.');
  };
  let work = 0;
  const spend = () => {
    work += 1;
    if (work > WORK_LIMIT) throw new Error('Curve contact checking exceeded its 200000 patch work budget.');
  };
  const ringLength = (r: number) => (input.closed ? input.start[r].length : input.start[r].length - 1);
  for (let a = 0; a < list.length; a += 1) {
    for (let b = a + 1; b < list.length; b += 1) {
      spend();
      let P = list[a];
      let E = list[b];
      let joined = false;
      if (P.ring === E.ring) {
        if (E.index === P.index + 1) joined = true;
        else if (input.closed && P.index === 0 && E.index === ringLength(P.ring) - 1) {
          [P, E] = [E, P];
          joined = true;
        }
      }
      const raw: V[] = [];
      for (const m of [0, 1]) {
        const p = m === 0 ? P.start : P.end;
        const e = m === 0 ? E.start : E.end;
        for (let i = 0; i < 4; i += 1) for (let j = 0; j < 4; j += 1) raw.push([p[i][0] - e[j][0], p[i][1] - e[j][1]]);
      }
      const coefficients = normalise(raw, unresolved, () => {
        throw new Error('Curve contact differences exceed numeric limits.');
      });
      const stack: { c: V[]; depth: number; joint: boolean }[] = [{ c: coefficients, depth: 0, joint: joined }];
      while (stack.length > 0) {
        const box = stack.pop()!;
        spend();
        if (oneSided(box.c) || (box.joint && jointAccepted(box.c))) continue;
        if (box.depth >= 30) unresolved();
        const axis = box.depth % 3;
        const [lower, upper] = splitTensor(box.c, [2, 4, 4], axis);
        stack.push(
          { c: lower, depth: box.depth + 1, joint: box.joint && axis !== 1 },
          { c: upper, depth: box.depth + 1, joint: box.joint && axis !== 2 },
        );
      }
    }
  }
}

export function checkCurveSelfContacts(start: Shape, end: Shape): void {
  const input = curveInput(start, end, {
    compound: 'Curve self-contact checking requires matching compound contours.',
    bezier: 'Curve self-contact checking requires matching Bezier contours.',
    plain: 'Curve contact checking requires plain Bezier nodes.',
    finite: 'Curve self-contact coordinates must be finite.',
    minimumClosed: 2,
  });
  const unresolved = (): never => {
    throw new Error('Curve self-contact or stationary tangent is unresolved.');
  };
  let visits = 0;
  for (const segment of segments(input, 'Curve self-contact coordinates must be finite.')) {
    const differences: V[] = [];
    for (const s of [segment.start, segment.end]) {
      for (let k = 0; k < 3; k += 1) differences.push([s[k + 1][0] - s[k][0], s[k + 1][1] - s[k][1]]);
    }
    const d = normalise(differences, unresolved, () => {
      throw new Error('Curve self-contact differences exceed numeric limits.');
    });
    const coefficients: V[] = [];
    for (const m of [0, 1]) {
      const [d0, d1, d2] = d.slice(m * 3, m * 3 + 3);
      const h: V = [3 * (d1[0] - d0[0]), 3 * (d1[1] - d0[1])];
      const p: V = [d2[0] - 2 * d1[0] + d0[0], d2[1] - 2 * d1[1] + d0[1]];
      for (let y = 0; y < 3; y += 1) {
        for (let b = 0; b < 3; b += 1) {
          const w = (y === 2 ? 1 : 0) + (y * b) / 4 + (b === 2 ? 1 : 0);
          coefficients.push([p[0] * w + (h[0] * (y + b)) / 2 + 3 * d0[0], p[1] * w + (h[1] * (y + b)) / 2 + 3 * d0[1]]);
        }
      }
    }
    const stack: { c: V[]; depth: number }[] = [{ c: coefficients, depth: 0 }];
    while (stack.length > 0) {
      const box = stack.pop()!;
      visits += 1;
      if (visits > WORK_LIMIT) throw new Error('Curve self-contact checking exceeded its work budget.');
      if (oneSided(box.c)) continue;
      if (box.depth >= 30) unresolved();
      const [lower, upper] = splitTensor(box.c, [2, 3, 3], box.depth % 3);
      stack.push({ c: lower, depth: box.depth + 1 }, { c: upper, depth: box.depth + 1 });
    }
  }
}

export function checkCurveTangents(start: Shape, end: Shape): void {
  const input = curveInput(start, end, {
    compound: 'Curve tangent validation requires matching compound contours.',
    bezier: 'Curve tangent validation requires matching Bezier contours.',
    plain: 'Curve contact checking requires plain Bezier nodes.',
    finite: 'Curve tangent coordinates must be finite.',
    minimumClosed: 2,
  });
  const stationary = 'Curve tangent may become stationary or is numerically unresolved.';
  const reversal = 'Curve join tangents may reverse direction or are numerically unresolved.';
  let visits = 0;
  const visit = () => {
    visits += 1;
    if (visits > WORK_LIMIT) throw new Error('Curve tangent validation exceeds its work budget.');
  };
  // Joins first: a node without a handle on one side is reported as such.
  input.start.forEach((ring, r) => {
    const n = ring.length;
    for (let i = input.closed ? 0 : 1; i < (input.closed ? n : n - 1); i += 1) {
      const nodes = [ring[i], input.end[r][i]];
      const incoming = nodes.map((v): V => (v.in ? [v.x - v.in.x, v.y - v.in.y] : [0, 0]));
      const outgoing = nodes.map((v): V => (v.out ? [v.out.x - v.x, v.out.y - v.y] : [0, 0]));
      const scaled = (pair: V[]) => {
        const scale = Math.max(...pair.flatMap((v) => [Math.abs(v[0]), Math.abs(v[1])]));
        if (!Number.isFinite(scale)) throw new Error('Curve tangent differences exceed numeric limits.');
        return scale === 0 ? null : pair.map((v): V => [v[0] / scale, v[1] / scale]);
      };
      const inVectors = scaled(incoming);
      const outVectors = scaled(outgoing);
      if (!inVectors || !outVectors) throw new Error(reversal);
      const stack: { i: V[]; o: V[]; depth: number }[] = [{ i: inVectors, o: outVectors, depth: 0 }];
      while (stack.length > 0) {
        const box = stack.pop()!;
        visit();
        const cross = (a: V, b: V) => a[0] * b[1] - a[1] * b[0];
        const dot = (a: V, b: V) => a[0] * b[0] + a[1] * b[1];
        const [i0, i1] = box.i;
        const [o0, o1] = box.o;
        const crosses = [cross(i0, o0), (cross(i0, o1) + cross(i1, o0)) / 2, cross(i1, o1)];
        const dots = [dot(i0, o0), (dot(i0, o1) + dot(i1, o0)) / 2, dot(i1, o1)];
        if (crosses.every((c) => c > EPSILON) || crosses.every((c) => c < -EPSILON) || dots.every((c) => c > EPSILON)) continue;
        if (box.depth >= 24 || (crosses.every((c) => Math.abs(c) <= EPSILON) && dots.every((c) => c < -EPSILON))) throw new Error(reversal);
        const mid = (a: V, b: V): V => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
        stack.push(
          { i: [i0, mid(i0, i1)], o: [o0, mid(o0, o1)], depth: box.depth + 1 },
          { i: [mid(i0, i1), i1], o: [mid(o0, o1), o1], depth: box.depth + 1 },
        );
      }
    }
  });
  for (const segment of segments(input, 'Curve tangent coordinates must be finite.')) {
    const differences: V[] = [];
    for (const s of [segment.start, segment.end]) {
      for (let k = 0; k < 3; k += 1) differences.push([s[k + 1][0] - s[k][0], s[k + 1][1] - s[k][1]]);
    }
    const d = normalise(
      differences,
      () => {
        throw new Error('Curve tangent is stationary.');
      },
      () => {
        throw new Error('Curve tangent differences exceed numeric limits.');
      },
    );
    // A box: the hodograph's three vectors at the start and at the end of its time interval.
    const stack: { c: V[]; depth: number }[] = [{ c: d, depth: 0 }];
    while (stack.length > 0) {
      const box = stack.pop()!;
      visit();
      if (oneSided(box.c)) continue;
      if (box.depth >= 24 || box.c.every((v) => Math.abs(v[0]) <= EPSILON && Math.abs(v[1]) <= EPSILON)) throw new Error(stationary);
      const [lower, upper] = splitTensor(box.c, [2, 3], box.depth % 2 === 0 ? 1 : 0);
      stack.push({ c: lower, depth: box.depth + 1 }, { c: upper, depth: box.depth + 1 });
    }
  }
}
