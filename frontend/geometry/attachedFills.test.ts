import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { ContourPoint, Shape } from '../document/records';
import { linkAttachedFills } from './attachedFills';

const bezier = (id: string, nodes: ContourPoint[], extra: Partial<Shape> = {}): Shape => ({ ...rectangle(id, { kind: 'bezier', drawingMode: 'merge', ...extra }), nodes });

/** Lines "top" and "left" meeting at (0, 0), and the square "fill" whose edges run along them. */
const items = (fillMode: 'merge' | 'object' = 'merge'): Shape[] => [
  bezier('top', [{ x: 0, y: 0 }, { x: 100, y: 0 }]),
  bezier('left', [{ x: 0, y: 0 }, { x: 0, y: 100 }]),
  bezier('fill', [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }], { closed: true, strokeWidth: 0, drawingMode: fillMode }),
];

describe('fills attached to edited lines', () => {
  it('moves the fill anchors that lay on the line to the line’s new anchors', () => {
    const link = linkAttachedFills(items(), ['top']);
    expect(link.ids).toEqual(['fill']);
    const [fill] = link.prepare([bezier('top', [{ x: 0, y: 0 }, { x: 100, y: -20, in: { x: 80, y: -20 } }])]);
    expect(fill.nodes).toEqual([{ x: 0, y: 0 }, { x: 100, y: -20 }, { x: 100, y: 100 }, { x: 0, y: 100 }]);
  });

  it('leaves object-mode artwork out', () => {
    expect(linkAttachedFills(items('object'), ['top']).ids).toEqual([]);
  });

  it.each<[string, string[], Shape[], string]>([
    ['a line that lost a node', ['top'], [bezier('top', [{ x: 0, y: 0 }])], 'Attached line topology changed.'],
    ['a line missing from the edit', ['top'], [], 'Attached line changed.'],
    [
      'two lines moving a shared anchor apart',
      ['top', 'left'],
      [bezier('top', [{ x: 1, y: 0 }, { x: 100, y: 0 }]), bezier('left', [{ x: 0, y: 1 }, { x: 0, y: 100 }])],
      'Attached boundary edits disagree.',
    ],
  ])('refuses %s', (_name, lineIds, edited, message) => {
    expect(() => linkAttachedFills(items(), lineIds).prepare(edited)).toThrow(message);
  });
});
