import { afterAll, describe, expect, it } from 'vitest';
import type { PathPoint, Shape } from '../document/records';
import { runGeometryRequest } from './geometryClient';
import type { GeometryRequest, PencilRequest } from './geometryProtocol';
import { checkPencilAnswer, requestPencilStroke, setGeometryRunner } from './geometryRequests';
import { placePartAnswer } from './partialKeyCommits';
import { makePolygonPieces } from './polygonPaintResolution';
import { makeShape, square as squarePolygon } from './testShapes';
import { answerText, ask, resultOf } from './testRequests';



/** A merged fill piece: a square, with a square hole of `hole` units in its middle when given. */
const piece = (id: string, x: number, y: number, size: number, fill = '#336699', hole = 0): Shape => {
  const [outer] = squarePolygon(x, y, size);
  const rings = [outer];
  if (hole > 0) rings.push([...squarePolygon(x + (size - hole) / 2, y + (size - hole) / 2, hole)[0]].reverse());
  const [made] = makePolygonPieces(makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill, drawingMode: 'merge' }), [rings], false);
  return { ...made, id, drawingMode: 'merge' };
};
const ink = (id: string, x0: number, y0: number, x1: number, y1: number, fields: Partial<Shape> = {}) =>
  makeShape({ id, kind: 'line', x: 0, y: 0, width: 0, height: 0, strokeWidth: 2, fillEnabled: false, drawingMode: 'merge', points: [{ x: x0, y: y0 }, { x: x1, y: y1 }], ...fields });
const far = (id: string, k: number) => piece(id, 500 + 30 * k, 500, 20, '#00aa00');

/** A wavy Pencil line from x0 to x1 about y. */
const wave = (x0: number, x1: number, y: number): PathPoint[] => Array.from({ length: 40 }, (_, i) => ({ x: x0 + ((x1 - x0) * i) / 39, y: y + (3 * ((i % 8) - 4)) / 4 }));
const pencil = (points: PathPoint[], fields: Partial<Shape> = {}): Shape =>
  makeShape({ id: 'pencil', kind: 'path', points, width: 0, height: 0, strokeWidth: 2, fill: '#aa0000', stroke: '#aa0000', fillEnabled: false, ...fields });
const pencilRequest = (stroke: Shape, mode: string, viewScale = 1): PencilRequest => ({ stroke, mode, merge: true, smoothing: 50, optimize: true, viewScale });


/** The editor's answer and the one the worker gives for the whole key, with the requests the editor sent. */
async function commitBoth(key: Shape[], request: PencilRequest) {
  const sent: GeometryRequest[] = [];
  setGeometryRunner(async (message) => {
    sent.push(message);
    return resultOf(ask(message));
  });
  const { stroke, mode, smoothing, optimize, viewScale } = request;
  const editor = await requestPencilStroke(key, stroke, mode, true, smoothing, optimize, undefined, undefined, viewScale);
  const whole = checkPencilAnswer(resultOf(ask({ shapes: key, pencil: request })), key, stroke, true);
  return { editor: answerText(editor, key), whole: answerText(whole, key), sent: sent.map((message) => [message.shapes!.length, message.pencil!.within !== undefined]) };
}

afterAll(() => setGeometryRunner(runGeometryRequest));

// A stroke bound to a bone takes no part in the planar merge: it is merged by resolving the shapes it
// meets. A blurred one takes no part either, and the resolution keeps it on top unmerged.
const boneBound: Partial<Shape> = { bone: { rigId: 'rig', role: 'upper', start: 0, length: 10 } };
const blurred: Partial<Shape> = { blurRadius: 2 };

