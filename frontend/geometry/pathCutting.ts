// Cutting, joining and continuing open and closed bezier paths.
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { ContourPoint, Gradient, Shape } from '../document/records';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

function stripHandle(node: ContourPoint, side: 'in' | 'out'): ContourPoint {
  const copy = { ...node };
  delete copy[side];
  return copy;
}

export function cutPathAt(shape: Shape, index: number): Shape[] | undefined {
  const nodes = shape.kind === 'bezier' ? shape.nodes : undefined;
  if (!nodes || nodes.length < 2 || !Number.isInteger(index) || index < 0 || index >= nodes.length) return undefined;
  if (shape.closed === true) {
    if (nodes.length >= 100_000) return undefined;
    const order = [...nodes.slice(index), ...nodes.slice(0, index), nodes[index]].map((node) => cloneJson(node));
    order[0] = stripHandle(order[0], 'in');
    order[order.length - 1] = stripHandle(order[order.length - 1], 'out');
    const opened = cloneJson(shape);
    opened.nodes = order;
    delete opened.closed;
    return [opened];
  }
  if (index === 0 || index === nodes.length - 1) return undefined;
  const first = cloneJson(shape);
  const second = cloneJson(shape);
  first.nodes = cloneJson(nodes.slice(0, index + 1));
  second.nodes = cloneJson(nodes.slice(index));
  first.nodes[first.nodes.length - 1] = stripHandle(first.nodes[first.nodes.length - 1], 'out');
  second.nodes[0] = stripHandle(second.nodes[0], 'in');
  second.id = newId();
  return [first, second];
}

function appearanceKey(shape: Shape): string {
  return JSON.stringify([
    shape.fill.toLowerCase(),
    shape.fillEnabled ?? true,
    shape.stroke.toLowerCase(),
    shape.strokeWidth,
    shape.strokeCap ?? 'round',
    shape.strokeJoin ?? 'round',
    shape.opacity ?? 1,
    shape.groups ?? [],
  ]);
}

const close = (a: { x: number; y: number }, b: { x: number; y: number }, limit: number) => Math.sqrt((a.x - b.x) ** 2 + (a.y - b.y) ** 2) <= limit;

function sameGradient(a: Shape, b: Shape): boolean {
  if (!a.gradient || !b.gradient) return !a.gradient && !b.gradient;
  const [g, h] = [a.gradient, b.gradient] as Gradient[];
  const stops = (x: Gradient) => JSON.stringify(x.stops.map((s) => [s.offset, s.color.toLowerCase(), s.opacity ?? 1]));
  const basis = (x: Gradient) => JSON.stringify(x.transform ?? [1, 0, 0, 1]);
  const [ma, mb] = [shapeMatrix(a), shapeMatrix(b)];
  return (
    g.kind === h.kind &&
    basis(g) === basis(h) &&
    stops(g) === stops(h) &&
    close(applyMatrix(ma, g.from), applyMatrix(mb, h.from), 1e-6) &&
    close(applyMatrix(ma, g.to), applyMatrix(mb, h.to), 1e-6)
  );
}

function sameBitmap(a: Shape, b: Shape): boolean {
  if (!a.bitmap || !b.bitmap) return !a.bitmap && !b.bitmap;
  const [f, g] = [a.bitmap, b.bitmap];
  return (
    f.assetId === g.assetId &&
    (f.repeat ?? false) === (g.repeat ?? false) &&
    f.width === g.width &&
    f.height === g.height &&
    JSON.stringify(f.transform ?? [1, 0, 0, 1]) === JSON.stringify(g.transform ?? [1, 0, 0, 1]) &&
    close(applyMatrix(shapeMatrix(a), f), applyMatrix(shapeMatrix(b), g), 1e-6)
  );
}

function reversed(nodes: ContourPoint[]): ContourPoint[] {
  return [...nodes].reverse().map((node) => {
    const copy: ContourPoint = { ...node };
    delete copy.in;
    delete copy.out;
    if (node.out) copy.in = node.out;
    if (node.in) copy.out = node.in;
    return copy;
  });
}

export function joinPaths(first: Shape, second: Shape): Shape | undefined {
  const a = first.nodes;
  const b = second.nodes;
  const openBezier = (s: Shape) => s.kind === 'bezier' && s.closed !== true && !s.contours;
  if (!openBezier(first) || !openBezier(second) || !a || !b || a.length < 2 || b.length < 2 || a.length + b.length > 100_001) return undefined;
  const ma = shapeMatrix(first);
  const mb = shapeMatrix(second);
  if ([0, 1, 2, 3].some((k) => Math.abs(ma[k] - mb[k]) > 1e-9)) return undefined;
  if (appearanceKey(first) !== appearanceKey(second) || !sameGradient(first, second) || !sameBitmap(first, second)) return undefined;
  const stage = (m: typeof ma, p: ContourPoint) => applyMatrix(m, p);
  const ends = [
    [a.length - 1, 0],
    [a.length - 1, b.length - 1],
    [0, 0],
    [0, b.length - 1],
  ] as const;
  const pair = ends.find(([i, j]) => close(stage(ma, a[i]), stage(mb, b[j]), 1e-6));
  if (!pair) return undefined;
  // Second path's nodes in the first path's frame.
  const toFirst = (p: { x: number; y: number }) => applyInverseMatrix(ma, applyMatrix(mb, p));
  let mapped: ContourPoint[] = b.map((node) => {
    const copy: ContourPoint = { ...node, ...toFirst(node) };
    if (node.in) copy.in = toFirst(node.in);
    if (node.out) copy.out = toFirst(node.out);
    return copy;
  });
  let head = cloneJson(a);
  if (pair[0] === 0) head = reversed(head);
  if (pair[1] === b.length - 1) mapped = reversed(mapped);
  const joint: ContourPoint = { ...head[head.length - 1] };
  delete joint.out;
  if (mapped[0].out) joint.out = mapped[0].out;
  const result = cloneJson(first);
  result.nodes = [...head.slice(0, -1), joint, ...mapped.slice(1)];
  return result;
}

export function continuePathFrom(shape: Shape, index: number): Shape | undefined {
  const nodes = shape.kind === 'bezier' && shape.closed !== true ? shape.nodes : undefined;
  if (!nodes || nodes.length === 0) return undefined;
  if (index === nodes.length - 1) return cloneJson(shape);
  if (index === 0) {
    const copy = cloneJson(shape);
    copy.nodes = reversed(copy.nodes!);
    return copy;
  }
  return undefined;
}
