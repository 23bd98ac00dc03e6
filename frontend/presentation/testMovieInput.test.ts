import { describe, expect, it } from 'vitest';
import type { ButtonEntry } from './buttonSamplers';
import { box } from './fixtures/presentationFixtures';
import { TestMovieInput } from './testMovieInput';

const entry = (token: string, x = 0): ButtonEntry => {
  const face = [box(`${token}/face`, '#ff0000', x)];
  return { token, start: 0, end: 10, name: `Button ${token}`, layerId: 'l', shape: box(token, '#000000', x), poses: { up: face, over: face, down: face, hit: face } };
};
const [a, b, c] = [entry('a'), entry('b', 20), entry('c', 40)];

function input(buttons = [a, b, c]): TestMovieInput {
  const state = new TestMovieInput();
  state.update(buttons);
  return state;
}

describe('Test Movie pointer', () => {
  it.each<[string, (state: TestMovieInput) => void, number]>([
    ['press and release on the button', (s) => (s.pointerDown(1, true, a), s.pointerUp(1, a)), 1],
    ['drag off and release', (s) => (s.pointerDown(1, true, a), s.pointerMove(1, undefined), s.pointerUp(1, undefined)), 0],
    ['drag off and back before releasing', (s) => (s.pointerDown(1, true, a), s.pointerMove(1, undefined), s.pointerMove(1, a), s.pointerUp(1, a)), 1],
    ['release over another button', (s) => (s.pointerDown(1, true, a), s.pointerUp(1, b)), 0],
    ['a secondary button press', (s) => (s.pointerDown(1, false, a), s.pointerUp(1, a)), 0],
    ['release of another pointer', (s) => (s.pointerDown(1, true, a), s.pointerUp(2, a)), 0],
    ['cancel before releasing', (s) => (s.pointerDown(1, true, a), s.release(), s.pointerUp(1, a)), 0],
  ])('%s', (_name, run, activations) => {
    const state = input();
    run(state);
    expect(state.activations).toBe(activations);
  });

  it('shows the press as Down only while the pointer is over the pressed button', () => {
    const state = input();
    expect(state.pointerDown(1, true, a)).toBe(true);
    expect([state.hover, state.focused, state.shownPressed()]).toEqual(['a', 'a', 'a']);
    state.pointerMove(2, b);
    expect(state.hover).toBe('a');
    state.pointerMove(1, b);
    expect([state.hover, state.pressed, state.shownPressed()]).toEqual(['b', 'a', null]);
    state.pointerLeave();
    expect(state.hover).toBeNull();
  });
});

describe('Test Movie keys', () => {
  it.each<[string, string | null, string[], string]>([
    ['Left from the first wraps to the last', 'a', ['ArrowLeft'], 'c'],
    ['Right moves to the next', 'a', ['ArrowRight'], 'b'],
    ['Right from the last wraps to the first', 'c', ['ArrowRight'], 'a'],
    ['Right with nothing focused counts from the first', null, ['ArrowRight'], 'b'],
  ])('%s', (_name, focused, keys, expected) => {
    const state = input();
    state.focused = focused;
    for (const key of keys) expect(state.keyDown(key, false)).toBe(true);
    expect(state.focused).toBe(expected);
  });

  it('presses with Space or Enter and activates on the release of the same key', () => {
    const state = input();
    expect(state.keyDown(' ', false)).toBe(true);
    expect([state.pressed, state.focused, state.shownPressed()]).toEqual(['a', 'a', 'a']);
    expect(state.keyDown('Enter', false)).toBe(true);
    expect(state.keyUp('Enter')).toBe(false);
    expect(state.keyUp(' ')).toBe(true);
    expect(state.activations).toBe(1);
    state.keyDown('Enter', true);
    expect(state.pressed).toBeNull();
  });

  it('lets keys through when the frame has no buttons, and activates nothing whose button left', () => {
    const empty = input([]);
    expect(empty.keyDown('Enter', false)).toBe(false);
    const state = input();
    state.keyDown(' ', false);
    state.update([b, c]);
    expect(state.keyUp(' ')).toBe(false);
    expect(state.activations).toBe(0);
  });
});

describe('Test Movie buttons changing', () => {
  it.each<[string, ButtonEntry[], string[], { hover: string | null; pressed: string | null; focused: string | null }]>([
    ['nothing changed', [a, b, c], [], { hover: 'a', pressed: 'a', focused: 'a' }],
    ['the pressed button vanished', [b, c], [], { hover: null, pressed: null, focused: 'b' }],
    ['the pressed button changed shape', [entry('a', 5), b, c], [], { hover: 'a', pressed: null, focused: 'a' }],
    ['the pressed button restarted', [a, b, c], ['a'], { hover: null, pressed: null, focused: 'a' }],
  ])('%s', (_name, next, restarted, expected) => {
    const state = input();
    state.pointerDown(1, true, a);
    state.update(next, restarted);
    expect({ hover: state.hover, pressed: state.pressed, focused: state.focused }).toEqual(expected);
  });

  it('tells the focused button and the activations', () => {
    const state = input();
    expect(state.status()).toBe(
      'Button test: None · Activations: 0. Focus the canvas; Left/Right selects a button, Space/Enter activates. Movies inside button poses run independently; changing the mapped frame restarts them.',
    );
    state.keyDown('ArrowRight', false);
    expect(state.status()).toMatch(/^Button test: Button b · Activations: 0\. /);
  });
});
