import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createRememberedMotion } from './rememberedMotion';
import { reverseRememberedChain } from './rememberedChainReversal';
import { reverseRememberedMotion } from './rememberedReversal';
import { checkSubdivisionCuts, promoteMotionPose, splitRememberedMotion, subdivideRememberedMotion } from './rememberedSplit';

const key = (frame: number, shapes: Shape[]): LayerKey => ({ frame, shapes });

/** Layer "track" with one rectangle keyed at the given frames and x positions; a 30-frame timeline. */
function documentWith(keys: [number, number][]): Project {
  const document = minimalProject();
  document.duration = 30;
  document.layers[1] = {
    id: 'track',
    name: 'Track',
    visible: true,
    locked: false,
    keys: keys.map(([frame, x]) => key(frame, [rectangle('a', { x })])),
  };
  if (keys[0][0] !== 0) document.layers[1].keys.unshift(key(0, []));
  return document;
}

const track = (document: Project): Layer => document.layers[1];
const xs = (document: Project) => Object.fromEntries(track(document).keys.map((entry) => [entry.frame, entry.shapes[0]?.x]));
/** x per frame, each within rounding of the expected value. */
function expectXs(document: Project, expected: Record<number, number>): void {
  const actual = xs(document);
  expect(Object.keys(actual).map(Number)).toEqual(Object.keys(expected).map(Number));
  for (const [frame, x] of Object.entries(expected)) expect(actual[Number(frame)]).toBeCloseTo(x, 9);
}
const ranges = (document: Project) => track(document).motionSpans!.map((span) => [span.start, span.end]);

/** x from 0 to 100 over 0–10 with "in" easing: x(f) = 100·(f/10)² = f². */
function easedIn(): Project {
  const document = documentWith([
    [0, 0],
    [10, 100],
  ]);
  createRememberedMotion(document, ['track'], 0, 10, 'in');
  return document;
}

/** x from 0 to 100 over 0–10 while a three-stop gradient becomes a two-stop one. */
function threeToTwoStops(): Project {
  const document = documentWith([
    [0, 0],
    [10, 100],
  ]);
  const fill = (stops: [number, string][]) => ({
    kind: 'linear' as const,
    from: { x: 0, y: 0 },
    to: { x: 10, y: 0 },
    stops: stops.map(([offset, color]) => ({ offset, color })),
  });
  track(document).keys[0].shapes[0].gradient = fill([[0, '#000000'], [0.5, '#a0a0a0'], [1, '#ffffff']]);
  track(document).keys[1].shapes[0].gradient = fill([[0, '#000000'], [1, '#ffffff']]);
  return document;
}

