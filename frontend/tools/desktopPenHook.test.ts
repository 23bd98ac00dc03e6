import { describe, expect, it } from 'vitest';
import { DesktopPenHook, installDesktopPenHook, isPenReading, PEN_QUEUE_LIMIT, type PenHookEvent, type PenReading } from './desktopPenHook';

interface FakeEvent extends PenHookEvent {
  coalesced?: FakeEvent[];
}

function pointer(type: string, x: number, y: number, extra: Partial<FakeEvent> = {}): FakeEvent {
  const event: FakeEvent = {
    type,
    isTrusted: true,
    pointerType: 'mouse',
    button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1,
    clientX: x,
    clientY: y,
    ...extra,
  };
  event.getCoalescedEvents = () => event.coalesced ?? [];
  return event;
}

function hookAt(start = 1000) {
  const clock = { now: start };
  const hook = new DesktopPenHook(() => clock.now);
  return { hook, clock };
}

describe('the pushed sample', () => {
  const cases: Array<[string, unknown, boolean]> = [
    ['a move with pressure', ['move', 10, 20, 0.4], true],
    ['a move without pressure', ['move', 10, 20, null], true],
    ['a down without pressure', ['down', 10, 20, null], false],
    ['an up without pressure', ['up', 10, 20, null], false],
    ['an eraser down without pressure', ['down', 10, 20, null, 'eraser'], true],
    ['an eraser up without pressure', ['up', 10, 20, null, 'eraser'], true],
    ['pressure 0 and 1', ['down', 0, 0, 0], true],
    ['pressure above 1', ['move', 10, 20, 1.01], false],
    ['negative pressure', ['move', 10, 20, -0.1], false],
    ['pressure as text', ['move', 10, 20, '0.5'], false],
    ['NaN pressure', ['move', 10, 20, Number.NaN], false],
    ['an unknown phase', ['hover', 10, 20, 0.5], false],
    ['an infinite x', ['move', Infinity, 20, 0.5], false],
    ['a y as text', ['move', 10, '20', 0.5], false],
    ['three items', ['move', 10, 20], false],
    ['a fifth item other than "eraser"', ['move', 10, 20, 0.5, 'tip'], false],
    ['six items', ['move', 10, 20, 0.5, 'eraser', 1], false],
    ['not an array', { phase: 'move', x: 10, y: 20, pressure: 0.5 }, false],
    ['a number', 7, false],
    ['undefined', undefined, false],
  ];
  it.each(cases)('%s is queued: %s', (_name, value, queued) => {
    const { hook } = hookAt();
    hook.push(value);
    expect(hook.pending().length).toBe(queued ? 1 : 0);
  });

  it('keeps the eraser mark and the arrival time', () => {
    const { hook } = hookAt(512);
    hook.push(['down', 3, 4, null, 'eraser']);
    expect(hook.pending()).toEqual([{ phase: 'down', x: 3, y: 4, pressure: null, eraser: true, received: 512 }]);
  });
});

describe('the sample queue', () => {
  it('keeps the last 64 of 70 pushed samples', () => {
    const { hook } = hookAt();
    for (let k = 0; k < 70; k += 1) hook.push(['move', k, 0, 0.5]);
    expect(hook.pending().length).toBe(PEN_QUEUE_LIMIT);
    expect(hook.pending()[0].x).toBe(6);
    expect(hook.pending().at(-1)!.x).toBe(69);
  });

  it('is emptied by a down sample and by null', () => {
    const { hook } = hookAt();
    hook.push(['move', 1, 1, 0.5]);
    hook.push(['move', 2, 2, 0.5]);
    hook.push(['down', 5, 5, 0.7]);
    expect(hook.pending().map((sample) => sample.x)).toEqual([5]);
    hook.push(null);
    expect(hook.pending()).toEqual([]);
  });
});

