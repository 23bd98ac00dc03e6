// Bidirectional lines: embedding levels resolved once per content, then each
// line put into visual order and cut into visual runs of one direction and
// style. The factory takes the bidi algorithm and the run check as arguments
// and refers to nothing outside itself, so players can embed its source.
import bidiFactory from 'bidi-js';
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
  const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  const fail = (message: string): never => {
    throw new Error(message);
  };

  return (content, direction) => {
    if (content.length > 10_000) fail('Rich text complexity limit exceeded.');
    const resolved = bidi.getEmbeddingLevels(content, direction);
    const paragraphLevel = new Uint8Array(content.length).fill(direction === 'rtl' ? 1 : 0);
    for (const paragraph of resolved.paragraphs) paragraphLevel.fill(paragraph.level, paragraph.start, paragraph.end + 1);
    const graphemeStarts: number[] = [];
    for (const part of segmenter.segment(content)) graphemeStarts.push(part.index);
    graphemeStarts.push(content.length);
    const boundaries = new Set(graphemeStarts);

    return (line: LineRequest): VisualRun[] => {
      const { start, end, spans } = line;
      if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || start > end || end > content.length) {
        fail('Invalid bidi line range.');
      }
      if (start === end) return [];
      const text = content.slice(start, end);
      const level = paragraphLevel[start];
      const levels = resolved.levels.slice(start, end);
      for (let i = levels.length - 1; i >= 0 && trailing.has(bidi.getBidiCharTypeName(text[i])); i -= 1) levels[i] = level;
      const order = bidi.getReorderedIndices(text, { levels, paragraphs: [{ start: 0, end: text.length - 1, level }] }, 0, text.length - 1);
      const visualPosition = new Int32Array(text.length);
      order.forEach((logical, visual) => {
        visualPosition[logical] = visual;
      });
      if (!boundaries.has(start) || !boundaries.has(end)) fail('Bidi line splits a grapheme.');

      let at = start;
      const relative: TextRun[] = [];
      for (const span of spans) {
        if (span.start !== at || !(span.end > span.start) || span.end > end || span.text !== content.slice(span.start, span.end)) {
          fail('Invalid bidi style span.');
        }
        if (styleKeys.some((key) => span.style[key] !== undefined)) relative.push({ start: span.start - start, end: span.end - start, style: span.style });
        at = span.end;
      }
      if (at !== end) fail('Incomplete bidi style mapping.');
      canonicalTextRuns(text, relative);

      const graphemes: { start: number; end: number; span: LineRequest['spans'][number]; rtl: boolean; rank: number }[] = [];
      let g = 0;
      for (let hi = graphemeStarts.length - 1; g < hi; ) {
        const mid = (g + hi) >> 1;
        if (graphemeStarts[mid] < start) g = mid + 1;
        else hi = mid;
      }
      for (; graphemeStarts[g] < end; g += 1) {
        const from = graphemeStarts[g];
        const to = graphemeStarts[g + 1];
        const span = spans.find((candidate) => candidate.start <= from && to <= candidate.end);
        if (!span) return fail('Invalid bidi style span.');
        let rank = Infinity;
        for (let at = from; at < to; at += 1) rank = Math.min(rank, visualPosition[at - start]);
        graphemes.push({ start: from, end: to, span, rtl: (levels[from - start] & 1) === 1, rank });
      }
      graphemes.sort((a, b) => a.rank - b.rank);

      const runs: VisualRun[] = [];
      for (const grapheme of graphemes) {
        const last = runs[runs.length - 1];
        const direction: TextDirection = grapheme.rtl ? 'rtl' : 'ltr';
        const neighbours = last !== undefined && last.direction === direction && (grapheme.rtl ? grapheme.end === last.start : last.end === grapheme.start);
        if (last && neighbours && styleKeys.every((key) => last.style[key] === grapheme.span.style[key])) {
          if (grapheme.rtl) last.start = grapheme.start;
          else last.end = grapheme.end;
        } else {
          runs.push({ start: grapheme.start, end: grapheme.end, text: '', style: { ...grapheme.span.style }, direction });
        }
      }
      for (const run of runs) run.text = content.slice(run.start, run.end);

      return runs;
    };
  };
}

/** The resolver factory bound to the page's bidi algorithm and run check. */
export const richResolve: BidiLineResolverFactory = createBidiLineResolver(bidiFactory() as BidiAlgorithm, richRuntime.canonicalTextRuns);
