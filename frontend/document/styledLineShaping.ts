// One laid out line shaped: its visual runs from the resolver, checked to
// tile the line, grouped where they join, measured, with the caret map of a
// joined group when its answer passes every test. The factory refers to
// nothing outside itself (see richRuntime.ts).
import type { GraphemeRules } from './graphemeRules';
import type { CaretOptions, GlyphMetrics, JoinTest, LayoutSettings, LineRequest, LineResolver, MetricsFunction, StyledLine, StyledSpan, VisualRun } from './richRuntimeTypes';
import type { StyledLineBreaking } from './styledLineBreaking';
import type { TextRunStyles } from './textRunStyles';

/** A line's groups measured, with its extent and, for joined groups, their caret map and the isolated widths of their members. */
export interface ShapedLine {
  width: number;
  ascent: number;
  descent: number;
  height: number;
  groups: { members: VisualRun[]; text: string; metrics: GlyphMetrics; map?: [number, number][]; isolated?: number[]; isolatedTotal?: number }[];
}

export type StyledLineShaping = ReturnType<typeof createStyledLineShaping>;

export function createStyledLineShaping(graphemes: GraphemeRules, styles: TextRunStyles, breaking: StyledLineBreaking) {
  const { graphemeStarts } = graphemes;
  const { sameStyle } = styles;
  const { groupRuns, groupText } = breaking;
  const bidiCharacter = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF\u202A-\u202E\u2066-\u2069]/;

  const fail = (message: string): never => {
    throw new Error(message);
  };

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

  return { defaultResolver, shapeLine, shiftedShape, lineKey };
}
