import { sourceFiles } from './frontendSourceFiles';
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import * as dm from './deterministicMath';

const frontendRoot = join(__dirname, '..');
const banned = /\bMath\.(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|expm1|log|log1p|log2|log10|pow|hypot|cbrt)\s*\(/;


describe('deterministic math', () => {
  it.each([
    ['sin', dm.sin(0.5), 0.479425538604203],
    ['cos', dm.cos(0.5), 0.8775825618903728],
    ['atan2', dm.atan2(1, 2), 0.4636476090008061],
    ['exp', dm.exp(1), 2.7182818284590455],
    ['log', dm.log(10), 2.302585092994046],
    ['pow', dm.pow(2, 0.5), 1.4142135623730951],
    ['hypot', dm.hypot(3, 4), 5],
    ['cbrt', dm.cbrt(27), 3],
  ])('%s gives the reference double', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });

  it('no front-end module calls an engine transcendental function directly', () => {
    const offenders = sourceFiles(frontendRoot)
      .filter((file) => banned.test(readFileSync(file, 'utf8')))
      .map((file) => relative(frontendRoot, file));
    expect(offenders).toEqual([]);
  });
});
