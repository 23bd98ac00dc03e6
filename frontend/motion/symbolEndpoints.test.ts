import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { createRememberedMotion } from './rememberedMotion';
import { promotePickedPose } from './pickedPose';
import { moveSymbolPose, rotateSymbolPose, setSymbolNodePositions, setSymbolPivotPositions } from './symbolEndpoints';
import { editSymbolRememberedMotion } from './symbolRememberedMotion';

const base = [{ layerId: '@base', shapeIds: ['a'] }];

/** A symbol whose base layer moves "a" through x 0, 100, 200 on frames 0, 10, 20, remembered over 0–10 and 10–20. */
function chainedSymbol(): SymbolDefinition {
  const source: SymbolDefinition = {
    id: 'sym',
    name: 'Sym',
    width: 100,
    height: 100,
    shapes: [rectangle('a')],
    timeline: { duration: 24, keys: [10, 20].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10 })] })) },
  };
  const first = editSymbolRememberedMotion(source, ['@base'], 0, 10, 'create', { options: { affine: true } });
  return editSymbolRememberedMotion(first, ['@base'], 10, 20, 'create', { options: { affine: true } });
}

const xs = (symbol: SymbolDefinition) => symbol.timeline!.keys.map((key) => key.shapes[0].x);

describe('shared endpoints inside a symbol', () => {
  it('moves the shared key and answers a new definition with both spans regenerated', () => {
    const source = chainedSymbol();
    const before = JSON.stringify(source);
    const out = moveSymbolPose(source, [source], 10, base, 5, 0);
    expect(JSON.stringify(source)).toBe(before);
    expect(out.shapes[0].x).toBe(0);
    expect(xs(out)).toEqual([10.5, 21, 31.5, 42, 52.5, 63, 73.5, 84, 94.5, 105, 114.5, 124, 133.5, 143, 152.5, 162, 171.5, 181, 190.5, 200]);
    expect(out.timeline!.motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 10], [10, 20]]);
  });

  it('turns about the edit pivot', () => {
    const out = rotateSymbolPose(chainedSymbol(), [], 10, base, 180);
    expect(out.timeline!.keys[9].shapes[0].rotation).toBe(180);
  });

  const filler = (count: number): SymbolDefinition => ({ id: 'big', name: 'Big', width: 1, height: 1, shapes: Array.from({ length: count }, (_, i) => rectangle(`f${i}`)) });
  const refusals: [string, () => unknown, string][] = [
    ['a symbol without a timeline', () => moveSymbolPose({ ...chainedSymbol(), timeline: undefined }, [], 10, base, 5, 0), 'Choose an animated symbol.'],
    ['a library at the artwork budget', () => moveSymbolPose(chainedSymbol(), [filler(99_990)], 10, base, 5, 0), 'Motion would exceed the existing project symbol artwork budget.'],
    ['repeated library ids', () => rotateSymbolPose(chainedSymbol(), [filler(1), filler(1)], 10, base, 90), 'Symbol library identities are ambiguous.'],
    ['a non-finite library value', () => rotateSymbolPose(chainedSymbol(), [{ ...filler(1), width: NaN }], 10, base, 90), 'Endpoint artwork contains nonfinite original values.'],
    ['pivots over an oversized library', () => setSymbolPivotPositions(chainedSymbol(), [filler(100_001)], 10, [{ layerId: '@base', shapeId: 'a', position: { x: 1, y: 1 } }]), 'Pivot source exceeds the existing project symbol artwork budget.'],
    ['a node of a rectangle', () => setSymbolNodePositions(chainedSymbol(), [], 10, [{ layerId: '@base', shapeId: 'a', nodeIndex: 0, position: { x: 1, y: 1 } }]), 'The original Bezier node no longer exists.'],
  ];
  it.each(refusals)('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('promoting a picked pose', () => {
  /** "a" moves from x 0 to x 200 over frames 0–20 on layer "track". */
  function span(): Project {
    const document = minimalProject();
    const at = (frame: number, x: number): { frame: number; shapes: Shape[] } => ({ frame, shapes: [rectangle('a', { x })] });
    document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [at(0, 0), at(20, 200)] };
    createRememberedMotion(document, ['track'], 0, 20, 'linear');
    return document;
  }
  const picked = { layerId: 'track', shapeId: 'a', start: 0, end: 20, frame: 8 };

  it('splits the span at the picked frame and moves the picked item there', () => {
    const document = span();
    const before = JSON.stringify(document);
    const out = promotePickedPose(document, picked, { offset: { x: 0, y: 16 } });
    expect(JSON.stringify(document)).toBe(before);
    const track = out.layers[1];
    expect(track.motionSpans!.map((entry) => [entry.start, entry.end])).toEqual([[0, 8], [8, 20]]);
    expect(track.keys.map((key) => [key.shapes[0].x, key.shapes[0].y])).toEqual(
      Array.from({ length: 21 }, (_, frame) => [frame * 10, frame <= 8 ? frame * 2 : 16 - ((frame - 8) * 16) / 12]),
    );
  });

  it.each([
    ['a zero offset', { offset: { x: 0, y: 0 } }, 'Enter a finite, nonzero offset.'],
    ['a non-finite offset', { offset: { x: Infinity, y: 0 } }, 'Enter a finite, nonzero offset.'],
  ])('refuses %s', (_name, change, message) => {
    expect(() => promotePickedPose(span(), picked, change)).toThrow(message);
  });

  it('refuses to move a pose on a merge-mode layer', () => {
    const document = span();
    document.layers[1].drawingMode = 'merge';
    expect(() => promotePickedPose(document, picked, { offset: { x: 1, y: 0 } })).toThrow('Moving a picked pose requires object-mode artwork.');
  });
});
