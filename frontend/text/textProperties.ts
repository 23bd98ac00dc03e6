// Property changes of a text shape from the text panel: the held ranges of
// its number settings, the family list rule, and the patch laid over the
// settings so that a changed base style shows across every run.
import { FONT_NAME_PATTERN, TEXT_SPACING_RANGE } from '../document/richText';
import type { TextSettings } from '../document/records';
import { richRuntime } from '../document/richRuntime';
import { TEXT_STYLE_KEYS } from './textOperations';

export const FONT_LIST_MESSAGE = 'Use a font family name or comma-separated fallback list (letters, numbers, spaces, hyphens and underscores).';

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
    ['letterSpacing', TEXT_SPACING_RANGE.min, TEXT_SPACING_RANGE.max],
    ['wordSpacing', TEXT_SPACING_RANGE.min, TEXT_SPACING_RANGE.max],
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

/**
 * The patch laid over the settings; every style key but color that the patch
 * sets is removed from the runs, and neighbours left with one style join.
 */
export function applyTextProperties(settings: TextSettings, patch: Partial<TextSettings>): TextSettings {
  const next: TextSettings = { ...settings, ...patch };
  const cleared = TEXT_STYLE_KEYS.filter((key) => key !== 'color' && key in patch);
  if (next.runs && next.content !== '' && cleared.length > 0) {
    const runs = next.runs.map((run) => {
      const style = { ...run.style };
      for (const key of cleared) delete style[key];
      return { ...run, style };
    });
    next.runs = richRuntime.canonicalTextRuns(next.content, runs);
    if (next.runs.length === 0) delete next.runs;
  }
  return next;
}
