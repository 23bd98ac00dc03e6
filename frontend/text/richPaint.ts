// The rich text painter: binds styled layout to a 2D canvas (fonts, widths,
// metrics, caret positions from the page's own text layout) and fills each
// piece with its own colour. The factory takes the rich text module, the
// bidirectional resolver factory and the family conversion as arguments and
// refers to nothing outside itself, so players can rebuild it from its source.
import type { TextRun, TextRunStyle } from '../document/records';
import {
  richRuntime,
  type GlyphMetrics,
  type InkBounds,
  type JoinTest,
  type LineResolver,
  type PositionedLine,
  type PositionedSpan,
  type RichRuntime,
  type TextDirection,
} from '../document/richRuntime';
import { fontFamilyForRendering, isGenericFontFamily, loadedFontsState } from '../stage/renderShape';
import { richResolve, type BidiLineResolverFactory } from './bidiLineResolver';

export interface RichPaintParameters {
  content: string;
  runs?: readonly TextRun[];
  font: string;
  size: number;
  bold: boolean;
  italic: boolean;
  letterSpacing?: number;
  wordSpacing?: number;
  kerning?: 'auto' | 'normal' | 'none';
  direction?: TextDirection;
  wrapWidth?: number;
  width: number;
  align: 'left' | 'center' | 'right';
  lineHeight?: number;
  caretMetrics?: boolean;
  prepared?: RichLayout;
  fillMode?: 'inherited' | 'overrides';
  measureOnly?: boolean;
  fillEnabled?: boolean;
  stroke?: boolean;
}

export interface RichLayout {
  lines: PositionedLine[];
  bounds: InkBounds | undefined;
}

type PaintContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
export type RichPaint = (context: PaintContext, parameters: RichPaintParameters) => RichLayout;

/** Lines of plain text (no runs) wrapped at a width, as the stage painter and the outline converter draw them. */
export { wrapTextLines as wrapPlainText } from '../stage/renderShape';

/** The generic family names and the conversion of a family list to a canvas font family. */
export function genericFontFamilies(): { isGenericFontFamily: (name: string) => boolean; fontFamilyForRendering: (list: string) => string } {
  return { isGenericFontFamily, fontFamilyForRendering };
}