describe('matching events with samples', () => {
  it('treats a mouse press as a pen press with the pressure of a down sample pushed 50 ms earlier', () => {
    const { hook, clock } = hookAt();
    hook.push(['down', 100.8, 99.5, 0.35]);
    clock.now += 50;
    const press = pointer('pointerdown', 100, 100);
    const reading = hook.penReadingOf(press) as PenReading;
    expect(isPenReading(reading)).toBe(true);
    expect(reading).toMatchObject({ type: 'pointerdown', pointerType: 'pen', pressure: 0.35, tiltX: 0, tiltY: 0, twist: 0, missingPressure: false, eraser: false });
    expect(hook.pending()).toEqual([]);
    // Every later reader of the event sees the same reading.
    expect(hook.penReadingOf(press)).toBe(reading);
  });

  it('no longer matches a sample pushed 150 ms earlier', () => {
    const { hook, clock } = hookAt();
    hook.push(['down', 100.8, 99.5, 0.35]);
    clock.now += 150;
    const press = pointer('pointerdown', 100, 100);
    expect(hook.penReadingOf(press)).toBe(press);
    expect(hook.pending()).toEqual([]);
  });

  const unmatched: Array<[string, FakeEvent]> = [
    ['a press of button 2', pointer('pointerdown', 10, 10, { button: 2, buttons: 2 })],
    ['a release of button 2', pointer('pointerup', 10, 10, { button: 2 })],
    ['a move without the left button', pointer('pointermove', 10, 10, { buttons: 0 })],
    ['a move with only the right button', pointer('pointermove', 10, 10, { buttons: 2 })],
    ['an untrusted move', pointer('pointermove', 10, 10, { isTrusted: false })],
    ['a touch move', pointer('pointermove', 10, 10, { pointerType: 'touch' })],
    ['a pen move', pointer('pointermove', 10, 10, { pointerType: 'pen' })],
    ['a move 1.5 pixels away', pointer('pointermove', 11.5, 10)],
    ['a click', pointer('click', 10, 10)],
  ];
  it.each(unmatched)('%s is never matched', (_name, event) => {
    const { hook } = hookAt();
    for (const phase of ['down', 'move', 'up']) hook.push([phase, 10, 10, 0.5]);
    hook.push(['move', 10, 10, 0.5]);
    const before = hook.pending().length;
    expect(hook.penReadingOf(event)).toBe(event);
    expect(hook.pending().length).toBe(before);
  });

  it('matches each phase only with samples of that phase', () => {
    const { hook } = hookAt();
    hook.push(['down', 10, 10, 0.2]);
    hook.push(['move', 10, 10, 0.4]);
    hook.push(['up', 10, 10, 0.6]);
    const up = hook.penReadingOf(pointer('pointerup', 10, 10)) as PenReading;
    const move = hook.penReadingOf(pointer('pointermove', 10, 10)) as PenReading;
    const down = hook.penReadingOf(pointer('pointerdown', 10, 10)) as PenReading;
    expect([down.pressure, move.pressure, up.pressure]).toEqual([0.2, 0.4, 0.6]);
  });

  it('takes the last fitting sample for the event itself and drops older ones only by age', () => {
    const { hook, clock } = hookAt();
    hook.push(['move', 10, 10, 0.1]);
    clock.now += 60;
    hook.push(['move', 10.5, 10, 0.2]);
    hook.push(['move', 30, 30, 0.3]);
    const reading = hook.penReadingOf(pointer('pointermove', 10, 10)) as PenReading;
    expect(reading.pressure).toBe(0.2);
    expect(hook.pending().map((sample) => sample.pressure)).toEqual([0.1, 0.3]);
    clock.now += 50;
    expect(hook.penReadingOf(pointer('pointermove', 10, 10))).not.toHaveProperty('sample');
    expect(hook.pending().map((sample) => sample.pressure)).toEqual([0.3]);
  });

  it('reads a null pressure as 1 marked missing, and keeps the eraser mark', () => {
    const { hook } = hookAt();
    hook.push(['down', 5, 5, null, 'eraser']);
    const press = pointer('pointerdown', 5, 5);
    expect(hook.penReadingOf(press)).toMatchObject({ pressure: 1, missingPressure: true, eraser: true });
    expect(hook.isPenEraser(press)).toBe(true);
    hook.push(['move', 6, 6, null]);
    expect(hook.penReadingOf(pointer('pointermove', 6, 6))).toMatchObject({ pressure: 1, missingPressure: true, eraser: false });
  });
});

