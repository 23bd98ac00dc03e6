import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { createLiveTweenCheck, liveTweenGroupFields, type GroupScaling, type LiveTweenMode } from './liveTweenCheck';

const grouped = (id: string, groups: string[], extra: Partial<Shape> = {}): Shape => rectangle(id, { groups, ...extra });
const graphic = (id: string, extra: Partial<Shape> = {}): Shape => ({ ...rectangle(id), kind: 'symbol', symbolId: 'g', ...extra });
const clip = (id: string, firstFrame = 0): Shape => ({ ...rectangle(id), kind: 'symbol', symbolId: 'g', symbolPlayback: { mode: 'movie', firstFrame } });

/** Layer 1 holds a blank key at frame 0 and keys at frames 10 and 12 (1-based 11 and 13) with the given artwork; a 12-frame graphic "g" is in the library. */
function track(start: Shape[] = [rectangle('r')], end: Shape[] = [rectangle('r', { x: 40 })], edit?: (project: Project) => void): Project {
  const project = minimalProject();
  const symbol: SymbolDefinition = { id: 'g', name: 'g', width: 10, height: 10, shapes: [rectangle('g-r')] };
  project.symbols = [symbol];
  project.layers[0].keys = [
    { frame: 0, shapes: [] },
    { frame: 10, shapes: start },
    { frame: 12, shapes: end },
  ];
  edit?.(project);
  return project;
}

interface Case {
  name: string;
  project: () => Project;
  start?: number;
  end?: number;
  mode?: LiveTweenMode;
  scaling?: GroupScaling;
  layerId?: string;
  answer: string | undefined;
}

const twoGroups = [grouped('a1', ['g1']), grouped('a2', ['g1']), grouped('b1', ['g2']), grouped('b2', ['g2'])];

const cases: Case[] = [
  { name: 'keys two frames apart pass', project: () => track(), answer: undefined },
  { name: 'an unknown mode', project: () => track(), mode: 'spin' as LiveTweenMode, answer: 'Choose a supported live motion mode.' },
  {
    name: 'a symbol mode on a document that is not plain data',
    project: () => track(undefined, undefined, (project) => Object.defineProperty(project, 'hidden', { value: 1, enumerable: false })),
    mode: 'graphics',
    answer: 'Error: Live graphics require enumerable original data.',
  },
  { name: 'a missing layer', project: () => track(), layerId: 'nowhere', answer: 'Requires a visible, unlocked root layer.' },
  { name: 'a hidden layer', project: () => track(undefined, undefined, (p) => void (p.layers[0].visible = false)), answer: 'Requires a visible, unlocked root layer.' },
  { name: 'a locked layer', project: () => track(undefined, undefined, (p) => void (p.layers[0].locked = true)), answer: 'Requires a visible, unlocked root layer.' },
  { name: 'keys one frame apart', project: () => track(undefined, undefined, (p) => void (p.layers[0].keys[2].frame = 11)), end: 11, answer: 'Choose exact endpoint frames at least two frames apart.' },
  { name: 'a fractional frame', project: () => track(), end: 11.5, answer: 'Choose exact endpoint frames at least two frames apart.' },
  { name: 'an end at the duration', project: () => track(), end: 48, answer: 'Choose exact endpoint frames at least two frames apart.' },
  { name: 'no key at the end frame', project: () => track(), end: 14, answer: 'Both endpoints must be existing nonempty keys.' },
  { name: 'a blank end key', project: () => track(undefined, []), answer: 'Both endpoints must be existing nonempty keys.' },
  {
    name: 'a blank key between the endpoints',
    project: () => track(undefined, undefined, (p) => p.layers[0].keys.splice(2, 0, { frame: 11, shapes: [] })),
    answer: 'Authored interior keys must remain untouched.',
  },
  { name: 'plain roots with a symbol', project: () => track([graphic('s')], [graphic('s')]), answer: 'Symbol and grouped endpoints require separate live support.' },
  { name: 'plain roots with a group', project: () => track(twoGroups, twoGroups), answer: 'Symbol and grouped endpoints require separate live support.' },
  { name: 'complete groups pass', project: () => track(twoGroups, twoGroups), mode: 'groups', answer: undefined },
  { name: 'groups with a symbol', project: () => track([...twoGroups, graphic('s')], [...twoGroups, graphic('s')]), mode: 'groups', answer: 'Symbol endpoints require separate live support.' },
  {
    name: 'groups whose ancestry changes',
    project: () => track(twoGroups, [grouped('a1', ['g1']), grouped('a2', ['g2']), grouped('b1', ['g2']), grouped('b2', ['g2'])]),
    mode: 'groups',
    answer: 'Complete groups require unchanged ordered artwork IDs and ancestry at both endpoints.',
  },
  {
    name: 'groups whose artwork order changes',
    project: () => track(twoGroups, [twoGroups[1], twoGroups[0], twoGroups[2], twoGroups[3]]),
    mode: 'groups',
    answer: 'Complete groups require unchanged ordered artwork IDs and ancestry at both endpoints.',
  },
  {
    name: 'an outer group of one member beside one of three',
    project: () => {
      const shapes = [grouped('a1', ['g1']), grouped('b1', ['g2']), grouped('b2', ['g2']), grouped('b3', ['g2'])];
      return track(shapes, shapes);
    },
    mode: 'groups',
    answer: 'Choose complete outer groups with at least two members each.',
  },
  { name: 'groups without any group', project: () => track(), mode: 'groups', answer: 'Choose complete outer groups with at least two members each.' },
  {
    name: 'graphic groups translating through the continuity check',
    project: () => {
      const shapes = [graphic('a1', { groups: ['g1'] }), grouped('a2', ['g1'])];
      return track(shapes, [graphic('a1', { groups: ['g1'], x: 30 }), grouped('a2', ['g1'], { x: 30 })]);
    },
    mode: 'group-graphics',
    answer: undefined,
  },
  { name: 'graphics with an unchanged clock', project: () => track([graphic('s')], [graphic('s', { x: 30 })]), mode: 'graphics', answer: undefined },
  {
    name: 'graphics whose end clock is discontinuous',
    project: () => track([graphic('s')], [graphic('s', { symbolPlayback: { mode: 'loop', firstFrame: 0 } })], (p) => {
      p.symbols![0].timeline = { duration: 12, keys: [] } as unknown as SymbolDefinition['timeline'];
    }),
    mode: 'graphics',
    answer: 'Error: Authored live graphic endpoint clock is discontinuous.',
  },
  { name: 'movie clips with equal offsets', project: () => track([clip('m', 3)], [clip('m', 3)]), mode: 'movies', answer: undefined },
  { name: 'movie clips whose offsets differ', project: () => track([clip('m', 3)], [clip('m', 4)]), mode: 'movies', answer: 'Error: Live movie endpoint offsets must remain authored and equal.' },
  { name: 'movies without a movie clip', project: () => track(), mode: 'movies', answer: 'Error: Explicit live movies require a movie endpoint.' },
  { name: 'nested movie clips with equal offsets', project: () => track([clip('m')], [clip('m')]), mode: 'movie-trees', answer: undefined },
  {
    name: 'a range touching a live span at its end frame',
    project: () => track(undefined, undefined, (p) => {
      p.layers[0].keys.splice(1, 0, { frame: 6, shapes: [rectangle('r', { x: -40 })] });
      p.layers[0].liveMotionSpans = [{ id: 'before', start: 6, end: 10, ease: 'linear' }];
    }),
    answer: undefined,
  },
  {
    name: 'a remembered span sharing an interior frame',
    project: () => track(undefined, undefined, (p) => void (p.layers[0].motionSpans = [{ id: 'm', start: 11, end: 13, ease: 'linear', baseline: '[]' }])),
    answer: 'Existing tween ownership overlaps this range.',
  },
  {
    name: 'a live span sharing an interior frame',
    project: () => track(undefined, undefined, (p) => void (p.layers[0].liveMotionSpans = [{ id: 'l', start: 8, end: 11, ease: 'linear' }])),
    answer: 'Existing tween ownership overlaps this range.',
  },
  {
    name: 'an opacity binding over the range',
    project: () => track(undefined, undefined, (p) => void (p.opacityBindings = [{ layerId: 'layer-1', shapeId: 'r', start: 11, end: 20, keys: [{ frame: 11, opacity: 1 }] }])),
    answer: 'Existing opacity ownership overlaps this range.',
  },
  {
    name: 'an opacity binding of another layer',
    project: () => track(undefined, undefined, (p) => void (p.opacityBindings = [{ layerId: 'layer-2', shapeId: 'x', start: 0, end: 20, keys: [{ frame: 0, opacity: 1 }] }])),
    answer: undefined,
  },
];