describe('reversing remembered motion', () => {
  it('mirrors the keys, stores the mirrored ease and holds the old end pose after the span', () => {
    const document = easedIn();
    const id = track(document).motionSpans![0].id;
    reverseRememberedMotion(document, ['track'], 0, 10);
    // Frame f now holds the old pose of 10 − f, (10 − f)², and frame 11 the old frame-10 pose.
    expectXs(document, { 0: 100, 1: 81, 2: 64, 3: 49, 4: 36, 5: 25, 6: 16, 7: 9, 8: 4, 9: 1, 10: 0, 11: 100 });
    const [span] = track(document).motionSpans!;
    expect(span).toMatchObject({ id, start: 0, end: 10, ease: 'out' });
    expect(span.baseline).toBe(JSON.stringify(track(document).keys.slice(1, 10)));
    expect(() => validateProject(document)).not.toThrow();
  });

  it('reversed twice gives back exactly the stored keys', () => {
    const document = easedIn();
    track(document).keys.push(key(11, [rectangle('a', { x: 500 })]));
    const before = JSON.stringify(track(document).keys);
    reverseRememberedMotion(document, ['track'], 0, 10);
    reverseRememberedMotion(document, ['track'], 0, 10);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    expect(track(document).motionSpans![0].ease).toBe('in');
  });

  it.each([
    ['a span touching another', (d: Project) => createRememberedMotion(d, ['track'], 11, 13, 'linear'), 'Reverse one isolated remembered span.'],
    ['an edited generated key', (d: Project) => void (track(d).keys[3].shapes[0].y = 1), 'Reversal requires unchanged generated motion and endpoints.'],
  ])('refuses %s', (_name, change, sentence) => {
    const document = easedIn();
    track(document).keys.push(key(11, [rectangle('a', { x: 110 })]), key(13, [rectangle('a', { x: 130 })]));
    track(document).keys.sort((a, b) => a.frame - b.frame);
    change(document);
    const before = JSON.stringify(document.layers);
    expect(() => reverseRememberedMotion(document, ['track'], 0, 10)).toThrow(sentence);
    expect(JSON.stringify(document.layers)).toBe(before);
  });

  it('refuses a range outside the timeline', () => {
    expect(() => reverseRememberedMotion(easedIn(), ['track'], 0, 30)).toThrow('Choose a remembered range within the existing timeline.');
  });

  it('reverses a connected chain, moving each span to its mirrored place', () => {
    // 0–4 linear 0→40, 4–10 "in" 40→100: x(4 + k) = 40 + 60·(k/6)².
    const document = documentWith([
      [0, 0],
      [4, 40],
      [10, 100],
    ]);
    createRememberedMotion(document, ['track'], 0, 4, 'linear');
    createRememberedMotion(document, ['track'], 4, 10, 'in');
    const [first, second] = track(document).motionSpans!;
    expect(() => reverseRememberedChain(document, ['track'], 0, 9)).toThrow('Select a complete connected chain of remembered spans.');
    reverseRememberedChain(document, ['track'], 0, 10);
    // The old "in" span lands at 0–6 as "out"; the old linear span at 6–10.
    expect(ranges(document)).toEqual([
      [0, 6],
      [6, 10],
    ]);
    const [a, b] = track(document).motionSpans!;
    expect([a.id, a.ease, b.id, b.ease]).toEqual([second.id, 'out', first.id, 'linear']);
    expect(xs(document)).toMatchObject({ 0: 100, 6: 40, 7: 30, 8: 20, 9: 10, 10: 0, 11: 100 });
    expect(xs(document)[1]).toBeCloseTo(40 + 60 * (25 / 36), 10);
  });
});

