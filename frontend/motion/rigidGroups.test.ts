import { describe, expect, it } from 'vitest';
import { cos, radians, sin } from '../base/deterministicMath';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { rotationDelta, type MotionRotation } from '../document/rotation';
import { blendKeepsOrientation, groupAxisTransform, resolveArtworkPivot, rigidGroupPose, solveRigidGroups, type RigidGroupMember } from './rigidGroups';

const rigid = (extra: Partial<MotionRotation> = {}): MotionRotation => ({ direction: 'shortest', turns: 0, rigidGroups: true, ...extra });
const member = (id: string, x: number, y: number, extra: Partial<Shape> = {}): Shape => rectangle(id, { x, y, groups: ['g'], ...extra });
const close = (a: { x: number; y: number }, b: { x: number; y: number }, digits = 9) => {
  expect(a.x).toBeCloseTo(b.x, digits);
  expect(a.y).toBeCloseTo(b.y, digits);
};

describe('the turning rule', () => {
  const cases: [number, number, MotionRotation, number][] = [
    [350, 10, { direction: 'shortest', turns: 0 }, 20],
    [10, 350, { direction: 'shortest', turns: 0 }, -20],
    [0, 180, { direction: 'shortest', turns: 0 }, -180],
    [0, 0, { direction: 'clockwise', turns: 1 }, 360],
    [0, 90, { direction: 'clockwise', turns: 2 }, 810],
    [0, 90, { direction: 'counterclockwise', turns: 0 }, -270],
    [0, 0, { direction: 'counterclockwise', turns: 0 }, 0],
    [30, 20, { direction: 'counterclockwise', turns: 1 }, -370],
  ];
  it.each(cases)('from %s to %s turns %j by %s', (a, b, rotation, delta) => {
    expect(rotationDelta(a, b, rotation)).toBe(delta);
  });

  it.each([
    [{ direction: 'shortest', turns: 1 }],
    [{ direction: 'clockwise', turns: 2 ** 50 }],
    [{ direction: 'auto', turns: 0 }],
  ])('refuses %j', (rotation) => {
    expect(() => rotationDelta(0, 10, rotation as MotionRotation)).toThrow(
      'Choose a rotation direction and a nonnegative whole number of safely representable extra turns. Shortest rotation requires zero extra turns.',
    );
  });
});

describe('the pivot of one artwork item', () => {
  it.each([
    ['at the origin', {}],
    ['moved, turned and stretched', { x: 30, y: -40, rotation: 30, transform: [2, 0.5, 0, 1] as [number, number, number, number] }],
    ['mirrored', { rotation: 200, transform: [-1, 0, 0, 3] as [number, number, number, number] }],
  ])('a 100 × 50 rectangle %s turns about its middle by default', (_name, placement) => {
    close(resolveArtworkPivot(rectangle('r', { width: 100, height: 50, ...placement }), true), { x: 50, y: 25 });
  });

  it('a saved pivot is answered unchanged', () => {
    expect(resolveArtworkPivot(rectangle('r', { pivot: { x: 3, y: 4 } }))).toEqual({ x: 3, y: 4 });
    expect(resolveArtworkPivot(rectangle('r', { pivot: { x: 3, y: 4 } }), true)).toEqual({ x: 3, y: 4 });
  });

  it.each([
    ['no saved pivot without defaults', rectangle('r'), false, 'Saved artwork pivots must have finite coordinates.'],
    ['a pivot beyond the number range', rectangle('r', { pivot: { x: Infinity, y: 0 } }), false, 'Saved artwork pivots must have finite coordinates.'],
    ['a collapsed transform', rectangle('r', { transform: [1, 0, 2, 0] }), true, 'Default pivot requires a finite invertible authoring box.'],
    ['a non-finite number anywhere', rectangle('r', { strokeWidth: Number.NaN }), true, 'Default pivot contains nonfinite original values.'],
    ['a policy that is not a boolean', rectangle('r'), 'yes', 'Choose an explicit default pivot policy.'],
  ])('refuses %s', (_name, shape, defaults, message) => {
    expect(() => resolveArtworkPivot(shape, defaults)).toThrow(message);
  });
});

