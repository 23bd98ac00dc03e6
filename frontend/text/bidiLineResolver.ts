// Bidirectional lines: embedding levels resolved once per content, then each
// line put into visual order and cut into visual runs of one direction and
// style. The factory takes the bidi algorithm and the run check as arguments
// and refers to nothing outside itself, so players can embed its source.
import bidiFactory from 'bidi-js';
import { graphemeSegmenter } from '../base/segmenters';
import type { TextRun } from '../document/records';
import { richRuntime, type LineResolver, type LineRequest, type TextDirection, type VisualRun } from '../document/richRuntime';

/** What the resolver needs of a Unicode bidirectional algorithm. */
export interface BidiAlgorithm {
  getEmbeddingLevels(
    text: string,
    direction?: TextDirection,
  ): { levels: Uint8Array; paragraphs: { start: number; end: number; level: number }[] };
  getBidiCharTypeName(character: string): string;
  getReorderedIndices(
    text: string,
    levels: { levels: Uint8Array; paragraphs: { start: number; end: number; level: number }[] },
    start?: number,
    end?: number,
  ): number[];
}

export type BidiLineResolverFactory = (content: string, direction: TextDirection) => LineResolver;

export function createBidiLineResolver(
  bidi: BidiAlgorithm,
  canonicalTextRuns: (content: string, runs: readonly TextRun[]) => TextRun[],
): BidiLineResolverFactory {
  const trailing = new Set(['WS', 'S', 'B', 'BN', 'FSI', 'LRI', 'RLI', 'PDI']);
  const styleKeys = ['bold', 'italic', 'font', 'size', 'color', 'letterSpacing', 'wordSpacing', 'kerning'] as const;
  const fail = (message: string): never => {
    throw new Error(message);
  };
  // Code units that never join a neighbour into one grapheme (letters, digits,
  // punctuation, symbols, space separators, tab and line feed, less the Hangul
  // jamo, the Thai and Lao vowel signs that join before them, the half-width
  // sound marks and the one prepended letter): between two of them there is
  // always a boundary, so only the stretches around other code units go to
  // the page's segmenter.
  const standalone = /^[\p{L}\p{N}\p{P}\p{S}\p{Zs}\t\n]$/u;
  const joining = /^[\u1100-\u11FF\uA960-\uA97F\uD7B0-\uD7FF\u0E33\u0EB3\uFF9E\uFF9F\u0D4E]$/;
  const standaloneUnits = new Map<number, boolean>();
  const isStandalone = (text: string, at: number): boolean => {
    if (at >= text.length) return true;
    const unit = text.charCodeAt(at);
    let known = standaloneUnits.get(unit);
    if (known === undefined) {
      const character = text[at];
      known = standalone.test(character) && !joining.test(character);
      standaloneUnits.set(unit, known);
    }
    return known;
  };
  const graphemeStartsOf = (text: string): number[] => {
    const starts: number[] = [];
    let i = 0;
    while (i < text.length) {
      if (isStandalone(text, i) && isStandalone(text, i + 1)) {
        starts.push(i);
        i += 1;
        continue;
      }
      let end = i + 1;
      while (end < text.length && !(isStandalone(text, end) && isStandalone(text, end + 1))) end += 1;
      end = Math.min(text.length, end + 1);
      for (const part of graphemeSegmenter().segment(text.slice(i, end))) starts.push(i + part.index);
      i = end;
    }
    starts.push(text.length);
    return starts;
  };

  return (content, direction) => {
    if (content.length > 10_000) fail('Rich text complexity limit exceeded.');
    const resolved = bidi.getEmbeddingLevels(content, direction);
    const paragraphLevel = new Uint8Array(content.length).fill(direction === 'rtl' ? 1 : 0);
    for (const paragraph of resolved.paragraphs) paragraphLevel.fill(paragraph.level, paragraph.start, paragraph.end + 1);
    const graphemeStarts = graphemeStartsOf(content);
    const boundaries = new Uint8Array(content.length + 1);
    for (const at of graphemeStarts) boundaries[at] = 1;
    // Scratch space reused by every line of this content.
    const graphemeOfUnit = new Int32Array(content.length);
    const placed = new Uint8Array(content.length);

    return (line: LineRequest): VisualRun[] => {
      const { start, end, spans } = line;
      if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || start > end || end > content.length) {
        fail('Invalid bidi line range.');
      }
      if (start === end) return [];
      const text = content.slice(start, end);
      const level = paragraphLevel[start];
      const levels: number[] = new Array(end - start);
      for (let i = start; i < end; i += 1) levels[i - start] = resolved.levels[i];
      for (let i = levels.length - 1; i >= 0 && trailing.has(bidi.getBidiCharTypeName(text[i])); i -= 1) levels[i] = level;
      let lowest = levels[0];
      let highest = levels[0];
      for (let i = 1; i < levels.length; i += 1) {
        lowest = Math.min(lowest, levels[i]);
        highest = Math.max(highest, levels[i]);
      }
      // A line of one level keeps its order (even) or reverses it whole (odd).
      let order: number[];
      if (lowest === highest) {
        order = new Array(text.length);
        for (let i = 0; i < text.length; i += 1) order[i] = (lowest & 1) === 1 ? text.length - 1 - i : i;
      } else {
        order = bidi.getReorderedIndices(text, { levels: levels as unknown as Uint8Array, paragraphs: [{ start: 0, end: text.length - 1, level }] }, 0, text.length - 1);
      }
      if (!boundaries[start] || !boundaries[end]) fail('Bidi line splits a grapheme.');

      let at = start;
      const relative: TextRun[] = [];
      for (const span of spans) {
        if (span.start !== at || !(span.end > span.start) || span.end > end || span.text.length !== span.end - span.start || !content.startsWith(span.text, span.start)) {
          fail('Invalid bidi style span.');
        }
        if (styleKeys.some((key) => span.style[key] !== undefined)) relative.push({ start: span.start - start, end: span.end - start, style: span.style });
        at = span.end;
      }
      if (at !== end) fail('Incomplete bidi style mapping.');
      // A line of unstyled spans passes the run check by itself.
      if (relative.length > 0) canonicalTextRuns(text, relative);

      // The line's graphemes in reading order, each inside one span.
      let first = 0;
      for (let hi = graphemeStarts.length - 1; first < hi; ) {
        const mid = (first + hi) >> 1;
        if (graphemeStarts[mid] < start) first = mid + 1;
        else hi = mid;
      }
      let after = first;
      while (graphemeStarts[after] < end) after += 1;
      const count = after - first;
      const spanOf: LineRequest['spans'][number][] = new Array(count);
      for (let k = 0, s = 0; k < count; k += 1) {
        const from = graphemeStarts[first + k];
        const to = graphemeStarts[first + k + 1];
        while (s < spans.length && spans[s].end <= from) s += 1;
        if (s >= spans.length || spans[s].start > from || spans[s].end < to) fail('Invalid bidi style span.');
        spanOf[k] = spans[s];
        for (let at = from - start; at < to - start; at += 1) graphemeOfUnit[at] = k;
      }

      // Walking the code units in visual order meets each grapheme first at its
      // smallest visual position: that is the graphemes' visual order.
      const runs: VisualRun[] = [];
      placed.fill(0, 0, count);
      let last: VisualRun | undefined;
      let lastSpan: LineRequest['spans'][number] | undefined;
      for (const logical of order) {
        const k = graphemeOfUnit[logical];
        if (placed[k]) continue;
        placed[k] = 1;
        const from = graphemeStarts[first + k];
        const to = graphemeStarts[first + k + 1];
        const span = spanOf[k];
        const rtl = (levels[from - start] & 1) === 1;
        const direction: TextDirection = rtl ? 'rtl' : 'ltr';
        const neighbours = last !== undefined && last.direction === direction && (rtl ? to === last.start : last.end === from);
        if (last && neighbours && (span === lastSpan || styleKeys.every((key) => lastSpan!.style[key] === span.style[key]))) {
          if (rtl) last.start = from;
          else last.end = to;
        } else {
          last = { start: from, end: to, text: '', style: { ...span.style }, direction };
          runs.push(last);
        }
        lastSpan = span;
      }
      for (const run of runs) run.text = content.slice(run.start, run.end);

      return runs;
    };
  };
}

/** The resolver factory bound to the page's bidi algorithm and run check. */
export const richResolve: BidiLineResolverFactory = createBidiLineResolver(bidiFactory() as BidiAlgorithm, richRuntime.canonicalTextRuns);