describe('splitting remembered motion', () => {
  it.each([
    [2, false, null],
    [8, false, null],
    [1, false, 'Split requires at least three frames in each half.'],
    [9, false, 'Split requires at least three frames in each half.'],
    [1, true, null],
    [0, true, 'Split requires at least three frames in each half.'],
  ])('at frame %i (relaxed: %s)', (frame, relaxed, sentence) => {
    const document = easedIn();
    const split = () => splitRememberedMotion(document, ['track'], 0, 10, frame, true, relaxed);
    if (sentence) expect(split).toThrow(sentence);
    else expect(split).not.toThrow();
  });

  it('keeps the id on the left half and gives the right half a new one; a one-frame half gets no record', () => {
    const document = easedIn();
    const id = track(document).motionSpans![0].id;
    splitRememberedMotion(document, ['track'], 0, 10, 2, false);
    expect(ranges(document)).toEqual([
      [0, 2],
      [2, 10],
    ]);
    expect(track(document).motionSpans![0].id).toBe(id);
    expect(track(document).motionSpans![1].id).not.toBe(id);
    const relaxed = easedIn();
    splitRememberedMotion(relaxed, ['track'], 0, 10, 1, true, true);
    expect(ranges(relaxed)).toEqual([[1, 10]]);
  });

  it('preserved: keeps every stored key exactly and splits the ease so the halves regenerate them', () => {
    const document = easedIn();
    const before = JSON.stringify(track(document).keys);
    splitRememberedMotion(document, ['track'], 0, 10, 4, true);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    const [left, right] = track(document).motionSpans!;
    expect(left.ease).toBe('in');
    // The right half of x = t² from t = 0.4: (t − 0.4) over 0.6 maps to progress from 0.16 to 1.
    expect(right.ease).toMatchObject({ kind: 'cubic' });
    expect(left.baseline).toBe(JSON.stringify(track(document).keys.slice(1, 4)));
    expect(right.baseline).toBe(JSON.stringify(track(document).keys.slice(5, 10)));
    expect(() => validateProject(document)).not.toThrow();
  });

  it('plain: the edited split key becomes the shared endpoint and both halves follow it', () => {
    const document = easedIn();
    track(document).keys[5].shapes[0].x = 50;
    splitRememberedMotion(document, ['track'], 0, 10, 5, false);
    // Both halves keep "in": 0→50 over 5 frames, 50→100 over 5 frames.
    expectXs(document, { 0: 0, 1: 2, 2: 8, 3: 18, 4: 32, 5: 50, 6: 52, 7: 58, 8: 68, 9: 82, 10: 100 });
  });

  it.each([
    ['plain', false, 'Only the split key may be edited; other generated keys must match the recipe.'],
    ['preserved', true, 'Only the split key may be edited; other generated keys must match the recipe.'],
  ])('%s: refuses when another generated key was edited', (_name, preserve, sentence) => {
    const document = easedIn();
    track(document).keys[3].shapes[0].x = 5;
    expect(() => splitRememberedMotion(document, ['track'], 0, 10, 5, preserve)).toThrow(sentence);
  });

  it('preserved: refuses an edited split key', () => {
    const document = easedIn();
    track(document).keys[5].shapes[0].x = 50;
    expect(() => splitRememberedMotion(document, ['track'], 0, 10, 5, true)).toThrow(
      'Preserved splits require unchanged generated motion, including the split key and endpoints.',
    );
  });

  it('preserved: divides gradient group pairs through the groups of the split key', () => {
    const document = threeToTwoStops();
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { options: { paint: true, gradientGeometry: true, gradientStops: { pairs: [[0, 0], [1, 0], [2, 1]] } } });
    const before = JSON.stringify(track(document).keys);
    splitRememberedMotion(document, ['track'], 0, 10, 5, true);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    expect(track(document).motionSpans!.map((span) => span.options!.gradientStops)).toEqual([
      { pairs: [[0, 0], [1, 1], [2, 2]] },
      { pairs: [[0, 0], [1, 0], [2, 1]] },
    ]);
    expect(() => validateProject(document)).not.toThrow();
  });

  it.each([
    ['without a path', undefined],
    ['along a curved path', { startX: 30, startY: -40, endX: -20, endY: 50 }],
  ])('preserved: carries a custom rigid pivot to the split for the right half, %s', (_name, path) => {
    // Group "g" turns 90° about the point 10 to the right of its leader "a".
    const document = documentWith([[0, 0]]);
    track(document).keys = [
      key(0, [rectangle('a', { x: 0, y: 0, groups: ['g'] }), rectangle('b', { x: 20, y: 0, groups: ['g'] })]),
      key(10, [rectangle('a', { x: 10, y: -10, rotation: 90, groups: ['g'] }), rectangle('b', { x: 10, y: 10, rotation: 90, groups: ['g'] })]),
    ];
    const rotation = { direction: 'clockwise' as const, turns: 0, rigidGroups: true, rigidPivot: { x: 10, y: 0 } };
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { rotation, ...(path ? { path } : {}) });
    const before = JSON.stringify(track(document).keys);
    splitRememberedMotion(document, ['track'], 0, 10, 5, true);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    const [left, right] = track(document).motionSpans!;
    expect(left.rotation!.rigidPivot).toEqual({ x: 10, y: 0 });
    // Halfway the group has turned 45°: the pivot offset (10, 0) turned by 45°.
    expect(right.rotation!.rigidPivot!.x).toBeCloseTo(Math.SQRT1_2 * 10, 9);
    expect(right.rotation!.rigidPivot!.y).toBeCloseTo(Math.SQRT1_2 * 10, 9);
    expect(() => validateProject(document)).not.toThrow();
  });

  it('reverses a span with a custom rigid pivot about the pivot carried to the end key, and back again exactly', () => {
    // Group "g" turns 90° about the point 10 to the right of its leader "a".
    const document = documentWith([[0, 0]]);
    track(document).keys = [
      key(0, [rectangle('a', { x: 0, y: 0, groups: ['g'] }), rectangle('b', { x: 20, y: 0, groups: ['g'] })]),
      key(10, [rectangle('a', { x: 10, y: -10, rotation: 90, groups: ['g'] }), rectangle('b', { x: 10, y: 10, rotation: 90, groups: ['g'] })]),
    ];
    const rotation = { direction: 'clockwise' as const, turns: 0, rigidGroups: true, rigidPivot: { x: 10, y: 0 } };
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { rotation });
    const keys = track(document).keys.slice(0, 11);
    reverseRememberedMotion(document, ['track'], 0, 10);
    expect(track(document).keys.slice(0, 11).map((entry) => entry.shapes)).toEqual([...keys].reverse().map((entry) => entry.shapes));
    // The offset (10, 0) turned by the group's 90°.
    const [span] = track(document).motionSpans!;
    expect(span.rotation).toMatchObject({ direction: 'counterclockwise', rigidPivot: { x: expect.closeTo(0, 9), y: expect.closeTo(10, 9) } });
    reverseRememberedMotion(document, ['track'], 0, 10);
    expect(JSON.stringify(track(document).keys.slice(0, 11))).toBe(JSON.stringify(keys));
    expect(() => validateProject(document)).not.toThrow();
  });

  it('reverses automatic gradient pairs through the pairs they resolve to', () => {
    const document = threeToTwoStops();
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { options: { paint: true, gradientGeometry: true, gradientStops: { pairs: 'auto' } } });
    const keys = JSON.stringify(track(document).keys.slice(0, 11).reverse().map((entry) => entry.shapes));
    reverseRememberedMotion(document, ['track'], 0, 10);
    expect(JSON.stringify(track(document).keys.slice(0, 11).map((entry) => entry.shapes))).toBe(keys);
    const pairs = (track(document).motionSpans![0].options!.gradientStops as { pairs: [number, number][] }).pairs;
    // Each pair names a group of the old end (two groups) and one of the old start (three groups), in order.
    expect(pairs.at(-1)).toEqual([1, 2]);
    expect(pairs.every(([a, b]) => a <= 1 && b <= 2)).toBe(true);
    expect(() => validateProject(document)).not.toThrow();
  });

  it('preserved: carries node hints through the node where the hinted anchors meet at the split', () => {
    const polygon = (ring: [number, number][]): Shape => ({ ...rectangle('a'), kind: 'polygon', contours: [ring.map(([x, y]) => ({ x, y }))] });
    const document = documentWith([[0, 0]]);
    // A square doubling in size, its corner (40, 0) hinted to the big square's corner (80, 0).
    track(document).keys = [key(0, [polygon([[0, 0], [40, 0], [40, 40], [0, 40]])]), key(10, [polygon([[0, 0], [80, 0], [80, 80], [0, 80]])])];
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { options: { nodes: true }, correspondence: { nodes: { hints: [[[1, 1]]] } } });
    const before = JSON.stringify(track(document).keys);
    splitRememberedMotion(document, ['track'], 0, 10, 5, true);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    const [left, right] = track(document).motionSpans!;
    const leftHints = (left.correspondence!.nodes as { hints: [number, number][][] }).hints;
    const rightHints = (right.correspondence!.nodes as { hints: [number, number][][] }).hints;
    const [[[source, middle]]] = leftHints;
    expect(source).toBe(1);
    expect(rightHints).toEqual([[[middle, 1]]]);
    // The split key's node at that index lies halfway between the two hinted corners.
    expect(track(document).keys.find((entry) => entry.frame === 5)!.shapes[0].contours![0][middle]).toEqual({ x: 60, y: 0 });
  });

  it('preserved: carries artwork-specific hints pair by pair, the pose item keeping the source id', () => {
    const polygon = (id: string, ring: [number, number][]): Shape => ({ ...rectangle(id), kind: 'polygon', contours: [ring.map(([x, y]) => ({ x, y }))] });
    const document = documentWith([[0, 0]]);
    // Square "a" doubles in size; the hint pairs its corner (40, 0) with the big square's corner (80, 0).
    track(document).keys = [key(0, [polygon('a', [[0, 0], [40, 0], [40, 40], [0, 40]])]), key(10, [polygon('a', [[0, 0], [80, 0], [80, 80], [0, 80]])])];
    const nodes = { curves: true, shapes: true, artworkHints: [{ sourceId: 'a', targetId: 'a', hints: [[[1, 1]]] as [number, number][][] }] };
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { options: { nodes: true }, correspondence: { nodes } });
    const before = JSON.stringify(track(document).keys);
    splitRememberedMotion(document, ['track'], 0, 10, 5, true);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    const [left, right] = track(document).motionSpans!.map((half) => (half.correspondence!.nodes as typeof nodes).artworkHints);
    const middle = left[0].hints[0][0][1];
    expect(left).toEqual([{ sourceId: 'a', targetId: 'a', hints: [[[1, middle]]] }]);
    expect(right).toEqual([{ sourceId: 'a', targetId: 'a', hints: [[[middle, 1]]] }]);
    // The split key's node at that index lies halfway between the two hinted corners.
    expect(track(document).keys.find((entry) => entry.frame === 5)!.shapes[0].contours![0][middle]).toEqual({ x: 60, y: 0 });
    expect(() => validateProject(document)).not.toThrow();
  });

  it('preserved: gives each half the extra turns of its own part of a multi-turn sweep', () => {
    // 0° → 90° clockwise with two extra turns sweeps 810°: the key at 5 stands at 405°, so each half turns 405°,
    // one extra turn past its 45° bare clockwise turn.
    const document = documentWith([
      [0, 0],
      [10, 100],
    ]);
    track(document).keys[1].shapes[0].rotation = 90;
    createRememberedMotion(document, ['track'], 0, 10, 'linear', { rotation: { direction: 'clockwise', turns: 2 } });
    expect(track(document).keys.find((entry) => entry.frame === 5)!.shapes[0].rotation).toBeCloseTo(405, 9);
    const before = JSON.stringify(track(document).keys);
    splitRememberedMotion(document, ['track'], 0, 10, 5, true);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    expect(track(document).motionSpans!.map((half) => half.rotation!.turns)).toEqual([1, 1]);
  });

  it('divides channel keys at the cut', () => {
    const document = documentWith([
      [0, 0],
      [10, 100],
    ]);
    createRememberedMotion(document, ['track'], 0, 10, 'linear');
    const span = track(document).motionSpans![0];
    track(document).motionSpans![0] = { ...span, opacityKeys: [{ offset: 2, value: 0.5 }, { offset: 7, value: 0.2 }] };
    splitRememberedMotion(document, ['track'], 0, 10, 4, false);
    const [left, right] = track(document).motionSpans!;
    expect(left.opacityKeys).toEqual([{ offset: 2, value: 0.5 }]);
    expect(right.opacityKeys).toEqual([{ offset: 3, value: 0.2 }]);
  });
});

