import { describe, expect, it } from 'vitest';
import { EMPTY_BUTTONS, type ButtonTarget } from './buttonPointer';
import { admitRun, emptyHistory } from './previewHistory';
import { cancelPress, capturedKey, capturesPointer, deliveredPointer, derivePress, nextQueued, pointerData, pressPointer, pressSentence, resolveTargets, type QueuedInput } from './previewPointers';

const go: ButtonTarget = { token: 't-go', instanceId: 'go-shape', symbolId: 'btn', name: 'Go', lifetime: 1 };
const sample = (type: string, clientX: number, clientY: number, pointerId = 1) => ({
  type, clientX, clientY, pointerId, pointerType: 'mouse', button: type === 'pointermove' ? -1 : 0, buttons: 0, pressure: 0, tiltX: 0, tiltY: 0, altKey: false, ctrlKey: true, metaKey: false, shiftKey: false,
});
const pointer = (type: string, x: number, y: number, image = 1, targeted = true): QueuedInput => ({ device: 'pointer', data: { ...pointerData(sample(type, x, y), { left: 0, top: 0, width: 100, height: 100 }, { width: 100, height: 100 }) }, image, targeted });
const key: QueuedInput = { device: 'key', data: { type: 'keydown', key: 'a' } };

describe('capturing pointers on the preview image', () => {
  it.each([
    ['pointerdown', false, true],
    ['pointerup', false, true],
    ['pointercancel', false, true],
    ['pointermove', false, false],
    ['pointerleave', false, false],
    ['pointermove', true, true],
    ['pointerleave', true, true],
    ['pointerover', true, false],
    ['wheel', true, false],
  ])('%s with hover capture %s is recorded: %s', (type, hover, recorded) => {
    expect(capturesPointer(type, hover)).toBe(recorded);
  });

  it('records the pointer fields in document units of the shown image', () => {
    const data = pointerData(sample('pointerdown', 60, 45), { left: 10, top: 20, width: 100, height: 50 }, { width: 200, height: 100 });
    expect(data).toEqual({ type: 'pointerdown', x: 100, y: 50, pointerId: 1, pointerType: 'mouse', button: 0, buttons: 0, pressure: 0, tiltX: 0, tiltY: 0, altKey: false, ctrlKey: true, metaKey: false, shiftKey: false });
  });
});

describe('the queue of captured input', () => {
  it.each([
    [[], undefined, 'No captured input is queued.'],
    [[key], 'pointer', 'No captured input is queued.'],
    [[key, pointer('pointerdown', 1, 1)], 'pointer', 'Deliver the oldest captured input first, or explicitly clear it.'],
    [[pointer('pointerdown', 1, 1), key], 'key', 'Deliver the oldest captured input first, or explicitly clear it.'],
  ] as [QueuedInput[], QueuedInput['device'] | undefined, string][])('refuses to deliver out of arrival order (%#)', (queue, device, refusal) => {
    expect(() => nextQueued(queue, device)).toThrow(refusal);
  });

  it('answers the oldest entry of any device, or of the device asked for when it is the oldest', () => {
    const queue = [pointer('pointerdown', 1, 1), key];
    expect(nextQueued(queue)).toBe(queue[0]);
    expect(nextQueued(queue, 'pointer')).toBe(queue[0]);
  });
});

describe('capturing keys', () => {
  const press = (key: string, code = 'KeyA') => ({ type: 'keydown', key, code, altKey: false, ctrlKey: false, metaKey: true, shiftKey: false });
  const keys = (count: number) => Array.from({ length: count }, () => key);
  it.each<[string, QueuedInput[], ReturnType<typeof press>, QueuedInput | string]>([
    ['a key records its type, names and modifiers', [], press('a'), { device: 'key', data: press('a') }],
    ['the 64th key still fits', keys(63), press('a'), { device: 'key', data: press('a') }],
    ['queued pointers leave room for keys', Array.from({ length: 64 }, () => pointer('pointerdown', 1, 1)), press('a'), { device: 'key', data: press('a') }],
    ['a full keyboard queue stops capture', keys(64), press('a'), 'Keyboard queue is full (64 events). Capture stopped; deliver or clear queued keys.'],
    ['a key name above 128 units stops capture', [], press('x'.repeat(129)), 'Unsupported keyboard key/code length. Capture stopped.'],
    ['a code above 128 units stops capture', [], press('a', 'K'.repeat(129)), 'Unsupported keyboard key/code length. Capture stopped.'],
  ])('%s', (_case, queue, event, expected) => {
    expect(capturedKey(queue, { ...event, repeat: true } as ReturnType<typeof press>)).toEqual(expected);
  });
});

