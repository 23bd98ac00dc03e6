import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle, trackProject } from '../document/fixtures/fixtures';
import type { LiveMotionSpan, RememberedMotionSpan, TweenSettings } from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape, SymbolDefinition } from '../document/records';
import { createLiveMotionSampler } from './liveMotionSampler';
import { convertTimelineTween, defaultTweenRange, shapeTweenPairs, timelineTweenRecipe, tweenAtFrame, tweenLabel } from './timelineTweens';

const key = (frame: number, shapes: Shape[]): LayerKey => ({ frame, shapes });

/** Layer "track" keyed at the given frames (x = 10 × frame, none for a blank key) on a 48-frame, 24 fps timeline. */
function documentWith(frames: [number, boolean][]): Project {
  const document = trackProject(frames.map(([frame, art]) => key(frame, art ? [rectangle('a', { x: frame * 10 })] : [])));
  if (frames[0][0] !== 0) document.layers[1].keys.unshift(key(0, []));
  return document;
}

const settings = (start: number, end: number, extra: Partial<TweenSettings> = {}): TweenSettings => ({ start, end, kind: 'motion', ...extra });
const track = (document: Project): Layer => document.layers.find((layer) => layer.id === 'track')!;
const span = (id: string, start: number, end: number, extra: object = {}) => ({ id, start, end, ease: 'linear', ...extra }) as LiveMotionSpan;

describe('which tween owns a frame', () => {
  const layer: Layer = {
    id: 'l',
    name: 'L',
    visible: true,
    locked: false,
    keys: [key(0, [rectangle('a')]), key(24, [rectangle('a')]), key(30, [rectangle('a')])],
    liveMotionSpans: [span('live', 0, 24)],
    motionSpans: [{ ...span('kept', 24, 30), baseline: '[]' } as RememberedMotionSpan],
  };

  it.each([
    [0, 'live'],
    [23, 'live'],
    [24, 'kept'],
    [29, 'kept'],
    [35, 'kept'],
  ])('frame %i belongs to %s', (frame, id) => {
    expect(tweenAtFrame(layer, frame)?.span.id).toBe(id);
  });

  it('a span 0–24 owns frame 24 only through the end key', () => {
    const alone: Layer = { ...layer, motionSpans: undefined, keys: layer.keys.slice(0, 2) };
    expect(tweenAtFrame(alone, 23)).toMatchObject({ live: true, span: { id: 'live' } });
    expect(tweenAtFrame(alone, 24)).toMatchObject({ live: true, span: { id: 'live' } });
    expect(tweenAtFrame(alone, 24, 0)).toBeUndefined();
  });

  it.each([
    ['no tweens', {}, ''],
    ['a live motion span', { liveMotionSpans: [span('m', 0, 24)] }, 'Motion tween'],
    ['a shape span', { liveMotionSpans: [span('s', 0, 24, { options: { nodes: true } })] }, 'Shape tween'],
    ['both kinds', { liveMotionSpans: [span('m', 0, 10), span('s', 10, 24, { options: { primitives: true } })] }, 'Motion / Shape tweens'],
    ['an open motion tween on a key with artwork', { keys: [{ frame: 0, shapes: [rectangle('a')], openMotionTween: { affine: false, ease: 'linear' } }] }, 'Motion tween'],
  ])('the tween label of a layer with %s', (_name, fields, label) => {
    expect(tweenLabel({ id: 'l', name: 'L', visible: true, locked: false, keys: [key(0, [])], ...fields } as Layer)).toBe(label);
  });
});

describe('the default tween range', () => {
  it.each([
    ['a given range of two frames or more', [[0, true], [30, true]], 5, { start: 2, end: 9 }, { start: 2, end: 9 }],
    ['the next key with artwork', [[0, true], [12, true]], 5, undefined, { start: 0, end: 12 }],
    ['the frame before a blank next key', [[0, true], [12, false]], 5, undefined, { start: 0, end: 11 }],
    ['one second after the last key, inside the timeline', [[30, true]], 33, undefined, { start: 30, end: 47 }],
  ] as const)('%s', (_name, frames, frame, current, expected) => {
    const document = documentWith(frames.map(([f, art]) => [f, art]));
    expect(defaultTweenRange(document, 'track', frame, current)).toEqual(expected);
  });

  it('after a key at 30 with no later key in a 40-frame, 24 fps document: 30–39', () => {
    const document = documentWith([[30, true]]);
    document.duration = 40;
    expect(defaultTweenRange(document, 'track', 30)).toEqual({ start: 30, end: 39 });
    expect(() => defaultTweenRange(document, 'nowhere', 30)).toThrow('Choose an existing layer.');
  });

  it('takes the range of a span that holds or ends at the frame', () => {
    const document = documentWith([[0, true], [24, true]]);
    track(document).liveMotionSpans = [span('m', 0, 24)];
    expect(defaultTweenRange(document, 'track', 24)).toEqual({ start: 0, end: 24 });
  });
});

