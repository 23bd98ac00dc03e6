import { describe, expect, it } from 'vitest';
import type { LayerMask, Shape } from '../document/records';
import type { ButtonEntry } from '../presentation/buttonSamplers';
import { box } from '../presentation/fixtures/presentationFixtures';
import { pickMaskedButton, type PickLayer } from './maskedButtonPick';

/** A button on `layerId` whose Hit pose is a 100 × 20 bar at the top of the stage. */
function button(token: string, layerId: string): ButtonEntry {
  const bar: Shape = { ...box(`${token}-hit`, '#000000'), width: 100, height: 20 };
  return { token, start: 0, end: 10, name: token, layerId, shape: box(token, '#000000'), poses: { up: [bar], over: [bar], down: [bar], hit: [bar] } };
}

/** Layers bottom first: "under" (unmasked), "content" masked by "mask", and "mask" masked in turn by "outer". */
function layers({ maskVisible = true, outerWidth = 100 }: { maskVisible?: boolean; outerWidth?: number } = {}): PickLayer[] {
  return [
    { layerId: 'under', visible: true, shapes: [] },
    { layerId: 'content', visible: true, shapes: [] },
    { layerId: 'mask', visible: maskVisible, shapes: [{ ...box('window', '#ffffff'), width: 50, height: 20 }] },
    { layerId: 'outer', visible: true, shapes: [{ ...box('frame', '#ffffff'), width: outerWidth, height: 20 }] },
  ];
}

const single: LayerMask[] = [{ maskLayerId: 'mask', layerIds: ['content'] }];
const chained: LayerMask[] = [...single, { maskLayerId: 'outer', layerIds: ['mask'] }];

describe('pickMaskedButton', () => {
  it('picks a masked button only where its masks let it be seen', () => {
    const buttons = [button('below', 'under'), button('masked', 'content'), button('source', 'mask')];
    const cases: [name: string, view: PickLayer[], masks: LayerMask[], x: number, picked: string | undefined][] = [
      ['inside the mask', layers(), single, 10, 'masked'],
      ['outside the mask: the button below', layers(), single, 70, 'below'],
      ['a hidden mask shows nothing of its layers', layers({ maskVisible: false }), single, 10, 'below'],
      ['inside both masks of a chain', layers(), chained, 10, 'masked'],
      ['outside the outer mask of a chain', layers({ outerWidth: 5 }), chained, 10, 'below'],
      ['without masks the topmost Hit pose', layers(), [], 70, 'source'],
    ];
    for (const [name, view, masks, x, picked] of cases) {
      expect(pickMaskedButton(buttons, view, masks, { x, y: 10 })?.token, name).toBe(picked);
    }
  });

  it('never picks a button drawn on a mask layer', () => {
    expect(pickMaskedButton([button('source', 'mask')], layers(), single, { x: 10, y: 10 })).toBeUndefined();
  });
});
