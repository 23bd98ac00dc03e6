import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { matchArtworkNodes, matchShapePair, type ArtworkHint } from './artworkMatching';
import { makeShape } from './testShapes';

const polygon = (id: string, ring: [number, number][], fill = '#336699'): Shape =>
  makeShape({ id, kind: 'polygon', fill, contours: [ring.map(([x, y]) => ({ x, y }))] });
const triangle = (id: string, fill?: string) => polygon(id, [[0, 0], [40, 0], [20, 30]], fill);
const square = (id: string, fill?: string) => polygon(id, [[0, 0], [40, 0], [40, 40], [0, 40]], fill);
/** A square whose anchors lie near the largest number: its mean is finite, a plain sum of its anchors is not. */
const far = (id: string, fill?: string) => polygon(id, [[1.7e308, 1.7e308], [1.75e308, 1.7e308], [1.75e308, 1.75e308], [1.7e308, 1.75e308]], fill);
const ellipse = (id: string) => makeShape({ id, kind: 'ellipse' });
/** The same artwork when the fills agree: the test stands in for the motion signature. */
const sameFill = (a: Shape, b: Shape) => a.fill === b.fill && a.kind === b.kind;
const ids = (pairs: [Shape, Shape][]) => pairs.map(([a, b]) => `${a.id}>${b.id}`);

describe('artwork node matching', () => {
  it.each<[string, Shape[], Shape[], ArtworkHint[], string[]]>([
    ['equal lists pair in order', [triangle('a'), square('b', '#ff0000')], [square('c'), triangle('d', '#ff0000')], [], ['a>c', 'b>d']],
    ['an item skips end items of other artwork', [triangle('a', '#ff0000')], [square('x'), triangle('d', '#ff0000')], [], ['x>x', 'a>d']],
    ['an extra start path shrinks after its neighbour', [triangle('a'), square('b')], [square('c')], [], ['a>c', 'b>b']],
    ['artwork hints pair across the order', [triangle('a'), square('b')], [square('c'), triangle('d')], [{ sourceId: 'b', targetId: 'c', hints: null }], ['b>c', 'a>d']],
  ])('%s', (_name, start, end, hints, expected) => {
    expect(ids(matchArtworkNodes(start, end, undefined, false, sameFill, hints))).toEqual(expected);
  });

  it('lets an unpaired item with far anchors grow from their mean', () => {
    const pairs = matchArtworkNodes([triangle('a')], [triangle('b'), far('f', '#ff0000')], undefined, false, sameFill);
    expect(pairs[1][0].contours![0][0]).toMatchObject({ x: 1.725e308, y: 1.725e308 });
  });

  it('gives every pair of contours equal node counts', () => {
    const pairs = matchArtworkNodes([triangle('a'), square('b')], [square('c'), triangle('d')], undefined, false, sameFill);
    for (const [a, b] of pairs) expect(a.contours![0].length).toBe(b.contours![0].length);
    expect(pairs[0][0].contours![0].length).toBeGreaterThanOrEqual(4);
  });

  it('grows an end path that has no partner from the mean of its anchors', () => {
    const pairs = matchArtworkNodes([triangle('a')], [triangle('b'), square('s', '#ff0000')], undefined, false, sameFill);
    expect(ids(pairs)).toEqual(['a>b', 's>s']);
    // The square's anchors average to (20, 20); its start pose has all four anchors there.
    expect(pairs[1][0].contours![0]).toEqual([{ x: 20, y: 20 }, { x: 20, y: 20 }, { x: 20, y: 20 }, { x: 20, y: 20 }]);
    expect(pairs[1][1]).toEqual(square('s', '#ff0000'));
  });

  it('grows an oval that has no partner from its centre, as the path it draws', () => {
    const pairs = matchArtworkNodes([triangle('a')], [triangle('b'), { ...ellipse('e'), x: 100 }], undefined, false, sameFill);
    expect(ids(pairs)).toEqual(['a>b', 'e>e']);
    const [grown, oval] = pairs[1];
    expect([oval.kind, oval.closed, oval.nodes!.length]).toEqual(['bezier', true, 4]);
    expect(grown.nodes!.every((node) => node.x === 5 && node.y === 5)).toBe(true);
  });

  it('keeps two ovals as ovals and matches an oval with a rectangle as curved paths', () => {
    const [[oval]] = matchArtworkNodes([ellipse('a')], [{ ...ellipse('b'), width: 30 }], undefined, false, () => true);
    expect(oval).toEqual(ellipse('a'));
    const [[a, b]] = matchArtworkNodes([ellipse('a')], [makeShape({ id: 'r', kind: 'rectangle', width: 30 })], undefined, false, () => true);
    expect(a.nodes!.length).toBe(b.nodes!.length);
    expect(Math.max(...b.nodes!.map((node) => node.x))).toBe(30);
  });

  it('hands node hints to the paired contours', () => {
    let seen: unknown;
    const hints: [number, number][][] = [[[1, 2]]];
    matchArtworkNodes([triangle('a')], [square('b')], undefined, false, (a, b) => {
      seen = [a.id, b.id];
      return true;
    }, [{ sourceId: 'a', targetId: 'b', hints }]);
    expect(seen).toEqual(['a', 'b']);
    expect(() => matchArtworkNodes([triangle('a')], [square('b')], undefined, false, sameFill, [{ sourceId: 'a', targetId: 'b', hints: [[[7, 1]]] }])).toThrow();
  });

  it.each<[string, Shape[], Shape[], ArtworkHint[], string]>([
    ['a hinted source is gone', [triangle('a')], [square('b')], [{ sourceId: 'x', targetId: 'b', hints: null }], 'Update shape hints for the changed artwork topology.'],
    ['a hinted target is gone', [triangle('a')], [square('b')], [{ sourceId: 'a', targetId: 'x', hints: null }], 'Update shape hints for the changed artwork topology.'],
    ['an unpaired item has no outline to grow from', [triangle('a')], [triangle('b'), makeShape({ id: 't', kind: 'text' })], [], 'Update shape hints for the changed artwork topology.'],
    ['an unpaired item would grow from beyond the largest number', [triangle('a')], [triangle('b'), { ...far('f', '#ff0000'), y: 1e308 }], [], 'Shape morph birth point exceeds numeric limits.'],
    ['a hinted pair became other artwork', [triangle('a')], [square('b', '#ff0000')], [{ sourceId: 'a', targetId: 'b', hints: null }], 'Hinted artwork no longer matches its original endpoint pair.'],
  ])('refuses when %s', (_name, start, end, hints, message) => {
    expect(() => matchArtworkNodes(start, end, undefined, false, sameFill, hints)).toThrow(message);
  });
});

