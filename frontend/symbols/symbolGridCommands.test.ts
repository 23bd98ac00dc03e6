import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { runSymbolGridCommand, type GridEditCommand } from './symbolGridCommands';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

const rect = (id: string, x: number): Shape => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] });

/** Six frames: base keys at 0 and 3, a layer "top" keyed at 0 and 4 (locked when asked). */
const walk = (locked = false): SymbolDefinition => ({
  id: 'walk',
  name: 'Walk',
  width: 40,
  height: 40,
  shapes: [rect('a', 0)],
  timeline: {
    duration: 6,
    keys: [{ frame: 3, shapes: [rect('b', 20)] }],
    layers: [{ id: 'top', name: 'Top', visible: true, locked, keys: [{ frame: 0, shapes: [rect('t', 30)] }, { frame: 4, shapes: [rect('u', 35)] }] }],
  },
});

/** The range 2–4 with the given layer active and tracks checked. */
function open(layer: string, tracks: string[], locked = false) {
  const definition = walk(locked);
  const editor = new SymbolTimelineDraft({ symbols: () => [definition], assets: () => [], validate: () => undefined }, definition);
  editor.setView({ layer, from: 2, through: 4, tracks, frame: 1 });
  return editor;
}

/** Each layer's keys as frame and shape positions; duplicated artwork gets fresh ids. */
const text = (editor: SymbolTimelineDraft) => JSON.stringify([editor.duration, editor.layers.map((layer) => [layer.id, layer.keys.map((key) => [key.frame, key.shapes.map((shape) => shape.x)])])]);

describe('frame grid edit commands', () => {
  it.each<[string, GridEditCommand, string, string[], (editor: SymbolTimelineDraft) => unknown]>([
    ['Duplicate works on the active layer when no tracks are checked', 'duplicate', '@base', [], (e) => e.rangeOperation('duplicate')],
    ['Remove works on the checked tracks when the active layer is among several', 'remove', '@base', ['@base', 'top'], (e) => e.rangeOperation('remove', ['@base', 'top'])],
    ['Clear works on the active layer when it is not among the checked tracks', 'clear', '@base', ['top', 'other'], (e) => e.rangeOperation('clear')],
    ['Clear works on the active layer when only it is checked', 'clear', 'top', ['top'], (e) => e.rangeOperation('clear')],
    ['Cut cuts the checked tracks', 'cut', 'top', ['@base', 'top'], (e) => e.copyRange(true, ['@base', 'top'])],
    ['Copy copies the active layer', 'copy', 'top', [], (e) => e.copyRange(false)],
  ])('%s', (_name, command, layer, tracks, direct) => {
    const viaGrid = open(layer, tracks);
    const expected = open(layer, tracks);
    const before = text(viaGrid);
    runSymbolGridCommand(viaGrid, command);
    if (command !== 'copy') expect(text(viaGrid)).not.toBe(before);
    direct(expected);
    expect(text(viaGrid)).toBe(text(expected));
    expect(viaGrid.lastCopy).toBe(expected.lastCopy);
    expect(viaGrid.canUndo).toBe(expected.canUndo);
  });

  it('does nothing over a locked active layer that is not among checked tracks', () => {
    const editor = open('top', [], true);
    const before = text(editor);
    for (const command of ['clear', 'remove', 'duplicate', 'cut'] as const) runSymbolGridCommand(editor, command);
    expect(text(editor)).toBe(before);
    expect(editor.canUndo).toBe(false);
  });

  it('pastes copied tracks or copied frames after the current frame, and undoes and redoes', () => {
    const tracks = open('top', ['@base', 'top']);
    const tracksExpected = open('top', ['@base', 'top']);
    runSymbolGridCommand(tracks, 'copy');
    tracksExpected.copyRange(false, ['@base', 'top']);
    runSymbolGridCommand(tracks, 'paste');
    tracksExpected.insertCopiedTracks(2);
    expect(text(tracks)).toBe(text(tracksExpected));

    const frames = open('@base', []);
    const framesExpected = open('@base', []);
    const start = text(frames);
    runSymbolGridCommand(frames, 'copy');
    framesExpected.copyRange(false);
    runSymbolGridCommand(frames, 'paste');
    framesExpected.insertCopiedFrames(2);
    const pasted = text(frames);
    expect(pasted).toBe(text(framesExpected));
    expect(pasted).not.toBe(start);
    runSymbolGridCommand(frames, 'undo');
    expect(text(frames)).toBe(start);
    runSymbolGridCommand(frames, 'redo');
    expect(text(frames)).toBe(pasted);
  });
});