describe('rigid groups', () => {
  it('a group turning a quarter keeps its member offset and moves it around the leader', () => {
    const start = [member('a', 0, 0), member('b', 10, 0), rectangle('loose', { x: 5, y: 5 })];
    // Turned 90° clockwise on the stage, the offset (10, 0) becomes (0, 10).
    const end = [member('a', 100, 0, { rotation: 90 }), member('b', 100, 10, { rotation: 90 }), rectangle('loose', { x: 5, y: 5 })];
    const records = solveRigidGroups(start, end, rigid());
    expect(records[2]).toBeUndefined();
    const b = records[1] as RigidGroupMember;
    expect(b).toMatchObject({ leader: 0, x: 10, y: 0, delta: 90, pivotX: 0, pivotY: 0, endScale: 1, endScaleX: 1, endScaleY: 1, endShear: 0, endShearY: 0 });
    close(rigidGroupPose(start[0], end[0], b, 0), { x: 10, y: 0 });
    close(rigidGroupPose(start[0], end[0], b, 1), { x: 100, y: 10 });
    // Halfway: the leader's straight blend (50, 0) plus the offset turned by 45°.
    const h = 10 * cos(radians(45));
    close(rigidGroupPose(start[0], end[0], b, 0.5), { x: 50 + h, y: h });
  });

  it('a group turns about its pivot: a half turn about (5, 0) keeps the pivot still', () => {
    const start = [member('a', 0, 0), member('b', 10, 0)];
    const end = [member('a', 10, 0, { rotation: 180 }), member('b', 0, 0, { rotation: 180 })];
    const records = solveRigidGroups(start, end, rigid({ rigidPivot: { x: 5, y: 0 } }));
    // The shortest half turn runs counterclockwise (−180°): a quarter of the way round
    // the leader sits 5 below the pivot on the stage and the member 5 above it.
    close(rigidGroupPose(start[0], end[0], records[0] as RigidGroupMember, 0.5), { x: 5, y: 5 });
    close(rigidGroupPose(start[0], end[0], records[1] as RigidGroupMember, 0.5), { x: 5, y: -5 });
  });

  it('a saved leader pivot is mapped through the leader placement', () => {
    const start = [member('a', 0, 0, { pivot: { x: 2.5, y: 0 }, transform: [2, 0, 0, 2] }), member('b', 10, 0, { transform: [2, 0, 0, 2] })];
    const end = [member('a', 10, 0, { rotation: 180, pivot: { x: 2.5, y: 0 }, transform: [2, 0, 0, 2] }), member('b', 0, 0, { rotation: 180, transform: [2, 0, 0, 2] })];
    const records = solveRigidGroups(start, end, rigid({ savedGroupPivots: true }));
    expect(records[0]).toMatchObject({ pivotX: 5, pivotY: 0 });
    close(rigidGroupPose(start[0], end[0], records[0] as RigidGroupMember, 0.5), { x: 5, y: 5 });
  });

  it('the small-angle series agrees with the direct formula', () => {
    // A turn of 0.01° (under 0.001 radians) about a far pivot with a uniform scale.
    const start = [member('a', 0, 0), member('b', 40, 30)];
    const delta = 0.01;
    const scale = 1.5;
    const turn = (x: number, y: number) => {
      const t = radians(delta);
      return { x: scale * (cos(t) * x - sin(t) * y), y: scale * (sin(t) * x + cos(t) * y) };
    };
    const b = turn(40, 30);
    const end = [
      member('a', 7, 3, { rotation: delta, transform: [scale, 0, 0, scale] }),
      member('b', 7 + b.x, 3 + b.y, { rotation: delta, transform: [scale, 0, 0, scale] }),
    ];
    const records = solveRigidGroups(start, end, rigid({ uniformGroupScale: true, rigidPivot: { x: 300, y: -200 } }));
    for (const t of [0.25, 0.5, 0.8]) {
      for (const record of records as RigidGroupMember[]) {
        const pose = rigidGroupPose(start[0], end[0], record, t);
        // Pivot path blended straight, the body turned by δt and scaled by 1 − t + 1.5t about it.
        const pivotStart = { x: 300, y: -200 };
        const pivotEnd = { x: 7 + turn(300, -200).x, y: 3 + turn(300, -200).y };
        const k = 1 - t + t * scale;
        const phi = radians(delta * t);
        const rel = { x: record.x - 300, y: record.y + 200 };
        close(pose, {
          x: pivotStart.x * (1 - t) + pivotEnd.x * t + k * (cos(phi) * rel.x - sin(phi) * rel.y),
          y: pivotStart.y * (1 - t) + pivotEnd.y * t + k * (sin(phi) * rel.x + cos(phi) * rel.y),
        });
      }
    }
  });

  it('axis scale and shear follow the leader and end exactly at the member end', () => {
    // Document-axis scale 2 × 3 with a horizontal shear of 0.5: [[2, 0.5], [0, 3]].
    const map = (x: number, y: number) => ({ x: 2 * x + 0.5 * y, y: 3 * y });
    const start = [member('a', 0, 0), member('b', 10, 20, { rotation: 30 })];
    const offset = map(10, 20);
    const end = [
      member('a', 50, 50, { transform: [2, 0, 0.5, 3] }),
      member('b', 50 + offset.x, 50 + offset.y, { rotation: 30, transform: groupAxisTransform(start[1], 2, 3, 0.5, 0) }),
    ];
    const records = solveRigidGroups(start, end, rigid({ axisGroupScale: true, axisGroupShear: true })) as RigidGroupMember[];
    expect(records[1].endScaleX).toBeCloseTo(2, 12);
    expect(records[1].endScaleY).toBeCloseTo(3, 12);
    expect(records[1].endShear).toBeCloseTo(0.5, 12);
    expect(records[1].endShearY).toBe(0);
    close(rigidGroupPose(start[0], end[0], records[1], 1), end[1]);
    // Halfway the linear map is [[1.5, 0.25], [0, 2]].
    close(rigidGroupPose(start[0], end[0], records[1], 0.5), { x: 25 + 1.5 * 10 + 0.25 * 20, y: 25 + 2 * 20 });
  });

  const refusals: [string, Shape[], Shape[], MotionRotation, string][] = [
    ['no group of two', [member('a', 0, 0)], [member('a', 1, 0)], rigid(), 'Rigid group motion requires a group with at least two members at the chosen nesting level.'],
    [
      'a member offset off by 1e-6',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0), member('b', 10 + 1e-6, 0)],
      rigid(),
      'Rigid group endpoints must preserve member offsets under one shared rotation.',
    ],
    [
      'a member missing at the end',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0)],
      rigid(),
      'Rigid group endpoints must preserve member offsets under one shared rotation.',
    ],
    [
      'a member turning on its own',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0), member('b', 10, 0, { rotation: 5 })],
      rigid(),
      'Rigid group endpoints must preserve member offsets under one shared rotation.',
    ],
    [
      'saved pivots without a leader pivot',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0), member('b', 10, 0)],
      rigid({ savedGroupPivots: true }),
      'Each group leader requires a finite saved artwork pivot.',
    ],
    [
      'a uniform scale that changes a member basis',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0, { transform: [2, 0, 0, 2] }), member('b', 20, 0, { transform: [2, 0, 0, 3] })],
      rigid({ uniformGroupScale: true }),
      'Group endpoints must share one uniform positive scale without changing their local bases.',
    ],
    [
      'a uniform scale that mirrors',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0, { transform: [-1, 0, 0, -1] }), member('b', -10, 0, { transform: [-1, 0, 0, -1] })],
      rigid({ uniformGroupScale: true }),
      'Group scale must be finite and positive.',
    ],
    [
      'an axis scale that mirrors',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0, { transform: [-1, 0, 0, 1] }), member('b', -10, 0, { transform: [-1, 0, 0, 1] })],
      rigid({ axisGroupScale: true }),
      'Group axis scales must be finite and positive.',
    ],
    [
      'an axis scale that a member does not share',
      [member('a', 0, 0), member('b', 10, 0)],
      [member('a', 0, 0, { transform: [2, 0, 0, 1] }), member('b', 20, 0, { transform: [1, 0, 0, 1] })],
      rigid({ axisGroupScale: true }),
      'Group endpoints must share the same document-axis transform for every member basis.',
    ],
  ];
  it.each(refusals)('refuses %s', (_name, start, end, rotation, message) => {
    expect(() => solveRigidGroups(start, end, rotation)).toThrow(message);
  });

  it('accepts a member offset off by 1e-8', () => {
    expect(() => solveRigidGroups([member('a', 0, 0), member('b', 10, 0)], [member('a', 0, 0), member('b', 10 + 1e-8, 0)], rigid())).not.toThrow();
  });

  it('groups at an inner nesting level', () => {
    const inner = (id: string, x: number, inside: string) => rectangle(id, { x, groups: ['outer', inside] });
    const start = [inner('a', 0, 'left'), inner('b', 10, 'left'), inner('c', 50, 'right'), inner('d', 60, 'right')];
    const end = [inner('a', 0, 'left'), inner('b', 10, 'left'), inner('c', 80, 'right'), inner('d', 90, 'right')];
    const records = solveRigidGroups(start, end, rigid({ groupDepth: 1 }));
    expect(records.map((record) => record?.leader)).toEqual([0, 0, 2, 2]);
  });
});

describe('orientation of a two-axis shear blend', () => {
  it.each([
    ['a half turn by scales', -1, -1, 0, 0, false],
    ['scales with a small shear', 2, 3, 0.5, 0.5, true],
    ['a shear that collapses at the end', 1, 1, 1, 1, false],
    ['a negative scale carried by shear', -0.5, 2, 3, -1, true],
    ['a negative scale without shear', -0.5, 2, 0, 0, false],
    ['a non-finite entry', Infinity, 1, 0, 0, false],
  ])('%s', (_name, a, b, c, d, keeps) => {
    expect(blendKeepsOrientation(a, b, c, d)).toBe(keeps);
  });
});
