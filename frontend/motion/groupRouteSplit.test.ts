import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { GroupPathBinding } from '../document/groupPaths';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler } from './liveMotionSampler';
import fixture from './fixtures/groupSplitCases.json';
import { splitLiveGroupSpan, splitLiveSpanForKey } from './liveTweenSplit';

const ARCH: MotionPath = { startX: 0, startY: -30, endX: 0, endY: -30 };
const arch = (extra: Partial<GroupPathBinding> = {}): GroupPathBinding => ({ groupId: 'g', composition: 'additive', path: { ...ARCH }, ...extra });

/**
 * Layer "track": group "g" ("a" at the origin, "b" at (10, 5)) and a loose "c" at (0, 50), all moving 40 to the
 * right over the live span 0–8 (splits at 2, 4 and 6 keep the arithmetic exact) with rigid groups, the group following its own route.
 */
function routedDocument(binding: GroupPathBinding, extra: Partial<LiveMotionSpan> = {}, end: Partial<Record<'a' | 'b' | 'c', Partial<Shape>>> = {}): Project {
  const document = minimalProject();
  document.layers = [
    {
      id: 'track',
      name: 'Track',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [rectangle('a', { groups: ['g'] }), rectangle('b', { x: 10, y: 5, groups: ['g'] }), rectangle('c', { y: 50 })] },
        {
          frame: 8,
          shapes: [
            rectangle('a', { x: 40, groups: ['g'], ...end.a }),
            rectangle('b', { x: 50, y: 5, groups: ['g'], ...end.b }),
            rectangle('c', { x: 40, y: 50, ...end.c }),
          ],
        },
      ],
      liveMotionSpans: [{ id: 'live', start: 0, end: 8, ease: 'linear', rotation: { direction: 'shortest', turns: 0, rigidGroups: true }, groupPaths: [binding], ...extra }],
    },
  ];
  validateProject(document);
  return document;
}

const track = (document: Project) => document.layers[0];
const span = (document: Project) => track(document).liveMotionSpans![0];

function frames(document: Project, layer: Layer = track(document)): Shape[][] {
  const result: Shape[][] = [];
  const withLayer: Project = { ...document, layers: [layer] };
  for (const half of layer.liveMotionSpans ?? []) {
    const sampler = createLiveMotionSampler(withLayer, layer.id, half);
    try {
      for (let frame = half.start; frame < half.end; frame += 1) result.push(sampler.sample(frame));
    } finally {
      sampler.dispose();
    }
  }
  return result;
}

/** Every frame 0–7 of the split layer shows what the unsplit span showed, to a few units of rounding. */
function expectSameFrames(document: Project, layer: Layer): void {
  const before = frames(document);
  const after = frames(document, layer);
  expect(after).toHaveLength(before.length);
  after.forEach((pose, frame) =>
    pose.forEach((shape, index) => {
      expect(shape.x).toBeCloseTo(before[frame][index].x, 9);
      expect(shape.y).toBeCloseTo(before[frame][index].y, 9);
    }),
  );
}

const bindings = (layer: Layer) => layer.liveMotionSpans!.map((half) => half.groupPaths![0]);
const poseAt = (layer: Layer, frame: number) => layer.keys.find((key) => key.frame === frame)!.shapes;

