import { describe, expect, it } from 'vitest';
import { nearlyEqual } from '../base/nearlyEqual';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { MotionEasing } from '../document/easing';
import type { LayerKey, Project, Shape, SymbolDefinition } from '../document/records';
import cases from './fixtures/generationCases.json';
import { mixColors, mixStopColors } from './colorMix';
import { matchGradientStops, parseGradientGroupPairs } from './gradientStops';
import { checkMotionRange, generateMotionKeys, generateTrackMotion, motionLibrary, type FrameSampler, type GenerationRecipe } from './motionGeneration';

const graphic: SymbolDefinition = {
  id: 'g',
  name: 'G',
  width: 10,
  height: 10,
  shapes: [rectangle('dot')],
  timeline: { duration: 5, keys: [] },
};

/** The minimal document with the given keys on a layer "track". */
function documentWith(keys: LayerKey[], duration = 48): Project {
  const document = minimalProject();
  document.duration = duration;
  document.symbols = [structuredClone(graphic)];
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: structuredClone(keys) };
  return document;
}

function generate(document: Project, start: number, end: number, ease: MotionEasing = 'linear', recipe: GenerationRecipe = {}): LayerKey[] {
  generateMotionKeys(document, ['track'], start, end, ease, recipe);
  return document.layers[1].keys;
}

describe('generated keys of the fixture spans', () => {
  it.each(cases.map((entry) => [entry.name, entry] as const))('%s', (_name, entry) => {
    const document = documentWith(entry.keys as LayerKey[]);
    const keys = generate(document, entry.start, entry.end, entry.ease as MotionEasing, entry.recipe as GenerationRecipe);
    expect(keys.map((key) => key.frame)).toEqual(Array.from({ length: entry.end - entry.start + 1 }, (_, index) => entry.start + index));
    if ('nearly' in entry && entry.nearly) expect(nearlyEqual(keys.slice(1, -1), entry.expected), JSON.stringify(keys.slice(1, -1))).toBe(true);
    else expect(keys.slice(1, -1)).toEqual(entry.expected);
    expect(keys[0]).toEqual(entry.keys[0]);
    expect(keys[keys.length - 1]).toEqual(entry.keys[1]);
  });

  it('gives the same text for the same input', () => {
    const texts = [0, 1].map(() => JSON.stringify(cases.map((entry) => generate(documentWith(entry.keys as LayerKey[]), entry.start, entry.end, entry.ease as MotionEasing, entry.recipe as GenerationRecipe))));
    expect(texts[0]).toBe(texts[1]);
  });
});

const key = (frame: number, shapes: Shape[]): LayerKey => ({ frame, shapes });