describe('shape tween pair matching', () => {
  const twoRings = (id: string) =>
    makeShape({ id, kind: 'polygon', fill: '#336699', contours: [square('r').contours![0], triangle('t').contours![0]] });

  it('matches a pair with hints from its artwork hint before the contour hints', () => {
    const [a, b] = matchShapePair(square('a'), triangle('b'), [[[1, 2]]], false, [{ sourceId: 'a', targetId: 'b', hints: null }]);
    expect(a.contours![0].length).toBe(b.contours![0].length);
    expect([a.id, b.id]).toEqual(['a', 'b']);
  });

  it.each<[string, () => unknown, string]>([
    ['contour counts that changed', () => matchShapePair(twoRings('a'), square('b'), undefined, false), 'Update shape hints for the changed contour topology.'],
    ['a hint list per ring missing', () => matchShapePair(twoRings('a'), twoRings('b'), [[]], false), 'Provide one shape hint list per matched contour.'],
    ['an artwork hint naming a gone item', () => matchShapePair(square('a'), square('b'), undefined, false, [{ sourceId: 'a', targetId: 'z', hints: null }]), 'Update shape hints for the changed artwork topology.'],
    ['an artwork hint over other artwork', () => matchShapePair(square('a'), ellipse('b'), undefined, false, [{ sourceId: 'a', targetId: 'b', hints: null }]), 'Hinted artwork no longer matches its original endpoint pair.'],
    ['an item without an outline', () => matchShapePair(makeShape({ id: 'a', kind: 'text' }), makeShape({ id: 'b', kind: 'text' }), undefined, false), 'Update shape hints for the changed artwork topology.'],
    ['an origin out of range', () => matchShapePair({ ...square('a'), x: Number.POSITIVE_INFINITY }, square('b'), undefined, false), 'Shape morph origin exceeds numeric limits.'],
    ['a birth point beyond the largest number', () => matchShapePair({ ...far('a'), x: 1e308 }, square('b'), undefined, false), 'Shape morph birth point exceeds numeric limits.'],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});
