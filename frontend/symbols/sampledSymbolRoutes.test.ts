import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { MotionPath } from '../document/motionPath';
import type { Layer, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import { GROUP_PIVOT_UNCHANGED, captureSampledSymbol, type SampledSymbolCapture } from './sampledSymbol';
import {
  CUBIC_WAYPOINT_DATA,
  NO_WAYPOINT_PATH,
  ROUTE_ORBIT,
  ROUTE_ROWS,
  WAYPOINT_NUMBER,
  checkRouteRules,
  groupPivotHelp,
  groupPivotTarget,
  type RouteTargetKind,
} from './sampledSymbolRoutes';

const layer = (id: string, at: (dx: number) => Shape[]): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes: at(0) }, { frame: 8, shapes: at(80) }] });

/**
 * Three tracks moving 80 units right over frames 0–8, remembered; frame 4 lies inside. "@base" holds "a" on a saved
 * waypoint path through (40, 30); "curve" holds "c" on a cubic path; "pair" holds the group "g" (members "g1" at
 * y 20 and "g2" 10 to its right, with saved pivots, by default both 5 units into each) on `pairPath`, straight by default.
 */
function routeSymbol(pairPath?: MotionPath, pivots: [{ x: number; y: number }, { x: number; y: number }] = [{ x: 5, y: 5 }, { x: 5, y: 5 }]): SymbolDefinition {
  const pair = (dx: number) => [rectangle('g1', { x: dx, y: 20, groups: ['g'], pivot: pivots[0] }), rectangle('g2', { x: dx + 10, y: 20, groups: ['g'], pivot: pivots[1] })];
  let definition: SymbolDefinition = {
    id: 'routes',
    name: 'Routes',
    width: 100,
    height: 50,
    shapes: [rectangle('a')],
    timeline: { duration: 12, keys: [{ frame: 8, shapes: [rectangle('a', { x: 80 })] }], layers: [layer('curve', (dx) => [rectangle('c', { x: dx, y: 40 })]), layer('pair', pair)] },
  };
  definition = editSymbolRememberedMotion(definition, ['@base', 'curve'], 0, 8, 'create', { options: { affine: true } });
  definition = editSymbolRememberedMotion(definition, ['pair'], 0, 8, 'create', { options: { affine: true, pivots: true } });
  const path = (ids: string[], value: MotionPath) => (definition = editSymbolRememberedMotion(definition, ids, 0, 8, 'path', { path: value }));
  path(['@base'], { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 40, y: 30 }] });
  path(['curve'], { startX: 10, startY: -20, endX: -10, endY: 20 });
  if (pairPath) path(['pair'], pairPath);
  return definition;
}

function sample(definition = routeSymbol()): SampledSymbolCapture {
  const source = { definition, symbols: [definition], revision: 0, frame: 4 };
  return captureSampledSymbol(() => source);
}

const spanPath = (definition: SymbolDefinition, layerId: string) => symbolLayers(definition).find((entry) => entry.id === layerId)!.motionSpans![0].path;

/** Chooses a row's target on the pick and prepares the drafts through it, as an editor does. */
function prepare(capture: SampledSymbolCapture, kind: RouteTargetKind, pick: [string, string], drafts: Record<string, number>, index?: number) {
  const row = ROUTE_ROWS[kind];
  const target = { ...row.resolve(capture, { layerId: pick[0], shapeId: pick[1] }, { index }), ref: { index } };
  if (!row.changes(target, drafts)) throw new Error(row.refused);
  return row.prepare(capture, target, drafts);
}

