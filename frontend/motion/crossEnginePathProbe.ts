// A fixed set of paths, rotations, group poses and group routes sampled
// through the motion engine, answered as JSON text per case, so that two
// JavaScript engines can be compared byte for byte (JSON writes the shortest
// text that reads back as the same double, so equal text means equal bits).
import { cos, radians, sin } from '../base/deterministicMath';
import type { MotionEasing } from '../document/easing';
import { applyMotionEasing } from '../document/easing';
import type { GroupPathBinding } from '../document/groupPaths';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project, Shape } from '../document/records';
import { rotationDelta, type MotionRotation } from '../document/rotation';
import { rectangle } from '../document/fixtures/fixtures';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { bindRestrictedArc, independentGroupRoute, splitRestrictedArc, type RestrictedArcGeometry } from './groupRoutes';
import { createLiveMotionSampler } from './liveMotionSampler';
import { splitLiveGroupSpan } from './liveTweenSplit';
import { pathFromGuide, sampleGuideInterval } from './motionGuides';
import { evaluateMotionPath, type PathPoint } from './motionPathSampler';
import { reverseTangentMotionPath, splitMotionPath } from './pathOperations';
import { rigidGroupPose, solveRigidGroups, type RigidGroupMember } from './rigidGroups';

const p = (x: number, y: number): PathPoint => ({ x, y });
const PROGRESS = [0, 0.001, 0.1, 0.25, 1 / 3, 0.5, 0.7071067811865476, 0.9, 0.999, 1];
const cubic = (startX: number, startY: number, endX: number, endY: number, extra: Partial<MotionPath> = {}): MotionPath => ({ startX, startY, endX, endY, ...extra });
const S = p(12.5, -40.25);
const E = p(310.75, 95.125);

const PATHS: [string, MotionPath][] = [
  ['straight', cubic((E.x - S.x) / 3, (E.y - S.y) / 3, (S.x - E.x) / 3, (S.y - E.y) / 3)],
  ['curved', cubic(40, -180, -90, 160)],
  ['curved by distance', cubic(40, -180, -90, 160, { distance: true })],
  ['orient to path', cubic(40, -180, -90, 160, { tangent: true })],
  ['orient with running correction', cubic(250, 0, 120, -300, { tangent: true, headingOffset: 12.5, headingOffsetEnd: -733 })],
  ['straight waypoints', cubic(0, 0, 0, 0, { waypoints: [p(80, 60), p(150, -70), p(230, 20)] })],
  ['straight waypoints by distance', cubic(0, 0, 0, 0, { waypoints: [p(80, 60), p(150, -70), p(230, 20)], distance: true })],
  ['straight waypoints oriented', cubic(0, 0, 0, 0, { waypoints: [p(80, 60), p(150, -70), p(230, 20)], tangent: true, headingOffset: 90 })],
  ['curved waypoints', cubic(0, 0, 0, 0, { waypoints: [p(80, 60), p(150, -70)], curvedWaypoints: true })],
  ['curved waypoints by distance oriented', cubic(0, 0, 0, 0, { waypoints: [p(80, 60), p(150, -70)], curvedWaypoints: true, distance: true, tangent: true })],
];

const EASINGS: MotionEasing[] = ['in-out', { kind: 'cubic', x1: 0.68, y1: 0.2, x2: 0.32, y2: 0.8 }];

const ROTATIONS: MotionRotation[] = [
  { direction: 'shortest', turns: 0 },
  { direction: 'clockwise', turns: 0 },
  { direction: 'clockwise', turns: 3 },
  { direction: 'counterclockwise', turns: 0 },
  { direction: 'counterclockwise', turns: 2 },
];

function json(value: unknown): string {
  return JSON.stringify(value);
}

