import { describe, expect, it } from 'vitest';
import { certifyCubicPart, certifyLinearSplit } from './intervalCertificates';

const p = (x: number, y: number) => ({ x, y });
// An arch from (0, 0) over y = −30 to (40, 0); its halves by de Casteljau at 0.5.
const ARCH = [p(0, 0), p(0, -30), p(40, -30), p(40, 0)];
const LEFT = [p(0, 0), p(0, -15), p(10, -22.5), p(20, -22.5)];
const shifted = (points: { x: number; y: number }[], dx: number, dy: number) => points.map((q) => p(q.x + dx, q.y + dy));

describe('interval certificates', () => {
  it.each<[string, () => void]>([
    ['the whole arch against itself', () => certifyCubicPart(ARCH, 0, 1, p(0, 0), ARCH, { visits: 0 })],
    ['the left half of the arch', () => certifyCubicPart(ARCH, 0, 0.5, p(0, 0), LEFT, { visits: 0 })],
    ['the left half moved with its member offset', () => certifyCubicPart(ARCH, 0, 0.5, p(7, -3), shifted(LEFT, 7, -3), { visits: 0 })],
    ['a straight move through its midpoint', () => certifyLinearSplit(p(0, 50), p(40, 50), p(20, 50), 0.5, { visits: 0 })],
    ['a straight move at a third', () => certifyLinearSplit(p(3, 1), p(3, 31), p(3, 11), 1 / 3, { visits: 0 })],
  ])('proves %s', (_name, proof) => {
    expect(proof).not.toThrow();
  });

  it.each<[string, () => void, string]>([
    ['a half moved by a billionth', () => certifyCubicPart(ARCH, 0, 0.5, p(0, 0), shifted(LEFT, 1e-9, 0), { visits: 0 }), 'Restricted curve continuous geometry is numerically unresolved.'],
    ['a split pose off the line', () => certifyLinearSplit(p(0, 50), p(40, 50), p(20, 50.001), 0.5, { visits: 0 }), 'Restricted curve continuous geometry is numerically unresolved.'],
    ['a work state already at its budget', () => certifyCubicPart(ARCH, 0, 0.5, p(0, 0), LEFT, { visits: 131_072 }), 'Restricted curve certificate exceeded its work budget.'],
    ['a reversed parameter range', () => certifyCubicPart(ARCH, 0.5, 0.5, p(0, 0), LEFT, { visits: 0 }), 'Choose original restricted cubic data and work state.'],
    ['a missing work state', () => certifyCubicPart(ARCH, 0, 0.5, p(0, 0), LEFT, undefined as never), 'Choose original restricted cubic data and work state.'],
    ['a split at the start of the line', () => certifyLinearSplit(p(0, 0), p(1, 1), p(0, 0), 0, { visits: 0 }), 'Choose an original linear interval and work state.'],
    ['controls beyond finite sums', () => certifyCubicPart([p(0, 0), p(1.7e308, 0), p(1.7e308, 0), p(0, 0)], 0, 1, p(1.7e308, 0), ARCH, { visits: 0 }), 'Restricted curve certificate exceeds numeric limits.'],
  ])('refuses %s', (_name, proof, message) => {
    expect(proof).toThrow(message);
  });

  it('counts its visits in the shared work state', () => {
    const work = { visits: 0 };
    certifyCubicPart(ARCH, 0, 0.5, p(0, 0), LEFT, work);
    const first = work.visits;
    certifyLinearSplit(p(0, 50), p(40, 50), p(20, 50), 0.5, work);
    expect(first).toBeGreaterThan(0);
    expect(work.visits).toBeGreaterThan(first);
  });
});
