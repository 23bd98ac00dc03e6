import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project, Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler } from './liveMotionSampler';
import { splitLiveGraphicSpan, splitLiveGroupSpan, splitLiveNestedMovieSpan, splitLiveMovieSpan, splitLiveSpanForKey, splitLiveMotionSpan } from './liveTweenSplit';

/** Layer "track": a rectangle moving from x 0 to x 100 and turning 90 degrees over a live span 0–10. */
function liveDocument(ease: MotionEasing = 'linear', extra: Partial<LiveMotionSpan> = {}): Project {
  const document = minimalProject();
  document.layers = [
    {
      id: 'track',
      name: 'Track',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [rectangle('a', { x: 0 })] },
        { frame: 10, shapes: [rectangle('a', { x: 100, rotation: 90 })] },
      ],
      liveMotionSpans: [{ id: 'live', start: 0, end: 10, ease, ...extra }],
    },
  ];
  return document;
}

const track = (document: Project) => document.layers[0];
const span = (document: Project) => track(document).liveMotionSpans![0];
const ranges = (layer: Layer) => (layer.liveMotionSpans ?? []).map((entry) => [entry.id, entry.start, entry.end, entry.ease]);

function sampleAt(document: Project, frame: number) {
  const sampler = createLiveMotionSampler(document, 'track', span(document));
  try {
    return sampler.sample(frame);
  } finally {
    sampler.dispose();
  }
}

