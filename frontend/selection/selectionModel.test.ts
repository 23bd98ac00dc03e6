import { describe, expect, it } from 'vitest';
import type { Layer, Project, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { makeShape } from '../geometry/testShapes';
import { BASE_LAYER_ID } from '../document/symbols';
import {
  clickSelection,
  combineSelection,
  enterableGroup,
  expandToUnits,
  groupShapes,
  hitTestArtwork,
  lassoSelection,
  outsideHitReach,
  selectionModeOf,
  topmostShapeAt,
  shapesInsideBox,
  ungroupShapes,
  type SelectionMode,
} from './selectionModel';

const rect = (id: string, x: number, y: number, groups?: string[], extra: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'rectangle', x, y, width: 10, height: 10, ...(groups ? { groups } : {}), ...extra });

// a and b form group g; c is loose; d and e are in h, d also in the inner group k.
const key: Shape[] = [rect('a', 0, 0, ['g']), rect('b', 20, 0, ['g']), rect('c', 40, 0), rect('d', 60, 0, ['h', 'k']), rect('e', 80, 0, ['h'])];

describe('units of a selection', () => {
  it.each([
    ['a group member at the top level widens to its group', ['a'], [], ['a', 'b']],
    ['a loose shape stays itself', ['c'], [], ['c']],
    ['a nested member widens to its outermost group', ['d'], [], ['d', 'e']],
    ['inside a group a loose member stays itself', ['e'], ['h'], ['e']],
    ['inside a group a nested member widens to the inner group', ['d'], ['h'], ['d']],
    ['shapes outside the scope are dropped', ['a', 'e'], ['h'], ['e']],
  ])('%s', (_name, ids, scope, expected) => {
    expect(expandToUnits(key, ids, scope)).toEqual(expected);
  });

  it.each<[SelectionMode, string[]]>([
    ['replace', ['c', 'd']],
    ['add', ['a', 'c', 'd']],
    ['subtract', ['a']],
    ['intersect', ['c']],
  ])('combines by %s', (mode, expected) => {
    expect(combineSelection(['a', 'c'], ['c', 'd'], mode)).toEqual(expected);
  });

  it.each([
    [{ shiftKey: true, altKey: true }, 'intersect'],
    [{ shiftKey: false, altKey: true }, 'subtract'],
    [{ shiftKey: true, altKey: false }, 'add'],
    [{ shiftKey: false, altKey: false }, 'replace'],
  ])('modifiers %o choose %s', (modifiers, mode) => {
    expect(selectionModeOf(modifiers)).toBe(mode);
  });

  it.each([
    ['a click on a group member selects the whole group', [], 'a', false, [], ['a', 'b']],
    ['after entering the group a click selects only that member', [], 'a', false, ['g'], ['a']],
    ['Shift-click adds the unit', ['c'], 'b', true, [], ['c', 'a', 'b']],
    ['Shift-click on a selected unit removes it', ['a', 'b', 'c'], 'b', true, [], ['c']],
    ['a click on a selected shape keeps the selection', ['a', 'b', 'c'], 'c', false, [], ['a', 'b', 'c']],
    ['Shift-click on a group of which only a part is selected removes the whole group', ['a', 'c'], 'b', true, [], ['c']],
    ['Shift-click elsewhere leaves no part of a group selected', ['d'], 'c', true, [], ['d', 'e', 'c']],
    ['a click on a part of a selected group keeps the whole group', ['a'], 'a', false, [], ['a', 'b']],
  ])('%s', (_name, current, hitId, shift, scope, expected) => {
    const hit = key.find((shape) => shape.id === hitId)!;
    expect(clickSelection(key, current, hit, shift, scope)).toEqual(expected);
  });
});

