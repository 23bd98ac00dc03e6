import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { blendModeOptions, copyInstanceEffects, isBlendMode, softwareBlend } from './blendModes';

const px = (...values: number[]) => new Uint8ClampedArray(values);

function blendOne(mode: string, source: number[], backdrop: number[]): number[] {
  const s = px(...source);
  softwareBlend(mode)!(s, px(...backdrop));
  return [...s];
}

describe('blend modes', () => {
  it('offers 24 modes: 14 by the platform and 10 in software, no "darken" and no "normal"', () => {
    expect(blendModeOptions).toHaveLength(24);
    expect(blendModeOptions.filter((mode) => mode.software).map((mode) => mode.id)).toEqual([
      'linear-burn', 'darker-color', 'linear-dodge', 'lighter-color', 'vivid-light',
      'linear-light', 'pin-light', 'hard-mix', 'subtract', 'divide',
    ]);
    for (const option of blendModeOptions) expect(softwareBlend(option.id) !== undefined).toBe(option.software);
    expect([isBlendMode('darken'), isBlendMode('normal'), isBlendMode('screen')]).toEqual([false, false, true]);
    expect(blendModeOptions.find((mode) => mode.id === 'linear-dodge')?.label).toBe('Linear Dodge (Add)');
  });

  it.each([
    // mode, source, opaque backdrop, expected
    ['linear-burn', [200, 100, 30], [100, 100, 100], [45, 0, 0]],
    ['linear-dodge', [200, 100, 30], [100, 100, 100], [255, 200, 130]],
    ['linear-light', [200, 100, 30], [100, 100, 100], [245, 45, 0]],
    ['pin-light', [200, 100, 30], [100, 100, 100], [145, 100, 60]],
    ['hard-mix', [200, 100, 30], [100, 100, 100], [255, 0, 0]],
    ['subtract', [200, 100, 30], [100, 100, 100], [0, 0, 70]],
    ['divide', [0, 0, 0], [10, 100, 250], [255, 255, 255]],
    ['divide', [200, 100, 50], [100, 100, 100], [128, 255, 255]],
    ['vivid-light', [0, 255, 64], [128, 128, 128], [0, 255, 2]],
    ['darker-color', [10, 10, 10], [200, 200, 200], [10, 10, 10]],
    ['darker-color', [200, 200, 200], [10, 10, 10], [10, 10, 10]],
    ['darker-color', [30, 60, 90], [60, 60, 60], [60, 60, 60]],
    ['lighter-color', [200, 200, 200], [10, 10, 10], [200, 200, 200]],
    ['lighter-color', [10, 10, 10], [200, 200, 200], [200, 200, 200]],
  ])('%s of %o over %o gives %o', (mode, source, backdrop, expected) => {
    expect(blendOne(mode, [...source, 255], [...backdrop, 255])).toEqual([...expected, 255]);
  });

  it.each([
    ['a transparent backdrop leaves the source', [0, 0, 0, 200], [90, 90, 90, 0], [0, 0, 0, 200]],
    ['a half-opaque backdrop moves the source half-way', [0, 0, 0, 255], [100, 100, 100, 128], [128, 128, 128, 255]],
    ['a transparent source is untouched', [0, 0, 0, 0], [100, 100, 100, 255], [0, 0, 0, 0]],
  ])('divide: %s', (_name, source, backdrop, expected) => {
    expect(blendOne('divide', source, backdrop)).toEqual(expected);
  });
});

describe('instance effects', () => {
  it('assigns present fields and deletes the ones set to undefined', () => {
    const target = rectangle('s', { kind: 'symbol', instanceBlur: 4, opacity: 0.5 });
    copyInstanceEffects(target, { instanceBlur: undefined, instanceBlend: 'screen', fill: '#123456' });
    expect('instanceBlur' in target).toBe(false);
    expect(target.instanceBlend).toBe('screen');
    expect(target.opacity).toBe(0.5);
    expect(target.fill).toBe('#000000');
  });
});
