// The names the rich text module works with: styled spans and ranges, laid
// out and positioned lines, the measuring and resolving callbacks a layout
// is given, the memory layouts keep, and the module's own interface.
import type { TextRun, TextRunStyle } from './records';

export type TextDirection = 'ltr' | 'rtl';

export interface StyledSpan {
  start: number;
  end: number;
  style: TextRunStyle;
  text: string;
}

export interface StyledRange {
  content: string;
  runs: TextRun[];
  start: number;
  end: number;
}

export type TextEditOperation = 'duplicate' | 'delete' | 'uppercase' | 'lowercase';

export interface StyledLine {
  start: number;
  end: number;
  width: number;
  spans: StyledSpan[];
}

export interface VisualRun extends StyledSpan {
  direction: TextDirection;
}

export interface LineRequest {
  start: number;
  end: number;
  spans: StyledSpan[];
}

export type LineResolver = (line: LineRequest) => VisualRun[];
export type TextMeasure = (text: string, style: TextRunStyle, direction: TextDirection | undefined) => number;
export type JoinTest = (left: VisualRun, right: VisualRun, direction: TextDirection) => boolean;

export interface GlyphMetrics {
  width: number;
  ascent: number;
  descent: number;
  fontAscent?: number;
  fontDescent?: number;
  left?: number;
  right?: number;
}

export type MetricsFunction = (text: string, style: TextRunStyle, direction: TextDirection) => GlyphMetrics;

export interface LayoutSettings {
  width: number;
  align: 'left' | 'center' | 'right';
  lineHeight: number;
  emptyAscent: number;
  emptyDescent: number;
}

export interface CaretOptions {
  includeCarets: boolean;
  positions: (text: string, style: TextRunStyle, direction: TextDirection, offsets: number[], width: number) => number[] | undefined;
}

/** The one drawing record of a shaped group: its text in reading order, its x, metrics and caret map (logical offset, x from the group's left edge). */
export interface ShapedGroup {
  text: string;
  x: number;
  metrics: GlyphMetrics;
  carets?: [number, number][];
}

export interface PositionedSpan extends VisualRun {
  x: number;
  baseline: number;
  metrics: GlyphMetrics;
  shaped?: ShapedGroup;
  isolatedWidth?: number;
}

export interface PositionedLine {
  start: number;
  end: number;
  width: number;
  top: number;
  baseline: number;
  height: number;
  spans: PositionedSpan[];
}

export interface InkBounds {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * Layouts remembered for one way of measuring (fonts, settings, canvas): laid
 * out paragraphs, shaped lines and measured widths, each kind holding its
 * most recently used entries.
 */
export interface LayoutMemory {
  recall<T>(kind: LayoutMemoryKind, key: string): T | undefined;
  keep(kind: LayoutMemoryKind, key: string, value: unknown): void;
}

export type LayoutMemoryKind = 'paragraph' | 'line' | 'measure';

export interface RichRuntime {
  canonicalTextRuns(content: string, runs: readonly TextRun[]): TextRun[];
  styledSpans(content: string, runs: readonly TextRun[]): StyledSpan[];
  snapTextSelection(content: string, start: number, end: number): { start: number; end: number };
  formatTextRange(content: string, runs: readonly TextRun[], start: number, end: number, patch: Record<string, unknown>): TextRun[];
  replaceStyledRange(content: string, runs: readonly TextRun[], start: number, end: number, text: string): StyledRange;
  reconcileStyledText(content: string, runs: readonly TextRun[], newContent: string): { content: string; runs: TextRun[] };
  editStyledRange(content: string, runs: readonly TextRun[], start: number, end: number, operation: TextEditOperation): StyledRange;
  layoutStyledText(
    content: string,
    runs: readonly TextRun[],
    wrapWidth: number | undefined,
    measure: TextMeasure,
    resolver?: LineResolver,
    join?: JoinTest,
    memory?: LayoutMemory,
  ): StyledLine[];
  positionStyledLines(
    lines: readonly StyledLine[],
    settings: LayoutSettings,
    metrics: MetricsFunction,
    resolver?: LineResolver,
    join?: JoinTest,
    carets?: CaretOptions,
    memory?: LayoutMemory,
  ): PositionedLine[];
  /** A memory of its own, for layouts that cannot tell whether measuring changed since. */
  createLayoutMemory(): LayoutMemory;
  /** The memory of one way of measuring, named by a key that changes whenever measuring would answer differently; the few most recent are kept. */
  layoutMemory(key: string): LayoutMemory;
  styledInkBounds(lines: readonly PositionedLine[]): InkBounds | undefined;
  /** The code units a layout may measure in all before it fails with "Rich text measurement budget exceeded.". */
  readonly measureBudget: number;
}
