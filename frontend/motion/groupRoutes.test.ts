import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { GroupPathBinding } from '../document/groupPaths';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Shape } from '../document/records';
import {
  bindRestrictedArc,
  independentGroupRoute,
  restrictedArcTiming,
  restrictedGroupRoute,
  splitRestrictedArc,
  type RestrictedArcGeometry,
} from './groupRoutes';

const p = (x: number, y: number) => ({ x, y });
const member = (id: string, x: number, y: number, extra: Partial<Shape> = {}): Shape => rectangle(id, { x, y, groups: ['g'], ...extra });

/** Two members of group "g" moving by (dx, dy) from frame 0 to frame 10, and a loose shape. */
function groupLayer(dx: number, dy: number, endOfB: Partial<Shape> = {}): Layer {
  return {
    id: 'layer',
    name: 'Layer',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [member('a', 0, 0), member('b', 10, 5), rectangle('loose')] },
      { frame: 10, shapes: [member('a', dx, dy), member('b', 10 + dx, 5 + dy, endOfB), rectangle('loose')] },
    ],
  };
}

function liveSpan(binding: GroupPathBinding, extra: Partial<LiveMotionSpan> = {}): LiveMotionSpan {
  return { id: 's', start: 0, end: 10, ease: 'linear', rotation: { direction: 'shortest', turns: 0, rigidGroups: true }, groupPaths: [binding], ...extra };
}

// An arch from (0, 0) over y = −30 to (40, 0), symmetric about x = 20.
const ARCH = [p(0, 0), p(0, -30), p(40, -30), p(40, 0)];
const archBinding = (extra: Partial<GroupPathBinding> = {}): GroupPathBinding => ({
  groupId: 'g',
  composition: 'additive',
  path: { startX: 0, startY: -30, endX: 0, endY: -30 },
  ...extra,
});
const wholeArc = (): RestrictedArcGeometry => ({ descriptor: { version: 1, cubic: ARCH.map((q) => ({ ...q })) as RestrictedArcGeometry['cubic'], from: 0, to: 1 }, origin: p(0, 0), cubic: ARCH.map((q) => ({ ...q })) as RestrictedArcGeometry['cubic'] });

describe('independent group routes', () => {
  it('a group follows its own cubic on top of the span, with its members and displacement', () => {
    const route = independentGroupRoute(groupLayer(40, 0), liveSpan(archBinding()), archBinding());
    expect(route.ids).toEqual(['a', 'b']);
    expect([route.dx, route.dy]).toEqual([40, 0]);
    // Bernstein weights at 0.5 are 1/8, 3/8, 3/8, 1/8.
    expect(route.route(0.5)).toEqual(p(20, -22.5));
    expect(route.route(1)).toEqual(p(40, 0));
  });

  it('an eased group route samples its cubic at the eased progress', () => {
    const binding = archBinding({ ease: 'in' });
    const route = independentGroupRoute(groupLayer(40, 0), liveSpan(binding), binding);
    // "in" at 0.5 is 0.25, where the weights are 27/64, 27/64, 9/64, 1/64.
    const sample = route.route(0.5);
    expect(sample.x).toBeCloseTo((40 * 10) / 64, 12);
    expect(sample.y).toBeCloseTo((-30 * 36) / 64, 12);
  });

  it('a split group adds the offset route of its earlier part', () => {
    // The route runs to (35, 0); the offset's own cubic, with controls on its ends, adds 5(3p² − 2p³).
    const binding = archBinding({ ease: 'linear', spanClockOffset: { x: 5, y: 0, startX: 0, startY: 0, endX: 0, endY: 0 } });
    const sample = independentGroupRoute(groupLayer(40, 0), liveSpan(binding), binding).route(0.5);
    expect(sample.x).toBeCloseTo(17.5 + 2.5, 12);
    expect(sample.y).toBeCloseTo(-22.5, 12);
  });

  it('a restricted arc over the whole arch times the route by its length', () => {
    const binding = archBinding({ path: { startX: 0, startY: -30, endX: 0, endY: -30, distance: true }, restrictedArc: { descriptor: wholeArc().descriptor, origin: p(0, 0) } });
    const route = independentGroupRoute(groupLayer(40, 0), liveSpan(binding), binding);
    // Half the length of a symmetric arch is its top.
    expect(route.route(0.5).x).toBeCloseTo(20, 3);
    expect(route.route(0.5).y).toBeCloseTo(-22.5, 3);
    expect(route.route(1)).toEqual(p(40, 0));
  });

  const refusals: [string, Layer, GroupPathBinding, Partial<LiveMotionSpan>, string][] = [
    ['a member moving apart', groupLayer(40, 0, { x: 51 }), archBinding(), {}, 'Independent group translation requires fixed bases, equal member displacement and matching identities without orbit rotation.'],
    ['a member turning', groupLayer(40, 0, { rotation: 15 }), archBinding(), {}, 'Independent group translation requires fixed bases, equal member displacement and matching identities without orbit rotation.'],
    ['a member changing its transform', groupLayer(40, 0, { transform: [2, 0, 0, 1] }), archBinding(), {}, 'Independent group translation requires fixed bases, equal member displacement and matching identities without orbit rotation.'],
    ['a group of one', groupLayer(40, 0), archBinding({ groupId: 'loose-group' }), {}, 'Choose one complete original outer group.'],
    ['a tangent route', groupLayer(40, 0), archBinding({ path: { startX: 0, startY: -30, endX: 0, endY: -30, tangent: true } }), {}, 'Independent tangent group paths require separate orbit admission.'],
    ['saved group pivots', groupLayer(40, 0), archBinding(), { rotation: { direction: 'shortest', turns: 0, rigidGroups: true, savedGroupPivots: true } }, 'Independent group paths require fixed outer-group translation admission.'],
    ['a restricted arc under a shared route', groupLayer(40, 0), archBinding({ path: { startX: 0, startY: -30, endX: 0, endY: -30, distance: true }, restrictedArc: { descriptor: wholeArc().descriptor, origin: p(0, 0) } }), { path: { startX: 0, startY: 0, endX: 0, endY: 0 } }, 'Restricted independent arc timing cannot have a shared route.'],
  ];
  it.each(refusals)('refuses %s', (_name, layer, binding, extra, message) => {
    expect(() => independentGroupRoute(layer, liveSpan(binding, extra), binding)).toThrow(message);
  });
});

