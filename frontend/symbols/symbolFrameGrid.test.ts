import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID } from '../document/symbols';
import { gridCommand, gridMoveTarget, gridMoveTracks, pageHeader, symbolGridRows, type GridKey } from './symbolFrameGrid';

const dot: Shape = { id: 'd', kind: 'rectangle', x: 0, y: 0, width: 1, height: 1, rotation: 0, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [] };

const definition: SymbolDefinition = {
  id: 's',
  name: 'S',
  width: 1,
  height: 1,
  shapes: [dot],
  timeline: {
    duration: 70,
    keys: [{ frame: 2, shapes: [] }],
    layers: [{ id: 'top', name: 'Top', visible: false, locked: true, keys: [{ frame: 0, shapes: [] }, { frame: 66, shapes: [dot] }] }],
    frameScripts: [{ frame: 65, source: 'stop();' }],
  } as SymbolDefinition['timeline'],
};

describe('symbol frame grid', () => {
  it('shows the page of the current frame, top layer first, with glyphs, names, badge and selection', () => {
    const rows = symbolGridRows(definition, { frame: 66, layer: 'top', from: 66, through: 68, tracks: [] });
    expect(rows.map((row) => row.header)).toEqual(['Top (locked) (hidden)', 'Artwork']);
    expect(rows[0].hidden).toBe(true);
    expect(rows[0].cells.map((cell) => cell.frame)).toEqual([64, 65, 66, 67, 68, 69]);
    expect(rows[0].cells.map((cell) => cell.glyph).join('')).toBe('··●———');
    expect(rows[0].cells[2].label).toBe('Top, frame 67, key');
    expect(rows[1].cells[0].label).toBe('Artwork, frame 65, blank hold');
    expect(rows[0].cells.filter((cell) => cell.script).map((cell) => cell.frame)).toEqual([65]);
    expect(rows[1].cells.some((cell) => cell.script)).toBe(false);
    expect(rows[0].cells.filter((cell) => cell.selected).map((cell) => cell.frame)).toEqual([65, 66, 67]);
    expect(rows[1].cells.some((cell) => cell.selected)).toBe(false);
    expect(rows.flatMap((row) => row.cells).filter((cell) => cell.current).map((cell) => cell.frame)).toEqual([66]);
    expect(pageHeader(66, 70)).toBe('Frames 65–70 of 70');
    expect(pageHeader(3, 70)).toBe('Frames 1–64 of 70');
  });

  it('marks the first page: key, held, blank key and blank hold on the base layer; checked tracks show the range', () => {
    const rows = symbolGridRows(definition, { frame: 0, layer: BASE_LAYER_ID, from: 1, through: 2, tracks: ['top'] });
    expect(rows[1].cells.slice(0, 4).map((cell) => cell.kind)).toEqual(['key', 'hold', 'blank key', 'blank hold']);
    expect(rows[0].cells.filter((cell) => cell.selected).map((cell) => cell.frame)).toEqual([0, 1]);
  });

  it.each<[string, GridKey, string | undefined]>([
    ['Ctrl+Z', { key: 'z', ctrlKey: true }, 'undo'],
    ['Cmd+Shift+Z', { key: 'Z', metaKey: true, shiftKey: true }, 'redo'],
    ['Ctrl+Y', { key: 'y', ctrlKey: true }, 'redo'],
    ['Ctrl+Shift+Y', { key: 'Y', ctrlKey: true, shiftKey: true }, undefined],
    ['Ctrl+C', { key: 'c', ctrlKey: true }, 'copy'],
    ['Cmd+X', { key: 'x', metaKey: true }, 'cut'],
    ['Ctrl+V', { key: 'v', ctrlKey: true }, 'paste'],
    ['Ctrl+D', { key: 'd', ctrlKey: true }, 'duplicate'],
    ['Delete', { key: 'Delete' }, 'clear'],
    ['Shift+Delete', { key: 'Delete', shiftKey: true }, 'remove'],
    ['repeated Shift+Delete', { key: 'Delete', shiftKey: true, repeat: true }, undefined],
    ['Alt+Left', { key: 'ArrowLeft', altKey: true }, undefined],
    ['Right', { key: 'ArrowRight' }, 'right'],
    ['Home', { key: 'Home' }, 'first'],
    ['Down', { key: 'ArrowDown' }, 'down'],
    ['a letter', { key: 'q' }, undefined],
  ])('routes %s', (_name, event, command) => {
    expect(gridCommand(event)).toBe(command);
  });

  it('ignores keys while dragging', () => {
    expect(gridCommand({ key: 'z', ctrlKey: true }, true)).toBeUndefined();
  });
});

describe('moving the range by Alt-drag', () => {
  const rows = ['d', 'c', 'b', 'a', '@base'];
  const state = { frame: 4, layer: 'b', from: 4, through: 6, tracks: ['a', 'b', 'c'] };

  it.each([
    ['a checked track moves every checked track', 'a', 4, ['a', 'b', 'c']],
    ['the active layer alone when unchecked', 'b', 5, ['a', 'b', 'c']],
    ['nothing outside the range', 'a', 7, undefined],
    ['nothing on a row that is neither active nor checked', 'd', 4, undefined],
  ])('grabs %s', (_name, layer, frame, tracks) => {
    expect(gridMoveTracks(state, layer as string, frame as number)).toEqual(tracks);
  });

  it('takes only the active layer when the press is on it and it is not checked', () => {
    expect(gridMoveTracks({ ...state, tracks: ['a'] }, 'b', 4)).toEqual(['b']);
  });

  it.each([
    ['three checked tracks one row up and two frames on', { row: 3, frame: 4 }, { row: 2, frame: 6 }, { destination: 6, destinations: ['b', 'c', 'd'] }],
    ['a release back on the grabbed cell', { row: 3, frame: 4 }, { row: 3, frame: 4 }, undefined],
    ['a row offset past the top', { row: 3, frame: 4 }, { row: 1, frame: 4 }, undefined],
    ['a destination before the first frame', { row: 3, frame: 5 }, { row: 3, frame: 0 }, undefined],
  ])('lands %s', (_name, grabbed, released, target) => {
    expect(gridMoveTarget(rows, state, ['a', 'b', 'c'], grabbed, released)).toEqual(target);
  });
});
