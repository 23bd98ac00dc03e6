// Where a text being typed changes on the stage. A plain text is painted line
// by line, each line at its index times the line step: between two versions
// of the same text, lines before the first differing one are the same pixels,
// and when both have as many lines so are the lines after the last differing
// one. The stage then repaints only the band of lines between, instead of the
// whole text box.
import type { Shape, TextSettings } from '../document/records';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { bindPlainTextFont, fontFamilyForRendering, glyphReach, wrapTextLinesRemembered } from './renderShape';
import type { Context2D } from './scratchCanvas';
import type { StageBox } from './stageDamage';

/**
 * The lines `[first, end)` that differ between two line lists painted at the
 * same places, or null when they are the same: after the first differing
 * line, to the end of the longer list when the counts differ, else to the
 * last differing line.
 */
export function changedLineSpan(before: readonly string[], after: readonly string[]): { first: number; end: number } | null {
  const shorter = Math.min(before.length, after.length);
  let first = 0;
  while (first < shorter && before[first] === after[first]) first += 1;
  if (first === shorter && before.length === after.length) return null;
  if (before.length !== after.length) return { first, end: Math.max(before.length, after.length) };
  let end = before.length;
  while (end > first && before[end - 1] === after[end - 1]) end -= 1;
  return { first, end };
}

/** The stage box a text shape's glyphs can reach between two heights in its own units (the whole box when absent), grown by twice its largest type size. */
export function textReach(shape: Shape, from?: number, to?: number): StageBox | undefined {
  const text = shape.text;
  if (shape.kind !== 'text' || !text) return undefined;
  const sizes = [text.size, ...(text.runs ?? []).map((run) => run.style.size ?? 0)];
  const scale = Math.max(1, Math.abs(text.scaleX ?? 1), Math.abs(text.scaleY ?? 1));
  const pad = glyphReach(Math.max(...sizes) * scale, shape.strokeWidth);
  const right = shape.width * scale + pad;
  const top = from === undefined ? -pad : Math.min(from, to!) - pad;
  const bottom = to === undefined ? shape.height * scale + pad : Math.max(from!, to) + pad;
  const [a, b, c, d, e, f] = shapeMatrix(shape);
  const corners = [[-pad, top], [right, top], [-pad, bottom], [right, bottom]].map(([x, y]) => [a * x + c * y + e, b * x + d * y + f]);
  const box = {
    left: Math.min(...corners.map((p) => p[0])),
    top: Math.min(...corners.map((p) => p[1])),
    right: Math.max(...corners.map((p) => p[0])),
    bottom: Math.max(...corners.map((p) => p[1])),
  };
  return [box.left, box.top, box.right, box.bottom].every(Number.isFinite) ? box : undefined;
}

const plainColour = (shape: Shape) => shape.gradient === undefined && shape.bitmap === undefined;
const hasRuns = (text: TextSettings) => text.runs !== undefined && text.runs.length > 0;

/** The shape as far as its pixels depend on more than its lines: all but its content and box height. */
function settingsText(shape: Shape): string {
  return JSON.stringify({ ...shape, height: 0, text: { ...shape.text, content: '' } });
}

/**
 * The stage box where a plain text in a plain colour changed from `before`
 * to `after` (the same text with other content): the band of its changed
 * lines, wrapped on `measuring` as the painter wraps them. Undefined when
 * anything else changed or the lines cannot be told.
 */
export function typedTextReach(before: Shape, after: Shape, measuring: Context2D | undefined): StageBox | undefined {
  const text = after.text;
  if (!measuring || !text || !before.text || before.kind !== 'text' || after.kind !== 'text') return undefined;
  if (hasRuns(text) || hasRuns(before.text) || !plainColour(before) || !plainColour(after)) return undefined;
  if (!(text.wrapWidth !== undefined && text.wrapWidth > 0) || (text.scaleX ?? 1) === 0 || (text.scaleY ?? 1) === 0) return undefined;
  if (settingsText(before) !== settingsText(after)) return undefined;
  measuring.save();
  let span: ReturnType<typeof changedLineSpan>;
  try {
    bindPlainTextFont(measuring, text, fontFamilyForRendering);
    span = changedLineSpan(wrapTextLinesRemembered(measuring, before.text.content, text.wrapWidth), wrapTextLinesRemembered(measuring, text.content, text.wrapWidth));
  } finally {
    measuring.restore();
  }
  if (!span) return undefined;
  const step = text.size * (text.lineHeight ?? 1.2) * (text.scaleY ?? 1);
  return textReach(after, span.first * step, span.end * step);
}
