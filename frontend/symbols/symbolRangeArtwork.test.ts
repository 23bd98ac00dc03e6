import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { multiFrameToken } from '../selection/multiFrameEditing';
import { applyMatrix } from '../geometry/shapeMatrix';
import { draggedPivot, editSymbolRangeArtwork, handleAt, handleDragMatrix, rangeArtwork, rangeSelectionBounds, type HandleName } from './symbolRangeArtwork';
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
    expect(editor.status.value).toBe('Choose a finite, nonsingular multi-frame transform.');
    expect(editor.draft.value).toEqual(walk);
  });
});

describe('transform handles', () => {
  // A 10 × 20 box with its pivot in the middle; the canvas scale is 2.
  const handles = { box: { left: 0, top: 0, right: 10, bottom: 20 }, pivot: { x: 5, y: 10 } };
  const moved = (handle: HandleName, from: { x: number; y: number }, to: { x: number; y: number }, point: { x: number; y: number }, shift = false, alt = false) => {
    const at = applyMatrix(handleDragMatrix(handle, handles, from, to, shift, alt), point);
    return { x: Number(at.x.toFixed(6)) + 0, y: Number(at.y.toFixed(6)) + 0 };
  };

  it.each([
    ['a corner scales from the opposite corner', 'se', { x: 10, y: 20 }, { x: 20, y: 30 }, { x: 10, y: 20 }, false, false, { x: 20, y: 30 }],
    ['Shift keeps the proportions', 'se', { x: 10, y: 20 }, { x: 20, y: 22 }, { x: 10, y: 20 }, true, false, { x: 20, y: 40 }],
    ['Alt scales about the pivot', 'nw', { x: 0, y: 0 }, { x: -5, y: -10 }, { x: 10, y: 20 }, false, true, { x: 15, y: 30 }],
    ['the rotate handle turns about the pivot', 'rotate', { x: 5, y: 0 }, { x: 15, y: 10 }, { x: 5, y: 0 }, false, false, { x: 15, y: 10 }],
    ['Shift snaps the turn to 15 degrees', 'rotate', { x: 5, y: 0 }, { x: 15, y: 9 }, { x: 5, y: 0 }, true, false, { x: 15, y: 10 }],
    ['a top edge skews parallel to itself from the bottom edge', 'skew-n', { x: 5, y: 0 }, { x: 15, y: 0 }, { x: 0, y: 0 }, false, false, { x: 10, y: 0 }],
    ['a right edge skews parallel to itself from the left edge', 'skew-e', { x: 10, y: 10 }, { x: 10, y: 15 }, { x: 10, y: 0 }, false, false, { x: 10, y: 5 }],
  ] as const)('%s', (_name, handle, from, to, point, shift, alt, expected) => {
    expect(moved(handle, from, to, point, shift, alt)).toEqual(expected);
  });

  it('finds a handle within 8 / s of the point and moves the pivot, Shift keeping one axis', () => {
    expect(handleAt(handles, 2, { x: 13, y: 23 })).toBe('se');
    expect(handleAt(handles, 2, { x: 5, y: -12 })).toBe('rotate');
    expect(handleAt(handles, 2, { x: 3, y: 5 })).toBeUndefined();
    expect(draggedPivot(handles.pivot, { x: 0, y: 0 }, { x: 4, y: 1 }, true)).toEqual({ x: 9, y: 10 });
    expect(draggedPivot(handles.pivot, { x: 0, y: 0 }, { x: 4, y: 1 }, false)).toEqual({ x: 9, y: 11 });
  });
});