describe('whether a track can take a live tween', () => {
  it.each(cases)('$name', ({ project, start = 10, end = 12, mode, scaling, layerId = 'layer-1', answer }) => {
    const document = project();
    const before = JSON.stringify(document);
    expect(createLiveTweenCheck(document, layerId, start, end, mode, scaling)).toBe(answer);
    expect(JSON.stringify(document)).toBe(before);
  });

  it('checks an orbit of graphic groups with its scaling flags and the affine option', () => {
    const shapes = [graphic('a1', { groups: ['g1'], pivot: { x: 5, y: 5 } } as Partial<Shape>), grouped('a2', ['g1'])];
    const document = track(shapes, shapes);
    const scaling = { uniformGroupScale: true };
    expect(createLiveTweenCheck(document, 'layer-1', 10, 12, 'group-graphic-orbit', scaling, false)).toBe(
      'Error: Grouped graphic scaling requires a saved pivot and explicit scale/skew interpolation.',
    );
  });
});

describe('the group fields of a new span', () => {
  it.each([
    ['plain', {}, false, false, undefined],
    ['graphics', { uniformGroupScale: true }, true, true, undefined],
    ['group-graphics', { uniformGroupScale: true }, true, true, { symbolContinuity: 'graphics', rotation: { direction: 'shortest', turns: 0, rigidGroups: true } }],
    [
      'group-graphic-orbit',
      { uniformGroupScale: true, axisGroupScale: false },
      false,
      false,
      { symbolContinuity: 'graphics', rotation: { direction: 'shortest', turns: 0, rigidGroups: true, savedGroupPivots: true, uniformGroupScale: true } },
    ],
    [
      'group-graphic-orbit',
      {},
      true,
      false,
      { symbolContinuity: 'graphics', rotation: { direction: 'shortest', turns: 0, rigidGroups: true, savedGroupPivots: true }, nestedGraphicMovies: true },
    ],
    [
      'group-graphic-orbit',
      { axisGroupScale: true, axisGroupShear: true },
      true,
      true,
      {
        symbolContinuity: 'graphics',
        rotation: { direction: 'shortest', turns: 0, rigidGroups: true, savedGroupPivots: true, axisGroupScale: true, axisGroupShear: true },
        nestedGraphicMovies: 'members-and-descendants',
      },
    ],
  ] as const)('%s with %j, nested %s, members %s', (mode, scaling, nested, members, fields) => {
    expect(liveTweenGroupFields(mode, scaling, nested, members)).toEqual(fields);
  });
});
