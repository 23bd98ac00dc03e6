import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { liveEditRows, type KeyProperty } from './liveTweenEdit';
import {
  finiteOf,
  intervalEase,
  keyEditorValue,
  keyFrameWithin,
  offeredKeyProperties,
  routeTimingOffered,
  shownKeyValue,
  wholeNumberOf,
  wholeTurnsOf,
} from './editLiveTweenDialogModel';

const span = (extra: Partial<LiveMotionSpan> = {}): LiveMotionSpan => ({ id: 's', start: 4, end: 10, ease: 'linear', ...extra });

/** Layer 1 moves rectangle r from frame 4 to 10 under the given span. */
function project(recipe: LiveMotionSpan): Project {
  const document = minimalProject();
  document.layers[0].keys = [
    { frame: 4, shapes: [rectangle('r')] },
    { frame: 10, shapes: [rectangle('r', { x: 100 })] },
  ];
  document.layers[0].liveMotionSpans = [recipe];
  return document;
}

describe('the key tracks a single recipe offers', () => {
  const offered = (recipe: LiveMotionSpan) => {
    const document = project(recipe);
    return offeredKeyProperties(document, liveEditRows(document)[0]).map((info) => info.property);
  };
  const path = { startX: 0, startY: 0, endX: 0, endY: 0 };
  it.each<[string, Partial<LiveMotionSpan>, KeyProperty[], KeyProperty[]]>([
    ['a plain recipe offers positions, rotation and both colours', {}, ['x', 'y', 'rotation', 'stroke', 'fill'], []],
    ['a path takes the positions', { path: { ...path } as LiveMotionSpan['path'] }, ['rotation'], ['x', 'y']],
    ['a path followed by heading also takes rotation', { path: { ...path, tangent: true } as LiveMotionSpan['path'] }, [], ['x', 'y', 'rotation']],
    ['symbol continuity takes both colours', { symbolContinuity: 'graphics' }, ['x', 'rotation'], ['stroke', 'fill']],
  ])('%s', (_, extra, present, absent) => {
    const properties = offered(span(extra));
    for (const property of present) expect(properties).toContain(property);
    for (const property of absent) expect(properties).not.toContain(property);
  });
});

// The span covers 1-based frames 5–11; a key frame lies strictly between its first and last frames.
it.each([
  ['inside, after the first frame', 7, 7],
  ['at the last frame a key may take', 10, 10],
  ['at the first frame', 5, 6],
  ['past the end', 11, 6],
])('a key frame %s (%s) becomes %s when the action changes', (_, frame, kept) => {
  expect(keyFrameWithin(span(), frame)).toBe(kept);
});

it.each<[string, string, number | undefined, number | undefined, number | undefined]>([
  // text, finite, whole, whole turns
  ['12', '12', 12, 12, 12],
  ['-2.5', '-2.5', -2.5, undefined, undefined],
  ['-3', '-3', -3, -3, undefined],
  ['blank', ' ', undefined, undefined, undefined],
  ['not a number', 'x1', undefined, undefined, undefined],
  ['infinite', 'Infinity', undefined, undefined, undefined],
])('typed %s is taken as finite %s, whole %s, turns %s', (_, text, finite, whole, turns) => {
  expect([finiteOf(text), wholeNumberOf(text), wholeTurnsOf(text)]).toEqual([finite, whole, turns]);
});

describe('picking an interval', () => {
  const cubic = { kind: 'cubic' as const, x1: 0.2, y1: 0, x2: 0.8, y2: 1 };
  it.each([
    ['a stored interval brings its saved easing', 3, cubic],
    ['an interval without saved easing starts linear', 6, 'linear'],
    ['no interval starts linear', -1, 'linear'],
  ])('%s', (_, offset, ease) => {
    expect(intervalEase([3, 6], [cubic], offset)).toEqual(ease);
  });
  it('copies a saved curve instead of sharing it', () => {
    expect(intervalEase([3], [cubic], 3)).not.toBe(cubic);
  });
});

it.each<[KeyProperty, boolean, { value?: number; color?: string }, string, string]>([
  ['opacity', false, { value: 0.25 }, '25', '25%'],
  ['rotation', false, { value: 90 }, '90', '90°'],
  ['x', false, { value: 12 }, '12', '12'],
  ['fill', true, { color: '#ff0000' }, '#ff0000', '#ff0000'],
])('a stored %s key is edited and listed in its unit', (property, color, key, edited, shown) => {
  expect([keyEditorValue(property, color, key), shownKeyValue(property, color, key)]).toEqual([edited, shown]);
});

describe('group route timing', () => {
  const waypoints = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 1, y: 1 }] };
  const routes = (path: object, extra: object = {}) => ({ groupPaths: [{ groupId: 'g', path }], ...extra }) as unknown as Partial<LiveMotionSpan>;
  it.each<[string, Partial<LiveMotionSpan>, boolean]>([
    ['a frame-timed waypoint route is offered', routes(waypoints), true],
    ['a distance-timed route is not', routes({ ...waypoints, distance: true }), false],
    ['a route without waypoints is not', routes({ ...waypoints, waypoints: [] }), false],
    ['a span with a shared path is not', routes(waypoints, { path: { startX: 0, startY: 0, endX: 0, endY: 0 } }), false],
  ])('%s', (_, extra, offered) => {
    const rows = liveEditRows(project(span(extra)));
    const route = { row: 0, groupId: 'g', action: 'keep' as const, controls: { startX: 0, startY: 0, endX: 0, endY: 0 }, ease: 'linear' as const };
    expect(routeTimingOffered(rows, route)).toBe(offered);
    expect(routeTimingOffered(rows, null)).toBe(false);
  });
});