describe('converting a range into a tween', () => {
  it('adds one live span 0–24 with the ease and paint interpolation', () => {
    const document = documentWith([[0, true], [24, true]]);
    const before = JSON.stringify(document);
    const result = convertTimelineTween(document, 'track', settings(0, 24, { ease: 'in' }));
    expect(JSON.stringify(document)).toBe(before);
    const spans = track(result).liveMotionSpans!;
    expect(spans).toHaveLength(1);
    expect(spans[0]).toMatchObject({ start: 0, end: 24, ease: 'in', options: { paint: true, affine: false } });
    expect(track(result).keys.map((entry) => entry.frame)).toEqual([0, 24]);
  });

  it.each([
    ['a shape tween from a motion tween', 'shape', { options: { paint: true, affine: false }, correspondence: { nodes: true } },
      { ease: 'in', options: { paint: true, affine: false, nodes: true, primitives: true, strokeWidth: true }, correspondence: { nodes: { curves: true, shapes: true } } }],
    ['a motion tween from a shape tween with automatic matching', 'motion',
      { options: { paint: true, nodes: true, primitives: true, strokeWidth: true, contourAreas: true }, correspondence: { nodes: { curves: true, shapes: true } } },
      { ease: 'in', options: { paint: true, affine: false, strokeWidth: true } }],
  ] as const)('the recipe of %s', (_name, kind, existing, expected) => {
    const recipe = timelineTweenRecipe(span('old', 0, 24, existing), settings(0, 24, { kind, ease: 'in' }), false);
    expect(recipe).toEqual(expected);
  });

  it('a motion tween refuses saved contour correspondence; grouped artwork turns as rigid groups', () => {
    const saved = span('old', 0, 24, { options: { nodes: true }, correspondence: { nodes: { hints: [[[0, 1]]] } } });
    expect(() => timelineTweenRecipe(saved, settings(0, 24), false)).toThrow(
      'This shape tween has saved contour correspondence. Use the detailed tween controls to preserve it.',
    );
    expect(timelineTweenRecipe(undefined, settings(0, 24), true).rotation).toEqual({ direction: 'shortest', turns: 0, rigidGroups: true });
  });

  it('keeps the span id when a tween of the range is converted again', () => {
    const document = documentWith([[0, true], [24, true]]);
    const first = convertTimelineTween(document, 'track', settings(0, 24));
    const id = track(first).liveMotionSpans![0].id;
    const again = convertTimelineTween(first, 'track', settings(0, 24, { ease: 'out', affine: true }));
    expect(track(again).liveMotionSpans!).toMatchObject([{ id, ease: 'out', options: { affine: true } }]);
  });

  it('gives a single key an open motion tween and adds no span', () => {
    const document = documentWith([[0, true], [24, true]]);
    const result = convertTimelineTween(document, 'track', settings(24, 24, { affine: true, ease: 'out' }));
    expect(track(result).keys[1].openMotionTween).toEqual({ affine: true, ease: 'out' });
    expect(track(result).liveMotionSpans).toBeUndefined();
  });

  it('creates a missing end key as a copy of the shown key when asked', () => {
    const document = documentWith([[0, true]]);
    const result = convertTimelineTween(document, 'track', settings(0, 10, { createEndpoints: true }));
    expect(track(result).keys.map((entry) => [entry.frame, entry.shapes[0].x])).toEqual([
      [0, 0],
      [10, 0],
    ]);
  });

  it.each([
    ['a key between the endpoints', [[0, true], [10, true], [24, true]], settings(0, 24), 'Authored interior keys are protected. Choose adjacent endpoint keys.'],
    ['a blank endpoint', [[0, true], [24, false]], settings(0, 24, { kind: 'shape' }), 'Blank authored endpoint keys are preserved. Choose nonempty endpoints.'],
    ['a range past the timeline', [[0, true], [24, true]], settings(0, 48), 'Choose start/end frames at least two frames apart within the timeline.'],
    ['a one-frame shape range', [[0, true], [1, true]], settings(0, 1, { kind: 'shape' }), 'Choose start/end frames at least two frames apart within the timeline.'],
    ['an unknown setting', [[0, true], [24, true]], { ...settings(0, 24), speed: 2 } as TweenSettings, 'Choose supported tween settings.'],
    ['settings that are not plain data', [[0, true], [24, true]], settings(0, 24, { ease: new Map() as never }), 'Choose supported tween settings.'],
    ['an open tween on a blank key', [[0, false], [24, true]], settings(0, 0), 'Choose an authored keyframe with artwork to start the motion tween.'],
  ] as const)('refuses %s', (_name, frames, request, sentence) => {
    const document = documentWith(frames.map(([f, art]) => [f, art]));
    expect(() => convertTimelineTween(document, 'track', request)).toThrow(sentence);
  });

  it('refuses a range overlapping another tween and a hidden layer', () => {
    const document = documentWith([[0, true], [24, true]]);
    track(document).liveMotionSpans = [span('m', 0, 24)];
    expect(() => convertTimelineTween(document, 'track', settings(0, 12, { createEndpoints: true }))).toThrow(
      'Convert one complete tween range without overlapping other tweens.',
    );
    track(document).visible = false;
    expect(() => convertTimelineTween(document, 'track', settings(0, 24))).toThrow('Choose a visible, unlocked layer.');
  });

  it('refuses re-entry and an asynchronous admission', () => {
    const document = documentWith([[0, true], [24, true]]);
    let inner: unknown;
    expect(() =>
      convertTimelineTween(document, 'track', settings(0, 24), () => {
        try {
          convertTimelineTween(document, 'track', settings(0, 24));
        } catch (error) {
          inner = error;
        }
      }),
    ).toThrow('Original tween source or settings changed.');
    expect(String(inner)).toBe('Error: Timeline tween conversion cannot reenter.');
    expect(() => convertTimelineTween(document, 'track', settings(0, 24), () => Promise.resolve())).toThrow('Tween admission must be synchronous.');
  });

  it('on a symbol timeline: a remembered span with automatic refresh and generated keys at 1–23', () => {
    const document = minimalProject();
    const symbol: SymbolDefinition = {
      id: 'sym',
      name: 'Walker',
      width: 10,
      height: 10,
      shapes: [rectangle('a', { x: 0 })],
      timeline: { duration: 30, keys: [key(24, [rectangle('a', { x: 240 })])] },
    };
    document.symbols = [symbol];
    expect(() => convertTimelineTween(document, '@base', settings(0, 24, { kind: 'shape', symbolize: true }), undefined, 'sym')).toThrow(
      'Choose start/end frames at least two frames apart within the timeline.',
    );
    expect(() => convertTimelineTween(document, '@base', settings(0, 24, { symbolize: true }), undefined, 'sym')).toThrow(
      'Choose a valid symbol timeline of at most 10,000 frames.',
    );
    const result = convertTimelineTween(document, '@base', settings(0, 24), undefined, 'sym');
    const converted = result.symbols![0];
    const spans = converted.timeline!.motionSpans!;
    expect(spans).toHaveLength(1);
    expect(spans[0]).toMatchObject({ start: 0, end: 24, autoRefresh: true });
    expect(converted.timeline!.keys.map((entry) => entry.frame)).toEqual([...Array.from({ length: 23 }, (_, i) => i + 1), 24]);
    expect(converted.timeline!.keys[9].shapes[0].x).toBeCloseTo(100, 9);
  });
});