function groupPoses(): [string, string][] {
  const member = (id: string, x: number, y: number, extra: Partial<Shape> = {}): Shape => rectangle(id, { x, y, groups: ['g'], ...extra });
  // The small turn of 0.01° scaled by 1.5 carries the offset (40, 30) exactly as the group rule does.
  const small = radians(0.01);
  const offset = p(1.5 * (cos(small) * 40 - sin(small) * 30), 1.5 * (sin(small) * 40 + cos(small) * 30));
  const cases: [string, Shape[], Shape[], MotionRotation][] = [
    ['group half turn about a pivot', [member('a', 0, 0), member('b', 10, 0)], [member('a', 10, 0, { rotation: 180 }), member('b', 0, 0, { rotation: 180 })], { direction: 'shortest', turns: 0, rigidGroups: true, rigidPivot: p(5, 0) }],
    ['group clockwise with turns', [member('a', 3, 4), member('b', 13, 4)], [member('a', 90, 40, { rotation: 90 }), member('b', 90, 50, { rotation: 90 })], { direction: 'clockwise', turns: 2, rigidGroups: true }],
    ['group counterclockwise', [member('a', 3, 4), member('b', 13, 4)], [member('a', 90, 40, { rotation: 90 }), member('b', 90, 50, { rotation: 90 })], { direction: 'counterclockwise', turns: 1, rigidGroups: true }],
    ['group axis shear', [member('a', 0, 0), member('b', 10, 20)], [member('a', 50, 50, { transform: [2, 0, 0.5, 3] }), member('b', 80, 110, { transform: [2, 0, 0.5, 3] })], { direction: 'shortest', turns: 0, rigidGroups: true, axisGroupScale: true, axisGroupShear: true }],
    ['group small angle with scale', [member('a', 0, 0), member('b', 40, 30)], [member('a', 7, 3, { rotation: 0.01, transform: [1.5, 0, 0, 1.5] }), member('b', 7 + offset.x, 3 + offset.y, { rotation: 0.01, transform: [1.5, 0, 0, 1.5] })], { direction: 'shortest', turns: 0, rigidGroups: true, uniformGroupScale: true, rigidPivot: p(300, -200) }],
  ];
  return cases.map(([name, start, end, rotation]) => {
    let records: (RigidGroupMember | undefined)[];
    try {
      records = solveRigidGroups(start, end, rotation);
    } catch (error) {
      return [name, json({ error: (error as Error).message })];
    }
    const route = evaluateMotionPath(start[0], end[0], cubic(30, -60, -20, 40, { tangent: true }));
    const poses = PROGRESS.flatMap((t) =>
      records.map((record) => (record ? [rigidGroupPose(start[0], end[0], record, t), rigidGroupPose(start[0], end[0], record, t, route(t))] : null)),
    );
    return [name, json({ records, poses })];
  });
}

function groupRoutes(): [string, string][] {
  const member = (id: string, x: number, y: number): Shape => rectangle(id, { x, y, groups: ['g'] });
  const layer: Layer = {
    id: 'layer',
    name: 'Layer',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [member('a', 0, 0), member('b', 10, 5)] },
      { frame: 10, shapes: [member('a', 40, 0), member('b', 50, 5)] },
    ],
  };
  const arch = [p(0, 0), p(0, -30), p(40, -30), p(40, 0)] as RestrictedArcGeometry['cubic'];
  const geometry: RestrictedArcGeometry = { descriptor: { version: 1, cubic: arch, from: 0, to: 1 }, origin: p(0, 0), cubic: arch };
  const bindings: [string, GroupPathBinding][] = [
    ['route eased', { groupId: 'g', composition: 'additive', path: cubic(0, -30, 0, -30), ease: EASINGS[1] }],
    ['route with split offset', { groupId: 'g', composition: 'additive', path: cubic(0, -30, 0, -30), ease: 'in', spanClockOffset: { x: 5, y: 1, startX: 1, startY: -2, endX: -1, endY: 2 } }],
    ['route on a restricted arc', { groupId: 'g', composition: 'additive', path: cubic(0, -30, 0, -30, { distance: true }), restrictedArc: { descriptor: geometry.descriptor, origin: p(0, 0) } }],
  ];
  const rows: [string, string][] = bindings.map(([name, binding]) => {
    const span: LiveMotionSpan = { id: 's', start: 0, end: 10, ease: 'linear', rotation: { direction: 'shortest', turns: 0, rigidGroups: true }, groupPaths: [binding] };
    const route = independentGroupRoute(layer, span, binding);
    return [name, json(PROGRESS.map((t) => route.route(t)))];
  });
  const bound = bindRestrictedArc(geometry);
  const halves = splitRestrictedArc({ geometry, progress: 0.4, middle: bound.sample(0.4) });
  rows.push(['restricted arc split', json({ halves, samples: halves.map((half) => PROGRESS.map((t) => bindRestrictedArc(half).sample(t))) })]);
  return rows;
}

