import { describe, expect, it } from 'vitest';
import { canvasColorsFromTokens, canvasTokenName, defaultCanvasThemeColors } from './canvasThemeColors';

describe('canvasColorsFromTokens', () => {
  it('names the tokens after the fields', () => {
    expect(canvasTokenName('stageRulerBackground')).toBe('--stage-ruler-background');
    expect(canvasTokenName('timelineActiveFifth')).toBe('--timeline-active-fifth');
  });

  it.each([
    ['no tokens keep the dark defaults', {}, {}],
    ['a theme that defines only the row colour changes only that colour', { '--timeline-row': ' #f0f4fa ' }, { timelineRow: '#f0f4fa' }],
    ['a token of spaces counts as missing', { '--timeline-label': '   ', '--stage-ruler-text': 'rgb(1 2 3)' }, { stageRulerText: 'rgb(1 2 3)' }],
  ])('%s', (_name, tokens: Record<string, string>, changed) => {
    expect(canvasColorsFromTokens((name) => tokens[name] ?? '')).toEqual({ ...defaultCanvasThemeColors, ...changed });
  });
});