describe('group route split', () => {
  it('splits an eased group at its eased progress and gives each half a span-clock offset', () => {
    // With "in" the group is a quarter along its arch at the span's middle: (6.25, −16.875). Without a shared path
    // the span clock adds nothing, so both offsets are zero.
    const document = routedDocument(arch({ ease: 'in' }));
    const layer = splitLiveGroupSpan(document, track(document), span(document), 4, 'right');
    const [a] = poseAt(layer, 4);
    expect([a.x, a.y]).toEqual([6.25, -16.875]);
    const [left, right] = bindings(layer);
    expect(left.ease).toBe('in');
    expect(right.ease).toMatchObject({ kind: 'cubic' });
    for (const half of [left, right]) expect(Object.values(half.spanClockOffset!).every((value) => value === 0)).toBe(true);
    expectSameFrames(document, layer);
    // A second split of the eased right half carries its offset on.
    const again = { ...document, layers: [layer] };
    const rightSpan = layer.liveMotionSpans![1];
    expectSameFrames(again, splitLiveGroupSpan(again, layer, rightSpan, 6, 'third'));
  });

  it.each<[string, GroupPathBinding, Partial<LiveMotionSpan>, number]>([
    ['a cubic route over a shared cubic path', arch(), { path: { startX: 5, startY: 20, endX: -5, endY: 20 } }, 2],
    ['an eased route over a shared cubic path', arch({ ease: 'out' }), { path: { startX: 5, startY: 20, endX: -5, endY: 20 } }, 6],
    ['a cubic route at the equal-time corner of a shared waypoint', arch(), { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }] } }, 4],
    ['an eased route at the equal-time corner of a shared waypoint', arch({ ease: 'in' }), { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }] } }, 4],
    ['a cubic bank cut into the pieces of a shared waypoint path', arch(), { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }] } }, 2],
    [
      'a waypoint bank over a shared waypoint path',
      arch({ path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: -25 }] } }),
      { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }] } },
      6,
    ],
    ['a waypoint route without a shared path, eased', arch({ path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 10, y: -24 }, { x: 30, y: -4 }] }, ease: 'in' }), {}, 4],
    ['a straight distance route', arch({ path: { startX: 40 / 3, startY: 0, endX: -40 / 3, endY: 0, distance: true } }), {}, 2],
  ])('keeps every frame of %s', (_name, binding, extra, frame) => {
    const document = routedDocument(binding, extra);
    const layer = splitLiveGroupSpan(document, track(document), span(document), frame, 'right');
    expect(() => validateProject({ ...document, layers: [layer] })).not.toThrow();
    expectSameFrames(document, layer);
  });

  it('is what a timeline key insertion inside a routed group span runs', () => {
    const document = routedDocument(arch());
    const layer = splitLiveSpanForKey(document, track(document), span(document), 1, 'right');
    expect(layer.liveMotionSpans!.map((half) => [half.id, half.start, half.end])).toEqual([['live', 1, 8]]);
    // The arch at an eighth: y = −30 · (3 · (7/8)² · 1/8 + 3 · 7/8 · 1/64) = −9.84375.
    expect(poseAt(layer, 1)[0].y).toBe(-9.84375);
  });

  it.each<[string, GroupPathBinding, Partial<LiveMotionSpan>, string]>([
    ['an eased distance route', arch({ path: { ...ARCH, distance: true }, ease: 'in' }), {}, 'Choose Keep original group distance timing to preserve the eased distance route.'],
    ['a distance route under a shared path', arch({ path: { ...ARCH, distance: true } }), { path: { startX: 5, startY: 20, endX: -5, endY: 20 } }, 'Independent distance restriction requires absent original shared halves.'],
    ['a curved distance route whose halves lose the arc clock', arch({ path: { ...ARCH, distance: true } }), {}, 'Independent distance half cannot retain the original arc correspondence.'],
    ['a distance-timed shared path', arch(), { path: { startX: 5, startY: 20, endX: -5, endY: 20, distance: true } }, 'Independent group restriction requires parametric cubic or explicit equal-time shared routes.'],
    [
      'a cubic bank under curved shared waypoints',
      arch(),
      { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }], curvedWaypoints: true, waypointTangents: [{ x: 5, y: 5 }, { x: 5, y: 0 }, { x: 5, y: -5 }], waypointIncoming: [{ x: -5, y: 0 }] } },
      'Independent curved shared restriction requires matching explicit bank partitions.',
    ],
    [
      'a waypoint bank whose pieces do not match the shared waypoint path',
      arch({ path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 10, y: -24 }, { x: 30, y: -4 }] } }),
      { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }] } },
      'Independent piecewise routes require matching equal-time segments or one cubic bank.',
    ],
    [
      'a distance-timed waypoint bank without a shared path',
      arch({ path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: -24 }], distance: true } }),
      {},
      'Original shared restriction halves are missing.',
    ],
    ['an eased group away from the corner of a shared waypoint', arch({ ease: 'in' }), { path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 20, y: 12 }] } }, 'An eased group can split a shared waypoint path at its single equal-time corner.'],
  ])('refuses %s', (_name, binding, extra, message) => {
    const document = routedDocument(binding, extra);
    const before = JSON.stringify(document);
    expect(() => splitLiveGroupSpan(document, track(document), span(document), 2, 'right')).toThrow(message);
    expect(JSON.stringify(document)).toBe(before);
  });
});

/** The arch as a distance-timed route, the group's second member sharing its leader's place so member sums stay exact. */
function clockDocument(extra: Partial<LiveMotionSpan> = {}, end: Partial<Record<'a' | 'b' | 'c', Partial<Shape>>> = {}, binding: Partial<GroupPathBinding> = {}): Project {
  const document = routedDocument(arch({ path: { ...ARCH, distance: true }, ...binding }), extra, end);
  const [first, last] = track(document).keys;
  first.shapes[1] = rectangle('b', { width: 20, groups: ['g'] });
  last.shapes[1] = rectangle('b', { x: 40, width: 20, groups: ['g'], ...end.b });
  validateProject(document);
  return document;
}

