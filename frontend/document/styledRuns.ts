// Styled runs over a text's content: their canonical form, the spans they
// cut it into, and the edits that keep them on grapheme boundaries. The
// factory refers to nothing outside itself (see richRuntime.ts).
import type { GraphemeRules } from './graphemeRules';
import type { TextRun, TextRunStyle } from './records';
import type { StyledRange, StyledSpan, TextEditOperation } from './richRuntimeTypes';
import type { TextRunStyles } from './textRunStyles';

export type StyledRuns = ReturnType<typeof createStyledRuns>;

export function createStyledRuns(graphemes: GraphemeRules, styles: TextRunStyles) {
  const { graphemeStarts, isGraphemeBoundary, boundaryAtOrBefore, boundaryAtOrAfter } = graphemes;
  const { keys: KEYS, validStyle, sameStyle, isEmptyStyle } = styles;
  const MAX_CONTENT = 10_000;
  const MAX_RUNS = 256;

  const fail = (message: string): never => {
    throw new Error(message);
  };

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

  return { canonicalTextRuns, styledSpans, snapTextSelection, formatTextRange, replaceStyledRange, reconcileStyledText, editStyledRange };
}
