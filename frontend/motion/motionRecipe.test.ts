import { describe, expect, it } from 'vitest';
import { rectangle, trackProject } from '../document/fixtures/fixtures';
import type { MotionRecipe } from '../document/motionRecords';
import type { LayerKey, Project, Shape, SymbolDefinition } from '../document/records';
import { applyMotionRecipe, generateSymbolMotion } from './motionRecipe';

function documentWith(start: Shape[], end: Shape[]): Project {
  return trackProject([
    { frame: 0, shapes: start },
    { frame: 4, shapes: end },
  ]);
}

function interior(document: Project): LayerKey[] {
  return document.layers[1].keys.slice(1, -1);
}

describe('channel and colour keys of a stored recipe', () => {
  it('reads x between the endpoint values and its keys', () => {
    // Keys [0 → 0, 2 → 100, 4 → 40]: frame 1 halfway to 100, frame 3 halfway from 100 to 40.
    const document = documentWith([rectangle('a')], [rectangle('a', { x: 40 })]);
    applyMotionRecipe(document, ['track'], 0, 4, { ease: 'linear', xKeys: [{ offset: 2, value: 100 }] });
    expect(interior(document).map((key) => key.shapes[0].x)).toEqual([50, 100, 70]);
  });

  it('eases each keyed interval by its own easing', () => {
    // Interval [0, 2] eased "in": p = 0.5² = 0.25 → 25; interval [2, 4] eased "out": p = 0.75 → 100 − 60 × 0.75 = 55.
    const document = documentWith([rectangle('a')], [rectangle('a', { x: 40 })]);
    applyMotionRecipe(document, ['track'], 0, 4, { ease: 'linear', xKeys: [{ offset: 2, value: 100 }], xKeyEases: ['in', 'out'] });
    expect(interior(document).map((key) => key.shapes[0].x)).toEqual([25, 100, 55]);
  });

  it('mixes fill colour keys with their neighbours', () => {
    const document = documentWith([rectangle('a')], [rectangle('a')]);
    applyMotionRecipe(document, ['track'], 0, 4, { ease: 'linear', options: { paint: true }, fillColorKeys: [{ offset: 2, color: '#ff0000' }] });
    expect(interior(document).map((key) => key.shapes[0].fill)).toEqual(['#800000', '#ff0000', '#800000']);
  });

  it('writes scale keys into the sampled transform', () => {
    // Scale x from 1 to 1 through 3 at offset 2: 2, 3, 2.
    const document = documentWith([rectangle('a')], [rectangle('a')]);
    applyMotionRecipe(document, ['track'], 0, 4, { ease: 'linear', options: { affine: true }, scaleXKeys: [{ offset: 2, value: 3 }] });
    expect(interior(document).map((key) => key.shapes[0].transform)).toEqual([
      [2, 0, 0, 1],
      [3, 0, 0, 1],
      [2, 0, 0, 1],
    ]);
  });

  /** A rectangle with a black two-stop gradient; the first stop's opacity as given. */
  const graded = (opacity?: number) =>
    rectangle('a', {
      gradient: {
        kind: 'linear',
        from: { x: 0, y: 0 },
        to: { x: 10, y: 0 },
        stops: [
          { offset: 0, color: '#000000', ...(opacity !== undefined ? { opacity } : {}) },
          { offset: 1, color: '#000000' },
        ],
      },
    });

  it('overrides a matched gradient stop with its colour track', () => {
    const document = documentWith([graded()], [graded()]);
    applyMotionRecipe(document, ['track'], 0, 4, { ease: 'linear', options: { paint: true }, gradientColorTracks: [{ stop: 0, keys: [{ offset: 2, color: '#ff0000' }] }] });
    expect(interior(document).map((key) => key.shapes[0].gradient!.stops.map((stop) => stop.color))).toEqual([
      ['#800000', '#000000'],
      ['#ff0000', '#000000'],
      ['#800000', '#000000'],
    ]);
  });

  it('weights a gradient colour track by the stop opacity under opacity-weighted gradients', () => {
    // Entries: black at opacity 0, red at offset 2 with opacity 0 + (1 − 0) × 2/4 = 0.5, black at opacity 1.
    // Frame 1: the transparent black has no weight, so red. Frame 3: weights 0.5 × 0.5 and 1 × 0.5 put
    // the mix at 2/3 of the way to black: red round(255 / 3) = 85.
    const document = documentWith([graded(0)], [graded(1)]);
    applyMotionRecipe(document, ['track'], 0, 4, {
      ease: 'linear',
      options: { paint: true, gradientPremultiplied: true },
      gradientColorTracks: [{ stop: 0, keys: [{ offset: 2, color: '#ff0000' }] }],
    });
    expect(interior(document).map((key) => key.shapes[0].gradient!.stops[0].color)).toEqual(['#ff0000', '#ff0000', '#550000']);
  });

  const path = { startX: 0, startY: 0, endX: 0, endY: 0 };
  const cases: [string, Shape[], Shape[], MotionRecipe, string][] = [
    ['position keys with a path', [rectangle('a')], [rectangle('a')], { ease: 'linear', path, xKeys: [{ offset: 2, value: 1 }] }, 'Remove the motion path before keying position.'],
    ['rotation keys on a tangent path', [rectangle('a')], [rectangle('a')], { ease: 'linear', path: { ...path, tangent: true }, rotationKeys: [{ offset: 2, value: 1 }] }, 'Tangent heading and rotation keys both own the angle.'],
    ['stroke keys without stroke colour', [rectangle('a')], [rectangle('a')], { ease: 'linear', strokeColorKeys: [{ offset: 2, color: '#ffffff' }] }, 'Stroke keys require saved color interpolation.'],
    ['fill keys without paint', [rectangle('a')], [rectangle('a')], { ease: 'linear', fillColorKeys: [{ offset: 2, color: '#ffffff' }] }, 'Fill keys require saved color interpolation.'],
    ['gradient tracks without paint', [rectangle('a')], [rectangle('a')], { ease: 'linear', gradientColorTracks: [{ stop: 0, keys: [{ offset: 2, color: '#ffffff' }] }] }, 'Gradient keys require saved paint interpolation.'],
    ['keys on two artwork items', [rectangle('a'), rectangle('b')], [rectangle('a'), rectangle('b')], { ease: 'linear', xKeys: [{ offset: 2, value: 1 }] }, 'Remembered property keys require one matching ungrouped artwork item.'],
    ['fill keys on an unfilled rectangle', [rectangle('a', { fillEnabled: false })], [rectangle('a', { fillEnabled: false })], { ease: 'linear', options: { paint: true }, fillColorKeys: [{ offset: 2, color: '#ffffff' }] }, 'Fill keys require solid fill at both endpoints.'],
    ['scale keys without affine', [rectangle('a')], [rectangle('a')], { ease: 'linear', scaleXKeys: [{ offset: 2, value: 2 }] }, 'Enable affine interpolation before setting scale keys.'],
    ['scale keys through a flip', [rectangle('a')], [rectangle('a')], { ease: 'linear', options: { affine: true }, scaleYKeys: [{ offset: 2, value: -1 }] }, 'Scale keys must preserve the original reflection and affine limits.'],
    ['a gradient track on a missing stop', [rectangle('a')], [rectangle('a')], { ease: 'linear', options: { paint: true }, gradientColorTracks: [{ stop: 0, keys: [{ offset: 2, color: '#ffffff' }] }] }, 'Selected matched gradient stop is missing.'],
    ['source alignment without nodes', [rectangle('a')], [rectangle('a')], { ease: 'linear', correspondence: { source: { start: 1 } } }, 'Source contour alignment requires node interpolation.'],
  ];
  it.each(cases)('refuses %s', (_name, start, end, recipe, error) => {
    const document = documentWith(start, end);
    expect(() => applyMotionRecipe(document, ['track'], 0, 4, recipe)).toThrow(error);
  });

  it('puts the start key back after a source contour alignment', () => {
    const square = (x: number): Shape => ({
      ...rectangle('p'),
      kind: 'polygon',
      contours: [[{ x, y: 0 }, { x: x + 10, y: 0 }, { x: x + 10, y: 10 }, { x, y: 10 }]],
    });
    const document = documentWith([square(0)], [square(20)]);
    const before = JSON.stringify(document.layers[1].keys[0]);
    applyMotionRecipe(document, ['track'], 0, 4, { ease: 'linear', options: { nodes: true }, correspondence: { source: { start: 1 } } });
    expect(JSON.stringify(document.layers[1].keys[0])).toBe(before);
    // The start contour began at its second node for the generation: node 0 of frame 2 lies halfway from (10, 0) to (20, 0).
    expect(document.layers[1].keys[2].shapes[0].contours![0][0]).toEqual({ x: 15, y: 0 });
  });
});

