import { describe, expect, it } from 'vitest';
import { cos, sin, tan } from '../base/deterministicMath';
import type { Shape } from '../document/records';
import { checkSmoothSelectionAnswer } from './geometryRequests';
import { simplifySelection, simplifyShape } from './selectionSimplification';
import { nodeCount } from './shapeNodes';
import { makeShape, seededRandom } from './testShapes';

/** `count` points around a circle of radius 20 centred at (20, 20). */
const circlePoints = (count: number, radius = 20) =>
  Array.from({ length: count }, (_, k) => ({ x: 20 + radius * cos((2 * Math.PI * k) / count), y: 20 + radius * sin((2 * Math.PI * k) / count) }));

const arcPath = (id: string, count: number): Shape =>
  makeShape({
    kind: 'path',
    id,
    width: 40,
    height: 40,
    strokeWidth: 1,
    fillEnabled: false,
    points: circlePoints(2 * (count - 1)).slice(0, count),
  });

const polygonCircle = (id: string): Shape => makeShape({ kind: 'polygon', id, width: 40, height: 40, points: circlePoints(64) });
/** A square outline from `from` to `to` with every side cut into `steps` straight pieces. */
const subdividedSquare = (from: number, to: number, steps: number) => {
  const corners = [
    { x: from, y: from },
    { x: to, y: from },
    { x: to, y: to },
    { x: from, y: to },
  ];
  return corners.flatMap((a, side) => {
    const b = corners[(side + 1) % 4];
    return Array.from({ length: steps }, (_, k) => ({ x: a.x + ((b.x - a.x) * k) / steps, y: a.y + ((b.y - a.y) * k) / steps }));
  });
};
const contouredRing = (id: string): Shape =>
  makeShape({ kind: 'polygon', id, width: 40, height: 40, fillRule: 'evenodd', closed: true, contours: [subdividedSquare(0, 40, 16), subdividedSquare(10, 30, 8)] });

