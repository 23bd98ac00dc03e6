import { describe, expect, it } from 'vitest';
import { freezeSnapshot } from '../base/plainData';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { LiveMotionSpan, RememberedMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler, type MotionSpanRecipe } from './liveMotionSampler';
import fixture from './fixtures/liveSamplerCases.json';

/** Layer 1 holds a red rectangle at (0, 0) on frame `start` and at (100, 20) on frame `end`; layer 2 holds an open guide. */
function tweenProject(start = 0, end = 10, shapeExtra: Partial<Shape> = {}, endExtra: Partial<Shape> = {}, ids = ['r']): Project {
  const project = minimalProject();
  const layer = project.layers[0];
  layer.keys = [
    ...(start > 0 ? [{ frame: 0, shapes: [] }] : []),
    { frame: start, shapes: ids.map((id) => rectangle(id, { fill: '#ff0000', ...shapeExtra })) },
    { frame: end, shapes: ids.map((id) => rectangle(id, { x: 100, y: 20, fill: '#ff0000', ...shapeExtra, ...endExtra })) },
  ];
  project.layers[1].keys = [
    {
      frame: 0,
      shapes: [rectangle('guide', { kind: 'path', points: [{ x: 0, y: 0 }, { x: 50, y: -50 }, { x: 100, y: 0 }] })],
    },
  ];
  return project;
}

const span = (extra: Partial<LiveMotionSpan> = {}): LiveMotionSpan => ({ id: 's', start: 0, end: 10, ease: 'linear', ...extra });

function sampled(project: Project, recipe: MotionSpanRecipe, frame: number): Shape[] {
  const sampler = createLiveMotionSampler(project, 'layer-1', recipe);
  try {
    return sampler.sample(frame);
  } finally {
    sampler.dispose();
  }
}

describe('sampling a live span', () => {
  it('answers the in-between artwork of a frame', () => {
    const [shape] = sampled(tweenProject(), span(), 5);
    expect([shape.x, shape.y]).toEqual([50, 10]);
  });

  it('accepts endpoints one frame apart and answers the stored keys at both', () => {
    const project = tweenProject(5, 6);
    const sampler = createLiveMotionSampler(project, 'layer-1', span({ start: 5, end: 6 }));
    expect(sampler.sample(5)).toEqual(project.layers[0].keys[1].shapes);
    expect(sampler.sample(6)).toEqual(project.layers[0].keys[2].shapes);
    expect(sampler.sample(6)).not.toBe(project.layers[0].keys[2].shapes);
    sampler.dispose();
  });

  it('refuses a frame outside the span and any frame after dispose', () => {
    const project = tweenProject(5, 10);
    const sampler = createLiveMotionSampler(project, 'layer-1', span({ start: 5, end: 10 }));
    expect(() => sampler.sample(4)).toThrow('Sample frame must be an integer inside the motion range.');
    sampler.dispose();
    expect(() => sampler.sample(5)).toThrow('Motion sampler is disposed.');
  });

  it('overwrites the item with its channel keys', () => {
    // x runs 0 → 80 over frames 0–5 and 80 → 100 over frames 5–10; the key's frame holds it exactly.
    const recipe = span({ xKeys: [{ offset: 5, value: 80 }] });
    const project = tweenProject();
    expect(sampled(project, recipe, 5)[0].x).toBe(80);
    expect(sampled(project, recipe, 2)[0].x).toBeCloseTo(32, 12);
    expect(sampled(project, recipe, 8)[0].x).toBeCloseTo(92, 12);
    expect(sampled(project, recipe, 8)[0].y).toBeCloseTo(16, 12);
  });

  it('eases a keyed interval by its own easing', () => {
    // "in" on the first interval: at frame 1 the progress 0.2 is eased to 0.04 of 80.
    const recipe = span({ xKeys: [{ offset: 5, value: 80 }], xKeyEases: ['in', 'linear'] });
    expect(sampled(tweenProject(), recipe, 1)[0].x).toBeCloseTo(3.2, 12);
  });

  it('mixes fill colour keys', () => {
    const recipe = span({ options: { paint: true }, fillColorKeys: [{ offset: 5, color: '#00ff00' }] });
    const project = tweenProject(0, 10, {}, { fill: '#0000ff' });
    expect(sampled(project, recipe, 5)[0].fill).toBe('#00ff00');
    expect(sampled(project, recipe, 0)[0].fill).toBe('#ff0000');
    expect(sampled(project, recipe, 10)[0].fill).toBe('#0000ff');
    // The key's own frame holds its colour whatever the interval easing.
    expect(sampled(project, span({ ...recipe, fillKeyEases: ['linear', 'linear'] }), 5)[0].fill).toBe('#00ff00');
  });

  it('follows a travel interval of a linked guide', () => {
    // The tent guide at 0.25, 0.5 and 0.75 passes (25, -25), (50, -50) and (75, -25); the artwork starts at
    // (0, 0) and ends at (100, 20), so halfway it is the guide's apex bent by half of each end's difference.
    const recipe = span({ guide: { layerId: 'layer-2', shapeId: 'guide', frame: 0, interval: { start: 0.25, end: 0.75 } } });
    const [shape] = sampled(tweenProject(), recipe, 5);
    expect(shape.x).toBeCloseTo(50 + (0 - 25) * 0.5 + (100 - 75) * 0.5, 12);
    expect(shape.y).toBeCloseTo(-50 + (0 + 25) * 0.5 + (20 + 25) * 0.5, 12);
    expect(shape.rotation).toBe(0);
  });
});

