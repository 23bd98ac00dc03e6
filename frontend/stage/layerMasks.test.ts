import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Layer } from '../document/records';
import { effectiveMasks, maskAncestors, maskChains } from './layerMasks';
import { compositeItemBounds, groupDrawingEffects, paintItemBounds, shapeListBounds, type CompositeItem } from './paintItems';

describe('mask chains', () => {
  it.each([
    ['one mask', [{ maskLayerId: 'm', layerIds: ['a', 'b'] }], { m: [{ source: 'm', members: ['a', 'b'] }] }, ['a', 'b']],
    [
      'an outer mask over an inner mask and two more layers',
      [
        { maskLayerId: 'inner', layerIds: ['a'] },
        { maskLayerId: 'outer', layerIds: ['inner', 'b', 'c'] },
      ],
      { outer: [{ source: 'inner', members: ['a'] }, { source: 'outer', members: ['b', 'c'] }] },
      ['a', 'inner', 'b', 'c'],
    ],
    [
      'two separate masks',
      [
        { maskLayerId: 'm1', layerIds: ['a'] },
        { maskLayerId: 'm2', layerIds: ['b'] },
      ],
      { m1: [{ source: 'm1', members: ['a'] }], m2: [{ source: 'm2', members: ['b'] }] },
      ['a', 'b'],
    ],
  ])('%s', (_name, masks, chains, members) => {
    const result = maskChains(masks);
    expect(Object.fromEntries(result.chains)).toEqual(chains);
    expect([...result.members].sort()).toEqual([...members].sort());
  });

  it('lists the mask layers above a layer, innermost first', () => {
    const masks = [
      { maskLayerId: 'inner', layerIds: ['a'] },
      { maskLayerId: 'outer', layerIds: ['inner', 'b'] },
    ];
    expect(maskAncestors(masks, 'a')).toEqual(['inner', 'outer']);
    expect(maskAncestors(masks, 'b')).toEqual(['outer']);
    expect(maskAncestors(masks, 'outer')).toEqual([]);
  });

  it('a mask layer in outline mode stops masking', () => {
    const layer = (id: string, outline = false): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes: [] }], outline });
    const masks = [
      { maskLayerId: 'm1', layerIds: ['a'] },
      { maskLayerId: 'm2', layerIds: ['b'] },
    ];
    expect(effectiveMasks([layer('a'), layer('m1', true), layer('b'), layer('m2')], masks)).toEqual([masks[1]]);
  });
});

describe('group effects', () => {
  const blurred = (id: string, group = 'g', radius = 4) => rectangle(id, { groups: [group], groupBlur: { group, radius } });

  it('two shapes of one blurred group separated by another shape become two composites', () => {
    const list = groupDrawingEffects([blurred('a'), blurred('b'), rectangle('plain'), blurred('c')]);
    expect(list.map((item) => (item.kind === 'masked-symbol' ? (item as CompositeItem).layers[0].items.map((shape) => (shape as { id: string }).id) : (item as { id: string }).id))).toEqual([
      ['a', 'b'],
      'plain',
      ['c'],
    ]);
    expect(list[0]).toMatchObject({ kind: 'masked-symbol', drawingGroup: true, opacity: 1, masks: [], blurRadius: 4 });
  });

  it.each([
    ['another radius', blurred('b', 'g', 5)],
    ['another group', blurred('b', 'h')],
  ])('a shape with %s starts a new composite', (_name, second) => {
    expect(groupDrawingEffects([blurred('a'), second])).toHaveLength(2);
  });

  it('a group effect of a group the shape is not in, or with nothing to do, is no effect', () => {
    const list = [rectangle('a', { groups: ['x'], groupBlur: { group: 'g', radius: 4 } }), rectangle('b', { groups: ['g'], groupBlur: { group: 'g', radius: 0, tint: { color: '#ff0000', amount: 0 } } })];
    expect(groupDrawingEffects(list)).toEqual(list);
  });
});

describe('bounds', () => {
  it('covers the outline and twice the stroke, plus the padding', () => {
    expect(shapeListBounds([rectangle('a', { x: 10, y: 20, width: 30, height: 40, strokeWidth: 1 })], 1)).toEqual({ left: 7, top: 17, right: 43, bottom: 63 });
  });

  it.each([
    ['a blend mode', rectangle('a', { blendMode: 'screen' })],
    ['a blur', rectangle('a', { blurRadius: 2 })],
    ['text', rectangle('a', { kind: 'text' })],
  ])('is unknown with %s', (_name, shape) => {
    expect(shapeListBounds([shape], 0)).toBeNull();
  });

  it('an empty list is unknown', () => {
    expect(shapeListBounds([], 0)).toBeNull();
  });

  it('a blurred composite widens its inner bounds by the radius', () => {
    const item: CompositeItem = { kind: 'masked-symbol', opacity: 1, masks: [], blurRadius: 3, layers: [{ id: 'l', visible: true, items: [rectangle('a', { strokeWidth: 0 })] }] };
    expect(paintItemBounds([item], 0)).toEqual({ left: -3, top: -3, right: 13, bottom: 13 });
    expect(compositeItemBounds(item)).toEqual({ left: 0, top: 0, right: 10, bottom: 10 });
    expect(compositeItemBounds({ ...item, layers: [{ id: 'l', visible: true, items: [item] }] })).toBeNull();
  });
});
