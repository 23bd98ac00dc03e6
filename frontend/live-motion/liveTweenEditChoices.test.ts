import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { liveEditRows } from './liveTweenEdit';
import { endShapes, groupRouteEntries, initialEditChoices, stageGuides } from './liveTweenEditChoices';

const openPath = (id: string): Shape => rectangle(id, { kind: 'path', points: [{ x: 0, y: 0 }, { x: 50, y: 10 }] });
const bezier = (id: string, closed: boolean): Shape => rectangle(id, { kind: 'bezier', closed, nodes: [{ x: 0, y: 0 }, { x: 20, y: 5 }] });

/**
 * "Walk" (layer-1) holds rectangle r, open path p and a closed and an open Bezier curve at frame 0, and r alone at 10;
 * "Guides" (layer-2) holds open path g from frame 4. Walk's spans are the given ones.
 */
function project(spans: LiveMotionSpan[] = []): Project {
  const document = minimalProject();
  document.layers[0].name = 'Walk';
  document.layers[0].keys = [
    { frame: 0, shapes: [rectangle('r'), openPath('p'), bezier('c', true), bezier('b', false)] },
    { frame: 10, shapes: [rectangle('r', { x: 100 })] },
  ];
  document.layers[0].liveMotionSpans = spans;
  document.layers[1].name = 'Guides';
  document.layers[1].keys = [{ frame: 4, shapes: [openPath('g')] }];
  return document;
}

const span = (extra: Partial<LiveMotionSpan> = {}): LiveMotionSpan => ({ id: 's', start: 0, end: 10, ease: 'linear', ...extra });

describe('stage guides', () => {
  it('lists each open path and open Bezier curve of the keys shown at the frame, named by layer, kind, position and key frame', () => {
    expect(stageGuides(project(), 6)).toEqual([
      { layerId: 'layer-1', frame: 0, shapeId: 'p', name: 'Walk · path 2 · frame 1' },
      { layerId: 'layer-1', frame: 0, shapeId: 'b', name: 'Walk · bezier 4 · frame 1' },
      { layerId: 'layer-2', frame: 4, shapeId: 'g', name: 'Guides · path 1 · frame 5' },
    ]);
    expect(stageGuides(project(), 10)).toEqual([{ layerId: 'layer-2', frame: 4, shapeId: 'g', name: 'Guides · path 1 · frame 5' }]);
  });
});

describe('initial edit choices', () => {
  const custom = { kind: 'cubic' as const, x1: 0.2, y1: 0, x2: 0.8, y2: 1 };
  const cases: { name: string; spans: LiveMotionSpan[]; at?: number; track?: string; expected: Record<string, unknown> }[] = [
    {
      name: 'no recipe: nothing selected and linear easing',
      spans: [],
      expected: { selected: [], ease: 'linear', opacityEase: 'linear', paintEase: 'linear', cubic: { startX: 0, startY: 0, endX: 0, endY: 0 }, guide: null },
    },
    {
      name: 'the recipe on the active track is picked and its easing fills every easing field',
      spans: [span({ ease: 'in', opacityEase: 'out' })],
      expected: { selected: [0], ease: 'in', opacityEase: 'out', paintEase: 'in', trajectory: 'keep', easeOn: false },
    },
    {
      name: 'a recipe on another track is still picked when the active track has none',
      spans: [span({ ease: 'out' })],
      track: 'layer-2',
      expected: { selected: [0], ease: 'out' },
    },
    {
      name: 'a single cubic fills the cubic fields and its flags',
      spans: [span({ path: { startX: 1, startY: 2, endX: 3, endY: 4, distance: true } })],
      expected: { cubic: { startX: 1, startY: 2, endX: 3, endY: 4 }, distance: true, tangent: false },
    },
    {
      name: 'a route with waypoints leaves the cubic fields at zero',
      spans: [span({ path: { startX: 1, startY: 2, endX: 3, endY: 4, tangent: true, waypoints: [{ x: 5, y: 5 }] } })],
      expected: { cubic: { startX: 0, startY: 0, endX: 0, endY: 0 }, distance: false, tangent: false },
    },
    {
      name: 'a linked guide shown at the frame is chosen with its offset and tangent setting',
      spans: [span({ guide: { layerId: 'layer-2', frame: 4, shapeId: 'g', offset: { x: -3, y: 2.5 }, tangent: true } })],
      at: 5,
      expected: { guide: { layerId: 'layer-2', frame: 4, shapeId: 'g' }, guideOffset: { x: '-3', y: '2.5' }, guideTangent: true },
    },
    {
      name: 'a linked guide not shown at the frame is not chosen; its offset still fills the fields',
      spans: [span({ guide: { layerId: 'layer-1', frame: 0, shapeId: 'p', offset: { x: 7, y: 0 } } })],
      at: 10,
      expected: { guide: null, guideOffset: { x: '7', y: '0' }, guideTangent: false },
    },
  ];
  it.each(cases)('$name', ({ spans, at, track, expected }) => {
    const snapshot = project(spans);
    const choices = initialEditChoices(snapshot, liveEditRows(snapshot), at ?? 0, track ?? 'layer-1');
    expect(choices).toMatchObject(expected);
    expect(choices).toMatchObject({ include: { graphics: false, movies: false, nested: false, groups: false }, removeAll: false, route: null, gradient: null, keys: {}, intervals: {} });
  });

  it('copies a custom easing so that editing the choice leaves the recipe untouched', () => {
    const snapshot = project([span({ ease: { ...custom } })]);
    const choices = initialEditChoices(snapshot, liveEditRows(snapshot), 0, 'layer-1');
    expect(choices.ease).toEqual(custom);
    expect(choices.ease).not.toBe(snapshot.layers[0].liveMotionSpans![0].ease);
    expect(choices.opacityEase).not.toBe(choices.ease);
  });
});

describe('group route entries', () => {
  it('lists the outer group of each start-key shape and each group with a stored route, for grouped recipes only', () => {
    const snapshot = project([span({ id: 'plain' })]);
    snapshot.layers[1].name = 'Pair';
    snapshot.layers[1].keys = [
      { frame: 0, shapes: [rectangle('a', { groups: ['g', 'outer'] }), rectangle('b', { groups: ['g'] }), rectangle('c')] },
      { frame: 6, shapes: [rectangle('a', { groups: ['g', 'outer'] })] },
    ];
    snapshot.layers[1].liveMotionSpans = [
      span({
        id: 'grouped',
        start: 0,
        end: 6,
        rotation: { direction: 'shortest', turns: 0, rigidGroups: true },
        groupPaths: [{ groupId: 'h', composition: 'additive', path: { startX: 0, startY: 0, endX: 1, endY: 1 } }],
      }),
    ];
    expect(groupRouteEntries(snapshot, liveEditRows(snapshot))).toEqual([
      { row: 1, groupId: 'g', text: 'Pair: g (frames 1 to 7)' },
      { row: 1, groupId: 'h', text: 'Pair: h (frames 1 to 7)' },
    ]);
  });
});

describe('end shapes', () => {
  it('answers the single shape of each endpoint key, and nothing for a key of several shapes', () => {
    const snapshot = project([span()]);
    const [row] = liveEditRows(snapshot);
    const [start, end] = endShapes(snapshot, row);
    expect(start).toBeUndefined();
    expect(end).toMatchObject({ id: 'r', x: 100 });
    snapshot.layers[0].keys[0].shapes = [rectangle('r')];
    expect(endShapes(snapshot, row)[0]).toMatchObject({ id: 'r', x: 0 });
  });
});
