import { describe, expect, it } from 'vitest';
import {
  DEFAULT_MODE,
  DEFAULT_SELECTION_DRAFTS,
  pivotReadout,
  proposalLine,
  selectionReadout,
  switchIsOn,
  switchMode,
  tickUnit,
  type ModeSwitch,
  type SelectionModeState,
} from './selectionSetModel';

const a = { layerId: 'a', shapeId: 'p' };
const b = { layerId: 'b', shapeId: 'q' };
const stranger = { layerId: 'c', shapeId: 'r' };
const choices = [a, b];

describe('ticking sampled units', () => {
  it.each<[string, (typeof a)[], typeof a, boolean, (typeof a)[]]>([
    ['ticks in ticking order', [b], a, true, [b, a]],
    ['unticks the unit', [a, b], a, false, [b]],
    ['ticks a unit once', [a], a, true, [a]],
    ['ignores a unit outside the set', [a], stranger, true, [a]],
    ['unticking an unticked unit changes nothing', [b], a, false, [b]],
  ])('%s', (_name, ticked, unit, on, expected) => {
    expect(tickUnit(ticked, choices, unit, on)).toEqual(expected);
  });
});

describe('the one transform mode', () => {
  const skewDragging: SelectionModeState = { mode: 'skew', drag: true, author: true };
  it.each<[string, SelectionModeState, ModeSwitch, boolean, SelectionModeState]>([
    ['move is the default', DEFAULT_MODE, 'moveDrag', false, { mode: 'move', drag: false, author: false }],
    ['a mode switched on turns the others off with their options', skewDragging, 'scale', true, { mode: 'scale', drag: false, author: false }],
    ['switching the mode off returns to the move', skewDragging, 'skew', false, { mode: 'move', drag: false, author: false }],
    ['the move drag switch leaves another mode', skewDragging, 'moveDrag', true, { mode: 'move', drag: true, author: false }],
    ['the move authoring keeps the move drag', { mode: 'move', drag: true, author: false }, 'moveAuthor', true, { mode: 'move', drag: true, author: true }],
    ['switching off another mode changes nothing', skewDragging, 'rotation', false, skewDragging],
  ])('%s', (_name, state, key, on, expected) => {
    expect(switchMode(state, key, on)).toEqual(expected);
  });

  it('shows exactly the switches of the state as on', () => {
    const on = (state: SelectionModeState) => (['skew', 'scale', 'rotation', 'moveDrag', 'moveAuthor'] as ModeSwitch[]).filter((key) => switchIsOn(state, key));
    expect(on({ mode: 'rotation', drag: true, author: true })).toEqual(['rotation']);
    expect(on({ mode: 'move', drag: true, author: true })).toEqual(['moveDrag', 'moveAuthor']);
    expect(on(DEFAULT_MODE)).toEqual([]);
  });
});

describe('the panel lines', () => {
  it.each([
    ['skew', { skewAxis: 'y' as const, skewDegrees: 12.5 }, 'Proposed selection skew · Y · 12.5°'],
    ['scale', { scaleX: 150, scaleY: 80 }, 'Proposed selection scale · 150%, 80%'],
    ['rotation', { rotation: -45 }, 'Proposed selection rotation · -45°'],
    ['move', { offsetX: 10, offsetY: -4 }, 'Proposed selection translation · 10, -4'],
  ] as const)('a %s proposal', (mode, drafts, line) => {
    expect(proposalLine(mode, { ...DEFAULT_SELECTION_DRAFTS, ...drafts })).toBe(line);
  });

  it('reads units, tracks and members, and the pivot with two decimals', () => {
    const track = (layerId: string, shapeIds: string[]) => ({ layerId, spanId: 's', start: 0, end: 10, frame: 5, shapeIds });
    const selection = { frame: 5, revision: 0, units: [], tracks: [track('a', ['p', 'g1', 'g2']), track('b', ['q'])] };
    selection.units.length = 3;
    expect(selectionReadout(selection)).toBe('3 units · 2 tracks · 4 artwork members');
    expect(pivotReadout({ x: 55, y: -1.005 })).toBe('Original pivot · 55.00, -1.00');
  });
});
