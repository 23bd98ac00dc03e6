import { describe, expect, it } from 'vitest';
import {
  clampedEntry,
  defaultEditorPreferences,
  loadEditorPreferences,
  normalizeCodeEditorPreferences,
  normalizeEditorPreferences,
  zoomEntry,
  zoomPercent,
} from './editorPreferences';

const stored = (value: unknown) => ({ getItem: () => (typeof value === 'string' ? value : JSON.stringify(value)) });

describe('normalizeEditorPreferences', () => {
  it.each([
    ['brushSize out of range falls back, not clamped', { brushSize: 500 }, { brushSize: 24 }],
    ['brushSize in range stays', { brushSize: 200 }, { brushSize: 200 }],
    ['any minimumSize in range stays', { minimumSize: 0.3 }, { minimumSize: 0.3 }],
    ['a number as text is refused', { brushSize: '30' }, { brushSize: 24 }],
    ['a non-finite number is refused', { stabilization: Number.POSITIVE_INFINITY }, { stabilization: 0 }],
    ['an unknown choice is refused', { singleTouch: 'zoom' }, { singleTouch: 'pan' }],
    ['a known choice stays', { pressureOpacity: 'continuous' }, { pressureOpacity: 'continuous' }],
    ['a boolean as number is refused', { wheelZoom: 0 }, { wheelZoom: true }],
    ['crossed zoom limits both fall back', { minCanvasZoom: 30, maxCanvasZoom: 10 }, { minCanvasZoom: 0.05, maxCanvasZoom: 20 }],
    ['one zoom limit out of range falls back alone', { minCanvasZoom: 0.0001, maxCanvasZoom: 50 }, { minCanvasZoom: 0.05, maxCanvasZoom: 50 }],
    ['paintCoversLines is always true', { paintCoversLines: false }, { paintCoversLines: true }],
  ])('%s', (_name, value, expected) => {
    expect(normalizeEditorPreferences(value)).toMatchObject(expected);
  });

  it.each([['an array', [1]], ['a number', 7], ['null', null]])('gives all defaults for %s', (_name, value) => {
    expect(normalizeEditorPreferences(value)).toEqual(defaultEditorPreferences);
  });

  it('has the table defaults', () => {
    expect(defaultEditorPreferences).toMatchObject({ minCanvasZoom: 0.05, maxCanvasZoom: 20, brushSmoothing: 50, selectionGesture: 'box', snapGuides: true });
  });
});

describe('loadEditorPreferences', () => {
  it.each([
    ['an old record without paintCoversLines gets removeCoveredStrokes true', { removeCoveredStrokes: false }, true],
    ['a current record keeps removeCoveredStrokes false', { removeCoveredStrokes: false, paintCoversLines: true }, false],
  ])('%s', (_name, value, expected) => {
    expect(loadEditorPreferences(stored(value)).removeCoveredStrokes).toBe(expected);
  });

  it.each([['broken JSON', '{'], ['an array', '[]'], ['a number', '3']])('gives defaults for %s', (_name, text) => {
    expect(loadEditorPreferences(stored(text))).toEqual(defaultEditorPreferences);
  });

  it('gives defaults when storage throws', () => {
    const throwing = {
      getItem(): string {
        throw new Error('denied');
      },
    };
    expect(loadEditorPreferences(throwing)).toEqual(defaultEditorPreferences);
  });
});

describe('numeric fields of the dialog', () => {
  it.each([
    ['clamps above', '300', 24, 1, 200, 200],
    ['clamps below', '-4', 24, 1, 200, 1],
    ['keeps previous for text', 'abc', 24, 1, 200, 24],
    ['keeps previous for empty', '', 24, 1, 200, 24],
    ['takes a value in range', '12.5', 24, 1, 200, 12.5],
  ])('%s', (_name, entry, previous, min, max, expected) => {
    expect(clampedEntry(entry, previous, min, max)).toBe(expected);
  });

  it.each([
    ['typing 0 into the maximum stores the minimum', '0', 20, 5, 10_000, 0.05],
    ['rounds to one decimal percent', '12.345', 20, 5, 10_000, 0.123],
    ['keeps the previous factor for text', 'x', 20, 5, 10_000, 20],
  ])('%s', (_name, entry, previous, minPercent, maxPercent, expected) => {
    expect(zoomEntry(entry, previous, minPercent, maxPercent)).toBeCloseTo(expected, 10);
  });

  it('shows factors as percentages with one decimal', () => {
    expect(zoomPercent(0.05)).toBe(5);
    expect(zoomPercent(0.12345)).toBe(12.3);
  });
});

describe('normalizeCodeEditorPreferences', () => {
  it.each([
    ['defaults', null, { indentation: 'spaces', indentSize: 2, detectIndentation: false, fontSize: 13, wordWrap: false, lineNumbers: true }],
    ['tabs only when exactly so', { indentation: 'Tabs' }, { indentation: 'spaces' }],
    ['integers in range', { indentSize: 16, fontSize: 32 }, { indentSize: 16, fontSize: 32 }],
    ['non-integers fall back', { indentSize: 2.5, fontSize: 40 }, { indentSize: 2, fontSize: 13 }],
    ['true only when exactly true', { wordWrap: 'yes', detectIndentation: 1 }, { wordWrap: false, detectIndentation: false }],
    ['line numbers off only when exactly false', { lineNumbers: 0 }, { lineNumbers: true }],
    ['line numbers off', { lineNumbers: false }, { lineNumbers: false }],
  ])('%s', (_name, value, expected) => {
    expect(normalizeCodeEditorPreferences(value)).toMatchObject(expected);
  });
});
