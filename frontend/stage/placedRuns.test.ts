import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { box, document, instance, layer, movie, spin, spinButton, symbol } from '../presentation/fixtures/presentationFixtures';
import { frameArtwork } from './frameArtwork';
import type { PaintItem } from './paintItems';
import { freezeDocument } from '../document/documentValues';
import { InstanceRun, layerItemsWithRuns } from './placedRuns';

/** A two-pose movie clip of plain squares, a masked clip and a graphic nesting a movie clip, placed under one instance each. */
function runFixture(): Project {
  const squares = (prefix: string, shift: number) => [box(`${prefix}1`, '#aa3344', shift, 0, 3), box(`${prefix}2`, '#3344aa', 3 + shift, 1, 3)];
  const plain = symbol('plain', 4, [{ frame: 0, shapes: squares('a', 0) }, { frame: 2, shapes: squares('b', 1) }]);
  const masked = symbol('masked', 1, [{ frame: 0, shapes: squares('m', 0) }], { timeline: { duration: 1, keys: [], layerMasks: [{ maskLayerId: 'x', layerIds: [] }] } });
  const nesting = symbol('nesting', 1, [{ frame: 0, shapes: [instance('inner', 'spin', movie())] }]);
  const shapes: Shape[] = [
    box('r', '#00ff00', 0, 40, 5),
    instance('clip', 'plain', movie(), 10, 10),
    { ...instance('tinted', 'plain', movie(1), 30, 10), instanceBlend: 'multiply' },
    instance('scaled', 'plain', movie(3), 50, 10),
    instance('button', 'btn', undefined, 0, 60),
    instance('masked', 'masked', movie(), 20, 60),
    instance('nesting', 'nesting', { mode: 'loop', firstFrame: 0 }, 40, 60),
    instance('graphic', 'plain', { mode: 'loop', firstFrame: 1 }, 60, 60),
  ];
  shapes[3] = { ...shapes[3], width: 20, rotation: 30, opacity: 0.5 };
  return document([layer('art', [{ frame: 0, shapes }])], [plain, masked, nesting, spin(), spinButton()], 8);
}

const clocks = { 'art/clip/plain': 2, 'art/tinted/plain': 1, 'art/scaled/plain': 3 };

describe('instances kept whole in the retained paint list', () => {
  it.each([
    ['an editable document', runFixture()],
    ['a frozen document', freezeDocument(runFixture())],
  ])('keeps root instances drawn as plain shapes as runs whose shapes are the expanded frame, in %s', (_, project) => {
    for (const frame of [0, 3, 5]) {
      const items = layerItemsWithRuns(project, project.layers[0], frame, clocks);
      const runs = items.filter((item) => item instanceof InstanceRun).map((run) => (run as InstanceRun).instance.id);
      // Blend modes, buttons, masks and nested symbols leave their instance expanded.
      expect(runs).toEqual(['clip', 'scaled', 'graphic']);
      const flat = items.flatMap((item): readonly PaintItem[] => (item instanceof InstanceRun ? item.shapes() : [item]));
      const expanded: PaintItem[] = [];
      frameArtwork(project, frame, clocks, expanded);
      expect(flat).toEqual(expanded);
    }
  });

  it('tells a run equal to the next frame\'s while its instance and shown key hold', () => {
    const project = runFixture();
    const run = (frame: number, tick: number) => layerItemsWithRuns(project, project.layers[0], frame, { 'art/clip/plain': tick }).find((item) => item instanceof InstanceRun) as InstanceRun;
    const first = run(0, 0);
    expect(first.sameAs(run(1, 1))).toBe(true);
    expect(first.sameAs(run(1, 2))).toBe(false);
    // The same definitions and key lists under a moved instance.
    const key = project.layers[0].keys[0];
    const shapes = key.shapes.map((shape) => (shape.id === 'clip' ? { ...shape, x: shape.x + 1 } : shape));
    const moved = { ...project, layers: [{ ...project.layers[0], keys: [{ ...key, shapes }] }] };
    expect(first.sameAs(layerItemsWithRuns({ ...project }, project.layers[0], 0, {}).find((item) => item instanceof InstanceRun) as InstanceRun)).toBe(true);
    const movedRun = layerItemsWithRuns(moved, moved.layers[0], 0, {}).find((item) => item instanceof InstanceRun) as InstanceRun;
    expect(first.sameAs(movedRun)).toBe(false);
  });
});
