import { describe, expect, it } from 'vitest';
import type { Layer, Project, Shape } from '../document/records';
import { scopeComposition, surroundingLevels, surroundingPasses } from './scopeSurroundings';
import { nestedInstanceContext, stageInstanceContext } from './symbolEditContext';

const rect = (id: string): Shape => ({ id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] });
const layer = (id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes }], ...extra });

/** Bottom to top: back, member (masked), art (the instance's layer, masked), mask, top (outlined). */
function stage(masked = true): Project {
  return {
    schemaVersion: 60,
    id: 'doc',
    name: 'Stage',
    width: 320,
    height: 240,
    fps: 24,
    background: '#ffffff',
    duration: 1,
    layers: [
      layer('back', [rect('b1')]),
      layer('member', [rect('m1')]),
      layer('art', [rect('a1'), { ...rect('i'), kind: 'symbol', symbolId: 'box' }, rect('a2')]),
      layer('mask', [rect('k1')]),
      layer('top', [rect('t1')], { outline: true, outlineColor: '#ff00ff' }),
    ],
    assets: [],
    symbols: [{ id: 'box', name: 'Box', width: 10, height: 10, shapes: [rect('s1')] }],
    ...(masked ? { layerMasks: [{ maskLayerId: 'mask', layerIds: ['member', 'art'] }] } : {}),
  };
}

const ids = (items: { shape: Shape; outline: string | null }[] | undefined) => (items ?? []).map((item) => (item.outline ? `${item.shape.id} ${item.outline}` : item.shape.id));

describe('surroundings of an in-place edit on a masked stage', () => {
  const masked = stage();
  const passes = surroundingPasses(stageInstanceContext(masked, 'art', 'i', 0), masked.layerMasks!)!;

  it('walks the stage layers that hold surroundings bottom first, the instance layer among them', () => {
    expect(passes.layers.map((each) => each.id)).toEqual(['back', 'member', 'art', 'mask', 'top']);
    expect(passes.masks).toEqual(masked.layerMasks);
  });

  it.each([
    ['under', 'back', ['b1']],
    ['under', 'member', ['m1']],
    ['under', 'art', ['a1']],
    ['over', 'art', ['a2']],
    ['over', 'mask', ['k1']],
    ['over', 'top', ['t1 #ff00ff']],
    ['under', 'top', []],
  ] as const)('the %s pass holds on %s: %j', (pass, layerId, expected) => {
    expect(ids(passes[pass].get(layerId))).toEqual(expected);
  });

  it("masks both passes with the mask layer's artwork, wherever it lies", () => {
    expect(ids(passes.maskArtwork.get('mask'))).toEqual(['k1']);
  });

  it('a stage without masks keeps its surroundings as they are', () => {
    expect(surroundingPasses(stageInstanceContext(stage(false), 'art', 'i', 0), [])).toBeNull();
  });
});

