// Operations on a text shape shared by the text panel and the on-canvas
// editor: fitting the box to the text, the editing lines with their caret and
// hit geometry, the formatting found at a selection, typed insertion, content
// replacement and plain range edits. All are pure; a canvas context is used
// only for measuring and is left in the state it was given in.
import type { Shape, TextRunStyle, TextSettings } from '../document/records';
import { richRuntime, type PositionedLine, type PositionedSpan, type TextEditOperation } from '../document/richRuntime';
import { graphemeSegmenter, wordSegmenter } from '../base/segmenters';
import { canvasAdvance, loadedFontsState } from '../stage/renderShape';
import { bindStyle, plainEditingLines, unitScale, type MeasuringContext } from './plainEditingLines';
import { richPaint } from './richPaint';

export type { MeasuringContext };

/** What the text panel shows for a selection: a key is present when every selected piece agrees on it. */
export type TextFormatting = TextRunStyle;

/** Style keys to set on a range; a key present without a value is removed (the text's own value shows). */
export type TextStylePatch = { [K in keyof TextRunStyle]?: TextRunStyle[K] | undefined };

/** Style keys chosen with an empty selection, applied to the next typed text; a key present without a value asks for the base value. */
export type TypingStyle = TextStylePatch;

export interface TextPoint {
  x: number;
  y: number;
}