describe('restricted arcs', () => {
  it('the timing of the whole arch maps the ends exactly and restricts windows by length fraction', () => {
    const timing = restrictedArcTiming(wholeArc().descriptor);
    expect(timing.parameter(0)).toBe(0);
    expect(timing.parameter(1)).toBe(1);
    expect(timing.parameter(0.5)).toBeCloseTo(0.5, 6);
    expect(timing.fraction(timing.parameter(0.3))).toBeCloseTo(0.3, 9);
    expect(timing.restrict(0.25, 1)).toEqual({ version: 1, cubic: ARCH, from: 0.25, to: 1 });
    expect(Object.isFrozen(timing.descriptor)).toBe(true);
  });

  it('split halves bind and replay the whole arc on their own clocks', () => {
    const whole = bindRestrictedArc(wholeArc());
    const middle = whole.sample(0.4);
    const [first, second] = splitRestrictedArc({ geometry: wholeArc(), progress: 0.4, middle });
    expect(first.descriptor).toMatchObject({ from: 0, to: 0.4 });
    expect(second.descriptor).toMatchObject({ from: 0.4, to: 1 });
    expect(second.origin).toEqual(middle);
    const left = bindRestrictedArc(first);
    const right = bindRestrictedArc(second);
    for (const q of [0, 0.3, 0.7, 1]) {
      const a = left.sample(q);
      const b = whole.sample(0.4 * q);
      expect(a.x).toBeCloseTo(b.x, 9);
      expect(a.y).toBeCloseTo(b.y, 9);
      const c = right.sample(q);
      const d = whole.sample(0.4 + 0.6 * q);
      expect(c.x).toBeCloseTo(d.x, 6);
      expect(c.y).toBeCloseTo(d.y, 6);
    }
  });

  const geometry = (change: (g: RestrictedArcGeometry) => void): RestrictedArcGeometry => {
    const g = wholeArc();
    change(g);
    return g;
  };
  const refusals: [string, () => unknown, string][] = [
    ['an empty window', () => restrictedArcTiming({ ...wholeArc().descriptor, from: 0.5, to: 0.5 }), 'Restricted arc window must increase.'],
    ['a window beyond the arc', () => restrictedArcTiming({ ...wholeArc().descriptor, to: 1.5 }), 'Restricted arc progress must be finite and within zero and one.'],
    ['a descriptor of another version', () => restrictedArcTiming({ ...wholeArc().descriptor, version: 2 }), 'Choose one original relative cubic arc descriptor.'],
    ['geometry with another field', () => bindRestrictedArc({ ...wholeArc(), extra: 1 }), 'Choose original restricted arc geometry.'],
    ['geometry not starting at zero', () => bindRestrictedArc(geometry((g) => (g.cubic[0] = p(1, 0)))), 'Restricted arc controls require an exact zero relative origin.'],
    ['geometry with a moved origin', () => bindRestrictedArc(geometry((g) => (g.origin = p(0, 1)))), 'Restricted arc authored origin differs from the original cubic.'],
    ['geometry with a moved end', () => bindRestrictedArc(geometry((g) => (g.cubic[3] = p(41, 0)))), 'Restricted arc controls or authored endpoint differ from the original cubic.'],
    ['a split at 0', () => splitRestrictedArc({ geometry: wholeArc(), progress: 0, middle: p(0, 0) }), 'Choose an original interior restricted arc split.'],
    ['a split whose middle moved', () => splitRestrictedArc({ geometry: wholeArc(), progress: 0.5, middle: p(20, -20) }), 'Restricted arc promoted middle differs from the original pose.'],
    [
      'a route whose group moved elsewhere than its geometry',
      () => {
        const binding = archBinding({ path: { startX: 0, startY: -30, endX: 0, endY: -30, distance: true } });
        return restrictedGroupRoute({ layer: groupLayer(41, 0), span: liveSpan(binding), binding, geometry: wholeArc() });
      },
      'Restricted group controls or actual member endpoints differ from bound geometry.',
    ],
    [
      'a route request with another field',
      () => restrictedGroupRoute({ layer: groupLayer(40, 0), span: liveSpan(archBinding()), binding: archBinding(), geometry: wholeArc(), extra: 1 } as never),
      'Restricted group route requires original explicit input fields.',
    ],
    [
      'a route without distance timing',
      () => restrictedGroupRoute({ layer: groupLayer(40, 0), span: liveSpan(archBinding()), binding: archBinding(), geometry: wholeArc() }),
      'Restricted timing requires one independent distance cubic without a shared route.',
    ],
  ];
  it.each(refusals)('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});
