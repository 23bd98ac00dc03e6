import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { INITIAL_TEXT_SETTINGS } from '../text/textSession';
import { newSymbolText } from './symbolArtworkModel';
import { pickArtwork, textAt, unitDrag, type UnitTool } from './symbolArtworkPicking';

function rect(id: string, x: number, y: number): Shape {
  return { id, kind: 'rectangle', x, y, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
}

describe('picking symbol artwork', () => {
  // The upper square is stroked 2 wide: the reach extends its stroke's edge.
  const artwork = [rect('under', 0, 0), { ...rect('over', 5, 5), strokeWidth: 2 }];
  it.each([
    ['the topmost of two overlapping shapes', { x: 7, y: 7 }, 0, 'over'],
    ['the only shape under the point', { x: 2, y: 2 }, 0, 'under'],
    ['nothing outside all shapes', { x: 30, y: 30 }, 0, undefined],
    ['a stroked shape within the reach', { x: 19, y: 10 }, 3, 'over'],
    ['nothing just beyond the reach', { x: 19.5, y: 10 }, 3, undefined],
    ['nothing near an unstroked shape without reach', { x: 11, y: 2 }, 0, undefined],
  ])('picks %s', (_name, point, reach, expected) => {
    expect(pickArtwork(artwork, point, reach)?.id).toBe(expected);
  });

  it('finds a text only inside its box and never another kind of shape', () => {
    const text = { ...newSymbolText({ x: 20, y: 0 }, INITIAL_TEXT_SETTINGS, '#000000', '#000000'), id: 'label', width: 40, height: 20, text: { ...newSymbolText({ x: 20, y: 0 }, INITIAL_TEXT_SETTINGS, '#000000', '#000000').text!, content: 'Hi' } };
    const shapes = [text, rect('box', 0, 0)];
    expect(textAt(shapes, { x: 30, y: 10 })?.id).toBe('label');
    expect(textAt(shapes, { x: 5, y: 5 })).toBeUndefined();
    expect(textAt(shapes, { x: 70, y: 10 })).toBeUndefined();
  });
});

describe('hierarchy drags', () => {
  const pivot = { x: 0, y: 0 };
  it.each<[UnitTool, { x: number; y: number }, { x: number; y: number }, Record<string, number>]>([
    ['unitMove', { x: 1, y: 2 }, { x: 4, y: -2 }, { dx: 3, dy: -4 }],
    ['unitRotate', { x: 10, y: 0 }, { x: 0, y: 10 }, { rotation: 90 }],
    ['unitScale', { x: 10, y: 0 }, { x: 25, y: 0 }, { scaleX: 2.5, scaleY: 2.5 }],
    ['unitScale', { x: 0, y: 0 }, { x: 25, y: 0 }, { scaleX: 1, scaleY: 1 }],
    ['unitScale', { x: 10, y: 0 }, { x: 0, y: 0 }, { scaleX: 1, scaleY: 1 }],
    ['unitSkew', { x: 0, y: 10 }, { x: 10, y: 10 }, { skewX: 45 }],
  ])('%s from %o to %o', (tool, from, to, expected) => {
    const transform = unitDrag(tool, from, to, pivot) as Record<string, number>;
    expect(Object.keys(transform).sort()).toEqual(Object.keys(expected).sort());
    for (const [key, value] of Object.entries(expected)) expect(transform[key]).toBeCloseTo(value, 9);
  });
});