describe('marquee and lasso', () => {
  it('selects shapes whose four transformed corners lie in the box, widened to units', () => {
    expect(shapesInsideBox(key, { left: -1, top: -1, right: 11, bottom: 11 }, [])).toEqual(['a', 'b']);
    expect(shapesInsideBox(key, { left: 39, top: -1, right: 51, bottom: 11 }, [])).toEqual(['c']);
  });

  it('a box that only partly covers a rotated rectangle does not select it', () => {
    // A 10×10 square turned 45° about its origin reaches x −7.07 and y 14.14.
    const turned = [rect('r', 0, 0, undefined, { rotation: 45 })];
    expect(shapesInsideBox(turned, { left: -1, top: -1, right: 11, bottom: 11 }, [])).toEqual([]);
    expect(shapesInsideBox(turned, { left: -8, top: -1, right: 8, bottom: 15 }, [])).toEqual(['r']);
  });

  const around = (left: number, right: number) => [
    { x: left, y: -5 },
    { x: right, y: -5 },
    { x: right, y: 15 },
    { x: left, y: 15 },
  ];

  it.each<[string, string[], { x: number; y: number }[], SelectionMode, string[]]>([
    ['a lasso with two points selects nothing', ['c'], [{ x: -5, y: -5 }, { x: 100, y: 100 }], 'replace', []],
    ['a lasso replaces the selection with the enclosed units', ['c'], around(-5, 15), 'replace', ['a', 'b']],
    ['a lasso adds', ['c'], around(-5, 15), 'add', ['a', 'b', 'c']],
    ['a lasso subtracts', ['a', 'b', 'c'], around(35, 55), 'subtract', ['a', 'b']],
    ['a lasso intersects', ['a', 'b', 'c'], around(35, 55), 'intersect', ['c']],
    ['a shape crossing the lasso edge is not enclosed', [], around(-5, 5), 'replace', []],
  ])('%s', (_name, current, polygon, mode, expected) => {
    expect(lassoSelection(key, current, polygon, mode, [])).toEqual(expected);
  });

  it('a concave lasso whose notch cuts a box leaves that shape out', () => {
    // A U shape around a (0..10) with its notch reaching down into the box's top edge.
    const u = [
      { x: -5, y: -5 },
      { x: 3, y: -5 },
      { x: 3, y: 5 },
      { x: 7, y: 5 },
      { x: 7, y: -5 },
      { x: 15, y: -5 },
      { x: 15, y: 15 },
      { x: -5, y: 15 },
    ];
    expect(lassoSelection([rect('a', 0, 0)], [], u, 'replace', [])).toEqual([]);
  });
});

describe('groups', () => {
  const ids = (shapes: Shape[]) => shapes.map((shape) => `${shape.id}:${(shape.groups ?? []).join('/')}`);

  it('groups two units under a new group, moved to the topmost member', () => {
    const shapes = [rect('p', 0, 0), rect('x', 0, 0), rect('q', 0, 0)];
    const grouped = groupShapes(shapes, ['p', 'q'], [], 'n')!;
    expect(ids(grouped.shapes)).toEqual(['x:', 'p:n', 'q:n']);
    expect(grouped.selected).toEqual(['p', 'q']);
  });

  it('groups whole units inside an entered group, just below the scope', () => {
    const grouped = groupShapes(key, ['d', 'e'], ['h'], 'n')!;
    expect(ids(grouped.shapes)).toEqual(['a:g', 'b:g', 'c:', 'd:h/n/k', 'e:h/n']);
  });

  const deep = (id: string, depth: number) => rect(id, 0, 0, Array.from({ length: depth }, (_v, i) => `g${i}`));

  it.each<[string, Shape[], string[], string[]]>([
    ['a single unit', key, ['a', 'b'], []],
    ['a scope 32 deep', [deep('s', 32), deep('t', 32)], ['s', 't'], Array.from({ length: 32 }, (_v, i) => `g${i}`)],
    ['a member already 32 deep', [deep('s', 32), rect('t', 0, 0)], ['s', 't'], []],
  ])('grouping %s does nothing', (_name, shapes, selected, scope) => {
    expect(groupShapes(shapes, selected, scope, 'n')).toBeUndefined();
  });

  it('a member 31 deep can still be grouped', () => {
    const grouped = groupShapes([deep('s', 31), rect('t', 0, 0)], ['s', 't'], [], 'n')!;
    expect(grouped.shapes[0].groups).toHaveLength(32);
  });

  it('ungroups the group at the scope depth and drops its group blur', () => {
    const shapes = [rect('a', 0, 0, ['g'], { groupBlur: { group: 'g', radius: 4 } }), rect('b', 0, 0, ['g', 'k']), rect('c', 0, 0)];
    const result = ungroupShapes(shapes, ['a'], [])!;
    expect(ids(result.shapes)).toEqual(['a:', 'b:k', 'c:']);
    expect(result.shapes[0].groupBlur).toBeUndefined();
    expect(result.selected).toEqual(['a', 'b']);
    expect(ungroupShapes(shapes, ['c'], [])).toBeUndefined();
  });

  it.each([
    ['one grouped unit', ['a', 'b'], [], 'g'],
    ['a loose shape', ['c'], [], undefined],
    ['two units', ['a', 'b', 'c'], [], undefined],
    ['the inner group from inside its parent', ['d'], ['h'], 'k'],
  ])('entering with %s', (_name, selected, scope, expected) => {
    expect(enterableGroup(key, selected as string[], scope as string[])).toBe(expected);
  });
});