describe('sampling a live span along routes', () => {
  it('follows the span path', () => {
    // Controls (0,0), (0,-50), (100,-30), (100,20) weighted 1/8, 3/8, 3/8, 1/8 at the middle frame.
    const [shape] = sampled(tweenProject(), span({ path: { startX: 0, startY: -50, endX: 0, endY: -50 } }), 5);
    expect(shape.x).toBeCloseTo(50, 12);
    expect(shape.y).toBeCloseTo(-27.5, 12);
  });

  it('follows a linked guide as its path', () => {
    // The tent guide from (0, 0) over (50, -50) to (100, 0) is a straight waypoint path: its apex at half time.
    const recipe = span({ guide: { layerId: 'layer-2', shapeId: 'guide', frame: 0 } });
    const [shape] = sampled(tweenProject(0, 10, {}, { y: 0 }), recipe, 5);
    expect([shape.x, shape.y]).toEqual([50, -50]);
  });

  it('adds a group route to the members of its group', () => {
    const project = tweenProject();
    const member = (id: string, x: number, y: number) => rectangle(id, { x, y, groups: ['g'] });
    project.layers[0].keys = [
      { frame: 0, shapes: [member('a', 0, 0), member('b', 10, 5)] },
      { frame: 10, shapes: [member('a', 40, 0), member('b', 50, 5)] },
    ];
    const recipe = span({
      rotation: { direction: 'shortest', turns: 0, rigidGroups: true },
      groupPaths: [{ groupId: 'g', composition: 'additive', path: { startX: 0, startY: -30, endX: 0, endY: -30 } }],
    });
    // The route's arch from (0, 0) to (40, 0) is at (20, -22.5) halfway, where the straight motion reached (20, 0).
    const [a, b] = sampled(project, recipe, 5);
    expect([a.x, a.y]).toEqual([20, -22.5]);
    expect([b.x, b.y]).toEqual([30, -17.5]);
  });
});

describe('a fixture document of live spans', () => {
  // Expected positions, frame by frame: a straight span, an arch path (Bernstein weights), a group route over a
  // rigid group's straight motion, and an x key at the middle frame.
  const document = fixture.document as unknown as Project;
  const expected = fixture.expected as unknown as Record<string, Record<string, [number, number][]>>;
  it.each(Object.keys(expected))('%s', (layerId) => {
    const layer = document.layers.find((entry) => entry.id === layerId)!;
    const sampler = createLiveMotionSampler(document, layerId, layer.liveMotionSpans![0]);
    try {
      for (const [frame, positions] of Object.entries(expected[layerId])) {
        const shapes = sampler.sample(Number(frame));
        expect(shapes).toHaveLength(positions.length);
        shapes.forEach((shape, index) => {
          expect(shape.x).toBeCloseTo(positions[index][0], 9);
          expect(shape.y).toBeCloseTo(positions[index][1], 9);
        });
      }
    } finally {
      sampler.dispose();
    }
  });

  it('is a valid document', () => {
    expect(() => validateProject(document)).not.toThrow();
  });
});

