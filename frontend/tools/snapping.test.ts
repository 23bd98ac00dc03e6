import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project } from '../document/records';
import { angleIncrement, createStageSnapper, objectSnapLines, snapAngle, snapDirection, snapToLines, type SnapLines, type SnapSettings } from './snapping';

const settings = (extra: Partial<SnapSettings> = {}): SnapSettings => ({
  snapGrid: false,
  snapObjects: false,
  snapGuides: true,
  guidesVisible: true,
  gridWidth: 20,
  gridHeight: 20,
  snapDistance: 6,
  ...extra,
});

/** A 960 × 540 stage with one 100 × 50 rectangle at (200, 300) on frame 0. */
function project(): Project {
  const document = minimalProject();
  document.layers[0].keys[0].shapes = [rectangle('box', { x: 200, y: 300, width: 100, height: 50 })];
  return document;
}

function snapper(extra: Partial<SnapSettings>, zoom: number, document = project(), frame = 0) {
  return createStageSnapper(() => ({ settings: settings(extra), zoom, project: document, frame, scope: [] }));
}

describe('snapping a point', () => {
  const cases: Array<[string, Partial<SnapSettings>, number, { x: number; y: number }, { x: number; y: number }]> = [
    ['2.5 units from a shape\'s left edge at zoom 2 snaps to it', { snapObjects: true }, 2, { x: 197.5, y: 120 }, { x: 200, y: 120 }],
    ['3.5 units from it does not', { snapObjects: true }, 2, { x: 196.5, y: 120 }, { x: 196.5, y: 120 }],
    ['objects off: the edge is no candidate', {}, 2, { x: 197.5, y: 120 }, { x: 197.5, y: 120 }],
    ['the shape\'s vertical centre and the stage centre, each axis on its own', { snapObjects: true }, 1, { x: 478, y: 322 }, { x: 480, y: 325 }],
    ['grid 20: x 29 stays at zoom 1', { snapGrid: true }, 1, { x: 29, y: 133 }, { x: 29, y: 133 }],
    ['grid 20: x 29 snaps to 20 at zoom 0.5', { snapGrid: true }, 0.5, { x: 29, y: 133 }, { x: 20, y: 140 }],
    ['grid 20 × 50 uses each axis\'s own size', { snapGrid: true, gridHeight: 50 }, 1, { x: 41, y: 103 }, { x: 40, y: 100 }],
    ['a guide at x 250', {}, 1, { x: 254, y: 10 }, { x: 250, y: 10 }],
    ['guides hidden: no guide snap', { guidesVisible: false }, 1, { x: 254, y: 10 }, { x: 254, y: 10 }],
    ['guide snapping off', { snapGuides: false }, 1, { x: 254, y: 10 }, { x: 254, y: 10 }],
    ['the nearer of a guide and a grid line wins', { snapGrid: true }, 1, { x: 247, y: 10 }, { x: 250, y: 10 }],
  ];
  it.each(cases)('%s', (_name, extra, zoom, point, expected) => {
    const document = project();
    document.guides = [{ id: 'g1', axis: 'x', position: 250 }];
    expect(snapper(extra, zoom, document).snapStagePoint(point, false)).toEqual(expected);
  });

  it('keeps the point with Alt and clears the indicator', () => {
    const snap = snapper({ snapGrid: true }, 1);
    expect(snap.snapStagePoint({ x: 41, y: 39 }, false)).toEqual({ x: 40, y: 40 });
    expect(snap.indicator.value).toEqual({ x: 40, y: 40 });
    expect(snap.snapStagePoint({ x: 41, y: 39 }, true)).toEqual({ x: 41, y: 39 });
    expect(snap.indicator.value).toBeNull();
  });

  it('records only the axes that snapped as the indicator', () => {
    const snap = snapper({ snapObjects: true }, 1);
    snap.snapStagePoint({ x: 201, y: 120 }, false);
    expect(snap.indicator.value).toEqual({ x: 200 });
    snap.snapStagePoint({ x: 600, y: 120 }, false);
    expect(snap.indicator.value).toBeNull();
  });

  it('keeps the other fields of the point', () => {
    expect(snapper({ snapGrid: true }, 1).snapStagePoint({ x: 41, y: 39, pressure: 0.3 } as never, false)).toEqual({ x: 40, y: 40, pressure: 0.3 });
  });

  it('takes the first candidate found on a tie', () => {
    const lines: SnapLines = { x: [10, 14], y: [] };
    expect(snapToLines({ x: 12, y: 0 }, false, settings(), 1, lines).point.x).toBe(10);
  });
});

