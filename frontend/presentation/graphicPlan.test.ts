import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { box, document, instance, layer, nestedFixture, spin, spinButton, symbol } from './fixtures/presentationFixtures';
import { freezeSnapshot } from '../base/plainData';
import { freezeDocument } from '../document/documentValues';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { activeLifetimesAt, compileButtonLifetimes, compileGraphicPlan, createGraphicPlanCache, sampleGraphicPlan, type GraphicPlan } from './graphicPlan';

const spans = (project: Project) => compileButtonLifetimes(compileGraphicPlan(project)).map((lifetime) => [lifetime.path, lifetime.start, lifetime.end]);

/** A root of `duration` frames whose only layer shows a looping graphic of `length` frames holding the button on [from, to). */
function buttonInLoop(duration: number, length: number, from: number, to: number): Project {
  const keys = [{ frame: 0, shapes: from === 0 ? [instance('b', 'btn')] : [] }];
  if (from > 0) keys.push({ frame: from, shapes: [instance('b', 'btn')] });
  if (to < length) keys.push({ frame: to, shapes: [] });
  return document([layer('l', [{ frame: 0, shapes: [instance('g', 'loop', { mode: 'loop', firstFrame: 0 })] }])], [spin(), spinButton(), symbol('loop', length, keys)], duration);
}