describe('the pen eraser', () => {
  const cases: Array<[string, FakeEvent, boolean]> = [
    ['a pen press of button 5', pointer('pointerdown', 0, 0, { pointerType: 'pen', button: 5, buttons: 32 }), true],
    ['a pen move with buttons bit 32', pointer('pointermove', 0, 0, { pointerType: 'pen', buttons: 33 }), true],
    ['a pen tip press', pointer('pointerdown', 0, 0, { pointerType: 'pen' }), false],
    ['a mouse press with nothing pushed', pointer('pointerdown', 0, 0), false],
  ];
  it.each(cases)('%s: %s', (_name, event, eraser) => {
    expect(hookAt().hook.isPenEraser(event)).toBe(eraser);
  });
});

describe('coalesced events', () => {
  it('share the main reading at the main position, match their own samples, and fall back to a reading marked missing', () => {
    const { hook } = hookAt();
    hook.push(['down', 0, 0, 0.1]);
    hook.push(['move', 2, 0, 0.2]);
    hook.push(['move', 6, 0, 0.6]);
    const first = pointer('pointermove', 2, 0);
    const second = pointer('pointermove', 4, 0);
    const last = pointer('pointermove', 6, 0);
    const move = pointer('pointermove', 6, 0, { coalesced: [first, second, last] });
    const events = hook.coalescedPenEvents(move);
    expect(events).toEqual([first, second, last]);
    const main = hook.penReadingOf(move) as PenReading;
    expect(main.pressure).toBe(0.6);
    expect(hook.penReadingOf(last)).toBe(main);
    expect(hook.penReadingOf(first)).toMatchObject({ pressure: 0.2, missingPressure: false });
    expect(hook.penReadingOf(second)).toMatchObject({ pressure: 0.6, missingPressure: true, type: 'pointermove' });
    expect(hook.pending().map((sample) => sample.phase)).toEqual(['down']);
  });

  it('take the first fitting sample for a sub-event', () => {
    const { hook } = hookAt();
    hook.push(['move', 3, 0, 0.3]);
    hook.push(['move', 3.5, 0, 0.35]);
    hook.push(['move', 9, 0, 0.9]);
    const sub = pointer('pointermove', 3, 0);
    const move = pointer('pointermove', 9, 0, { coalesced: [sub, pointer('pointermove', 9, 0)] });
    hook.coalescedPenEvents(move);
    expect(hook.penReadingOf(sub)).toMatchObject({ pressure: 0.3 });
    expect(hook.pending().map((sample) => sample.pressure)).toEqual([0.35]);
  });

  it('are left alone when the main event matched nothing, and stand for the event when there are none', () => {
    const { hook } = hookAt();
    const sub = pointer('pointermove', 3, 0);
    const move = pointer('pointermove', 3, 0, { coalesced: [sub] });
    expect(hook.coalescedPenEvents(move)).toEqual([sub]);
    expect(hook.penReadingOf(sub)).toBe(sub);
    const lone = pointer('pointermove', 3, 0);
    expect(hook.coalescedPenEvents(lone)).toEqual([lone]);
  });
});

describe('the page function', () => {
  it('is installed under __tavrinLinuxPen and feeds the hook', () => {
    const { hook } = hookAt();
    const page: { __tavrinLinuxPen?: (sample: unknown) => void } = {};
    installDesktopPenHook(page, hook);
    expect(page.__tavrinLinuxPen!(['move', 1, 2, 0.5])).toBeUndefined();
    expect(hook.pending().length).toBe(1);
    page.__tavrinLinuxPen!(null);
    expect(hook.pending().length).toBe(0);
  });
});