describe('button targets of captured pointers', () => {
  const shown = (id: number) => () => ({ id, frame: 2, tick: 7, scene: 'scene' });

  it('looks up every pointer captured against the displayed image in one query, so a release keeps its target after the press ran', async () => {
    const queue = [pointer('pointerdown', 10, 10), pointer('pointerup', 80, 80), pointer('pointerdown', 5, 5, 0), pointer('pointermove', 1, 1, 1, false)];
    const asked: unknown[] = [];
    await resolveTargets(queue, queue[0], shown(1), async (scene, points) => {
      asked.push([scene, points]);
      return { frame: 2, tick: 7, targets: [go, null] };
    });
    expect(asked).toEqual([['scene', [{ x: 10, y: 10 }, { x: 80, y: 80 }]]]);
    expect(deliveredPointer(queue[1] as Extract<QueuedInput, { device: 'pointer' }>)).toMatchObject({ type: 'pointerup', buttonTarget: null, targetFrame: 2, targetTick: 7 });
    expect(deliveredPointer(queue[0] as Extract<QueuedInput, { device: 'pointer' }>).buttonTarget).toEqual(go);
    // Already known targets and pointers captured without targeting need no query.
    await resolveTargets(queue, queue[1], shown(5), () => Promise.reject(new Error('asked again')));
    await resolveTargets(queue, queue[3], shown(5), () => Promise.reject(new Error('asked again')));
    expect(deliveredPointer(queue[3] as Extract<QueuedInput, { device: 'pointer' }>)).not.toHaveProperty('buttonTarget');
  });

  it.each([
    ['captured against an older image', 1, () => 2, { frame: 2, tick: 7 }, 'Captured pointer target is stale. Clear queued pointers and capture against the current artwork.'],
    ['the image changed during the lookup', 1, (calls: number) => (calls > 1 ? 2 : 1), { frame: 2, tick: 7 }, 'Captured pointer target changed during lookup.'],
    ['the answer is of another tick', 1, () => 1, { frame: 2, tick: 8 }, 'Captured pointer target changed during lookup.'],
  ])('refuses a pointer when %s', async (_, image, idAt, answer, refusal) => {
    const queue = [pointer('pointerdown', 10, 10, image)];
    let calls = 0;
    const current = () => ({ id: idAt(++calls), frame: 2, tick: 7, scene: 'scene' });
    await expect(resolveTargets(queue, queue[0], current, async () => ({ ...answer, targets: [go] }))).rejects.toThrow(refusal);
    expect(() => deliveredPointer(queue[0] as Extract<QueuedInput, { device: 'pointer' }>)).toThrow('Captured pointer target is stale.');
  });
});

describe('the press state of direct buttons', () => {
  const at = (type: string, target: ButtonTarget | null, pointerId = 1) => ({ type, pointerId, button: 0, buttonTarget: target });

  it('adds the activation to a release over the pressed button and answers the host-button pointer', () => {
    const down = pressPointer(EMPTY_BUTTONS, at('pointerdown', go));
    expect(pressSentence(down.press)).toBe('Pressed: Go (pointer 1, lifetime 1)');
    expect(down.data.buttonActivation).toBeNull();
    expect(down.pointer).toEqual({ type: 'pointerdown', pointerId: 1, button: 0, target: go });
    const up = pressPointer(down.press, at('pointerup', go));
    expect(up.data.buttonActivation).toEqual(go);
    expect(pressSentence(up.press)).toBe('No button press active.');
    // Without targeting the pointer presses nothing.
    expect(pressPointer(EMPTY_BUTTONS, { type: 'pointerdown', pointerId: 1, button: 0 }).press).toEqual(EMPTY_BUTTONS);
  });

  it('cancels a held press with a pointer cancel of its pointer and refuses when none is held', () => {
    const held = pressPointer(EMPTY_BUTTONS, at('pointerdown', go, 4)).press;
    const cancel = cancelPress(held);
    expect(cancel).toMatchObject({ type: 'pointercancel', pointerId: 4 });
    expect(pressPointer(held, cancel).press).toEqual(EMPTY_BUTTONS);
    expect(() => cancelPress(EMPTY_BUTTONS)).toThrow('No button press is active.');
  });

  /** A retained history of pointers delivered through the press state. */
  function retained(inputs: Record<string, unknown>[]) {
    let press = EMPTY_BUTTONS;
    const history = { events: [] as { tick: number; data: Record<string, unknown> }[], hostButtons: [] as { tick: number; pointer: unknown }[] };
    inputs.forEach((input, tick) => {
      const step = pressPointer(press, input);
      press = step.press;
      history.events.push({ tick, data: step.data });
      history.hostButtons.push({ tick, pointer: step.pointer });
    });
    return { history, press };
  }

  it('re-derives the press state from the retained pointers', () => {
    const { history, press } = retained([at('pointerdown', go), at('pointerup', go), at('pointerdown', go)]);
    expect(derivePress(history, press)).toEqual(press);
    expect(pressSentence(derivePress(history))).toBe('Pressed: Go (pointer 1, lifetime 1)');
  });

  it.each([
    ['a recorded activation differs', (history: ReturnType<typeof retained>['history']) => (history.events[1].data.buttonActivation = null), 'Button activation history differs.'],
    ['a pointer has no event at its tick', (history: ReturnType<typeof retained>['history']) => (history.events[1].tick = 9), 'Button activation history differs.'],
    ['the kept press state differs', (history: ReturnType<typeof retained>['history']) => history.hostButtons.pop(), 'Button press replay differs.'],
  ])('refuses a history where %s', (_, spoil, refusal) => {
    const { history, press } = retained([at('pointerdown', go), at('pointerup', go), at('pointerdown', go)]);
    spoil(history);
    expect(() => derivePress(history, press)).toThrow(refusal);
  });

  it('counts host-button pointers in the retained input budget', () => {
    const big = { tick: 0, pointer: { padding: 'x'.repeat(200_000) } };
    const history = { ...emptyHistory(), hostButtons: [big] };
    expect(() => admitRun(history, 1, 0, 0, [{ data: { padding: 'y'.repeat(70_000) } }], false)).toThrow('Retained input history exceeds 10000 events or 256 KiB. Reset to continue.');
    expect(() => admitRun(emptyHistory(), 1, 0, 0, [{ data: { padding: 'y'.repeat(70_000) } }], false, [big])).toThrow('Retained input history exceeds 10000 events or 256 KiB. Reset to continue.');
    expect(() => admitRun(history, 1, 0, 0, [{ data: {} }], false)).not.toThrow();
  });
});
