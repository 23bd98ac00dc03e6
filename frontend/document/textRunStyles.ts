// The eight keys of a text run's style, the rule each value must follow, and
// the comparisons of styles. The factory refers to nothing outside itself
// (see richRuntime.ts).
import type { TextRunStyle } from './records';

export type TextRunStyles = ReturnType<typeof createTextRunStyles>;

export function createTextRunStyles() {
  const KEYS = ['bold', 'italic', 'font', 'size', 'color', 'letterSpacing', 'wordSpacing', 'kerning'] as const;
  const fontPattern = /^[A-Za-z0-9 ,_-]{1,100}$/;
  const colourPattern = /^#[0-9a-fA-F]{6}$/;

  const fail = (message: string): never => {
    throw new Error(message);
  };

  function keyValid(key: (typeof KEYS)[number], value: unknown): boolean {
    switch (key) {
      case 'bold':
      case 'italic':
        return typeof value === 'boolean';
      case 'font':
        return typeof value === 'string' && fontPattern.test(value);
      case 'size':
        return typeof value === 'number' && Number.isFinite(value) && value >= 1 && value <= 1000;
      case 'color':
        return typeof value === 'string' && colourPattern.test(value);
      case 'letterSpacing':
        return typeof value === 'number' && Number.isFinite(value) && value >= -100 && value <= 100;
      case 'wordSpacing':
        return typeof value === 'number' && Number.isFinite(value) && value >= -1000 && value <= 1000;
      case 'kerning':
        return value === 'auto' || value === 'normal' || value === 'none';
    }
  }

  /** The style's eight keys that hold a value, each checked against its rule. */
  function validStyle(style: unknown): TextRunStyle {
    if (typeof style !== 'object' || style === null || Array.isArray(style)) return fail('Invalid text run style.');
    const record = style as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    for (const key of KEYS) {
      const value = record[key];
      if (value === undefined) continue;
      if (!keyValid(key, value)) fail('Invalid text run style.');
      out[key] = value;
    }
    return out as TextRunStyle;
  }

  function sameStyle(a: TextRunStyle, b: TextRunStyle): boolean {
    for (const key of KEYS) if (a[key] !== b[key]) return false;
    return true;
  }

  function isEmptyStyle(style: TextRunStyle): boolean {
    for (const key of KEYS) if (style[key] !== undefined) return false;
    return true;
  }

  return { keys: KEYS, validStyle, sameStyle, isEmptyStyle };
}