describe('hitTestArtwork', () => {
  const layer = (id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes }], ...extra });
  const project = (layers: Layer[], extra: Partial<Project> = {}) => ({ layers, ...extra }) as Project;
  const context = { activeLayerId: 'low', frame: 2, scope: [] as string[] };
  const at = { x: 5, y: 5 };

  it.each<[string, Layer[], Partial<Project>, boolean, typeof context, string | undefined]>([
    ['the topmost layer wins', [layer('low', [rect('a', 0, 0)]), layer('top', [rect('b', 0, 0)])], {}, true, context, 'top/b'],
    ['the topmost shape of a layer wins', [layer('low', [rect('a', 0, 0), rect('b', 0, 0)])], {}, true, context, 'low/b'],
    ['hidden layers are skipped', [layer('low', [rect('a', 0, 0)]), layer('top', [rect('b', 0, 0)], { visible: false })], {}, true, context, 'low/a'],
    ['locked layers are skipped when asked', [layer('low', [rect('a', 0, 0)]), layer('top', [rect('b', 0, 0)], { locked: true })], {}, true, context, 'low/a'],
    ['locked layers count otherwise', [layer('low', [rect('a', 0, 0)]), layer('top', [rect('b', 0, 0)], { locked: true })], {}, false, context, 'top/b'],
    ['other layers are skipped inside a group', [layer('low', [rect('a', 0, 0, ['g'])]), layer('top', [rect('b', 0, 0)])], {}, true, { ...context, scope: ['g'] }, 'low/a'],
    ['shapes outside the scope are skipped', [layer('low', [rect('a', 0, 0, ['g']), rect('b', 0, 0)])], {}, true, { ...context, scope: ['g'] }, 'low/a'],
    [
      'a layer inside a live span is skipped',
      [layer('low', [rect('a', 0, 0)]), layer('top', [rect('b', 0, 0)], { liveMotionSpans: [{ start: 0, end: 5 } as never] })],
      {},
      true,
      context,
      'low/a',
    ],
    ['a mask layer other than the current one is skipped', [layer('low', [rect('a', 0, 0)]), layer('mask', [rect('m', 0, 0)])], { layerMasks: [{ maskLayerId: 'mask', layerIds: ['low'] }] }, true, context, 'low/a'],
    [
      'a masked shape outside its mask is not hit',
      [layer('low', [rect('a', 0, 0)]), layer('mask', [rect('m', 100, 100)])],
      { layerMasks: [{ maskLayerId: 'mask', layerIds: ['low'] }] },
      true,
      context,
      undefined,
    ],
    ['a miss answers nothing', [layer('low', [rect('a', 50, 50)])], {}, true, context, undefined],
  ])('%s', (_name, layers, extra, unlockedOnly, hitContext, expected) => {
    const hit = hitTestArtwork(project(layers, extra), hitContext, at, unlockedOnly, 0);
    expect(hit ? `${hit.layer.id}/${hit.shape.id}` : undefined).toBe(expected);
  });

  it.each([
    ['artwork seen through the mask', { x: 5, y: 5 }, 'low/masked'],
    ['artwork the mask hides', { x: 15, y: 15 }, undefined],
    ['the mask layer itself', { x: 5, y: 25 }, undefined],
  ])('a masked symbol is hit on %s only where seen', (_name, point, expected) => {
    // The symbol's artwork covers 0..20; its mask layer covers 0..10 and, below the box of the artwork, 0..10 × 22..30.
    const symbol = {
      id: 'sym',
      name: 'Masked',
      width: 20,
      height: 30,
      shapes: [makeShape({ id: 'art', kind: 'rectangle', x: 0, y: 0, width: 20, height: 20 })],
      timeline: {
        duration: 1,
        keys: [],
        layers: [layer('cover', [rect('c1', 0, 0), makeShape({ id: 'c2', kind: 'rectangle', x: 0, y: 22, width: 10, height: 8 })])],
        layerMasks: [{ maskLayerId: 'cover', layerIds: [BASE_LAYER_ID] }],
      },
    };
    const instance = makeShape({ id: 'masked', kind: 'symbol', symbolId: 'sym', x: 0, y: 0, width: 20, height: 30 });
    const hit = hitTestArtwork(project([layer('low', [instance])], { symbols: [symbol] as never }), context, point, true, 0);
    expect(hit ? `${hit.layer.id}/${hit.shape.id}` : undefined).toBe(expected);
  });

  it('asks for an editable shape when told to', () => {
    const layers = [layer('low', [rect('a', 0, 0), rect('b', 0, 0, ['g'])])];
    expect(hitTestArtwork(project(layers), context, at, true, 0, true)?.shape.id).toBe('a');
    expect(hitTestArtwork(project(layers), context, at, true, 0, false)?.shape.id).toBe('b');
  });
});