describe('live tween split', () => {
  it('splits a linear span 0-10 at 5 into two linear spans with the old frame 5 as key', () => {
    const document = liveDocument();
    const pose = sampleAt(document, 5);
    const layer = splitLiveMotionSpan(document, track(document), span(document), 5, 'right');
    expect(ranges(layer)).toEqual([['live', 0, 5, 'linear'], ['right', 5, 10, 'linear']]);
    expect(layer.keys.map((key) => key.frame)).toEqual([0, 5, 10]);
    expect(layer.keys[1].shapes).toEqual(pose);
    expect(pose[0]).toMatchObject({ x: 50, rotation: 45 });
    expect(() => validateProject({ ...document, layers: [layer] })).not.toThrow();
  });

  it('divides an "in" ease exactly and proves every frame', () => {
    const document = liveDocument('in');
    const layer = splitLiveMotionSpan(document, track(document), span(document), 3, 'right');
    expect(layer.liveMotionSpans![0].ease).toBe('in');
    expect(layer.liveMotionSpans![1].ease).toMatchObject({ kind: 'cubic' });
  });

  it('takes each half of the channel keys, dropping a key at the cut', () => {
    const document = liveDocument('linear', { xKeys: [{ offset: 2, value: 40 }, { offset: 5, value: 60 }, { offset: 8, value: 90 }] });
    const layer = splitLiveMotionSpan(document, track(document), span(document), 5, 'right');
    expect(layer.liveMotionSpans![0].xKeys).toEqual([{ offset: 2, value: 40 }]);
    expect(layer.liveMotionSpans![1].xKeys).toEqual([{ offset: 3, value: 90 }]);
    expect(layer.keys[1].shapes[0].x).toBe(60);
  });

  it('refuses a half of two frames in strict form; in lenient form the short left half gets no span', () => {
    const document = liveDocument();
    expect(() => splitLiveMotionSpan(document, track(document), span(document), 1, 'right')).toThrow('Split requires at least three frames in each half.');
    const layer = splitLiveMotionSpan(document, track(document), span(document), 1, 'right', true);
    expect(ranges(layer)).toEqual([['live', 1, 10, 'linear']]);
    expect(layer.keys[1]).toMatchObject({ frame: 1, shapes: [{ x: 10, rotation: 9 }] });
  });

  it('splits "in-out" exactly only at its middle; lenient form elsewhere keeps it whole on both halves', () => {
    const document = liveDocument('in-out');
    expect(ranges(splitLiveMotionSpan(document, track(document), span(document), 5, 'right'))).toEqual([['live', 0, 5, 'in'], ['right', 5, 10, 'out']]);
    expect(() => splitLiveMotionSpan(document, track(document), span(document), 4, 'right')).toThrow(
      'Preserved splits support Linear, Ease in, Ease out, the midpoint of Ease in-out, or representable custom cubic curves.',
    );
    const layer = splitLiveMotionSpan(document, track(document), span(document), 4, 'right', true);
    expect(ranges(layer)).toEqual([['live', 0, 4, 'in-out'], ['right', 4, 10, 'in-out']]);
  });

  it('splits leniently for a timeline key, keeping the pose shown at the frame', () => {
    const document = liveDocument('in-out');
    const pose = sampleAt(document, 3);
    const layer = splitLiveSpanForKey(document, track(document), span(document), 3, 'right');
    expect(layer.keys.find((key) => key.frame === 3)!.shapes).toEqual(pose);
    expect(ranges(layer)).toEqual([['live', 0, 3, 'in-out'], ['right', 3, 10, 'in-out']]);
  });

  it.each<[string, LiveMotionSpan['rotation'], number, [number, number], number]>([
    // 0° → 90° clockwise with two extra turns sweeps 810°: 405° by frame 5, one extra turn on each half.
    ['clockwise with two extra turns, at the middle', { direction: 'clockwise', turns: 2 }, 5, [1, 1], 405],
    // 450° in all: 135° by frame 3 (no extra turn), 315° left for the right half (none either).
    ['clockwise with one extra turn, at frame 3', { direction: 'clockwise', turns: 1 }, 3, [0, 0], 135],
    // −630° in all: −441° by frame 7 (one extra turn), −189° left (none).
    ['counterclockwise with one extra turn, at frame 7', { direction: 'counterclockwise', turns: 1 }, 7, [1, 0], -441],
  ])('gives each half the extra turns of its own part of the sweep: %s', (_name, rotation, frame, turns, angle) => {
    const document = liveDocument('linear', { rotation });
    const layer = splitLiveMotionSpan(document, track(document), span(document), frame, 'right');
    expect(layer.keys.find((key) => key.frame === frame)!.shapes[0].rotation).toBeCloseTo(angle, 9);
    expect(layer.liveMotionSpans!.map((half) => half.rotation!.turns)).toEqual(turns);
  });

  it('reads the turning of an affine item from its matrix', () => {
    // The end's quarter turn lives in its matrix, not in its rotation field: clockwise with two extra turns is 810°,
    // 405° of it by frame 5, so each half makes one extra turn.
    const document = liveDocument('linear', { options: { affine: true }, rotation: { direction: 'clockwise', turns: 2 } });
    track(document).keys[1].shapes[0] = rectangle('a', { x: 100, transform: [0, 1, -1, 0] });
    const layer = splitLiveMotionSpan(document, track(document), span(document), 5, 'right');
    expect(layer.liveMotionSpans!.map((half) => half.rotation!.turns)).toEqual([1, 1]);
  });

  it('divides gradient group pairs through the groups of the split pose', () => {
    const document = liveDocument('linear', { options: { paint: true, gradientGeometry: true, gradientStops: { pairs: [[0, 0], [1, 0], [2, 1]] } } });
    const fill = (stops: [number, string][]) => ({
      kind: 'linear' as const,
      from: { x: 0, y: 0 },
      to: { x: 10, y: 0 },
      stops: stops.map(([offset, color]) => ({ offset, color })),
    });
    const [first, last] = track(document).keys;
    first.shapes[0].gradient = fill([[0, '#000000'], [0.5, '#808080'], [1, '#ffffff']]);
    last.shapes[0].gradient = fill([[0, '#000000'], [1, '#ffffff']]);
    validateProject(document);
    const layer = splitLiveMotionSpan(document, track(document), span(document), 5, 'right');
    // The pose at 5 has groups at 0, 0.25 and 1: one per pair.
    expect(layer.keys.find((key) => key.frame === 5)!.shapes[0].gradient!.stops.map((stop) => stop.offset)).toEqual([0, 0.25, 1]);
    expect(layer.liveMotionSpans!.map((half) => half.options!.gradientStops)).toEqual([
      { pairs: [[0, 0], [1, 1], [2, 2]] },
      { pairs: [[0, 0], [1, 0], [2, 1]] },
    ]);
    // Automatic pairs resolved differently by two items cannot be divided.
    track(document).liveMotionSpans![0].options!.gradientStops = { pairs: 'auto' };
    first.shapes.push(rectangle('b', { gradient: fill([[0, '#000000'], [1, '#ffffff']]) }));
    last.shapes.push(rectangle('b', { x: 100, gradient: fill([[0, '#000000'], [1, '#ffffff']]) }));
    validateProject(document);
    expect(() => splitLiveMotionSpan(document, track(document), span(document), 5, 'right')).toThrow(
      'Preserved automatic gradient splits require shared correspondence across artwork.',
    );
  });

  it.each<[string, () => Project, (document: Project) => unknown, string]>([
    ['a new id already used', () => liveDocument(), (d) => splitLiveMotionSpan(d, track(d), span(d), 5, 'live'), 'Choose a distinct new live span identity.'],
    ['an empty new id', () => liveDocument(), (d) => splitLiveMotionSpan(d, track(d), span(d), 5, ''), 'Choose a distinct new live span identity.'],
    ['a continuity span through the plain split', () => liveDocument('linear', { symbolContinuity: 'graphics' }), (d) => splitLiveMotionSpan(d, track(d), span(d), 5, 'r'), 'Live graphic split ownership requires separate admission.'],
    ['a plain span through the graphic split', () => liveDocument(), (d) => splitLiveGraphicSpan(d, track(d), span(d), 5, 'r'), 'Choose an original explicit graphic continuity recipe.'],
    ['a plain span through the movie split', () => liveDocument(), (d) => splitLiveMovieSpan(d, track(d), span(d), 5, 'r'), 'Choose an original explicit movie continuity recipe.'],
    ['rigid groups', () => liveDocument('linear', { rotation: { direction: 'shortest', turns: 0, rigidGroups: true } }), (d) => splitLiveMotionSpan(d, track(d), span(d), 5, 'r'), 'Live complete-group split ownership requires separate admission.'],
  ])('refuses %s', (_name, make, action, message) => {
    const document = make();
    const before = JSON.stringify(document);
    expect(() => action(document)).toThrow(message);
    expect(JSON.stringify(document)).toBe(before);
  });
});

