import { describe, expect, it } from 'vitest';
import { placedButtonVisual, readButtonPointerInput, readButtonTarget, readHoverCheckpoint, readPressCheckpoint, retireTargets, transitionPointer, type ButtonTarget, type HoverCheckpoint } from './buttonPointer';

const target = (instanceId: string, lifetime = 1): ButtonTarget => ({ token: `token-${instanceId}`, instanceId, symbolId: 'btn', name: 'Play', lifetime });
const play = target('play');
const stop = target('stop');
const idle: HoverCheckpoint = { version: 1, press: { version: 1, pressed: null }, hover: null };
const input = (type: string, pointerId: number, over: ButtonTarget | null, button = 0) => ({ type, pointerId, button, target: over });

/** Applies the events one after the other and answers every activation and the last checkpoint and visual. */
function playEvents(events: ReturnType<typeof input>[]) {
  let checkpoint: HoverCheckpoint = idle;
  const activations: (string | null)[] = [];
  let visual: unknown = null;
  for (const event of events) {
    const step = transitionPointer(checkpoint, event);
    checkpoint = step.checkpoint;
    activations.push(step.activation?.instanceId ?? null);
    visual = step.visual;
  }
  return { checkpoint, activations, visual };
}

describe('button pointer transitions', () => {
  it('activates a button released over the same exposure it was pressed on', () => {
    const { checkpoint, activations, visual } = playEvents([input('pointermove', 1, play), input('pointerdown', 1, play), input('pointerup', 1, play)]);
    expect(activations).toEqual([null, null, 'play']);
    expect(checkpoint).toEqual({ version: 1, press: { version: 1, pressed: null }, hover: { pointerId: 1, target: play } });
    expect(visual).toEqual({ instanceId: 'play', symbolId: 'btn', lifetime: 1, state: 'over' });
  });

  it('shows down while the pressed button is hovered', () => {
    expect(playEvents([input('pointerdown', 1, play)]).visual).toEqual({ instanceId: 'play', symbolId: 'btn', lifetime: 1, state: 'down' });
  });

  it.each([
    ['released outside any button', [input('pointerdown', 1, play), input('pointerup', 1, null)]],
    ['released over another button', [input('pointerdown', 1, play), input('pointerup', 1, stop)]],
    ['released over a later exposure of the same button', [input('pointerdown', 1, play), input('pointerup', 1, target('play', 2))]],
    ['pressed with the secondary button', [input('pointerdown', 1, play, 2), input('pointerup', 1, play, 2)]],
  ])('ends the press without activation when %s', (_name, events) => {
    const { checkpoint, activations } = playEvents(events);
    expect(activations.every((activation) => activation === null)).toBe(true);
    expect(checkpoint.press.pressed).toBeNull();
  });

  it('clears press and hover on cancel', () => {
    const { checkpoint, activations } = playEvents([input('pointerdown', 1, play), input('pointercancel', 1, play), input('pointerup', 1, play)]);
    expect(activations).toEqual([null, null, null]);
    expect(checkpoint.press.pressed).toBeNull();
    expect(playEvents([input('pointerdown', 1, play), input('pointercancel', 1, null)]).checkpoint).toEqual(idle);
  });

  it('ignores every other pointer while one presses', () => {
    const { checkpoint, activations } = playEvents([
      input('pointerdown', 1, play),
      input('pointermove', 2, stop),
      input('pointerdown', 2, stop),
      input('pointerup', 2, play),
      input('pointerleave', 2, null),
      input('pointercancel', 2, null),
    ]);
    expect(activations.every((activation) => activation === null)).toBe(true);
    expect(checkpoint).toEqual({ version: 1, press: { version: 1, pressed: { pointerId: 1, target: play } }, hover: { pointerId: 1, target: play } });
  });

  it('moves hover to whatever the pointer is over and clears it when that pointer leaves', () => {
    expect(playEvents([input('pointermove', 3, play), input('pointermove', 3, null)]).checkpoint.hover).toBeNull();
    expect(playEvents([input('pointermove', 3, play), input('pointerleave', 4, null)]).checkpoint.hover).toEqual({ pointerId: 3, target: play });
    expect(playEvents([input('pointermove', 3, play), input('pointerleave', 3, null)]).checkpoint.hover).toBeNull();
  });

  it('gives a placed button up, over or down by the hover and the press of its own token', () => {
    const pressed: HoverCheckpoint = { version: 1, press: { version: 1, pressed: { pointerId: 1, target: play } }, hover: { pointerId: 1, target: play } };
    const pressedElsewhere: HoverCheckpoint = { ...pressed, hover: { pointerId: 1, target: stop } };
    expect([placedButtonVisual(idle, play.token), placedButtonVisual(pressed, play.token), placedButtonVisual(pressedElsewhere, stop.token), placedButtonVisual(pressedElsewhere, play.token)]).toEqual([
      'up',
      'down',
      'over',
      'up',
    ]);
  });

  it('retires targets of buttons no longer shown or hidden', () => {
    const held: HoverCheckpoint = { version: 1, press: { version: 1, pressed: { pointerId: 1, target: play } }, hover: { pointerId: 1, target: play } };
    expect(retireTargets(held, () => true, new Set())).toEqual(held);
    expect(retireTargets(held, () => false, new Set())).toEqual(idle);
    expect(retireTargets(held, () => true, new Set([play.token]))).toEqual(idle);
  });
});

describe('button checkpoint readers', () => {
  const hold = { pointerId: 1, target: play };
  it.each([
    ['a target without a lifetime', () => readButtonTarget({ ...play, lifetime: 0 }), 'Invalid button target.'],
    ['a target with an extra field', () => readButtonTarget({ ...play, extra: 1 }), 'Invalid button target.'],
    ['a press of another version', () => readPressCheckpoint({ version: 2, pressed: null }), 'Invalid button press checkpoint.'],
    ['a press with a negative pointer', () => readPressCheckpoint({ version: 1, pressed: { pointerId: -1, target: play } }), 'Invalid button press checkpoint.'],
    ['a press without its target', () => readPressCheckpoint({ version: 1, pressed: { pointerId: 1, target: null } }), 'A pressed button requires a target.'],
    ['a hover without its press', () => readHoverCheckpoint({ version: 1, hover: null }), 'Invalid button hover checkpoint.'],
    ['a hover without its target', () => readHoverCheckpoint({ version: 1, press: { version: 1, pressed: null }, hover: { pointerId: 1 } }), 'A hovered button requires a target.'],
    ['a hover by another pointer than the press', () => readHoverCheckpoint({ version: 1, press: { version: 1, pressed: hold }, hover: { pointerId: 2, target: play } }), 'A pressed pointer owns button hover.'],
    ['an unknown event type', () => readButtonPointerInput(input('click', 1, play)), 'Invalid button hover input.'],
    ['a button number of 32', () => readButtonPointerInput(input('pointerdown', 1, play, 32)), 'Invalid button hover input.'],
    ['a move in the press step', () => readButtonPointerInput(input('pointermove', 1, play), true), 'Invalid button pointer input.'],
    ['an input without a target field', () => readButtonPointerInput({ type: 'pointerdown', pointerId: 1, button: 0 }), 'Invalid button hover input.'],
  ])('refuses %s', (_name, read, message) => {
    expect(read).toThrow(message);
  });

  it('answers fresh copies of valid checkpoints', () => {
    const value = { version: 1, press: { version: 1, pressed: hold }, hover: hold };
    const copy = readHoverCheckpoint(value);
    expect(copy).toEqual(value);
    expect(copy.press.pressed!.target).not.toBe(play);
  });
});