describe('the topmost shape of a list under a point', () => {
  // The upper square is stroked 2 wide: the reach extends its stroke's edge.
  const artwork = [rect('under', 0, 0), rect('over', 5, 5, undefined, { strokeWidth: 2 })];
  it.each([
    ['the topmost of two overlapping shapes', { x: 7, y: 7 }, 0, 'over'],
    ['the only shape under the point', { x: 2, y: 2 }, 0, 'under'],
    ['nothing outside all shapes', { x: 30, y: 30 }, 0, undefined],
    ['a stroked shape within the reach', { x: 19, y: 10 }, 3, 'over'],
    ['nothing just beyond the reach', { x: 19.5, y: 10 }, 3, undefined],
    ['nothing near an unstroked shape without reach', { x: 11, y: 2 }, 0, undefined],
    ['nothing at a point that is not finite', { x: Number.NaN, y: 2 }, 3, undefined],
  ])('picks %s', (_name, point, reach, expected) => {
    expect(topmostShapeAt({}, artwork, point, reach, { age: 0 })?.id).toBe(expected);
  });

  it('passes over the shapes it is told to refuse', () => {
    expect(topmostShapeAt({}, artwork, { x: 7, y: 7 }, 0, { age: 0, accepts: (shape) => shape.id !== 'over' })?.id).toBe('under');
  });
});

describe('the cheap rejection before the exact hit test', () => {
  const shapes: Shape[] = [
    rect('plain', 10, 10, undefined, { rotation: 30, strokeWidth: 6 }),
    makeShape({ id: 'oval', kind: 'ellipse', x: 5, y: 5, width: 30, height: 12, transform: [1, 0.4, 0, 1.5] }),
    makeShape({ id: 'line', kind: 'line', x: 0, y: 0, width: 0, height: 0, strokeWidth: 8, points: [{ x: 0, y: 0 }, { x: 30, y: 20 }] }),
    makeShape({
      id: 'curve',
      kind: 'path',
      x: 3,
      y: 4,
      width: 20,
      height: 20,
      strokeWidth: 2,
      points: [],
      nodes: [{ x: 0, y: 0, out: { x: 30, y: -20 } }, { x: 20, y: 20, in: { x: -10, y: 40 } }] as never,
    }),
  ];

  it('never rejects a point that the exact test hits', () => {
    let hits = 0;
    let rejected = 0;
    for (const shape of shapes) {
      for (let x = -30; x <= 60; x += 1.5) {
        for (let y = -30; y <= 60; y += 1.5) {
          const point = { x, y };
          const exact = hitTestShape(shape, point, 4);
          if (exact) hits += 1;
          if (outsideHitReach(shape, point, 4)) {
            rejected += 1;
            expect(exact, `${shape.id} at ${x}, ${y}`).toBe(false);
          }
        }
      }
    }
    // Both sides of the test are exercised.
    expect(hits).toBeGreaterThan(100);
    expect(rejected).toBeGreaterThan(1000);
  });
});