describe('original-clock group split', () => {
  it('narrows the arc window of each half, keeping the whole route clock, and splits the halves again', () => {
    const document = clockDocument();
    const layer = splitLiveGroupSpan(document, track(document), span(document), 4, 'right', true);
    const [left, right] = bindings(layer);
    expect([left.restrictedArc!.descriptor.from, left.restrictedArc!.descriptor.to, right.restrictedArc!.descriptor.from, right.restrictedArc!.descriptor.to]).toEqual([0, 0.5, 0.5, 1]);
    expect(left.restrictedArc!.origin).toEqual({ x: 0, y: 0 });
    expect(right.restrictedArc!.origin).toEqual({ x: poseAt(layer, 4)[0].x, y: poseAt(layer, 4)[0].y });
    expect([left.path.distance, right.path.distance]).toEqual([true, true]);
    expectSameFrames(document, layer);
    // The left half, with its persisted arc, splits again at a quarter of the whole route.
    const next: Project = { ...document, layers: [layer] };
    const again = splitLiveGroupSpan(next, layer, layer.liveMotionSpans![0], 2, 'third', true, false, true);
    expect(bindings(again).map((binding) => [binding.restrictedArc!.descriptor.from, binding.restrictedArc!.descriptor.to])).toEqual([
      [0, 0.25],
      [0.25, 0.5],
      [0.5, 1],
    ]);
    expectSameFrames(next, again);
    expect(() => splitLiveGroupSpan(next, layer, layer.liveMotionSpans![0], 2, 'third')).toThrow('Persisted restricted arc subdivision requires complete candidate admission.');
  });

  it('keeps an exactly met solid colour change of a loose item', () => {
    const document = clockDocument({ options: { paint: true } }, { c: { fill: '#080808' } });
    const layer = splitLiveGroupSpan(document, track(document), span(document), 3, 'right', true);
    expect(poseAt(layer, 3)[2].fill.toLowerCase()).toBe('#030303');
  });

  it.each<[string, () => Project, number, string]>([
    ['a colour channel that would round', () => clockDocument({ options: { paint: true } }, { c: { fill: '#ff0000' } }), 4, 'This distance cut would round a promoted color channel. Choose an exact color key.'],
    ['a changing colour with eased paint timing', () => clockDocument({ options: { paint: true }, paintEase: 'in' }, { c: { fill: '#080808' } }), 4, 'Changing solid colors require linear paint timing for an original-distance split.'],
    ['artwork that changes size', () => clockDocument({}, { c: { width: 20 } }), 4, 'Original-clock split currently requires fixed artwork apart from position, opacity, enabled stroke width and solid colors.'],
    ['extra turns', () => clockDocument({ rotation: { direction: 'clockwise', turns: 1, rigidGroups: true } }, { a: { rotation: 0 } }), 4, 'Original-clock split currently requires fixed artwork apart from position, opacity, enabled stroke width and solid colors.'],
    ['group axis scaling, whose right half would gain group shear', () => clockDocument({ options: { affine: true }, rotation: { direction: 'shortest', turns: 0, rigidGroups: true, axisGroupScale: true } }), 4, 'Original-clock split cannot enable or rederive original options or group settings.'],
    ['a route without distance timing', () => routedDocument(arch()), 4, 'Choose original single-cubic distance banks without shared or persisted restricted timing.'],
    ['a group member that does not move exactly as its leader', () => routedDocument(arch({ path: { ...ARCH, distance: true } })), 2, 'Restricted split requires exact promoted member displacement.'],
  ])('refuses %s', (_name, make, frame, message) => {
    const document = make();
    const before = JSON.stringify(document);
    expect(() => splitLiveGroupSpan(document, track(document), span(document), frame, 'right', true)).toThrow(message);
    expect(JSON.stringify(document)).toBe(before);
  });
});

describe('hand-worked group route splits', () => {
  const project = fixture.document as unknown as Project;
  it.each(fixture.cases.map((entry) => [entry.name, entry] as const))('%s', (_name, entry) => {
    const document = cloneJson(project);
    document.layers = document.layers.filter((layer) => layer.id === entry.layer);
    validateProject(document);
    const layer = splitLiveGroupSpan(document, track(document), span(document), entry.frame, 'right');
    poseAt(layer, entry.frame).forEach((shape, index) => {
      expect(shape.x).toBeCloseTo(entry.key[index][0], 12);
      expect(shape.y).toBeCloseTo(entry.key[index][1], 12);
    });
    bindings(layer).forEach((binding, half) => {
      const { startX, startY, endX, endY } = binding.path;
      [startX, startY, endX, endY].forEach((value, index) => expect(value).toBeCloseTo(entry.paths[half][index], 12));
      if ('offsets' in entry) Object.values(binding.spanClockOffset!).forEach((value, index) => expect(value).toBeCloseTo(entry.offsets![half][index], 12));
    });
    expectSameFrames(document, layer);
  });
});
