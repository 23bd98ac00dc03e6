import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { FINITE_TRANSFORM, multiFrameToken } from '../selection/multiFrameEditing';
import { editSymbolRangeArtwork, rangeArtwork, rangeSelectionBounds } from './symbolRangeArtwork';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

const rect = (id: string, x: number): Shape => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] });

/** Six frames: base keys at 0 and 3, a layer "top" with one key. */
const walk: SymbolDefinition = {
  id: 'walk',
  name: 'Walk',
  width: 40,
  height: 40,
  shapes: [rect('a', 0)],
  timeline: { duration: 6, keys: [{ frame: 3, shapes: [rect('b', 20)] }], layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('t', 30)] }] }] },
};

function setup(from: number, through: number, tracks: string[] = []) {
  const editor = new SymbolTimelineDraft({ symbols: () => [walk], assets: () => [], validate: () => undefined }, walk);
  editor.setView({ from, through, tracks });
  return editor;
}

const xs = (editor: SymbolTimelineDraft) => editor.layers.map((layer) => layer.keys.map((key) => key.shapes.map((shape) => shape.x)));

describe('artwork across the symbol frame range', () => {
  it('moves the artwork of every key held in the range on the active layer only', () => {
    const editor = setup(2, 4);
    expect(editSymbolRangeArtwork(editor, { kind: 'move', dx: 5, dy: 0 }, null)).toBe(true);
    expect(xs(editor)).toEqual([[[5], [25]], [[30]]]);
    editor.undo();
    expect(xs(editor)).toEqual([[[0], [20]], [[30]]]);
  });

  it('works on the checked tracks and on a token selection', () => {
    const editor = setup(4, 5, ['@base', 'top']);
    const selection = [multiFrameToken('top', 0, 't')];
    expect(rangeArtwork(editor, selection).selected.map((shape) => shape.id)).toEqual(['t']);
    expect(rangeSelectionBounds(editor, selection)).toEqual({ left: 30, top: 0, right: 40, bottom: 10 });
    editSymbolRangeArtwork(editor, { kind: 'delete' }, selection);
    expect(editor.layers.map((layer) => layer.keys.map((key) => key.shapes.length))).toEqual([[1, 1], [0]]);
  });

  it('leaves the draft alone for rotation 0 at 100 % and refuses a scale of 0 %', () => {
    const editor = setup(1, 6);
    editSymbolRangeArtwork(editor, { kind: 'transform', degrees: 0, percent: 100, pivot: { x: 5, y: 5 } }, null);
    expect(editor.canUndo).toBe(false);
    expect(editSymbolRangeArtwork(editor, { kind: 'transform', degrees: 0, percent: 0, pivot: { x: 5, y: 5 } }, null)).toBe(false);
    expect(editor.status.value).toBe(FINITE_TRANSFORM);
    expect(editor.draft.value).toEqual(walk);
  });
});
