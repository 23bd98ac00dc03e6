import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { createRememberedButtonTest, createRememberedSymbolPlayback } from './rememberedSymbolCapture';

const rect = (id: string, size: number): Shape => ({ id, kind: 'rectangle', x: 0, y: 0, width: size, height: size, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] });

/** Up, Over and Down each draw one square; the Hit frame covers the top-left quarter. */
const knob: SymbolDefinition = {
  id: 'knob',
  name: 'Knob',
  width: 40,
  height: 40,
  shapes: [rect('up', 40)],
  buttonStates: { up: 0, over: 1, down: 2, hit: 3 },
  timeline: { duration: 4, keys: [{ frame: 1, shapes: [rect('over', 40)] }, { frame: 2, shapes: [rect('down', 40)] }, { frame: 3, shapes: [rect('hit', 20)] }] },
};
const read = (definition = knob) => () => ({ definition, symbols: [definition] });

describe('remembered button test', () => {
  it('samples the display frame of each state and tests points against the frozen Hit artwork', async () => {
    const test = await createRememberedButtonTest(read(), 24);
    expect(test.mapping).toEqual(knob.buttonStates);
    expect((['up', 'over', 'down'] as const).map((state) => [test.sample(state, 0).frame, test.sample(state, 0).shapes.map((shape) => shape.id)])).toEqual([
      [0, ['preview/up']],
      [1, ['preview/over']],
      [2, ['preview/down']],
    ]);
    expect([test.contains({ x: 5, y: 5 }), test.contains({ x: 30, y: 30 })]).toEqual([true, false]);
    expect(test.hitArtwork().map((shape) => shape.id)).toEqual(['preview/hit']);
  });

  it.each([
    ['a non-finite Hit point', (test: Awaited<ReturnType<typeof createRememberedButtonTest>>) => test.contains({ x: Number.NaN, y: 0 }), 'Invalid remembered button Hit point.'],
    ['an unknown state', (test: Awaited<ReturnType<typeof createRememberedButtonTest>>) => test.sample('hit' as 'up', 0), 'Choose a button display state and finite nonnegative time.'],
    ['a negative time', (test: Awaited<ReturnType<typeof createRememberedButtonTest>>) => test.sample('up', -1), 'Choose a button display state and finite nonnegative time.'],
  ])('refuses %s', async (_name, call, message) => {
    const test = await createRememberedButtonTest(read(), 24);
    expect(() => call(test)).toThrow(message);
  });

  it('fails every call once disposed, and whenever the source check fails', async () => {
    const test = await createRememberedButtonTest(read(), 24);
    test.dispose();
    expect(() => test.sample('up', 0)).toThrow('Remembered symbol capture is disposed.');
    let changed = false;
    const checked = await createRememberedButtonTest(read(), 24, {
      validate: () => {
        if (changed) throw new Error('Button test source changed. Close and reopen the test.');
      },
    });
    changed = true;
    expect(() => checked.contains({ x: 1, y: 1 })).toThrow('Button test source changed. Close and reopen the test.');
  });

  it.each([
    ['a frame rate outside 1 to 120', read(), 0, 'Invalid remembered symbol playback frame rate.'],
    ['a three-frame symbol without a saved mapping', read({ ...knob, buttonStates: undefined, timeline: { duration: 3, keys: [] } }), 24, 'Invalid remembered button state mapping.'],
  ])('refuses %s before evaluating', async (_name, reader, fps, message) => {
    await expect(createRememberedButtonTest(reader, fps)).rejects.toThrow(message);
  });
});

describe('remembered symbol playback', () => {
  it('samples the frames of its range and stops after an abort', async () => {
    const controller = new AbortController();
    const playback = await createRememberedSymbolPlayback(read(), 24, 1, 2, { signal: controller.signal });
    expect(playback.sample(2, 0).map((shape) => shape.id)).toEqual(['preview/down']);
    controller.abort();
    expect(() => playback.sample(1, 0)).toThrow();
  });
});