describe('a Pencil merge sent with the part of the key it reaches', () => {
  // Each key has shapes far from the stroke among its own, so only a part is sent.
  it.each<[string, Shape[], Shape, number]>([
    ['a stroke crossing one fill', [far('f0', 0), piece('a', 0, 0, 20), far('f1', 1)], pencil(wave(-10, 30, 10)), 1],
    ['a stroke bridging two fills of other paints', [piece('a', 0, 0, 20), far('f0', 0), piece('b', 60, 0, 20, '#0000aa'), far('f1', 1)], pencil(wave(10, 70, 10)), 2],
    ['a stroke inside a hole', [far('f0', 0), piece('ring', 0, 0, 40, '#336699', 20), far('f1', 1)], pencil(wave(14, 26, 20)), 1],
    ['a stroke crossing ink below other paint', [ink('i', 30, -20, 30, 40), far('f0', 0), piece('a', 40, 0, 20), far('f1', 1), piece('c', 0, 0, 20, '#0000aa')], pencil(wave(10, 50, 10)), 3],
    ['a stroke far from everything', [far('f0', 0), piece('a', 0, 0, 20), far('f1', 1)], pencil(wave(200, 240, 200)), 0],
    ['a one-point stroke', [far('f0', 0), piece('a', 0, 0, 20)], pencil([{ x: 10, y: 10 }]), 1],
    ['a bone-bound stroke crossing two fills', [piece('a', 0, 0, 20), far('f0', 0), piece('b', 40, 0, 20, '#0000aa'), far('f1', 1)], pencil(wave(10, 50, 10), boneBound), 2],
    // The ink lies between the fills the stroke meets, not near the stroke, and keeps clear of the fills.
    ['a bone-bound stroke with ink between its fills', [piece('a', 0, 0, 20), ink('i', 100, -40, 100, 60), piece('b', 40, 0, 20, '#0000aa'), far('f0', 0)], pencil(wave(10, 50, 10), boneBound), 2],
    ['a blurred stroke crossing two fills', [piece('a', 0, 0, 20), far('f0', 0), piece('b', 40, 0, 20, '#0000aa'), far('f1', 1)], pencil(wave(10, 50, 10), blurred), 2],
  ])('answers as the whole key does for %s', async (_name, key, stroke, sentShapes) => {
    for (const mode of ['ink', 'smooth']) {
      const { editor, whole, sent } = await commitBoth(key, pencilRequest(stroke, mode));
      expect(editor).toBe(whole);
      expect(sent).toEqual([[sentShapes, true]]);
    }
  });

  it('sends the see-through paint that lies between the fills a stroke meets, with bounds meeting theirs, and then the whole key', async () => {
    // The glaze lies on the large fill far from the stroke: resolving only the fills the stroke meets
    // would lift that fill over the glaze, so the whole key is resolved.
    const glaze = { ...piece('g', -60, -60, 10, '#00aa00'), opacity: 0.5 };
    const key = [piece('a', -80, -80, 100), glaze, far('f0', 0), piece('b', 40, 0, 20, '#0000aa'), far('f1', 1)];
    const { editor, whole, sent } = await commitBoth(key, pencilRequest(pencil(wave(10, 50, 10), boneBound), 'ink'));
    expect(editor).toBe(whole);
    expect(sent).toEqual([
      [3, true],
      [5, false],
    ]);
  });

  it('sends the whole key at once when a shape other than a plain merged fill has no finite bounds', async () => {
    const key = [piece('a', 0, 0, 20), ink('lost', 0, 0, 1, 1, { x: 1e308, points: [{ x: 1e308, y: 0 }, { x: 1.7e308, y: 0 }] }), far('f0', 0)];
    const { editor, whole, sent } = await commitBoth(key, pencilRequest(pencil(wave(-10, 30, 10)), 'ink'));
    expect(editor).toBe(whole);
    expect(sent).toEqual([[3, false]]);
  });

  it.each<[string, string, string | undefined]>([
    ['keeps the stroke on top of the whole key', 'far', undefined],
    ['refuses a stroke whose id a shape not sent holds', 'pencil', 'Geometry worker returned invalid Pencil recovery artwork.'],
  ])('with a kept overlap answered from a part, %s', async (_name, farId, refusal) => {
    const key = [piece('a', 0, 0, 20), piece(farId, 500, 500, 20)];
    const kept = pencil([{ x: -10, y: 10 }, { x: 30, y: 10 }], { width: 40, height: 0, drawingMode: 'merge' });
    const sent: GeometryRequest[] = [];
    setGeometryRunner(async (message) => {
      sent.push(message);
      return { shape: kept, retainedOverlap: true };
    });
    const committed = requestPencilStroke(key, pencil(wave(-10, 30, 10)), 'ink', true, 50, true, undefined, undefined, 1);
    if (refusal) await expect(committed).rejects.toThrow(refusal);
    else expect(await committed).toEqual({ shape: kept, shapes: [...key, kept], retainedOverlap: true });
    expect(sent.map((message) => message.shapes!.length)).toEqual([1]);
  });

  it('declines in the worker when the finished stroke leaves the box the part was chosen for', () => {
    const request = { ...pencilRequest(pencil(wave(-10, 30, 10)), 'ink'), within: { left: -5, top: -5, right: 5, bottom: 5 } };
    expect(resultOf(ask({ shapes: [piece('a', 0, 0, 20)], pencil: request }))).toEqual({ declined: true });
  });

  it('refuses a part answer whose reference stands away from its place', () => {
    const key = [piece('a', 0, 0, 20), far('f0', 0)];
    const invalid = 'Geometry worker returned invalid Pencil artwork.';
    const part = { indices: [0], within: { left: 0, top: 0, right: 1, bottom: 1 } };
    expect(() => placePartAnswer(key, part, { shapes: [0], places: [0.25] }, true, invalid, invalid)).toThrow(invalid);
  });
});
