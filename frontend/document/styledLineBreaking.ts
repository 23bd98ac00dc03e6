// Styled text broken into lines: paragraphs at line feeds, wrapped between
// words (or between graphemes of a word too long for a line) to a width,
// measured through the caller's measure within a budget, and remembered per
// paragraph. The factory refers to nothing outside itself (see richRuntime.ts).
import type { GraphemeRules } from './graphemeRules';
import type { TextRun, TextRunStyle } from './records';
import type { JoinTest, LayoutMemory, LineResolver, StyledLine, StyledSpan, TextDirection, TextMeasure, VisualRun } from './richRuntimeTypes';
import type { StyledRuns } from './styledRuns';

export type StyledLineBreaking = ReturnType<typeof createStyledLineBreaking>;

export function createStyledLineBreaking(graphemes: GraphemeRules, runs: StyledRuns) {
  const { graphemeStarts } = graphemes;
  const { styledSpans } = runs;
  const MEASURE_BUDGET = 2_000_000;
  const whiteOnly = /^\s+$/;

  const fail = (message: string): never => {
    throw new Error(message);
  };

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

  return { layoutStyledText, groupRuns, groupText, measureBudget: MEASURE_BUDGET };
}