describe('route rules', () => {
  const waypoints = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 1, y: 2 }] };
  const cubic = { startX: 1, startY: 2, endX: 3, endY: 4 };
  it.each<[string, 'waypoint' | 'trajectory', 'root' | 'group', { path?: MotionPath; rotation?: object }, string | undefined]>([
    ['a waypoint editor on a saved waypoint path', 'waypoint', 'root', { path: waypoints }, undefined],
    ['a waypoint editor on a cubic path', 'waypoint', 'group', { path: cubic }, NO_WAYPOINT_PATH],
    ['a waypoint editor on a straight span', 'waypoint', 'root', {}, NO_WAYPOINT_PATH],
    ['a trajectory editor on a straight span', 'trajectory', 'root', {}, undefined],
    ['a trajectory editor on waypoints', 'trajectory', 'root', { path: waypoints }, CUBIC_WAYPOINT_DATA],
    ['a trajectory editor on waypoint tangents alone', 'trajectory', 'group', { path: { ...cubic, waypointTangents: [{ x: 0, y: 1 }] } }, CUBIC_WAYPOINT_DATA],
    ['the root trajectory editor on curvedWaypoints false', 'trajectory', 'root', { path: { ...cubic, curvedWaypoints: false } }, undefined],
    ['the root trajectory editor on curvedWaypoints true', 'trajectory', 'root', { path: { ...cubic, curvedWaypoints: true } }, CUBIC_WAYPOINT_DATA],
    ['the group trajectory editor on curvedWaypoints false', 'trajectory', 'group', { path: { ...cubic, curvedWaypoints: false } }, CUBIC_WAYPOINT_DATA],
    ['a root route along its tangent', 'trajectory', 'root', { path: { ...cubic, tangent: true } }, ROUTE_ORBIT.root],
    ['a group route with saved group pivots', 'waypoint', 'group', { path: waypoints, rotation: { direction: 'shortest', turns: 0, savedGroupPivots: true } }, ROUTE_ORBIT.group],
    ['a group route about a rigid pivot', 'trajectory', 'group', { path: cubic, rotation: { direction: 'shortest', turns: 0, rigidPivot: { x: 0, y: 0 } } }, ROUTE_ORBIT.group],
  ])('%s', (_name, edit, unit, route, message) => {
    const check = () => checkRouteRules(edit, unit, route as never);
    if (message) expect(check).toThrow(message);
    else expect(check).not.toThrow();
  });
});

describe('group pivot target', () => {
  const member = (id: string, x: number, pivot?: { x: number; y: number }) => rectangle(id, { x, y: 20, ...(pivot ? { pivot } : {}) });
  it.each<[string, Shape[], { point: { x: number; y: number }; exact: boolean }]>([
    ['members without saved pivots turn about their joint box centre', [member('g1', 0), member('g2', 10)], { point: { x: 10, y: 25 }, exact: false }],
    ['members whose saved pivots agree share that pivot exactly', [member('g1', 0, { x: 5, y: 5 }), member('g2', -5, { x: 10, y: 5 })], { point: { x: 5, y: 25 }, exact: true }],
    ['saved pivots 0.00001 apart still count as one', [member('g1', 0, { x: 5, y: 5 }), member('g2', -5, { x: 10.00001, y: 5 })], { point: { x: 5, y: 25 }, exact: false }],
    ['saved pivots further apart fall back to the box centre', [member('g1', 0, { x: 5, y: 5 }), member('g2', 0, { x: 6, y: 5 })], { point: { x: 5, y: 25 }, exact: false }],
  ])('%s', (_name, members, expected) => {
    expect(groupPivotTarget(members)).toEqual(expected);
  });

  it('a shared exact pivot must move; otherwise any finite point is a change', () => {
    const { changes } = ROUTE_ROWS['group-pivot'];
    const original = { x: 5, y: 25 };
    expect([changes({ owner: {} as never, original, exact: true }, original), changes({ owner: {} as never, original, exact: true }, { x: 6, y: 25 })]).toEqual([false, true]);
    expect([changes({ owner: {} as never, original, exact: false }, original), changes({ owner: {} as never, original, exact: false }, { x: Number.NaN, y: 25 })]).toEqual([true, false]);
  });

  it.each<[boolean, boolean, string]>([
    [true, true, 'Drag the original group pivot. Shift constrains the document axis. Valid release authors one local edit.'],
    [true, false, 'Drag the original group pivot marker. Shift constrains the document axis. Release sets unapplied coordinates; commit explicitly.'],
    [false, true, 'Numeric group pivot selected. Enable pivot dragging or a group transform to resume canvas input.'],
  ])('help with dragging %s and authoring %s', (drag, author, line) => {
    expect(groupPivotHelp(drag, author)).toBe(line);
  });
});