describe('graphic plan', () => {
  it('folds graphics into placed leaves with one exposure per timeline level', () => {
    const project = nestedFixture();
    const leaves = sampleGraphicPlan(compileGraphicPlan(project), 7);
    expect(leaves.map((leaf) => [leaf.shape.id, leaf.button, leaf.layerId])).toEqual([
      ['b1', true, 'main'],
      ['mc', false, 'main'],
      ['ob', true, 'main'],
      ['b2', true, 'top'],
    ]);
    const [inGraphic] = sampleGraphicPlan(compileGraphicPlan(project), 13).filter((leaf) => leaf.shape.id === 'g/gb');
    expect(inGraphic.shape).toMatchObject({ x: 20, y: 0, rotation: 0, transform: [1, 0, 0, 1] });
    expect(inGraphic.exposures).toEqual([
      { path: 'main', start: 0, end: 40, duration: 40, frame: 13 },
      { path: 'g/@base', start: 0, end: 5, duration: 10, frame: 3 },
    ]);
  });

  it.each([
    ['an unturned shape', {}],
    ['a scaled shape', { transform: [2, 0, 0, 1] as [number, number, number, number] }],
    ['a turned shape', { rotation: 30 }],
  ])('writes the linear part of the placement of %s as the shape matrix holds it', (_name, fields) => {
    const shape = { ...box('r', '#000000', 3, 4), ...fields };
    const [leaf] = sampleGraphicPlan(compileGraphicPlan(document([layer('l', [{ frame: 0, shapes: [shape] }])], [], 1)), 0);
    const matrix = shapeMatrix(shape);
    expect(leaf.shape.transform).toHaveLength(4);
    leaf.shape.transform!.forEach((value, index) => expect(Object.is(value, matrix[index])).toBe(true));
    expect([leaf.shape.x, leaf.shape.y, leaf.shape.rotation]).toEqual([matrix[4], matrix[5], 0]);
  });

  it('scales a graphic by the instance size over the definition size and multiplies opacity and prefixes groups', () => {
    const inner = symbol('inner', 1, [{ frame: 0, shapes: [box('r', '#000000', 1, 2, 10)] }]);
    inner.shapes[0].groups = ['grp'];
    inner.shapes[0].opacity = 0.5;
    const g = { ...instance('g', 'inner', undefined, 100, 0), width: 20, height: 30, opacity: 0.5 };
    const project = document([layer('l', [{ frame: 0, shapes: [g] }])], [inner], 1);
    const [leaf] = sampleGraphicPlan(compileGraphicPlan(project), 0);
    expect(leaf.shape).toMatchObject({ id: 'g/r', x: 102, y: 6, transform: [2, 0, 0, 3], opacity: 0.25, groups: ['g/grp'] });
  });

  it.each<[string, () => Project, (project: Project) => unknown, string]>([
    ['a missing definition', () => document([layer('l', [{ frame: 0, shapes: [instance('x', 'nowhere')] }])], [], 1), (p) => compileGraphicPlan(p), 'Missing symbol definition.'],
    [
      'a graphic that holds itself',
      () => document([layer('l', [{ frame: 0, shapes: [instance('x', 'self')] }])], [symbol('self', 1, [{ frame: 0, shapes: [instance('again', 'self')] }])], 1),
      (p) => compileGraphicPlan(p),
      'Nested graphic cycle or depth limit.',
    ],
    [
      'graphics nested nine deep',
      () => {
        const chain = Array.from({ length: 9 }, (_, i) => symbol(`s${i}`, 1, [{ frame: 0, shapes: i === 8 ? [box('r', '#000000')] : [instance(`i${i}`, `s${i + 1}`)] }]));
        return document([layer('l', [{ frame: 0, shapes: [instance('top', 's0')] }])], chain, 1);
      },
      (p) => compileGraphicPlan(p),
      'Nested graphic cycle or depth limit.',
    ],
    ['a plan budget of two nodes', () => nestedFixture(), (p) => compileGraphicPlan(p, 2), 'Graphic button plan exceeds its compilation budget.'],
    ['a sample budget of two leaves', () => nestedFixture(), (p) => sampleGraphicPlan(compileGraphicPlan(p), 0, 2), 'Graphic button sample exceeds its frame budget.'],
    ['a lifetime budget shorter than the timeline', () => nestedFixture(), (p) => compileButtonLifetimes(compileGraphicPlan(p), undefined, 30), 'Graphic button lifetimes exceed their compilation budget.'],
  ])('refuses %s', (_name, make, run, message) => {
    const project = make();
    expect(() => run(project)).toThrow(message);
  });

  it.each([
    // One step over the whole timeline: every node of the key once, then each of its frames.
    ['a key of plain shapes and a button', [...Array.from({ length: 40 }, (_, i) => box(`r${i}`, '#000000')), instance('b', 'btn')], 41 + 12],
    // Also the two nodes of the still graphic, entered at each of the steps its key makes: none.
    ['a key with a still graphic among its shapes', [box('r', '#000000'), instance('g', 'still', { mode: 'single', firstFrame: 0 }), instance('b', 'btn')], 3 + 12],
  ])('charges the lifetimes of %s every node and frame, whether it reads them or not', (_name, shapes, charge) => {
    const plan = compileGraphicPlan(document([layer('l', [{ frame: 0, shapes }])], [spin(), spinButton(), symbol('still', 2, [{ frame: 0, shapes: [box('s', '#000000')] }])], 12));
    expect(compileButtonLifetimes(plan, undefined, charge).map((lifetime) => lifetime.path)).toEqual(['b']);
    expect(() => compileButtonLifetimes(plan, undefined, charge - 1)).toThrow('Graphic button lifetimes exceed their compilation budget.');
    // A sample charges every node it visits, the graphic and what it holds included.
    const visited = shapes.length + (shapes.some((shape) => shape.symbolId === 'still') ? 1 : 0);
    expect(sampleGraphicPlan(plan, 0, visited)).toHaveLength(visited - (visited > shapes.length ? 1 : 0));
    expect(() => sampleGraphicPlan(plan, 0, visited - 1)).toThrow('Graphic button sample exceeds its frame budget.');
  });

  it('samples documents that share frozen keys through one plan cache as fresh plans do', () => {
    const nested = freezeDocument(nestedFixture());
    // Each document keeps the stored layers and adds one whose key is new, as the frames of a live movie do.
    const withMoving = (x: number) => freezeSnapshot({ ...nested, layers: [...nested.layers, layer('moving', [{ frame: 0, shapes: [box('m', '#000000', x), instance('mg', 'blink', { mode: 'loop', firstFrame: 0 }, x)] }])] });
    const plans = createGraphicPlanCache();
    const leaves = (plan: GraphicPlan, frame: number) => sampleGraphicPlan(plan, frame).map((leaf) => [leaf.shape, leaf.button, leaf.layerId, leaf.exposures]);
    for (let frame = 0; frame < nested.duration; frame += 1) {
      const project = withMoving(frame);
      expect(leaves(plans(project), frame)).toEqual(leaves(compileGraphicPlan(project), frame));
    }
    expect(plans(withMoving(1)).root.layers[0].keys[0]).toBe(plans(withMoving(2)).root.layers[0].keys[0]);
  });

  it('accepts graphics nested eight deep', () => {
    const chain = Array.from({ length: 8 }, (_, i) => symbol(`s${i}`, 1, [{ frame: 0, shapes: i === 7 ? [box('r', '#000000')] : [instance(`i${i}`, `s${i + 1}`)] }]));
    const project = document([layer('l', [{ frame: 0, shapes: [instance('top', 's0')] }])], chain, 1);
    expect(sampleGraphicPlan(compileGraphicPlan(project), 0).map((leaf) => leaf.shape.id)).toEqual(['top/i0/i1/i2/i3/i4/i5/i6/r']);
  });
});

