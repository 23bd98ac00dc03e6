import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { commitBrushStroke } from './brushCommits';
import { simplifyBrushPieces } from './brushPieceSimplification';
import { multiPolygonArea } from './paintPrecision';
import { paintBoolean } from './paintBooleans';
import { makePolygonPieces } from './polygonPaintResolution';
import { paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { makeShape } from './testShapes';

function wavyBrush(offsetY = 0): Shape {
  const points = Array.from({ length: 200 }, (_, i) => ({ x: i * 2, y: offsetY + 30 * Math.sin(i / 25), pressure: 0.6 + 0.3 * Math.sin(i / 13) }));
  return makeShape({ id: 'brush', kind: 'brush', x: 0, y: 0, width: 0, height: 0, fill: '#cc3300', strokeWidth: 16, points, brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0 } });
}

function outlinePieces(brush: Shape): Shape[] {
  return makePolygonPieces(brush, shapeFillPolygons(brush), false);
}

const nodeCount = (shapes: Shape[]) => shapes.reduce((sum, shape) => sum + (shape.contours ?? []).reduce((n, contour) => n + contour.length, 0), 0);

// Each case fits and proves a few hundred outline points; under load that takes seconds.
describe('simplifying a merged Brush outline', { timeout: 30_000 }, () => {
  it.each([0, 1, 4])('fits the outline with fewer curved nodes that cover the same paint (amount %s)', (amount) => {
    const brush = wavyBrush();
    const pieces = outlinePieces(brush);
    const simplified = simplifyBrushPieces(pieces, paddedStageBounds(brush), brush.strokeWidth, amount);
    expect(nodeCount(simplified)).toBeLessThan(nodeCount(pieces));
    expect(simplified.every((piece) => piece.contours!.every((contour) => contour.every((node) => node.in && node.out)))).toBe(true);
    const before = shapeFillPolygons(pieces[0]);
    const after = shapeFillPolygons(simplified[0]);
    // The symmetric difference is a thin band along the outline: well under a unit on each side.
    const changed = multiPolygonArea(paintBoolean('difference', before, after)) + multiPolygonArea(paintBoolean('difference', after, before));
    expect(changed).toBeLessThan(0.1 * multiPolygonArea(before));
  });

  it('fits more loosely with more smoothing', () => {
    const brush = wavyBrush();
    const pieces = outlinePieces(brush);
    const counts = [0, 1, 4].map((amount) => nodeCount(simplifyBrushPieces(pieces, paddedStageBounds(brush), brush.strokeWidth, amount)));
    expect(counts[1]).toBeLessThan(counts[0]);
    expect(counts[2]).toBeLessThanOrEqual(counts[1]);
  });

  it('with optimisation fits once more only where that lowers the node count', () => {
    const brush = wavyBrush();
    const pieces = outlinePieces(brush);
    const plain = simplifyBrushPieces(pieces, paddedStageBounds(brush), brush.strokeWidth, 0.2);
    const optimised = simplifyBrushPieces(pieces, paddedStageBounds(brush), brush.strokeWidth, 0.2, true);
    expect(nodeCount(optimised)).toBeLessThan(nodeCount(plain));
    const before = shapeFillPolygons(pieces[0]);
    const after = shapeFillPolygons(optimised[0]);
    const changed = multiPolygonArea(paintBoolean('difference', before, after)) + multiPolygonArea(paintBoolean('difference', after, before));
    expect(changed).toBeLessThan(0.1 * multiPolygonArea(before));
  });

  it('leaves pieces that lie near another piece, or outside the brush, as they are', () => {
    const brush = wavyBrush();
    const [piece] = outlinePieces(brush);
    const neighbour = outlinePieces(wavyBrush(40))[0];
    expect(simplifyBrushPieces([piece, neighbour], paddedStageBounds(brush), brush.strokeWidth, 1)).toEqual([piece, neighbour]);
    const far = { left: 5000, top: 5000, right: 5100, bottom: 5100 };
    expect(simplifyBrushPieces([piece], far, brush.strokeWidth, 1)).toEqual([piece]);
  });

  it('merges a Brush stroke on a merge layer as a curved outline', () => {
    const answer = commitBrushStroke([], { brush: wavyBrush(), amount: 1, optimize: true, merge: true, mode: 'normal' });
    expect(answer.retainedOverlap).toBeUndefined();
    expect(answer.shapes).toHaveLength(1);
    expect(answer.shapes[0].contours!.some((contour) => contour.some((node) => node.in || node.out))).toBe(true);
  });
});
