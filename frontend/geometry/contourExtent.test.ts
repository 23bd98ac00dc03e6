import { describe, expect, it } from 'vitest';
import type { ContourPoint, Shape } from '../document/records';
import { boundedByContours, contourBounds, contourExtent } from './contourExtent';
import { pathExtent } from './pathExtent';
import { documentPath } from './planarNormalization';
import { makeShape } from './testShapes';

const square: ContourPoint[] = [
  { x: 0, y: 0 },
  { x: 10, y: 0 },
  { x: 10, y: 10 },
  { x: 0, y: 10 },
];
// Handles that reach beyond the nodes, on the first node's way in and the third node's way out.
const bulging: ContourPoint[] = [
  { x: 0, y: 0, in: { x: -6, y: 3 } },
  { x: 8, y: -1 },
  { x: 9, y: 7, out: { x: 14, y: 12 } },
  { x: 2, y: 9 },
];
const lone: ContourPoint[] = [{ x: 4, y: -3, out: { x: 7, y: -8 } }];
// A straight cubic: its handles lie on its ends, and the path draws it as a line.
const onEnds: ContourPoint[] = [
  { x: 1, y: 1, out: { x: 1, y: 1 } },
  { x: 5, y: 1, in: { x: 5, y: 1 } },
  { x: 5, y: 4 },
];

const piece = (kind: Shape['kind'], contours: ContourPoint[][], extra: Partial<Shape> = {}): Shape =>
  makeShape({ kind, contours, fillRule: 'evenodd', drawingMode: 'merge', ...extra });

describe('the extent of a contour piece read from its contours', () => {
  it.each<[string, Shape]>([
    ['a straight square', piece('polygon', [square])],
    ['curves whose handles reach beyond the nodes, moved', piece('polygon', [bulging], { x: 37.25, y: -12.5 })],
    ['several contours, an empty one and a lone node, rotated and scaled', piece('polygon', [square, [], lone, bulging], { x: 3, y: 4, rotation: 30, transform: [1.5, 0, 0, -0.75] })],
    ['handles on their ends, skewed', piece('polygon', [onEnds], { transform: [1, 0, 0.36, 1] })],
    ['a stroked Brush piece', piece('brush', [bulging, square], { strokeWidth: 6, x: -8, y: 2 })],
  ])('is the extent of its document path: %s', (_, shape) => {
    expect(boundedByContours(shape)).toBe(true);
    expect(contourExtent(shape, contourBounds(shape)!)).toEqual(pathExtent(documentPath(shape)));
  });

  it.each<[string, Shape]>([
    ['a stroked polygon', piece('polygon', [square], { strokeWidth: 2 })],
    ['a shape without contours', makeShape({ kind: 'rectangle' })],
  ])('is not read from the contours of %s', (_, shape) => {
    expect(boundedByContours(shape)).toBe(false);
    expect(contourBounds(shape)).toBeUndefined();
  });
});
