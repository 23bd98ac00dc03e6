import { describe, expect, it } from 'vitest';
import { measureText } from './numberText';

describe('measurement field text', () => {
  it.each([
    [288.00000000000006, '288'],
    [504.25, '504.25'],
    [33.33333, '33.33'],
    [-0.001, '0'],
    [-12.5, '-12.5'],
    [Number.NaN, ''],
  ])('%s reads %s', (value, text) => {
    expect(measureText(value)).toBe(text);
  });
});
