import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import {
  checkEditedPiecesAnswer,
  checkJoinedPaintInkAnswer,
  checkPlanarDropAnswer,
  checkVacatedInkAnswer,
  type EditedPiecesRequest,
} from './paintDropAnswers';
import { makeShape } from './testShapes';

const RED = '#cc0000';
const square = { x: 0, y: 0 };
const fill = (id: string, fields: Partial<Shape> = {}) => makeShape({ kind: 'rectangle', id, fill: RED, ...fields });
const piece = (id: string, fields: Partial<Shape> = {}) =>
  makeShape({ kind: 'polygon', id, fill: RED, drawingMode: 'merge', contours: [[square, { x: 10, y: 0 }, { x: 10, y: 10 }]], ...fields });
const ink = (id: string, fields: Partial<Shape> = {}) =>
  makeShape({ kind: 'path', id, strokeWidth: 2, fillEnabled: false, drawingMode: 'merge', points: [square, { x: 10, y: 10 }], ...fields });
const text = (id: string) => makeShape({ kind: 'text', id });

describe('planar drop answers', () => {
  const input = [fill('a'), fill('b'), text('t'), piece('m')];
  const check = (answer: unknown) => checkPlanarDropAnswer(answer, input, ['m'], ['a', 'b']);

  it('swaps unchanged shapes back in and keeps the replacements', () => {
    const p1 = piece('p1');
    expect(check({ artwork: [0, 2, p1], replacements: [['m', ['p1']]] })).toEqual({ artwork: [input[0], input[2], p1], replacements: [['m', ['p1']]] });
  });

  it('passes a null answer on as nothing to do', () => {
    expect(check(null)).toBeNull();
  });

  it.each([
    ['no artwork list', { replacements: [] }],
    ['no replacement list', { artwork: [0, 1, 2, 3] }],
    ['a decreasing index', { artwork: [2, 0, piece('p1')], replacements: [] }],
    ['a repeated index', { artwork: [0, 0, 2, piece('p1')], replacements: [] }],
    ['an index past the key', { artwork: [0, 2, 4], replacements: [] }],
    ['a fractional index', { artwork: [0, 1.5, 2], replacements: [] }],
    ['a shape without an id', { artwork: [0, 2, { kind: 'polygon' }], replacements: [] }],
    ['a repeated id', { artwork: [0, 2, piece('a')], replacements: [] }],
    ['a dropped shape that was neither moved nor eligible', { artwork: [0, piece('p1')], replacements: [['m', ['p1']]] }],
    ['a replacement of a shape that did not move', { artwork: [0, 2, piece('p1')], replacements: [['a', ['p1']]] }],
    ['a replacement naming a missing piece', { artwork: [0, 2, piece('p1')], replacements: [['m', ['zz']]] }],
    ['a piece with an infinite size', { artwork: [0, 2, piece('p1', { width: Infinity })], replacements: [['m', ['p1']]] }],
  ])('refuses %s', (_name, answer) => {
    expect(() => check(answer)).toThrow('Geometry worker returned an invalid paint drop.');
  });
});

describe('divider healing answers', () => {
  const input = [fill('a'), ink('l'), fill('b'), fill('c', { fill: '#0000cc' })];
  const check = (answer: unknown) => checkVacatedInkAnswer(answer, input, ['a', 'b', 'c']);
  const healed = piece('a');

  it('accepts a fill that absorbed its neighbour across the vacated line', () => {
    expect(check({ artwork: [healed, 1, 3], absorbed: [['b', 'a']] })).toEqual({ artwork: [healed, input[1], input[3]], absorbed: [['b', 'a']] });
    expect(check(null)).toBeNull();
  });

  it.each([
    ['no absorption', { artwork: [healed, 1, 2, 3], absorbed: [] }],
    ['lengths that do not add up to the key', { artwork: [healed, 1, 3], absorbed: [['b', 'a'], ['c', 'a']] }],
    ['indices out of order', { artwork: [healed, 3, 1], absorbed: [['b', 'a']] }],
    ['a new shape for a line that is not eligible', { artwork: [0, ink('l'), 3], absorbed: [['b', 'a']] }],
    ['a new shape that changed its fill', { artwork: [piece('a', { fill: '#00cc00' }), 1, 3], absorbed: [['b', 'a']] }],
    ['a fill absorbed into itself', { artwork: [healed, 1, 3], absorbed: [['a', 'a']] }],
    ['fills of different colours joined', { artwork: [healed, 1, 2], absorbed: [['c', 'a']] }],
    ['a target that is not a new shape', { artwork: [0, 1, piece('b')], absorbed: [['a', 'c']] }],
    ['a new shape that absorbed nothing', { artwork: [healed, 1, piece('c', { fill: '#0000cc' })], absorbed: [['b', 'a']] }],
  ])('refuses %s', (_name, answer) => {
    expect(() => check(answer)).toThrow('Geometry worker returned invalid divider healing.');
  });
});