describe('motion inside a symbol timeline', () => {
  const definition = (): SymbolDefinition => ({
    id: 'sym',
    name: 'Sym',
    width: 10,
    height: 10,
    shapes: [rectangle('a')],
    timeline: { duration: 5, keys: [{ frame: 4, shapes: [rectangle('a', { x: 40 })] }] },
  });

  it('folds the generated base layer back into the definition', () => {
    const source = definition();
    const result = generateSymbolMotion(source, ['@base'], 0, 4, 'linear', {}, [source]);
    expect(result.shapes).toEqual(source.shapes);
    expect(result.timeline!.keys.map((key) => [key.frame, key.shapes[0].x])).toEqual([
      [1, 10],
      [2, 20],
      [3, 30],
      [4, 40],
    ]);
    expect(source.timeline!.keys).toHaveLength(1);
  });

  it('refuses a missing track, a range past the timeline and a library that would grow past 100,000 shapes', () => {
    const source = definition();
    expect(() => generateSymbolMotion(source, ['nowhere'], 0, 4, 'linear', {}, [source])).toThrow('Motion track is missing.');
    expect(() => generateSymbolMotion(source, ['@base'], 0, 5, 'linear', {}, [source])).toThrow('Choose endpoint keys with at least one frame between them.');
    const big: SymbolDefinition = { id: 'big', name: 'Big', width: 1, height: 1, shapes: new Array<Shape>(99_997).fill(rectangle('r')) };
    // 99,997 + the 2 items of sym's keys + 3 generated frames of 1 item = 100,002.
    expect(() => generateSymbolMotion(source, ['@base'], 0, 4, 'linear', {}, [source, big])).toThrow(
      'Motion would exceed the existing project symbol artwork budget. Shorten the range or select fewer tracks.',
    );
  });
});
