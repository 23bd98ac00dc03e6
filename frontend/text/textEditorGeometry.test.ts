import { describe, expect, it } from 'vitest';
import type { Matrix, Shape, TextSettings } from '../document/records';
import { cornerAt, editingBoxWidth, toShapePoint } from './textEditorGeometry';

function text(settings: Partial<TextSettings> = {}, shape: Partial<Shape> = {}): Shape {
  return {
    id: 't', kind: 'text', x: 0, y: 0, width: 30, height: 24, rotation: 0, strokeWidth: 0, fill: '#112233', stroke: '#000000', points: [],
    ...shape,
    text: { content: 'abc', font: 'Arial', size: 20, bold: false, italic: false, align: 'left', ...settings },
  };
}

describe('the on-canvas text box', () => {
  it.each([
    ['a press on the top left corner', { x: 1, y: -1 }, 'top-left'],
    ['a press by the bottom right corner', { x: 102, y: 48 }, 'bottom-right'],
    ['a press on the top edge between the corners', { x: 50, y: 0 }, undefined],
    ['a press just beyond the radius', { x: 100 + 3, y: 50 + 3 }, undefined],
  ])('%s', (_name, local, corner) => {
    expect(cornerAt(100, 50, local, 4)).toBe(corner);
  });

  it.each([
    ['a new empty text is at least one em wide', true, text({ content: '' }, { width: 2 }), 20],
    ['a new text with characters is as wide as its shape', true, text({}, { width: 2 }), 2],
    ['an existing empty text is as wide as its shape', false, text({ content: '' }, { width: 2 }), 2],
  ])('%s', (_name, creating, shape, width) => {
    expect(editingBoxWidth(creating, shape)).toBe(width);
  });

  it('takes a region point into the units of a moved shape in a zoomed view', () => {
    const view: Matrix = [2, 0, 0, 2, 10, 20];
    expect(toShapePoint(view, text({}, { x: 5, y: 5 }), { x: 30, y: 40 })).toEqual({ x: 5, y: 5 });
  });
});