describe('joined paint ink answers', () => {
  const input = [piece('f'), ink('k')];
  const check = (answer: unknown) => checkJoinedPaintInkAnswer(answer, input, ['k']);
  const fillCut = { source: 0, pieces: [piece('f'), piece('f2')] };
  const inkCut = { source: 1, pieces: [ink('k'), ink('k2')] };

  it('accepts a fill cut by moved ink, the first pieces keeping their sources’ ids', () => {
    expect(check([fillCut, inkCut])).toEqual([fillCut, inkCut]);
  });

  it('accepts an empty answer: the ink cut nothing', () => {
    expect(check([])).toEqual([]);
  });

  it.each([
    ['a record instead of a list', { source: 0 }],
    ['more entries than shapes sent', [fillCut, inkCut, fillCut]],
    ['a source named twice', [fillCut, { ...fillCut, pieces: [piece('f'), piece('f3')] }, inkCut]],
    ['a source past the key', [fillCut, { ...inkCut, source: 2 }]],
    ['an empty list of pieces', [{ source: 0, pieces: [] }, inkCut]],
    ['a first piece with a new id', [{ source: 0, pieces: [piece('f9')] }, inkCut]],
    ['a later piece reusing an id', [{ source: 0, pieces: [piece('f'), piece('k')] }, inkCut]],
    ['a fill piece of another colour', [{ source: 0, pieces: [piece('f'), piece('f2', { fill: '#0000cc' })] }, inkCut]],
    ['a fill piece that no longer shares the fill', [{ source: 0, pieces: [piece('f'), piece('f2', { opacity: 0.5 })] }, inkCut]],
    ['an ink piece of another width', [fillCut, { source: 1, pieces: [ink('k'), ink('k2', { strokeWidth: 3 })] }]],
    ['no fill cut', [inkCut]],
    ['no moved ink', [fillCut]],
  ])('refuses %s', (_name, answer) => {
    expect(() => check(answer)).toThrow('Geometry worker returned an invalid paint drop.');
  });
});

