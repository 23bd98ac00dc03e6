// Styled runs over a text field's content: their limits and canonical form.
import type { TextRun, TextRunStyle } from './records';

export const FONT_NAME_PATTERN = /^[A-Za-z0-9 ,_-]{1,100}$/;
const colourPattern = /^#[0-9a-fA-F]{6}$/;
const styleKeys = new Set(['bold', 'italic', 'font', 'size', 'color', 'letterSpacing', 'wordSpacing', 'kerning']);

function finiteWithin(value: unknown, limit: number): boolean {
  return typeof value === 'number' && Number.isFinite(value) && Math.abs(value) <= limit;
}

function validStyle(style: unknown): style is TextRunStyle {
  if (typeof style !== 'object' || style === null || Array.isArray(style)) return false;
  const record = style as Record<string, unknown>;
  for (const [key, value] of Object.entries(record)) {
    if (!styleKeys.has(key)) return false;
    if (value === undefined) continue;
    switch (key) {
      case 'bold':
      case 'italic':
        if (typeof value !== 'boolean') return false;
        break;
      case 'font':
        if (typeof value !== 'string' || !FONT_NAME_PATTERN.test(value)) return false;
        break;
      case 'size':
        if (typeof value !== 'number' || !Number.isFinite(value) || value < 1 || value > 1000) return false;
        break;
      case 'color':
        if (typeof value !== 'string' || !colourPattern.test(value)) return false;
        break;
      case 'letterSpacing':
        if (!finiteWithin(value, 100)) return false;
        break;
      case 'wordSpacing':
        if (!finiteWithin(value, 1000)) return false;
        break;
      case 'kerning':
        if (value !== 'auto' && value !== 'normal' && value !== 'none') return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

let segmenter: Intl.Segmenter | undefined;
function graphemeBoundaries(content: string): Set<number> {
  segmenter ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  const boundaries = new Set<number>([content.length]);
  for (const segment of segmenter.segment(content)) boundaries.add(segment.index);
  return boundaries;
}

function styleText(style: TextRunStyle): string {
  const entries = Object.entries(style)
    .filter(([, value]) => value !== undefined)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return JSON.stringify(entries);
}

/** The canonical run list: empty styles dropped, touching runs with equal styles merged. */
export function canonicalTextRuns(content: string, runs: readonly TextRun[]): TextRun[] {
  if (content.length > 10_000 || runs.length > 256) throw new Error('Rich text complexity limit exceeded.');
  for (const run of runs) {
    if (typeof run !== 'object' || run === null || !validStyle(run.style)) throw new Error('Invalid text run style.');
  }
  const sorted = [...runs].sort((a, b) => a.start - b.start);
  const boundaries = graphemeBoundaries(content);
  let previousEnd = 0;
  for (const run of sorted) {
    if (
      !Number.isInteger(run.start) ||
      !Number.isInteger(run.end) ||
      run.start >= run.end ||
      run.start < previousEnd ||
      !boundaries.has(run.start) ||
      !boundaries.has(run.end)
    ) {
      throw new Error('Text runs must be disjoint and end at grapheme boundaries.');
    }
    previousEnd = run.end;
  }
  const result: TextRun[] = [];
  for (const run of sorted) {
    const style = Object.fromEntries(Object.entries(run.style).filter(([, value]) => value !== undefined));
    if (Object.keys(style).length === 0) continue;
    const last = result[result.length - 1];
    if (last && last.end === run.start && styleText(last.style) === styleText(style)) {
      last.end = run.end;
    } else {
      result.push({ start: run.start, end: run.end, style });
    }
  }
  return result;
}