/** Live spans sampled frame by frame: a guide interval, a group route with easing, and keyed values on a path-free item. */
function liveSpans(): [string, string][] {
  const member = (id: string, x: number, y: number): Shape => rectangle(id, { x, y, groups: ['g'] });
  const layer = (id: string, keys: Layer['keys']): Layer => ({ id, name: id, visible: true, locked: false, keys });
  const document = (keys: Layer['keys']): Project => ({
    schemaVersion: 59,
    id: 'probe',
    name: 'Probe',
    width: 960,
    height: 540,
    fps: 24,
    background: '#ffffff',
    duration: 48,
    layers: [
      layer('tween', keys),
      layer('guides', [{ frame: 0, shapes: [rectangle('guide', { kind: 'path', x: 3.25, y: 7.5, rotation: 11, points: [p(0, 0), p(50, -50), p(120, 10)] })] }]),
    ],
    assets: [],
  });
  const cases: [string, Project, LiveMotionSpan][] = [
    [
      'live guide interval',
      document([
        { frame: 0, shapes: [rectangle('r', { x: 5, y: 6, fill: '#ff0000' })] },
        { frame: 24, shapes: [rectangle('r', { x: 140, y: -20, rotation: 30, fill: '#ff0000' })] },
      ]),
      { id: 's', start: 0, end: 24, ease: 'in-out', guide: { layerId: 'guides', shapeId: 'guide', frame: 0, tangent: true, interval: { start: 0.1, end: 0.85 } } },
    ],
    [
      'live group route',
      document([
        { frame: 0, shapes: [member('a', 0, 0), member('b', 10, 5)] },
        { frame: 24, shapes: [member('a', 40, 0), member('b', 50, 5)] },
      ]),
      {
        id: 's',
        start: 0,
        end: 24,
        ease: EASINGS[1],
        rotation: { direction: 'shortest', turns: 0, rigidGroups: true },
        groupPaths: [{ groupId: 'g', composition: 'additive', path: cubic(7, -30, -3, -25), ease: 'out' }],
      },
    ],
    [
      'live keyed values',
      document([
        { frame: 0, shapes: [rectangle('r', { x: 5, y: 6, fill: '#ff0000', transform: [1, 0, 0.25, 2] })] },
        { frame: 24, shapes: [rectangle('r', { x: 140, y: -20, fill: '#123456', transform: [3, 0, 0, 1] })] },
      ]),
      {
        id: 's',
        start: 0,
        end: 24,
        ease: 'linear',
        options: { affine: true, paint: true },
        xKeys: [{ offset: 7, value: 77.7 }],
        rotationKeys: [{ offset: 12, value: 400 }],
        scaleXKeys: [{ offset: 5, value: 0.5 }],
        xKeyEases: [EASINGS[1], 'in'],
        fillColorKeys: [{ offset: 18, color: '#abcdef' }],
      },
    ],
  ];
  const rows = cases.map(([name, project, span]): [string, string] => {
    const sampler = createLiveMotionSampler(project, 'tween', span);
    try {
      return [name, json(Array.from({ length: 25 }, (_, frame) => sampler.sample(frame)))];
    } finally {
      sampler.dispose();
    }
  });
  // Group route splits: the halves' records, or the sentence of the refusal, which must be the same everywhere.
  const routed = cases[1][1];
  // Away from the axes, where the certificates' tolerance follows the coordinates' size.
  const far: Layer['keys'] = [
    { frame: 0, shapes: [member('a', 128, 96), member('b', 128, 96)] },
    { frame: 24, shapes: [member('a', 168, 96), member('b', 168, 96)] },
  ];
  const distance: Project = { ...routed, layers: [{ ...routed.layers[0], keys: far, liveMotionSpans: [{ ...cases[1][2], ease: 'linear', groupPaths: [{ groupId: 'g', composition: 'additive', path: cubic(7, -30, -3, -25, { distance: true }) }] }] }, routed.layers[1]] };
  const splits: [string, Project, (project: Project, layer: Layer, span: LiveMotionSpan) => Layer][] = [
    ['live group route split', { ...routed, layers: [{ ...routed.layers[0], liveMotionSpans: [cases[1][2]] }, routed.layers[1]] }, (project, layer, span) => splitLiveGroupSpan(project, layer, span, 9, 'right', false, true)],
    ['live group original-clock split', distance, (project, layer, span) => splitLiveGroupSpan(project, layer, span, 12, 'right', true)],
  ];
  for (const [name, project, split] of splits) {
    const layer = project.layers[0];
    let text: string;
    try {
      text = json(split(project, layer, layer.liveMotionSpans![0]).liveMotionSpans);
    } catch (error) {
      text = json(String(error));
    }
    rows.push([name, text]);
  }
  return rows;
}