describe('snapping a moved set', () => {
  it('tests the set\'s bounds offset by the point: its centre lands on the stage centre', () => {
    const document = project();
    const box = document.layers[0].keys[0].shapes[0];
    // The box's centre is at (250, 325); moved by (228, -112) it is at (478, 213).
    const moved = snapper({ snapObjects: true }, 1, document).snapStagePoint({ x: 228, y: -52 }, false, { moving: [box] });
    expect(moved).toEqual({ x: 230, y: -55 });
  });

  it('leaves the moved shapes out of the candidates', () => {
    const document = project();
    const box = document.layers[0].keys[0].shapes[0];
    // Unmoved, the set would snap to its own edges; only the stage's lines count.
    expect(snapper({ snapObjects: true }, 1, document).snapStagePoint({ x: 3, y: 4 }, false, { moving: [box] })).toEqual({ x: 3, y: 4 });
  });
});

describe('object candidates', () => {
  it('come from visible layers in scope at the frame, without live sampled artwork', () => {
    const document = project();
    document.layers[1].keys[0].shapes = [rectangle('hidden', { x: 700, y: 100 }), rectangle('grouped', { x: 800, y: 100, groups: ['g'] })];
    const lines = (frame: number, scope: string[] = []) => objectSnapLines(document, { frame, scope }).x;
    expect(lines(0)).toEqual([0, 480, 960, 200, 250, 300, 700, 705, 710, 800, 805, 810]);
    expect(lines(0, ['g'])).toEqual([0, 480, 960, 800, 805, 810]);
    document.layers[1].visible = false;
    expect(lines(0)).toEqual([0, 480, 960, 200, 250, 300]);
    expect(lines(10)).toEqual([0, 480, 960]);
    document.layers[0].liveMotionSpans = [{ id: 's', start: 0, end: 4 } as never];
    expect(lines(0)).toEqual([0, 480, 960, 200, 250, 300]);
    expect(lines(2)).toEqual([0, 480, 960]);
  });

  it('add anchors during node gestures, except of Brush strokes', () => {
    const document = project();
    document.layers[0].keys[0].shapes = [
      rectangle('line', { kind: 'path', x: 0, y: 0, points: [{ x: 33, y: 44 }, { x: 55, y: 66 }] }),
      rectangle('brush', { kind: 'brush', x: 0, y: 0, points: [{ x: 77, y: 88 }] }),
    ];
    const lines = objectSnapLines(document, { frame: 0, scope: [], anchors: true, extraAnchors: [{ x: 1, y: 2 }] });
    expect(lines.x).toEqual(expect.arrayContaining([33, 55, 1]));
    expect(lines.x).not.toContain(77);
  });
});

describe('angle constraints', () => {
  const deg = Math.PI / 180;
  const angles: Array<[number, number, number]> = [
    [50 * deg, 45, 45 * deg],
    [-20 * deg, 45, 0],
    [100 * deg, 90, 90 * deg],
    [37 * deg, 15, 30 * deg],
    [37 * deg, 0, 37 * deg],
    [37 * deg, 181, 37 * deg],
    [37 * deg, Number.NaN, 37 * deg],
    [170 * deg, 180, 180 * deg],
  ];
  it.each(angles)('snapAngle(%f rad, %f°) = %f rad', (angle, increment, expected) => {
    expect(snapAngle(angle, increment)).toBeCloseTo(expected, 12);
  });

  it('snapDirection keeps the distance and rounds the direction', () => {
    const result = snapDirection({ x: 10, y: 10 }, { x: 20, y: 19 }, 45)!;
    expect(result.angle).toBeCloseTo(Math.PI / 4, 12);
    expect(result.point.x - 10).toBeCloseTo(Math.hypot(10, 9) / Math.SQRT2, 9);
    expect(result.point.y).toBeCloseTo(result.point.x, 9);
  });

  const nothing: Array<[string, { x: number; y: number }, number]> = [
    ['a zero distance', { x: 10, y: 10 }, 45],
    ['a non-finite distance', { x: Infinity, y: 10 }, 45],
    ['an increment of 0', { x: 20, y: 10 }, 0],
    ['an increment above 180', { x: 20, y: 10 }, 200],
  ];
  it.each(nothing)('snapDirection gives nothing for %s', (_name, point, increment) => {
    expect(snapDirection({ x: 10, y: 10 }, point, increment)).toBeUndefined();
  });

  it('tool defaults are 45° for drawing and 15° for skews; a chosen increment applies to both', () => {
    expect([angleIncrement(0, 'drawing'), angleIncrement(0, 'rotation'), angleIncrement(30, 'drawing'), angleIncrement(30, 'rotation')]).toEqual([45, 15, 30, 30]);
  });
});
