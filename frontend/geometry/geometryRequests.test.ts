import { afterAll, describe, expect, it } from 'vitest';
import { runGeometryRequest } from './geometryClient';
import type { GeometryRequest } from './geometryProtocol';
import {
  checkBrushAnswer,
  checkPencilAnswer,
  requestConnectedPaint,
  requestEditedKeyNormalize,
  requestBitmapTrace,
  requestJoinedPaintInk,
  requestPlanarDrop,
  requestPaintOperation,
  requestPlanarNormalize,
  requestVacatedInk,
  requestSelectedArtwork,
  requestSplitPaintRegion,
  requestStrokeSelection,
  setGeometryRunner,
} from './geometryRequests';
import type { Shape } from '../document/records';
import { makeShape } from './testShapes';

const input = [makeShape({ kind: 'rectangle', id: 'a' }), makeShape({ kind: 'rectangle', id: 'b' }), makeShape({ kind: 'rectangle', id: 'c' })];
const fresh = (id: string) => makeShape({ kind: 'polygon', id });

let sent: GeometryRequest[] = [];
function answerWith(answer: unknown) {
  sent = [];
  setGeometryRunner(async (request) => {
    sent.push(request);
    return answer;
  });
}
afterAll(() => setGeometryRunner(runGeometryRequest));

describe('brush answers', () => {
  it.each([
    ['references without retained roots', { shapes: [0, fresh('n')] }, false, 'Geometry worker returned unexpected Brush references.'],
    ['references with a retained overlap', { shapes: [0], retainedOverlap: true }, true, 'Geometry worker returned unexpected Brush references.'],
    ['a repeated reference', { shapes: [1, 1] }, true, 'Geometry worker returned invalid Brush references.'],
    ['a decreasing reference', { shapes: [2, 1] }, true, 'Geometry worker returned invalid Brush references.'],
    ['a reference out of range', { shapes: [3] }, true, 'Geometry worker returned invalid Brush references.'],
    ['a repeated id', { shapes: [fresh('n'), fresh('n')] }, false, 'Geometry worker returned invalid Brush artwork.'],
    ['no shape list', { damage: [] }, false, 'Geometry worker returned invalid Brush artwork.'],
  ])('refuses %s', (_, answer, retainRoots, message) => {
    expect(() => checkBrushAnswer(answer, input, retainRoots)).toThrow(message);
  });

  it('swaps references back in and records unchanged roots', () => {
    const n = fresh('n');
    expect(checkBrushAnswer({ shapes: [0, n, 2], damage: null }, input, true)).toEqual({
      shapes: [input[0], n, input[2]],
      damage: null,
      unchangedRoots: [
        { input: 0, output: 0 },
        { input: 2, output: 2 },
      ],
    });
  });
});

describe('pencil answers', () => {
  const stroke = makeShape({ kind: 'path', id: 'stroke' });
  const recovery = (fields: Partial<Shape> = {}) =>
    makeShape({
      kind: 'path',
      id: 'stroke',
      points: [{ x: 0, y: 0 }, { x: 3, y: 0 }],
      width: 3,
      height: 0,
      drawingMode: 'merge',
      fillEnabled: false,
      ...fields,
    });

  it('accepts a recovery stroke and appends it to the key', () => {
    const answer = checkPencilAnswer({ shape: recovery(), retainedOverlap: true }, input, stroke, true);
    expect(answer.shapes.map((s) => s.id)).toEqual(['a', 'b', 'c', 'stroke']);
    expect(answer.retainedOverlap).toBe(true);
  });

  it.each([
    ['a recovery of width 1 and height 1', { shape: recovery({ width: 1, height: 1 }), retainedOverlap: true }, true],
    ['a recovery without merge', { shape: recovery(), retainedOverlap: true }, false],
    ['a closed recovery', { shape: recovery({ closed: true }), retainedOverlap: true }, true],
    ['a recovery with shapes', { shape: recovery(), retainedOverlap: true, shapes: [] }, true],
  ])('refuses %s', (_, answer, merge) => {
    expect(() => checkPencilAnswer(answer, input, stroke, merge)).toThrow('Geometry worker returned invalid Pencil recovery artwork.');
  });

  it('refuses an answer for another stroke or without shapes', () => {
    expect(() => checkPencilAnswer({ shape: fresh('x'), shapes: [] }, input, stroke, false)).toThrow('Geometry worker returned invalid Pencil artwork.');
    expect(() => checkPencilAnswer({ shape: recovery(), retainedOverlap: false, shapes: [] }, input, stroke, false)).toThrow(
      'Geometry worker returned invalid Pencil artwork.',
    );
  });

  it.each([
    ['a repeated id', { shape: recovery(), shapes: [fresh('p'), fresh('p')] }],
    ['a number that is not finite', { shape: recovery(), shapes: [{ ...fresh('p'), x: Number.POSITIVE_INFINITY }] }],
    ['a finished stroke that is not finite', { shape: recovery({ width: Number.NaN }), shapes: [fresh('p')] }],
  ])('refuses merged artwork with %s', (_name, answer) => {
    expect(() => checkPencilAnswer(answer, input, stroke, true)).toThrow('Geometry worker returned invalid Pencil artwork.');
    expect(checkPencilAnswer({ shape: recovery(), shapes: [fresh('p')] }, input, stroke, true).shapes).toHaveLength(1);
  });

  it('reads unchanged shapes of the key from their indices', () => {
    const answer = checkPencilAnswer({ shape: recovery(), shapes: [0, fresh('p'), 2] }, input, stroke, true);
    expect(answer.shapes).toEqual([input[0], fresh('p'), input[2]]);
    expect(answer.shapes[0]).toBe(input[0]);
  });

  it.each([
    ['an index out of the key', [0, 3]],
    ['an index repeated', [1, 1]],
    ['indices out of order', [2, 0]],
    ['an index that is not whole', [0.5]],
    ['an index beside a copy of the same shape', [0, { ...input[0] }]],
  ])('refuses merged artwork with %s', (_name, shapes) => {
    expect(() => checkPencilAnswer({ shape: recovery(), shapes }, input, stroke, true)).toThrow('Geometry worker returned invalid Pencil artwork.');
  });
});

