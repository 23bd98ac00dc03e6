import { sourceFiles } from './frontendSourceFiles';
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import * as dm from './deterministicMath';

const frontendRoot = join(__dirname, '..');
const banned = /\bMath\.(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|expm1|log|log1p|log2|log10|pow|hypot|cbrt)\s*\(/;


/** How many doubles apart two finite doubles of the same sign are. */
function ulpsBetween(a: number, b: number): bigint {
  const bits = (x: number) => new DataView(Float64Array.of(x).buffer).getBigInt64(0, true);
  const difference = bits(a) - bits(b);
  return difference < 0n ? -difference : difference;
}

// The module promises results made by plain double arithmetic, so the same
// bits in every engine (the desktop tests compare Chromium with the desktop
// web view), each within one unit in the last place of the true value. The
// true values below were computed to 30 digits with arbitrary-precision
// arithmetic; reading them as numbers rounds them correctly.
describe('deterministic math', () => {
  it.each([
    ['sin', dm.sin(0.5), '4.794255386042030002732879352156e-1'],
    ['sin', dm.sin(Math.PI), '1.224646799147353177226065932275e-16'],
    ['sin', dm.sin(1e22), '-8.522008497671888017727058937530e-1'],
    ['cos', dm.cos(0.5), '8.775825618903727161162815826038e-1'],
    ['tan', dm.tan(1), '1.557407724654902230506974807458e+0'],
    ['asin', dm.asin(0.5), '5.235987755982988730771072305466e-1'],
    ['acos', dm.acos(0.3), '1.266103672779499122897618351353e+0'],
    ['atan2', dm.atan2(1, 2), '4.636476090008061162142562314612e-1'],
    ['exp', dm.exp(1), '2.718281828459045235360287471353e+0'],
    ['exp', dm.exp(-2.5), '8.208499862389879516952867446716e-2'],
    ['log', dm.log(10), '2.302585092994045684017991454684e+0'],
    ['log2', dm.log2(10), '3.321928094887362347870319429489e+0'],
    ['log10', dm.log10(2), '3.010299956639811952137388947245e-1'],
    ['pow', dm.pow(2, 0.5), '1.414213562373095048801688724210e+0'],
    ['pow', dm.pow(1.1, 30), '1.744940226888644958632934527560e+1'],
    ['cbrt', dm.cbrt(2), '1.259921049894873164767210607278e+0'],
    ['hypot', dm.hypot(3, 4), '5.000000000000000000000000000000e+0'],
  ])('%s gives the true value to within one unit in the last place (%#)', (_name, actual, truth) => {
    expect(Number.isFinite(actual)).toBe(true);
    expect(ulpsBetween(actual, Number(truth))).toBeLessThanOrEqual(1n);
  });

  it('no front-end module calls an engine transcendental function directly', () => {
    const offenders = sourceFiles(frontendRoot)
      .filter((file) => banned.test(readFileSync(file, 'utf8')))
      .map((file) => relative(frontendRoot, file));
    expect(offenders).toEqual([]);
  });
});
