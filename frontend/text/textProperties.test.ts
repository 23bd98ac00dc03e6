import { describe, expect, it } from 'vitest';
import type { Shape, TextSettings } from '../document/records';
import { canvas } from './fixtures/measuringCanvas';
import { fitTextBox } from './textOperations';
import { isTextSettings } from '../document/shapeValidation';
import { applyTextProperties, heldTextPatch } from './textProperties';

const settings = (extra: Partial<TextSettings> = {}): TextSettings => ({ content: 'Hello', font: 'Arial', size: 32, bold: false, italic: false, align: 'left', ...extra });
const shape = (text: Partial<TextSettings>): Shape => ({ id: 't', kind: 'text', x: 0, y: 0, width: 5, height: 5, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], text: settings(text) });

describe('heldTextPatch', () => {
  it.each<[Partial<TextSettings>, Partial<TextSettings> | null]>([
    [{ wrapWidth: 200_000 }, { wrapWidth: 100_000 }],
    [{ lineHeight: 0.1 }, { lineHeight: 0.5 }],
    [{ letterSpacing: 500 }, { letterSpacing: 200 }],
    [{ letterSpacing: -150 }, { letterSpacing: -20 }],
    [{ letterSpacing: 150 }, { letterSpacing: 150 }],
    [{ wordSpacing: 500, letterSpacing: 12.5 }, { wordSpacing: 200, letterSpacing: 12.5 }],
    [{ letterSpacing: Number.NaN, wrapWidth: 10 }, null],
    [{ font: 'Noto Sans, serif' }, { font: 'Noto Sans, serif' }],
  ])('%j becomes %j', (patch, expected) => {
    expect(heldTextPatch(patch)).toEqual(expected);
  });

  it.each(['Caf\u00e9', '', 'a;b'])('refuses the family list %j', (font) => {
    expect(() => heldTextPatch({ font })).toThrow('Use a font family name or comma-separated fallback list (letters, numbers, spaces, hyphens and underscores).');
  });

  it('holds letter and word spacing to what a stored text keeps', () => {
    for (const spacing of [-1_000, -20.5, 200.5, 1_000]) {
      const held = heldTextPatch({ letterSpacing: spacing, wordSpacing: spacing })!;
      expect([held.letterSpacing, held.wordSpacing]).toEqual(spacing < 0 ? [-20, -20] : [200, 200]);
      expect(isTextSettings(settings(held))).toBe(true);
    }
  });
});

describe('applyTextProperties', () => {
  const runs = [
    { start: 0, end: 2, style: { font: 'Georgia', color: '#ff0000' } },
    { start: 2, end: 4, style: { font: 'Georgia' } },
  ];
  it.each<[Partial<TextSettings>, TextSettings['runs']]>([
    [{ font: 'Verdana' }, [{ start: 0, end: 2, style: { color: '#ff0000' } }]],
    [{ align: 'center' }, runs],
    [{ font: 'Verdana', size: 10 }, [{ start: 0, end: 2, style: { color: '#ff0000' } }]],
  ])('%j leaves runs %j', (patch, expected) => {
    const next = applyTextProperties(settings({ runs }), patch);
    expect(next.runs).toEqual(expected);
    expect(next).toMatchObject(patch);
  });

  it('joins neighbouring runs left with the same style', () => {
    const fonts = [
      { start: 0, end: 2, style: { font: 'Georgia', bold: true } },
      { start: 2, end: 4, style: { font: 'Verdana', bold: true } },
    ];
    expect(applyTextProperties(settings({ content: 'abcd', runs: fonts }), { font: 'Arial' }).runs).toEqual([{ start: 0, end: 4, style: { bold: true } }]);
  });
});

describe('fitTextBox', () => {
  it.each<[Partial<TextSettings>, number, number]>([
    [{ content: '' }, 1, 38.4],
    [{ content: 'a\nb', lineHeight: 1.5 }, undefined as never, (1.5 + 1.2) * 32],
    [{ content: 'a\nb', wrapWidth: 300, scaleX: 2, scaleY: 0.5 }, 600, (1.2 + 1.2) * 32 * 0.5],
  ])('%j', (text, width, height) => {
    const fitted = fitTextBox(canvas(), shape(text));
    if (width !== undefined) expect(fitted.width).toBeCloseTo(width, 9);
    expect(fitted.height).toBeCloseTo(height, 9);
  });

  it('refuses text over 10,000 characters and boxes beyond the geometry limits', () => {
    expect(() => fitTextBox(canvas(), shape({ content: 'x'.repeat(10_001) }))).toThrow('Text is limited to 10,000 characters.');
    expect(() => fitTextBox(canvas(), shape({ content: 'x', wrapWidth: 100_000, scaleX: 2 }))).toThrow('Text field exceeds supported geometry limits.');
  });
});
