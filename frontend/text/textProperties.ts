// Property changes of a text shape from the text panel: the held ranges of
// its number settings, the family list rule, and the patch laid over the
// settings so that a changed base style shows across every run.
import { FONT_NAME_PATTERN } from '../document/richText';
import type { Shape, TextRunStyle, TextSettings } from '../document/records';
import { fontFamilyForRendering, wrapTextLines } from '../stage/renderShape';

/**
 * Letter spacing, base or per range, is held to the range the run format
 * stores, so a value set on the whole text stays valid when on-canvas editing
 * turns it into a run.
 */
export const LETTER_SPACING_RANGE = { min: -100, max: 100 } as const;
export const WORD_SPACING_RANGE = { min: -20, max: 200 } as const;
export const FONT_LIST_MESSAGE = 'Use a font family name or comma-separated fallback list (letters, numbers, spaces, hyphens and underscores).';

const STYLE_KEYS: readonly (keyof TextRunStyle)[] = ['font', 'size', 'bold', 'italic', 'color', 'letterSpacing', 'wordSpacing', 'kerning'];
const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/**
 * The panel's patch with its numbers held to their ranges; null when a number
 * is not finite (the whole change is dropped). Throws the family list message
 * for a font outside the rule.
 */
export function heldTextPatch(patch: Partial<TextSettings>): Partial<TextSettings> | null {
  const held = { ...patch };
  const numbers: [keyof TextSettings, number, number][] = [
    ['wrapWidth', 0, 100_000],
    ['lineHeight', 0.5, 5],
    ['letterSpacing', LETTER_SPACING_RANGE.min, LETTER_SPACING_RANGE.max],
    ['wordSpacing', WORD_SPACING_RANGE.min, WORD_SPACING_RANGE.max],
  ];
  for (const [key, min, max] of numbers) {
    const value = held[key];
    if (value === undefined) continue;
    if (typeof value !== 'number' || !Number.isFinite(value)) return null;
    (held as Record<string, unknown>)[key] = clamp(value, min, max);
  }
  if (held.font !== undefined && !FONT_NAME_PATTERN.test(held.font)) throw new Error(FONT_LIST_MESSAGE);
  return held;
}

/** The patch laid over the settings; every style key but color that the patch sets is removed from the runs. */
export function applyTextProperties(settings: TextSettings, patch: Partial<TextSettings>): TextSettings {
  const next: TextSettings = { ...settings, ...patch };
  const cleared = STYLE_KEYS.filter((key) => key !== 'color' && key in patch);
  if (next.runs && next.content !== '' && cleared.length > 0) {
    next.runs = next.runs
      .map((run) => {
        const style = { ...run.style };
        for (const key of cleared) delete style[key];
        return { ...run, style };
      })
      .filter((run) => Object.keys(run.style).length > 0);
    if (next.runs.length === 0) delete next.runs;
  }
  return next;
}

type MeasuringContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/**
 * A copy of a plain text shape with its box fitted to its lines: the wrap
 * width (or the widest line, at least 1) wide and its lines high, both scaled.
 * Text with runs keeps its box, which the styled layout measures.
 */
export function fitTextBox(context: MeasuringContext, shape: Shape): Shape {
  const text = shape.text!;
  if (typeof text.content !== 'string' || text.content.length > 10_000) throw new Error('Text is limited to 10,000 characters.');
  if (text.runs && text.runs.length > 0) return shape;
  const sx = text.scaleX ?? 1;
  const sy = text.scaleY ?? 1;
  context.save();
  let lines: string[];
  let widest = 0;
  try {
    const spaced = context as MeasuringContext & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };
    context.font = `${text.italic ? 'italic ' : ''}${text.bold ? 'bold ' : ''}${text.size}px ${fontFamilyForRendering(text.font)}`;
    spaced.letterSpacing = `${text.letterSpacing ?? 0}px`;
    spaced.wordSpacing = `${text.wordSpacing ?? 0}px`;
    spaced.fontKerning = text.kerning ?? 'auto';
    context.direction = text.direction ?? 'ltr';
    const measure = (line: string) => context.measureText(line).width;
    lines = wrapTextLines(text.content, text.wrapWidth, measure);
    for (const line of lines) widest = Math.max(widest, measure(line));
  } finally {
    context.restore();
  }
  const width = (text.wrapWidth ? text.wrapWidth : Math.max(1, widest)) * sx;
  const height = ((lines.length - 1) * (text.lineHeight ?? 1.2) + 1.2) * text.size * sy;
  const fitted = { ...shape, width, height };
  const inLimit = (value: number) => Number.isFinite(value) && Math.abs(value) <= 100_000;
  if (![fitted.x, fitted.y, width, height].every(inLimit) || width <= 0 || height <= 0) throw new Error('Text field exceeds supported geometry limits.');
  return fitted;
}
