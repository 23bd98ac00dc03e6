import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { shownTweenItems, type TweenRouteSubject } from './tweenRouteOverlay';

const square = (id: string, x: number) => ({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] });

/** Layer "ink": a and b tweened over 0–4 and again over 4–8; layer "other" holds c, still. */
function project(visible = true): Project {
  return {
    id: 'p', name: 'p', width: 100, height: 100, fps: 24, background: '#ffffff', duration: 12,
    layers: [
      {
        id: 'ink', name: 'Ink', visible, locked: false,
        keys: [0, 4, 8].map((frame) => ({ frame, shapes: [square('a', frame * 10), square('b', frame * 10 + 20)] })),
        liveMotionSpans: [
          { id: 'first', start: 0, end: 4, ease: 'linear' },
          { id: 'second', start: 4, end: 8, ease: 'linear' },
        ],
      },
      { id: 'other', name: 'Other', visible: true, locked: false, keys: [{ frame: 0, shapes: [square('c', 0)] }] },
    ],
  } as unknown as Project;
}

const remembered: TweenRouteSubject = { layerId: 'ink', shapeIds: ['b'] };

describe('the tween artwork whose route the stage shows', () => {
  it.each([
    ['selected on the start key', 0, ['a'], null, [['first', 'a']]],
    ['selected on the end key', 8, ['b'], null, [['second', 'b']]],
    ['selected on the key two spans share', 4, ['a'], null, [['first', 'a'], ['second', 'a']]],
    ['selected past the spans', 10, ['a'], null, []],
    ['not tweened', 0, ['c'], null, []],
    ['between keys, remembered', 2, [], remembered, [['first', 'b']]],
    ['between keys, nothing remembered', 2, [], null, []],
    ['on a key, remembered only', 4, [], remembered, []],
  ] as const)('%s', (_name, frame, selection, subject, expected) => {
    const items = shownTweenItems(project(), 'ink', frame, selection, subject);
    expect(items.map((item) => [item.spanId, item.shapeId])).toEqual(expected);
  });

  it('shows nothing for a hidden layer or a subject remembered on another layer', () => {
    expect(shownTweenItems(project(false), 'ink', 0, ['a'], null)).toEqual([]);
    expect(shownTweenItems(project(), 'ink', 2, [], { layerId: 'other', shapeIds: ['a'] })).toEqual([]);
  });
});
