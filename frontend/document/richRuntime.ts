// The rich text module: styled runs over a text's content (their canonical
// form and the edits that keep it), and the layout of styled text into
// positioned lines. The factory refers to nothing outside itself, so its own
// source can be embedded in players that lay text out the same way.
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

export function createRichRuntime(): RichRuntime {
  const MAX_CONTENT = 10_000;
  const MAX_RUNS = 256;
  const MEASURE_BUDGET = 2_000_000;
  const KEYS = ['bold', 'italic', 'font', 'size', 'color', 'letterSpacing', 'wordSpacing', 'kerning'] as const;
  const fontPattern = /^[A-Za-z0-9 ,_-]{1,100}$/;
  const colourPattern = /^#[0-9a-fA-F]{6}$/;
  const whiteOnly = /^\s+$/;
  const bidiCharacter = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF\u202A-\u202E\u2066-\u2069]/;
  const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

  const fail = (message: string): never => {
    throw new Error(message);
  };

  const MEMORY_LIMITS: Record<LayoutMemoryKind, number> = { paragraph: 2_048, line: 8_192, measure: 32_768 };
  const MEMORIES_KEPT = 8;

  /** A map of at most `limit` entries that drops the least recently used one first. */
  function recentlyUsed<V>(limit: number) {
    const map = new Map<string, V>();
    return {
      get(key: string): V | undefined {
        const value = map.get(key);
        if (value === undefined) return undefined;
        // Most recently used last: the oldest entry is the first dropped.
        map.delete(key);
        map.set(key, value);
        return value;
      },
      set(key: string, value: V): void {
        map.delete(key);
        if (map.size >= limit) map.delete(map.keys().next().value!);
        map.set(key, value);
      },
    };
  }

  const memories = recentlyUsed<LayoutMemory>(MEMORIES_KEPT);

  function createLayoutMemory(): LayoutMemory {
    const kinds = {
      paragraph: recentlyUsed<unknown>(MEMORY_LIMITS.paragraph),
      line: recentlyUsed<unknown>(MEMORY_LIMITS.line),
      measure: recentlyUsed<unknown>(MEMORY_LIMITS.measure),
    };
    return {
      recall: <T,>(kind: LayoutMemoryKind, key: string) => kinds[kind].get(key) as T | undefined,
      keep: (kind, key, value) => kinds[kind].set(key, value),
    };
  }

  function layoutMemory(key: string): LayoutMemory {
    let memory = memories.get(key);
    if (!memory) memories.set(key, (memory = createLayoutMemory()));
    return memory;
  }

  // Code units that never join a neighbour into one grapheme: letters, digits,
  // punctuation, symbols, space separators, tab and line feed, less the
  // Hangul jamo, the Thai and Lao vowel signs that join before them, the
  // half-width sound marks and the one prepended letter.
  const standalone = /^[\p{L}\p{N}\p{P}\p{S}\p{Zs}\t\n]$/u;
  const joining = /^[\u1100-\u11FF\uA960-\uA97F\uD7B0-\uD7FF\u0E33\u0EB3\uFF9E\uFF9F\u0D4E]$/;
  const standaloneUnits = new Map<number, boolean>();
  const isStandalone = (unit: number): boolean => {
    let known = standaloneUnits.get(unit);
    if (known === undefined) {
      const character = String.fromCharCode(unit);
      known = standalone.test(character) && !joining.test(character);
      standaloneUnits.set(unit, known);
    }
    return known;
  };

  /**
   * Grapheme starts of a text followed by its length. Between two standalone
   * code units there is always a boundary; only the stretches around other
   * code units (with one standalone neighbour on each side as context) are
   * handed to the page's segmenter.
   */
  function graphemeStarts(text: string): number[] {
    const starts: number[] = [];
    const length = text.length;
    let i = 0;
    while (i < length) {
      if (isStandalone(text.charCodeAt(i)) && (i + 1 >= length || isStandalone(text.charCodeAt(i + 1)))) {
        starts.push(i);
        i += 1;
        continue;
      }
      // A stretch from a standalone unit (or the start) to the next standalone unit that is followed by another.
      let end = i + 1;
      while (end < length && !(isStandalone(text.charCodeAt(end)) && (end + 1 >= length || isStandalone(text.charCodeAt(end + 1))))) end += 1;
      end = Math.min(length, end + 1);
      for (const part of segmenter.segment(text.slice(i, end))) starts.push(i + part.index);
      i = end;
    }
    starts.push(length);
    return starts;
  }

  /** A position between two standalone code units, or an end: a grapheme boundary in any text around it. */
  function settledBoundary(content: string, at: number): boolean {
    return at <= 0 || at >= content.length || (isStandalone(content.charCodeAt(at - 1)) && isStandalone(content.charCodeAt(at)));
  }

  /**
   * The grapheme starts of a content between the settled boundaries around an
   * offset (both included): the same starts the whole content's segmentation
   * has there, found without segmenting the rest of it.
   */
  function graphemeStartsAround(content: string, at: number): number[] {
    let from = Math.max(0, Math.min(content.length, at));
    let to = from;
    while (!settledBoundary(content, from)) from -= 1;
    while (!settledBoundary(content, to)) to += 1;
    if (from === to) return [from];
    return graphemeStarts(content.slice(from, to)).map((start) => start + from);
  }

  function isGraphemeBoundary(content: string, at: number): boolean {
    if (at < 0 || at > content.length) return false;
    return settledBoundary(content, at) || graphemeStartsAround(content, at).includes(at);
  }

  /** The last grapheme boundary at or before an offset. */
  function boundaryAtOrBefore(content: string, at: number): number {
    const starts = graphemeStartsAround(content, at);
    let found = starts[0];
    for (const start of starts) if (start <= at) found = start;
    return found;
  }

  /** The first grapheme boundary at or after an offset. */
  function boundaryAtOrAfter(content: string, at: number): number {
    return graphemeStartsAround(content, at).find((start) => start >= at)!;
  }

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

  function canonicalTextRuns(content: string, runs: readonly TextRun[]): TextRun[] {
    if (content.length > MAX_CONTENT || runs.length > MAX_RUNS) fail('Rich text complexity limit exceeded.');
    const checked = runs.map((run) => {
      if (typeof run !== 'object' || run === null) return fail('Invalid text run style.');
      return { start: run.start, end: run.end, style: validStyle(run.style) };
    });
    checked.sort((a, b) => a.start - b.start);
    const isBoundary = (at: number): boolean => isGraphemeBoundary(content, at);
    const result: TextRun[] = [];
    let previousEnd = 0;
    for (const run of checked) {
      if (
        !Number.isInteger(run.start) ||
        !Number.isInteger(run.end) ||
        run.start < previousEnd ||
        run.end <= run.start ||
        !isBoundary(run.start) ||
        !isBoundary(run.end)
      ) {
        fail('Text runs must be disjoint and end at grapheme boundaries.');
      }
      previousEnd = run.end;
      if (isEmptyStyle(run.style)) continue;
      const last = result[result.length - 1];
      if (last && last.end === run.start && sameStyle(last.style, run.style)) last.end = run.end;
      else result.push(run);
    }
    return result;
  }

  function spansOf(content: string, runs: readonly TextRun[]): StyledSpan[] {
    const spans: StyledSpan[] = [];
    let at = 0;
    for (const run of runs) {
      if (run.start > at) spans.push({ start: at, end: run.start, style: {}, text: content.slice(at, run.start) });
      spans.push({ start: run.start, end: run.end, style: { ...run.style }, text: content.slice(run.start, run.end) });
      at = run.end;
    }
    if (at < content.length) spans.push({ start: at, end: content.length, style: {}, text: content.slice(at) });
    return spans;
  }

  function styledSpans(content: string, runs: readonly TextRun[]): StyledSpan[] {
    return spansOf(content, canonicalTextRuns(content, runs));
  }

  function snapTextSelection(content: string, start: number, end: number): { start: number; end: number } {
    if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || start > end || end > content.length) {
      fail('Invalid text selection.');
    }
    if (start === end) return { start, end };
    return { start: boundaryAtOrBefore(content, start), end: boundaryAtOrAfter(content, end) };
  }

  /** Pieces of styled text (offsets into a content) turned into canonical runs over that content, graphemes taking the style of the piece holding their first code unit. */
  function runsFromPieces(content: string, pieces: readonly TextRun[]): TextRun[] {
    const sorted = pieces.filter((piece) => piece.end > piece.start && !isEmptyStyle(piece.style)).sort((a, b) => a.start - b.start);
    // Disjoint pieces cut only at grapheme boundaries give each grapheme the
    // style of its piece already: only their edges need checking.
    const cutAtBoundaries = sorted.every(
      (piece, index) => (index === 0 || piece.start >= sorted[index - 1].end) && isGraphemeBoundary(content, piece.start) && isGraphemeBoundary(content, piece.end),
    );
    if (cutAtBoundaries) {
      const merged: TextRun[] = [];
      for (const piece of sorted) {
        const last = merged[merged.length - 1];
        if (last && last.end === piece.start && sameStyle(last.style, piece.style)) last.end = piece.end;
        else merged.push({ start: piece.start, end: piece.end, style: { ...piece.style } });
      }
      return canonicalTextRuns(content, merged);
    }
    const starts = graphemeStarts(content);
    const runs: TextRun[] = [];
    let index = 0;
    for (let g = 0; g + 1 < starts.length; g += 1) {
      const from = starts[g];
      while (index < sorted.length && sorted[index].end <= from) index += 1;
      const piece = index < sorted.length && sorted[index].start <= from ? sorted[index] : undefined;
      if (!piece) continue;
      const last = runs[runs.length - 1];
      if (last && last.end === from && sameStyle(last.style, piece.style)) last.end = starts[g + 1];
      else runs.push({ start: from, end: starts[g + 1], style: { ...piece.style } });
    }
    return canonicalTextRuns(content, runs);
  }

  function formatTextRange(
    content: string,
    runs: readonly TextRun[],
    start: number,
    end: number,
    patch: Record<string, unknown>,
  ): TextRun[] {
    if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) fail('Invalid text run style.');
    const set = validStyle(patch) as Record<string, unknown>;
    const cleared = KEYS.filter((key) => key in patch && patch[key] === undefined);
    const spans = styledSpans(content, runs);
    const selection = snapTextSelection(content, start, end);
    if (selection.start === selection.end) return canonicalTextRuns(content, runs);
    const pieces: TextRun[] = [];
    for (const span of spans) {
      const cuts = [span.start, Math.max(span.start, Math.min(span.end, selection.start)), Math.max(span.start, Math.min(span.end, selection.end)), span.end];
      for (let i = 0; i < 3; i += 1) {
        if (cuts[i + 1] <= cuts[i]) continue;
        let style = span.style;
        if (cuts[i] >= selection.start && cuts[i + 1] <= selection.end) {
          const merged: Record<string, unknown> = { ...span.style, ...set };
          for (const key of cleared) delete merged[key];
          style = validStyle(merged);
        }
        pieces.push({ start: cuts[i], end: cuts[i + 1], style });
      }
    }
    return canonicalTextRuns(content, pieces.filter((piece) => !isEmptyStyle(piece.style)));
  }

  function replaceStyledRange(content: string, runs: readonly TextRun[], start: number, end: number, text: string): StyledRange {
    let selection = snapTextSelection(content, start, end);
    if (selection.start === selection.end && selection.start < content.length) {
      const at = boundaryAtOrBefore(content, selection.start);
      selection = { start: at, end: at };
    }
    const canonical = canonicalTextRuns(content, runs);
    const next = content.slice(0, selection.start) + text + content.slice(selection.end);
    if (next.length > MAX_CONTENT) fail('Rich text complexity limit exceeded.');
    const holder = canonical.find((run) => run.start <= selection.start && selection.start < run.end);
    const delta = text.length - (selection.end - selection.start);
    const pieces: TextRun[] = [];
    for (const run of canonical) {
      if (run.start < selection.start) pieces.push({ start: run.start, end: Math.min(run.end, selection.start), style: run.style });
      if (run.end > selection.end) pieces.push({ start: Math.max(run.start, selection.end) + delta, end: run.end + delta, style: run.style });
    }
    if (holder) pieces.push({ start: selection.start, end: selection.start + text.length, style: holder.style });
    return {
      content: next,
      runs: runsFromPieces(next, pieces),
      start: selection.start,
      end: selection.start + text.length,
    };
  }

  function reconcileStyledText(content: string, runs: readonly TextRun[], newContent: string): { content: string; runs: TextRun[] } {
    if (content === newContent) return { content, runs: canonicalTextRuns(content, runs) };
    const oldBoundaries = { has: (at: number) => isGraphemeBoundary(content, at) };
    const newBoundaries = { has: (at: number) => isGraphemeBoundary(newContent, at) };
    const limit = Math.min(content.length, newContent.length);
    let prefix = 0;
    while (prefix < limit && content.charCodeAt(prefix) === newContent.charCodeAt(prefix)) prefix += 1;
    while (prefix > 0 && !(oldBoundaries.has(prefix) && newBoundaries.has(prefix))) prefix -= 1;
    let suffix = 0;
    while (
      suffix < limit - prefix &&
      content.charCodeAt(content.length - 1 - suffix) === newContent.charCodeAt(newContent.length - 1 - suffix)
    ) {
      suffix += 1;
    }
    while (suffix > 0 && !(oldBoundaries.has(content.length - suffix) && newBoundaries.has(newContent.length - suffix))) suffix -= 1;
    const replaced = replaceStyledRange(content, runs, prefix, content.length - suffix, newContent.slice(prefix, newContent.length - suffix));
    return { content: replaced.content, runs: replaced.runs };
  }

  function editStyledRange(
    content: string,
    runs: readonly TextRun[],
    start: number,
    end: number,
    operation: TextEditOperation,
  ): StyledRange {
    const selection = snapTextSelection(content, start, end);
    const canonical = canonicalTextRuns(content, runs);
    const starts = graphemeStarts(content);
    const graphemes: { text: string; style: TextRunStyle; start: number }[] = [];
    for (let g = 0; g + 1 < starts.length; g += 1) {
      const from = starts[g];
      const run = canonical.find((candidate) => candidate.start <= from && from < candidate.end);
      graphemes.push({ text: content.slice(from, starts[g + 1]), style: run ? run.style : {}, start: from });
    }
    const before = graphemes.filter((g) => g.start < selection.start);
    let inside = graphemes.filter((g) => g.start >= selection.start && g.start < selection.end);
    const after = graphemes.filter((g) => g.start >= selection.end);
    if (operation === 'duplicate') inside = [...inside, ...inside];
    else if (operation === 'delete') inside = [];
    else if (operation === 'uppercase' || operation === 'lowercase') {
      const map = (text: string): string => (operation === 'uppercase' ? text.toUpperCase() : text.toLowerCase());
      const lengths = inside.map((g) => map(g.text).length);
      const whole = map(inside.map((g) => g.text).join(''));
      if (whole.length !== lengths.reduce((sum, length) => sum + length, 0)) fail('This case mapping cannot preserve text styles.');
      let at = 0;
      inside = inside.map((g, index) => {
        const text = whole.slice(at, at + lengths[index]);
        at += lengths[index];
        return { ...g, text };
      });
    } else {
      fail('Unknown text edit.');
    }
    const pieces: TextRun[] = [];
    let next = '';
    for (const g of [...before, ...inside, ...after]) {
      pieces.push({ start: next.length, end: next.length + g.text.length, style: g.style });
      next += g.text;
    }
    if (next.length > MAX_CONTENT) fail('Rich text complexity limit exceeded.');
    const insideLength = inside.reduce((sum, g) => sum + g.text.length, 0);
    return { content: next, runs: runsFromPieces(next, pieces), start: selection.start, end: selection.start + insideLength };
  }

  // ------------------------------------------------------------------ layout

  /** Visual runs left to right grouped by the join test: same direction, neighbours in reading order, and joinable. */
  function groupRuns(runs: readonly VisualRun[], join: JoinTest | undefined): VisualRun[][] {
    const groups: VisualRun[][] = [];
    for (const run of runs) {
      const group = groups[groups.length - 1];
      const previous = group?.[group.length - 1];
      const neighbours =
        previous !== undefined &&
        previous.direction === run.direction &&
        (run.direction === 'rtl' ? run.end === previous.start : previous.end === run.start);
      if (join && group && neighbours && join(previous, run, run.direction)) group.push(run);
      else groups.push([run]);
    }
    return groups;
  }

  function groupText(group: readonly VisualRun[]): string {
    const ordered = group.length > 1 && group[0].direction === 'rtl' ? [...group].reverse() : group;
    return ordered.map((run) => run.text).join('');
  }

  /** The spans clipped to [start, end); copied styles unless `share` is true. */
  function clipSpans(spans: readonly StyledSpan[], start: number, end: number, share = false): StyledSpan[] {
    const out: StyledSpan[] = [];
    let first = 0;
    for (let hi = spans.length; first < hi; ) {
      const mid = (first + hi) >> 1;
      if (spans[mid].end <= start) first = mid + 1;
      else hi = mid;
    }
    for (let index = first; index < spans.length && spans[index].start < end; index += 1) {
      const span = spans[index];
      const from = Math.max(span.start, start);
      const to = Math.min(span.end, end);
      if (to <= from) continue;
      const text = from === span.start && to === span.end ? span.text : span.text.slice(from - span.start, to - span.start);
      out.push({ start: from, end: to, style: share ? span.style : { ...span.style }, text });
    }
    return out;
  }

  /** A line with its offsets moved by `by`, its spans' styles copied. */
  function shiftedLine(line: StyledLine, by: number): StyledLine {
    const spans = line.spans.map((span) => ({ start: span.start + by, end: span.end + by, style: { ...span.style }, text: span.text }));
    return { start: line.start + by, end: line.end + by, width: line.width, spans };
  }

  /** What a paragraph's layout depends on besides the measure: its text, its spans' styles and the breaking settings. */
  function paragraphKey(content: string, spans: readonly StyledSpan[], start: number, end: number, settings: string): string {
    let key = settings;
    for (const span of clipSpans(spans, start, end, true)) key += `\u0001${span.start - start}\u0002${JSON.stringify(span.style)}`;
    return `${key}\u0003${content.slice(start, end)}`;
  }

  function layoutStyledText(
    content: string,
    runs: readonly TextRun[],
    wrapWidth: number | undefined,
    measure: TextMeasure,
    resolver?: LineResolver,
    join?: JoinTest,
    memory?: LayoutMemory,
  ): StyledLine[] {
    const spans = styledSpans(content, runs);
    let measured = 0;
    const measureText = (text: string, style: TextRunStyle, direction: TextDirection | undefined): number => {
      measured += text.length;
      if (measured > MEASURE_BUDGET) fail('Rich text measurement budget exceeded.');
      const width = measure(text, style, direction);
      if (typeof width !== 'number' || !Number.isFinite(width) || width < 0) fail('Invalid text measurement.');
      return width;
    };
    const widthOf = (start: number, end: number): number => {
      if (end <= start) return 0;
      const clipped = clipSpans(spans, start, end, true);
      let pieces: (StyledSpan & { direction?: TextDirection })[];
      if (resolver) pieces = resolver({ start, end, spans: clipped });
      else if (join) pieces = clipped.map((span) => ({ ...span, direction: 'ltr' as const }));
      else pieces = clipped;
      if (!join) return pieces.reduce((sum, piece) => sum + measureText(piece.text, piece.style, piece.direction), 0);
      return groupRuns(pieces as VisualRun[], join).reduce((sum, group) => sum + measureText(groupText(group), group[0].style, group[0].direction), 0);
    };

    let starts: number[] = [];
    const lines: StyledLine[] = [];
    const emit = (start: number, end: number): void => {
      lines.push({ start, end, width: widthOf(start, end), spans: clipSpans(spans, start, end) });
    };
    const trimEnd = (start: number, end: number): number => {
      while (end > start && /\s/.test(content[end - 1])) end -= 1;
      return end;
    };
    const usable = wrapWidth !== undefined && Number.isFinite(wrapWidth) && wrapWidth > 0;

    const paragraphs: [number, number][] = [];
    let from = 0;
    for (let i = content.indexOf('\n'); i >= 0; i = content.indexOf('\n', i + 1)) {
      const crlf = resolver !== undefined && i > from && content[i - 1] === '\r';
      paragraphs.push([from, crlf ? i - 1 : i]);
      from = i + 1;
    }
    paragraphs.push([from, content.length]);

    // Paragraphs break into lines on their own, so a paragraph laid out before
    // with the same text, styles and settings is taken from memory.
    const settings = `${usable ? wrapWidth : ''}\u0001${resolver ? 1 : 0}${join ? 1 : 0}`;
    for (const [paragraphStart, paragraphEnd] of paragraphs) {
      const key = memory ? paragraphKey(content, spans, paragraphStart, paragraphEnd, settings) : '';
      const known = memory?.recall<{ lines: StyledLine[]; measured: number }>('paragraph', key);
      if (known) {
        measured += known.measured;
        if (measured > MEASURE_BUDGET) fail('Rich text measurement budget exceeded.');
        for (const line of known.lines) lines.push(shiftedLine(line, paragraphStart));
        continue;
      }
      const first = lines.length;
      const measuredBefore = measured;
      layoutParagraph(paragraphStart, paragraphEnd);
      memory?.keep('paragraph', key, { lines: lines.slice(first).map((line) => shiftedLine(line, -paragraphStart)), measured: measured - measuredBefore });
    }
    return lines;

    function layoutParagraph(paragraphStart: number, paragraphEnd: number): void {
      if (!usable) {
        emit(paragraphStart, paragraphEnd);
        return;
      }
      // The paragraph's grapheme starts are those of the whole content there: a paragraph starts and ends at a line break.
      if (resolver) starts = graphemeStarts(content.slice(paragraphStart, paragraphEnd)).map((at) => at + paragraphStart);
      const tokens: [number, number][] = [];
      if (resolver) {
        let tokenStart = -1;
        let tokenWhite = false;
        for (let g = 0; g + 1 < starts.length; g += 1) {
          const gStart = starts[g];
          if (gStart < paragraphStart) continue;
          if (gStart >= paragraphEnd) break;
          const white = whiteOnly.test(content.slice(gStart, starts[g + 1]));
          if (tokenStart < 0 || white !== tokenWhite) {
            if (tokenStart >= 0) tokens.push([tokenStart, gStart]);
            tokenStart = gStart;
            tokenWhite = white;
          }
        }
        if (tokenStart >= 0) tokens.push([tokenStart, paragraphEnd]);
      } else {
        const pattern = /\s+|\S+/g;
        const paragraph = content.slice(paragraphStart, paragraphEnd);
        for (let match = pattern.exec(paragraph); match; match = pattern.exec(paragraph)) {
          tokens.push([paragraphStart + match.index, paragraphStart + match.index + match[0].length]);
        }
      }
      const before = lines.length;
      let lineStart = paragraphStart;
      for (const [tokenStart, tokenEnd] of tokens) {
        if (widthOf(lineStart, tokenEnd) <= wrapWidth!) continue;
        if (lineStart < tokenStart) {
          const trimmed = trimEnd(lineStart, tokenStart);
          if (trimmed > lineStart) emit(lineStart, trimmed);
        }
        lineStart = tokenStart;
        if (whiteOnly.test(content.slice(tokenStart, tokenEnd))) {
          lineStart = tokenEnd;
          continue;
        }
        if (widthOf(tokenStart, tokenEnd) <= wrapWidth!) continue;
        const clusters = (resolver ? starts : graphemeStarts(content.slice(tokenStart, tokenEnd)).map((at) => at + tokenStart)).filter(
          (at) => at >= tokenStart && at <= tokenEnd,
        );
        let first = 0;
        for (;;) {
          let lo = first + 1;
          let hi = clusters.length - 1;
          while (lo < hi) {
            const mid = (lo + hi + 1) >> 1;
            if (widthOf(clusters[first], clusters[mid]) <= wrapWidth!) lo = mid;
            else hi = mid - 1;
          }
          if (lo >= clusters.length - 1) {
            lineStart = clusters[first];
            break;
          }
          emit(clusters[first], clusters[lo]);
          first = lo;
        }
      }
      if (lineStart < paragraphEnd || lines.length === before) emit(lineStart, paragraphEnd);
    }
  }

  function defaultResolver(line: LineRequest): VisualRun[] {
    for (const span of line.spans) {
      if (bidiCharacter.test(span.text)) fail('Bidirectional text requires a visual run resolver.');
    }
    return line.spans.map((span) => ({ ...span, direction: 'ltr' as const }));
  }

  const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

  function checkedMetrics(metrics: GlyphMetrics): GlyphMetrics {
    const ok =
      typeof metrics === 'object' &&
      metrics !== null &&
      finite(metrics.width) &&
      metrics.width >= 0 &&
      finite(metrics.ascent) &&
      finite(metrics.descent) &&
      Number.isFinite(metrics.ascent + metrics.descent) &&
      metrics.ascent + metrics.descent >= 0 &&
      (metrics.fontAscent === undefined || (finite(metrics.fontAscent) && metrics.fontAscent >= 0)) &&
      (metrics.fontDescent === undefined || (finite(metrics.fontDescent) && metrics.fontDescent >= 0)) &&
      (metrics.left === undefined || finite(metrics.left)) &&
      (metrics.right === undefined || finite(metrics.right));
    if (!ok) fail('Invalid rich text glyph metrics.');
    return { ...metrics };
  }

  /** The resolver's runs checked against the line: tiling it in content order on grapheme boundaries, each run's text and style those of the spans it covers. */
  function checkVisualRuns(line: StyledLine, spans: readonly StyledSpan[], runs: readonly VisualRun[]): void {
    const mapping = 'Invalid visual text run mapping.';
    if (!Array.isArray(runs)) fail(mapping);
    const lineText = spans.map((span) => span.text).join('');
    const boundaries = new Set(graphemeStarts(lineText).map((at) => at + line.start));
    const sorted = [...runs].sort((a, b) => a.start - b.start);
    let at = line.start;
    for (const run of sorted) {
      if (
        typeof run !== 'object' ||
        run === null ||
        run.start !== at ||
        !Number.isInteger(run.end) ||
        run.end <= run.start ||
        run.end > line.end ||
        !boundaries.has(run.start) ||
        !boundaries.has(run.end) ||
        (run.direction !== 'ltr' && run.direction !== 'rtl')
      ) {
        fail(mapping);
      }
      let text = '';
      for (const span of spans) {
        if (span.end <= run.start || span.start >= run.end) continue;
        if (!sameStyle(span.style, run.style ?? {})) fail(mapping);
        text += span.text.slice(Math.max(0, run.start - span.start), Math.min(span.text.length, run.end - span.start));
      }
      if (text !== run.text) fail(mapping);
      at = run.end;
    }
    if (at !== line.end) fail('Incomplete visual text run mapping.');
  }

  /** Caret map of a shaped group, used only when the answer passes every test. */
  function caretMap(
    group: readonly VisualRun[],
    text: string,
    metrics: GlyphMetrics,
    carets: CaretOptions | undefined,
  ): [number, number][] | undefined {
    if (!carets) return undefined;
    const direction = group[0].direction;
    const reading = [...group].sort((a, b) => a.start - b.start);
    const groupStart = reading[0].start;
    const offsets = [groupStart];
    if (carets.includeCarets) {
      for (const at of graphemeStarts(text).slice(1)) offsets.push(groupStart + at);
    } else {
      for (const member of reading) offsets.push(member.end);
    }
    let answer: number[] | undefined;
    try {
      answer = carets.positions(text, group[0].style, direction, offsets.map((offset) => offset - groupStart), metrics.width);
    } catch {
      return undefined;
    }
    if (!Array.isArray(answer) || answer.length !== offsets.length) return undefined;
    const width = metrics.width;
    const rising = direction === 'ltr';
    if (answer[0] !== (rising ? 0 : width) || answer[answer.length - 1] !== (rising ? width : 0)) return undefined;
    for (let i = 0; i < answer.length; i += 1) {
      const x = answer[i];
      if (!finite(x) || x < 0 || x > width) return undefined;
      if (i > 0 && (rising ? x < answer[i - 1] : x > answer[i - 1])) return undefined;
    }
    return offsets.map((offset, index) => [offset, answer![index]]);
  }

  /** A line's groups measured, with its extent and, for joined groups, their caret map and the isolated widths of their members. */
  interface ShapedLine {
    width: number;
    ascent: number;
    descent: number;
    height: number;
    groups: { members: VisualRun[]; text: string; metrics: GlyphMetrics; map?: [number, number][]; isolated?: number[]; isolatedTotal?: number }[];
  }

  function shapeLine(
    line: StyledLine,
    settings: LayoutSettings,
    metrics: MetricsFunction,
    resolve: LineResolver,
    join: JoinTest | undefined,
    carets: CaretOptions | undefined,
  ): ShapedLine {
    const lineMetrics = 'Invalid rich text line metrics.';
    const spans = line.spans.map((span) => ({ ...span, style: { ...span.style } }));
    const runs = line.end > line.start ? resolve({ start: line.start, end: line.end, spans }) : [];
    checkVisualRuns(line, spans, runs);
    const groups: ShapedLine['groups'] = groupRuns(runs, join).map((members) => {
      const text = groupText(members);
      return { members, text, metrics: checkedMetrics(metrics(text, members[0].style, members[0].direction)) };
    });
    const width = groups.reduce((sum, group) => sum + group.metrics.width, 0);
    let ascent = settings.emptyAscent;
    let descent = settings.emptyDescent;
    for (const group of groups) {
      ascent = Math.max(ascent, group.metrics.fontAscent ?? 0, group.metrics.ascent);
      descent = Math.max(descent, group.metrics.fontDescent ?? 0, group.metrics.descent);
    }
    const height = (ascent + descent) * settings.lineHeight;
    if (!finite(width) || !finite(height)) fail(lineMetrics);
    for (const group of groups) {
      if (group.members.length === 1) continue;
      group.map = caretMap(group.members, group.text, group.metrics, carets);
      group.isolated = group.map
        ? group.members.map(() => 0)
        : group.members.map((member) => checkedMetrics(metrics(member.text, member.style, member.direction)).width);
      group.isolatedTotal = group.isolated.reduce((sum, value) => sum + value, 0);
      if (!finite(group.isolatedTotal)) fail('Invalid rich text glyph metrics.');
    }
    return { width, ascent, descent, height, groups };
  }

  /** A shaped line with its offsets moved by `by`; nothing in it is shared with the original. */
  function shiftedShape(shaped: ShapedLine, by: number): ShapedLine {
    const groups = shaped.groups.map((group) => ({
      ...group,
      members: group.members.map((member) => ({ ...member, start: member.start + by, end: member.end + by, style: { ...member.style } })),
      metrics: { ...group.metrics },
      map: group.map?.map(([offset, x]): [number, number] => [offset + by, x]),
    }));
    return { ...shaped, groups };
  }

  /** What shaping a line depends on besides the measuring: its spans' offsets from its start, styles and texts, and the settings. */
  function lineKey(line: StyledLine, settings: string): string {
    let key = settings;
    for (const span of line.spans) key += `\u0001${span.start - line.start}\u0002${JSON.stringify(span.style)}\u0002${span.text}`;
    return `${key}\u0001${line.end - line.start}`;
  }

  function placeLine(line: StyledLine, shaped: ShapedLine, top: number, settings: LayoutSettings): PositionedLine {
    const { width, ascent, descent, height, groups } = shaped;
    const baseline = top + (height - ascent - descent) / 2 + ascent;
    if (!finite(width) || !finite(height) || !finite(baseline)) fail('Invalid rich text line metrics.');
    let x = settings.align === 'left' ? 0 : settings.align === 'center' ? (settings.width - width) / 2 : settings.width - width;
    const out: PositionedSpan[] = [];
    for (const group of groups) {
      const groupWidth = group.metrics.width;
      if (group.members.length === 1) {
        out.push({ ...group.members[0], x, baseline, metrics: group.metrics });
        x += groupWidth;
        continue;
      }
      const map = group.map;
      const shapedGroup: ShapedGroup = { text: group.text, x, metrics: group.metrics, carets: map };
      const isolated = group.isolated!;
      const isolatedTotal = group.isolatedTotal!;
      let left = x;
      let share = 0;
      group.members.forEach((member, index) => {
        let right: number;
        if (index === group.members.length - 1) right = x + groupWidth;
        else if (map) {
          const edge = member.direction === 'rtl' ? member.start : member.end;
          right = x + (map.find(([offset]) => offset === edge)?.[1] ?? 0);
        } else {
          share += isolatedTotal > 0 ? isolated[index] / isolatedTotal : 1 / group.members.length;
          right = x + groupWidth * share;
        }
        out.push({ ...member, x: left, baseline, metrics: { ...group.metrics, width: right - left }, shaped: shapedGroup, isolatedWidth: isolated[index] });
        left = right;
      });
      x += groupWidth;
    }
    return { start: line.start, end: line.end, width, top, baseline, height, spans: out };
  }

  function positionStyledLines(
    lines: readonly StyledLine[],
    settings: LayoutSettings,
    metrics: MetricsFunction,
    resolver?: LineResolver,
    join?: JoinTest,
    carets?: CaretOptions,
    memory?: LayoutMemory,
  ): PositionedLine[] {
    const lineMetrics = 'Invalid rich text line metrics.';
    if (
      typeof settings !== 'object' ||
      settings === null ||
      !finite(settings.width) ||
      settings.width < 0 ||
      !finite(settings.lineHeight) ||
      settings.lineHeight <= 0 ||
      !finite(settings.emptyAscent) ||
      settings.emptyAscent < 0 ||
      !finite(settings.emptyDescent) ||
      settings.emptyDescent < 0
    ) {
      fail(lineMetrics);
    }
    const resolve = resolver ?? defaultResolver;
    // A line's shape does not depend on where it stands: lines shaped before
    // with the same spans and settings are taken from memory and only placed.
    const shaping = `${settings.lineHeight}\u0002${settings.emptyAscent}\u0002${settings.emptyDescent}\u0002${resolver ? 1 : 0}${join ? 1 : 0}${carets ? (carets.includeCarets ? 2 : 1) : 0}`;
    const positioned: PositionedLine[] = [];
    let top = 0;
    for (const line of lines) {
      const key = memory ? lineKey(line, shaping) : '';
      const known = memory?.recall<ShapedLine>('line', key);
      let shaped: ShapedLine;
      if (known) shaped = shiftedShape(known, line.start);
      else {
        shaped = shapeLine(line, settings, metrics, resolve, join, carets);
        memory?.keep('line', key, shiftedShape(shaped, -line.start));
      }
      const placed = placeLine(line, shaped, top, settings);
      positioned.push(placed);
      top += placed.height;
    }
    return positioned;
  }

  function styledInkBounds(lines: readonly PositionedLine[]): InkBounds | undefined {
    let bounds: InkBounds | undefined;
    for (const line of lines) {
      for (const span of line.spans) {
        const record = span.shaped ?? span;
        if (record.text === '' || whiteOnly.test(record.text)) continue;
        const m = record.metrics;
        const left = record.x - (m.left ?? 0);
        const right = record.x + (m.right ?? m.width);
        const top = span.baseline - m.ascent;
        const bottom = span.baseline + m.descent;
        bounds = bounds
          ? { left: Math.min(bounds.left, left), right: Math.max(bounds.right, right), top: Math.min(bounds.top, top), bottom: Math.max(bounds.bottom, bottom) }
          : { left, right, top, bottom };
      }
    }
    return bounds;
  }

  return {
    canonicalTextRuns,
    styledSpans,
    snapTextSelection,
    formatTextRange,
    replaceStyledRange,
    reconcileStyledText,
    editStyledRange,
    layoutStyledText,
    positionStyledLines,
    measureBudget: MEASURE_BUDGET,
    styledInkBounds,
    createLayoutMemory,
    layoutMemory,
  };
}

/** The page's one rich text module. */
export const richRuntime: RichRuntime = createRichRuntime();
