// The editing lines of a plain text (one font, no runs), laid out as the
// on-canvas editor places carets on them. A key changes one paragraph or a
// few: each canvas keeps the lines it laid out last, and the next layout of
// the same text settings lays out afresh only the paragraphs between the
// first and the last code unit that differ. Lines before them are kept as
// they are; lines after them are the same lines moved by the change in
// length and in line count. Paragraphs break into lines on their own, so the
// answer is that of a layout of the whole text.
import type { Shape, TextRunStyle, TextSettings } from '../document/records';
import { richRuntime, type PositionedLine, type PositionedSpan, type StyledLine, type TextDirection, type VisualRun } from '../document/richRuntime';
import { reusableLines } from '../stage/paragraphChanges';
import { boundFontKey, fontFamilyForRendering, keepWrappedText, rememberedAdvance } from '../stage/renderShape';
import { richResolve } from './bidiLineResolver';

export type MeasuringContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

type Spaced = MeasuringContext & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };

const ASCII = /^[\u0000-\u007F]*$/;

export const unitScale = (scale: number | undefined): number => (scale === undefined || scale === 0 ? 1 : scale);

/** Binds the canvas to a run style laid over the text's settings, as the rich text painter draws it. */
export function bindStyle(context: MeasuringContext, text: TextSettings, style: TextRunStyle, direction: TextDirection): void {
  const spaced = context as Spaced;
  const italic = style.italic ?? text.italic;
  const bold = style.bold ?? text.bold;
  context.font = `${italic ? 'italic ' : ''}${bold ? 'bold ' : ''}${style.size ?? text.size}px ${fontFamilyForRendering(style.font ?? text.font)}`;
  context.direction = direction;
  spaced.letterSpacing = `${style.letterSpacing ?? text.letterSpacing ?? 0}px`;
  spaced.wordSpacing = `${style.wordSpacing ?? text.wordSpacing ?? 0}px`;
  spaced.fontKerning = style.kerning ?? text.kerning ?? 'auto';
}

/** The lines a canvas laid out last for a plain text, with what they were laid out from. */
interface PlainLayout {
  /** Everything but the content that the lines depend on. */
  settings: string;
  content: string;
  lines: PositionedLine[];
  /** Code units measured to lay out each line's paragraph, counted on its first line (0 on the others), as the layout budget counts them. */
  measured: number[];
}

const lastPlainLayouts = new WeakMap<object, PlainLayout>();

/** The editing lines of a plain text: its font bound once, lines broken at the wrap width, spans in visual order. */
export function plainEditingLines(context: MeasuringContext, shape: Shape): PositionedLine[] {
  const text = shape.text!;
  const content = text.content;
  const direction: TextDirection = text.direction ?? 'ltr';
  const lineHeight = text.lineHeight ?? 1.2;
  const step = text.size * lineHeight;
  const boxWidth = shape.width / unitScale(text.scaleX);
  richRuntime.canonicalTextRuns(content, []);
  bindStyle(context, text, {}, direction);
  // Texts measured with the same bound font share one memory of widths and line runs, with the stage that paints them.
  const measuring = boundFontKey(context);
  const canvas = measuring === undefined ? undefined : (context.canvas as HTMLCanvasElement | OffscreenCanvas);
  const memory = measuring === undefined ? richRuntime.createLayoutMemory() : richRuntime.layoutMemory(measuring);
  const settings = [measuring ?? '', (canvas as HTMLCanvasElement | undefined)?.isConnected === true, text.wrapWidth, boxWidth, text.align, text.size, lineHeight].join('\u0001');
  const previous = canvas ? lastPlainLayouts.get(canvas) : undefined;
  const last = previous && previous.settings === settings ? previous : undefined;
  if (last && last.content === content) return last.lines;

  const measure = (piece: string, runDirection: TextDirection): number => rememberedAdvance(memory, context, piece, runDirection);
  const place = (line: StyledLine, index: number): PositionedLine => {
    const top = index * step;
    const baseline = top + text.size;
    const lineText = content.slice(line.start, line.end);
    // A line's visual runs depend on its text alone: kept from their start.
    let runs: VisualRun[] = [];
    if (lineText !== '') {
      if (direction === 'ltr' && ASCII.test(lineText)) runs = [{ start: line.start, end: line.end, style: {}, text: lineText, direction: 'ltr' }];
      else {
        let relative = memory.recall<VisualRun[]>('line', lineText);
        if (!relative) {
          const resolve = richResolve(lineText, direction);
          relative = resolve({ start: 0, end: lineText.length, spans: [{ start: 0, end: lineText.length, style: {}, text: lineText }] });
          memory.keep('line', lineText, relative);
        }
        runs = relative.map((run) => ({ ...run, style: { ...run.style }, start: run.start + line.start, end: run.end + line.start }));
      }
    }
    let x = text.align === 'right' ? boxWidth - line.width : text.align === 'center' ? (boxWidth - line.width) / 2 : 0;
    const spans: PositionedSpan[] = runs.map((run) => {
      const width = runs.length === 1 ? line.width : measure(run.text, run.direction);
      const span: PositionedSpan = { ...run, x, baseline, metrics: { width, ascent: text.size, descent: 0.2 * text.size } };
      x += width;
      return span;
    });
    return { start: line.start, end: line.end, width: line.width, top, baseline, height: step, spans };
  };

  // The paragraphs `[from, stop)` of the content are laid out; the last layout's lines outside them are kept.
  const { from, stop, kept, after } = last
    ? reusableLines(last.content, content, last.lines.length, (index) => last.lines[index].start)
    : { from: 0, stop: content.length, kept: 0, after: 0 };
  const lines = last ? last.lines.slice(0, kept) : [];
  const measured = last ? last.measured.slice(0, kept) : [];
  for (let start = from; ; ) {
    const end = content.indexOf('\n', start);
    const paragraphEnd = end < 0 || end > stop ? stop : end;
    let spent = 0;
    const paragraph = richRuntime.layoutStyledText(content.slice(start, paragraphEnd), [], text.wrapWidth, (piece) => {
      spent += piece.length;
      return measure(piece, direction);
    });
    paragraph.forEach((line, index) => {
      const shifted = { ...line, start: line.start + start, end: line.end + start };
      lines.push(place(shifted, lines.length));
      measured.push(index === 0 ? spent : 0);
    });
    if (paragraphEnd >= stop) break;
    start = paragraphEnd + 1;
  }
  if (last) {
    const by = content.length - last.content.length;
    for (let i = after; i < last.lines.length; i += 1) {
      const line = last.lines[i];
      const top = lines.length * step;
      if (by === 0 && top === line.top) lines.push(line);
      else {
        const baseline = top + text.size;
        const spans = line.spans.map((span) => ({ ...span, start: span.start + by, end: span.end + by, baseline }));
        lines.push({ ...line, start: line.start + by, end: line.end + by, top, baseline, spans });
      }
      measured.push(last.measured[i]);
    }
  }
  if (measured.reduce((sum, units) => sum + units, 0) > richRuntime.measureBudget) throw new Error('Rich text measurement budget exceeded.');
  if (canvas) lastPlainLayouts.set(canvas, { settings, content, lines, measured });
  // The stage wraps with the same widths and breaks: it takes these lines instead of wrapping the text again.
  if (measuring !== undefined && text.wrapWidth !== undefined && Number.isFinite(text.wrapWidth) && text.wrapWidth > 0) keepWrappedText(memory, content, text.wrapWidth, lines);
  return lines;
}
