// Grapheme boundaries of a text, found without segmenting more of it than
// the code units around an offset that can join their neighbours. The
// factory refers to nothing outside itself (see richRuntime.ts).

export type GraphemeRules = ReturnType<typeof createGraphemeRules>;

export function createGraphemeRules() {
  // Made on the first text that needs it: building a segmenter loads the
  // engine's break rules, a cost every page start would otherwise pay.
  let segmenter: Intl.Segmenter | null = null;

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
      for (const part of (segmenter ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' })).segment(text.slice(i, end))) starts.push(i + part.index);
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

  return { graphemeStarts, isGraphemeBoundary, boundaryAtOrBefore, boundaryAtOrAfter };
}