describe('recipes that are refused', () => {
  const remembered = (extra: Partial<RememberedMotionSpan>): RememberedMotionSpan => ({ ...span(), baseline: '[]', ...extra });
  const cases: [string, Project, MotionSpanRecipe, string][] = [
    ['position keys beside a path', tweenProject(), span({ xKeys: [{ offset: 5, value: 1 }], path: { startX: 0, startY: 0, endX: 0, endY: 0 } }), 'Position keys require an ordinary path-free live recipe.'],
    ['rotation keys on a tangent path', tweenProject(), span({ rotationKeys: [{ offset: 5, value: 1 }], path: { startX: 1, startY: 0, endX: -1, endY: 0, tangent: true } }), 'Tangent heading and rotation keys both own the angle.'],
    ['scale keys without affine interpolation', tweenProject(), span({ scaleXKeys: [{ offset: 5, value: 2 }] }), 'Scale and shear keys require affine interpolation.'],
    ['gradient tracks without paint', tweenProject(), span({ gradientColorTracks: [{ stop: 0, keys: [] }] }), 'Gradient color keys require ordinary RGB paint interpolation.'],
    [
      'group paths on a remembered span',
      tweenProject(),
      remembered({ groupPaths: [] } as Partial<RememberedMotionSpan>),
      'Independent group paths require a sparse live recipe.',
    ],
    ['a guide on a remembered span', tweenProject(), remembered({ guide: { layerId: 'layer-2', shapeId: 'guide', frame: 0 } } as Partial<RememberedMotionSpan>), 'Linked guides belong to sparse live tweens.'],
    ['an unknown continuity mode', tweenProject(), span({ symbolContinuity: 'clips' as never }), 'Invalid original graphic continuity mode.'],
    ['a missing endpoint key', tweenProject(), span({ end: 9 }), 'Motion requires exactly two authored endpoint keys.'],
    [
      'channel keys over two items',
      tweenProject(0, 10, {}, {}, ['r', 'q']),
      span({ opacityKeys: [{ offset: 5, value: 0.5 }] }),
      'Property keys require one matching artwork item.',
    ],
    ['fill keys without paint', tweenProject(), span({ fillColorKeys: [{ offset: 5, color: '#00ff00' }] }), 'Fill keys require one matching root with explicit interpolation.'],
    [
      'fill keys on an unfilled item',
      tweenProject(0, 10, { fillEnabled: false }),
      span({ options: { paint: true }, fillColorKeys: [{ offset: 5, color: '#00ff00' }] }),
      'Fill keys require visible solid fill paint at both endpoints.',
    ],
  ];
  it.each(cases)('%s', (_name, project, recipe, message) => {
    expect(() => createLiveMotionSampler(project, 'layer-1', recipe)).toThrow(message);
  });

  it('refuses a missing layer', () => {
    expect(() => createLiveMotionSampler(tweenProject(), 'nowhere', span())).toThrow('Motion track is missing.');
  });
});

describe('a frozen snapshot document', () => {
  // Frozen endpoint keys are read in place and their signatures remembered: what the sampler answers and refuses stays that of a plain copy.
  const samples = (project: Project, layerId: string, recipe: MotionSpanRecipe, frames: number[]) => {
    const sampler = createLiveMotionSampler(project, layerId, recipe);
    try {
      return frames.map((frame) => sampler.sample(frame));
    } finally {
      sampler.dispose();
    }
  };

  it.each(Object.keys(fixture.expected))('samples the fixture span of %s as a plain copy does', (layerId) => {
    const plain = structuredClone(fixture.document) as unknown as Project;
    const frozen = freezeSnapshot(structuredClone(fixture.document) as unknown as Project);
    const recipe = (document: Project) => document.layers.find((entry) => entry.id === layerId)!.liveMotionSpans![0];
    const frames = Array.from({ length: recipe(plain).end - recipe(plain).start + 1 }, (_, index) => recipe(plain).start + index);
    const answered = samples(frozen, layerId, recipe(frozen), frames);
    expect(answered).toStrictEqual(samples(plain, layerId, recipe(plain), frames));
    for (const shapes of answered) expect(Object.isFrozen(shapes[0])).toBe(false);
  });

  it.each([
    ['artwork of another kind at the end', tweenProject(0, 10, {}, { kind: 'ellipse' }), span(), 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.'],
    ['another colour at the end without paint interpolation', tweenProject(0, 10, {}, { fill: '#00ff00' }), span(), 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.'],
    ['a missing endpoint key', tweenProject(), span({ end: 9 }), 'Motion requires exactly two authored endpoint keys.'],
    ['fill keys without paint', tweenProject(), span({ fillColorKeys: [{ offset: 5, color: '#00ff00' }] }), 'Fill keys require one matching root with explicit interpolation.'],
  ])('refuses %s as a plain copy does', (_name, project, recipe, message) => {
    const frozen = freezeSnapshot(structuredClone(project));
    expect(() => createLiveMotionSampler(project, 'layer-1', recipe)).toThrow(message);
    expect(() => createLiveMotionSampler(frozen, 'layer-1', recipe)).toThrow(message);
  });

  it('takes the end colour into the artwork match only without paint interpolation, whichever was asked first', () => {
    const frozen = freezeSnapshot(tweenProject(0, 10, {}, { fill: '#00ff00' }));
    const painted = span({ options: { paint: true } });
    expect(samples(frozen, 'layer-1', painted, [5])[0][0].fill).toBe('#808000');
    expect(() => createLiveMotionSampler(frozen, 'layer-1', span())).toThrow('Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
    expect(samples(frozen, 'layer-1', painted, [5])[0][0].fill).toBe('#808000');
  });
});
