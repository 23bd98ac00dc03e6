import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { MotionPath } from '../document/motionPath';
import type { Layer, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import { checkRouteRules, groupPivotHelp, groupPivotTarget } from './sampledSymbolRoutes';
import { ROUTE_DRAG_ROWS } from './sampledSymbolRoutes';
import { createTargetDrag, targetPress, type TargetDragHost } from './sampledSymbolTargetDrag';
import { SampledTargetEditors, TARGET_ROWS } from './sampledSymbolTargets';
import type { RouteTargetKind, TargetRef } from './sampledSymbolTargetRows';
import { canvasPointOf } from '../motion/selectionSetHandles';
import { sampledStageView } from './sampledSymbolView';
import { fakeStage } from './sampledTargetFixture';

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

const spanPath = (definition: SymbolDefinition, layerId: string) => symbolLayers(definition).find((entry) => entry.id === layerId)!.motionSpans![0].path;

/** The editors over the stage at frame 4 of `definition` with `pick` picked (in group mode for group editors) and a target chosen. */
function editorsOn(kind: RouteTargetKind, pick: [string, string], ref: TargetRef = {}, definition = routeSymbol()) {
  const stage = fakeStage(pick, definition);
  stage.state.groups = TARGET_ROWS[kind].group;
  const editors = new SampledTargetEditors(stage);
  editors.choose(kind, ref);
  return { stage, editors };
}

/** Chooses the target, types the drafts and publishes; answers the admitted definition or the refusal. */
function publish(kind: RouteTargetKind, pick: [string, string], drafts: Record<string, number>, ref: TargetRef = {}, definition = routeSymbol()) {
  const { stage, editors } = editorsOn(kind, pick, ref, definition);
  for (const [field, value] of Object.entries(drafts)) editors.type(kind, field, value);
  editors.publish(kind);
  return { definition: stage.admitted[0]?.definition, alert: stage.state.alert, stage, editors };
}

describe('route rules', () => {
  const waypoints = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 1, y: 2 }] };
  const cubic = { startX: 1, startY: 2, endX: 3, endY: 4 };
  it.each<[string, 'waypoint' | 'trajectory', 'root' | 'group', { path?: MotionPath; rotation?: object }, string | undefined]>([
    ['a waypoint editor on a saved waypoint path', 'waypoint', 'root', { path: waypoints }, undefined],
    ['a waypoint editor on a cubic path', 'waypoint', 'group', { path: cubic }, 'Choose an original saved waypoint path. Cubic routes are not converted.'],
    ['a waypoint editor on a straight span', 'waypoint', 'root', {}, 'Choose an original saved waypoint path. Cubic routes are not converted.'],
    ['a trajectory editor on a straight span', 'trajectory', 'root', {}, undefined],
    ['a trajectory editor on waypoints', 'trajectory', 'root', { path: waypoints }, 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.'],
    ['a trajectory editor on waypoint tangents alone', 'trajectory', 'group', { path: { ...cubic, waypointTangents: [{ x: 0, y: 1 }] } }, 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.'],
    ['the root trajectory editor on curvedWaypoints false', 'trajectory', 'root', { path: { ...cubic, curvedWaypoints: false } }, undefined],
    ['the root trajectory editor on curvedWaypoints true', 'trajectory', 'root', { path: { ...cubic, curvedWaypoints: true } }, 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.'],
    ['the group trajectory editor on curvedWaypoints false', 'trajectory', 'group', { path: { ...cubic, curvedWaypoints: false } }, 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.'],
    ['a root route along its tangent', 'trajectory', 'root', { path: { ...cubic, tangent: true } }, 'Root tangent or custom-pivot trajectories require separate orbit admission.'],
    ['a group route with saved group pivots', 'waypoint', 'group', { path: waypoints, rotation: { direction: 'shortest', turns: 0, savedGroupPivots: true } }, 'Group tangent or custom-pivot trajectories require separate orbit admission.'],
    ['a group route about a rigid pivot', 'trajectory', 'group', { path: cubic, rotation: { direction: 'shortest', turns: 0, rigidPivot: { x: 0, y: 0 } } }, 'Group tangent or custom-pivot trajectories require separate orbit admission.'],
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

  it.each<[string, boolean, { x: number; y: number }, boolean]>([
    ['an exactly shared pivot left in place', true, { x: 5, y: 25 }, false],
    ['an exactly shared pivot moved', true, { x: 6, y: 25 }, true],
    ['a pivot the members do not all share, kept', false, { x: 5, y: 25 }, true],
    ['a pivot with a non-finite coordinate', false, { x: Number.NaN, y: 25 }, false],
  ])('the group pivot change rule: %s', (_name, exact, drafts, changes) => {
    const target = { kind: 'group-pivot', pick: '', groups: true, ref: {}, owner: {} as never, original: { x: 5, y: 25 }, exact } as const;
    expect(TARGET_ROWS['group-pivot'].changes(target, drafts, { coupled: false })).toBe(changes);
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
  it('reads a saved waypoint by its number and commits it moved, the path otherwise as saved', () => {
    const { stage, editors } = editorsOn('root-waypoint', ['@base', 'a']);
    expect([stage.state.alert, editors.editor('root-waypoint').drafts, editors.can('root-waypoint')]).toEqual(['', {}, false]);
    expect(editors.choose('root-waypoint', { index: 1 })).toBe(false);
    expect(stage.state.alert).toBe('Choose an original saved waypoint number.');
    editors.choose('root-waypoint', { index: 0 });
    expect(editors.editor('root-waypoint').drafts).toEqual({ x: 40, y: 30 });
    const out = publish('root-waypoint', ['@base', 'a'], { y: 10 }, { index: 0 });
    expect(out.alert).toBe('');
    expect(spanPath(out.definition, '@base')).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 40, y: 10 }] });
  });

  it('reads the four cubic controls and commits them changed, other tracks untouched', () => {
    const { editors } = editorsOn('root-trajectory', ['curve', 'c']);
    expect(editors.editor('root-trajectory').drafts).toEqual({ startX: 10, startY: -20, endX: -10, endY: 20 });
    const out = publish('root-trajectory', ['curve', 'c'], { endY: 30 });
    expect(spanPath(out.definition, 'curve')).toEqual({ startX: 10, startY: -20, endX: -10, endY: 30 });
    expect(spanPath(out.definition, '@base')).toEqual(spanPath(routeSymbol(), '@base'));
  });

  it('a group span without a path starts its controls from 0 and previews a cubic path', () => {
    const { stage, editors } = editorsOn('group-trajectory', ['pair', 'g2']);
    expect(editors.editor('group-trajectory').drafts).toEqual({ startX: 0, startY: 0, endX: 0, endY: 0 });
    editors.type('group-trajectory', 'startY', 15);
    editors.type('group-trajectory', 'endY', 15);
    expect(editors.preview('group-trajectory')).toBe(true);
    expect(stage.state.status).toBe('Unapplied group trajectory. Picks retain original sampled artwork.');
    expect(spanPath(stage.state.proposal!.definition, 'pair')).toEqual({ startX: 0, startY: 15, endX: 0, endY: 15 });
  });

  it('commits a moved saved waypoint of a group span', () => {
    const out = publish('group-waypoint', ['pair', 'g1'], { y: -10 }, { index: 1 }, routeSymbol({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 0 }, { x: 60, y: 0 }] }));
    expect(spanPath(out.definition, 'pair')!.waypoints).toEqual([
      { x: 20, y: 0 },
      { x: 60, y: -10 },
    ]);
  });

  it.each<[string, RouteTargetKind, [string, string], boolean, string]>([
    ['a waypoint editor on a cubic span', 'root-waypoint', ['curve', 'c'], false, 'Choose an original saved waypoint path. Cubic routes are not converted.'],
    ['a group waypoint editor on a straight group span', 'group-waypoint', ['pair', 'g1'], true, 'Choose an original saved waypoint path. Cubic routes are not converted.'],
    ['a trajectory editor on a waypoint span', 'root-trajectory', ['@base', 'a'], false, 'Use a waypoint editor for this saved trajectory. Cubic controls cannot replace its waypoint data.'],
    ['a root editor in group mode', 'root-trajectory', ['pair', 'g1'], true, 'Choose one original sampled root.'],
    ['a group editor outside group mode', 'group-waypoint', ['pair', 'g1'], false, 'Choose one complete original sampled group.'],
    ['the group pivot editor outside group mode', 'group-pivot', ['pair', 'g1'], false, 'Choose an original complete group and finite changed pivot.'],
  ])('refuses %s when it is chosen', (_name, kind, pick, groups, message) => {
    const stage = fakeStage(pick, routeSymbol());
    stage.state.groups = groups;
    const editors = new SampledTargetEditors(stage);
    expect(editors.choose(kind, {})).toBe(false);
    expect(stage.state.alert).toBe(message);
    expect(editors.editor(kind).target).toBeNull();
  });

  it.each<[string, RouteTargetKind, [string, string], Record<string, number>, TargetRef, string]>([
    ['an unchanged waypoint', 'root-waypoint', ['@base', 'a'], {}, { index: 0 }, 'Choose an original waypoint and finite changed offsets.'],
    ['a waypoint without a number', 'root-waypoint', ['@base', 'a'], { x: 1, y: 2 }, {}, 'Choose an original waypoint and finite changed offsets.'],
    ['a non-finite waypoint offset', 'root-waypoint', ['@base', 'a'], { x: Number.POSITIVE_INFINITY }, { index: 0 }, 'Choose an original waypoint and finite changed offsets.'],
    ['unchanged cubic controls', 'root-trajectory', ['curve', 'c'], {}, {}, 'Enter finite changed cubic root trajectory controls.'],
    ['a non-finite group control', 'group-trajectory', ['pair', 'g1'], { startX: Number.NaN, endY: 1 }, {}, 'Enter finite changed cubic group trajectory controls.'],
  ])('refuses %s with the editor\'s sentence', (_name, kind, pick, drafts, ref, sentence) => {
    const out = publish(kind, pick, drafts, ref);
    expect([out.definition, out.alert]).toEqual([undefined, sentence]);
  });

  it('choosing a route target turns every canvas drag option off', () => {
    const stage = fakeStage(['curve', 'c'], routeSymbol());
    const editors = new SampledTargetEditors(stage);
    editors.setOption('node', 'drag', true);
    editors.choose('root-trajectory', {});
    expect([editors.editor('node').options.drag, stage.state.canvasOptionsCleared]).toEqual([false, 1]);
  });

  it('a route whose saved path changed after it was chosen no longer holds', () => {
    const { stage, editors } = editorsOn('root-trajectory', ['curve', 'c']);
    editors.type('root-trajectory', 'endY', 30);
    const target = editors.editor('root-trajectory').target!;
    editors.state.value = { ...editors.state.value, 'root-trajectory': { ...editors.editor('root-trajectory'), target: { ...target, original: { ...target.original, startX: 11 } } } };
    expect(editors.publish('root-trajectory')).toBe(false);
    expect(stage.state.alert).toBe('The original trajectory membership changed.');
  });

  it('the group pivot editor reads the joint box centre and saves the new pivot on both members', () => {
    // At frame 4 the pair stands at x 40–60, y 20–30 (stroke 1 widens the box by half a unit each side); the saved
    // pivots lie at (45, 25) and (55, 25), too far apart to share, so the box centre counts.
    const { editors } = editorsOn('group-pivot', ['pair', 'g1']);
    expect(editors.editor('group-pivot').target).toMatchObject({ original: { x: 50, y: 25 }, exact: false });
    const out = publish('group-pivot', ['pair', 'g1'], { y: 40 });
    const key = symbolLayers(out.definition).find((entry) => entry.id === 'pair')!.keys.find((entry) => entry.frame === 4)!;
    expect(key.shapes.map((shape) => shape.pivot)).toEqual([
      { x: 10, y: 20 },
      { x: 0, y: 20 },
    ]);
  });

  it('a group pivot every member already turns about must move', () => {
    const shared = routeSymbol(undefined, [{ x: 10, y: 5 }, { x: 0, y: 5 }]);
    const { stage, editors } = editorsOn('group-pivot', ['pair', 'g1'], {}, shared);
    expect(editors.editor('group-pivot').target).toMatchObject({ original: { x: 50, y: 25 }, exact: true });
    expect(editors.can('group-pivot')).toBe(false);
    expect(editors.publish('group-pivot')).toBe(false);
    expect(stage.state.alert).toBe('Choose an original complete group and finite changed pivot.');
    expect(() => stage.sample.prepareGroupPivotPosition(stage.sample.resolveGroup('pair', 'g1'), { x: 50, y: 25 })).toThrow('Group pivot position does not change any original member.');
  });
});

