import { afterAll, describe, expect, it } from 'vitest';
import type { PathPoint, Shape } from '../document/records';
import { runGeometryRequest } from './geometryClient';
import type { BrushCommitRequest, GeometryRequest } from './geometryProtocol';
import { checkBrushAnswer, requestBrushCommit, setGeometryRunner } from './geometryRequests';
import { placePartAnswer } from './partialKeyCommits';
import { makePolygonPieces } from './polygonPaintResolution';
import { makeShape, square as squarePolygon } from './testShapes';
import { answerText, ask, resultOf } from './testRequests';



const brush = (points: PathPoint[], width = 4): Shape =>
  makeShape({ id: 'brush', kind: 'brush', points, width: 0, height: 0, strokeWidth: width, fill: '#aa0000', stroke: '#aa0000', brush: { pressure: false, tilt: false, minimum: 1, aspect: 1, angle: 0 } });
const line = (x0: number, x1: number, y: number, n = 12): PathPoint[] => Array.from({ length: n }, (_, i) => ({ x: x0 + ((x1 - x0) * i) / (n - 1), y }));
const square = (id: string, x: number, y: number, size: number, fill = '#336699') => makeShape({ id, kind: 'rectangle', x, y, width: size, height: size, fill, drawingMode: 'merge' });
const ink = (id: string, x0: number, x1: number, y0: number, y1: number) =>
  makeShape({ id, kind: 'line', x: 0, y: 0, width: 0, height: 0, strokeWidth: 2, fillEnabled: false, drawingMode: 'merge', points: [{ x: x0, y: y0 }, { x: x1, y: y1 }] });
/** A merged fill piece of a 40-unit square with a 20-unit hole in its middle. */
const ringPiece = (id: string, x: number, y: number): Shape => {
  const [outer] = squarePolygon(x, y, 40);
  const [hole] = squarePolygon(x + 10, y + 10, 20);
  const [piece] = makePolygonPieces(square(id, x, y, 40), [[outer, [...hole].reverse()]], false);
  return { ...piece, id, drawingMode: 'merge' };
};
const request = (points: PathPoint[], fields: Partial<BrushCommitRequest> = {}): BrushCommitRequest => ({
  brush: brush(points),
  amount: 0.5,
  optimize: true,
  merge: true,
  mode: 'normal',
  removeCoveredStrokes: true,
  ...fields,
});


/**
 * The editor's answer and the one the worker gives for the whole key (asked with `wholeRoots`), each
 * whole and as its shapes alone, with the requests the editor sent.
 */
async function commitBoth(key: Shape[], stroke: BrushCommitRequest, roots: boolean, wholeRoots = roots) {
  const sent: GeometryRequest[] = [];
  setGeometryRunner(async (message) => {
    sent.push(message);
    return resultOf(ask(message));
  });
  const editor = await requestBrushCommit(key, stroke, undefined, 2, roots);
  const whole = checkBrushAnswer(resultOf(ask({ shapes: key, brushCommit: stroke, brushDisplayPadding: 2, brushRetainRoots: wholeRoots || undefined })), key, wholeRoots);
  const shapes = [answerText(editor.shapes, key), answerText(whole.shapes, key)];
  return { editor: answerText(editor, key), whole: answerText(whole, key), shapes, sent };
}

afterAll(() => setGeometryRunner(runGeometryRequest));

const far = (id: string, k: number) => square(id, 500 + 30 * k, 500, 20, '#00aa00');
/** Ink a stroke along y = 10 from x = 10 to 50 crosses, below paint it cuts and (with `u`) paint it passes by. */
const inkBelowPaint = [ink('i', 30, 30, -20, 40), far('f0', 0), square('a', 40, 0, 20), far('f1', 1), square('c', 0, 0, 20, '#0000aa')];
const inkBelowPassedPaint = [ink('i', 30, 30, -20, 40), square('a', 40, 0, 20), square('u', 15, 12.001, 5, '#00aa00'), far('f0', 0), square('c', 0, 0, 12, '#0000aa'), far('f1', 1)];