/** Every case as [name, JSON text of its samples]. */
export function runPathProbe(): [string, string][] {
  const rows: [string, string][] = [];
  for (const [name, path] of PATHS) {
    const sampler = evaluateMotionPath(S, E, path);
    rows.push([`path ${name}`, json(PROGRESS.map((t) => sampler(t)))]);
    for (const [index, easing] of EASINGS.entries()) {
      rows.push([`path ${name} eased ${index}`, json(PROGRESS.map((t) => sampler(applyMotionEasing(t, easing))))]);
    }
  }
  for (const [name, path] of PATHS.filter(([, candidate]) => candidate.tangent === true)) {
    const halves = splitMotionPath(S, E, path, 0.375);
    const reversed = reverseTangentMotionPath(S, E, path);
    rows.push([`split ${name}`, json(halves)]);
    rows.push([`reverse ${name}`, json({ reversed, samples: PROGRESS.map((t) => evaluateMotionPath(E, S, reversed)(t)) })]);
  }
  rows.push([
    'rotation deltas',
    json(ROTATIONS.map((rotation) => [[350, 10], [10, 350], [0, 180], [-725.5, 33.25], [1e6 + 0.1, -3]].map(([a, b]) => rotationDelta(a, b, rotation)))),
  ]);
  const guide = rectangle('guide', {
    kind: 'bezier',
    x: 12.5,
    y: -40.25,
    rotation: 17,
    nodes: [
      { x: 0, y: 0, out: p(10, -20) },
      { x: 50, y: 0, in: p(40, -20), out: p(60, 20) },
      { x: 100, y: 0, in: p(90, 20) },
    ],
  });
  const guideEnd = applyMatrix(shapeMatrix(guide), p(100, 0));
  const guidePath = pathFromGuide(S, guideEnd, guide, { distance: true }, { tangent: true });
  const onGuide = evaluateMotionPath(S, guideEnd, guidePath);
  rows.push(['guide path', json({ guidePath, samples: PROGRESS.map((t) => onGuide(t)) })]);
  const interval = sampleGuideInterval(guide, { tangent: true, interval: { start: 0.2, end: 0.9 } }, p(20, -30), p(100, -10));
  rows.push(['guide interval', json(PROGRESS.map((t) => interval(t)))]);
  rows.push(...groupPoses(), ...groupRoutes(), ...liveSpans());
  return rows;
}
