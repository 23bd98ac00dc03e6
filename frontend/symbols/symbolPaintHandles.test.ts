import { describe, expect, it } from 'vitest';
import type { Matrix, Point, Shape, SymbolDefinition } from '../document/records';
import { SymbolArtworkModel, type ArtworkEditorHost } from './symbolArtworkModel';
import { createSymbolPaintHandleTool, type SymbolPaintKind } from './symbolPaintHandles';

const view = { matrix: [1, 0, 0, 1, 0, 0] as Matrix };

/** A 100 by 100 square at 10, 10 whose gradient starts where its bitmap paint has its origin. */
const painted: Shape = {
  id: 'paint',
  kind: 'rectangle',
  x: 10,
  y: 10,
  width: 100,
  height: 100,
  rotation: 0,
  strokeWidth: 0,
  fill: '#ff0000',
  stroke: '#000000',
  points: [],
  gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 100, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] },
  bitmap: { assetId: 'image', x: 0, y: 0, width: 40, height: 40 },
};
const other: Shape = { ...painted, id: 'other', x: 200, y: 200, gradient: undefined, bitmap: undefined };

function editor(kind: SymbolPaintKind) {
  const definition: SymbolDefinition = { id: 'sym', name: 'Sym', width: 300, height: 300, shapes: [structuredClone(painted), structuredClone(other)] };
  const host: ArtworkEditorHost = { validate: () => {}, apply: () => null, cancel: () => {} };
  const model = new SymbolArtworkModel(host, definition);
  model.selected.value = 'paint';
  const tool = createSymbolPaintHandleTool(model, kind);
  const pointer = (point: Point) => ({ point, screen: point, shift: false, alt: false, command: false });
  const drag = (from: Point, to: Point) => {
    tool.press(pointer(from), view);
    tool.move(pointer(to), view);
    tool.release(pointer(to), view);
  };
  return { model, tool, drag };
}

describe('paint handles in the symbol artwork editor', () => {
  it.each([
    ['Gradient handles move the gradient start, not the bitmap origin under it', 'gradient', { x: 10, y: 10 }, { gradient: { ...painted.gradient!, from: { x: 20, y: 30 } } }],
    ['Gradient handles move the gradient end', 'gradient', { x: 110, y: 10 }, { gradient: { ...painted.gradient!, to: { x: 20, y: 30 } } }],
    ['Bitmap handles move the bitmap origin, not the gradient start over it', 'bitmap', { x: 10, y: 10 }, { bitmap: { ...painted.bitmap!, x: 20, y: 30 } }],
  ] as const)('%s as one local step', (_name, kind, from, changed) => {
    const { model, drag } = editor(kind);
    drag(from, { x: 30, y: 40 });
    expect(model.artwork.value[0]).toEqual({ ...painted, ...changed });
    expect(model.past.value).toHaveLength(1);
    model.history(false);
    expect(model.artwork.value[0]).toEqual(painted);
  });

  it('shows a refused handle position and keeps the last good one', () => {
    const { model, drag } = editor('bitmap');
    // The x axis end sits at local 40, 0; dragging it onto the y axis collapses the basis.
    drag({ x: 50, y: 10 }, { x: 10, y: 30 });
    expect(model.message.value).toBe('Keep bitmap axes apart and within paint coordinate limits');
    expect(model.artwork.value[0]).toEqual(painted);
    expect(model.past.value).toHaveLength(0);
  });

  it.each([
    ['another shape selects it', { x: 250, y: 250 }, 'other'],
    ['empty space clears the selection', { x: 150, y: 150 }, ''],
  ])('a press away from the handles on %s', (_name, point, selected) => {
    const { model, tool } = editor('gradient');
    expect(tool.press({ point, screen: point, shift: false, alt: false, command: false }, view)).toBe(false);
    expect(model.selected.value).toBe(selected);
  });
});
