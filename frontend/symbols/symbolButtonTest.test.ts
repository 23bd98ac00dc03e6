import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import {
  ButtonTestState,
  buttonCanvasPoint,
  buttonTestInstruction,
  canTestButtonStates,
  checkButtonStateMapping,
  insideHitArea,
} from './symbolButtonTest';

const square = (id: string, x: number): Shape => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] });

function button(duration: number, buttonStates?: SymbolDefinition['buttonStates']): SymbolDefinition {
  const definition: SymbolDefinition = { id: 'b', name: 'B', width: 50, height: 10, shapes: [square('up', 0)], timeline: { duration, keys: [] } };
  if (duration > 3) definition.timeline!.keys = [{ frame: 3, shapes: [square('hit', 20)] }];
  if (buttonStates) definition.buttonStates = buttonStates;
  return definition;
}

describe('button state mapping', () => {
  it.each<[string, SymbolDefinition, boolean, string | null]>([
    ['3 frames without a mapping', button(3), false, 'Invalid remembered button state mapping.'],
    ['3 frames with a mapping inside', button(3, { up: 0, over: 0, down: 1, hit: 2 }), true, null],
    ['4 frames without a mapping', button(4), true, null],
    ['a mapped frame past the end', button(5, { up: 0, over: 1, down: 2, hit: 5 }), true, 'Invalid remembered button state mapping.'],
  ])('%s', (_name, definition, offered, failure) => {
    expect(canTestButtonStates(definition)).toBe(offered);
    if (failure) expect(() => checkButtonStateMapping(definition)).toThrow(failure);
    else expect(checkButtonStateMapping(definition)).toEqual(definition.buttonStates ?? { up: 0, over: 1, down: 2, hit: 3 });
  });

  it('writes the instruction from the mapping, 1-based', () => {
    expect(buttonTestInstruction({ up: 0, over: 0, down: 1, hit: 2 })).toMatch(/^Frames 1 \/ 1 \/ 2 display Up \/ Over \/ Down\. Frame 3 supplies invisible vector Hit geometry\. /);
  });

  it('maps canvas pixels back to symbol coordinates and tests the Hit frame only', () => {
    const definition = button(4);
    const mapping = checkButtonStateMapping(definition);
    // Scale min(500/50, 290/10) = 10; a canvas shown at half size.
    const point = buttonCanvasPoint(definition, { left: 100, top: 50, width: 270, height: 165 }, 100 + (20 + 250) / 2, 50 + (20 + 50) / 2);
    expect(point).toEqual({ x: 25, y: 5 });
    expect(insideHitArea(definition, mapping, point)).toBe(true);
    expect(insideHitArea(definition, mapping, { x: 5, y: 5 })).toBe(false);
  });
});

describe('button test input', () => {
  const inside = { x: 1, y: 0 };
  const outside = { x: -1, y: 0 };
  const make = () => new ButtonTestState((point) => point.x > 0);

  it.each<[string, (test: ButtonTestState) => void, string, number]>([
    ['hovering', (t) => t.pointerMove(inside), 'over', 0],
    ['press and release inside', (t) => (t.pointerDown(inside), t.pointerUp(inside)), 'over', 1],
    ['holding a press inside', (t) => t.pointerDown(inside), 'down', 0],
    ['a press that starts outside', (t) => (t.pointerDown(outside), t.pointerMove(inside), t.pointerUp(inside)), 'over', 0],
    ['a press dragged out and released outside', (t) => (t.pointerDown(inside), t.pointerMove(outside), t.pointerUp(outside)), 'up', 0],
    ['a press dragged out shows Up', (t) => (t.pointerDown(inside), t.pointerMove(outside)), 'up', 0],
    ['leaving the canvas during a press', (t) => (t.pointerDown(inside), t.pointerLeave(), t.pointerUp(inside)), 'over', 0],
    ['a secondary button press', (t) => (t.pointerDown(inside, false), t.pointerUp(inside)), 'over', 0],
    ['holding Space', (t) => t.keyDown(' '), 'down', 0],
    ['Space with a repeat, released', (t) => (t.keyDown(' '), t.keyDown(' ', true), t.keyUp(' ')), 'up', 1],
    ['Enter pressed and released', (t) => (t.keyDown('Enter'), t.keyUp('Enter')), 'up', 1],
    ['lost focus while holding Space', (t) => (t.keyDown(' '), t.reset(), t.keyUp(' ')), 'up', 0],
  ])('%s', (_name, run, state, activations) => {
    const test = make();
    run(test);
    expect(test.state).toBe(state);
    expect(test.activations).toBe(activations);
  });

  it('shows the state and the count', () => {
    const test = make();
    test.keyDown('Enter');
    expect(test.status).toBe('State: Down · Activations: 0');
  });
});