export interface TextRectangle {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const TEXT_LENGTH_LIMIT = 10_000;
export const TEXT_LENGTH_MESSAGE = 'Text is limited to 10,000 characters.';
export const TEXT_GEOMETRY_MESSAGE = 'Text field exceeds supported geometry limits.';

/** The style keys in the order the text operations use them. */
export const TEXT_STYLE_KEYS: readonly (keyof TextRunStyle)[] = ['font', 'size', 'bold', 'italic', 'color', 'letterSpacing', 'wordSpacing', 'kerning'];

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

const hasRuns = (text: TextSettings): boolean => text.runs !== undefined && text.runs.length > 0;

/** Line feeds for carriage returns and CRLF pairs. */
export function normaliseLineBreaks(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

function checkLength(length: number): void {
  if (length > TEXT_LENGTH_LIMIT) throw new Error(TEXT_LENGTH_MESSAGE);
}

/** The text's own style: its settings' font, size, weight and slant, its fill when that is a plain colour, its spacing and kerning. */
export function baseTextStyle(shape: Shape): TextRunStyle {
  const text = shape.text!;
  const style: TextRunStyle = {
    font: text.font,
    size: text.size,
    bold: text.bold,
    italic: text.italic,
    letterSpacing: text.letterSpacing ?? 0,
    wordSpacing: text.wordSpacing ?? 0,
    kerning: text.kerning ?? 'auto',
  };
  if (HEX_COLOUR.test(shape.fill) && !shape.gradient && !shape.bitmap) style.color = shape.fill;
  return style;
}

function measured<T>(context: MeasuringContext, work: () => T): T {
  context.save();
  try {
    return work();
  } finally {
    context.restore();
  }
}

/** Offsets of a text's grapheme starts followed by its length. */
function graphemeBoundaries(text: string): number[] {
  const starts = [...graphemeSegmenter().segment(text)].map((part) => part.index);
  starts.push(text.length);
  return starts;
}

/** The editing lines last answered on a measuring canvas, with what they were laid out from: the content, the rest of the text settings, the box width and the loaded faces. */
interface AnsweredLines {
  content: string;
  settings: string;
  lines: PositionedLine[];
}

const lastEditingLines = new WeakMap<object, AnsweredLines>();

/**
 * The text's lines as the editor places carets on them, in its own units
 * before its scale. The editor asks for the lines of one shape several times
 * for each key (box fitting, its overlay, the caret): while the text, its box
 * width, the loaded faces and the canvas stay the same, the lines answered
 * last on that canvas are answered again. The content is compared as it is,
 * not written into the key, so that asking again costs little beside the
 * text's length.
 */
export function editingTextLines(context: MeasuringContext, shape: Shape): PositionedLine[] {
  const fonts = loadedFontsState(context);
  const canvas = context.canvas as HTMLCanvasElement | OffscreenCanvas | undefined;
  if (fonts === undefined || !canvas) return layOutEditingLines(context, shape);
  const text = shape.text!;
  const settings = JSON.stringify([shape.width, { ...text, content: '' }, fonts, (canvas as HTMLCanvasElement).isConnected === true]);
  const known = lastEditingLines.get(canvas);
  if (known && known.settings === settings && known.content === text.content) return known.lines;
  const lines = layOutEditingLines(context, shape);
  lastEditingLines.set(canvas, { content: text.content, settings, lines });
  return lines;
}

function layOutEditingLines(context: MeasuringContext, shape: Shape): PositionedLine[] {
  const text = shape.text!;
  return measured(context, () => {
    if (!hasRuns(text)) return plainEditingLines(context, shape);
    return richPaint(context, {
      content: text.content,
      runs: text.runs,
      font: text.font,
      size: text.size,
      bold: text.bold,
      italic: text.italic,
      letterSpacing: text.letterSpacing,
      wordSpacing: text.wordSpacing,
      kerning: text.kerning,
      direction: text.direction ?? 'ltr',
      wrapWidth: text.wrapWidth,
      width: shape.width / unitScale(text.scaleX),
      align: text.align,
      lineHeight: text.lineHeight,
      caretMetrics: true,
      measureOnly: true,
    }).lines;
  });
}

/**
 * A copy of a text shape with its box fitted to its text: as wide as the wrap
 * width (or the widest line, at least 1) and as high as its lines, both scaled.
 */
export function fitTextBox(context: MeasuringContext, shape: Shape): Shape {
  const text = shape.text!;
  if (typeof text.content !== 'string') throw new Error(TEXT_LENGTH_MESSAGE);
  checkLength(text.content.length);
  const lines = editingTextLines(context, shape);
  const sx = text.scaleX ?? 1;
  const sy = text.scaleY ?? 1;
  const widest = lines.reduce((most, line) => Math.max(most, line.width), 0);
  const width = (text.wrapWidth ? text.wrapWidth : Math.max(1, widest)) * sx;
  const height = hasRuns(text)
    ? Math.max(1, lines.reduce((sum, line) => sum + line.height, 0)) * sy
    : ((lines.length - 1) * (text.lineHeight ?? 1.2) + 1.2) * text.size * sy;
  const fitted = { ...shape, width, height };
  const inLimit = (value: number) => Number.isFinite(value) && Math.abs(value) <= 100_000;
  if (![fitted.x, fitted.y, width, height].every(inLimit) || width <= 0 || height <= 0) throw new Error(TEXT_GEOMETRY_MESSAGE);
  return fitted;
}

// ------------------------------------------------------------ carets and hits

/** The x of the caret at an offset within a positioned span. */
export function textCaretX(context: MeasuringContext, shape: Shape, span: PositionedSpan, offset: number): number {
  const hit = span.shaped?.carets?.find(([at]) => at === offset);
  if (hit && span.shaped) return span.shaped.x + hit[1];
  const within = Math.min(span.text.length, Math.max(0, offset - span.start));
  const advance = measured(context, () => {
    bindStyle(context, shape.text!, span.style, span.direction);
    return canvasAdvance(context, span.text.slice(0, within));
  });
  const width = span.metrics.width;
  let distance = advance;
  if (span.shaped) {
    if (within === 0) distance = 0;
    else if (within === span.text.length) distance = width;
    else if (span.isolatedWidth) distance = width * Math.min(1, Math.max(0, advance / span.isolatedWidth));
    else distance = (width * within) / span.text.length;
  }
  return span.direction === 'rtl' ? span.x + width - distance : span.x + distance;
}

/** The line that holds an offset: the first whose range contains it, else the first starting after it, else the last. */
function lineAt(lines: readonly PositionedLine[], offset: number): PositionedLine | undefined {
  return lines.find((line) => line.start <= offset && offset <= line.end) ?? lines.find((line) => line.start > offset) ?? lines[lines.length - 1];
}

/** The caret at an offset: its x, the top of its line and the line's height. */
export function textCaretBox(context: MeasuringContext, shape: Shape, lines: readonly PositionedLine[], offset: number): { x: number; y: number; height: number } {
  const text = shape.text!;
  const line = lineAt(lines, offset);
  if (!line) return { x: 0, y: 0, height: text.size * (text.lineHeight ?? 1.2) };
  const span =
    line.spans.find((candidate) => candidate.start <= offset && offset < candidate.end) ??
    line.spans.find((candidate) => candidate.end === offset) ??
    line.spans[line.spans.length - 1];
  let x: number;
  if (span) x = textCaretX(context, shape, span, offset);
  else {
    const boxWidth = shape.width / unitScale(text.scaleX);
    x = text.align === 'center' ? boxWidth / 2 : text.align === 'right' ? boxWidth : 0;
  }
  return { x, y: line.top, height: line.height };
}

/** The offset whose caret lies nearest a point in the text's own units. */
export function textOffsetAt(context: MeasuringContext, shape: Shape, lines: readonly PositionedLine[], point: TextPoint): number {
  if (lines.length === 0) return 0;
  const line =
    lines.find((candidate) => point.y >= candidate.top && point.y < candidate.top + candidate.height) ??
    (point.y < lines[0].top ? lines[0] : lines[lines.length - 1]);
  const holding = line.spans.filter((span) => point.x >= span.x && point.x <= span.x + span.metrics.width);
  const searched = holding.length > 0 ? holding.slice(0, 1) : line.spans;
  let best = line.start;
  let bestDistance = Number.POSITIVE_INFINITY;
  for (const span of searched) {
    const boundaries = graphemeBoundaries(span.text).map((at) => at + span.start);
    const caret = (index: number) => textCaretX(context, shape, span, boundaries[index]);
    const rising = span.direction !== 'rtl';
    // The first boundary whose caret lies at or beyond the point in reading order.
    let low = 0;
    let high = boundaries.length - 1;
    while (low < high) {
      const middle = (low + high) >> 1;
      const x = caret(middle);
      if (rising ? x >= point.x : x <= point.x) high = middle;
      else low = middle + 1;
    }
    for (const index of [low - 1, low]) {
      if (index < 0) continue;
      const distance = Math.abs(caret(index) - point.x);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = boundaries[index];
      }
    }
  }
  return best;
}

/** Rectangles covering a selection, one per span it overlaps, each spanning its line's band. */
export function textSelectionBoxes(context: MeasuringContext, shape: Shape, lines: readonly PositionedLine[], start: number, end: number): TextRectangle[] {
  const content = shape.text!.content;
  const clamp = (value: number) => Math.min(content.length, Math.max(0, value));
  const selection = richRuntime.snapTextSelection(content, clamp(Math.min(start, end)), clamp(Math.max(start, end)));
  if (selection.start === selection.end) return [];
  const boxes: TextRectangle[] = [];
  for (const line of lines) {
    for (const span of line.spans) {
      const from = Math.max(selection.start, span.start);
      const to = Math.min(selection.end, span.end);
      if (to <= from) continue;
      const a = textCaretX(context, shape, span, from);
      const b = textCaretX(context, shape, span, to);
      boxes.push({ x: Math.min(a, b), y: line.top, width: Math.abs(b - a), height: line.height });
    }
  }
  return boxes;
}

/** The word segment holding an offset, or the empty range at it. */
export function wordRangeAt(content: string, offset: number): { start: number; end: number } {
  const segment = offset >= 0 && offset < content.length ? wordSegmenter().segment(content).containing(offset) : undefined;
  return segment ? { start: segment.index, end: segment.index + segment.segment.length } : { start: offset, end: offset };
}

// ------------------------------------------------------------ formatting and edits

/**
 * The formatting at a selection. For a caret: the style of the character
 * before it (the first character at offset 0) with the typing style laid over
 * it; for a range: the keys on which every selected piece agrees.
 */
export function selectionFormatting(shape: Shape, start: number, end = start, typing?: TypingStyle): TextFormatting {
  const text = shape.text!;
  const content = text.content;
  const base = baseTextStyle(shape);
  const clamp = (value: number) => Math.min(content.length, Math.max(0, value));
  const selection = richRuntime.snapTextSelection(content, clamp(Math.min(start, end)), clamp(Math.max(start, end)));
  const spans = richRuntime.styledSpans(content, text.runs ?? []);
  const over = (style: TextRunStyle): TextRunStyle => ({ ...base, ...style });
  if (selection.start === selection.end) {
    const at = selection.start > 0 ? selection.start - 1 : 0;
    const span = spans.find((candidate) => candidate.start <= at && at < candidate.end);
    const formatting: Record<string, unknown> = { ...over(span?.style ?? {}) };
    for (const key of TEXT_STYLE_KEYS) {
      if (!typing || !(key in typing)) continue;
      formatting[key] = typing[key] === undefined ? base[key] : typing[key];
      if (formatting[key] === undefined) delete formatting[key];
    }
    return formatting as TextFormatting;
  }
  const styles = spans.filter((span) => span.end > selection.start && span.start < selection.end).map((span) => over(span.style));
  const formatting: Record<string, unknown> = {};
  for (const key of TEXT_STYLE_KEYS) {
    const value = styles[0]?.[key];
    if (value !== undefined && styles.every((style) => style[key] === value)) formatting[key] = value;
  }
  return formatting as TextFormatting;
}

/** Settings with new content and runs; no runs key when none are left. */
function withContent(text: TextSettings, content: string, runs: TextSettings['runs']): TextSettings {
  const next: TextSettings = { ...text, content, runs };
  if (!runs || runs.length === 0) delete next.runs;
  return next;
}

/**
 * A fitted copy with typed text in place of a selection. The inserted text
 * takes the formatting at the caret (with the typing style) or of the first
 * selected grapheme; only the keys where that differs from the text's own
 * style are written into its runs.
 */
export function insertTypedText(context: MeasuringContext, shape: Shape, start: number, end: number, typed: string, typing?: TypingStyle): Shape {
  const text = shape.text!;
  const content = text.content;
  const selection = richRuntime.snapTextSelection(content, Math.min(start, end), Math.max(start, end));
  const inserted = normaliseLineBreaks(typed);
  checkLength(content.length - (selection.end - selection.start) + inserted.length);
  let wanted: TextFormatting;
  if (selection.start === selection.end) wanted = selectionFormatting(shape, selection.start, selection.start, typing);
  // A selection starts at a grapheme boundary: its first grapheme ends where a selection of its first code unit snaps to.
  else wanted = selectionFormatting(shape, selection.start, richRuntime.snapTextSelection(content, selection.start, selection.start + 1).end);
  const base = baseTextStyle(shape);
  const replaced = richRuntime.replaceStyledRange(content, text.runs ?? [], selection.start, selection.end, inserted);
  const patch: Record<string, unknown> = {};
  for (const key of TEXT_STYLE_KEYS) patch[key] = wanted[key] !== base[key] ? wanted[key] : undefined;
  const runs = richRuntime.formatTextRange(replaced.content, replaced.runs, replaced.start, replaced.end, patch);
  return fitTextBox(context, { ...shape, text: withContent(text, replaced.content, runs) });
}

/** A fitted copy with new content, its runs carried over to the text that stayed. */
export function replaceTextContent(context: MeasuringContext, shape: Shape, content: string): Shape {
  const text = shape.text!;
  const next = normaliseLineBreaks(content);
  checkLength(next.length);
  if (!hasRuns(text)) return fitTextBox(context, { ...shape, text: withContent(text, next, text.runs) });
  const reconciled = richRuntime.reconcileStyledText(text.content, text.runs!, next);
  return fitTextBox(context, { ...shape, text: withContent(text, reconciled.content, reconciled.runs) });
}

/** A range of text without runs upper-cased, lower-cased, duplicated or deleted; the answer's range covers the replacement. */
export function editPlainTextRange(content: string, start: number, end: number, operation: TextEditOperation | string): { content: string; start: number; end: number } {
  const selection = richRuntime.snapTextSelection(content, start, end);
  const selected = content.slice(selection.start, selection.end);
  const replacement =
    operation === 'uppercase' ? selected.toUpperCase() : operation === 'lowercase' ? selected.toLowerCase() : operation === 'duplicate' ? selected + selected : '';
  const next = content.slice(0, selection.start) + replacement + content.slice(selection.end);
  checkLength(next.length);
  return { content: next, start: selection.start, end: selection.start + replacement.length };
}