describe('the scene and the edited artwork composited together', () => {
  /** Bottom to top: back, member and art (masked by mask), free (unmasked), other (masked by cover), cover (mask layer). */
  function scene(instanceLayer: string): Project {
    const base = stage(false);
    const on = (id: string, shapes: Shape[]) => (id === instanceLayer ? [...shapes, { ...rect('i'), kind: 'symbol', symbolId: 'box' } as Shape] : shapes);
    return {
      ...base,
      layers: [
        layer('back', on('back', [rect('b1')])),
        layer('member', on('member', [rect('m1')])),
        layer('mask', on('mask', [rect('k1')])),
        layer('free', on('free', [rect('f1')])),
        layer('other', on('other', [rect('o1')])),
        layer('cover', on('cover', [rect('c1')])),
      ],
      layerMasks: [
        { maskLayerId: 'mask', layerIds: ['back', 'member'] },
        { maskLayerId: 'cover', layerIds: ['other'] },
      ],
    };
  }
  const composed = (instanceLayer: string) => {
    const document = scene(instanceLayer);
    const context = stageInstanceContext(document, instanceLayer, 'i', 0);
    const composition = scopeComposition(surroundingPasses(context, document.layerMasks!)!, instanceLayer, 0.3);
    return {
      layers: composition.layers.map((each) => [each.id, ...ids(each.under), ...(each.artwork ? ['ART'] : []), ...ids(each.over), each.alpha].join(' ')),
      groups: Object.fromEntries(composition.groupAlpha),
    };
  };

  it.each([
    [
      'on a masked layer: one group with its dimmed mask group, clipped by the mask layer',
      'member',
      ['back b1 0.3', 'member m1 ART 0.3', 'mask k1 1', 'free f1 0.3', 'other o1 1', 'cover c1 1'],
      { mask: 1, cover: 0.3 },
    ],
    [
      'on an unmasked layer: between its layer items, every masked group dimmed',
      'free',
      ['back b1 1', 'member m1 1', 'mask k1 1', 'free f1 ART 0.3', 'other o1 1', 'cover c1 1'],
      { mask: 0.3, cover: 0.3 },
    ],
    [
      'on a mask layer: it masks with the layer and shows under its dimmed targets',
      'mask',
      ['back b1 1', 'member m1 1', 'edited artwork ART 1', 'mask k1 ART 1', 'free f1 0.3', 'other o1 1', 'cover c1 1'],
      { mask: 0.3, cover: 0.3 },
    ],
  ])('%s', (_, instanceLayer, layers, groups) => {
    expect(composed(instanceLayer)).toEqual({ layers, groups });
  });
});

describe('the masks of an enclosing symbol timeline over a nested instance', () => {
  /** The symbol "outer" on the stage's art layer: base artwork o1, then "held" (the nested instance n between n1 and n2) masked by "cover", then "top". */
  function nested(stageMasked: boolean): Project {
    const base = stage(stageMasked);
    const outer = {
      id: 'outer',
      name: 'Outer',
      width: 10,
      height: 10,
      shapes: [rect('o1')],
      timeline: {
        duration: 1,
        keys: [],
        layers: [
          layer('held', [rect('n1'), { ...rect('n'), kind: 'symbol', symbolId: 'box' } as Shape, rect('n2')]),
          layer('cover', [rect('c1')]),
          layer('top', [rect('t1')]),
        ],
        layerMasks: [{ maskLayerId: 'cover', layerIds: ['held'] }],
      },
    };
    const art = base.layers.find((each) => each.id === 'art')!;
    art.keys[0].shapes[1] = { ...art.keys[0].shapes[1], symbolId: 'outer' };
    return { ...base, symbols: [...base.symbols!, outer] };
  }
  const levelsOf = (stageMasked: boolean) => {
    const document = nested(stageMasked);
    const context = nestedInstanceContext(stageInstanceContext(document, 'art', 'i', 0), document.symbols![1], 'n', document.symbols!, { layerId: 'held', frame: 0 });
    return surroundingLevels(context, document.layerMasks ?? [])!.map((level) => {
      const composition = scopeComposition(level.passes, level.instanceLayerId, 0.3);
      return {
        layers: composition.layers.map((each) => [each.id, ...ids(each.under), ...(each.artwork ? ['ART'] : []), ...ids(each.over)].join(' ')),
        masks: composition.masks,
      };
    });
  };
  const outerLevel = {
    layers: ['1/@base o1', '1/held n1 ART n2', '1/cover c1', '1/top t1'],
    masks: [{ maskLayerId: '1/cover', layerIds: ['1/held'] }],
  };

  it.each([
    [
      'on a masked stage, inside the stage mask group',
      true,
      [{ layers: ['back b1', 'member m1', 'art a1 ART a2', 'mask k1', 'top t1 #ff00ff'], masks: [{ maskLayerId: 'mask', layerIds: ['member', 'art'] }] }, outerLevel],
    ],
    ['on a stage without masks, the whole stage as one layer around it', false, [{ layers: ['stage b1 m1 a1 ART a2 k1 t1 #ff00ff'], masks: [] }, outerLevel]],
  ])('%s, the instance is composited through the enclosing timeline masks', (_, stageMasked, expected) => {
    expect(levelsOf(stageMasked)).toEqual(expected);
  });
});