// The 100 × 50 symbol shows at scale 5 in a canvas displayed at its logical 540 × 330 size: 5 element pixels a unit.
const VIEW = sampledStageView({ width: 100, height: 50 }, 540, 330);
const BOX = { left: 0, top: 0, width: 540, height: 330 };

/** A route editor's drag with its target chosen and its drag option on; frames run when `frames()` is called. */
function routeDrag(kind: RouteTargetKind, pick: [string, string], ref: TargetRef, options: { author?: boolean; role?: 'end' } = {}) {
  const { stage, editors } = editorsOn(kind, pick, ref);
  editors.setOption(kind, 'drag', true);
  if (options.author) editors.setOption(kind, 'author', true);
  if (options.role) editors.chooseRole(kind, options.role);
  const captured = new Set<number>();
  const queue: (() => void)[] = [];
  const world = { owns: true };
  const host: TargetDragHost = {
    editors,
    box: () => BOX,
    viewOf: () => VIEW,
    capturePointer: (id) => captured.add(id),
    releasePointer: (id) => captured.delete(id),
    hasPointer: (id) => captured.has(id),
    ownsPoint: () => world.owns,
    gesture: () => {},
    requestFrame: (callback) => queue.push(callback),
    cancelFrame: (handle) => (queue[handle - 1] = () => {}),
  };
  const drag = createTargetDrag(host);
  const [marker] = ROUTE_DRAG_ROWS[kind].markers(stage.sample, { layerId: pick[0], shapeId: pick[1] }, editors.editor(kind));
  const at = canvasPointOf(VIEW, marker.point);
  const pointer = (dx: number, dy: number, shiftKey = false) => ({ pointerId: 1, clientX: at.x + dx, clientY: at.y + dy, shiftKey });
  return { stage, editors, drag, world, marker, at, pointer, frames: () => queue.splice(0).forEach((callback) => callback()) };
}

