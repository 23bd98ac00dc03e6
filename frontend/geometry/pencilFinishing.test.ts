import { describe, expect, it } from 'vitest';
import type { ContourPoint, PathPoint, Shape } from '../document/records';
import { sin } from '../base/deterministicMath';
import { optimizeStroke, smoothPencilStroke, smoothSymbolStroke } from './pencilFinishing';
import { makeShape } from './testShapes';

function stroke(points: PathPoint[], fields: Partial<Shape> = {}): Shape {
  return makeShape({ id: 'pencil', kind: 'path', points, width: 0, height: 0, strokeWidth: 2, fillEnabled: false, ...fields });
}

/** A node and its handles in stage coordinates (the tests use unrotated strokes). */
function staged(shape: Shape, node: ContourPoint): ContourPoint {
  const at = (p: { x: number; y: number }) => ({ x: p.x + shape.x, y: p.y + shape.y });
  return { ...at(node), ...(node.in ? { in: at(node.in) } : {}), ...(node.out ? { out: at(node.out) } : {}) };
}

const zigzag = (n: number): PathPoint[] => Array.from({ length: n }, (_, i) => ({ x: i * 2, y: i % 2 === 0 ? 0 : 3 }));

describe('symbol stroke smoothing', () => {
  it.each<[string, Shape, number]>([
    ['a strength above 4', stroke(zigzag(5)), 4.5],
    ['a negative strength', stroke(zigzag(5)), -1],
    ['a closed stroke', stroke(zigzag(5), { closed: true }), 1],
    ['a stroke with contours', stroke(zigzag(5), { contours: [] }), 1],
    ['a single sample', stroke([{ x: 0, y: 0 }]), 1],
    ['a non-finite sample', stroke([{ x: 0, y: 0 }, { x: Number.POSITIVE_INFINITY, y: 0 }]), 1],
    ['another kind', { ...stroke(zigzag(5)), kind: 'line' }, 1],
  ])('refuses %s', (_name, shape, strength) => {
    expect(() => smoothSymbolStroke(shape, false, strength)).toThrow('Invalid Pencil stroke for smoothing.');
  });

  // Samples (0,0) (10,0) (10,10) (20,10): one pass moves the inner ones to (7.5,2.5) and (12.5,7.5).
  it.each([
    ['one whole pass', 1, [{ x: 0, y: 0 }, { x: 7.5, y: 2.5 }, { x: 12.5, y: 7.5 }, { x: 20, y: 10 }]],
    ['a half pass, half the way', 0.5, [{ x: 0, y: 0 }, { x: 8.75, y: 1.25 }, { x: 11.25, y: 8.75 }, { x: 20, y: 10 }]],
    ['no pass', 0, [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 20, y: 10 }]],
  ])('smooths with %s and keeps the ends', (_name, strength, expected) => {
    const smoothed = smoothSymbolStroke(stroke([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 20, y: 10 }], { x: 5, y: 5 }), false, strength);
    expect(smoothed.kind).toBe('bezier');
    const nodes = smoothed.nodes!.map((node) => staged(smoothed, node));
    nodes.forEach((node, i) => {
      expect(node.x).toBeCloseTo(expected[i].x + 5, 9);
      expect(node.y).toBeCloseTo(expected[i].y + 5, 9);
    });
  });

  it('gives inner nodes handles of a sixth of their neighbours’ span and end nodes a third towards their neighbour', () => {
    const smoothed = smoothSymbolStroke(stroke([{ x: 0, y: 0 }, { x: 6, y: 3 }, { x: 12, y: 0 }]), false, 0);
    const [first, middle, last] = smoothed.nodes!.map((node) => staged(smoothed, node));
    expect(first.in).toBeUndefined();
    expect(first.out).toEqual({ x: 2, y: 1 });
    expect(middle.in).toEqual({ x: 4, y: 3 });
    expect(middle.out).toEqual({ x: 8, y: 3 });
    expect(last.in).toEqual({ x: 10, y: 1 });
    expect(last.out).toBeUndefined();
  });

  it.each([
    ['keeps the full handle without simplification', false, 20 / 6],
    ['shortens it to a third of the shorter step on a monotone run when simplifying', true, 2 / 3],
  ])('%s', (_name, simplify, extent) => {
    const smoothed = smoothSymbolStroke(stroke([{ x: 0, y: 0 }, { x: 2, y: 1 }, { x: 20, y: 2 }]), simplify, 0);
    const middle = staged(smoothed, smoothed.nodes![1]);
    expect(middle.out!.x - middle.x).toBeCloseTo(extent, 9);
    expect(middle.x - middle.in!.x).toBeCloseTo(extent, 9);
  });
});