function instance(id: string, symbolId: string, playback: SymbolPlayback, extra: Partial<Shape> = {}): Shape {
  return { ...rectangle(id), kind: 'symbol', symbolId, symbolPlayback: playback, ...extra };
}

function definition(id: string, duration: number, shapes: Shape[]): SymbolDefinition {
  const symbol: SymbolDefinition = { id, name: id, width: 10, height: 10, shapes };
  if (duration > 1) symbol.timeline = { duration, keys: [] };
  return symbol;
}

/** Layer "track": an instance of `symbolId` moving from x 0 to x 100 over a live span 0–10 of the given continuity. */
function continuityDocument(
  continuity: NonNullable<LiveMotionSpan['symbolContinuity']>,
  symbols: SymbolDefinition[],
  playback: [SymbolPlayback, SymbolPlayback],
  symbolId = symbols[0].id,
): Project {
  const document = liveDocument('linear', { symbolContinuity: continuity });
  document.symbols = symbols;
  const [first, last] = track(document).keys;
  first.shapes = [instance('a', symbolId, playback[0])];
  last.shapes = [instance('a', symbolId, playback[1], { x: 100 })];
  return document;
}

describe('live continuity split', () => {
  const loop = (firstFrame: number): SymbolPlayback => ({ mode: 'loop', firstFrame });
  const movie = (firstFrame: number): SymbolPlayback => ({ mode: 'movie', firstFrame });

  it('splits a looping graphic, the key at 5 continuing its clock', () => {
    // (3 + 10) mod 12 = 1 at the end; the pose at 5 shows frame 8.
    const document = continuityDocument('graphics', [definition('g', 12, [rectangle('g-r')])], [loop(3), loop(1)]);
    validateProject(document);
    const before = JSON.stringify(document);
    const layer = splitLiveGraphicSpan(document, track(document), span(document), 5, 'right');
    const key = layer.keys.find((entry) => entry.frame === 5)!;
    expect(key.shapes[0]).toMatchObject({ x: 50, symbolPlayback: { mode: 'loop', firstFrame: 8 } });
    expect(ranges(layer)).toEqual([['live', 0, 5, 'linear'], ['right', 5, 10, 'linear']]);
    expect(JSON.stringify(document)).toBe(before);
  });

  it('splits a nested movie tree, proven in its numeric context over stand-in definitions', () => {
    const symbols = [definition('m', 30, [instance('n', 'inner', movie(0))]), definition('inner', 6, [rectangle('inner-r')])];
    const document = continuityDocument('movie-trees', symbols, [movie(0), movie(0)]);
    validateProject(document);
    const layer = splitLiveNestedMovieSpan(document, track(document), span(document), 5, 'right');
    expect(layer.keys.find((entry) => entry.frame === 5)!.shapes[0]).toMatchObject({ x: 50 });
    expect(ranges(layer)).toEqual([['live', 0, 5, 'linear'], ['right', 5, 10, 'linear']]);
  });
});

