import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { moveToOrigin } from './commonOriginPartition';
import { checkEditedPiecesAnswer } from './paintDropAnswers';
import { resolveEditedPieces } from './droppedPieces';
import { multiPolygonArea } from './paintPrecision';
import { stagePointsOf } from './paintRings';
import { shapeFillPolygons } from './shapeFillRegions';
import { sharedPaintPartition } from './sharedPaintPartition';
import { makeShape } from './testShapes';

const FAR = 4_000_000.125;

/** An even-odd square piece carrying its own control bounds, its points relative to (x, y). */
const piece = (id: string, x: number, y: number, left: number, size: number, fill = '#ff0000'): Shape =>
  makeShape({
    id,
    kind: 'polygon',
    fillRule: 'evenodd',
    closed: true,
    controlBounds: true,
    x,
    y,
    width: size,
    height: size,
    fill,
    contours: [
      [
        { x: left, y: 0 },
        { x: left + size, y: 0 },
        { x: left + size, y: size },
        { x: left, y: size },
      ],
    ],
  });
const line = (id: string, x: number, y: number, from: [number, number], to: [number, number]): Shape =>
  makeShape({ id, kind: 'path', x, y, width: 0, height: 0, fillEnabled: false, strokeWidth: 2, stroke: '#000000', points: [{ x: from[0], y: from[1] }, { x: to[0], y: to[1] }] });
const area = (shapes: Shape[]) => shapes.reduce((sum, shape) => sum + multiPolygonArea(shapeFillPolygons(shape, 0.05)), 0);

describe('partitions at a common origin', () => {
  it('cuts a far-away piece with a line of ink and places every result at the first piece\'s origin', () => {
    const fill = piece('f', FAR, FAR, 10, 100);
    const ink = line('ink', FAR + 60, FAR - 20, [0, 0], [0, 140]);
    const result = sharedPaintPartition([fill], ink, 'ink')!;
    const pieces = result.background.get(fill)!;
    expect(pieces).toHaveLength(2);
    for (const cut of [...pieces, ...result.strokes]) {
      expect(cut).toMatchObject({ x: FAR, y: FAR, rotation: 0, controlBounds: true, drawingMode: 'merge' });
    }
    expect(pieces.every((cut) => cut.kind === 'polygon' && cut.fillRule === 'evenodd' && cut.id !== 'f')).toBe(true);
    expect(result.strokes[0]).toMatchObject({ id: 'ink', kind: 'path', fillEnabled: false });
    expect(area(pieces)).toBeCloseTo(100 * 100, 3);
    // The cut runs exactly along the line: both halves share its stage position.
    const xs = pieces.map((cut) => stagePointsOf(cut).map((p) => p.x));
    expect(xs[0].concat(xs[1])).toContain(FAR + 60);
  });

  it('answers an edited line of ink cutting a far-away piece in a form the paint-drop check accepts', () => {
    const fill = piece('f', FAR, FAR, 10, 100);
    const ink = line('ink', FAR + 60, FAR - 20, [0, 0], [0, 140]);
    const request = { edited: ['ink'], dropEligible: ['f'], includeStraightPaint: true };
    const answer = checkEditedPiecesAnswer(JSON.parse(JSON.stringify(resolveEditedPieces([fill, ink], request))), [fill, ink], request);
    const cut = answer.inkCuts!.find((entry) => entry.source === 0)!;
    expect(cut.pieces).toHaveLength(2);
    expect(cut.pieces.every((half) => half.controlBounds === true && half.x === FAR)).toBe(true);
  });

  it('paints a piece over another at their common origin', () => {
    const lower = piece('a', FAR, FAR, 0, 100, '#0000ff');
    const upper = piece('b', FAR + 50, FAR, 0, 100);
    const result = sharedPaintPartition([lower], upper, 'paint')!;
    const [rest] = result.background.get(lower)!;
    expect(rest).toMatchObject({ x: FAR, y: FAR, controlBounds: true });
    expect(area([rest])).toBeCloseTo(50 * 100, 3);
    expect(result.foreground).toMatchObject({ id: 'b', x: FAR, y: FAR, controlBounds: true });
  });

  it.each([
    ['a control beyond the document limits', 9_999_990, 20, 0, 'The original paint control exceeds document limits.'],
    ['an offset that is no number', 1, 2 ** -60, 0, 'The original outline cannot use this common coordinate origin.'],
  ])('refuses to move %s', (_name, base, local, origin, message) => {
    expect(() => moveToOrigin(line('l', base, 0, [local, 0], [0, 1]), { x: origin, y: 0 })).toThrow(message);
  });

  it.each([
    ['a strict cut (options given)', (fill: Shape) => sharedPaintPartition([fill], line('i', FAR + 60, FAR - 20, [0, 0], [0, 140]), 'ink', { rejectCoincidentInk: true })],
    ['curved ink', (fill: Shape) =>
      sharedPaintPartition([fill], makeShape({ id: 'i', kind: 'bezier', x: FAR, y: FAR, width: 0, height: 0, fillEnabled: false, strokeWidth: 2, nodes: [{ x: 60, y: -20, out: { x: 90, y: 40 } }, { x: 60, y: 120 }] }), 'ink')],
  ])('declines an ink cut of a piece with control bounds for %s', (_name, cut) => {
    expect(cut(piece('f', FAR, FAR, 10, 100))).toBeUndefined();
  });
});