describe('Pencil smoothing', () => {
  it.each([-1, 201, Number.NaN])('refuses smoothing %s', (smoothing) => {
    expect(() => smoothPencilStroke(stroke(zigzag(20)), smoothing)).toThrow('Pencil smoothing must be from 0 to 200 percent.');
  });

  it('answers the simple smoothing when it leaves two nodes', () => {
    const straight = stroke(Array.from({ length: 30 }, (_, i) => ({ x: i, y: 2 * i })));
    const smoothed = smoothPencilStroke(straight, 50);
    expect(smoothed).toEqual(smoothSymbolStroke(straight, true, 1));
    expect(smoothed.nodes).toHaveLength(2);
  });

  it('keeps the pressure of the first and last sample on the fitted ends', () => {
    const samples = Array.from({ length: 80 }, (_, i) => ({ x: i * 2, y: 20 * Math.sign(Math.floor(i / 20) % 2 - 0.5), pressure: 0.5 }));
    samples[0].pressure = 0.2;
    samples[samples.length - 1].pressure = 0.9;
    const smoothed = smoothPencilStroke(stroke(samples), 50);
    expect(smoothed.kind).toBe('bezier');
    const nodes = smoothed.nodes as (ContourPoint & Partial<PathPoint>)[];
    expect(nodes.length).toBeLessThan(samples.length);
    expect(nodes[0].pressure).toBe(0.2);
    expect(nodes[nodes.length - 1].pressure).toBe(0.9);
    const first = staged(smoothed, nodes[0]);
    const last = staged(smoothed, nodes[nodes.length - 1]);
    expect([first.x, first.y]).toEqual([0, -20]);
    expect(last.x).toBeCloseTo(158, 9);
    expect(last.y).toBeCloseTo(20, 9);
  });
});

describe('stroke optimisation', () => {
  const wave = Array.from({ length: 200 }, (_, i) => ({ x: i * 0.5, y: 10 * sin(i / 20), pressure: i === 0 ? 0.3 : i === 199 ? 0.7 : 0.5 }));

  it.each<[string, Shape]>([
    ['a closed path', stroke(zigzag(9), { closed: true })],
    ['a rectangle', makeShape({ kind: 'rectangle' })],
    ['a path with contours', stroke(zigzag(9), { contours: [zigzag(9)] })],
    ['a path whose transform cannot be inverted', stroke(wave, { transform: [1, 0, 2, 0] })],
  ])('keeps %s as it is', (_name, shape) => {
    expect(optimizeStroke(shape)).toBe(shape);
  });

  it('keeps only the ends of a straight run along an axis', () => {
    const run = stroke([0, 3, 3, 8, 20].map((x) => ({ x, y: 4 })));
    const optimized = optimizeStroke(run);
    expect(optimized.points.map((p) => ({ x: p.x + optimized.x, y: p.y + optimized.y }))).toEqual([
      { x: 0, y: 4 },
      { x: 20, y: 4 },
    ]);
  });

  it('fits a dense stroke with fewer nodes, its ends exactly where they were with their pressure', () => {
    const optimized = optimizeStroke(stroke(wave));
    expect(optimized.kind).toBe('bezier');
    const nodes = optimized.nodes as (ContourPoint & Partial<PathPoint>)[];
    expect(nodes.length).toBeLessThan(wave.length);
    const first = staged(optimized, nodes[0]);
    const last = staged(optimized, nodes[nodes.length - 1]);
    expect([first.x, first.y]).toEqual([wave[0].x, wave[0].y]);
    expect(last.x).toBeCloseTo(wave[199].x, 9);
    expect(last.y).toBeCloseTo(wave[199].y, 9);
    expect([nodes[0].pressure, nodes[nodes.length - 1].pressure]).toEqual([0.3, 0.7]);
  });
});