describe('route and group pivot editors on a sampled symbol', () => {
  it('reads a saved waypoint and moves it, leaving the path otherwise as saved', () => {
    const capture = sample();
    const row = ROUTE_ROWS['root-waypoint'];
    expect(row.resolve(capture, { layerId: '@base', shapeId: 'a' }, {}).original).toEqual({});
    expect(row.resolve(capture, { layerId: '@base', shapeId: 'a' }, { index: 0 }).original).toEqual({ x: 40, y: 30 });
    expect(() => row.resolve(capture, { layerId: '@base', shapeId: 'a' }, { index: 1 })).toThrow(WAYPOINT_NUMBER);
    const out = prepare(capture, 'root-waypoint', ['@base', 'a'], { x: 40, y: 10 }, 0);
    expect(spanPath(out, '@base')).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 40, y: 10 }] });
  });

  it('reads the four cubic controls and replaces them', () => {
    const capture = sample();
    const row = ROUTE_ROWS['root-trajectory'];
    expect(row.resolve(capture, { layerId: 'curve', shapeId: 'c' }, {}).original).toEqual({ startX: 10, startY: -20, endX: -10, endY: 20 });
    const out = prepare(capture, 'root-trajectory', ['curve', 'c'], { startX: 10, startY: -20, endX: -10, endY: 30 });
    expect(spanPath(out, 'curve')).toEqual({ startX: 10, startY: -20, endX: -10, endY: 30 });
    expect(spanPath(out, '@base')).toEqual(spanPath(routeSymbol(), '@base'));
  });

  it('a group span without a path starts its controls from 0 and takes a cubic path', () => {
    const capture = sample();
    expect(ROUTE_ROWS['group-trajectory'].resolve(capture, { layerId: 'pair', shapeId: 'g2' }, {}).original).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0 });
    const out = prepare(capture, 'group-trajectory', ['pair', 'g2'], { startX: 0, startY: 15, endX: 0, endY: 15 });
    expect(spanPath(out, 'pair')).toEqual({ startX: 0, startY: 15, endX: 0, endY: 15 });
  });

  it('moves a saved waypoint of a group span', () => {
    const capture = sample(routeSymbol({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 0 }, { x: 60, y: 0 }] }));
    const out = prepare(capture, 'group-waypoint', ['pair', 'g1'], { x: 60, y: -10 }, 1);
    expect(spanPath(out, 'pair')!.waypoints).toEqual([{ x: 20, y: 0 }, { x: 60, y: -10 }]);
  });

  it.each<[string, RouteTargetKind, [string, string], string]>([
    ['a waypoint editor on a cubic span', 'root-waypoint', ['curve', 'c'], NO_WAYPOINT_PATH],
    ['a group waypoint editor on a straight group span', 'group-waypoint', ['pair', 'g1'], NO_WAYPOINT_PATH],
    ['a trajectory editor on a waypoint span', 'root-trajectory', ['@base', 'a'], CUBIC_WAYPOINT_DATA],
  ])('refuses %s when it is chosen', (_name, kind, pick, message) => {
    expect(() => ROUTE_ROWS[kind].resolve(sample(), { layerId: pick[0], shapeId: pick[1] }, {})).toThrow(message);
  });

  it.each<[string, RouteTargetKind, [string, string], Record<string, number>, number | undefined]>([
    ['an unchanged waypoint', 'root-waypoint', ['@base', 'a'], { x: 40, y: 30 }, 0],
    ['a waypoint without a number', 'root-waypoint', ['@base', 'a'], { x: 1, y: 2 }, undefined],
    ['a non-finite waypoint offset', 'root-waypoint', ['@base', 'a'], { x: Number.POSITIVE_INFINITY, y: 30 }, 0],
    ['unchanged cubic controls', 'root-trajectory', ['curve', 'c'], { startX: 10, startY: -20, endX: -10, endY: 20 }, undefined],
    ['a non-finite group control', 'group-trajectory', ['pair', 'g1'], { startX: Number.NaN, startY: 0, endX: 0, endY: 1 }, undefined],
  ])('refuses %s with the editor\'s sentence', (_name, kind, pick, drafts, index) => {
    expect(() => prepare(sample(), kind, pick, drafts, index)).toThrow(ROUTE_ROWS[kind].refused);
  });

  it('the group pivot editor reads the joint box centre and saves the new pivot on both members', () => {
    const capture = sample();
    const row = ROUTE_ROWS['group-pivot'];
    // At frame 4 the pair stands at x 40–60, y 20–30 (stroke 1 widens the box by half a unit each side); the saved
    // pivots lie at (45, 25) and (55, 25), too far apart to share, so the box centre counts.
    expect(row.resolve(capture, { layerId: 'pair', shapeId: 'g1' }, {})).toMatchObject({ original: { x: 50, y: 25 }, exact: false });
    const out = prepare(capture, 'group-pivot', ['pair', 'g1'], { x: 50, y: 40 });
    const key = symbolLayers(out).find((entry) => entry.id === 'pair')!.keys.find((entry) => entry.frame === 4)!;
    expect(key.shapes.map((shape) => shape.pivot)).toEqual([
      { x: 10, y: 20 },
      { x: 0, y: 20 },
    ]);
  });

  it('refuses a group pivot that is already every member\'s own pivot', () => {
    const capture = sample(routeSymbol(undefined, [{ x: 10, y: 5 }, { x: 0, y: 5 }]));
    const row = ROUTE_ROWS['group-pivot'];
    const target = { ...row.resolve(capture, { layerId: 'pair', shapeId: 'g1' }, {}), ref: {} };
    expect(target).toMatchObject({ original: { x: 50, y: 25 }, exact: true });
    expect(row.changes(target, { x: 50, y: 25 })).toBe(false);
    expect(() => row.prepare(capture, target, { x: 50, y: 25 })).toThrow(GROUP_PIVOT_UNCHANGED);
  });
});