describe('a Brush merge sent with the part of the key it reaches', () => {
  // Each key has shapes far from the stroke among its own, so only a part is sent.
  it.each<[string, Shape[], PathPoint[], number]>([
    ['a stroke touching one shape', [far('f0', 0), square('a', 0, 0, 20), far('f1', 1)], line(-10, 10, 10), 1],
    ['a stroke bridging two shapes of its paint', [square('a', 0, 0, 20, '#aa0000'), far('f0', 0), square('b', 60, 0, 20, '#aa0000'), far('f1', 1)], line(10, 70, 10), 2],
    ['a stroke bridging two shapes of other paints', [far('f0', 0), square('a', 0, 0, 20), far('f1', 1), square('b', 60, 0, 20, '#0000aa'), far('f2', 2)], line(10, 70, 10), 2],
    ['a stroke inside a hole', [far('f0', 0), ringPiece('ring', 0, 0), far('f1', 1)], line(16, 24, 20), 1],
    ['a stroke over the shape at the key end', [far('f0', 0), far('f1', 1), square('a', 0, 0, 20)], line(-10, 10, 10), 1],
    ['a stroke beside a shape just outside the margin', [far('f0', 0), square('a', 0, 0, 20), square('b', 62 + 3 / 1024, 0, 20), far('f1', 1)], line(10, 60, 10), 2],
    ['a stroke crossing ink below other paint', inkBelowPaint, line(10, 50, 10), 3],
    // The cut ink goes right above the paint its stroke passes by untouched, below the far shape.
    ['a stroke cutting ink below paint it passes by', inkBelowPassedPaint, line(10, 50, 10), 4],
  ])('answers as the whole key does for %s', async (_name, key, points, sentShapes) => {
    for (const roots of [true, false]) {
      const { editor, whole, sent } = await commitBoth(key, request(points), roots);
      expect(editor).toBe(whole);
      expect(sent).toHaveLength(1);
      expect(sent[0].brushCommit!.within).toBeDefined();
      expect(sent[0].shapes).toHaveLength(sentShapes);
    }
  });

  // Keeping covered strokes, the merge moves the ink it leaves whole up to where its new paint goes in.
  it.each<[string, Shape[]]>([
    ['ink below other paint', inkBelowPaint],
    ['ink below paint the stroke passes by', inkBelowPassedPaint],
  ])('moves %s up as the whole key does when covered strokes are kept', async (_name, key) => {
    const stroke = request(line(10, 50, 10), { removeCoveredStrokes: false });
    const copies = await commitBoth(key, stroke, false);
    expect(copies.editor).toBe(copies.whole);
    const moved = JSON.parse(copies.shapes[0]) as Shape[];
    expect(moved.findIndex((shape) => shape.id === 'i')).toBeGreaterThan(0);
    // Asked with unchanged shapes as their index, the part's answer holds the shapes of the whole key's.
    const fast = await commitBoth(key, stroke, true, false);
    expect(fast.shapes[0]).toBe(fast.shapes[1]);
    for (const { sent } of [copies, fast]) {
      expect(sent).toHaveLength(1);
      expect(sent[0].brushCommit!.within).toBeDefined();
      expect(sent[0].shapes!.length).toBeLessThan(key.length);
    }
  });

  it.each<[string, Partial<BrushCommitRequest>]>([
    ['paint behind', { mode: 'behind' }],
    ['paint inside', { mode: 'inside' }],
    ['paint put below the top', { at: 1 }],
    ['paint limited to eligible shapes', { eligible: ['a'] }],
  ])('sends the whole key for %s', async (_name, fields) => {
    const key = [square('a', 0, 0, 20), far('f0', 0)];
    const { editor, whole, sent } = await commitBoth(key, request(line(-10, 10, 10), fields), true);
    expect(editor).toBe(whole);
    expect(sent.map((message) => [message.shapes!.length, message.brushCommit!.within])).toEqual([[2, undefined]]);
  });

  it('declines in the worker when the paint leaves the box the part was chosen for', () => {
    const key = [square('a', 0, 0, 20)];
    const stroke = request(line(-10, 10, 10));
    expect(resultOf(ask({ shapes: key, brushCommit: { ...stroke, within: { left: -5, top: -5, right: 5, bottom: 5 } } }))).toEqual({ declined: true });
  });

  it('sends the whole key after the worker declines the part', async () => {
    const key = [square('a', 0, 0, 20), far('f0', 0)];
    const stroke = request(line(-10, 10, 10));
    const sent: GeometryRequest[] = [];
    const workers: unknown[] = [];
    setGeometryRunner(async (message, _signal, worker) => {
      sent.push(message);
      workers.push(worker);
      return message.brushCommit!.within ? { declined: true } : resultOf(ask(message));
    });
    // The spare worker taken on press answers the part and ends; the whole key goes to another worker.
    const spare = { postMessage() {}, terminate() {}, addEventListener() {}, removeEventListener() {} } as unknown as Parameters<typeof requestBrushCommit>[2];
    const editor = await requestBrushCommit(key, stroke, spare, 2, true);
    const whole = checkBrushAnswer(resultOf(ask({ shapes: key, brushCommit: stroke, brushDisplayPadding: 2, brushRetainRoots: true })), key, true);
    expect(answerText(editor, key)).toBe(answerText(whole, key));
    expect(sent.map((message) => message.shapes!.length)).toEqual([1, 2]);
    expect(workers).toEqual([spare, undefined]);
  });

  it.each<[string, unknown, string]>([
    ['places of another length', { shapes: [0], places: [] }, 'Geometry worker returned invalid Brush artwork.'],
    ['a place between quarters', { shapes: [{ id: 'x' }], places: [0.5] }, 'Geometry worker returned invalid Brush artwork.'],
    ['a reference out of the part', { shapes: [1], places: [1] }, 'Geometry worker returned invalid Brush references.'],
    ['a reference away from its place', { shapes: [0], places: [0.25] }, 'Geometry worker returned invalid Brush references.'],
    ['references out of order', { shapes: [0, 0], places: [0, 0] }, 'Geometry worker returned invalid Brush references.'],
  ])('refuses an answer with %s', (_name, answer, message) => {
    const key = [square('a', 0, 0, 20), far('f0', 0)];
    const part = { indices: [0], within: { left: 0, top: 0, right: 1, bottom: 1 } };
    expect(() => placePartAnswer(key, part, answer, true, 'Geometry worker returned invalid Brush artwork.', 'Geometry worker returned invalid Brush references.')).toThrow(message);
  });
});