describe('selection answers', () => {
  it('refuses repeated or unknown selected ids', async () => {
    answerWith({ artwork: [fresh('p')], selected: ['p', 'p'] });
    await expect(requestSelectedArtwork(input, ['a'], true)).rejects.toThrow('Geometry worker returned an invalid selection.');
    answerWith({ artwork: [fresh('p')], selected: ['q'] });
    await expect(requestSelectedArtwork(input, ['a'], true)).rejects.toThrow('Geometry worker returned an invalid selection.');
  });

  it.each([
    ['artwork with a repeated id', { artwork: [fresh('p'), fresh('p')], selected: ['p'] }],
    ['artwork with a number that is not finite', { artwork: [{ ...fresh('p'), x: Number.NaN }], selected: ['p'] }],
    ['a kept overlap whose artwork changed', { artwork: [fresh('p')], selected: ['p'], retainedOverlap: true }],
  ])('refuses %s', async (_name, answer) => {
    answerWith(answer);
    await expect(requestSelectedArtwork(input, ['a'], true)).rejects.toThrow('Geometry worker returned an invalid selection.');
  });

  it('accepts a kept overlap that answers the artwork and selection unchanged', async () => {
    answerWith({ artwork: input, selected: ['a'], retainedOverlap: true });
    expect((await requestSelectedArtwork(input, ['a'], true)).artwork).toEqual(input);
  });

  it('normalises without a kind key when nothing is selected', async () => {
    answerWith([fresh('p')]);
    expect(await requestPlanarNormalize(input, [], false)).toEqual({ artwork: [fresh('p')], selected: [] });
    expect(sent[0]).toEqual({ id: 1, shapes: input, preserveStrokeCurves: false });
    answerWith({ not: 'a list' });
    await expect(requestPlanarNormalize(input, [], false)).rejects.toThrow('Geometry worker returned invalid layer artwork.');
    answerWith([]);
    await requestPlanarNormalize(input);
    expect(sent[0].preserveStrokeCurves).toBe(true);
  });

  it.each([
    ['a repeated reference', [1, 1]],
    ['a decreasing reference', [2, 0]],
    ['a reference out of range', [3]],
    ['a shape without an id', [{ kind: 'polygon' }]],
    ['a repeated id', [fresh('p'), fresh('p')]],
    ['an id taken from an input shape', [0, makeShape({ kind: 'polygon', id: 'a' })]],
    ['a non-finite coordinate', [{ ...fresh('p'), x: Infinity }]],
  ])('refuses a normalised key with %s', async (_, answer) => {
    answerWith(answer);
    await expect(requestPlanarNormalize(input)).rejects.toThrow('Geometry worker returned invalid layer artwork.');
    await expect(requestPaintOperation(input, undefined, undefined, undefined, undefined, undefined, undefined)).rejects.toThrow(
      'Geometry worker returned invalid layer artwork.',
    );
  });

  it('swaps unchanged shapes back in for their indices', async () => {
    answerWith([0, fresh('p'), 2]);
    expect(await requestPlanarNormalize(input)).toEqual([input[0], fresh('p'), input[2]]);
  });

  it('normalises a key around an edit with the edited indices and the vacated shapes, and checks the key it answers', async () => {
    const edit = { edited: [1], vacated: [makeShape({ kind: 'rectangle', id: 'b', x: 5 })] };
    answerWith([0, fresh('p'), 2]);
    expect(await requestEditedKeyNormalize(input, edit)).toEqual([input[0], fresh('p'), input[2]]);
    expect(sent[0]).toEqual({ id: 1, shapes: input, editedKey: edit, preserveStrokeCurves: true });
    answerWith([1, 1]);
    await expect(requestEditedKeyNormalize(input, edit)).rejects.toThrow('Geometry worker returned invalid layer artwork.');
  });

  it('checks stroke and paint selections', async () => {
    answerWith(['a', 'z']);
    await expect(requestStrokeSelection(input, 'a', { x: 0, y: 0 }, 1)).rejects.toThrow('Geometry worker returned an invalid stroke selection.');
    answerWith([{ id: 'a' }, { name: 'b' }]);
    await expect(requestConnectedPaint(input, 'a')).rejects.toThrow('Geometry worker returned an invalid paint selection.');
    answerWith([{ id: 'a' }]);
    expect(await requestConnectedPaint(input, 'a')).toEqual(['a']);
  });

  const convertOf = (answer: unknown) => {
    answerWith(answer);
    return requestPaintOperation(input, undefined, ['b'], undefined, undefined, undefined, undefined);
  };
  it.each([
    ['an unlisted shape changed', [{ ...input[0], x: 5 }, fresh('b'), input[2]]],
    ['an unlisted shape dropped', [fresh('b'), input[2]]],
    ['unlisted shapes reordered', [input[2], fresh('b'), input[0]]],
    ['a repeated id', [input[0], fresh('b'), fresh('b'), input[2]]],
  ])('refuses a stroke conversion with %s', async (_, answer) => {
    await expect(convertOf(answer)).rejects.toThrow('Geometry worker returned an invalid stroke conversion.');
  });

  it('accepts a conversion that replaces only the listed shape, and checks connected sets against the key', async () => {
    await expect(convertOf([input[0], fresh('b'), fresh('n'), input[2]])).resolves.toHaveLength(4);
    answerWith([{ id: 'c' }, { id: 'a' }]);
    await expect(requestPaintOperation(input, undefined, undefined, undefined, 'a', undefined, undefined)).rejects.toThrow(
      'Geometry worker returned an invalid paint selection.',
    );
    answerWith([{ id: 'a' }, { id: 'c' }]);
    await expect(requestPaintOperation(input, undefined, undefined, undefined, 'a', undefined, undefined)).resolves.toEqual([input[0], input[2]]);
  });

  it('checks paint cuts for distinct ids and increasing references', async () => {
    answerWith({ inside: [fresh('p')], outside: [0, fresh('p')] });
    await expect(requestSplitPaintRegion(input, [], ['a'], false)).rejects.toThrow('Geometry worker returned an invalid paint cut.');
    answerWith({ inside: [fresh('p')], outside: [2, 1] });
    await expect(requestSplitPaintRegion(input, [], ['a'], false)).rejects.toThrow('Geometry worker returned an invalid paint cut reference.');
  });
});

describe('paint drop and trace wrappers', () => {
  it('pass a null drop on and refuse what their checks refuse', async () => {
    answerWith(null);
    await expect(requestPlanarDrop(input, { moved: ['c'], eligible: ['a'] })).resolves.toBeNull();
    answerWith({ artwork: [0, 1, 2], absorbed: [] });
    await expect(requestVacatedInk(input, { original: [], eligible: ['a'] })).rejects.toThrow('Geometry worker returned invalid divider healing.');
    answerWith([{ source: 0, pieces: [] }]);
    await expect(requestJoinedPaintInk(input, ['c'], true)).rejects.toThrow('Geometry worker returned an invalid paint drop.');
    expect(sent[0]).toMatchObject({ joinedPaintInk: ['c'], joinedPaintStackOrder: true });
    answerWith([{ fill: '#000000', opacity: 1, contours: [[{ x: 0, y: 0 }, { x: 3, y: 0 }, { x: 3, y: 1 }, { x: 0, y: 1 }]] }]);
    await expect(requestBitmapTrace({ width: 2, height: 1, rgba: new Uint8ClampedArray(8) })).rejects.toThrow('Invalid bitmap trace boundary.');
  });
});