describe('edited piece answers', () => {
  const drop = { input: [fill('a'), ink('k'), piece('m')], request: { edited: ['m'], dropEligible: ['a', 'k'] } as EditedPiecesRequest };
  const cut = { input: [piece('f'), ink('e')], request: { edited: ['e'], dropEligible: ['f'] } as EditedPiecesRequest };
  const merge = { input: [ink('d'), ink('e')], request: { edited: ['e'], dropEligible: ['d'] } as EditedPiecesRequest };
  const absorbed = { artwork: [piece('a'), 1], clearMargin: true, preservedDestination: false, absorbedFill: { moving: 'm', into: 'a' } };
  const inkCuts = [
    { source: 1, pieces: [ink('e'), ink('e2')] },
    { source: 0, pieces: [piece('f1'), piece('f2')] },
  ];
  const cutAnswer = { artwork: [0, 1], clearMargin: true, preservedDestination: false, inkCuts };
  const mergeAnswer = { artwork: [0, 1], clearMargin: true, preservedDestination: false, strokeMerges: [{ sources: [0, 1], strokes: [ink('j')] }] };
  type Case = typeof drop;

  it.each([
    ['a fill absorbed into a same-colour destination', drop, absorbed],
    ['a plain drop that kept the destination', drop, { artwork: [0, 1, 2], clearMargin: false, preservedDestination: true }],
    ['a stroke edit in place', { ...drop, request: { ...drop.request, strokeEdit: true } }, { artwork: [0, 1, 2], clearMargin: true, preservedDestination: false }],
    ['merged pieces without a drop list', { ...drop, request: { edited: ['m'] } }, { artwork: [piece('n'), 0], clearMargin: true }],
    ['an ink cut through a fill', cut, cutAnswer],
    ['a stroke edit splitting only itself', { ...cut, request: { ...cut.request, strokeEdit: true } }, { ...cutAnswer, inkCuts: [inkCuts[0]] }],
    ['an edited stroke joined with a destination stroke', merge, mergeAnswer],
  ])('accepts %s', (_name, { input, request }: Case, answer) => {
    expect(checkEditedPiecesAnswer(answer, input, request).artwork).toHaveLength(answer.artwork.length);
  });

  it.each([
    ['a clear margin that is not a boolean', drop, { ...absorbed, clearMargin: 1 }],
    ['no preserved-destination flag', drop, { artwork: [0, 1, 2], clearMargin: true }],
    ['an edited piece missing from the key', { ...drop, request: { ...drop.request, edited: ['zz'] } }, { artwork: [0, 1, 2], clearMargin: true, preservedDestination: false }],
    ['both absorption forms', drop, { ...absorbed, absorbedFills: [absorbed.absorbedFill] }],
    ['a list of absorptions for one edited piece', drop, { ...absorbed, absorbedFill: undefined, absorbedFills: [absorbed.absorbedFill] }],
    ['an absorption beside a preserved destination', drop, { ...absorbed, preservedDestination: true }],
    ['an absorption in a stroke edit', { ...drop, request: { ...drop.request, strokeEdit: true } }, absorbed],
    ['an absorption with kept fill ids', { ...drop, request: { ...drop.request, keepFillIds: [] } }, absorbed],
    ['an absorption into the edited piece', drop, { ...absorbed, absorbedFill: { moving: 'm', into: 'm' } }],
    ['an absorption into a shape not eligible', { ...drop, request: { ...drop.request, dropEligible: ['k'] } }, absorbed],
    ['an absorption into ink', drop, { ...absorbed, artwork: [0, ink('k')], absorbedFill: { moving: 'm', into: 'k' } }],
    ['an absorbing fill that is not new', drop, { ...absorbed, artwork: [0, 1] }],
    ['an absorbing fill that changed colour', drop, { ...absorbed, artwork: [piece('a', { fill: '#0000cc' }), 1] }],
    ['an edited piece that is not last', drop, { artwork: [2, 0, 1], clearMargin: true, preservedDestination: false }],
    ['destination indices out of order', drop, { artwork: [1, 0, 2], clearMargin: true, preservedDestination: false }],
    ['an index past the key', drop, { artwork: [0, 3, 2], clearMargin: true, preservedDestination: false }],
    ['a stroke edit that moved the artwork', { ...drop, request: { ...drop.request, strokeEdit: true } }, { artwork: [0, 2, 1], clearMargin: true, preservedDestination: false }],
    ['an ink cut beside a preserved destination', cut, { ...cutAnswer, preservedDestination: true }],
    ['an ink cut with kept fill ids', { ...cut, request: { ...cut.request, keepFillIds: [] } }, cutAnswer],
    ['an ink cut with a new shape in the artwork', cut, { ...cutAnswer, artwork: [piece('f'), 1] }],
    ['an ink cut naming a source twice', cut, { ...cutAnswer, inkCuts: [inkCuts[0], inkCuts[1], inkCuts[1]] }],
    ['a fill piece keeping the fill’s id', cut, { ...cutAnswer, inkCuts: [inkCuts[0], { source: 0, pieces: [piece('f'), piece('f2')] }] }],
    ['an ink piece of another colour', cut, { ...cutAnswer, inkCuts: [{ source: 1, pieces: [ink('e'), ink('e2', { stroke: '#ffffff' })] }, inkCuts[1]] }],
    ['an ink cut that cut no fill', cut, { ...cutAnswer, inkCuts: [inkCuts[0]] }],
    ['merged strokes out of order', merge, { ...mergeAnswer, strokeMerges: [{ sources: [1, 0], strokes: [ink('j')] }] }],
    ['a merge of the edited stroke alone', merge, { ...mergeAnswer, strokeMerges: [{ sources: [1], strokes: [ink('j')] }] }],
    ['a merged stroke reusing an id', merge, { ...mergeAnswer, strokeMerges: [{ sources: [0, 1], strokes: [ink('d')] }] }],
    ['a merged stroke in object mode', merge, { ...mergeAnswer, strokeMerges: [{ sources: [0, 1], strokes: [ink('j', { drawingMode: 'object' })] }] }],
    ['an ink cut beside stroke merges', cut, { ...cutAnswer, strokeMerges: [{ sources: [0, 1], strokes: [ink('j')] }] }],
  ])('refuses %s', (_name, { input, request }: Case, answer) => {
    expect(() => checkEditedPiecesAnswer(answer, input, request)).toThrow('Geometry worker returned an invalid paint drop.');
  });
});