describe('dragging a route or group pivot target', () => {
  it.each<[string, RouteTargetKind, [string, string], TargetRef, { role?: 'end' }, { x: number; y: number }]>([
    ['a saved waypoint sits at the leader\'s start plus its offsets', 'root-waypoint', ['@base', 'a'], { index: 0 }, {}, { x: 40, y: 30 }],
    ['the start control sits at the leader\'s start plus its offsets', 'root-trajectory', ['curve', 'c'], {}, {}, { x: 10, y: 20 }],
    ['the end control sits at the leader\'s end plus its offsets', 'root-trajectory', ['curve', 'c'], {}, { role: 'end' }, { x: 70, y: 60 }],
    ['the group pivot sits at the group\'s common pivot', 'group-pivot', ['pair', 'g1'], {}, {}, { x: 50, y: 25 }],
  ])('%s', (_name, kind, pick, ref, options, point) => {
    expect(routeDrag(kind, pick, ref, options).marker.point).toEqual(point);
  });

  it.each<[string, boolean, Record<string, number>]>([
    ['free travel moves both offsets', false, { x: 43, y: 31 }],
    ['Shift keeps the larger component only', true, { x: 43, y: 30 }],
  ])('a waypoint drag: %s, and a release without authoring keeps an unapplied proposal', (_name, shift, drafts) => {
    const { stage, editors, drag, pointer, frames } = routeDrag('root-waypoint', ['@base', 'a'], { index: 0 });
    expect(drag.start('root-waypoint', pointer(0, 0), BOX)).toBe(true);
    // 15 and 5 element pixels are 3 and 1 symbol units.
    drag.move(pointer(15, 5, shift));
    expect(stage.state.status).toBe('Dragging an unapplied saved waypoint.');
    expect(editors.editor('root-waypoint').drafts).toEqual(drafts);
    frames();
    drag.release(pointer(15, 5, shift));
    expect(stage.state.status).toBe('Unapplied saved waypoint position. Release did not change history.');
    expect(stage.admitted).toEqual([]);
    expect(spanPath(stage.state.proposal!.definition, '@base')!.waypoints).toEqual([drafts]);
  });

  it('an end control drag authored on release commits the moved control only', () => {
    const { stage, drag, pointer } = routeDrag('root-trajectory', ['curve', 'c'], {}, { author: true, role: 'end' });
    drag.start('root-trajectory', pointer(0, 0), BOX);
    drag.move(pointer(10, 0));
    drag.release(pointer(10, 0));
    expect(stage.state.alert).toBe('');
    expect(spanPath(stage.admitted[0].definition, 'curve')).toEqual({ startX: 10, startY: -20, endX: -8, endY: 20 });
  });

  it('a group pivot drag authored on release saves the moved pivot on both members', () => {
    const { stage, drag, pointer } = routeDrag('group-pivot', ['pair', 'g1'], {}, { author: true });
    drag.start('group-pivot', pointer(0, 0), BOX);
    drag.release(pointer(0, 25));
    const key = symbolLayers(stage.admitted[0].definition).find((entry) => entry.id === 'pair')!.keys.find((entry) => entry.frame === 4)!;
    expect(key.shapes.map((shape) => shape.pivot)).toEqual([
      { x: 10, y: 10 },
      { x: 0, y: 10 },
    ]);
  });

  it.each<[string, RouteTargetKind, [string, string], TargetRef, string]>([
    ['a waypoint', 'group-waypoint', ['pair', 'g1'], { index: 0 }, 'Foreground artwork owns this waypoint position.'],
    ['a cubic control', 'root-trajectory', ['curve', 'c'], {}, 'Foreground artwork owns this cubic control position.'],
    ['the group pivot', 'group-pivot', ['pair', 'g1'], {}, 'Foreground artwork owns this group pivot position.'],
  ])('other artwork over %s starts nothing', (_name, kind, pick, ref, status) => {
    const waypoints = { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 0 }] };
    const { stage, editors } = editorsOn(kind, pick, ref, routeSymbol(waypoints));
    editors.setOption(kind, 'drag', true);
    const drag = createTargetDrag({ editors, box: () => BOX, viewOf: () => VIEW, capturePointer: () => {}, releasePointer: () => {}, hasPointer: () => true, ownsPoint: () => false, gesture: () => {}, requestFrame: () => 0, cancelFrame: () => {} });
    expect(drag.start(kind, { pointerId: 1, clientX: 100, clientY: 100, shiftKey: false }, BOX)).toBe(false);
    expect(stage.state.status).toBe(status);
  });

  it('a chosen route editor owns every press: only its marker starts a drag, and only while dragging is on', () => {
    const { stage, editors, at } = routeDrag('root-waypoint', ['@base', 'a'], { index: 0 });
    const press = (point: { x: number; y: number }) => targetPress(editors, stage.sample, stage.state.pick, VIEW, point, false);
    expect(press(at)).toEqual({ kind: 'root-waypoint', ref: { index: 0 }, start: true });
    expect(press({ x: at.x + 20, y: at.y })).toEqual({ swallow: true });
    editors.setOption('root-waypoint', 'drag', false);
    expect(press(at)).toEqual({ swallow: true });
  });
});
