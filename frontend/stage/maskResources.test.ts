import { describe, expect, it } from 'vitest';
import { freezeSnapshot, freezeSnapshotList } from '../base/plainData';
import type { Shape } from '../document/records';
import { box } from '../presentation/fixtures/presentationFixtures';
import { resourceShapes } from './maskResources';

const text = (id: string): Shape => ({ ...box(id, '#000000'), kind: 'text', text: { content: id, font: 'sans-serif', size: 12 } } as Shape);
const bitmap = (id: string): Shape => ({ ...box(id, '#000000'), bitmap: { assetId: 'a', x: 0, y: 0, width: 4, height: 4 } });

describe('resourceShapes', () => {
  it('finds the text and bitmap shapes in order, also in lists made from a known list', () => {
    let list = freezeSnapshot(Array.from({ length: 200 }, (_, index) => (index === 10 ? text('t10') : index === 150 ? bitmap('b150') : box(`r${index}`, '#123456'))));
    expect(resourceShapes(list).map((shape) => shape.id)).toEqual(['t10', 'b150']);
    // Each list is made from the last one: a resource shape replaced by a plain one, a plain one by resource shapes.
    const steps: [at: number, shape: Shape, ids: string[]][] = [
      [10, box('r10', '#123456'), ['b150']],
      [5, text('t5'), ['t5', 'b150']],
      [199, bitmap('b199'), ['t5', 'b150', 'b199']],
      [150, bitmap('b150x'), ['t5', 'b150x', 'b199']],
    ];
    for (const [at, shape, ids] of steps) {
      list = freezeSnapshotList(list.map((each, index) => (index === at ? shape : each)), list);
      expect(resourceShapes(list).map((each) => each.id)).toEqual(ids);
      expect(resourceShapes(list)).toEqual(list.filter((each) => each.kind === 'text' || each.bitmap));
    }
  });
});
