import { describe, expect, it } from 'vitest';
import { proveCompoundFit, proveCurveClearance, segmentDistance, signedArea, type OutlineProof } from './compoundFitProofs';
import type { Point } from '../document/records';
import type { Cubic } from './geometryTypes';

const square = (from: number, to: number): Point[] => [
  { x: from, y: from },
  { x: to, y: from },
  { x: to, y: to },
  { x: from, y: to },
];

/** Each edge of a ring as a straight cubic. */
function straightFit(ring: Point[]): Cubic[] {
  return ring.map((a, i) => {
    const b = ring[(i + 1) % ring.length];
    const at = (t: number) => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
    return [at(0), at(1 / 3), at(2 / 3), at(1)];
  });
}

const reverseFit = (fit: Cubic[]): Cubic[] => [...fit].reverse().map((c) => [c[3], c[2], c[1], c[0]]);

describe('compound fit proof', () => {
  const outer = square(0, 10);
  const inner = [...square(1, 9)].reverse();

  it('passes concentric rings 1 unit apart and reports their nesting', () => {
    expect(proveCompoundFit([outer, inner], [straightFit(outer), straightFit(inner)], 0.25, 0.5)).toEqual({ parents: [-1, 0], depths: [0, 1] });
  });

  it('gives the same nesting in dense mode, where point tests go through an edge index', () => {
    expect(proveCompoundFit([outer, inner], [straightFit(outer), straightFit(inner)], 0.25, 0.5, false, 'dense')).toEqual({ parents: [-1, 0], depths: [0, 1] });
  });

  it('refuses the same rings with a clearance of 1.5', () => {
    expect(() => proveCompoundFit([outer, inner], [straightFit(outer), straightFit(inner)], 0.25, 1.5)).toThrow(
      'Outline crosses or has insufficient fitting clearance',
    );
  });

  it('refuses a fitted hole that bulges across its outer ring', () => {
    const fit = straightFit(inner);
    const top = fit.findIndex((c) => c[0].y === 1 && c[3].y === 1);
    fit[top] = [fit[top][0], { x: fit[top][1].x, y: -3 }, { x: fit[top][2].x, y: -3 }, fit[top][3]];
    expect(() => proveCompoundFit([outer, inner], [straightFit(outer), fit])).toThrow('Fitted contours touch or cross');
  });

  it('proves several fits of one outline alike when they share its outline proof', () => {
    const rings = [outer, inner];
    const bulging = straightFit(inner);
    const top = bulging.findIndex((c) => c[0].y === 1 && c[3].y === 1);
    bulging[top] = [bulging[top][0], { x: bulging[top][1].x, y: -3 }, { x: bulging[top][2].x, y: -3 }, bulging[top][3]];
    const attempt = (fit: Cubic[], clearance: number, outline?: OutlineProof) => {
      try {
        return proveCompoundFit(rings, [straightFit(outer), fit], 0.25, clearance, false, 'dense', false, outline);
      } catch (error) {
        return (error as Error).message;
      }
    };
    const shared: OutlineProof = {};
    // A refused outline stays refused for the next fit; another clearance is proved afresh.
    for (const [fit, clearance] of [
      [straightFit(inner), 0.5],
      [bulging, 0.5],
      [straightFit(inner), 1.5],
      [bulging, 1.5],
      [straightFit(inner), 0.5],
    ] as const) {
      expect(attempt(fit, clearance, shared)).toEqual(attempt(fit, clearance));
    }
  });

  it('refuses a fitted ring whose point order was reversed', () => {
    expect(() => proveCompoundFit([outer], [reverseFit(straightFit(outer))])).toThrow('Fitted winding changed');
  });

  it.each([
    [[[{ x: 0, y: 0 }]], [[]], 'Invalid compound proof geometry'],
    [[], [], 'Invalid compound outline size'],
  ] as const)('refuses malformed input %#', (rings, fits, message) => {
    expect(() => proveCompoundFit(rings as unknown as Point[][], fits as unknown as Cubic[][])).toThrow(message);
  });

  it('checks its options', () => {
    expect(() => proveCompoundFit([outer], [straightFit(outer)], 0)).toThrow('Invalid compound proof tolerance');
    expect(() => proveCompoundFit([outer], [straightFit(outer)], 0.25, -1)).toThrow('Compound fitting clearance must be a finite nonnegative number');
    expect(() => proveCompoundFit([outer], [straightFit(outer)], 0.25, 0.5, 'yes' as never)).toThrow('Invalid compound join proof option');
  });
});

describe('curve clearance', () => {
  it('splits a hook into monotone pieces and refuses a curve that retraces its chord', () => {
    const hook: Cubic = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 1 }];
    expect(() => proveCurveClearance([[hook]], false, 1e-9, true, false, { used: 0 }, true)).not.toThrow();
    const retrace: Cubic = [{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: -1, y: 0 }, { x: 1, y: 0 }];
    expect(() => proveCurveClearance([[retrace]], false, 1e-9, true, false, { used: 0 }, true)).toThrow('Fitted span is not monotone');
  });
});

describe('segment helpers', () => {
  it('measures segment distances and signed areas', () => {
    expect(segmentDistance({ x: 0, y: 0 }, { x: 2, y: 2 }, { x: 0, y: 2 }, { x: 2, y: 0 })).toBe(0);
    expect(segmentDistance({ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 3 }, { x: 1, y: 3 })).toBe(3);
    expect(signedArea(square(0, 2))).toBe(4);
  });
});