describe('admission of the endpoints', () => {
  const a = rectangle('a');
  const moved = rectangle('a', { x: 50 });
  const cases: [string, LayerKey[], number, number, GenerationRecipe, string | null][] = [
    ['endpoints at 10 and 12', [key(0, []), key(10, [a]), key(12, [moved])], 10, 12, {}, null],
    ['endpoints at 10 and 11', [key(0, []), key(10, [a]), key(11, [moved])], 10, 11, {}, 'Choose endpoint keys with at least one frame between them.'],
    ['a key at 15 between 10 and 20', [key(0, []), key(10, [a]), key(15, [a]), key(20, [moved])], 10, 20, {}, 'Motion would overwrite intermediate keys. Clear or move those keys first.'],
    ['a blank end key', [key(0, [a]), key(4, [])], 0, 4, {}, 'Motion requires nonblank keys at both range endpoints.'],
    ['endpoints differing only in fill without paint', [key(0, [a]), key(4, [rectangle('a', { fill: '#ff0000' })])], 0, 4, {}, 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.'],
    ['endpoints differing only in fill with paint', [key(0, [a]), key(4, [rectangle('a', { fill: '#ff0000' })])], 0, 4, { options: { paint: true } }, null],
    ['a changed width without primitives', [key(0, [a]), key(4, [rectangle('a', { width: 30 })])], 0, 4, {}, 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.'],
    ['a changed width with primitives', [key(0, [a]), key(4, [rectangle('a', { width: 30 })])], 0, 4, { options: { primitives: true } }, null],
    ['another shape id at the end', [key(0, [a]), key(4, [rectangle('b')])], 0, 4, {}, 'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.'],
    ['a flipped end transform', [key(0, [a]), key(4, [rectangle('a', { transform: [1, 0, 0, -1] })])], 0, 4, { options: { affine: true } }, 'Motion cannot change reflection between endpoints without collapsing artwork.'],
    ['paint easing without paint', [key(0, [a]), key(4, [moved])], 0, 4, { paintEase: 'in' }, 'Independent paint easing requires paint interpolation.'],
    ['opacity-weighted gradients without paint', [key(0, [a]), key(4, [moved])], 0, 4, { options: { gradientPremultiplied: true } }, 'Enable paint color interpolation for opacity-weighted gradients.'],
    ['default pivots without pivots', [key(0, [a]), key(4, [moved])], 0, 4, { options: { defaultPivots: true } }, 'Default pivot admission requires explicit saved pivot interpolation.'],
    ['pivots on shapes without one', [key(0, [a]), key(4, [moved])], 0, 4, { options: { pivots: true } }, 'Saved artwork pivots must have finite coordinates.'],
    ['curve tangents without nodes', [key(0, [a]), key(4, [moved])], 0, 4, { options: { curveTangents: true } }, 'Curve tangent validation requires node interpolation.'],
    ['contour starts without nodes', [key(0, [a]), key(4, [moved])], 0, 4, { correspondence: { start: 1 } }, 'Enable node interpolation to match contour starts.'],
    ['contour areas without nodes', [key(0, [a]), key(4, [moved])], 0, 4, { options: { contourAreas: true } }, 'Enable node interpolation to validate polygon contour areas.'],
    ['group scaling without scale interpolation', [key(0, [a]), key(4, [moved])], 0, 4, { rotation: { direction: 'shortest', turns: 0, rigidGroups: true, uniformGroupScale: true } }, 'Enable scale/skew interpolation for group scaling.'],
    ['ordered stop matching without gradient geometry', [key(0, [a]), key(4, [moved])], 0, 4, { options: { paint: true, gradientStops: 'ordered' } }, 'Enable gradient geometry interpolation for ordered stop matching.'],
  ];
  it.each(cases)('%s', (_name, keys, start, end, recipe, error) => {
    const document = documentWith(keys);
    const before = JSON.stringify(document.layers[1].keys);
    const run = () => generate(document, start, end, 'linear', recipe);
    if (error === null) {
      expect(run).not.toThrow();
    } else {
      expect(run).toThrow(error);
      expect(JSON.stringify(document.layers[1].keys)).toBe(before);
    }
  });

  it('refuses a locked track, a missing track and an empty track list', () => {
    const document = documentWith([key(0, [rectangle('a')]), key(4, [rectangle('a', { x: 5 })])]);
    expect(() => generateMotionKeys(document, [], 0, 4, 'linear', {})).toThrow('Choose motion tracks.');
    expect(() => generateMotionKeys(document, ['nowhere'], 0, 4, 'linear', {})).toThrow('Motion track is missing.');
    document.layers[1].locked = true;
    expect(() => generateMotionKeys(document, ['track', 'track'], 0, 4, 'linear', {})).toThrow('Choose visible unlocked motion tracks.');
  });

  it('changes no track when a later track fails', () => {
    const document = documentWith([key(0, [rectangle('a')]), key(4, [rectangle('a', { x: 5 })])]);
    document.layers[0].keys = [key(0, [rectangle('b')]), key(4, [])];
    const before = JSON.stringify(document.layers);
    expect(() => generateMotionKeys(document, ['track', 'layer-1'], 0, 4, 'linear', {})).toThrow('Motion requires nonblank keys at both range endpoints.');
    expect(JSON.stringify(document.layers)).toBe(before);
  });
});

describe('the frame sampler', () => {
  function sampler(keys: LayerKey[], recipe: GenerationRecipe = {}): FrameSampler {
    const document = documentWith(keys);
    let sample: FrameSampler | undefined;
    const answer = generateTrackMotion(document.layers[1], 0, 4, 'in-out', recipe, motionLibrary(document.symbols), (given) => {
      sample = given;
    });
    expect(answer).toBeUndefined();
    return sample!;
  }

  it('answers the stored endpoint keys exactly and refuses frames outside the range', () => {
    const start = rectangle('a', { x: 0.1 });
    const end = rectangle('a', { x: 0.7, opacity: 0.3 });
    const sample = sampler([key(0, [start]), key(4, [end])]);
    expect(sample(0)).toEqual(key(0, [start]));
    expect(sample(4)).toEqual(key(4, [end]));
    expect(sample(4).shapes[0]).not.toBe(end);
    for (const frame of [-1, 5, 1.5]) expect(() => sample(frame)).toThrow('Sample frame must be an integer inside the motion range.');
  });

  it('answers the frames that generation writes', () => {
    const keys = [key(0, [rectangle('a')]), key(4, [rectangle('a', { x: 30, y: 9, rotation: 200 })])];
    const sample = sampler(keys);
    const document = documentWith(keys);
    generateMotionKeys(document, ['track'], 0, 4, 'in-out', {});
    expect([1, 2, 3].map(sample)).toEqual(document.layers[1].keys.slice(1, 4));
  });
});

describe('colour mixing', () => {
  it.each([
    ['#ff0000', '#0000ff', 0.5, '#800080'],
    ['#FF0000', '#ff0000', 0.5, '#FF0000'],
    ['#000000', '#ffffff', 0.25, '#404040'],
    ['#102030', '#102031', 0, '#102030'],
  ])('%s with %s at %s', (a, b, t, expected) => expect(mixColors(a, b, t)).toBe(expected));

  it('takes the opaque stop colour at every progress above 0 when the other stop is transparent', () => {
    for (const t of [0.01, 0.5, 0.99, 1]) expect(mixStopColors('#ff0000', 0, '#0000ff', 1, t)).toBe('#0000ff');
    expect(mixStopColors('#ff0000', 0, '#0000ff', 0, 0.5)).toBe('#800080');
  });
});

describe('gradient stop matching', () => {
  const gradient = (stops: [number, string][]) => ({
    kind: 'linear' as const,
    from: { x: 0, y: 0 },
    to: { x: 1, y: 0 },
    stops: stops.map(([offset, color]) => ({ offset, color })),
  });

  it('merges {0, 0.5, 1} and {0, 1} into three stops each', () => {
    const [a, b] = matchGradientStops(gradient([[0, '#000000'], [0.5, '#ffffff'], [1, '#000000']]), gradient([[0, '#ff0000'], [1, '#0000ff']]), true, false);
    expect(a.map((stop) => stop.offset)).toEqual([0, 0.5, 1]);
    expect(b).toEqual([
      { offset: 0, color: '#ff0000' },
      { offset: 0.5, color: '#800080' },
      { offset: 1, color: '#0000ff' },
    ]);
  });

  it('pairs ordered groups and pads the smaller group with its last stop', () => {
    const [a, b] = matchGradientStops(
      gradient([[0, '#000000'], [0.5, '#111111'], [0.5, '#222222'], [1, '#333333']]),
      gradient([[0, '#aaaaaa'], [0.4, '#bbbbbb'], [1, '#cccccc']]),
      'ordered',
      false,
    );
    expect(a.map((stop) => stop.color)).toEqual(['#000000', '#111111', '#222222', '#333333']);
    expect(b.map((stop) => stop.color)).toEqual(['#aaaaaa', '#bbbbbb', '#bbbbbb', '#cccccc']);
  });

  it('refuses ordered matching of different group counts and pairs that miss the last groups', () => {
    const three = gradient([[0, '#000000'], [0.5, '#ffffff'], [1, '#000000']]);
    const two = gradient([[0, '#000000'], [1, '#000000']]);
    expect(() => matchGradientStops(three, two, 'ordered', false)).toThrow('Ordered gradient matching requires equal numbers of distinct stop groups.');
    expect(() => matchGradientStops(three, two, { pairs: [[0, 0], [1, 0]] }, false)).toThrow('Gradient group pairs must match every selected gradient group count.');
  });

  it('chooses automatic pairs that put the white middle stop beside the white end stop', () => {
    // Group costs: white against white is 0, so the cheapest path pairs 1 with 1
    // and lets black 0 and black 2 meet the black end groups.
    const [a, b] = matchGradientStops(
      gradient([[0, '#000000'], [0.5, '#ffffff'], [1, '#000000']]),
      gradient([[0, '#000000'], [0.2, '#ffffff'], [0.6, '#000000'], [1, '#000000']]),
      { pairs: 'auto' },
      false,
    );
    expect(a.map((stop) => stop.color)).toEqual(['#000000', '#ffffff', '#000000', '#000000']);
    expect(b.map((stop) => stop.offset)).toEqual([0, 0.2, 0.6, 1]);
  });

  it('refuses a gradient of one stop', () => {
    expect(() => matchGradientStops(gradient([[0, '#000000']]), gradient([[0, '#000000'], [1, '#ffffff']]), true, false)).toThrow(
      'Gradient stop matching requires 2 to 32 ordered offsets between 0 and 1.',
    );
  });
});

describe('the motion range', () => {
  it.each([
    [0, 2, 3, false, null],
    [0, 1, 3, false, 'Choose endpoint keys with at least one frame between them.'],
    [0, 1, 3, true, null],
    [1, 1, 3, true, 'Choose two distinct endpoint frames.'],
    [0, 3, 3, false, 'Choose endpoint keys with at least one frame between them.'],
    [-1, 2, 3, false, 'Choose endpoint keys with at least one frame between them.'],
  ] as [number, number, number, boolean, string | null][])('%s to %s in %s frames (distinct %s)', (start, end, duration, distinct, error) => {
    const run = () => checkMotionRange(start, end, duration, 'linear', distinct);
    if (error === null) expect(run).not.toThrow();
    else expect(run).toThrow(error);
  });
});

describe('same ordered artwork', () => {
  const instance = (extra: Partial<Shape> = {}): Shape => ({ ...rectangle('i'), kind: 'symbol', symbolId: 'g', ...extra });
  const cases: [string, Shape, Shape, GenerationRecipe, boolean][] = [
    ['a blend mode that differs', instance({ instanceBlend: 'multiply' }), instance({ instanceBlend: 'screen' }), {}, true],
    ['an instance name that differs', instance({ instanceName: 'left' }), instance({ instanceName: 'right' }), {}, true],
    ['a tint that appears', instance(), instance({ instanceTint: { color: '#ff0000', amount: 0.5 } }), {}, true],
    ['a playback that differs', instance({ symbolPlayback: { mode: 'loop', firstFrame: 0 } }), instance({ symbolPlayback: { mode: 'single', firstFrame: 3 } }), {}, true],
    ['a shape blend mode that differs', rectangle('i', { blendMode: 'multiply' }), rectangle('i', { blendMode: 'screen' }), {}, false],
    ['another symbol', instance(), instance({ symbolId: 'h' }), {}, false],
    ['a transform without affine', rectangle('i'), rectangle('i', { transform: [2, 0, 0, 2] }), {}, false],
    ['a transform with affine', rectangle('i'), rectangle('i', { transform: [2, 0, 0, 2] }), { options: { affine: true } }, true],
    ['a stroke colour with stroke colour on', rectangle('i'), rectangle('i', { stroke: '#ff0000' }), { options: { strokeColor: true } }, true],
    ['a fill colour with stroke colour on', rectangle('i'), rectangle('i', { fill: '#ff0000' }), { options: { strokeColor: true } }, false],
  ];
  it.each(cases)('%s', (_name, a, b, recipe, accepted) => {
    const document = documentWith([key(0, [a]), key(2, [b])]);
    document.symbols!.push({ ...graphic, id: 'h' });
    const run = () => generate(document, 0, 2, 'linear', recipe);
    if (accepted) expect(run).not.toThrow();
    else expect(run).toThrow('Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.');
  });

  it('keeps the start key\'s blend mode on every generated frame', () => {
    const document = documentWith([key(0, [instance({ instanceBlend: 'multiply' })]), key(4, [instance({ x: 8, instanceBlend: 'screen' })])]);
    expect(generate(document, 0, 4).slice(1, 4).map((entry) => entry.shapes[0].instanceBlend)).toEqual(['multiply', 'multiply', 'multiply']);
  });

  it('generates exactly one key between endpoints at 10 and 12', () => {
    const document = documentWith([key(0, []), key(10, [rectangle('a')]), key(12, [rectangle('a', { x: 4 })])]);
    expect(generate(document, 10, 12).map((entry) => entry.frame)).toEqual([0, 10, 11, 12]);
  });
});

describe('node interpolation', () => {
  const polygon = (ring: [number, number][]): Shape => ({ ...rectangle('p'), kind: 'polygon', contours: [ring.map(([x, y]) => ({ x, y }))] });
  const triangle = polygon([[0, 0], [40, 0], [20, 30]]);
  const square = polygon([[0, 0], [40, 0], [40, 40], [0, 40]]);

  it('matches contours of different node counts before interpolating', () => {
    const document = documentWith([key(0, [triangle]), key(4, [square])]);
    const keys = generate(document, 0, 4, 'linear', { options: { nodes: true }, correspondence: { nodes: true } });
    const counts = keys.slice(1, 4).map((entry) => entry.shapes[0].contours![0].length);
    expect(new Set(counts).size).toBe(1);
    expect(counts[0]).toBeGreaterThanOrEqual(4);
    expect(keys[0].shapes[0]).toEqual(triangle);
  });

  it('refuses different node counts without a matching recipe', () => {
    const document = documentWith([key(0, [triangle]), key(4, [square])]);
    expect(() => generate(document, 0, 4, 'linear', { options: { nodes: true } })).toThrow(
      'Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.',
    );
  });

  it('matches whole artwork lists of different lengths, growing the unpaired path', () => {
    const grown = { ...square, id: 'q', fill: '#ff0000' };
    const document = documentWith([key(0, [triangle]), key(4, [triangle, grown])]);
    const recipe = { options: { nodes: true }, correspondence: { nodes: { curves: true, shapes: true } } };
    const keys = generate(document, 0, 4, 'linear', recipe);
    // Halfway the square has grown from the mean of its anchors (20, 20) to half its size.
    const middle = keys.find((entry) => entry.frame === 2)!;
    expect(middle.shapes.map((shape) => shape.id)).toEqual(['p', 'q']);
    expect(middle.shapes[1].contours![0]).toEqual([{ x: 10, y: 10 }, { x: 30, y: 10 }, { x: 30, y: 30 }, { x: 10, y: 30 }]);
    expect(middle.shapes[0].contours![0]).toEqual(triangle.contours![0]);
  });

  it('refuses a node matching recipe without node interpolation', () => {
    const document = documentWith([key(0, [triangle]), key(4, [square])]);
    expect(() => generate(document, 0, 4, 'linear', { correspondence: { nodes: true } })).toThrow('Node matching requires node interpolation.');
  });

  it('runs the contact proof of straight contours when asked', () => {
    // The top node sweeps down through the base edge: halfway the two side edges lie along it.
    const flipped = polygon([[0, 0], [40, 0], [20, -30]]);
    const document = documentWith([key(0, [triangle]), key(4, [flipped])]);
    expect(() => generate(document, 0, 4, 'linear', { options: { nodes: true } })).not.toThrow();
    const checked = documentWith([key(0, [triangle]), key(4, [flipped])]);
    expect(() => generate(checked, 0, 4, 'linear', { options: { nodes: true, contourContacts: true } })).toThrow(
      'Adjacent straight contour edges retrace during motion.',
    );
  });
});

describe('typed gradient group pairs', () => {
  it('reads pairs and "auto" and refuses other text', () => {
    expect(parseGradientGroupPairs('0:0, 1:0,2:1', true)).toEqual([
      [0, 0],
      [1, 0],
      [2, 1],
    ]);
    expect(parseGradientGroupPairs(' auto ', true)).toBe('auto');
    expect(() => parseGradientGroupPairs('0-0', true)).toThrow('Enter gradient group pairs as source:end indices, separated by commas.');
    expect(() => parseGradientGroupPairs('0:0', false)).toThrow('Enable ordered gradient stop matching to use group pairs.');
  });
});