describe('shape simplification', () => {
  it('leaves a straight two-node line alone', () => {
    const straight = makeShape({ kind: 'path', id: 'l', strokeWidth: 1, points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] });
    expect(simplifySelection([straight], { selected: ['l'], simplify: true })).toEqual({ artwork: [straight], selected: ['l'], changed: 0, removed: 0 });
  });

  it('refits an open sampled arc as a curve that keeps its ends exactly', () => {
    const arc = { ...arcPath('a', 33), points: arcPath('a', 33).points.map((p, i) => (i === 0 ? { ...p, pressure: 0.5 } : p)) };
    const simpler = simplifyShape(arc);
    expect(simpler.kind).toBe('bezier');
    expect(simpler.points).toEqual([]);
    expect(nodeCount(simpler)).toBeLessThanOrEqual(Math.floor(0.75 * 33));
    expect(simpler.nodes![0]).toMatchObject(arc.points[0]);
    expect(simpler.nodes![simpler.nodes!.length - 1]).toMatchObject({ x: arc.points[32].x, y: arc.points[32].y });
  });

  it.each([
    ['a contour-less polygon becomes a closed curve', polygonCircle('p'), 'bezier', 1],
    ['a contoured ring keeps its kind and both contours', contouredRing('r'), 'polygon', 2],
  ])('%s', (_name, shape, kind, outlines) => {
    const simpler = simplifyShape(shape);
    expect(simpler.kind).toBe(kind);
    expect(simpler.closed).toBe(true);
    expect(nodeCount(simpler)).toBeLessThanOrEqual(Math.floor(0.75 * nodeCount(shape)));
    expect(simpler.contours?.length ?? 1).toBe(outlines);
  });

  it('dissolves redundant curve nodes of a contoured ring when no refit is proved', () => {
    // Two circles of eight 45° arcs each: every other node is redundant.
    const k = (4 / 3) * tan(Math.PI / 16);
    const circle = (radius: number) =>
      Array.from({ length: 8 }, (_, i) => {
        const a = (Math.PI / 4) * i;
        const [c, s] = [cos(a), sin(a)];
        const h = k * radius;
        return { x: 20 + radius * c, y: 20 + radius * s, in: { x: 20 + radius * c + h * s, y: 20 + radius * s - h * c }, out: { x: 20 + radius * c - h * s, y: 20 + radius * s + h * c } };
      });
    const ring = makeShape({ kind: 'polygon', id: 'ring', width: 40, height: 40, fillRule: 'evenodd', closed: true, contours: [circle(20), circle(10)] });
    const simpler = simplifyShape(ring);
    expect(simpler.kind).toBe('polygon');
    expect(simpler.contours).toHaveLength(2);
    expect(nodeCount(simpler)).toBeLessThan(16);
  });

  it('thins a Brush stroke to a subsequence of its samples with the same ends', () => {
    const samples = Array.from({ length: 40 }, (_, k) => ({ x: k * 2, y: 0.01 * (k % 2), pressure: 0.8 }));
    const stroke = makeShape({ kind: 'brush', id: 'b', width: 80, height: 1, strokeWidth: 10, points: samples, brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0 } });
    const simpler = simplifyShape(stroke);
    expect(simpler.kind).toBe('brush');
    expect(simpler.points.length).toBeLessThan(samples.length);
    expect(simpler.points[0]).toEqual(samples[0]);
    expect(simpler.points[simpler.points.length - 1]).toEqual(samples[39]);
    let from = 0;
    for (const sample of simpler.points) {
      from = samples.findIndex((candidate, index) => index >= from && candidate.x === sample.x && candidate.y === sample.y) + 1;
      expect(from).toBeGreaterThan(0);
    }
  });

  it('answers the node drop of the whole selection and leaves other shapes untouched', () => {
    const other = arcPath('other', 20);
    const key = [arcPath('a', 33), other, polygonCircle('p')];
    const answer = simplifySelection(key, { selected: ['a', 'p'], simplify: true });
    expect(answer.changed).toBe(2);
    expect(answer.artwork[1]).toBe(other);
    expect(answer.removed).toBe(33 + 64 - nodeCount(answer.artwork[0]) - nodeCount(answer.artwork[2]));
    expect(checkSmoothSelectionAnswer(answer, key, { selected: ['a', 'p'], simplify: true })).toBe(answer);
  });

  it('gives identical output for identical input', () => {
    const random = seededRandom(7);
    const wobble = makeShape({
      kind: 'path',
      id: 'w',
      strokeWidth: 1,
      points: Array.from({ length: 60 }, (_, k) => ({ x: k * 2, y: 10 * sin(k / 5) + random() })),
    });
    const first = JSON.stringify(simplifySelection([wobble], { selected: ['w'], simplify: true }));
    expect(JSON.stringify(simplifySelection([structuredClone(wobble)], { selected: ['w'], simplify: true }))).toBe(first);
  });

  it('cuts the selection by a region first and keeps the refit inside it', () => {
    // A fill with a gently waving top edge, cut in half by the region.
    const wave = makeShape({
      kind: 'polygon',
      id: 'w',
      width: 40,
      height: 30,
      points: [...Array.from({ length: 41 }, (_, k) => ({ x: k, y: 10 + 3 * sin(k / 4) })), { x: 40, y: 30 }, { x: 0, y: 30 }],
    });
    const region = [[[[-5, -5], [20, -5], [20, 45], [-5, 45], [-5, -5]]]] as [number, number][][][];
    const answer = simplifySelection([wave], { selected: ['w'], simplify: true, region, eligible: ['w'] });
    expect(answer.changed).toBe(1);
    const selected = answer.artwork.filter((shape) => answer.selected.includes(shape.id));
    expect(selected.length).toBeGreaterThan(0);
    // The outside pieces come first, the refitted inside pieces after them.
    expect(answer.artwork.indexOf(selected[0])).toBeGreaterThan(0);
    for (const piece of selected) for (const contour of piece.contours ?? []) for (const p of contour) expect(piece.x + p.x).toBeLessThanOrEqual(20 + 1e-6);
  });

  const line = makeShape({ kind: 'path', id: 'l', strokeWidth: 1, points: circlePoints(10) });
  it.each([
    ['a simplify flag that is not a boolean', [line], { selected: ['l'], simplify: 'yes' }, 'Invalid selection simplification option.'],
    ['a selected id that is gone', [line], { selected: ['gone'], simplify: true }, 'Select the original artwork again before smoothing.'],
    ['a repeated selected id', [line], { selected: ['l', 'l'], simplify: true }, 'Select the original artwork again before smoothing.'],
    ['a region without eligible paint', [line], { selected: ['l'], simplify: true, region: [], eligible: [] }, 'Select the original paint region again before smoothing.'],
    ['a collapsed transform', [{ ...line, transform: [0, 0, 0, 0] }], { selected: ['l'], simplify: true }, 'Simplification requires an invertible transform.'],
  ])('refuses %s', (_name, shapes, request, message) => {
    expect(() => simplifySelection(shapes as Shape[], request as never)).toThrow(message);
  });
});

describe('simplification answers', () => {
  const key = [arcPath('a', 33)];
  const answer = simplifySelection(key, { selected: ['a'], simplify: true });
  it.each([
    ['a removal count one too high', { ...answer, removed: answer.removed + 1 }, 'Simplification did not preserve its vertex reduction.'],
    ['a change without removal', { ...answer, removed: 0 }, 'Simplification returned an invalid vertex reduction.'],
    ['a negative removal', { ...answer, removed: -1 }, 'Simplification returned an invalid vertex reduction.'],
    ['a selection of a shape not in the artwork', { ...answer, selected: ['z'] }, 'Simplification returned an invalid selection.'],
  ])('refuses %s', (_name, bad, message) => {
    expect(() => checkSmoothSelectionAnswer(bad, key, { selected: ['a'], simplify: true })).toThrow(message);
  });
});