/** Layer "track": group "g" of "a" and "b" 20 apart, moving x 0 → 100 and turning 90° about its leader over 0–10. */
function groupDocument(extra: Partial<LiveMotionSpan> = {}): Project {
  const document = liveDocument('linear', { rotation: { direction: 'clockwise', turns: 0, rigidGroups: true }, ...extra });
  const [first, last] = track(document).keys;
  first.shapes = [rectangle('a', { groups: ['g'] }), rectangle('b', { x: 20, groups: ['g'] })];
  last.shapes = [rectangle('a', { x: 100, rotation: 90, groups: ['g'] }), rectangle('b', { x: 100, y: 20, rotation: 90, groups: ['g'] })];
  return document;
}

describe('complete-group split', () => {
  it('splits a turning group at 5, the key holding the group turned 45°', () => {
    const document = groupDocument();
    validateProject(document);
    const pose = sampleAt(document, 5);
    const layer = splitLiveGroupSpan(document, track(document), span(document), 5, 'right');
    const key = layer.keys.find((entry) => entry.frame === 5)!;
    expect(key.shapes).toEqual(pose);
    expect(key.shapes[1].x - key.shapes[0].x).toBeCloseTo(Math.SQRT1_2 * 20, 9);
    expect(key.shapes[1].y - key.shapes[0].y).toBeCloseTo(Math.SQRT1_2 * 20, 9);
    expect(ranges(layer)).toEqual([['live', 0, 5, 'linear'], ['right', 5, 10, 'linear']]);
    expect(layer.liveMotionSpans!.every((half) => half.rotation!.rigidGroups === true)).toBe(true);
  });

  it('is the procedure a timeline key insertion uses inside a group span', () => {
    const document = groupDocument();
    const layer = splitLiveSpanForKey(document, track(document), span(document), 3, 'right');
    expect(ranges(layer)).toEqual([['live', 0, 3, 'linear'], ['right', 3, 10, 'linear']]);
  });

  it.each<[string, () => Project, (document: Project) => unknown, string]>([
    ['a span without rigid groups', () => liveDocument(), (d) => splitLiveGroupSpan(d, track(d), span(d), 5, 'r'), 'Explicit complete-group split requires original group admission.'],
    ['a span that is not the layer\'s own', () => groupDocument(), (d) => splitLiveGroupSpan(d, track(d), { ...span(d) }, 5, 'r'), 'Choose the original complete-group layer and recipe.'],
    ['a half of two frames in strict form', () => groupDocument(), (d) => splitLiveGroupSpan(d, track(d), span(d), 1, 'r'), 'Split requires at least three frames in each half.'],
    [
      'a path that moves the group leader and a loose item differently',
      () => {
        const document = groupDocument({ path: { startX: 10, startY: 10, endX: -10, endY: -10 } });
        const [first, last] = track(document).keys;
        first.shapes.push(rectangle('c', { y: 50 }));
        last.shapes.push(rectangle('c', { x: 40, y: 50 }));
        return document;
      },
      (d) => splitLiveGroupSpan(d, track(d), span(d), 5, 'r'),
      'Preserved path splits require matching endpoint displacement for every group leader and loose root.',
    ],
  ])('refuses %s', (_name, make, action, message) => {
    const document = make();
    const before = JSON.stringify(document);
    expect(() => action(document)).toThrow(message);
    expect(JSON.stringify(document)).toBe(before);
  });
});