describe('shape hints of a live shape tween', () => {
  const square = (id: string, size = 40) => ({
    ...rectangle(id),
    kind: 'bezier' as const,
    closed: true,
    nodes: [{ x: 0, y: 0 }, { x: size, y: 0 }, { x: size, y: size }, { x: 0, y: size }],
  });

  /** A shape tween 0–24 made by the conversion, between the given start and end artwork. */
  function shapeTween(startShapes: Shape[], endShapes: Shape[]): { document: Project; spanId: string } {
    const document = minimalProject();
    document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [key(0, startShapes), key(24, endShapes)] };
    const converted = convertTimelineTween(document, 'track', settings(0, 24, { kind: 'shape' }));
    return { document: converted, spanId: track(converted).liveMotionSpans![0].id };
  }
  const hinted = (spanId: string, text: string, pair?: { sourceId: string; targetId: string }) =>
    settings(0, 24, { kind: 'shape', shapeHints: pair ? { spanId, text, pair } : { spanId, text } });
  const middleNodes = (document: Project) =>
    createLiveMotionSampler(document, 'track', track(document).liveMotionSpans![0]).sample(12).map((shape) => shape.nodes!.map(({ x, y }) => [x, y]));

  it('stores the hints on the tween and the middle frame pairs the hinted anchors', () => {
    const { document, spanId } = shapeTween([square('a')], [square('a')]);
    const before = JSON.stringify(document);
    const result = convertTimelineTween(document, 'track', hinted(spanId, '1:3'));
    expect(JSON.stringify(document)).toBe(before);
    const span = track(result).liveMotionSpans![0];
    expect(span.id).toBe(spanId);
    expect(span.correspondence).toEqual({ nodes: { curves: true, shapes: true, hints: [[[1, 3]]] } });
    // Anchor 1 of the start (40, 0) travels to anchor 3 of the end (0, 40): halfway it is at (20, 20).
    expect(middleNodes(document)[0]).not.toContainEqual([20, 20]);
    expect(middleNodes(result)[0]).toContainEqual([20, 20]);
    // Empty text removes the hints again.
    const cleared = convertTimelineTween(result, 'track', hinted(spanId, ''));
    expect(track(cleared).liveMotionSpans![0].correspondence).toEqual({ nodes: { curves: true, shapes: true } });
  });

  it('stores the hints of one artwork pair as its artwork hint entry, replacing the entry of that source', () => {
    const { document, spanId } = shapeTween([square('a'), square('c', 20)], [square('a'), square('c', 20)]);
    const first = convertTimelineTween(document, 'track', hinted(spanId, '1:2', { sourceId: 'c', targetId: 'c' }));
    const again = convertTimelineTween(first, 'track', hinted(spanId, '1:3', { sourceId: 'c', targetId: 'c' }));
    expect(track(again).liveMotionSpans![0].correspondence).toEqual({
      nodes: { curves: true, shapes: true, artworkHints: [{ sourceId: 'c', targetId: 'c', hints: [[[1, 3]]] }] },
    });
    expect(middleNodes(again)[1]).toContainEqual([10, 10]);
    expect(middleNodes(again)[0]).not.toContainEqual([20, 20]);
  });

  it('lists the matched artwork pairs of the tween', () => {
    const { document } = shapeTween([square('a'), square('c', 20)], [square('a'), square('c', 20)]);
    const layer = track(document);
    const pairs = shapeTweenPairs(layer.liveMotionSpans![0], layer.keys[0], layer.keys[1]);
    expect(pairs.map((pair) => [pair.source.id, pair.target.id])).toEqual([
      ['a', 'a'],
      ['c', 'c'],
    ]);
  });

  it.each([
    ['a motion tween', 'motion', (id: string) => ({ spanId: id, text: '1:3' }), 'Choose an existing shape tween with automatic contour matching.'],
    ['another span id', 'shape', () => ({ spanId: 'elsewhere', text: '1:3' }), 'Choose an existing shape tween with automatic contour matching.'],
    ['text that is not node pairs', 'shape', (id: string) => ({ spanId: id, text: '1-3' }), 'Choose curved shape matching.'],
    ['hints out of order', 'shape', (id: string) => ({ spanId: id, text: '2:2, 1:3' }), 'Node hints must be strictly increasing interior indices.'],
    ['an anchor the artwork lacks', 'shape', (id: string) => ({ spanId: id, text: '7:1' }), 'Node hints must pair strictly increasing interior anchors. Endpoint pairs are implicit.'],
    ['a pair that is not matched', 'shape', (id: string) => ({ spanId: id, text: '1:3', pair: { sourceId: 'a', targetId: 'c' } }), 'Choose a matched pair from the original artwork.'],
    ['tween-wide hints over several items', 'shape', (id: string) => ({ spanId: id, text: '1:3' }), 'Choose an original artwork pair to edit.'],
    ['an unknown hint field', 'shape', (id: string) => ({ spanId: id, text: '1:3', contour: 0 }), 'Choose supported tween settings.'],
  ] as const)('refuses %s', (name, kind, request, sentence) => {
    const several = name.includes('pair') || name.includes('several');
    const { document, spanId } = several ? shapeTween([square('a'), square('c', 20)], [square('a'), square('c', 20)]) : shapeTween([square('a')], [square('a')]);
    const source = kind === 'motion' ? convertTimelineTween(document, 'track', settings(0, 24)) : document;
    const before = JSON.stringify(source);
    expect(() => convertTimelineTween(source, 'track', settings(0, 24, { kind: 'shape', shapeHints: request(spanId) }))).toThrow(sentence);
    expect(JSON.stringify(source)).toBe(before);
  });
});
