import { describe, expect, it } from 'vitest';
import { parseSvgPaint } from './svgColors';
import { parseNumberList, parseTransform } from './svgValues';

const rounded = (values: readonly number[]) => values.map((value) => Math.round(value * 1e9) / 1e9 + 0);

describe('SVG attribute values', () => {
  it.each([
    ['translate(10)', [1, 0, 0, 1, 10, 0]],
    ['scale(2 3)', [2, 0, 0, 3, 0, 0]],
    ['rotate(90)', [0, 1, -1, 0, 0, 0]],
    ['rotate(90, 10 10)', [0, 1, -1, 0, 20, 0]],
    ['skewX(45)', [1, 0, 1, 1, 0, 0]],
    ['skewY(45)', [1, 1, 0, 1, 0, 0]],
    ['translate(5,5) scale(2)', [2, 0, 0, 2, 5, 5]],
    ['matrix(1 2 3 4 5 6)', [1, 2, 3, 4, 5, 6]],
  ])('reads the transform %s', (text, matrix) => {
    expect(rounded(parseTransform(text))).toEqual(matrix);
  });

  it.each([
    ['1-2.5.5e1', [1, -2.5, 5]],
    [' 1 , 2 3', [1, 2, 3]],
  ])('reads the number list "%s"', (text, numbers) => {
    expect(parseNumberList(text)).toEqual(numbers);
  });

  it.each([',1 2', '1 2,', '1,,2'])('refuses the separators of "%s"', (text) => {
    expect(() => parseNumberList(text)).toThrow('Invalid SVG numeric separator.');
  });

  it.each([
    ['#ABC', { hex: '#aabbcc', alpha: 1 }],
    ['#11223380', { hex: '#112233', alpha: 128 / 255 }],
    ['rgb(100%, 0%, 50%)', { hex: '#ff0080', alpha: 1 }],
    ['rgba(0, 0, 255, 0.25)', { hex: '#0000ff', alpha: 0.25 }],
    ['hsl(120, 100%, 25%)', { hex: '#008000', alpha: 1 }],
    ['RebeccaPurple', { hex: '#663399', alpha: 1 }],
    ['transparent', { hex: '#000000', alpha: 0 }],
    ['none', 'none'],
    ['currentcolor', 'currentColor'],
  ])('reads the paint %s', (text, paint) => {
    expect(parseSvgPaint(text)).toEqual(paint);
  });

  it.each([
    ['env(ink)', 'Unsupported SVG paint: env(ink).'],
    ['attr(data-ink)', 'Unsupported SVG paint: attr(data-ink).'],
    ['#12345', 'Unsupported SVG paint: #12345.'],
    ['oklch(70% 0.1 200)', 'Unsupported SVG color space: oklch(70% 0.1 200).'],
  ])('refuses the paint %s', (text, message) => {
    expect(() => parseSvgPaint(text)).toThrow(message);
  });
});