export function createRichTextPainter(
  runtime: RichRuntime,
  resolverFactory: BidiLineResolverFactory,
  family: (list: string) => string,
  fontsState?: (context: PaintContext) => string | undefined,
): RichPaint {
  const STORE_LIMIT = 64;
  const SPAN_STYLE = 'all:initial;position:fixed;display:inline-block;left:0;top:0;visibility:hidden;pointer-events:none;white-space:pre';
  const arabic = /\p{Script=Arabic}/u;
  const latin = /\p{Script=Latin}/u;
  const rtlScript = /^[\p{Script=Arabic}\p{M}\u200C\u200D\s]+$/u;
  const ltrScript = /^[\p{Script=Latin}\p{M}\u0020-\u007E\p{Zs}\t]+$/u;
  const ascii = /^[\u0000-\u007F]*$/;
  const stores = new WeakMap<Document, { fonts: string; answers: Map<string, number[]> }>();

  type Spaced = PaintContext & { letterSpacing?: string; wordSpacing?: string; fontKerning?: string };

  return (context, parameters) => {
    const base = parameters;
    const baseDirection: TextDirection = base.direction === 'rtl' ? 'rtl' : 'ltr';
    const effective = (style: TextRunStyle) => ({
      font: style.font ?? base.font,
      size: style.size ?? base.size,
      bold: style.bold ?? base.bold,
      italic: style.italic ?? base.italic,
      letterSpacing: style.letterSpacing ?? base.letterSpacing ?? 0,
      wordSpacing: style.wordSpacing ?? base.wordSpacing ?? 0,
      kerning: style.kerning ?? base.kerning ?? 'auto',
    });
    const bind = (style: TextRunStyle, direction: TextDirection): void => {
      const e = effective(style);
      const spaced = context as Spaced;
      context.font = `${e.italic ? 'italic ' : ''}${e.bold ? 'bold ' : ''}${e.size}px ${family(e.font)}`;
      context.direction = direction;
      context.textAlign = 'left';
      context.textBaseline = 'alphabetic';
      spaced.letterSpacing = `${e.letterSpacing}px`;
      spaced.wordSpacing = `${e.wordSpacing}px`;
      spaced.fontKerning = e.kerning;
    };

    const join: JoinTest = (left, right, direction) => {
      const script = direction === 'rtl' ? rtlScript : ltrScript;
      if (!script.test(left.text) || !script.test(right.text)) return false;
      const a = effective(left.style);
      const b = effective(right.style);
      return (
        a.font === b.font &&
        a.size === b.size &&
        a.bold === b.bold &&
        a.italic === b.italic &&
        a.letterSpacing === b.letterSpacing &&
        a.wordSpacing === b.wordSpacing &&
        a.kerning === b.kerning
      );
    };

    /** Caret x offsets of a joined piece from the page's own text layout, or nothing when the page cannot answer or disagrees with the canvas. */
    const caretPositions = (text: string, style: TextRunStyle, direction: TextDirection, offsets: number[], width: number): number[] | undefined => {
      const canvas = (context as CanvasRenderingContext2D).canvas as HTMLCanvasElement | OffscreenCanvas;
      const doc = (canvas as HTMLCanvasElement).ownerDocument as Document | undefined;
      if (!doc || !doc.body || !(canvas as HTMLCanvasElement).isConnected || width === 0) return undefined;
      bind(style, direction);
      const spaced = context as Spaced;
      const fonts = JSON.stringify(doc.fonts ? [...doc.fonts].map((face) => [face.family, face.style, face.weight, face.status]) : []);
      let store = stores.get(doc);
      if (!store || store.fonts !== fonts) {
        store = { fonts, answers: new Map() };
        stores.set(doc, store);
      }
      const key = JSON.stringify([
        context.font, spaced.letterSpacing ?? '0px', spaced.wordSpacing ?? '0px', spaced.fontKerning ?? 'auto', direction,
        doc.documentElement?.lang ?? '', width, text, offsets,
      ]);
      const known = store.answers.get(key);
      if (known) return [...known];
      const span = doc.createElement('span');
      span.setAttribute('style', SPAN_STYLE);
      span.setAttribute('dir', direction);
      span.setAttribute('aria-hidden', 'true');
      span.style.direction = direction;
      span.style.font = context.font;
      span.style.letterSpacing = spaced.letterSpacing ?? '0px';
      span.style.wordSpacing = spaced.wordSpacing ?? '0px';
      span.style.setProperty('font-kerning', spaced.fontKerning ?? 'auto');
      span.textContent = text;
      doc.body.appendChild(span);
      let answer: number[] | undefined;
      try {
        const box = span.getBoundingClientRect();
        if (!(box.width > 0) || Math.abs(box.width - width) > 0.08) return undefined;
        const node = span.firstChild!;
        const range = doc.createRange();
        answer = offsets.map((offset) => {
          if (offset === 0) return direction === 'rtl' ? width : 0;
          if (offset === text.length) return direction === 'rtl' ? 0 : width;
          range.setStart(node, offset);
          range.collapse(true);
          const x = ((range.getBoundingClientRect().left - box.left) * width) / box.width;
          return Math.min(width, Math.max(0, x));
        });
      } finally {
        span.remove();
      }
      if (store.answers.size >= STORE_LIMIT) store.answers.clear();
      store.answers.set(key, answer);
      return [...answer];
    };

    /**
     * Visual runs of the lines of a content, each paragraph's levels resolved
     * on that paragraph alone (as the bidirectional algorithm resolves each
     * paragraph apart), and only for the paragraphs asked about.
     */
    const paragraphResolver = (content: string, direction: TextDirection): LineResolver => {
      const resolvers = new Map<number, LineResolver>();
      return (line) => {
        const start = line.start === 0 ? 0 : content.lastIndexOf('\n', line.start - 1) + 1;
        const found = content.indexOf('\n', line.start);
        const end = found < 0 ? content.length : found;
        let resolve = resolvers.get(start);
        if (!resolve) resolvers.set(start, (resolve = resolverFactory(content.slice(start, end), direction)));
        const spans = line.spans.map((span) => ({ ...span, start: span.start - start, end: span.end - start }));
        return resolve({ start: line.start - start, end: line.end - start, spans }).map((run) => ({ ...run, start: run.start + start, end: run.end + start }));
      };
    };

    const layout = (): RichLayout => {
      const content = base.content;
      bind({}, baseDirection);
      const probe = context.measureText('Mg');
      const emptyAscent = Math.max(0, probe.fontBoundingBoxAscent ?? probe.actualBoundingBoxAscent);
      const emptyDescent = Math.max(0, probe.fontBoundingBoxDescent ?? probe.actualBoundingBoxDescent);
      const resolver = baseDirection === 'ltr' && ascii.test(content) ? undefined : paragraphResolver(content, baseDirection);
      const joining = arabic.test(content) || latin.test(content) ? join : undefined;
      // Layouts measured the same way share one memory: the text's own style,
      // the faces loaded, and whether the page's text layout answers caret
      // positions. Without a view of the faces, a layout remembers only its own measures.
      // Where the page answers caret positions, lines are shaped afresh so
      // that those answers keep coming from the page's own store of them.
      let memory = runtime.createLayoutMemory();
      let shapedFromMemory = false;
      const fonts = fontsState?.(context);
      if (fonts !== undefined) {
        const canvas = (context as CanvasRenderingContext2D).canvas as HTMLCanvasElement | OffscreenCanvas;
        const doc = (canvas as HTMLCanvasElement).ownerDocument as Document | undefined;
        shapedFromMemory = !(doc?.body && (canvas as HTMLCanvasElement).isConnected);
        memory = runtime.layoutMemory(JSON.stringify(['rich', effective({}), baseDirection, family(base.font), fonts]));
      }
      const styleKey = (style: TextRunStyle, direction: TextDirection) => {
        const e = effective(style);
        return `${e.font}\u0000${e.size}\u0000${e.bold}\u0000${e.italic}\u0000${e.letterSpacing}\u0000${e.wordSpacing}\u0000${e.kerning}\u0000${direction}`;
      };
      const lines = runtime.layoutStyledText(
        content,
        base.runs ?? [],
        base.wrapWidth,
        (text, style, direction) => {
          // Line breaking measures each line's start again for every word: widths measured before are answered from memory.
          const key = `w${styleKey(style, direction ?? baseDirection)}\u0000${text}`;
          let width = memory.recall<number>('measure', key);
          if (width === undefined) {
            bind(style, direction ?? baseDirection);
            // Letter spacing below 0 can pull a short text's advance under 0: its letters overlap within an empty advance.
            width = Math.max(0, context.measureText(text).width);
            memory.keep('measure', key, width);
          }
          return width;
        },
        resolver,
        joining,
        memory,
      );
      const metrics = (text: string, style: TextRunStyle, direction: TextDirection): GlyphMetrics => {
        const key = `m${styleKey(style, direction)}\u0000${text}`;
        const known = memory.recall<GlyphMetrics>('measure', key);
        if (known) return { ...known };
        bind(style, direction);
        const m = context.measureText(text);
        const answer = {
          width: Math.max(0, m.width),
          ascent: m.actualBoundingBoxAscent,
          descent: m.actualBoundingBoxDescent,
          fontAscent: m.fontBoundingBoxAscent ?? Math.max(0, m.actualBoundingBoxAscent),
          fontDescent: m.fontBoundingBoxDescent ?? Math.max(0, m.actualBoundingBoxDescent),
          left: m.actualBoundingBoxLeft,
          right: m.actualBoundingBoxRight,
        };
        memory.keep('measure', key, { ...answer });
        return answer;
      };
      const positioned = runtime.positionStyledLines(
        lines,
        { width: base.width, align: base.align, lineHeight: base.lineHeight ?? 1.2, emptyAscent, emptyDescent },
        metrics,
        resolver,
        joining,
        { includeCarets: base.caretMetrics === true, positions: caretPositions },
        shapedFromMemory ? memory : undefined,
      );
      return { lines: positioned, bounds: runtime.styledInkBounds(positioned) };
    };

    context.save();
    try {
      const defaultFill = context.fillStyle;
      const answer = base.prepared ?? layout();
      if (base.measureOnly) return answer;
      const fillOf = (span: PositionedSpan): string | CanvasGradient | CanvasPattern | undefined => {
        const colour = span.style.color;
        if (base.fillMode === 'inherited') return colour ? undefined : defaultFill;
        if (base.fillMode === 'overrides') return colour;
        return colour ?? defaultFill;
      };
      const filling = base.fillEnabled !== false;
      for (const line of answer.lines) {
        const spans = line.spans;
        for (let i = 0; i < spans.length; i += 1) {
          const span = spans[i];
          const shaped = span.shaped;
          if (!shaped) {
            bind(span.style, span.direction);
            const fill = fillOf(span);
            if (filling && fill !== undefined) {
              context.fillStyle = fill;
              context.fillText(span.text, span.x, span.baseline);
            }
            if (base.stroke) context.strokeText(span.text, span.x, span.baseline);
            continue;
          }
          const members: PositionedSpan[] = [];
          while (i < spans.length && spans[i].shaped === shaped) members.push(spans[i++]);
          i -= 1;
          bind(members[0].style, members[0].direction);
          const baseline = members[0].baseline;
          const fills = members.map(fillOf);
          if (filling && fills.some((fill) => fill !== undefined)) {
            const width = shaped.metrics.width;
            if (fills.every((fill) => fill === fills[0]) || width === 0) {
              context.fillStyle = fills.find((fill) => fill !== undefined)!;
              context.fillText(shaped.text, shaped.x, baseline);
            } else if (fills.every((fill) => fill === undefined || typeof fill === 'string')) {
              const gradient = context.createLinearGradient(shaped.x, 0, shaped.x + width, 0);
              members.forEach((member, index) => {
                const colour = (fills[index] as string | undefined) ?? 'transparent';
                const from = Math.min(1, Math.max(0, (member.x - shaped.x) / width));
                const to = Math.min(1, Math.max(0, (member.x + member.metrics.width - shaped.x) / width));
                gradient.addColorStop(from, colour);
                gradient.addColorStop(to, colour);
              });
              context.fillStyle = gradient;
              context.fillText(shaped.text, shaped.x, baseline);
            } else {
              const inkLeft = shaped.x - (shaped.metrics.left ?? 0);
              const inkRight = shaped.x + (shaped.metrics.right ?? width);
              members.forEach((member, index) => {
                const fill = fills[index];
                if (fill === undefined) return;
                const left = index === 0 ? inkLeft : member.x;
                const right = index === members.length - 1 ? Math.max(shaped.x + width, inkRight) : members[index + 1].x;
                context.save();
                context.beginPath();
                context.rect(left, baseline - shaped.metrics.ascent, right - left, shaped.metrics.ascent + shaped.metrics.descent);
                context.clip();
                context.fillStyle = fill;
                context.fillText(shaped.text, shaped.x, baseline);
                context.restore();
              });
            }
          }
          if (base.stroke) context.strokeText(shaped.text, shaped.x, baseline);
        }
      }
      return answer;
    } finally {
      context.restore();
    }
  };
}

/** The page's rich text painter. */
export const richPaint: RichPaint = createRichTextPainter(richRuntime, richResolve, fontFamilyForRendering, loadedFontsState);