describe('button lifetimes', () => {
  it.each<[string, () => Project, [string, number, number][]]>([
    ['a button on stage through a looping timeline keeps one lifetime', () => nestedFixture(), [['b1', 0, 40], ['ob', 0, 40]]],
    [
      'a button on keys 0-9 and 20-29 gets two',
      () => document([layer('l', [{ frame: 0, shapes: [instance('b', 'btn')] }, { frame: 10, shapes: [] }, { frame: 20, shapes: [instance('b', 'btn')] }, { frame: 30, shapes: [] }])], [spin(), spinButton()], 40),
      [['b', 0, 10], ['b', 20, 30]],
    ],
    ['a button on frames 5-9 of a looping 10-frame graphic on 40 root frames appears four times', () => buttonInLoop(40, 10, 5, 10), [['g/b', 5, 10], ['g/b', 15, 20], ['g/b', 25, 30], ['g/b', 35, 40]]],
    ['a button on every frame of the graphic keeps one lifetime across its wraps', () => buttonInLoop(40, 10, 0, 10), [['g/b', 0, 40]]],
    ['a button on stage across the loop point is wrapped into one lifetime', () => buttonInLoop(35, 10, 0, 5), [['g/b', 10, 15], ['g/b', 20, 25], ['g/b', 30, 40]]],
  ])('%s', (_name, make, expected) => {
    const project = make();
    expect(spans(project).filter(([path]) => expected.some(([shown]) => shown === path))).toEqual(expected);
  });

  it('keeps one token for every appearance inside a looping graphic', () => {
    const tokens = new Set(compileButtonLifetimes(compileGraphicPlan(buttonInLoop(40, 10, 5, 10))).map((lifetime) => lifetime.id));
    expect([...tokens]).toEqual([JSON.stringify(['l', 'g/b', 'btn', [['l', 0, 40], ['g/@base', 5, 10]]])]);
  });

  it.each([
    [0, [30]],
    [4, [30]],
    [5, []],
    [12, [10]],
    [33, [30]],
  ])('at frame %i a wrapped lifetime counts from its start to the start of the next loop', (frame, starts) => {
    const lifetimes = compileButtonLifetimes(compileGraphicPlan(buttonInLoop(35, 10, 0, 5)));
    expect(activeLifetimesAt(lifetimes, 35, frame).map((lifetime) => lifetime.start)).toEqual(starts);
  });

  it('lists every leaf that passes a filter', () => {
    const movies = compileButtonLifetimes(compileGraphicPlan(nestedFixture()), (leaf) => leaf.shape.symbolId === 'clip');
    expect(movies.map((lifetime) => [lifetime.path, lifetime.start, lifetime.end])).toEqual([['mc', 0, 40]]);
  });
});
