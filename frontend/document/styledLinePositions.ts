// Laid out lines positioned: shaped (or taken from memory and moved),
// stacked from the top, aligned in the layout width, with the members of a
// joined group placed by its caret map or its members' own widths; and the
// ink bounds of positioned lines. The factory refers to nothing outside
// itself (see richRuntime.ts).
import type { CaretOptions, InkBounds, JoinTest, LayoutMemory, LayoutSettings, LineResolver, MetricsFunction, PositionedLine, PositionedSpan, ShapedGroup, StyledLine } from './richRuntimeTypes';
import type { ShapedLine, StyledLineShaping } from './styledLineShaping';

export type StyledLinePositions = ReturnType<typeof createStyledLinePositions>;

export function createStyledLinePositions(shaping: StyledLineShaping) {
  const { defaultResolver, shapeLine, shiftedShape, lineKey } = shaping;
  const whiteOnly = /^\s+$/;

  const fail = (message: string): never => {
    throw new Error(message);
  };

  const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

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

  return { positionStyledLines, styledInkBounds };
}
