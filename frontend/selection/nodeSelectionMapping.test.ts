import { describe, expect, it } from 'vitest';
import type { ContourPoint, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { captureNodeSelection, captureNodeSets, mapNodeSelection, mapNodeSets } from './nodeSelectionMapping';

const stroke = (id: string, nodes: ContourPoint[], fields: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'bezier', nodes, fillEnabled: false, strokeWidth: 2, stroke: '#112233', ...fields });

const original = stroke('old', [{ x: 0, y: 0 }, { x: 50, y: 0, in: { x: 40, y: 0 }, out: { x: 60, y: 0 } }, { x: 100, y: 0 }]);

describe('carrying picked anchors across replaced shapes', () => {
  it('finds the anchors and the picked handle again on the replacement, whose vertices were renumbered', () => {
    const captured = captureNodeSelection(original, { indices: [1, 2], picked: { index: 1, part: 'out' } })!;
    // The normalisation split the path: the replacement starts with a new anchor and sits in its own frame.
    const replacement = stroke('new', [{ x: -20, y: 0 }, { x: 0, y: 0 }, { x: 30, y: 0, in: { x: 20, y: 0 }, out: { x: 40, y: 0 } }, { x: 80, y: 0 }], { x: 20 });
    const other = stroke('other', [{ x: 50, y: 0 }, { x: 100, y: 0 }], { stroke: '#ff0000' });
    expect(mapNodeSelection(captured, [other, replacement])).toEqual({ shapeId: 'new', indices: [2, 3], picked: { index: 2, part: 'out' } });
  });

  it.each([
    ['an anchor moved within the tolerance', 1e-4, 'new'],
    ['an anchor moved beyond it', 1e-2, null],
  ])('matches %s', (_name, offset, expected) => {
    const captured = captureNodeSelection(original, { indices: [2] })!;
    const moved = stroke('new', [{ x: 0, y: 0 }, { x: 100 + offset, y: 0 }]);
    expect(mapNodeSelection(captured, [moved])?.shapeId ?? null).toBe(expected);
  });

  it('matches only shapes of the same paint', () => {
    const captured = captureNodeSelection(original, { indices: [0] })!;
    expect(mapNodeSelection(captured, [{ ...original, id: 'wider', strokeWidth: 3 }])).toBeNull();
  });

  it('captures nothing when the picked index no longer exists', () => {
    expect(captureNodeSelection(original, { indices: [0], picked: { index: 7, part: 'anchor' } })).toBeUndefined();
  });

  it('maps the node sets of several shapes, focused on the first one’s match', () => {
    const second = stroke('second', [{ x: 0, y: 50 }, { x: 100, y: 50 }]);
    const records = captureNodeSets([original, second], { shapeId: 'second', indices: [1], more: [{ shapeId: 'old', indices: [0] }] });
    const merged = [stroke('m1', [{ x: 0, y: 0 }, { x: 100, y: 0 }]), stroke('m2', [{ x: 100, y: 50 }, { x: 0, y: 50 }])];
    expect(mapNodeSets(records, merged)).toEqual({ shapeId: 'm2', indices: [0], more: [{ shapeId: 'm1', indices: [0] }] });
  });
});