describe('promoting and subdividing', () => {
  it('promotes a pose: refresh from the moved end key, then a preserved split', () => {
    const document = easedIn();
    track(document).keys[10].shapes[0].x = 200;
    promoteMotionPose(document, ['track'], 0, 10, 5);
    // Refreshed: x = 2·f².
    expectXs(document, { 0: 0, 1: 2, 2: 8, 3: 18, 4: 32, 5: 50, 6: 72, 7: 98, 8: 128, 9: 162, 10: 200 });
    expect(ranges(document)).toEqual([
      [0, 5],
      [5, 10],
    ]);
    expect(() => promoteMotionPose(easedIn(), ['track'], 0, 10, 9)).toThrow('Promotion requires at least three frames in each half.');
  });

  it.each([
    [0, 10, [], 'Choose an interior subdivision range and cuts.'],
    [0, 30, [5], 'Choose an interior subdivision range and cuts.'],
    [0, 10, [1], 'Subdivision cuts must increase with at least three frames in each section.'],
    [0, 10, [4, 5], 'Subdivision cuts must increase with at least three frames in each section.'],
    [0, 10, [4, 9], 'Subdivision cuts must increase with at least three frames in each section.'],
    [0, 10, [2, 4, 6, 8], null],
  ])('cuts of %i–%i at %j', (start, end, cuts, sentence) => {
    const check = () => checkSubdivisionCuts(30, start, end, cuts);
    if (sentence) expect(check).toThrow(sentence);
    else expect(check).not.toThrow();
  });

  it('subdivides with preserved cuts, keeping every key', () => {
    const document = easedIn();
    const before = JSON.stringify(track(document).keys);
    subdivideRememberedMotion(document, ['track'], 0, 10, [3, 6, 8]);
    expect(JSON.stringify(track(document).keys)).toBe(before);
    expect(ranges(document)).toEqual([
      [0, 3],
      [3, 6],
      [6, 8],
      [8, 10],
    ]);
  });
});
